// The link test's own cost: File > Test Links over a queue of links on a
// loopback server, against the same page fetches and links-page checks
// made by the engine alone; and the results log, 20,000 lines against
// 10,000. Prints the ratios of one run.
//
//   bench_linktest [--links=N] [--sites=N] [--reps=N] [--smoke]
#include "core/clsStatusLog.h"
#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "peers/HttpPeer.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/TextBox.h"
#include "platform/settings/SettingsStore.h"
#include "platform/system/Help.h"
#include "web/LinksPageCheck.h"
#include "web/clsHTTP.h"
#include "web/clsHTTPEngine.h"
#include "web/frmCheckTestRules.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The own pages, the HomePage column and checksAlone all take the address from here. They must
// agree exactly, or the link searched for would not be the link on the page.
QString partnerHome(int i) { return QStringLiteral("http://www.partner%1.test/").arg(i); }

// Sorts its own copy, leaving the caller's order alone. An even count gives the upper of the two
// middle values: 1, 2, 3, 4 gives 3. The list must not be empty, so reps has to be at least 1.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Fixture {
    std::unique_ptr<HttpPeer> peer;
    QStringList own; // each site's own links page
    QString partner;
    int links = 0;
    int sites = 1;
    // Integer division gives each site a consecutive block of links: with 20 links and 2 sites,
    // links 0 to 9 go to site 0 and 10 to 19 to site 1. It divides by links, so prepare() must
    // have set that to a nonzero count first.
    int siteOf(int link) const { return link * sites / links; }
};

// Builds everything the program will find at start: pages on the loopback server, a program folder
// with a filled database, and settings. It has to finish before Main() is called.
void prepare(Fixture &f, int links, int sites)
{
    f.links = links;
    f.sites = sites;
    f.peer = std::make_unique<HttpPeer>(testsupport::freshDir(QStringLiteral("www")));
    // Each own page opens with an unrelated image, then holds a link and a picture for every
    // partner of that site. Its length follows links per site: 1000 links over 10 sites put 100
    // partners on a page.
    std::vector<QByteArray> own(size_t(sites), "<img src='/first.gif'>");
    for (int i = 0; i < links; ++i)
        own[size_t(f.siteOf(i))] += "<a href='" + partnerHome(i).toUtf8() + "'>p</a><img src='/pics/p"
                                    + QByteArray::number(i) + ".gif'>\n";
    for (int k = 0; k < sites; ++k) {
        f.peer->put(QStringLiteral("own%1.html").arg(k), own[size_t(k)]);
        f.own << f.peer->url(QStringLiteral("/files/own%1.html").arg(k));
    }
    // One page stands in for every partner's links page. It carries the HomePage address and the
    // ImageFile that each site row gets below, so the partner-side checks have both to find.
    f.peer->put(QStringLiteral("partner.html"), "<img src='/first.gif'><img src='/me.gif'><a href='http://www.me.test/'>me</a>");
    f.partner = f.peer->url(QStringLiteral("/files/partner.html"));

    testsupport::freshHome();
    QDir().mkpath(vb::App::PathOf(QStringLiteral("Data")));
    const QString db = vb::App::PathOf(QStringLiteral("Data/Tandrel.mdb"));
    QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Data/Tandrel.mdb")), db);
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database d = ws.OpenDatabase(db, false, false, fixtures::kConnect);
    dao::Recordset s = d.OpenRecordset(QStringLiteral("tblSites"));
    for (int k = 0; k < sites; ++k) {
        s.AddNew();
        s.setValue(QStringLiteral("SiteID"), QStringLiteral("Mine%1").arg(k));
        s.setValue(QStringLiteral("HomePage"), QStringLiteral("http://www.me.test/"));
        s.setValue(QStringLiteral("LinkPage"), f.own[k]);
        s.setValue(QStringLiteral("ImageFile"), QStringLiteral("me.gif"));
        // All four rules are on, so a link needs both pages fetched and each searched for a link
        // and an image. The two LinksPageCheck values in checksAlone ask for the same work.
        for (const char *rule : {"TestForMyLinkAtRecipSite", "TestForMyImageAtRecipSite", "TestForRecipLinkAtMySite",
                                 "TestForRecipImageAtMySite"})
            s.setValue(QString::fromLatin1(rule), true);
        s.Update();
    }
    s.Close();
    // One transaction around all link rows spares a commit per row, which would dominate set-up
    // with a thousand links.
    d.Execute(QStringLiteral("BEGIN"));
    dao::Recordset l = d.OpenRecordset(QStringLiteral("tblLinkList"));
    for (int i = 0; i < links; ++i) {
        l.AddNew();
        l.setValue(QStringLiteral("SiteName"), QStringLiteral("Mine%1").arg(f.siteOf(i)));
        l.setValue(QStringLiteral("Title"), QStringLiteral("Partner %1").arg(i));
        l.setValue(QStringLiteral("HomePage"), partnerHome(i));
        l.setValue(QStringLiteral("LinkPage"), f.partner);
        l.setValue(QStringLiteral("ImageFile"), QStringLiteral("p%1.gif").arg(i));
        l.setValue(QStringLiteral("Status"), 2);
        l.setValue(QStringLiteral("TestQueue"), true);
        l.Update();
    }
    l.Close();
    d.Execute(QStringLiteral("COMMIT"));
    // The set-up's own connection is closed before Main() starts the program, so the run works
    // through gDB alone.
    d.Close();
    ws.Close();

    const auto setting = [](const char *key, const char *value) {
        vb::SaveSetting(vb::App::ProductName(), QStringLiteral("General"), QString::fromLatin1(key),
                        QString::fromLatin1(value));
    };
    // Removed before the first setting is written, so a folder supplied by the caller cannot bring
    // old values into the run.
    QFile::remove(vb::settingsFilePath(vb::App::ProductName()));
    setting("LastEntry", "2026-12-01 10:00:00");
    setting("ShowTips", "No");
    setting("AutoBackup", "No");
    setting("HideInactiveDeclined", "0");
    setting("Site", "Mine0");
    setting("Sort", "14");
    setting("ShowURL", "1");
    setting("ClearResultsLog", "No");
}

// The same fetches and checks the run makes, by the engine and the two
// checks alone, into the same results box.
double checksAlone(const Fixture &f, QPlainTextEdit *box)
{
    // Each pass starts with an empty box, as wholeRun does, so text from earlier passes does not
    // weigh on either time.
    box->clear();
    clsHTTPEngine engine;
    engine.setLocalFile(vb::App::PathOf(QStringLiteral("$$$http.tmp")));
    clsStatusLog log;
    log.setStatusLog(box);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < f.links; ++i) {
        RuleResults res;
        QString me = QStringLiteral("http://www.me.test/");
        const QString site = QStringLiteral("Mine%1").arg(f.siteOf(i));
        // The partner side: the shared partner page is searched for this site's address and
        // me.gif.
        LinksPageCheck partner{1, true, true, f.partner, {}, QStringLiteral("me.gif"), site,
                               QStringLiteral("Partner %1").arg(i)};
        RunLinksPageCheck(partner, me, engine, log, res);
        QString home = partnerHome(i);
        // The own side, the other way round: the site's page is searched for the partner's address
        // and picture. For link 3 that is p3.gif on own0.html, given the default counts.
        LinksPageCheck own{3, true, true, f.own[f.siteOf(i)], {}, QStringLiteral("p%1.gif").arg(i), site,
                           QStringLiteral("Partner %1").arg(i)};
        RunLinksPageCheck(own, home, engine, log, res);
        // Called once per link, after both checks, and counted in the time.
        engine.EndConnectToServer();
    }
    return double(t.nsecsElapsed()) / 1e9;
}

double wholeRun(frmMain *w, vb::ScriptedDialogs &dialogs)
{
    // Puts back what the previous pass changed, so every repetition tests the full queue. Clearing
    // Results also means that the count at the end of main() reflects the last pass only.
    gDB.Execute(QStringLiteral("UPDATE tblLinkList SET TestQueue = 1, Results = NULL, Status = 2"));
    w->txtResults->clear();
    // The answer must be in place before the menu command is triggered, since the rules window
    // opens inside it. The cast relies on that being the next dialog shown.
    dialogs.answerWindow([](QDialog &d) { static_cast<frmCheckTestRules &>(d).Command1[0]->click(); });
    QElapsedTimer t;
    t.start();
    w->ServicesMenuElement[2]->trigger();
    return double(t.nsecsElapsed()) / 1e9;
}

double logLines(QPlainTextEdit *box, int lines)
{
    box->clear();
    clsStatusLog log;
    log.setStatusLog(box);
    const QString line = QStringLiteral("Located link http://www.partner.test/ at http://www.example.test/links.html");
    QElapsedTimer t;
    t.start();
    // Every line has the same text, while the second argument cycles through 0 to 4 and the third
    // alternates, so the mix repeats every ten lines. Both log lengths get the same mix, and a
    // constant cost per line would make the ratio 2.
    for (int i = 0; i < lines; ++i)
        log.LogItem(line, qint16(i % 5), i % 2 == 0);
    return double(t.nsecsElapsed()) / 1e9;
}

// The first matching argument wins: "--links=50" gives 50. The equals sign is part of the match,
// so a bare "--links" leaves the default. Text that is not a number gives 0, not the default.
int argValue(int argc, char **argv, const char *name, int def)
{
    const QByteArray prefix = QByteArray("--") + name + '=';
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith(prefix))
            return QByteArray(argv[i]).mid(prefix.size()).toInt();
    return def;
}

} // namespace

int main(int argc, char **argv)
{
    // Private folders unless the caller gave some: the benchmark writes a
    // program folder and settings of its own.
    QTemporaryDir scratch;
    // Set before QApplication exists, so that nothing has yet read the old environment. Access is
    // limited to the owner because a runtime directory is expected to be private.
    for (const char *var : {"PAIRWEAVE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "PW_TEST_SCRATCH"})
        if (qEnvironmentVariableIsEmpty(var)) {
            const QString dir = scratch.path() + u'/' + QString::fromLatin1(var);
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(var, dir.toUtf8());
        }
    if (qEnvironmentVariableIsEmpty("PW_SOURCE_DIR"))
        qputenv("PW_SOURCE_DIR", PW_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("PW_PROGRAM_DIR"))
        qputenv("PW_PROGRAM_DIR", PW_PROGRAM_DIR);
    QApplication app(argc, argv);
    // Otherwise Qt could ask the application to quit when the last visible window closes, while
    // the benchmark still has work to do.
    QApplication::setQuitOnLastWindowClosed(false);
    bool smoke = false;
    for (int i = 1; i < argc; ++i)
        smoke = smoke || qstrcmp(argv[i], "--smoke") == 0;
    // --smoke only lowers the defaults; a count given on the command line still applies.
    const int links = argValue(argc, argv, "links", smoke ? 20 : 1000);
    const int sites = argValue(argc, argv, "sites", smoke ? 2 : 10);
    const int reps = argValue(argc, argv, "reps", smoke ? 1 : 3);
    const int logBase = smoke ? 1000 : 10000;

    // The run.
    Fixture f;
    prepare(f, links, sites);
    if (!f.peer->ok()) {
        std::fprintf(stderr, "no web server\n");
        return 1;
    }
    vb::ScriptedDialogs dialogs;
    sys::RecordingHelp help;
    // Only the two commands the link test uses are filled in, with the same values as
    // programCommands() gives them. They are registered before Main() so that the main window can
    // use them.
    MainCommands c;
    c.newLinkTest = [] { return std::make_unique<clsHTTP>(); };
    c.checkTestRules = &frmCheckTestRules::checkTestRules;
    setMainCommands(c);
    setProgramWindows({&frmSplash::showSplash, &frmMain::load, [] {}});
    vb::Forms::setQuitHook([] {});
    Main();
    auto *w = qobject_cast<frmMain *>(vb::Forms::byName(QStringLiteral("frmMain")));
    if (!w) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    // The results log.
    std::vector<double> small, large;
    // Short and long logs alternate within a repetition, so a machine that slows down or speeds up
    // affects both. The medians then drop a single odd pass when there are three.
    for (int r = 0; r < reps; ++r) {
        small.push_back(logLines(w->txtResults, logBase));
        large.push_back(logLines(w->txtResults, 2 * logBase));
    }
    const double logRatio = median(large) / median(small);
    std::printf("results log: %d lines %.3f s, %d lines %.3f s, ratio %.2f (goal under 2.3)\n", logBase, median(small),
                2 * logBase, median(large), logRatio);
    // Output to a pipe is buffered, so without this the log figures would not show until after the
    // much longer link runs.
    std::fflush(stdout);

    std::vector<double> alone, run;
    for (int r = 0; r < reps; ++r) {
        alone.push_back(checksAlone(f, w->txtResults));
        run.push_back(wholeRun(w, dialogs));
    }
    // A link counts when its Results value is 1 and its TestQueue mark is cleared. wholeRun resets
    // both, so the run itself must have written them.
    const int written = [&] {
        dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
        int n = 0;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            n += rs.value(QStringLiteral("Results")).toInt() == 1 && !rs.value(QStringLiteral("TestQueue")).toBool();
        return n;
    }();
    // The engine's share is in both times, so the excess over 1 is the run's own work: 1.30 prints
    // as +30%.
    const double ratio = median(run) / median(alone);
    std::printf("link test over %d links of %d sites: engine and checks alone %.3f s, whole run %.3f s, ratio %.2f "
                "(the run's own work %+.0f%%, goal under +50%%); %d links passed and written\n",
                links, sites, median(alone), median(run), ratio, (ratio - 1) * 100, written);
    gbExiting = true;
    for (QWidget *win : vb::Forms::all())
        vb::Forms::Unload(win);
    // Exit code 0 needs every link written and, outside a smoke run, both ratios under their
    // goals. Smoke runs are too short for steady ratios, so only the count decides there. Code 2
    // means a missed goal or count, 1 a failed set-up.
    return written == links && (smoke || (ratio < 1.5 && logRatio < 2.3)) ? 0 : 2;
}
