/*
 * Turns a caught error into a log record, perhaps a dialog, and a number that tells the failed
 * procedure how to go on. HandleError runs the steps in a fixed order: RecordError fills the one
 * shared record, LogError and ShowErrorDialog then read that record and not the error itself, and
 * verdictFor picks the answer from its number. Description and source are masked while the record
 * is filled, so log and dialog both get the masked text. SocketErrorText stands apart and only
 * maps codes to messages.
 */
#include "core/modErrorHandler.h"

#include "core/frmErrorMessage.h"
#include "core/modPairweave.h"
#include "platform/runtime/App.h"
#include "platform/runtime/DateFormats.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/VbError.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

namespace {

// Answers and dialogs by error number.
struct Verdict {
    qint16 answer;
    qint16 icon;      // 0 = no dialog
    // True holds the dialog back as long as the error reached Error.log.
    bool onlyIfLogFailed;
};

// Works on the raw error number; the shift in errorLogRecord touches only what the file shows. A
// wrong password gives 3 with a critical dialog, a cancelled dialog gives 0 and shows nothing
// although it is still logged, and a number not listed here gives 2.
Verdict verdictFor(int number)
{
    switch (number) {
    case vb::err::TypeMismatch:
    case vb::err::PermissionDenied:
    case vb::err::InvalidUseOfNull:
        return {0, vb::vbCritical, true};
    case vb::err::DatabaseNotFound:
    case vb::err::WrongPassword:
        return {3, vb::vbCritical, false};
    case vb::err::DialogCancelled:
        return {0, 0, false};
    default:
        return {2, vb::vbExclamation, false};
    }
}

// A field of Error.log: quoted, inner quotes doubled, and no line break of
// its own, so that one report is always one record.
QString logField(QString value)
{
    // A CR LF pair becomes two spaces. The value 5" wide is written as "5"" wide", and the comma
    // is part of the field, so the last field of a record ends with one too.
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    value.replace(u'"', QStringLiteral("\"\""));
    return u'"' + value + QStringLiteral("\",");
}

} // namespace

// Created at the first call and kept to the end of the program. The reference stays valid, but its
// contents change with the next RecordError, so copy what must outlast another error.
clsErrorHandler &gErrorHandler()
{
    static clsErrorHandler handler;
    return handler;
}

QString scrubSecrets(const QString &text)
{
    QString s = text;
    // The group keeps the key as it was spelled and the match stops before the next semicolon:
    // ;PWD=abc;X=1 becomes ;PWD=****;X=1.
    static const QRegularExpression pwd(QStringLiteral("(;\\s*pwd\\s*=)[^;]*"), QRegularExpression::CaseInsensitiveOption);
    s.replace(pwd, QStringLiteral("\\1****"));
    const QString password = gSettings.DatabasePassword;
    // The bare password is replaced wherever it stands. The length test matters: an empty search
    // text would match at every position, and a very short one would blot out parts of ordinary
    // words.
    if (password.size() >= 4)
        s.replace(password, QStringLiteral("****"));
    return s;
}

// Overwrites each field of the shared record, so nothing of an earlier error is left in it. Must
// run before anything that builds a log record or a dialog from gErrorHandler.
void RecordError(const QString &moduleName, const QString &procName, const vb::VbError &err, qint32 step)
{
    clsErrorHandler &h = gErrorHandler();
    h.Source = scrubSecrets(err.source());
    h.ModuleName = moduleName;
    h.SubName = procName;
    h.Number = err.number();
    h.Description = scrubSecrets(err.description());
    h.LastDllError = err.lastDllError();
    h.LineNumber = step;
}

QByteArray errorLogRecord(const clsErrorHandler &e, const QString &timestamp)
{
    qint64 number = e.Number;
    // Errors raised by objects are numbered from -2147221504 (vbObjectError) upwards; adding the
    // offset back gives the small number, so -2147221499 is logged as 5. Positive numbers pass
    // unchanged.
    if (number < 0)
        number += 2147221504LL;
    QString rec;
    rec += logField(timestamp);
    rec += logField(QString::number(number));
    rec += logField(e.Description);
    rec += logField(e.Source);
    rec += logField(e.ModuleName);
    rec += logField(e.SubName);
    rec += logField(QString::number(e.LineNumber));
    rec += logField(QString::number(e.LastDllError));
    rec += QStringLiteral("\r\r\n");
    return rec.toUtf8();
}

bool LogError(const QString &details)
{
    const QByteArray record =
        errorLogRecord(gErrorHandler(), vb::FormatDate(QDateTime::currentDateTime(), QStringLiteral("General Date")));
    QFile f(vb::App::PathOf(QStringLiteral("Error.log")));
    // Append creates the file when it is not there yet. The byte count catches a partial write,
    // and flush hands Qt's buffer to the system here, so that a failure at that point still leads
    // to the message box and false.
    if (f.open(QIODevice::Append) && f.write(record) == record.size() && f.flush()) {
        f.close();
        return true;
    }
    vb::MsgBox(details, vb::vbCritical);
    return false;
}

// Shows whatever gErrorHandler holds at this moment; icon only picks the picture. When silent it
// returns before a dialog is built.
void ShowErrorDialog(qint16 icon, bool silent)
{
    if (silent)
        return;
    frmErrorMessage dlg(vb::dialogParent());
    dlg.setIconImage(icon);
    dlg.setMessage(frmErrorMessage::standardMessage());
    dlg.setDetails(frmErrorMessage::detailsText(gErrorHandler()));
    dlg.run();
}

qint16 HandleError(const QString &moduleName, const QString &procName, const vb::VbError &err, qint32 step, bool silent)
{
    RecordError(moduleName, procName, err, step);
    const QString details = frmErrorMessage::detailsText(gErrorHandler());
    bool logged = false;
    try {
        logged = LogError(details);
    } catch (...) {
        // A failure inside the reporter must not escape into the procedure that is already
        // handling an error; it counts as not logged.
        logged = false;
    }
    // A copy taken before the dialog opens, so the answer stays the same even if the shared record
    // is filled again meanwhile.
    const Verdict v = verdictFor(gErrorHandler().Number);
    try {
        if (v.icon != 0) {
            if (v.onlyIfLogFailed) {
                // Here silent is overruled: with no log entry the dialog is the remaining trace of
                // the error. In the other branch silent suppresses the dialog but neither the
                // logging nor the box LogError shows when it fails.
                if (!logged)
                    ShowErrorDialog(v.icon, false);
            } else {
                ShowErrorDialog(v.icon, silent);
            }
        }
    } catch (...) {
    }
    return v.answer;
}

QString SocketErrorText(qint16 code)
{
    switch (code) {
    case 4: return QStringLiteral("Interrupted system call");
    case 9: case 13: case 14: case 24: return QStringLiteral("A file error as occured.");
    case 22: return QStringLiteral("A program error as occured.");
    case 35: return QStringLiteral("Operation would block");
    case 36: return QStringLiteral("Operation now in progress");
    case 37: return QStringLiteral("Operation already in progress");
    case 38: return QStringLiteral("Could not connect to host server");
    case 39: return QStringLiteral("Destination address required");
    case 40: return QStringLiteral("Message too long");
    case 41: return QStringLiteral("Protocol wrong type for socket");
    case 42: return QStringLiteral("Bad protocol option");
    case 43: return QStringLiteral("Protocol not supported");
    case 44: return QStringLiteral("Socket type not supported");
    case 45: return QStringLiteral("Operation not supported on socket");
    case 46: return QStringLiteral("Protocol family not supported");
    case 47: return QStringLiteral("Address family not supported by protocol family");
    case 48: return QStringLiteral("Address already in use");
    case 49: return QStringLiteral("Internet address not found");
    case 50: case 51: case 52: return QStringLiteral("Your Internet connection is no longer active");
    case 53: return QStringLiteral("Software caused connection abort");
    case 54: return QStringLiteral("Connection reset by peer");
    case 55: return QStringLiteral("No buffer space available");
    case 56: return QStringLiteral("Socket is already connected");
    case 57: return QStringLiteral("Socket is not connected");
    case 58: return QStringLiteral("Can't send after socket shutdown");
    case 59: return QStringLiteral("Too many references, can't splice");
    case 60: return QStringLiteral("The SMTP server connection timed out");
    case 61: return QStringLiteral("The SMTP server connection was refused");
    case 62: return QStringLiteral("Too many levels of symbolic links");
    case 63: return QStringLiteral("File name too long");
    case 64: return QStringLiteral("Host is down");
    case 65: return QStringLiteral("No Route to Host");
    case 66: return QStringLiteral("Directory not empty");
    case 67: return QStringLiteral("Too many processes");
    case 68: return QStringLiteral("Too many users");
    case 69: return QStringLiteral("Disc Quota Exceeded");
    case 70: return QStringLiteral("Stale NFS file handle");
    case 71: return QStringLiteral("Too many levels of remote in path");
    case 91: return QStringLiteral("Network SubSystem is unavailable");
    case 92: return QStringLiteral("WINSOCK DLL Version out of range");
    case 93: return QStringLiteral("Successful WSASTARTUP not yet performed");
    case 501: return QStringLiteral("Operation timed out while attempting to connect to host server.");
    case 1001: return QStringLiteral("Host address not found");
    case 1002: return QStringLiteral("Non-Authoritative Host not found");
    case 1003: return QStringLiteral("Non-Recoverable errors: FORMERR, REFUSED, NOTIMP");
    case 1004: return QStringLiteral("Valid name, no data record of requested type *OR* No address, look for MX record");
    // Windows Sockets number 0, less 10000.
    case -10000: return QStringLiteral("No Error");
    case kHttpBrokenBody: return QStringLiteral("The web page broke off or was garbled on the way");
    default: break;
    }
    // 20404 gives status 404. The upper bound stops short of 21000, where the SMTP codes begin,
    // and kHttpBrokenBody (20001) lies below the range and was answered in the switch.
    if (code >= kHttpStatusBase + 100 && code < kHttpStatusBase + 1000)
        return QStringLiteral("The web server answered with HTTP status %1").arg(code - kHttpStatusBase);
    // 21550 gives reply 550; 21000 to 21099 fall through to the unknown text.
    if (code >= kSmtpReplyBase + 100 && code < kSmtpReplyBase + 1000)
        return QStringLiteral("The SMTP server refused the request with reply %1").arg(code - kSmtpReplyBase);
    return QStringLiteral("Unknown Error");
}
