#include "platform/smtp/SmtpControl.h"

namespace smtp {

SmtpControl::SmtpControl(QObject *parent) : QObject(parent) {}
SmtpControl::~SmtpControl() = default;

} // namespace smtp
