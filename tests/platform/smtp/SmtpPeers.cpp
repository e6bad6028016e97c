/*
 * Gives the mail tests two kinds of server to talk to. RealServer runs aiosmtpd as a child process
 * that stores mail in a maildir, which a Python script later turns into JSON for the header
 * helpers to search. ScriptedServer lives in the test's own process and answers from a table of
 * replies, driven by socket signals, so it needs a running event loop. Its receive state is shared
 * by its connections and reset when a new one arrives, which suits one client at a time.
 */
#include "platform/smtp/SmtpPeers.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

namespace smtppeers {

RealServer::~RealServer() { stop(); }

// Picks from 20000 to 31999 and tries each port by listening on it. The probe closes on return, so
// the port is free but not reserved; 0 means 200 tries found none.
quint16 sitePort()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const quint16 p = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, p))
            return p;
    }
    return 0;
}

bool RealServer::start(QString *why, quint16 port)
{
    m_dir = testsupport::freshDir(QStringLiteral("maildir"));
    for (const char *sub : {"new", "cur", "tmp"})
        QDir(m_dir).mkpath(QLatin1String(sub));
    m_port = port ? port : testsupport::freePort();
    // Merged so that the server's error output ends up in the reason given when it does not come
    // up.
    m_proc.setProcessChannelMode(QProcess::MergedChannels);
    m_proc.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"), QStringLiteral("-l"),
                  QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("-c"),
                  QStringLiteral("aiosmtpd.handlers.Mailbox"), m_dir});
    if (!m_proc.waitForStarted(5000)) {
        if (why)
            *why = m_proc.errorString();
        return false;
    }
    // A started process is not yet a listening one, so connecting is tried until it works, for up
    // to 15 seconds. The wait ends early if the process has died.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        if (m_proc.state() != QProcess::Running)
            break;
        QThread::msleep(50);
    }
    if (why)
        *why = QStringLiteral("aiosmtpd did not come up: ") + QString::fromLocal8Bit(m_proc.readAll());
    stop();
    return false;
}

// Asks politely first and kills after three seconds. Calling it again, or with nothing started,
// does nothing, so the destructor and a failed start can both use it.
void RealServer::stop()
{
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000)) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }
}

// Only the files go; the three folders stay, so a running server can go on delivering into them.
void RealServer::clear()
{
    for (const char *sub : {"new", "cur", "tmp"}) {
        QDir d(QDir(m_dir).filePath(QLatin1String(sub)));
        for (const QString &f : d.entryList(QDir::Files))
            d.remove(f);
    }
}

// Parses the maildir afresh on each call. If the script fails or prints something other than a
// JSON array, its error output is logged and the result is an empty array, which looks the same as
// no mail.
QJsonArray RealServer::messages() const
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QDir(testsupport::sourceDir()).filePath(QStringLiteral("tests/peers/smtp_parse.py")), m_dir});
    p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    const QJsonDocument doc = QJsonDocument::fromJson(out);
    if (!doc.isArray())
        qWarning("smtp_parse.py: %s", p.readAllStandardError().constData());
    return doc.array();
}

// Headers come as [name, value] pairs; the first match wins, ignoring letter case. A missing
// header and an empty one both give empty text, and headerCount() tells them apart.
QString header(const QJsonObject &msg, const QString &name)
{
    for (const auto &h : msg.value(QStringLiteral("headers")).toArray())
        if (h.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return h.toArray().at(1).toString();
    return {};
}

QString rawHeader(const QJsonObject &msg, const QString &name)
{
    for (const auto &h : msg.value(QStringLiteral("raw_headers")).toArray())
        if (h.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return h.toArray().at(1).toString();
    return {};
}

int headerCount(const QJsonObject &msg, const QString &name)
{
    int n = 0;
    for (const auto &h : msg.value(QStringLiteral("headers")).toArray())
        if (h.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            ++n;
    return n;
}

ScriptedServer::ScriptedServer(quint16 port)
{
    // Default replies for a plain successful session; reply() overrides them one by one. In a
    // reply of several lines, "250-" marks a line with more to follow and "250 " the last one.
    m_script = {
        {QStringLiteral("GREETING"), QStringLiteral("220 fake.test ESMTP ready")},
        {QStringLiteral("EHLO"), QStringLiteral("250-fake.test hello\r\n250-8BITMIME\r\n250 HELP")},
        {QStringLiteral("HELO"), QStringLiteral("250 fake.test")},
        {QStringLiteral("MAIL"), QStringLiteral("250 2.1.0 OK")},
        {QStringLiteral("RCPT"), QStringLiteral("250 2.1.5 OK")},
        {QStringLiteral("DATA"), QStringLiteral("354 End data with <CR><LF>.<CR><LF>")},
        {QStringLiteral("END"), QStringLiteral("250 2.0.0 queued")},
        {QStringLiteral("QUIT"), QStringLiteral("221 2.0.0 bye")},
    };
    m_server.listen(QHostAddress::LocalHost, port);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::onConnection);
}

void ScriptedServer::onConnection()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        ++m_connections;
        // Leftovers of an earlier client must not be read as this one's commands. The lists of
        // commands and the last message data are kept across connections.
        m_buffer.clear();
        m_inData = false;
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        answer(s, QStringLiteral("GREETING"));
    }
}

void ScriptedServer::answer(QTcpSocket *s, const QString &verb)
{
    const QString text = m_script.value(verb, QStringLiteral("500 unknown command"));
    if (text == QLatin1String("SILENT"))
        return;
    if (text == QLatin1String("DROP")) {
        // Leaves the connected state at once, which ends the loop in onReadyRead(). The socket
        // object lives until the event loop handles deleteLater(), so that loop can still ask for
        // its state.
        s->abort();
        return;
    }
    if (text.startsWith(QLatin1String("TRICKLE:"))) {
        const QByteArray bytes = text.mid(8).toLatin1() + "\r\n";
        // Owned by the socket, so a client that hangs up early takes the timer along and nothing
        // is written to a deleted socket.
        auto *timer = new QTimer(s);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, s, [s, timer, bytes, sent] {
            s->write(bytes.mid((*sent)++, 1));
            if (*sent == bytes.size())
                timer->stop();
        });
        timer->start(100);
        return;
    }
    if (text.startsWith(QLatin1String("FLOOD:"))) {
        // For "FLOOD:3:ab" the second colon is at 7, the count is the text between, 3, and
        // "ababab" is sent without a line end.
        const qsizetype colon = text.indexOf(u':', 6);
        s->write(text.mid(colon + 1).toLatin1().repeated(text.mid(6, colon - 6).toInt()));
        return;
    }
    s->write(text.toLatin1() + "\r\n");
    // The goodbye still goes out, because disconnectFromHost() waits for pending data to be
    // written.
    if (verb == QLatin1String("QUIT"))
        s->disconnectFromHost();
}

void ScriptedServer::onReadyRead(QTcpSocket *s)
{
    m_buffer += s->readAll();
    // One read may bring half a line or several commands, so whole pieces are taken from the
    // buffer until none is left or the reply has closed the connection.
    while (s->state() == QAbstractSocket::ConnectedState) {
        if (m_inData) {
            const qsizetype end = m_buffer.indexOf("\r\n.\r\n");
            if (end < 0 && !m_buffer.startsWith(".\r\n"))
                return;
            // For "Hi\r\n.\r\n" the end mark is found at 2 and 7 bytes are taken. An empty message
            // is just ".\r\n", 3 bytes, as the line break before it went with the DATA command.
            const qsizetype len = end < 0 ? 3 : end + 5;
            m_data = m_buffer.left(len);
            m_buffer.remove(0, len);
            m_inData = false;
            answer(s, QStringLiteral("END"));
            continue;
        }
        const qsizetype nl = m_buffer.indexOf("\r\n");
        if (nl < 0)
            return;
        const QString line = QString::fromLatin1(m_buffer.left(nl));
        m_buffer.remove(0, nl + 2);
        m_commands.append(line);
        // "MAIL FROM:<a@b>" gives MAIL; letter case does not matter because the table's keys are
        // upper case.
        QString verb = line.section(u' ', 0, 0).section(u':', 0, 0).toUpper();
        answer(s, verb);
        // After a refusal the client sends commands, not a message, so only a reply starting with
        // 354 switches over. A "TRICKLE:354" reply does not.
        if (verb == QLatin1String("DATA") && m_script.value(verb).startsWith(QLatin1String("354")))
            m_inData = true;
    }
}

} // namespace smtppeers
