/*
 * Opens a fresh copy of the prepared database as gDB and puts recorders in place of dialogs, help
 * and browser, without starting the main window. Tests add a site, its categories and its links,
 * run the code under test against gDB, then look at links(), help and opened. The constructor must
 * finish the folder and the copy before it opens the database; the destructor detaches the
 * services and resets the globals for the next test.
 */
#pragma once

// The program folder and main database the harvest and export tests work
// on: a fresh copy of the prepared database as gDB, scripted dialogs,
// recorded help and a recorded browser.

#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Screen.h"
#include "platform/system/Desktop.h"
#include "platform/system/Help.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUrl>

// The services hold pointers to members and the opener captures this, so a fixture must stay where
// it was built, and only one should be alive at a time.
class WebFixture {
public:
    WebFixture()
    {
        testsupport::freshHome();
        QDir().mkpath(vb::App::PathOf(QStringLiteral("Data")));
        path = vb::App::PathOf(QStringLiteral("Data/Tandrel.mdb"));
        QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Data/Tandrel.mdb")), path);
        // The copy inherits the source's permissions; the tests write to it, so the owner needs
        // write access.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Tandrel.hlp")),
                    vb::App::PathOf(QStringLiteral("Tandrel.hlp")));
        gSettings.DatabasePassword = QStringLiteral("VazoZoda");
        gWorkspace = dao::DBEngine::CreateWorkspace();
        gDB = gWorkspace.OpenDatabase(path, false, false, fixtures::kConnect);
        gbStopRequested = false;
        vb::setDialogService(&dialogs);
        sys::setHelpService(&help);
        sys::setUrlOpener([this](const QUrl &u) {
            // Records the address and reports success, so the caller goes on as if a browser had
            // opened.
            opened << u.toString();
            return true;
        });
    }
    ~WebFixture()
    {
        vb::setDialogService(nullptr);
        sys::setHelpService(nullptr);
        sys::setUrlOpener(nullptr);
        // The workspace closes first; the two assignments after it then drop the global handles to
        // this database.
        gWorkspace.Close();
        gDB = dao::Database();
        gWorkspace = dao::Workspace();
        gsCurrentSite.clear();
        gbStopRequested = false;
        vb::Screen::setMousePointer(vb::vbDefault);
    }

    // Adds a site; its HTTP port and proxy stay empty.
    void addSite(const QString &site)
    {
        dao::Recordset s = gDB.OpenRecordset(QStringLiteral("tblSites"));
        s.AddNew();
        s.setValue(QStringLiteral("SiteID"), site);
        s.Update();
        s.Close();
    }

    // Returns the new row's ID, which a test passes on as Link::category.
    qint64 addCategory(const QString &site, const QString &name)
    {
        dao::Recordset c = gDB.OpenRecordset(QStringLiteral("tblCategory"));
        c.AddNew();
        c.setValue(QStringLiteral("SiteID"), site);
        c.setValue(QStringLiteral("Category"), name);
        c.Update();
        // Update does not make the new row current, so the bookmark has to lead to it before the
        // ID is read.
        c.setBookmark(c.LastModified());
        const qint64 id = c.value(QStringLiteral("ID")).toLongLong();
        c.Close();
        return id;
    }

    // Category 0 and an invalid exported are the defaults, so a test can give just the first four
    // values.
    struct Link {
        int status;
        QString title;
        QString home;
        QString description;
        qint64 category = 0;
        QVariant exported = {};
    };
    // An empty home or description and an invalid exported are not written at all, so those fields
    // keep what AddNew gave them. Status, title and category are written even when 0 or empty.
    qint64 addLink(const QString &site, const Link &l)
    {
        dao::Recordset r = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
        r.AddNew();
        r.setValue(QStringLiteral("SiteName"), site);
        r.setValue(QStringLiteral("Status"), l.status);
        r.setValue(QStringLiteral("Title"), l.title);
        if (!l.home.isEmpty())
            r.setValue(QStringLiteral("HomePage"), l.home);
        if (!l.description.isEmpty())
            r.setValue(QStringLiteral("Description"), l.description);
        r.setValue(QStringLiteral("CategoryID"), l.category);
        if (l.exported.isValid())
            r.setValue(QStringLiteral("Exported"), l.exported);
        r.Update();
        r.setBookmark(r.LastModified());
        const qint64 id = r.value(QStringLiteral("ID")).toLongLong();
        r.Close();
        return id;
    }

    // Every link row, each as its fields by name.
    QList<QVariantMap> links() const
    {
        QList<QVariantMap> out;
        dao::Recordset r = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
        const QStringList names = r.fieldNames();
        // Moving to the first row of an empty recordset is an error in DAO, so an empty table
        // skips the loop and gives an empty list.
        if (r.RecordCount() > 0)
            for (r.MoveFirst(); !r.Eof(); r.MoveNext()) {
                QVariantMap m;
                for (const QString &n : names)
                    m.insert(n, r.value(n));
                out << m;
            }
        r.Close();
        return out;
    }

    QString path;
    vb::ScriptedDialogs dialogs;
    sys::RecordingHelp help;
    // The addresses passed to the URL opener, in the order of the calls.
    QStringList opened;
};
