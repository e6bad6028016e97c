#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// SMTP servers the mail tests talk to.
namespace smtppeers {

// A real SMTP server (aiosmtpd) on 127.0.0.1 storing what it receives in a
// maildir, and Python's email package to read it back.
class RealServer {
public:
    ~RealServer();
    // Starts the server on a free port (or on the one given); false (with a
    // reason) when it does not come up.
    bool start(QString *why = nullptr, quint16 port = 0);
    void stop();
    quint16 port() const { return m_port; }
    QString maildir() const { return m_dir; }
    // Removes every stored message.
    void clear();
    // The stored messages, oldest first, as tests/peers/smtp_parse.py
    // describes them.
    QJsonArray messages() const;

private:
    QProcess m_proc;
    quint16 m_port = 0;
    QString m_dir;
};

// A free port on 127.0.0.1 that a site's mail port field (a 16-bit
// number) can hold: below 32768, where the system rarely hands out ports
// of its own.
quint16 sitePort();

// Helpers over one parsed message.
QString header(const QJsonObject &msg, const QString &name);
int headerCount(const QJsonObject &msg, const QString &name);
QString rawHeader(const QJsonObject &msg, const QString &name);

// A scripted server for replies a real one will not give. Each command verb
// (and "greeting", "END" for the end of data) has a reply; a reply may be
// several lines, "SILENT" (no reply at all), "DROP" (the connection is
// closed instead), "TRICKLE:text" (the text one byte every 100 ms, then
// CR LF) or "FLOOD:n:text" (the text n times over, in one go, then nothing).
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    // Listens on a free port, or on the one given.
    explicit ScriptedServer(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    void reply(const QString &verb, const QString &text) { m_script[verb.toUpper()] = text; }
    // Command lines received, in order (the message data not included).
    QStringList commands() const { return m_commands; }
    // The raw bytes received after 354, up to and including the final ".".
    QByteArray data() const { return m_data; }
    int connections() const { return m_connections; }

private:
    void onConnection();
    void onReadyRead(QTcpSocket *s);
    void answer(QTcpSocket *s, const QString &verb);

    QTcpServer m_server;
    QHash<QString, QString> m_script;
    QStringList m_commands;
    QByteArray m_data;
    QByteArray m_buffer;
    bool m_inData = false;
    int m_connections = 0;
};

} // namespace smtppeers
