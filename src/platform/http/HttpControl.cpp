#include "platform/http/HttpControl.h"

namespace http {

HttpControl::HttpControl(QObject *parent) : QObject(parent) {}
HttpControl::~HttpControl() = default;

} // namespace http
