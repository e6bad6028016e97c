#pragma once

#include "mainwindow/MainCommands.h"
#include "platform/dao/Dao.h"
#include "platform/runtime/Variant.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QPlainTextEdit;
class clsDAO;
class clsMailEngine;
class clsStatusLog;
class frmMain;
class frmPreview;

// One field tag as the tag table lists it.
struct MailTag {
    QString FieldTag;
    QString TableMap;
    QString FieldMap;
};

// Replaces every tag of the list, in the list's order, in a text: letter
// case does not matter; each occurrence gets the value that valueOf gives
// for the tag's table and field (Null as the empty text); the search for a
// tag goes on after the value it inserted, so a value holding its own tag
// is not searched again, while a later tag of the list is also replaced in
// values inserted before it.
QString ReplaceFieldTags(const QString &text, const QList<MailTag> &tags,
                         const std::function<vb::Variant(const QString &TableMap, const QString &FieldMap)> &valueOf);

// The mail session: works through the e-mail queue of every site and, for
// each queued link, composes the message its site assigned to the link's
// message type and sends it through the mail engine, or, in a preview run,
// shows it in the preview window and takes the user's answer. Writes the
// outcome back to the link and every step to the results log.
//
//     clsMail mail;
//     mail.setStatusLog(txtResults);
//     mail.setParent(mainWindow);
//     mail.SendMail(true);   // preview; SendMail() sends
class clsMail : public QObject, public MailRun {
    Q_OBJECT
public:
    clsMail();
    ~clsMail() override;

    void setStatusLog(QPlainTextEdit *box) override;
    QPlainTextEdit *StatusLog() const;
    void setParent(frmMain *parent) override;
    frmMain *Parent() const;

    // One run over the whole queue. A call while a run is under way is
    // refused: it returns at once and changes nothing.
    void SendMail(bool Preview = false) override;
    bool running() const { return m_running; }

    // The field tags of a text replaced by the current site's and the
    // current link's values.
    QString AddTags(const QString &text);
    // "tblSites" (exactly) gives the current site record's field,
    // "tblLinkList" the current queue row's; anything else, or a field the
    // record lacks, gives Null.
    vb::Variant GetTagValue(const QString &TableMap, const QString &FieldMap);

    // The text added after every body (empty when the settings say so).
    QString footer() const { return m_footer; }
    // The X-Mailer text every message carries.
    static QString xMailerText();
    // The session's engine (tests set time limits on its controls).
    clsMailEngine &engine();
    // The preview window of the run under way; nullptr outside a preview.
    frmPreview *preview() const;

private:
    enum class Answer { Accepted, SetAside, Cancelled, Stopped };

    void log(const QString &item, qint16 level = 0, bool bullet = true);
    bool openViews();
    void closeViews();
    QString SiteID(const QString &site);
    qint32 GetTemplate();
    QString BuildPreview();
    Answer previewOne();
    void closePreview();
    void writeBack(bool sent, bool offer);
    void endRun();

    std::unique_ptr<clsStatusLog> m_log;
    std::unique_ptr<clsMailEngine> m_engine;
    std::unique_ptr<clsDAO> m_dao;
    QPointer<QPlainTextEdit> m_box;
    QPointer<frmMain> m_parent;
    QPointer<frmPreview> m_preview;

    dao::Recordset rsQueue;
    dao::Recordset rsTemplates;
    dao::Recordset rsTags;
    dao::Recordset rsSites;
    QList<MailTag> m_tags;
    bool m_haveSite = false;

    QString m_senderAddress;
    QString m_mailServer;
    qint16 m_mailPort = 0;
    QString m_senderName;
    QString m_footer;
    bool m_running = false;
};

// The session as the main window's File menu makes it.
std::unique_ptr<MailRun> newMailRun();
