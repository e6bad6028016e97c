// The links page export of a large site against a short Python script that
// writes the same page from the same rows read through the sqlcipher
// command line (and makes the same stamps); the harvest of a large page
// through the wizard against the page fetch alone plus the same inserts as
// prepared statements in one transaction. Prints the ratios of one run.
//
//   bench_harvest [--smoke]
#include "core/modPairweave.h"
#include "peers/HttpPeer.h"
#include "platform/dao/Dao.h"
#include "platform/runtime/App.h"
#include "platform/runtime/DateFormats.h"
#include "platform/runtime/Dialogs.h"
#include "web/FetchWait.h"
#include "web/clsHTTPEngine.h"
#include "web/frmExportOption.h"
#include "web/frmImportWizard.h"
#include "web/modFileIO.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <sqlite3.h>

#include <cstdio>

namespace {

// Set by the scripted wizard in harvestOnce and read by harvesting right after the call, before
// the next pass overwrites it.
double g_addSeconds = 0;
const QString kPassword = QStringLiteral("VazoZoda");
// Built from kPassword, which therefore has to be defined above it: globals of one file are
// initialized in the order they are written.
const QString kConnect = QStringLiteral(";pwd=") + kPassword;

// Puts a new copy of the program's database at the same path on each call. The old file must be
// closed by then. It is removed first because QFile::copy does not overwrite, and the permissions
// are set because the copy takes over those of the source, which may be read-only.
QString freshDatabase(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("Tandrel.mdb"));
    QFile::remove(path);
    QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Data/Tandrel.mdb")), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Fills the global workspace and database. ExportLinks and ImportLinks are not handed a database,
// so this has to run before them.
void openMain(const QString &path)
{
    gWorkspace = dao::DBEngine::CreateWorkspace();
    gDB = gWorkspace.OpenDatabase(path, false, false, kConnect);
}

// Besides closing the workspace, this replaces both globals with empty handles, so nothing here
// still refers to the file when freshDatabase replaces it.
void closeMain()
{
    gWorkspace.Close();
    gDB = dao::Database();
    gWorkspace = dao::Workspace();
}

// A site of n Active links (one in ten of another status) in 50
// categories, with texts that need escaping.
void fillExportSite(const QString &site, int n)
{
    // The site name is put into the SQL text as it stands, so it must not contain a single quote.
    gDB.Execute(QStringLiteral("INSERT INTO tblSites (SiteID) VALUES ('%1');").arg(site));
    gDB.Execute(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 50) "
                               "INSERT INTO tblCategory (Category, SiteID) SELECT 'Category ' || i || ' & more', '%1' FROM c;")
                    .arg(site));
    // Status 4 goes to every tenth link: of 2000 links 200 get it and 1800 get status 2. The
    // category is the site's lowest category ID plus i % 50, so link 50 gets offset 0 and link 99
    // offset 49. This relies on the 50 categories inserted above having consecutive IDs. In "i %
    // 10" the space keeps QString::arg from taking the percent sign for a placeholder.
    gDB.Execute(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %2) "
                               "INSERT INTO tblLinkList (SiteName, Title, HomePage, Description, Status, CategoryID) "
                               "SELECT '%1', 'Partner <' || i || '> & Sons', 'http://partner' || i || '.example/?a=1&b=2', "
                               "'A \"fine\" partner site number ' || i || ' – with a description', "
                               "CASE WHEN i % 10 = 0 THEN 4 ELSE 2 END, "
                               "(SELECT MIN(ID) FROM tblCategory WHERE SiteID = '%1') + i % 50 FROM c;")
                    .arg(site)
                    .arg(n));
}

// Times one ExportLinks call. Its dialogs are answered from a script that has to be laid out
// beforehand: the option window, then the page's path, then No. A failed export, or a dialog the
// script did not foresee, is reported on stderr, but the time is returned all the same.
double exportOnce(const QString &site, const QString &page, vb::ScriptedDialogs &dialogs)
{
    // Drops what the previous pass left behind, so that its answers and unexpected dialogs do not
    // count in this one.
    dialogs.clear();
    dialogs.answerWindow([](QDialog &d) {
        auto &o = static_cast<frmExportOption &>(d);
        o.optExport[1]->setChecked(true);
        o.Command1[1]->click();
    });
    dialogs.answerText(page);
    dialogs.answer(vb::vbNo);
    QElapsedTimer t;
    t.start();
    const bool ok = ExportLinks(site);
    const double s = double(t.nsecsElapsed()) / 1e9;
    if (!ok || !dialogs.unexpected().isEmpty())
        std::fprintf(stderr, "export failed\n");
    return s;
}

// The time runs from before the process starts until it has ended, so the start of the Python
// interpreter is included. The wait is limited to 600000 ms, ten minutes; a failure is printed and
// the time is still returned.
double scriptOnce(const QString &db, const QString &site, const QString &page)
{
    QElapsedTimer t;
    t.start();
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(PW_SOURCE_DIR "/bench/harvest/export_baseline.py"), db, kPassword, site, page});
    if (!py.waitForFinished(600000) || py.exitCode() != 0)
        std::fprintf(stderr, "script failed: %s\n", py.readAllStandardError().constData());
    return double(t.nsecsElapsed()) / 1e9;
}

bool exporting(bool smoke, const QString &scratch)
{
    const int n = smoke ? 2000 : 100000;
    // A pass takes a tenth of a second: the best of several is what the
    // machine can do, not what a neighbour left it.
    const int passes = smoke ? 1 : 9;
    const QString site = QStringLiteral("Bench Site");
    const QString db = freshDatabase(scratch);
    openMain(db);
    fillExportSite(site, n);
    vb::ScriptedDialogs dialogs;
    vb::setDialogService(&dialogs);
    // A start value above any real time, so that the first pass replaces it.
    double ours = 1e100, script = 1e100;
    const QString ourPage = QDir(scratch).filePath(QStringLiteral("ours.htm"));
    const QString theirPage = QDir(scratch).filePath(QStringLiteral("script.htm"));
    // The two sides take turns, so a slow spell of the machine tends to fall on both. The script
    // reads the database while the program still has it open.
    for (int p = 0; p < passes; ++p) {
        ours = std::min(ours, exportOnce(site, ourPage, dialogs));
        script = std::min(script, scriptOnce(db, site, theirPage));
    }
    // dialogs is a local object, so the service must stop pointing to it before this function
    // returns.
    vb::setDialogService(nullptr);
    closeMain();
    QFile a(ourPage), b(theirPage);
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadOnly);
    const qint64 size = a.size();
    std::printf("export of %d links in 50 categories (%.1f MB page): ours %.3f s, script %.3f s, ratio ours/script %.2f\n", n,
                double(size) / 1e6, ours, script, ours / script);
    // The two pages differ only where the escaping does (' is escaped by
    // the script alone); a size far apart would mean different pages.
    if (std::abs(double(size - b.size())) > 0.02 * double(size))
        std::printf("  pages differ in size: %lld and %lld bytes\n", size, b.size());
    // Checks merely that both sides were timed. The ratio and the page sizes are printed for the
    // reader and do not change the result.
    return ours > 0 && script > 0;
}

// The number is padded to five digits, so link 42 points to site00042.example. All n addresses
// differ, which matters because the harvest is expected to add exactly n links.
QByteArray bigPage(int n)
{
    QByteArray page = "<html><body>\n";
    for (int i = 0; i < n; ++i)
        page += QStringLiteral("<a href=\"http://site%1.example/links.htm\">Site %1</a><br>\n").arg(i, 5, 10, QChar(u'0')).toUtf8();
    return page + "</body></html>\n";
}

// Runs the whole wizard through one ImportLinks call. The callback below does the user's part
// while ImportLinks is running, so the locals it captures by reference are still alive.
double harvestOnce(const QString &url, vb::ScriptedDialogs &dialogs, int expected)
{
    dialogs.clear();
    // Stays at -1 if the wizard does not open, which then shows as a mismatch with the expected
    // number.
    int added = -1;
    dialogs.answerWindow([&](QDialog &d) {
        auto &w = static_cast<frmImportWizard &>(d);
        w.txtURL->setText(url);
        w.Command1[1]->click();
        w.Command1[1]->click();
        w.Command1[1]->click(); // harvests
        // A second clock around the add step alone. The outer clock t goes on running, so the add
        // time is part of the returned total.
        QElapsedTimer a;
        a.start();
        w.Command1[1]->click(); // adds
        g_addSeconds = double(a.nsecsElapsed()) / 1e9;
        // Read before the last click, while the wizard is still on the page that did the adding.
        added = w.addCounts().added;
        w.Command1[1]->click();
    });
    QElapsedTimer t;
    t.start();
    ImportLinks();
    const double s = double(t.nsecsElapsed()) / 1e9;
    if (added != expected)
        std::fprintf(stderr, "harvest added %d of %d\n", added, expected);
    return s;
}

// The baseline: the same page fetched through the program's HTTP engine, then its links inserted
// by one prepared statement in one transaction, without the wizard. It uses its own connection, so
// the program must not have the file open for writing.
double fetchAndInsertOnce(const QString &url, const QString &db, const QString &site, int expected)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(db).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = kPassword.toUtf8();
    sqlite3_key(raw, key.constData(), int(key.size()));
    // SQLCipher derives the key at the first real access to the file. This query brings that on
    // now, so that the cost stays outside the timing.
    sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);

    QElapsedTimer t;
    t.start();
    clsHTTPEngine engine;
    engine.AnchorListBox->clear();
    // Has to be false before the request starts, because FetchWait below waits for it to become
    // true. If ConnectToServer fails there is no wait, the list stays empty and the count at the
    // end is reported as wrong.
    engine.GetComplete = false;
    engine.setURL(url);
    if (engine.ConnectToServer())
        web::FetchWait([&] { return engine.GetComplete; });
    QStringList anchors;
    for (int i = 0; i < engine.AnchorListBox->count(); ++i)
        anchors << engine.AnchorListBox->item(i)->text();
    // The anchors have been copied out of the engine's list by now, so the inserts below no longer
    // need it.
    engine.EndConnectToServer();

    const QByteArray siteUtf8 = site.toUtf8();
    const QByteArray comment = (QStringLiteral("Link was added via the Link Harvest Wizard on ")
                                + vb::FormatDate(QDateTime::currentDateTime(), QStringLiteral("Long Date")))
                                   .toUtf8();
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    // Parameter ?2 appears twice, so the address serves as both title and home page.
    sqlite3_prepare_v2(raw,
                       "INSERT INTO tblLinkList (SiteName, Title, HomePage, Message, Status, Comments) VALUES (?1, ?2, ?2, 1, 0, ?3)",
                       -1, &st, nullptr);
    int added = 0;
    for (const QString &a : anchors) {
        const QByteArray u = a.toUtf8();
        // Site and comment outlive the statement and can be bound without a copy. The address
        // lives for one turn of the loop, so SQLite copies that one.
        sqlite3_bind_text(st, 1, siteUtf8.constData(), int(siteUtf8.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, comment.constData(), int(comment.size()), SQLITE_STATIC);
        added += sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    // The commit is inside the timing, since it writes the rows to the file. Closing the
    // connection is not.
    const double s = double(t.nsecsElapsed()) / 1e9;
    sqlite3_close(raw);
    if (added != expected)
        std::fprintf(stderr, "baseline added %d of %d\n", added, expected);
    return s;
}

// Each pass gives both sides a new database, so that neither meets links from an earlier pass.
// Returns false if the local server does not start; the ratio is printed without being judged.
bool harvesting(bool smoke, const QString &scratch)
{
    const int n = smoke ? 500 : 10000;
    // A pass takes a tenth of a second: the best of several is what the
    // machine can do, not what a neighbour left it.
    const int passes = smoke ? 1 : 9;
    const QString root = QDir(scratch).filePath(QStringLiteral("pages"));
    QDir().mkpath(root);
    HttpPeer peer(root);
    if (!peer.ok())
        return false;
    peer.put(QStringLiteral("big.htm"), bigPage(n));
    const QString url = peer.url(QStringLiteral("/files/big.htm"));
    vb::ScriptedDialogs dialogs;
    vb::setDialogService(&dialogs);
    double ours = 1e100, base = 1e100, adding = 0;
    for (int p = 0; p < passes; ++p) {
        const QString site = QStringLiteral("Harvest %1").arg(p);
        {
            const QString db = freshDatabase(scratch);
            openMain(db);
            gDB.Execute(QStringLiteral("INSERT INTO tblSites (SiteID) VALUES ('%1');").arg(site));
            // ImportLinks takes no site as an argument, so the harvest is pointed at the site
            // through this global.
            gsCurrentSite = site;
            const double s = harvestOnce(url, dialogs, n);
            // Keeps the add time of the fastest pass, so that the two printed figures belong to
            // the same run.
            if (s < ours) {
                ours = s;
                adding = g_addSeconds;
            }
            // The next block replaces the file under the same path, so the program has to let go
            // of it first.
            closeMain();
        }
        {
            const QString db = freshDatabase(scratch);
            base = std::min(base, fetchAndInsertOnce(url, db, site, n));
        }
    }
    vb::setDialogService(nullptr);
    std::printf("harvest of a page of %d links: ours %.3f s (of which the add step %.3f s), fetch + prepared inserts %.3f s, "
                "ratio %.2f (goal within 1.5)\n",
                n, ours, adding, base, ours / base);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool smoke = app.arguments().contains(QStringLiteral("--smoke"));
    testsupport::freshHome();
    // Has to match the password of the copied database, which the connect string above uses as
    // well.
    gSettings.DatabasePassword = kPassword;
    const QString scratch = testsupport::freshDir(QStringLiteral("bench"));
    // Both results are stored before they are combined, so a failed export does not keep the
    // harvest from running.
    const bool a = exporting(smoke, scratch);
    const bool b = harvesting(smoke, scratch);
    return a && b ? 0 : 1;
}
