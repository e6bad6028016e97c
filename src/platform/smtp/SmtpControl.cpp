#include "platform/smtp/SmtpControl.h"

#include "platform/smtp/MessageText.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace smtp {

namespace {

// A reply longer than this without its last line is not an SMTP server.
constexpr qsizetype kMaxReply = 64 * 1024;

bool isDomainChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

QString domainOf(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    if (at < 0)
        return {};
    const QString d = address.mid(at + 1);
    if (d.isEmpty())
        return {};
    for (QChar c : d)
        if (!isDomainChar(c))
            return {};
    return d;
}

bool isHeaderName(const QByteArray &name)
{
    if (name.isEmpty())
        return false;
    for (char c : name)
        if (c <= 32 || c >= 127 || c == ':')
            return false;
    return true;
}

bool isAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0x7E)
            return false;
    return true;
}

} // namespace

SmtpControl::SmtpControl(QObject *parent) : QObject(parent) {}

SmtpControl::~SmtpControl()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void SmtpControl::setMessageText(const QString &text)
{
    m_text = text;
    m_isMime = false;
    m_mimeHeaders.clear();
    m_mimeContent.clear();
}

void SmtpControl::setMimeMessage(const QList<Header> &headers, const QByteArray &content)
{
    m_text.clear();
    m_isMime = true;
    m_mimeHeaders = headers;
    m_mimeContent = content;
}

QString SmtpControl::clientName()
{
    static const QString name = [] {
        QString n;
        for (QChar c : QHostInfo::localHostName())
            if (isDomainChar(c))
                n += c;
        while (n.startsWith(u'.') || n.startsWith(u'-'))
            n.remove(0, 1);
        while (n.endsWith(u'.'))
            n.chop(1);
        if (n.isEmpty())
            return QStringLiteral("localhost");
        // A bare IP address is written as an address literal.
        QHostAddress a;
        if (a.setAddress(n))
            return QStringLiteral("[%1]").arg(n);
        return n;
    }();
    return name;
}

int SmtpControl::fail(int errorCode, const QString &description)
{
    m_failed = errorCode;
    emit Error(errorCode, description);
    return errorCode;
}

int SmtpControl::failReply(const Reply &r, const QByteArray &command)
{
    const QString what = QString::fromLatin1(command.left(command.indexOf(' ') < 0 ? command.size() : command.indexOf(' ')));
    if (r.code < 100 || r.code > 999)
        return fail(kSmtpReplyBase, QStringLiteral("malformed reply to %1: %2").arg(what, r.text));
    return fail(kSmtpReplyBase + r.code, QStringLiteral("%1 %2 (%3)").arg(r.code).arg(r.text, what));
}

int SmtpControl::socketErrorCode(bool connecting) const
{
    if (m_timedOut)
        return code::TimedOut;
    switch (m_socket ? m_socket->error() : QAbstractSocket::UnknownSocketError) {
    case QAbstractSocket::ConnectionRefusedError: return code::ConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError: return code::ConnectionReset;
    case QAbstractSocket::HostNotFoundError: return code::HostNotFound;
    case QAbstractSocket::SocketTimeoutError: return code::TimedOut;
    case QAbstractSocket::NetworkError: return code::NetworkUnreachable;
    case QAbstractSocket::SocketResourceError: return code::NoBufferSpace;
    case QAbstractSocket::TemporaryError: return code::NetworkDown;
    default: return connecting ? code::CouldNotConnect : code::ConnectionAborted;
    }
}

void SmtpControl::connectionEnded()
{
    if (!m_connected)
        return;
    m_connected = false;
    emit SocketClosed();
}

namespace {

// Lets events run until done() holds, the connection fails or nothing has
// happened on it for limitMs. True when done() holds.
bool waitOn(QTcpSocket *socket, int limitMs, bool *timedOut, const std::function<bool()> &done)
{
    *timedOut = false;
    if (done())
        return true;
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(limitMs);
    auto check = [&] {
        if (done() || socket->state() == QAbstractSocket::UnconnectedState)
            loop.quit();
    };
    auto alive = [&] {
        idle.start();
        check();
    };
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        *timedOut = true;
        loop.quit();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, &loop, alive);
    QObject::connect(socket, &QTcpSocket::bytesWritten, &loop, alive);
    QObject::connect(socket, &QTcpSocket::connected, &loop, alive);
    QObject::connect(socket, &QTcpSocket::stateChanged, &loop, check);
    QObject::connect(socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    idle.start();
    loop.exec();
    return done();
}

} // namespace

int SmtpControl::Connect()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_connected = false;
    m_failed = 0;
    m_in.clear();
    m_replyCode = 0;
    m_replyText.clear();
    if (m_host.trimmed().isEmpty()) {
        fail(code::HostNotFound, QStringLiteral("no mail server named"));
        return 0;
    }
    if (m_port == 0) {
        fail(code::CouldNotConnect, QStringLiteral("no mail port"));
        return 0;
    }

    m_socket = new QTcpSocket(this);
    QTcpSocket *socket = m_socket;
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            connectionEnded();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket == m_socket)
            m_in += socket->readAll();
    });
    socket->connectToHost(m_host.trimmed(), m_port);
    QPointer<SmtpControl> self(this);
    const bool up = waitOn(socket, m_timeoutMs, &m_timedOut,
                           [socket] { return socket->state() == QAbstractSocket::ConnectedState; });
    if (!self)
        return 0;
    if (!up) {
        const int c = socketErrorCode(true);
        socket->abort();
        fail(c, m_timedOut ? QStringLiteral("no connection to %1:%2 within the time limit").arg(m_host).arg(m_port)
                           : socket->errorString());
        return 0;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_connected = true;

    Reply greeting;
    if (!readReply(&greeting))
        return 0;
    if (greeting.code != 220) {
        failReply(greeting, "greeting");
        return 0;
    }
    return 1;
}

bool SmtpControl::takeReply(Reply *r)
{
    // A reply is complete when a line "ddd " (or "ddd" alone) ends it.
    qsizetype pos = 0;
    QStringList lines;
    int replyCode = 0;
    while (true) {
        const qsizetype nl = m_in.indexOf('\n', pos);
        if (nl < 0)
            return false;
        QByteArray line = m_in.mid(pos, nl - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = nl + 1;
        bool ok = line.size() >= 3;
        const int c = ok ? line.left(3).toInt(&ok) : 0;
        if (!ok || (line.size() > 3 && line[3] != '-' && line[3] != ' ')) {
            // Not a reply line: hand it over as a malformed reply.
            m_in.remove(0, pos);
            r->code = -1;
            r->text = QString::fromLatin1(line);
            return true;
        }
        replyCode = c;
        lines.append(QString::fromLatin1(line.mid(4)).trimmed());
        if (line.size() == 3 || line[3] == ' ')
            break;
    }
    m_in.remove(0, pos);
    r->code = replyCode;
    r->text = lines.join(u' ');
    m_replyCode = r->code;
    m_replyText = r->text;
    return true;
}

bool SmtpControl::readReply(Reply *r)
{
    QTcpSocket *socket = m_socket;
    if (!socket) {
        fail(code::NotConnected, QStringLiteral("not connected"));
        return false;
    }
    bool complete = false;
    auto haveReply = [&] {
        if (!complete)
            complete = takeReply(r);
        return complete;
    };
    QPointer<SmtpControl> self(this);
    const bool got = waitOn(socket, m_timeoutMs, &m_timedOut, [&] {
        if (socket->bytesAvailable())
            m_in += socket->readAll();
        return haveReply();
    });
    if (!self)
        return false;
    if (got)
        return true;
    if (!m_timedOut && m_in.size() > kMaxReply) {
        fail(kSmtpReplyBase, QStringLiteral("reply too long"));
        return false;
    }
    const int c = socketErrorCode(false);
    fail(c, m_timedOut ? QStringLiteral("no reply from the server within the time limit")
                       : QStringLiteral("the server closed the connection"));
    return false;
}

bool SmtpControl::send(const QByteArray &bytes)
{
    if (!m_socket || !m_connected) {
        fail(code::NotConnected, QStringLiteral("not connected"));
        return false;
    }
    if (m_socket->write(bytes) != bytes.size()) {
        fail(code::ConnectionAborted, m_socket->errorString());
        return false;
    }
    return true;
}

bool SmtpControl::command(const QByteArray &line, std::initializer_list<int> expected, Reply *r)
{
    Reply local;
    Reply *reply = r ? r : &local;
    if (!send(line + "\r\n") || !readReply(reply))
        return false;
    for (int e : expected)
        if (reply->code == e)
            return true;
    failReply(*reply, line);
    return false;
}

bool SmtpControl::ready()
{
    if (m_failed)
        return false;
    if (!m_connected) {
        fail(code::NotConnected, QStringLiteral("not connected"));
        return false;
    }
    return true;
}

int SmtpControl::Hello()
{
    if (!ready())
        return m_failed;
    const QByteArray name = clientName().toLatin1();
    Reply r;
    if (!send("EHLO " + name + "\r\n") || !readReply(&r))
        return m_failed;
    if (r.code == 250)
        return 0;
    if (r.code >= 500 && r.code <= 599) {
        command("HELO " + name, {250});
        return m_failed;
    }
    return failReply(r, "EHLO");
}

int SmtpControl::MailFrom()
{
    if (!ready())
        return m_failed;
    QString problem;
    if (composeMessage(&problem).isEmpty())
        return fail(code::InvalidArgument, problem);
    command("MAIL FROM:<" + m_sender.toLatin1() + ">", {250});
    return m_failed;
}

int SmtpControl::RcptTo()
{
    if (!ready())
        return m_failed;
    QStringList all{m_recipient};
    all += m_blind;
    for (const QString &a : all)
        if (!text::isValidAddress(a))
            return fail(code::InvalidArgument, QStringLiteral("the recipient address cannot be sent"));
    for (const QString &a : all)
        if (!command("RCPT TO:<" + a.toLatin1() + ">", {250, 251}))
            return m_failed;
    return 0;
}

int SmtpControl::Data()
{
    if (!ready())
        return m_failed;
    QString problem;
    const QByteArray message = composeMessage(&problem);
    if (message.isEmpty())
        return fail(code::InvalidArgument, problem);
    const QByteArray stream = text::dataStream(message);
    if (stream.isEmpty())
        return fail(code::MessageTooLong, QStringLiteral("the message holds a line over 998 octets"));
    if (!command("DATA", {354}))
        return m_failed;
    Reply r;
    if (!send(stream) || !readReply(&r))
        return m_failed;
    if (r.code != 250)
        return failReply(r, "end of data");
    return 0;
}

int SmtpControl::Close()
{
    if (!m_socket || !m_connected)
        return fail(code::NotConnected, QStringLiteral("the connection had already ended"));
    Reply r;
    int result = 0;
    if (!send("QUIT\r\n") || !readReply(&r))
        result = m_failed;
    else if (r.code / 100 != 2)
        result = failReply(r, "QUIT");
    QTcpSocket *socket = m_socket;
    if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
        socket->disconnectFromHost();
        bool timedOut = false;
        if (!waitOn(socket, qMin(m_timeoutMs, 5000), &timedOut,
                    [socket] { return socket->state() == QAbstractSocket::UnconnectedState; }))
            socket->abort();
    }
    connectionEnded();
    return result;
}

void SmtpControl::Abort()
{
    if (m_socket)
        m_socket->abort();
    connectionEnded();
}

QByteArray SmtpControl::composeMessage(QString *error) const
{
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    QString name, address;
    text::splitMailbox(m_from, &name, &address);
    if (address.isEmpty())
        address = m_sender;
    if (!text::isValidAddress(m_sender))
        return refuse(QStringLiteral("the sender address cannot be sent"));
    if (!text::isValidAddress(address))
        return refuse(QStringLiteral("the From address cannot be sent"));
    if (!text::isValidAddress(m_recipient))
        return refuse(QStringLiteral("the recipient address cannot be sent"));
    if (!text::isSafeValue(name) || !text::isSafeValue(m_subject) || !text::isSafeValue(m_xMailer))
        return refuse(QStringLiteral("a header value holds CR, LF or NUL"));
    for (const Header &h : m_mimeHeaders)
        if (!isHeaderName(h.name) || !text::isSafeValue(h.value) || !isAscii(h.value))
            return refuse(QStringLiteral("the %1 header cannot be sent").arg(QString::fromLatin1(h.name)));

    QString domain = domainOf(address);
    if (domain.isEmpty())
        domain = clientName();
    const quint64 unique = QRandomGenerator::global()->generate64();
    const QByteArray messageId = "<" + QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 36) + "." +
                                 QByteArray::number(unique, 36) + "@" + domain.toLatin1() + ">";

    QByteArray m;
    m.reserve(m_mimeContent.size() + m_text.size() * 3 / 2 + 1024);
    m += "Date: " + text::rfc5322Date(QDateTime::currentDateTime()) + "\r\n";
    m += text::mailboxField("From", name, address) + "\r\n";
    m += "To: " + m_recipient.toLatin1() + "\r\n";
    m += text::unstructuredField("Subject", m_subject) + "\r\n";
    m += "Message-ID: " + messageId + "\r\n";
    if (!m_xMailer.isEmpty())
        m += text::unstructuredField("X-Mailer", m_xMailer) + "\r\n";
    if (m_isMime) {
        for (const Header &h : m_mimeHeaders)
            m += h.name + ": " + h.value.toLatin1() + "\r\n";
        m += "\r\n";
        m += m_mimeContent;
    } else {
        m += "MIME-Version: 1.0\r\n"
             "Content-Type: text/plain; charset=UTF-8\r\n"
             "Content-Transfer-Encoding: quoted-printable\r\n"
             "\r\n";
        m += text::quotedPrintable(m_text.toUtf8());
    }
    return m;
}

} // namespace smtp
