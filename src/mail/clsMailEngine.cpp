#include "mail/clsMailEngine.h"

#include "core/Trap.h"
#include "core/clsStatusLog.h"
#include "core/frmResources.h"
#include "core/modErrorHandler.h"
#include "core/modPairweave.h"
#include "platform/mime/MimeControl.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/VbError.h"
#include "platform/smtp/MessageText.h"
#include "platform/smtp/SmtpControl.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <array>

static_assert(smtp::kSmtpReplyBase == kSmtpReplyBase, "the SMTP layer and the error texts must agree");

namespace {

const QString kModule = QStringLiteral("clsMailEngine");

QString withoutTrailingBlanks(QString s)
{
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString withoutSurroundingBlanks(const QString &s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && isBlank(s.at(from)))
        ++from;
    while (to > from && isBlank(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

// A value as it can be shown in one log line.
QString shown(const QString &s)
{
    QString out;
    for (QChar c : s) {
        if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == QChar(0))
            out += QLatin1String("\\0");
        else
            out += c;
    }
    return out;
}

// The longer text a message box shows for the three connection failures the
// user can mend in the site's settings.
QString detailedSocketText(int code)
{
    switch (code) {
    case smtp::code::CouldNotConnect:
        return QStringLiteral("Could not connect to host server.  Check your E-mail Server (SMTP) setting \r\n"
                              "in your site properties to ensure you are addressing a valid domain name.");
    case smtp::code::TimedOut:
        return QStringLiteral("The SMTP server connection timed out.  Check your site properties \r\n"
                              "to ensure that your email address and host is properly set.");
    case smtp::code::ConnectionRefused:
        return QStringLiteral("The SMTP server connection was refused.  Check your site properties \r\n"
                              "to ensure that your email address and host is properly set.");
    default:
        return SocketErrorText(qint16(code));
    }
}

} // namespace

clsMailEngine::clsMailEngine() : m_resources(std::make_unique<frmResources>())
{
    frmResources *res = m_resources.get();
    res->setParent(static_cast<QObject *>(this));
    connect(res->smtp, &smtp::SmtpControl::Error, res, &frmResources::smtp_Error);
    connect(res->smtp, &smtp::SmtpControl::SocketClosed, res, &frmResources::smtp_SocketClosed);
    connect(res->MimeControl, &mime::MimeControl::EncodingStarted, res, &frmResources::MimeControl_EncodingStarted);
    connect(res->MimeControl, &mime::MimeControl::EncodingFinished, res,
            &frmResources::MimeControl_EncodingFinished);
}

clsMailEngine::~clsMailEngine()
{
    core::ignoreErrors([&] {
        if (SocketOpen)
            m_resources->smtp->Close();
    });
    core::ignoreErrors([&] {
        m_resources->Form_Unload();
        m_resources.reset();
    });
    m_log.reset();
}

void clsMailEngine::setStatusLog(QPlainTextEdit *box)
{
    m_box = box;
    if (!m_log)
        m_log = std::make_unique<clsStatusLog>();
    m_log->setStatusLog(box);
}

QPlainTextEdit *clsMailEngine::StatusLog() const { return m_box.data(); }

void clsMailEngine::log(const QString &item, qint16 level, bool bullet)
{
    if (m_log)
        m_log->LogItem(item, level, bullet);
}

QString clsMailEngine::TempFilePath() const { return vb::App::PathOf(QStringLiteral("$$$mime.tmp")); }

qint16 clsMailEngine::InitSMTP()
{
    const struct {
        bool missing;
        QString line;
    } checks[] = {
        // A site need not have a display name (its sheet does not ask for
        // one): without it the message goes out from the bare address.
        {false, QString()},
        {DomainName.isEmpty(), QStringLiteral("Missing sender's e-mail address.")},
        {HostName.isEmpty(), QStringLiteral("Missing host name.")},
        {MailPort == 0, QStringLiteral("Missing mail port setting.")},
    };
    for (qint16 i = 0; i < qint16(std::size(checks)); ++i) {
        if (checks[i].missing) {
            log(checks[i].line, 1);
            return qint16(i + 1);
        }
    }
    smtp::SmtpControl *ctl = m_resources->smtp;
    const QString address = senderAddress();
    core::ignoreErrors([&] {
        const QString name = withoutTrailingBlanks(Sender);
        ctl->setFrom(name.trimmed().isEmpty() ? address : name + QStringLiteral(" <") + address + QStringLiteral(">"));
    });
    core::ignoreErrors([&] { ctl->setSender(address); });
    core::ignoreErrors([&] { ctl->setHost(HostName); });
    core::ignoreErrors([&] { ctl->setPort(quint16(MailPort)); });
    core::ignoreErrors([&] { ctl->setXMailer(XMailer); });
    return 0;
}

QString clsMailEngine::senderAddress() const { return withoutSurroundingBlanks(DomainName); }

void clsMailEngine::refuse(const QString &why)
{
    log(QStringLiteral("Could not send mail to ") + shown(Title) + QStringLiteral(" because ") + why +
            QStringLiteral("."),
        1);
}

bool clsMailEngine::checkValues()
{
    // Nothing that would add a header line or a command of its own may go
    // out: such a message is not sent at all.
    QString why;
    if (!smtp::text::isValidAddress(Recipient))
        why = QStringLiteral("the e-mail address \"%1\" is not valid").arg(shown(Recipient));
    else if (!smtp::text::isValidAddress(senderAddress()))
        why = QStringLiteral("the sender's e-mail address \"%1\" is not valid").arg(shown(DomainName));
    else if (!smtp::text::isSafeValue(Sender))
        why = QStringLiteral("the sender's name holds a line break or a null character");
    else if (!smtp::text::isSafeValue(MessageSubject))
        why = QStringLiteral("the subject holds a line break or a null character");
    else if (!smtp::text::isSafeValue(XMailer))
        why = QStringLiteral("the mailer text holds a line break or a null character");
    if (why.isEmpty())
        return true;
    refuse(why);
    return false;
}

bool clsMailEngine::SendMessage()
{
    smtp::SmtpControl *ctl = m_resources->smtp;
    ErrNumber = 0;
    ErrDescription.clear();
    // Every way out before the connection is a refusal of the message
    // itself; from the connection on, a failure is the server's.
    MessageRefused = true;
    const QString file = AttachedFile;
    AttachedFile.clear();

    if (!checkValues())
        return false;

    if (!file.isEmpty()) {
        const QFileInfo fi(file);
        if (!fi.isFile() || fi.isHidden()) {
            log(QStringLiteral("The attached file ") + file + QStringLiteral(" could not be found.  Nothing was sent."),
                1);
            return false;
        }
        QFile probe(file);
        if (!probe.open(QIODevice::ReadOnly)) {
            log(QStringLiteral("The attached file ") + file + QStringLiteral(" could not be read.  Nothing was sent."),
                1);
            return false;
        }
        probe.close();

        QString boundary;
        QString mimeLines;
        QByteArray text;
        // An encoding that fails must not leave an earlier message's part
        // behind to be sent in its place.
        QFile::remove(TempFilePath());
        bool ok = EncodeAttachment(file) && ReadTempFile(TempFilePath());
        if (ok) {
            text = smtp::text::quotedPrintable(MessageBody.toUtf8());
            // A boundary must not occur in the parts it separates; base64
            // text cannot hold one, the body could.
            do {
                mimeLines = AddMimeHeader(boundary);
            } while (boundary.size() == 24 && text.contains(boundary.toLatin1()));
            ok = boundary.size() == 24 && !mimeLines.isEmpty();
        }
        if (!ok) {
            const QString t = QStringLiteral("An error occurred writing the encoded attachment.");
            log(t, 1);
            vb::MsgBox(t, vb::vbExclamation, QStringLiteral("Send Attachment"));
            return false;
        }
        QList<smtp::Header> headers;
        for (const QString &line : mimeLines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const qsizetype colon = line.indexOf(u':');
            headers.append({line.left(colon).toLatin1(), line.mid(colon + 1).trimmed()});
        }
        // The encoded part goes from its file to the server in blocks; only
        // the text around it is held here.
        const QByteArray b = boundary.toLatin1();
        QByteArray head;
        head += "--" + b + "\r\n";
        head += "Content-Type: text/plain; charset=UTF-8\r\n";
        head += "Content-Transfer-Encoding: quoted-printable\r\n";
        head += "\r\n";
        head += text;  // ends with its own CR LF
        head += "\r\n";
        head += "--" + b + "\r\n";
        QByteArray tail;
        tail += "\r\n";
        tail += "\r\n";
        tail += "--" + b + "--\r\n";
        ctl->setMimeMessage(headers, {{head, QString()}, {QByteArray(), TempFilePath()}, {tail, QString()}});
    } else {
        ctl->setMessageText(MessageBody);
    }
    // The site's own address as a blind copy: another envelope recipient,
    // named in no header.
    ctl->setBlindRecipients(gSettings.BCC == 1 ? QStringList{senderAddress()} : QStringList{});
    ctl->setRecipient(Recipient);
    ctl->setSubject(MessageSubject);
    // Whatever can still make the message fail is found now, before a
    // connection is made, not after MAIL and RCPT went out.
    if (const QString problem = ctl->checkMessage(); !problem.isEmpty()) {
        refuse(QStringLiteral("the message cannot be sent (") + problem + QStringLiteral(")"));
        return false;
    }

    log(QStringLiteral("Sending mail to ") + Title + QStringLiteral("  [") + Recipient + QStringLiteral("]"), 2);
    MessageRefused = false;

    auto stepFailed = [this] {
        const int code = ErrNumber - vb::err::ObjectErrorBase;
        QString description = SocketErrorText(qint16(code));
        if (!ErrDescription.isEmpty())
            description += QStringLiteral(": ") + ErrDescription;
        vb::raise(ErrNumber, description, gsProgramTitle);
    };

    core::Trap trap(kModule, QStringLiteral("SendMessage"));
    bool refused = false;
    trap(1, [&] {
        const int r = ctl->Connect();
        if (r == 0 && ErrNumber != 0) {
            const int code = ErrNumber - vb::err::ObjectErrorBase;
            if (code == smtp::code::CouldNotConnect || code == smtp::code::TimedOut ||
                code == smtp::code::ConnectionRefused) {
                refused = true;
                log(SocketErrorText(qint16(code)), 1);
                vb::MsgBox(detailedSocketText(code), vb::vbCritical);
                return;
            }
            stepFailed();
        }
    });
    if (refused || trap.failedStep() != 0) {
        ctl->Abort();
        return false;
    }
    log(QStringLiteral("."), -1);
    SocketOpen = true;

    const std::array<int (smtp::SmtpControl::*)(), 4> steps = {
        &smtp::SmtpControl::Hello, &smtp::SmtpControl::MailFrom, &smtp::SmtpControl::RcptTo,
        &smtp::SmtpControl::Data};
    for (size_t i = 0; i < steps.size(); ++i) {
        trap(int(i) + 2, [&] {
            (ctl->*steps[i])();
            if (ErrNumber != 0)
                stepFailed();
            log(QStringLiteral("."), -1);
        });
        if (trap.failedStep() != 0) {
            ctl->Abort();
            return false;
        }
    }

    // The server has taken the message: it is sent, whatever the end of the
    // conversation brings.
    int closed = 0;
    core::ignoreErrors([&] { closed = ctl->Close(); });
    vb::DoEvents();
    log(QStringLiteral("Done"), -1);
    if (closed != 0)
        log(QStringLiteral("The message was accepted, but the connection did not close properly: ") +
                SocketErrorText(qint16(closed)),
            3, false);
    return true;
}

bool clsMailEngine::EncodeAttachment(const QString &sFileName)
{
    core::Trap trap(kModule, QStringLiteral("EncodeAttachment"));
    mime::MimeControl *mc = m_resources->MimeControl;
    bool started = false;
    trap(1, [&] {
        EncodeComplete = false;
        EncodeFinished = false;
    });
    trap(2, [&] {
        mc->setSourceFilename(sFileName);
        mc->setDestinationFilename(TempFilePath());
        started = mc->MIMEEncode() == 0;
    });
    // An encoder still busy with an earlier file reports nothing for this
    // one, so there is nothing to wait for.
    if (trap.leaving() || !started)
        return false;
    trap(3, [&] { vb::WaitFor([this] { return EncodeComplete || EncodeFinished; }, kEncodeLimitMs); });
    if (trap.leaving())
        return false;
    return EncodeComplete;
}

bool clsMailEngine::ReadTempFile(const QString &path)
{
    // The part is not taken into memory: the SMTP control streams it from
    // the file. Reading it back here means making sure it can be read whole.
    core::Trap trap(kModule, QStringLiteral("ReadTempFile"));
    bool result = false;
    QFile f(path);
    trap(1, [&] {
        if (!f.open(QIODevice::ReadOnly))
            vb::raise(f.exists() ? vb::err::PermissionDenied : vb::err::FileNotFound, {}, kModule);
    });
    trap(2, [&] {
        if (f.size() < qint64(sizeof("Content-Type: ")) || !f.seek(f.size() - 1) || f.read(1).size() != 1)
            vb::raise(vb::err::DeviceIO, {}, kModule);
    });
    trap(3, [&] {
        f.close();
        result = true;
    });
    if (trap.leaving())
        return false;
    return result;
}

QString clsMailEngine::AddMimeHeader(QString &boundary)
{
    core::Trap trap(kModule, QStringLiteral("AddMimeHeader"));
    QString result;
    trap(1, [&] {
        // Independent of the clock: two messages within one tick still get
        // boundaries of their own.
        boundary = QStringLiteral("PART_BOUNDARY_");
        for (int i = 0; i < 10; ++i)
            boundary += QChar(u'A' + QRandomGenerator::global()->bounded(26));
    });
    trap(2, [&] {
        result = QStringLiteral("Mime-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"") + boundary +
                 QStringLiteral("\"\r\n\r\n");
    });
    return result;
}
