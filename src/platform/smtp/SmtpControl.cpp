/*
 * Sends mail over a TCP connection in SMTP's lock-step dialogue: Connect, Hello, MailFrom, RcptTo,
 * Data, then Close. Each step looks blocking to its caller but runs a nested event loop in waitOn
 * until the reply, a failure or a time limit. Received bytes gather in m_in, takeReply cuts
 * replies out of them, and outOfStep refuses whatever the server says out of turn. A failure is
 * kept in m_failed and makes the steps from Hello to Data return it at once, until Connect clears
 * it. The message is checked before MAIL goes out, and its content is streamed through DotStuffer
 * in blocks.
 */
#include "platform/smtp/SmtpControl.h"

#include "platform/smtp/MessageText.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <limits>

namespace smtp {

namespace {

constexpr qsizetype kMaxLine = 998;
// The message data goes out in blocks of this size, and no more than
// kQueueHigh waits in the socket's buffer at a time.
constexpr qsizetype kBlock = 64 * 1024;
// The gap between the two marks keeps the sender from stopping at each block: once more than 1 MiB
// is queued it waits until 256 KiB or less is left, then fills up again.
constexpr qint64 kQueueHigh = 1024 * 1024;
constexpr qint64 kQueueLow = 256 * 1024;
// However slowly a server takes the data, it must take it at this rate
// (bytes a second) overall, beyond the step's time limit.
constexpr qint64 kMinRate = 4096;

bool isDomainChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// Gives an empty string when there is no "@", when nothing follows it, or when a character could
// not stand in a host name; composeHeader then falls back to clientName().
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
    // Where char is signed, bytes above 127 are negative and fail the first test; where it is
    // unsigned, they fail the second. Either way only printable ASCII other than a blank and the
    // colon gets through.
    for (char c : name)
        if (c <= 32 || c >= 127 || c == ':')
            return false;
    return true;
}

// Control characters pass here; composeHeader tests the same value with isSafeValue for CR, LF and
// NUL.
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
        // The signals are cut first, so that abort() cannot call back into an object that is being
        // destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// Text and MIME content exclude each other: each setter clears what the other one stored, and
// m_isMime tells composeHeader and sendData which of them to use.
void SmtpControl::setMessageText(const QString &text)
{
    m_text = text;
    m_isMime = false;
    m_mimeHeaders.clear();
    m_mimeBody.clear();
}

void SmtpControl::setMimeMessage(const QList<Header> &headers, const QList<BodyPiece> &body)
{
    m_text.clear();
    m_isMime = true;
    m_mimeHeaders = headers;
    m_mimeBody = body;
}

QString SmtpControl::clientName()
{
    // Worked out once per process. Characters that do not fit a domain are dropped and the ends
    // trimmed, so a host called "-my_pc." is announced as "mypc".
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
    // The code is stored before the signal goes out, so a slot that looks at this object already
    // finds it failed.
    m_failed = errorCode;
    emit Error(errorCode, description);
    return errorCode;
}

int SmtpControl::failReply(const Reply &r, const QByteArray &command)
{
    // Only the first word of the command is quoted: a refused "RCPT TO:<...>" is reported as
    // "RCPT", without the address.
    const QString what = QString::fromLatin1(command.left(command.indexOf(' ') < 0 ? command.size() : command.indexOf(' ')));
    if (r.code < 100 || r.code > 999)
        return fail(kSmtpReplyBase, QStringLiteral("malformed reply to %1: %2").arg(what, r.text));
    // A 550 reply becomes kSmtpReplyBase + 550. Text and command go into a single arg() call, so
    // that a "%3" in the server's text is not taken for a placeholder.
    return fail(kSmtpReplyBase + r.code, QStringLiteral("%1 %2 (%3)").arg(r.code).arg(r.text, what));
}

int SmtpControl::socketErrorCode(bool connecting) const
{
    // The time limit belongs to waitOn's timers and the socket knows nothing of it, so it has to
    // be asked about before the socket's own error.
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
    // The disconnected signal, Close and Abort can all end up here for one connection; the flag
    // lets SocketClosed out once. It is cleared before the signal, so a slot already sees the
    // connection as ended.
    if (!m_connected)
        return;
    m_connected = false;
    emit SocketClosed();
}

namespace {

// Lets events run until done() holds, the connection fails, the deadline
// passes or, with idleMs > 0, nothing has moved on the connection for
// idleMs. True when done() holds.
bool waitOn(QTcpSocket *socket, const QDeadlineTimer &deadline, int idleMs, bool *timedOut,
            const std::function<bool()> &done)
{
    *timedOut = false;
    // What is waited for may already be there, for instance bytes read earlier, and then no
    // further signal might come to end the loop.
    if (done())
        return true;
    if (deadline.hasExpired()) {
        *timedOut = true;
        return false;
    }
    QEventLoop loop;
    QTimer overall;
    overall.setSingleShot(true);
    overall.setTimerType(Qt::PreciseTimer);
    QTimer idle;
    idle.setSingleShot(true);
    auto expired = [&] {
        *timedOut = true;
        loop.quit();
    };
    // A socket back in the unconnected state can bring nothing more, so the wait ends there even
    // though done() does not hold.
    auto check = [&] {
        if (done() || socket->state() == QAbstractSocket::UnconnectedState)
            loop.quit();
    };
    // Traffic in either direction restarts the idle limit, but never the overall one.
    auto alive = [&] {
        if (idleMs > 0)
            idle.start(idleMs);
        check();
    };
    QObject::connect(&overall, &QTimer::timeout, &loop, expired);
    QObject::connect(&idle, &QTimer::timeout, &loop, expired);
    QObject::connect(socket, &QTcpSocket::readyRead, &loop, alive);
    QObject::connect(socket, &QTcpSocket::bytesWritten, &loop, alive);
    QObject::connect(socket, &QTcpSocket::connected, &loop, alive);
    QObject::connect(socket, &QTcpSocket::stateChanged, &loop, check);
    QObject::connect(socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    // The timer takes an int, so a longer deadline is cut to the largest one.
    if (!deadline.isForever())
        overall.start(int(qMin<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max())));
    if (idleMs > 0)
        idle.start(idleMs);
    loop.exec();
    // done() is asked once more whatever ended the loop: a server may send its last reply and
    // close at once, and that reply still counts.
    return done();
}

// Dot-stuffs message bytes for DATA, as text::dataStream does, block by
// block: every line end becomes CR LF (a CR LF pair is one), a line that
// starts with "." gets another in front, and no line may pass 998 octets.
class DotStuffer {
public:
    // Appends the stuffed form of the bytes to out; false when a line is
    // too long.
    bool add(const char *p, qsizetype n, QByteArray &out)
    {
        const char *const end = p + n;
        while (p < end) {
            const char c = *p;
            if (c == '\n' || c == '\r') {
                // The CR has already written the full CR LF, so the LF right after it adds
                // nothing. Since m_afterCR outlives the call, a pair split between two blocks
                // still counts as one line end.
                if (!(c == '\n' && m_afterCR))
                    out += "\r\n";
                m_afterCR = c == '\r';
                m_line = 0;
                ++p;
                continue;
            }
            m_afterCR = false;
            const char *e = p;
            while (e < end && *e != '\r' && *e != '\n')
                ++e;
            // m_line is 0 only at a line start, so a block that begins with "." in the middle of a
            // line gets no extra dot. "a\n.b" becomes "a", CR LF, "..b".
            if (m_line == 0 && c == '.')
                out += '.';
            // The added dot is not counted: 998 octets of content pass and 999 do not, however the
            // line is spread over calls.
            m_line += e - p;
            if (m_line > kMaxLine)
                return false;
            out.append(p, e - p);
            p = e;
        }
        return true;
    }
    // The end of the data: the last line closed, then ".".
    void finish(QByteArray &out)
    {
        // After "abc" the line is closed first; after "abc\n" it already is, and a second CR LF
        // would add an empty line to the message.
        if (m_line > 0)
            out += "\r\n";
        out += ".\r\n";
    }

private:
    qsizetype m_line = 0;   // octets of the line under way; 0 at a line start
    bool m_afterCR = false; // the last byte was a CR (a LF now ends no line)
};

} // namespace

// Returns 1 on success and 0 on failure, unlike the other steps, which return 0 on success and an
// error code otherwise.
int SmtpControl::Connect()
{
    if (m_socket) {
        // Cutting the signals first keeps the old connection's end from being reported as the new
        // one's. deleteLater() allows a call from inside one of the old socket's own signals.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    // Half a reply left over from the last connection would be joined to the new greeting, so the
    // parse state is cleared together with the failure.
    m_connected = false;
    m_failed = 0;
    m_in.clear();
    m_replyLines.clear();
    m_partialCode = 0;
    m_parsed = 0;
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
    // Qt reads no further ahead than this, so a server that talks without
    // end fills no memory before the cap ends the step.
    socket->setReadBufferSize(kMaxReply);
    // The socket is compared with m_socket so that a late signal from a replaced socket does not
    // touch the current connection.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            connectionEnded();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket == m_socket)
            pull();
    });
    socket->connectToHost(m_host.trimmed(), m_port);
    QPointer<SmtpControl> self(this);
    const bool up = waitOn(socket, QDeadlineTimer(m_timeoutMs), 0, &m_timedOut,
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
    // Commands are short and each waits for its reply, so they should leave at once and not be
    // held back to be joined with later data.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Set before the greeting is read, so that a server closing at this point is still reported
    // through SocketClosed.
    m_connected = true;

    Reply greeting;
    if (!readReply(&greeting))
        return 0;
    // A server that refuses here is left connected, and Close can still send it QUIT.
    if (greeting.code != 220) {
        failReply(greeting, "greeting");
        return 0;
    }
    return 1;
}

// Both the readyRead slot and the wait conditions call this. The order does not matter, since all
// of them append to m_in and find nothing when another has already read the bytes.
void SmtpControl::pull()
{
    if (!m_socket)
        return;
    // One byte past the cap is enough to know the reply is too long.
    const qsizetype room = kMaxReply + 1 - m_in.size();
    if (room > 0 && m_socket->bytesAvailable() > 0)
        m_in += m_socket->read(room);
}

// On Incomplete the lines taken so far stay in m_replyLines, m_partialCode and m_parsed for the
// next call. "250-a" followed by "250 b" gives the code 250 and the text "a b".
SmtpControl::Parse SmtpControl::takeReply(Reply *r)
{
    // A reply is complete when a line "ddd " (or "ddd" alone) ends it; the
    // lines before it are "ddd-" with the same code. Lines already taken
    // are not looked at again.
    while (true) {
        const qsizetype nl = m_in.indexOf('\n', m_parsed);
        if (nl < 0)
            return m_in.size() > kMaxReply ? Parse::TooLong : Parse::Incomplete;
        // m_parsed is not subtracted, so the cap holds for the whole reply and not for each line.
        if (nl >= kMaxReply)
            return Parse::TooLong;
        QByteArray line = m_in.mid(m_parsed, nl - m_parsed);
        if (line.endsWith('\r'))
            line.chop(1);
        m_parsed = nl + 1;
        bool ok = line.size() >= 3;
        const int c = ok ? line.left(3).toInt(&ok) : 0;
        ok = ok && (line.size() == 3 || line[3] == '-' || line[3] == ' ');
        // m_partialCode means something only once a line has been taken, hence the test for an
        // empty list.
        if (ok && !m_replyLines.isEmpty() && c != m_partialCode) {
            r->code = -1;
            r->text = QStringLiteral("reply lines with different codes: %1 then %2").arg(m_partialCode).arg(c);
            return Parse::Malformed;
        }
        if (!ok) {
            r->code = -1;
            r->text = QString::fromLatin1(line);
            return Parse::Malformed;
        }
        m_partialCode = c;
        m_replyLines.append(QString::fromLatin1(line.mid(4)).trimmed());
        if (line.size() == 3 || line[3] == ' ')
            break;
    }
    // Bytes after the reply stay in m_in, where outOfStep will find them.
    m_in.remove(0, m_parsed);
    r->code = m_partialCode;
    r->text = m_replyLines.join(u' ');
    m_replyCode = r->code;
    m_replyText = r->text;
    m_replyLines.clear();
    m_partialCode = 0;
    m_parsed = 0;
    return Parse::Complete;
}

bool SmtpControl::outOfStep(const char *when)
{
    // Bytes still waiting in the socket count too, so they are fetched before the test.
    pull();
    if (m_in.isEmpty())
        return false;
    // The error quotes only the first line, cut to 200 bytes.
    QByteArray first = m_in.left(qMin<qsizetype>(m_in.indexOf('\n') < 0 ? m_in.size() : m_in.indexOf('\n'), 200));
    if (first.endsWith('\r'))
        first.chop(1);
    fail(code::ProtocolError, QStringLiteral("the server sent \"%1\" %2")
                                  .arg(QString::fromLatin1(first), QLatin1String(when)));
    return true;
}

bool SmtpControl::readReply(Reply *r)
{
    QTcpSocket *socket = m_socket;
    if (!socket) {
        fail(code::NotConnected, QStringLiteral("not connected"));
        return false;
    }
    Parse parse = Parse::Incomplete;
    auto settled = [&] {
        // waitOn asks again after its loop has ended. Once a reply has been taken m_in is usually
        // empty, and a second takeReply would turn the result back into Incomplete, so the first
        // settled result is kept.
        if (parse == Parse::Incomplete) {
            pull();
            parse = takeReply(r);
        }
        return parse != Parse::Incomplete;
    };
    QPointer<SmtpControl> self(this);
    waitOn(socket, QDeadlineTimer(m_timeoutMs), 0, &m_timedOut, settled);
    if (!self)
        return false;
    switch (parse) {
    case Parse::Complete:
        // Nothing is pipelined, so nothing may follow the reply before the
        // next command has gone out.
        return !outOfStep("after its reply, before the next command was sent");
    case Parse::Malformed:
        fail(code::ProtocolError, QStringLiteral("malformed reply: ") + r->text);
        return false;
    case Parse::TooLong:
        // The end of this reply will not be looked for, so there is no telling where the next one
        // would start, and the connection is dropped.
        socket->abort();
        fail(code::MessageTooLong, QStringLiteral("the server's reply is longer than %1 bytes").arg(kMaxReply));
        return false;
    case Parse::Incomplete:
        break;
    }
    // The wait ended with no whole reply, so either the time ran out or the connection failed;
    // m_timedOut decides which is reported.
    const int c = socketErrorCode(false);
    fail(c, m_timedOut ? QStringLiteral("no complete reply from the server within the time limit")
                       : QStringLiteral("the server closed the connection"));
    return false;
}

bool SmtpControl::send(const QByteArray &bytes)
{
    if (!m_socket || !m_connected) {
        fail(code::NotConnected, QStringLiteral("not connected"));
        return false;
    }
    // A reply that is already here cannot answer a command not yet sent; taking it as the answer
    // would shift all later replies by one.
    if (outOfStep("before the command was sent"))
        return false;
    if (m_socket->write(bytes) != bytes.size()) {
        fail(code::ConnectionAborted, m_socket->errorString());
        return false;
    }
    return true;
}

// Sends one line and waits for its reply. When it returns false, the error has been emitted and
// m_failed holds its code, so callers just return m_failed.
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
    // Only a permanent refusal, such as 502, suggests a server that does not know EHLO; a 4xx
    // reply is reported as it is.
    if (r.code >= 500 && r.code <= 599) {
        // The result needs no test: ready() has shown m_failed to be 0, and it still is unless
        // HELO fails.
        command("HELO " + name, {250});
        return m_failed;
    }
    return failReply(r, "EHLO");
}

int SmtpControl::MailFrom()
{
    if (!ready())
        return m_failed;
    int problemCode = 0;
    // Checking here means a message that cannot be sent fails before the server has opened a
    // transaction. It also vouches for m_sender, which goes into the command below.
    const QString problem = checkMessage(&problemCode);
    if (!problem.isEmpty())
        return fail(problemCode, problem);
    command("MAIL FROM:<" + m_sender.toLatin1() + ">", {250});
    return m_failed;
}

int SmtpControl::RcptTo()
{
    if (!ready())
        return m_failed;
    // Blind recipients are named only in these commands; composeHeader writes m_recipient alone
    // into the To field.
    QStringList all{m_recipient};
    all += m_blind;
    // All addresses are tested before the first command, so a bad one at the end does not leave
    // the server with half a list.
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
    // Checked again, because the content or its files may have changed since MailFrom.
    int problemCode = 0;
    const QString problem = checkMessage(&problemCode);
    if (!problem.isEmpty())
        return fail(problemCode, problem);
    QString why;
    // Composed before DATA goes out: after the 354 reply an error can only be handled by dropping
    // the connection.
    const QByteArray header = composeHeader(&why);
    if (header.isEmpty())
        return fail(code::InvalidArgument, why);
    if (!command("DATA", {354}))
        return m_failed;
    if (!sendData(header)) {
        // Without its end the data is no message: the server drops it.
        if (m_socket)
            m_socket->abort();
        return m_failed;
    }
    Reply r;
    if (!readReply(&r))
        return m_failed;
    if (r.code != 250)
        return failReply(r, "end of data");
    return 0;
}

bool SmtpControl::writeOut(const QByteArray &bytes, const QDeadlineTimer &deadline)
{
    QTcpSocket *socket = m_socket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        fail(socketErrorCode(false), QStringLiteral("the server closed the connection"));
        return false;
    }
    // write() only queues the bytes; they leave while an event loop runs, which is why the size of
    // the queue is watched below.
    if (socket->write(bytes) != bytes.size()) {
        fail(code::ConnectionAborted, socket->errorString());
        return false;
    }
    if (socket->bytesToWrite() <= kQueueHigh)
        return true;
    // Wait for the server to take its share; a server that speaks now,
    // before the end of the data, has not waited for it.
    QPointer<SmtpControl> self(this);
    // m_timeoutMs is the idle limit here, restarted by each bit of progress, while the deadline
    // bounds the transfer as a whole.
    const bool drained = waitOn(socket, deadline, m_timeoutMs, &m_timedOut, [&] {
        pull();
        return socket->bytesToWrite() <= kQueueLow || !m_in.isEmpty();
    });
    if (!self)
        return false;
    if (drained && outOfStep("before the end of the data"))
        return false;
    if (!drained) {
        fail(socketErrorCode(false), m_timedOut ? QStringLiteral("the server took no data within the time limit")
                                                : QStringLiteral("the server closed the connection"));
        return false;
    }
    return true;
}

bool SmtpControl::sendData(const QByteArray &header)
{
    auto giveUp = [this](int c, const QString &why) {
        fail(c, why);
        return false;
    };
    // The size is needed only for the deadline. 4 MiB at kMinRate adds 4194304 * 1000 / 4096 =
    // 1024000 ms to the step's own limit.
    qint64 total = header.size();
    for (const BodyPiece &piece : std::as_const(m_mimeBody))
        total += piece.file.isEmpty() ? piece.bytes.size() : QFileInfo(piece.file).size();
    // Quoted-printable keeps the lines short and matches the Content-Transfer-Encoding that
    // composeHeader declares for plain text.
    const QByteArray plain = m_isMime ? QByteArray() : text::quotedPrintable(m_text.toUtf8());
    total += plain.size();
    const QDeadlineTimer deadline(qint64(m_timeoutMs) + total * 1000 / kMinRate);

    DotStuffer stuffer;
    QByteArray out;
    out.reserve(kBlock + kBlock / 2);
    // Stuffs the bytes in blocks and sends each block as it fills.
    auto put = [&](const char *p, qsizetype n) {
        while (n > 0) {
            const qsizetype take = qMin(n, kBlock);
            if (!stuffer.add(p, take, out))
                return giveUp(code::MessageTooLong, QStringLiteral("the message holds a line over 998 octets"));
            p += take;
            n -= take;
            // A smaller rest stays in out and is joined by the next piece, so many short pieces do
            // not lead to many small writes.
            if (out.size() >= kBlock) {
                if (!writeOut(out, deadline))
                    return false;
                out.clear();
            }
        }
        return true;
    };
    if (!put(header.constData(), header.size()))
        return false;
    if (!m_isMime && !put(plain.constData(), plain.size()))
        return false;
    if (m_isMime) {
        QByteArray block(kBlock, Qt::Uninitialized);
        // Pieces follow each other with nothing added between them, so line breaks and MIME
        // boundaries must already be in the pieces.
        for (const BodyPiece &piece : std::as_const(m_mimeBody)) {
            if (piece.file.isEmpty()) {
                if (!put(piece.bytes.constData(), piece.bytes.size()))
                    return false;
                continue;
            }
            QFile f(piece.file);
            if (!f.open(QIODevice::ReadOnly))
                return giveUp(code::FileError, QStringLiteral("cannot read %1: %2").arg(piece.file, f.errorString()));
            for (;;) {
                const qint64 n = f.read(block.data(), block.size());
                if (n < 0)
                    return giveUp(code::FileError,
                                  QStringLiteral("cannot read %1: %2").arg(piece.file, f.errorString()));
                if (n == 0)
                    break;
                if (!put(block.constData(), n))
                    return false;
            }
        }
    }
    // This goes into out behind the unsent rest, so the last bytes and the closing "." leave
    // together.
    stuffer.finish(out);
    // The end of data goes out only when the server has said nothing yet.
    if (outOfStep("before the end of the data"))
        return false;
    if (!writeOut(out, deadline))
        return false;
    // The reply's time limit runs from the moment the last byte has left.
    QTcpSocket *socket = m_socket;
    QPointer<SmtpControl> self(this);
    // Bytes in m_in also end the wait, since they may be the final reply, which Data reads next.
    const bool sent = waitOn(socket, deadline, m_timeoutMs, &m_timedOut, [&] {
        pull();
        return socket->bytesToWrite() == 0 || !m_in.isEmpty();
    });
    if (!self)
        return false;
    if (!sent) {
        fail(socketErrorCode(false), m_timedOut ? QStringLiteral("the server took no data within the time limit")
                                                : QStringLiteral("the server closed the connection"));
        return false;
    }
    return true;
}

int SmtpControl::Close()
{
    // ready() is not used here, so after a failed step the session can still be ended with QUIT.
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
        // The socket still sends what it has queued before it closes. The wait for that is at most
        // 5 seconds, even when m_timeoutMs is longer.
        socket->disconnectFromHost();
        // A local flag, so that a slow close does not overwrite m_timedOut.
        bool timedOut = false;
        if (!waitOn(socket, QDeadlineTimer(qMin(m_timeoutMs, 5000)), 0, &timedOut,
                    [socket] { return socket->state() == QAbstractSocket::UnconnectedState; }))
            socket->abort();
    }
    // Does nothing if the disconnected signal has already been handled during the wait.
    connectionEnded();
    return result;
}

void SmtpControl::Abort()
{
    if (m_socket)
        m_socket->abort();
    connectionEnded();
}

// Returns an empty string when the message can be sent, otherwise the reason, with the code in
// failCode. Nothing is sent and no signal is emitted, so it can run before any command.
QString SmtpControl::checkMessage(int *failCode) const
{
    auto refuse = [failCode](int c, const QString &why) {
        if (failCode)
            *failCode = c;
        return why;
    };
    QString why;
    int headerCode = 0;
    // The header is built only to see whether it can be; Data composes the one that is sent, with
    // its own date and Message-ID.
    if (composeHeader(&why, &headerCode).isEmpty())
        return refuse(headerCode, why);
    QStringList all{m_recipient};
    all += m_blind;
    for (const QString &a : all)
        if (!text::isValidAddress(a))
            return refuse(code::InvalidArgument, QStringLiteral("the recipient address cannot be sent"));
    for (const BodyPiece &piece : m_mimeBody) {
        if (piece.file.isEmpty()) {
            // Lines inside files, or running on from one piece to the next, are not measured here;
            // DotStuffer counts those while sending.
            if (text::longestLine(piece.bytes) > kMaxLine)
                return refuse(code::MessageTooLong, QStringLiteral("a line of the message is over 998 octets"));
            continue;
        }
        QFile f(piece.file);
        if (!f.open(QIODevice::ReadOnly))
            return refuse(code::FileError, QStringLiteral("cannot read %1: %2").arg(piece.file, f.errorString()));
    }
    if (failCode)
        *failCode = 0;
    return {};
}

// An empty result means refusal, which is unambiguous because a finished header always holds at
// least the Date field.
QByteArray SmtpControl::composeHeader(QString *error, int *failCode) const
{
    auto refuse = [error, failCode](const QString &why, int c = code::InvalidArgument) {
        if (error)
            *error = why;
        if (failCode)
            *failCode = c;
        return QByteArray();
    };
    QString name, address;
    text::splitMailbox(m_from, &name, &address);
    // With no address in the From text the envelope sender is used, and a display name, if there
    // is one, is kept.
    if (address.isEmpty())
        address = m_sender;
    if (!text::isValidAddress(m_sender))
        return refuse(QStringLiteral("the sender address cannot be sent"));
    if (!text::isValidAddress(address))
        return refuse(QStringLiteral("the From address cannot be sent"));
    if (!text::isValidAddress(m_recipient))
        return refuse(QStringLiteral("the recipient address cannot be sent"));
    // A line break inside a value would start a header field of its own, so such values are
    // refused and not repaired.
    if (!text::isSafeValue(name) || !text::isSafeValue(m_subject) || !text::isSafeValue(m_xMailer))
        return refuse(QStringLiteral("a header value holds CR, LF or NUL"));
    for (const Header &h : m_mimeHeaders)
        if (!isHeaderName(h.name) || !text::isSafeValue(h.value) || !isAscii(h.value))
            return refuse(QStringLiteral("the %1 header cannot be sent").arg(QString::fromLatin1(h.name)));

    QString domain = domainOf(address);
    if (domain.isEmpty())
        domain = clientName();
    const quint64 unique = QRandomGenerator::global()->generate64();
    // Milliseconds and a 64-bit random number, both in base 36, keep two messages composed in the
    // same millisecond apart.
    const QByteArray messageId = "<" + QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 36) + "." +
                                 QByteArray::number(unique, 36) + "@" + domain.toLatin1() + ">";

    QByteArray m;
    m += "Date: " + text::rfc5322Date(QDateTime::currentDateTime()) + "\r\n";
    m += text::mailboxField("From", name, address) + "\r\n";
    m += "To: " + m_recipient.toLatin1() + "\r\n";
    m += text::unstructuredField("Subject", m_subject) + "\r\n";
    m += "Message-ID: " + messageId + "\r\n";
    if (!m_xMailer.isEmpty())
        m += text::unstructuredField("X-Mailer", m_xMailer) + "\r\n";
    if (m_isMime) {
        // MIME headers are copied as given and not folded, so the caller has to supply
        // MIME-Version and Content-Type among them.
        for (const Header &h : m_mimeHeaders)
            m += h.name + ": " + h.value.toLatin1() + "\r\n";
    } else {
        m += "MIME-Version: 1.0\r\n"
             "Content-Type: text/plain; charset=UTF-8\r\n"
             "Content-Transfer-Encoding: quoted-printable\r\n";
    }
    // The empty line ends the header; sendData puts the body straight after it.
    m += "\r\n";
    // Mostly a guard for the MIME headers, since one long value there makes one long line.
    if (text::longestLine(m) > kMaxLine)
        return refuse(QStringLiteral("a line of the message header is over 998 octets"), code::MessageTooLong);
    return m;
}

} // namespace smtp
