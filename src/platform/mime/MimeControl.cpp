#include "platform/mime/MimeControl.h"

namespace mime {

MimeControl::MimeControl(QObject *parent) : QObject(parent) {}
MimeControl::~MimeControl() = default;

} // namespace mime
