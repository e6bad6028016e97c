#pragma once

#include <QString>

namespace vb {
class VbError;
}

// The one error reporter of the program.
//
// HandleError answers how the failed procedure goes on:
//   0  next step, 2  leave the procedure, 3  end the program and leave.
// core::Trap (Trap.h) follows the answer; call HandleError directly only
// where a procedure cannot be written as steps.

// The last reported error.
class clsErrorHandler {
public:
    QString ModuleName;
    QString SubName;
    qint32 Number = 0;
    QString Description;
    QString Source;
    qint32 LastDllError = 0;
    qint32 LineNumber = 0;
};

clsErrorHandler &gErrorHandler();

qint16 HandleError(const QString &moduleName, const QString &procName, const vb::VbError &err, qint32 step,
                   bool silent = false);
void RecordError(const QString &moduleName, const QString &procName, const vb::VbError &err, qint32 step);
// Appends the record of gErrorHandler to Error.log in the program folder.
// On failure shows details in a critical box and returns false.
bool LogError(const QString &details);
void ShowErrorDialog(qint16 icon, bool silent = false);

// The message for a socket error code of the HTTP and SMTP controls
// (Windows Sockets numbers less 10000).
QString SocketErrorText(qint16 code);

// Codes the HTTP and SMTP layers use for their own failures, above every
// sockets code: an HTTP status of 400 or more is kHttpStatusBase + status,
// a negative SMTP reply is kSmtpReplyBase + reply code. kHttpBrokenBody:
// the web server's answer was cut short or not framed as HTTP frames it.
constexpr int kHttpStatusBase = 20000;
constexpr int kHttpBrokenBody = kHttpStatusBase + 1;
constexpr int kSmtpReplyBase = 21000;

// The Error.log record for an error, as written (exposed for tests).
QByteArray errorLogRecord(const clsErrorHandler &e, const QString &timestamp);

// Removes the database password (and any ";pwd=" value) from a text before
// it is logged or shown.
QString scrubSecrets(const QString &text);
