/*
 * Builds a program folder around a copy of the prepared database, lets a test fill it, then runs
 * the program's own Main on it. A test creates a Program, adds rows with add, calls start, and
 * then drives commands and reads the outcome through readLink and log. Rows go in through the
 * builder's connection before start; readLink, editLink and deleteLink use gDB, which the
 * constructor does not open, so they belong after start. The settings, hooks and global flags are
 * shared by the whole process, so the constructor sets them and the destructor takes the hooks
 * away again.
 */
#pragma once

// The real program over a fixture database for the link-test tests: a
// private program folder, scripted boxes, the settings a test wants, the
// main window loaded by Main, and small builders for sites and links.

#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/TextBox.h"
#include "platform/settings/SettingsStore.h"
#include "platform/system/Desktop.h"
#include "platform/system/Help.h"
#include "support/TestSupport.h"
#include "web/clsHTTP.h"
#include "web/frmCheckTestRules.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QVariant>

namespace linktest {

using Fields = QList<QPair<QString, QVariant>>;

inline QString dbPath() { return vb::App::PathOf(QStringLiteral("Data/Tandrel.mdb")); }

// A fresh program folder holding the prepared database.
inline void prepareProgramFolder()
{
    // The folder must be emptied first, because QFile::copy refuses to overwrite an existing file
    // and an old database would stay in place.
    testsupport::freshHome();
    QDir().mkpath(vb::App::PathOf(QStringLiteral("Data")));
    QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Data/Tandrel.mdb")), dbPath());
    // A copy takes over the permissions of its source, so the owner's write right is set here in
    // case the prepared database is read-only.
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner);
    QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Tandrel.hlp")),
                vb::App::PathOf(QStringLiteral("Tandrel.hlp")));
}

// Adds one row; returns its ID for tblLinkList (0 for other tables).
inline qint32 addRow(dao::Database &db, const QString &table, const Fields &fields)
{
    dao::Recordset rs = db.OpenRecordset(table);
    rs.AddNew();
    for (const auto &[name, value] : fields)
        rs.setValue(name, value);
    rs.Update();
    qint32 id = 0;
    if (table == QLatin1String("tblLinkList")) {
        // After Update the new row is not the current one; the LastModified bookmark moves to it,
        // so that the ID read next belongs to the row just added.
        rs.setBookmark(rs.LastModified());
        id = rs.value(QStringLiteral("ID")).toInt();
    }
    rs.Close();
    return id;
}

// Builds the fields of a site row. The four rules are, in order: my link at their site, my image
// at their site, their link at mine, their image at mine. So {true, false, false, false} asks only
// for my link at their site. An empty linkPage or image becomes a null value, not an empty string.
inline Fields site(const QString &id, const QString &home, const QString &linkPage, const QString &image,
                   std::array<bool, 4> rules, const Fields &more = {})
{
    Fields f{{"SiteID", id},
             {"HomePage", home},
             {"LinkPage", linkPage.isEmpty() ? QVariant() : QVariant(linkPage)},
             {"ImageFile", image.isEmpty() ? QVariant() : QVariant(image)},
             {"TestForMyLinkAtRecipSite", rules[0]},
             {"TestForMyImageAtRecipSite", rules[1]},
             {"TestForRecipLinkAtMySite", rules[2]},
             {"TestForRecipImageAtMySite", rules[3]}};
    // The extra fields come last and addRow sets fields in order, so a name repeated in more
    // replaces the value given above.
    return f + more;
}

inline void setting(const char *key, const QString &value)
{
    vb::SaveSetting(vb::App::ProductName(), QStringLiteral("General"), QString::fromLatin1(key), value);
}

// Gives nullptr when the form found is not a frmMain. The callers below use the result unchecked,
// so they need a started program.
inline frmMain *mainWindow() { return qobject_cast<frmMain *>(vb::Forms::byName(QStringLiteral("frmMain"))); }

// One link's row as the test reads it back.
struct LinkRow {
    bool exists = false;
    QVariant results, status, lastSuccessfulTest, testQueue, title, comments;
};

// When no row has this ID, exists stays false and the values stay invalid. A test can thus tell a
// deleted link from one whose fields are empty.
inline LinkRow readLink(qint32 id)
{
    LinkRow r;
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
    rs.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), id));
    if (!rs.NoMatch()) {
        r.exists = true;
        r.results = rs.value(QStringLiteral("Results"));
        r.status = rs.value(QStringLiteral("Status"));
        r.lastSuccessfulTest = rs.value(QStringLiteral("LastSuccessfulTest"));
        r.testQueue = rs.value(QStringLiteral("TestQueue"));
        r.title = rs.value(QStringLiteral("Title"));
        r.comments = rs.value(QStringLiteral("Comments"));
    }
    rs.Close();
    return r;
}

// Changes fields of one link through a recordset of its own, as a link
// sheet would.
inline void editLink(qint32 id, const Fields &fields)
{
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
    // The ID must belong to an existing row, since Edit works on whatever row the search made
    // current.
    rs.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), id));
    rs.Edit();
    for (const auto &[name, value] : fields)
        rs.setValue(name, value);
    rs.Update();
    rs.Close();
}

// Like editLink, this needs the ID of an existing row.
inline void deleteLink(qint32 id)
{
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
    rs.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), id));
    rs.Delete();
    rs.Close();
}

// The program as a test drives it: scripted boxes, no browser, no help
// window, the two link-test commands installed.
class Program {
public:
    Program()
    {
        prepareProgramFolder();
        // The old settings go before the new ones are written, so nothing saved by an earlier test
        // can show through.
        QFile::remove(vb::settingsFilePath(vb::App::ProductName()));
        setting("LastEntry", QStringLiteral("2026-12-01 10:00:00"));
        setting("ShowTips", QStringLiteral("No"));
        setting("AutoBackup", QStringLiteral("No"));
        setting("HideInactiveDeclined", QStringLiteral("0"));
        setting("Sort", QStringLiteral("14"));
        setting("ShowURL", QStringLiteral("1"));
        setting("ClearResultsLog", QStringLiteral("No"));
        // These globals outlive a Program: the destructor of the one before leaves gbExiting true,
        // and it must be down again before Main runs.
        gbExiting = gbRestarting = gbRestartNeeded = gbStopRequested = false;
        gsCurrentSite.clear();
        dialogs = std::make_unique<vb::ScriptedDialogs>();
        vb::setDialogService(dialogs.get());
        help = std::make_unique<sys::RecordingHelp>();
        sys::setUrlOpener([](const QUrl &) { return true; });
        vb::Forms::setQuitHook([] {});
        vb::setEndNowHook([] {});
        MainCommands c;
        // The commands are given as functions, so a new clsHTTP is made for each call of
        // newLinkTest.
        c.newLinkTest = [] { return std::make_unique<clsHTTP>(); };
        c.checkTestRules = &frmCheckTestRules::checkTestRules;
        setMainCommands(c);
        setProgramWindows({&frmSplash::showSplash, &frmMain::load, [] {}});
        // This connection serves only to build the fixture; start closes it before the program
        // runs.
        ws = dao::DBEngine::CreateWorkspace();
        db = ws.OpenDatabase(dbPath(), false, false, fixtures::kConnect);
    }
    ~Program()
    {
        // Raised before the forms unload, so that their unload code sees the program as ending.
        gbExiting = true;
        for (QWidget *w : vb::Forms::all())
            vb::Forms::Unload(w);
        // Objects handed to deleteLater normally wait for the event loop. Sending these events now
        // destroys them while gDB and the services are still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gWorkspace.Close();
        // Empty objects replace the closed ones, so the next test does not begin with handles to
        // this database.
        gDB = dao::Database();
        gWorkspace = dao::Workspace();
        sys::setUrlOpener(nullptr);
        vb::Forms::setQuitHook(nullptr);
        vb::setEndNowHook(nullptr);
        setMainCommands({});
        // The service points into dialogs, which is destroyed right after this body, so it must be
        // detached here.
        vb::setDialogService(nullptr);
        vb::Screen::setMousePointer(vb::vbDefault);
        clsHTTP::setConnectionCheck(nullptr);
    }

    // Works only before start, which closes db.
    qint32 add(const QString &table, const Fields &f) { return addRow(db, table, f); }

    // Closes the builder's connection and starts the program on the
    // database it built, with `current` as the saved site.
    frmMain *start(const QString &current)
    {
        db.Close();
        ws.Close();
        setting("Site", current);
        Main();
        return mainWindow();
    }

    // The user's answer to the test-rule check: go on, or cancel.
    void answerCheck(bool go, std::function<void(frmCheckTestRules &)> look = {})
    {
        // The function runs later, when the window opens, so go and look are captured by value;
        // references to the parameters would dangle by then. The cast requires that the window
        // answered is the test-rule check.
        dialogs->answerWindow([go, look](QDialog &d) {
            auto &check = static_cast<frmCheckTestRules &>(d);
            if (look)
                look(check);
            // Button 0 goes on and button 1 cancels. The look comes first, while the window still
            // stands unanswered.
            check.Command1[go ? 0 : 1]->click();
        });
    }

    // File > Test Links as the user chooses it.
    void testLinks() { mainWindow()->ServicesMenuElement[2]->trigger(); }

    // Empty text gives a list of one empty string, not an empty list, so a count of 1 can also
    // mean an empty log.
    QStringList log() const { return mainWindow()->txtResults->toPlainText().split(u'\n'); }

    std::unique_ptr<vb::ScriptedDialogs> dialogs;
    std::unique_ptr<sys::RecordingHelp> help;
    // Declared before db, so that db is destroyed first and never outlives the workspace it was
    // opened from.
    dao::Workspace ws;
    dao::Database db;
};

inline const QString kBullet = QString(QChar(0x2022)) + u' ';

// Builds an expected log line: two blanks for each level, then the bullet if wanted, then the
// text. L(2, true, "x") gives four blanks, the bullet with its blank, and "x".
inline QString L(int level, bool bullet, const QString &text)
{
    return QString(level * 2, u' ') + (bullet ? kBullet : QString()) + text;
}

} // namespace linktest
