// The link pane over one site with many links, each figure against the data
// layer doing the same reads on the same file in the same run:
//   - making the site current until the grid is painted, against opening
//     the same view with its RecordCount;
//   - a sort by a click on a column head (and the grid painted), against
//     Sort + OpenRecordset of the same view;
//   - paging from the first row to the last, one screen at a time with each
//     screen painted, against walking the same rows and fields.
//
//   bench_linkview [--rows=N] [--reps=N] <prepared Tandrel.mdb>
//
// Runs offscreen (QT_QPA_PLATFORM=offscreen) with a private program folder
// and settings of its own.

#include "core/modPairweave.h"
#include "mainwindow/frmMain.h"
#include "platform/dao/Dao.h"
#include "platform/grid/DataGrid.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Forms.h"
#include "platform/settings/SettingsStore.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The same text goes into SiteID of tblSites, SiteName of tblLinkList and the Site parameter of
// the view. They must agree, or the view would find no links for the site.
const QString kSite = QStringLiteral("Bench Site");

// Resident memory of this process in kB, read from the VmRSS line of /proc/self/status. atol skips
// the blanks after the six characters of the label and stops at the unit; where the file or the
// line does not exist the result is 0.
long rssKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Adds one site and its links to the database copy in a single transaction. The first failure
// clears ok, which stops the loop and skips COMMIT, so closing the connection rolls everything
// back and the caller gets false.
bool fill(const QString &path, int rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    // The key has to be set before the first statement, since that statement already reads pages
    // of the encrypted file.
    sqlite3_key(db, "VazoZoda", 8);
    auto exec = [db](const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    bool ok = exec("BEGIN");
    sqlite3_stmt *site = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tblSites (SiteID, SiteName, HomePage) VALUES (?1, 'bench', 'http://bench.example/')", -1, &site, nullptr);
    const QByteArray name = kSite.toUtf8();
    sqlite3_bind_text(site, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(site) == SQLITE_DONE;
    sqlite3_finalize(site);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO tblLinkList (SiteName, Title, Description, HomePage, LinkPage, Email, Status, EmailQueue, "
        "TestQueue, Results, Offers, Comments) VALUES (?1, ?2, 'A partner of ours', ?3, ?4, 'web@partner.example', "
        "?5, ?6, ?7, ?8, ?9, ?10)", -1, &st, nullptr);
    // Multiplying by a prime scatters the titles, so insertion order is not title order and the
    // sort has work to do: with 100000 rows, i = 1 gives 007919 and i = 13 gives 002947. The
    // padding to six digits makes text order agree with number order.
    for (int i = 0; i < rows && ok; ++i) {
        const QByteArray title = QStringLiteral("Partner %1 – Gärten").arg((i * 7919) % rows, 6, 10, QChar(u'0')).toUtf8();
        const QByteArray home = QStringLiteral("http://partner%1.example/").arg(i).toUtf8();
        const QByteArray links = QStringLiteral("http://partner%1.example/links.html").arg(i).toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, home.constData(), int(home.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, links.constData(), int(links.size()), SQLITE_TRANSIENT);
        // Status runs through 0 to 3, inside the limits of -1 and 99 that openView passes.
        sqlite3_bind_int(st, 5, i % 4);
        sqlite3_bind_int(st, 6, i % 3);
        sqlite3_bind_int(st, 7, i % 2);
        // Every fifth row, starting with row 0, gets 64 and the others get 1.
        sqlite3_bind_int(st, 8, (i % 5) ? 1 : 64);
        sqlite3_bind_int(st, 9, i % 4);
        // Bindings survive sqlite3_reset, so the null must be bound explicitly; otherwise the note
        // of row 0 would carry over to rows 1 to 8.
        if (i % 9 == 0)
            sqlite3_bind_text(st, 10, "a note", -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(st, 10);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    // Both statements are finalized before the close, because sqlite3_close refuses a connection
    // that still has open statements.
    sqlite3_finalize(st);
    ok = ok && exec("COMMIT");
    sqlite3_close(db);
    return ok;
}

// Takes its own copy to sort, so the caller's list keeps its order. Five values give the third
// smallest, an even count gives the upper of the two middle ones, and an empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timeMs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

// Opens the link view for the bench site as the data layer's side of the comparison. The query
// definition is closed here, while the recordset stays open and is the caller's to close.
dao::Recordset openView()
{
    dao::QueryDef q = gDB.QueryDefs(QStringLiteral("qryLinkList"));
    q.Parameters(QStringLiteral("Site")).setValue(kSite);
    q.Parameters(QStringLiteral("StatusLow")).setValue(-1);
    q.Parameters(QStringLiteral("StatusHigh")).setValue(99);
    dao::Recordset rs = q.OpenRecordset(dao::dbOpenDynaset);
    q.Close();
    return rs;
}

void paint(frmMain *w)
{
    // repaint() draws before it returns, so the drawing falls inside the measured time; update()
    // would only queue it for the event loop.
    w->gridLinkList->view()->viewport()->repaint();
}

const char *const kFields[] = {"EmailQueue", "TestQueue", "Title", "Description", "HomePage", "LinkPage", "ImageFile",
                               "FullName", "Email", "Status", "Offers", "SiteName", "ID", "Comments", "Results",
                               "CategoryID"};

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    // The filter is installed for the lifetime of the counter and taken off by the destructor, so
    // the widget has to outlive the counter.
    explicit PaintCounter(QWidget *w) : target(w) { w->installEventFilter(this); }
    ~PaintCounter() override { target->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints while it is being
        // counted.
        return false;
    }
    QWidget *target;
    int paints = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int rows = 100000;
    int reps = 5;
    bool paintPages = false;
    QString prepared;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--rows=")))
            rows = a.mid(7).toInt();
        else if (a == QLatin1String("--paint-pages"))
            paintPages = true;
        else if (a.startsWith(QLatin1String("--reps=")))
            reps = a.mid(7).toInt();
        else
            prepared = a;
    }
    // The folder is removed when main returns. The variables pointing into it are set before the
    // first setting is stored and before Main() runs, so both work in the private folder.
    QTemporaryDir home;
    qputenv("PAIRWEAVE_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/runtime")).toUtf8());
    QDir().mkpath(home.path() + QStringLiteral("/runtime"));
    // The XDG rules require a runtime folder that its owner alone can access.
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(home.path() + QStringLiteral("/Data"));
    const QString db = home.path() + QStringLiteral("/Data/Tandrel.mdb");
    // The copy comes first and fill runs only if it succeeded, so the links go into the copy and
    // the prepared file stays as it was.
    if (!QFile::copy(prepared, db) || !fill(db, rows)) {
        std::fprintf(stderr, "could not prepare the database from %s\n", qPrintable(prepared));
        return 1;
    }
    const QString app_ = vb::App::ProductName();
    // These settings are stored ahead of Main(), so they are already in place when the program
    // starts.
    vb::SaveSetting(app_, QStringLiteral("General"), QStringLiteral("LastEntry"), QStringLiteral("2026-12-01 10:00:00"));
    vb::SaveSetting(app_, QStringLiteral("General"), QStringLiteral("ShowTips"), QStringLiteral("No"));
    vb::SaveSetting(app_, QStringLiteral("General"), QStringLiteral("AutoBackup"), QStringLiteral("No"));
    vb::SaveSetting(app_, QStringLiteral("General"), QStringLiteral("HideInactiveDeclined"), QStringLiteral("0"));
    vb::SaveSetting(app_, QStringLiteral("General"), QStringLiteral("Sort"), QStringLiteral("14"));
    vb::ScriptedDialogs dialogs;
    setProgramWindows({{}, &frmMain::load, [] {}});
    Main();
    auto *w = qobject_cast<frmMain *>(vb::Forms::byName(QStringLiteral("frmMain")));
    // All later figures rest on this window showing the filled site, so the run ends here if the
    // window is of another type, was not created, or came up with a different site.
    if (!w || gsCurrentSite != kSite) {
        std::fprintf(stderr, "the main window did not load the bench site\n");
        return 1;
    }
    // A fixed size keeps the number of visible rows, and with it the number of pages, the same
    // from run to run. Pending events are handled now so that they do not fall into the first
    // measurement.
    w->resize(1000, 700);
    QApplication::processEvents();
    std::printf("link pane over %d links of one site (median of %d)\n", rows, reps);

    // Where the time of making a site current goes.
    {
        // Each step is timed once on its own, with the timer restarted in between. These figures
        // only break the total down and do not enter the medians below.
        QElapsedTimer t;
        t.start();
        dao::Recordset v = openView();
        const double openMs = t.nsecsElapsed() / 1e6;
        v.Close();
        // Clears the remembered sort column before the clock starts, as the head-click test also
        // does ahead of each repetition.
        w->LastSortColumn = -1;
        t.restart();
        w->SortLinkGrid(giSortColumn);
        const double sortMs = t.nsecsElapsed() / 1e6;
        t.restart();
        w->LoadCategories();
        const double catMs = t.nsecsElapsed() / 1e6;
        t.restart();
        w->rebindLinkGrid();
        const double rebindMs = t.nsecsElapsed() / 1e6;
        t.restart();
        paint(w);
        const double paintMs = t.nsecsElapsed() / 1e6;
        std::printf("  (open %.1f, sort %.1f, categories %.1f, rebind %.1f, paint %.1f ms)\n", openMs, sortMs, catMs,
                    rebindMs, paintMs);
    }

    // 1. Making the site current, until the grid is painted.
    std::vector<double> select, open;
    // Both sides are measured in turns within one repetition, so a slow spell of the machine tends
    // to affect both and not just one of them.
    for (int r = 0; r < reps; ++r) {
        select.push_back(timeMs([&] {
            w->SelectSite(kSite);
            paint(w);
        }));
        open.push_back(timeMs([&] {
            dao::Recordset rs = openView();
            // The volatile target keeps the compiler from dropping the result.
            volatile int n = rs.RecordCount();
            (void)n;
            rs.Close();
        }));
    }
    const double s1 = median(select), b1 = median(open);
    std::printf("  select site + paint  %9.1f ms   open view + RecordCount %9.1f ms   ratio %.2f (goal <= 1.5)\n", s1, b1, s1 / b1);

    // 2. A sort by a column head, and the grid painted.
    std::vector<double> sort, sortBase;
    for (int r = 0; r < reps; ++r) {
        w->LastSortColumn = -1;
        sort.push_back(timeMs([&] {
            // The baseline sorts by Title, which is also the entry at index 2 of kFields, counted
            // from 0.
            w->gridLinkList_HeadClick(2);
            paint(w);
        }));
        // The view is opened outside the timed part, so the baseline holds only the clone, the
        // sort and the opening of the sorted set.
        dao::Recordset view = openView();
        sortBase.push_back(timeMs([&] {
            dao::Recordset c = view.Clone();
            // In DAO, setting Sort does not reorder the recordset itself; the order applies to the
            // recordset opened from it next, hence the second OpenRecordset.
            c.setSort(QStringLiteral("Title"));
            dao::Recordset sorted = c.OpenRecordset(dao::dbOpenDynaset);
            volatile int n = sorted.RecordCount();
            (void)n;
            sorted.Close();
            c.Close();
        }));
        view.Close();
    }
    const double s2 = median(sort), b2 = median(sortBase);
    std::printf("  head-click sort      %9.1f ms   Sort + OpenRecordset    %9.1f ms   ratio %.2f (goal <= 1.3)\n", s2, b2, s2 / b2);

    // 3. Paging from the first row to the last, each screen painted.
    std::vector<double> paging, walk;
    long gridKb = 0;
    for (int r = 0; r < reps; ++r) {
        // Each repetition starts painted at the top, and memory is read after that, so the first
        // screen is not counted as growth.
        w->gridLinkList->moveFirst();
        paint(w);
        const long before = rssKb();
        QScrollBar *bar = w->gridLinkList->verticalBar();
        int pages = 0;
        paging.push_back(timeMs([&] {
            // The guard ends the loop even if the bar should not reach its maximum: with 100000
            // rows it stops after 100010 steps at the latest.
            int guard = rows + 10;
            while (bar->value() < bar->maximum() && guard-- > 0) {
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                // The screens are painted one by one only with --paint-pages. Without it the time
                // covers the scroll steps alone, and the label printed below changes accordingly.
                if (paintPages)
                    paint(w);
                ++pages;
            }
        }));
        // Keeps the largest growth over the repetitions. It starts from 0, so memory given back
        // does not show as a negative figure.
        gridKb = std::max(gridKb, rssKb() - before);
        // A clone has its own current record, so the walk does not move the position of the grid's
        // recordset.
        dao::Recordset view = w->rsLinkList.Clone();
        walk.push_back(timeMs([&] {
            for (view.MoveFirst(); !view.Eof(); view.MoveNext())
                for (const char *f : kFields) {
                    volatile bool null = view.value(QLatin1String(f)).isNull();
                    (void)null;
                }
        }));
        view.Close();
        if (r == 0)
            std::printf("  (%d pages of %d rows)\n", pages, w->gridLinkList->visibleRows());
    }
    const double s3 = median(paging), b3 = median(walk);
    std::printf("  %s %9.1f ms   walk rows and fields    %9.1f ms   ratio %.2f (goal <= 2.0)\n",
                paintPages ? "paging, each painted" : "paging first to last", s3, b3, s3 / b3);
    std::printf("  resident memory added while paging: %.1f MB (goal < 16 MB)\n", gridKb / 1024.0);

    // 4. Select All, then Set for Test over every row, against one prepared
    // UPDATE per link in one transaction.
    std::vector<double> queue, queueBase;
    int paints = 0;
    for (int r = 0; r < reps; ++r) {
        w->gridLinkList->clearSelected();
        w->gridLinkList->moveFirst();
        paint(w);
        // Created after the first paint and anew for each repetition, so that paint is not
        // counted.
        PaintCounter counter(w->gridLinkList->view()->viewport());
        double selectMs = 0;
        queue.push_back(timeMs([&] {
            // The inner timing lies within the outer one: selectMs is a part of the total, not an
            // addition to it.
            selectMs = timeMs([&] { w->LinkMenuElement_Click(4); });
            w->LinkMenuElement_Click(7);
            paint(w);
        }));
        if (r == 0)
            std::printf("  (select all %.1f ms of it)\n", selectMs);
        // Overwritten each time, so the printed count is that of the last repetition.
        paints = counter.paints;
        sqlite3 *raw = nullptr;
        sqlite3_open(db.toUtf8().constData(), &raw);
        sqlite3_key(raw, "VazoZoda", 8);
        // The IDs are collected before the clock starts, so the baseline holds the updates and
        // their commit but not the search for the rows.
        std::vector<qint64> ids;
        {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(raw, "SELECT ID FROM tblLinkList WHERE SiteName = ?1", -1, &st, nullptr);
            const QByteArray name = kSite.toUtf8();
            sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                ids.push_back(sqlite3_column_int64(st, 0));
            sqlite3_finalize(st);
        }
        queueBase.push_back(timeMs([&] {
            sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(raw, "UPDATE tblLinkList SET TestQueue = ?1 WHERE ID = ?2", -1, &st, nullptr);
            for (qint64 id : ids) {
                // The value alternates between 0 and 1, so consecutive baseline rounds write
                // different values to the rows.
                sqlite3_bind_int(st, 1, r % 2);
                sqlite3_bind_int64(st, 2, id);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        }));
        sqlite3_close(raw);
    }
    const double s4 = median(queue), b4 = median(queueBase);
    std::printf("  select all + set test %8.1f ms   prepared UPDATE per link %8.1f ms   ratio %.2f (goal <= 3.0), %d paint(s)\n",
                s4, b4, s4 / b4, paints);

    // The flag is raised before the loop, so it is already set while the forms unload.
    gbExiting = true;
    for (QWidget *f : vb::Forms::all())
        vb::Forms::Unload(f);
    return 0;
}
