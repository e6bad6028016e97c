#pragma once

#include <QString>
#include <functional>
#include <memory>

class QPlainTextEdit;
class QWidget;
class frmMain;

// The commands of the main window that belong to the layers above it (the
// link test, the mail run, the harvest, the export, the editors and
// dialogs of their own). The program installs them before the main window
// loads; a command that is not installed keeps its menu item and toolbar
// button disabled.

// The link test as the File menu drives it.
class LinkTestRun {
public:
    virtual ~LinkTestRun() = default;
    virtual void setStatusLog(QPlainTextEdit *box) = 0;
    virtual void setParent(frmMain *parent) = 0;
    virtual void CheckLinks() = 0;
};

// The mail run: previews the queued messages or sends them.
class MailRun {
public:
    virtual ~MailRun() = default;
    virtual void setStatusLog(QPlainTextEdit *box) = 0;
    virtual void setParent(frmMain *parent) = 0;
    virtual void SendMail(bool Preview = false) = 0;
};

struct MainCommands {
    std::function<std::unique_ptr<LinkTestRun>()> newLinkTest;
    std::function<std::unique_ptr<MailRun>()> newMailRun;
    // The test-rule check before every test: true to go on with the test.
    std::function<bool(QWidget *owner)> checkTestRules;
    // The Link Harvest wizard: true when it added links.
    std::function<bool(QWidget *owner)> importLinks;
    std::function<bool(const QString &site)> exportLinks;
    std::function<void(QWidget *owner)> siteReport;
    // Loads the template editor (it stays open beside the main window).
    std::function<void(QWidget *owner)> mailEditor;
    std::function<void(QWidget *owner)> backupRestore;
    std::function<void()> repairDatabase;
    std::function<void()> compactDatabase;
    std::function<void(QWidget *owner)> categories;
    std::function<void(QWidget *owner)> options;
    // The results log saved to a file and printed, under a title.
    std::function<void(const QString &title, QPlainTextEdit *box)> saveTextbox;
    std::function<void(const QString &title, QPlainTextEdit *box)> printTextbox;
};

void setMainCommands(MainCommands commands);
const MainCommands &mainCommands();
