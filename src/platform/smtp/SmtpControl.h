#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpSocket;

namespace smtp {

// Error codes of the Error event. Socket failures are Windows Sockets error
// numbers less 10000, as the rest of the program knows them; a negative (or
// unexpected) server reply is kSmtpReplyBase plus the reply code, above
// every sockets number.
constexpr int kSmtpReplyBase = 21000;
namespace code {
constexpr int FileError = 9;             // a file of the message could not be read
constexpr int InvalidArgument = 22;      // a value that cannot go on the wire (CR, LF, NUL, bad address)
constexpr int MessageTooLong = 40;       // content with a line over 998 octets, or a reply over 64 KB
constexpr int NotConnected = 57;
constexpr int ConnectionAborted = 53;
constexpr int ConnectionReset = 54;
constexpr int NoBufferSpace = 55;
constexpr int NetworkDown = 50;
constexpr int NetworkUnreachable = 51;
constexpr int TimedOut = 60;
constexpr int ConnectionRefused = 61;
constexpr int CouldNotConnect = 38;
constexpr int HostNotFound = 1001;
// A reply that is no answer to the command sent: not a reply line, lines
// with different codes, or one that came before its command was sent.
constexpr int ProtocolError = kSmtpReplyBase;
} // namespace code

// The longest reply the client reads; a longer one fails its step at once.
constexpr qsizetype kMaxReply = 64 * 1024;

// One header field a prepared MIME message brings along (Mime-Version,
// Content-Type...). The value must not hold CR, LF or NUL.
struct Header {
    QByteArray name;
    QString value;
};

// One piece of a prepared MIME body: bytes in memory, or (when file is set)
// the contents of that file, read in blocks while the message is sent.
struct BodyPiece {
    QByteArray bytes;
    QString file;
};

// An SMTP client for one message at a time over a plain TCP connection.
// Each operation carries one step of the dialogue and returns when the
// server's reply has come, the connection failed or the step's time limit
// ran out, letting events run meanwhile. Replies are read strictly in step
// (nothing is pipelined): a reply that came before its command was sent is
// a protocol error. A failing step raises Error before the operation
// returns; later steps then do nothing until the next Connect.
//
//     ctl.setHost("mail.example.com"); ctl.setPort(25);
//     ctl.setFrom("Ann <ann@example.com>"); ctl.setSender("ann@example.com");
//     ctl.setRecipient("bob@example.org"); ctl.setSubject("Hello");
//     ctl.setMessageText("Hi Bob");
//     if (ctl.Connect() && !ctl.Hello() && !ctl.MailFrom() && !ctl.RcptTo() && !ctl.Data()) ctl.Close();
class SmtpControl : public QObject {
    Q_OBJECT
public:
    explicit SmtpControl(QObject *parent = nullptr);
    ~SmtpControl() override;

    void setHost(const QString &host) { m_host = host; }
    QString host() const { return m_host; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    // The From field: "Display Name <address>" or a bare address.
    void setFrom(const QString &fromText) { m_from = fromText; }
    QString from() const { return m_from; }
    // The envelope sender (MAIL FROM).
    void setSender(const QString &address) { m_sender = address; }
    QString sender() const { return m_sender; }
    // The recipient: envelope and To field.
    void setRecipient(const QString &address) { m_recipient = address; }
    QString recipient() const { return m_recipient; }
    // Further envelope recipients that no header names.
    void setBlindRecipients(const QStringList &addresses) { m_blind = addresses; }
    QStringList blindRecipients() const { return m_blind; }
    void setSubject(const QString &subject) { m_subject = subject; }
    QString subject() const { return m_subject; }
    void setXMailer(const QString &text) { m_xMailer = text; }
    QString xMailer() const { return m_xMailer; }

    // Plain text: sent as text/plain in UTF-8, quoted-printable.
    void setMessageText(const QString &text);
    // A prepared MIME body (7-bit, CR LF) and the header fields that
    // describe it; replaces the plain text. The pieces are sent one after
    // another; a file piece is streamed, never held whole in memory, and
    // must stay in place until the DATA step has ended.
    void setMimeMessage(const QList<Header> &headers, const QList<BodyPiece> &body);
    void setMimeMessage(const QList<Header> &headers, const QByteArray &content)
    {
        setMimeMessage(headers, QList<BodyPiece>{{content, QString()}});
    }
    QString messageText() const { return m_text; }

    // Time limit of each step: its reply must be complete within this time
    // of its command being sent (for the message data, of its last byte
    // leaving), however the server trickles. While the data goes out, this
    // is the limit for no progress at all. 60 seconds unless set.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }

    // Connects and reads the greeting: non-zero when connected.
    int Connect();
    // The transfer steps, in this order; 0 when the step succeeded, else
    // the code it raised.
    int Hello();     // EHLO, or HELO when EHLO is refused
    int MailFrom();  // MAIL FROM
    int RcptTo();    // RCPT TO for the recipient and each blind recipient
    int Data();      // DATA, the message, the end of data
    // QUIT and closes the connection: 0 on success.
    int Close();
    // Drops the connection at once.
    void Abort();
    bool isConnected() const { return m_connected; }

    // Every check the message must pass before it can go out (addresses,
    // header values, line lengths, files readable): empty when it can be
    // sent, else why not (and *failCode the code the step would raise).
    // Runs without a connection; MailFrom runs it too.
    // The lines of a file piece are checked while it is sent (a file that
    // breaks them ends the connection before the end of the data).
    QString checkMessage(int *failCode = nullptr) const;

    // The last reply of the server: its code (0 for none) and its text.
    int lastReplyCode() const { return m_replyCode; }
    QString lastReply() const { return m_replyText; }
    // The name this client gives in EHLO/HELO.
    static QString clientName();

signals:
    // A step failed; code > 0 (see smtp::code and kSmtpReplyBase).
    void Error(int code, const QString &description);
    // An established connection has ended.
    void SocketClosed();

private:
    struct Reply {
        int code = 0;
        QString text;
    };
    enum class Parse { Incomplete, Complete, Malformed, TooLong };
    // Takes what the socket holds into m_in, never past the reply cap.
    void pull();
    // Sends a command line; fails when the server has spoken out of turn.
    bool send(const QByteArray &bytes);
    // Waits for the next complete reply, at most the step's time limit from
    // now; false when none came (the failure is raised).
    bool readReply(Reply *r);
    // Sends a command and reads its reply; true when the code is expected.
    bool command(const QByteArray &line, std::initializer_list<int> expected, Reply *r = nullptr);
    Parse takeReply(Reply *r);
    bool outOfStep(const char *when);
    // The header block with its empty line, or empty with *error (and
    // *failCode) set.
    QByteArray composeHeader(QString *error, int *failCode = nullptr) const;
    // Sends header and body dot-stuffed and the end of data; false when it
    // failed (raised).
    bool sendData(const QByteArray &header);
    // Writes bytes out, waiting while too much is queued; false on failure.
    bool writeOut(const QByteArray &bytes, const QDeadlineTimer &deadline);
    int fail(int errorCode, const QString &description);
    int failReply(const Reply &r, const QByteArray &command);
    int socketErrorCode(bool connecting) const;
    void connectionEnded();
    bool ready();

    QTcpSocket *m_socket = nullptr;
    QString m_host;
    quint16 m_port = 25;
    QString m_from;
    QString m_sender;
    QString m_recipient;
    QStringList m_blind;
    QString m_subject;
    QString m_xMailer;
    QString m_text;
    QList<Header> m_mimeHeaders;
    QList<BodyPiece> m_mimeBody;
    bool m_isMime = false;
    int m_timeoutMs = 60000;

    QByteArray m_in;
    // The reply being read: its lines so far and the bytes of m_in they took.
    QStringList m_replyLines;
    int m_partialCode = 0;
    qsizetype m_parsed = 0;
    int m_replyCode = 0;
    QString m_replyText;
    bool m_connected = false;
    int m_failed = 0;   // code of the failed step, 0 when the dialogue is fine
    bool m_timedOut = false;
};

} // namespace smtp
