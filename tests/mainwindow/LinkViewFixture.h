/*
 * Copies the program's database into a fresh home, fills it, and seeds the settings and hooks
 * under which the real program starts. A test calls prepare(), prepareStart() and then Main(), and
 * ends with closeProgram(). The category ids assigned by the database are kept in shared globals,
 * so that link rows can refer to them. linkId() reads through the program's global gDB and so
 * works only while the program has it open.
 */
#pragma once

// A fixture database for the link pane: a main site whose ten links cover
// every icon case, categories of its own, another site's and one without a
// name, and a second site with one link. Opens the real main window over it.

#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "mainwindow/LinkGridLayout.h"
#include "mainwindow/frmMain.h"
#include "platform/dao/Dao.h"
#include "platform/runtime/App.h"
#include "mainwindow/MainCommands.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/settings/SettingsStore.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace linkfix {

// A criterion that wraps this name in double quotes without escaping them would end at the
// embedded quote.
const QString kMain = QStringLiteral("Main \"Site\"");
const QString kOther = QStringLiteral("Other Site");

// The QVariant fields can hold "no value" apart from 0 or blank text: Golf's results are
// QVariant() while Foxtrot's are 0, and Delta's comments are three spaces.
struct LinkRow {
    const char *title;
    int status;
    // 0 is not queued, 1 queued, 2 set aside. Delta's 7 lies outside that range, and Set E-mail
    // treats it as queued.
    QVariant emailQueue;
    QVariant testQueue;
    QVariant results;
    QVariant comments;
    int category; // 0: none, 1: own, 2: the other site's, 3: a Null name
};

// The main site's links: one row per icon case.
const LinkRow kRows[] = {
    {"Alpha", 0, 1, true, 1, QStringLiteral("note"), 1},
    {"Bravo", 1, 2, false, 4, QVariant(), 0},
    {"Charlie", 2, 0, true, 255, QString(), 2},
    {"Delta", 3, 7, false, 256, QStringLiteral("   "), 3},
    {"Echo", 2, 0, false, 320, QVariant(), 1},
    {"Foxtrot", 3, 0, false, 0, QVariant(), 0},
    {"Golf", 1, 0, false, QVariant(), QVariant(), 0},
    {"Hotel", 0, 0, false, 2, QVariant(), 0},
    {"India", 4, 0, false, QVariant(), QVariant(), 0},
    {"Juliet", 5, 0, false, QVariant(), QVariant(), 0},
};

// Set by prepare(), 0 before that. Being inline, they are one object for all source files that
// include this header.
inline int g_ownCategory = 0;
inline int g_otherCategory = 0;
inline int g_nullCategory = 0;

// An invalid QVariant as name gives a category without a name.
inline int addCategory(dao::Database &d, const QString &site, const QVariant &name)
{
    dao::Recordset c = d.OpenRecordset(QStringLiteral("tblCategory"));
    c.AddNew();
    c.setValue(QStringLiteral("SiteID"), site);
    c.setValue(QStringLiteral("Category"), name);
    c.Update();
    // After Update a DAO recordset is not on the row just added, so the code moves there before
    // reading the assigned ID.
    c.setBookmark(c.LastModified());
    const int id = c.value(QStringLiteral("ID")).toInt();
    c.Close();
    return id;
}

inline void prepare()
{
    testsupport::freshHome();
    QDir().mkpath(vb::App::PathOf(QStringLiteral("Data")));
    const QString db = vb::App::PathOf(QStringLiteral("Data/Tandrel.mdb"));
    // QFile::copy neither creates directories nor replaces an existing file, hence the mkpath and
    // the fresh home first.
    QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Data/Tandrel.mdb")), db);
    // The copy takes over the template's permissions; a read-only template would give a database
    // that cannot be filled.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database d = ws.OpenDatabase(db, false, false, fixtures::kConnect);
    for (const QString &site : {kMain, kOther}) {
        dao::Recordset s = d.OpenRecordset(QStringLiteral("tblSites"));
        s.AddNew();
        s.setValue(QStringLiteral("SiteID"), site);
        s.Update();
        s.Close();
    }
    g_ownCategory = addCategory(d, kMain, QStringLiteral("Gärten"));
    g_otherCategory = addCategory(d, kOther, QStringLiteral("Elsewhere"));
    g_nullCategory = addCategory(d, kMain, QVariant());
    dao::Recordset l = d.OpenRecordset(QStringLiteral("tblLinkList"));
    for (const LinkRow &r : kRows) {
        l.AddNew();
        l.setValue(QStringLiteral("SiteName"), kMain);
        l.setValue(QStringLiteral("Title"), QString::fromLatin1(r.title));
        l.setValue(QStringLiteral("Status"), r.status);
        l.setValue(QStringLiteral("EmailQueue"), r.emailQueue);
        l.setValue(QStringLiteral("TestQueue"), r.testQueue);
        l.setValue(QStringLiteral("Results"), r.results);
        l.setValue(QStringLiteral("Comments"), r.comments);
        // Charlie (2) gets the other site's category although the link itself belongs to the main
        // site.
        const int cat = r.category == 1 ? g_ownCategory : r.category == 2 ? g_otherCategory : r.category == 3 ? g_nullCategory : 0;
        // For 0 the column is not set at all, so the row keeps the table's default.
        if (cat)
            l.setValue(QStringLiteral("CategoryID"), cat);
        l.Update();
    }
    l.AddNew();
    l.setValue(QStringLiteral("SiteName"), kOther);
    l.setValue(QStringLiteral("Title"), QStringLiteral("Other's link"));
    l.setValue(QStringLiteral("Status"), 0);
    l.Update();
    l.Close();
    d.Close();
    ws.Close();
}

inline frmMain *mainWindow() { return qobject_cast<frmMain *>(vb::Forms::byName(QStringLiteral("frmMain"))); }

// Searches the whole table, not the view, so links hidden by a tab or another site are found too.
// Returns -1 if no row has the title.
inline qint32 linkId(const QString &title)
{
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
    rs.FindFirst(dao::Criterion::equals(QStringLiteral("Title"), title));
    const qint32 id = rs.NoMatch() ? -1 : rs.value(QStringLiteral("ID")).toInt();
    rs.Close();
    return id;
}

inline QString countLabel(int n) { return QStringLiteral("[ %1 link(s) in current view ]").arg(n); }

// The titles of the view in its order.
inline QStringList viewTitles(frmMain *w)
{
    QStringList out;
    // A clone has its own current row, so the walk does not move the window's selection.
    dao::Recordset c = w->rsLinkList.Clone();
    // MoveFirst on an empty DAO recordset raises an error.
    if (c.RecordCount() > 0)
        for (c.MoveFirst(); !c.Eof(); c.MoveNext())
            out << c.value(QStringLiteral("Title")).toString();
    c.Close();
    return out;
}


// Fresh settings for a start over the fixture (no first-start help, no
// tips, no backup question) with the given sort, and the life cycle's hooks
// set for a test.
inline void prepareStart(const QString &sort)
{
    const QString app = vb::App::ProductName();
    // Drops what an earlier test stored, so only the values below and those a test adds before
    // Main() apply.
    QFile::remove(vb::settingsFilePath(app));
    const QList<QPair<QString, QString>> values = {{QStringLiteral("LastEntry"), QStringLiteral("2026-12-01 10:00:00")},
                                                   {QStringLiteral("ShowTips"), QStringLiteral("No")},
                                                   {QStringLiteral("AutoBackup"), QStringLiteral("No")},
                                                   {QStringLiteral("Site"), kMain},
                                                   {QStringLiteral("Sort"), sort}};
    for (const auto &[k, v] : values)
        vb::SaveSetting(app, QStringLiteral("General"), k, v);
    // These globals outlive a test, and closeProgram() leaves gbExiting true.
    gbExiting = gbRestarting = gbStopRequested = false;
    vb::Forms::setQuitHook([] {});
    vb::setEndNowHook([] {});
    setMainCommands({});
    setProgramWindows({{}, &frmMain::load, [] {}});
}

// Unloads every window as the end of the program does and puts the hooks
// back.
inline void closeProgram()
{
    gbExiting = true;
    for (QWidget *w : vb::Forms::all())
        vb::Forms::Unload(w);
    // No event loop runs here, so objects waiting on deleteLater() are destroyed now, before the
    // database under them closes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gWorkspace.Close();
    gDB = dao::Database();
    gWorkspace = dao::Workspace();
    vb::Forms::setQuitHook(nullptr);
    vb::setEndNowHook(nullptr);
}

} // namespace linkfix
