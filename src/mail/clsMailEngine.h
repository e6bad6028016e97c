#pragma once

#include "core/EngineState.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QPlainTextEdit;
class clsStatusLog;
class frmResources;

// Sends one prepared message to one recipient over SMTP, with an optional
// file attached as a base64 part of a multipart message, and writes its
// progress into the results log. The SMTP and MIME controls live on a
// private, never-shown copy of the resources window, whose handlers set the
// flags of MailEngineState.
//
//     clsMailEngine engine;
//     engine.setStatusLog(txtResults);
//     engine.DomainName = "ann@example.com"; engine.HostName = "mail.example.com";
//     engine.MailPort = 25; engine.Sender = "Ann"; engine.XMailer = "...";
//     engine.Recipient = "bob@example.org"; engine.Title = "Bob's page";
//     engine.MessageSubject = "Link exchange"; engine.MessageBody = "...";
//     if (engine.InitSMTP() == 0) engine.SendMessage();
class clsMailEngine : public QObject, public MailEngineState {
    Q_OBJECT
public:
    clsMailEngine();
    // Closes an open connection and releases the window copy.
    ~clsMailEngine() override;

    QString DomainName;     // the sender's address
    QString HostName;
    qint16 MailPort = 0;    // 0 counts as missing
    QString Sender;         // the sender's display name
    QString XMailer;
    QString Recipient;
    QString Title;          // the partner's title, for the log
    QString MessageSubject;
    QString MessageBody;
    // SocketOpen (MailEngineState)
    QString AttachedFile;   // full path; emptied by SendMessage
    // ErrNumber, EncodeComplete (MailEngineState)
    // After a SendMessage that returned false: true when the message itself
    // could not go out (a value the server must not see, an attachment that
    // cannot be found, read or encoded) and the server was never contacted;
    // false when the server or the connection failed.
    bool MessageRefused = false;

    void setStatusLog(QPlainTextEdit *box);
    QPlainTextEdit *StatusLog() const;
    // The owning session: stored only.
    void setParent(QObject *session) { m_parent = session; }
    QObject *Parent() const { return m_parent; }

    // 0 when the control is ready to send; 1 to 4 when the sender's name,
    // the sender's address, the mail server or the port is missing (logged).
    qint16 InitSMTP();
    // True when the server accepted the message. The encoded part of an
    // attachment stays in the temporary file afterwards; the next encoding
    // replaces it.
    bool SendMessage();
    // Has the MIME control encode the file into the temporary file; true
    // when it reported success within 60 seconds.
    bool EncodeAttachment(const QString &sFileName);

    // The temporary file of the encoded part, in the program folder.
    QString TempFilePath() const;
    // The window copy that hosts the controls (tests set time limits on it).
    frmResources &Resources() const { return *m_resources; }

    // Limit of the encoding wait.
    static constexpr int kEncodeLimitMs = 60000;

private:
    // True when the encoded part in the file can be read back; the part is
    // sent from the file, never held whole in memory.
    bool ReadTempFile(const QString &path);
    QString AddMimeHeader(QString &boundary);
    // The sender's address as it goes to MAIL FROM, the From field and the
    // checks alike: without the blanks around it.
    QString senderAddress() const;
    bool checkValues();
    // Logs "Could not send mail to <title> because <why>."
    void refuse(const QString &why);
    void log(const QString &item, qint16 level = 0, bool bullet = true);

    std::unique_ptr<frmResources> m_resources;
    std::unique_ptr<clsStatusLog> m_log;
    QPointer<QPlainTextEdit> m_box;
    QPointer<QObject> m_parent;
};
