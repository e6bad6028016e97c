#pragma once

#include "core/clsStatusLog.h"
#include "mainwindow/MainCommands.h"
#include "platform/dao/Dao.h"
#include "web/LinksPageCheck.h"

#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class QObject;
class clsDAO;
class clsHTTPEngine;

namespace core {
class Trap;
}

// The link test: works through the links queued for testing of every site,
// judges each by the four rules of its own site and writes the outcome
// back to the link at once.
//
// The queue is a snapshot taken when the run starts (the keys of the queue
// view); each link is read afresh when its turn comes and only the four
// fields the test owns are written, so a link edited, taken off the queue
// or deleted while the run pumps events keeps what the user gave it.
class clsHTTP : public LinkTestRun {
public:
    clsHTTP();
    ~clsHTTP() override;

    void setStatusLog(QPlainTextEdit *box) override;
    QPlainTextEdit *StatusLog() const;
    // The window whose HighLightLink shows each link as it is tested.
    void setParent(frmMain *parent) override;
    frmMain *Parent() const;

    void CheckLinks() override;

    // The held values of the site SiteID loaded last: the user's own pages,
    // image and address, the fetch settings and the site's four rules.
    QString HomePage;
    QString LinkPage;
    QString ImageFile;
    QString IPAddress;
    qint16 HTTPPort = 80;
    QString ProxyServer;
    std::array<bool, 5> SiteRule{}; // 1 to 4; 0 unused

    clsHTTPEngine &engine();

    // Whether the run may go on the Internet; the program asks the system
    // (EnsureInternetConnection). Tests install their own answer; nullptr
    // puts the system's back.
    static void setConnectionCheck(std::function<bool()> check);

private:
    enum class LinkEnd { Next, LeaveLoop, EndRun };

    QString SiteID(const QString &siteName);
    LinkEnd testLink(core::Trap &trap, QString &testSite, int position);
    void endSteps();

    QPointer<QPlainTextEdit> m_box;
    QPointer<QObject> m_parent;
    std::unique_ptr<clsStatusLog> m_log;
    std::unique_ptr<clsHTTPEngine> m_engine;
    std::unique_ptr<clsDAO> m_dao;
    dao::Recordset rsSiteLookup;
    dao::Recordset rsTestLinks;
    // Titles of the queue as the run found it, by position, for the line
    // of a link deleted before its turn.
    QStringList m_snapshotTitles;
    RuleResults m_rules;
};
