// The link view's work through keyset recordsets, against the same work done
// with plain prepared statements on the same file in the same process; and
// the repair of a sound file against the compaction of the same file.
//
//   bench_dao [--rows=N] [benchmark options] <prepared Tandrel.mdb>

#include "platform/dao/Dao.h"
#include "platform/runtime/VbError.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// DAO calls take the password inside this connect string, while the raw connection in main sets
// the bare password as its key. The two have to agree, because both open the same file.
const QString kConnect = QStringLiteral(";pwd=VazoZoda");
const QString kSite = QStringLiteral("Bench Site");
// Links that end up under kSite. fill inserts a tenth more and gives every eleventh row to another
// site: with 100000 that makes 110000 rows, of which 10000 go to the other site and 100000 stay.
int gRows = 100000;

// main creates the workspace before it calls fill, which already uses it. gDb is opened from it
// later, so the transactions in editDao cover edits made through gDb's recordsets.
dao::Workspace gWs;
dao::Database gDb;
// A second connection to the very file gDb has open. Both sides therefore work on the same rows,
// and each sees what the other has committed.
sqlite3 *gRaw = nullptr;
QString gSnapshot;  // the filled file, closed, for the maintenance runs
QString gScratch;   // where they write

// Resident memory of this process in kB, or 0 if the line is not found. The offset 6 skips
// "VmRSS:", then atol passes over the blanks and stops at the unit, so "VmRSS:   5120 kB" gives
// 5120.
long rssKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Ends the process if the SQL does not compile, so callers use the result unchecked. The caller
// owns the statement and has to finalize it.
sqlite3_stmt *prepare(const char *sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(gRaw, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(gRaw));
        std::exit(1);
    }
    return st;
}

// Fits statements that number their parameters as site, lower status and upper status. The
// comparisons in the SQL are strict, so -1 and 99 let 0 to 98 through, which takes in the 0 to 3
// that fill writes. SQLite has to copy the text, since the byte array is gone when this returns.
void bindSite(sqlite3_stmt *st)
{
    const QByteArray site = kSite.toUtf8();
    sqlite3_bind_text(st, 1, site.constData(), int(site.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, -1);
    sqlite3_bind_int(st, 3, 99);
}

// The DAO counterpart of prepare plus bindSite: the stored query gets the same three values, so
// both sides select the same links. The recordset goes on being used after its QueryDef is closed,
// and the caller has to close it or let it go.
dao::Recordset openLinks()
{
    dao::QueryDef q = gDb.QueryDefs(QStringLiteral("qryLinkList"));
    q.Parameters(QStringLiteral("Site")).setValue(kSite);
    q.Parameters(QStringLiteral("StatusLow")).setValue(-1);
    q.Parameters(QStringLiteral("StatusHigh")).setValue(99);
    dao::Recordset rs = q.OpenRecordset(dao::dbOpenDynaset);
    q.Close();
    return rs;
}

// Turns a column into a QVariant, so that the plain side also pays for making Qt values. Integers
// are read as 32 bits, NULL becomes an invalid QVariant, and whatever else is stored comes back as
// text.
QVariant columnValue(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int(st, i);
    case SQLITE_NULL:
        return {};
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    }
}

// The same fields as in walkSql's SELECT. Change one and the other has to follow, along with the
// fixed 6 in walkSql's loop, or the two walks no longer do equal work.
const char *const kSix[] = {"ID", "Title", "HomePage", "Status", "EmailQueue", "TestQueue"};

// ---- the work, both ways ------------------------------------------------

void openDao(benchmark::State &s)
{
    // Looking up the query, setting its parameters, opening, counting and closing all fall inside
    // the timing.
    for (auto _ : s) {
        dao::Recordset rs = openLinks();
        benchmark::DoNotOptimize(rs.RecordCount());
        rs.Close();
    }
}

// The statement is compiled once, outside the timing, so an iteration costs a bind, a step and a
// reset. count(*) without GROUP BY gives exactly one row, so one step is enough.
void openSql(benchmark::State &s)
{
    sqlite3_stmt *st = prepare("SELECT count(*) FROM tblLinkList WHERE SiteName = ?1 AND Status > ?2 AND Status < ?3");
    for (auto _ : s) {
        bindSite(st);
        sqlite3_step(st);
        benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
        // A statement that has been stepped refuses new bindings until it is reset, so bindSite in
        // the next iteration depends on this.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

void walkDao(benchmark::State &s)
{
    // Opened once and reused, so the loop times moving and reading without the open.
    dao::Recordset rs = openLinks();
    for (auto _ : s) {
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            for (const char *f : kSix)
                benchmark::DoNotOptimize(rs.value(QLatin1String(f)));
    }
}

void walkSql(benchmark::State &s)
{
    sqlite3_stmt *st = prepare("SELECT ID, Title, HomePage, Status, EmailQueue, TestQueue FROM tblLinkList "
                               "WHERE SiteName = ?1 AND Status > ?2 AND Status < ?3");
    for (auto _ : s) {
        bindSite(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < 6; ++i)
                benchmark::DoNotOptimize(columnValue(st, i));
        // The walk ended with SQLITE_DONE, and the statement has to be reset before it can be
        // bound again.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// Gives findDao and findSql the same ID to look for. max yields one row even when no link matches;
// it is then NULL, which reads as 0.
int targetId()
{
    sqlite3_stmt *st = prepare("SELECT max(ID) - 10 FROM tblLinkList WHERE SiteName = ?1 AND Status > ?2 AND Status < ?3");
    bindSite(st);
    sqlite3_step(st);
    const int id = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return id;
}

void findDao(benchmark::State &s)
{
    dao::Recordset rs = openLinks();
    // The ID is looked up here, before the loop, so that its query is not timed.
    const dao::Criterion c = dao::Criterion::equals(QStringLiteral("ID"), targetId());
    for (auto _ : s) {
        rs.MoveFirst();
        rs.FindFirst(c);
        benchmark::DoNotOptimize(rs.value(QStringLiteral("Title")));
    }
}

void findSql(benchmark::State &s)
{
    // Asks by ID alone, with no condition on site or status, whereas findDao searches within the
    // recordset of the site's links.
    sqlite3_stmt *st = prepare("SELECT Title FROM tblLinkList WHERE ID = ?1");
    const int id = targetId();
    for (auto _ : s) {
        sqlite3_bind_int(st, 1, id);
        sqlite3_step(st);
        benchmark::DoNotOptimize(columnValue(st, 0));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// In DAO a Sort does not reorder the recordset it is set on; it applies to the next recordset
// opened from it. Hence the three steps: clone, set the sort, open again. Working on a clone
// leaves rs unsorted for the next iteration.
void sortDao(benchmark::State &s)
{
    dao::Recordset rs = openLinks();
    for (auto _ : s) {
        dao::Recordset c = rs.Clone();
        c.setSort(QStringLiteral("Title"));
        dao::Recordset sorted = c.OpenRecordset();
        benchmark::DoNotOptimize(sorted.RecordCount());
        sorted.Close();
        c.Close();
    }
}

// Collects the sorted IDs in a vector, as the plain counterpart of a recordset that holds its
// keys. ID as the second sort column settles the order among equal titles, which fill produces on
// purpose.
void sortSql(benchmark::State &s)
{
    sqlite3_stmt *st = prepare("SELECT ID FROM tblLinkList WHERE SiteName = ?1 AND Status > ?2 AND Status < ?3 "
                               "ORDER BY Title, ID");
    for (auto _ : s) {
        std::vector<qint64> keys;
        bindSite(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            keys.push_back(sqlite3_column_int64(st, 0));
        benchmark::DoNotOptimize(keys.size());
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

void editDao(benchmark::State &s)
{
    dao::Recordset rs = openLinks();
    int round = 0;
    for (auto _ : s) {
        ++round;
        // One transaction around the whole batch, as in editSql, so that an iteration pays for one
        // commit and not for a thousand.
        gWs.BeginTrans();
        rs.MoveFirst();
        // Stops at 1000 rows or at the end of the recordset, whichever comes first, so a small
        // --rows gives a smaller batch.
        for (int i = 0; i < 1000 && !rs.Eof(); ++i, rs.MoveNext()) {
            rs.Edit();
            // The round number makes the text differ from the one the last iteration stored, so
            // each Update has a real change to write: row 17 in round 2 gets "dao 2 17".
            rs.setValue(QStringLiteral("Comments"), QStringLiteral("dao %1 %2").arg(round).arg(i));
            rs.Update();
        }
        gWs.CommitTrans();
    }
}

void editSql(benchmark::State &s)
{
    // The IDs are gathered before the timing starts. The query has no ORDER BY, so these are
    // simply the first 1000 it returns, or fewer if the site is smaller.
    std::vector<qint64> ids;
    {
        sqlite3_stmt *st = prepare("SELECT ID FROM tblLinkList WHERE SiteName = ?1 AND Status > ?2 AND Status < ?3");
        bindSite(st);
        while (sqlite3_step(st) == SQLITE_ROW && ids.size() < 1000)
            ids.push_back(sqlite3_column_int64(st, 0));
        // The limit of 1000 can stop the query partway. Finalizing it ends the read, which would
        // otherwise stay open during the updates.
        sqlite3_finalize(st);
    }
    sqlite3_stmt *up = prepare("UPDATE tblLinkList SET Comments = ?1 WHERE ID = ?2");
    int round = 0;
    for (auto _ : s) {
        ++round;
        sqlite3_exec(gRaw, "BEGIN", nullptr, nullptr, nullptr);
        for (size_t i = 0; i < ids.size(); ++i) {
            const QByteArray text = QStringLiteral("sql %1 %2").arg(round).arg(i).toUtf8();
            // The binding lasts beyond this turn of the loop but the byte array does not, so
            // SQLite is told to make its own copy.
            sqlite3_bind_text(up, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(up, 2, ids[i]);
            sqlite3_step(up);
            sqlite3_reset(up);
        }
        sqlite3_exec(gRaw, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(up);
}

// Both rebuild the whole file into a checked new one; the repair also checks
// the original and reads it table by table.
void repairDao(benchmark::State &s)
{
    // Each repair gets its own copy of the snapshot, since it works on the file it is given and
    // compactSql needs the snapshot unchanged. The old copy has to be removed first, because
    // QFile::copy does not overwrite.
    const QString work = QDir(gScratch).filePath(QStringLiteral("repair.mdb"));
    for (auto _ : s) {
        s.PauseTiming();
        QFile::remove(work);
        QFile::copy(gSnapshot, work);
        s.ResumeTiming();
        benchmark::DoNotOptimize(dao::DBEngine::RepairDatabase(work, kConnect));
    }
    QFile::remove(work);
}

void compactSql(benchmark::State &s)
{
    // The plain side of this pair is the engine's own CompactDatabase and not raw SQL. It reads
    // the snapshot directly and writes a new file, so clearing the last output is all that has to
    // be done with the timer paused.
    const QString out = QDir(gScratch).filePath(QStringLiteral("compact.mdb"));
    for (auto _ : s) {
        s.PauseTiming();
        QFile::remove(out);
        s.ResumeTiming();
        dao::DBEngine::CompactDatabase(gSnapshot, out, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), 0, kConnect);
    }
    QFile::remove(out);
}

// Collects each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the registered name, for example "open+RecordCount/dao"; main builds the same
    // string to look the time up. Values are in the unit set at registration, here milliseconds.
    QMap<QString, double> times;
    // The base class still prints its usual table. Aggregates such as mean and median are passed
    // over, and if a benchmark is repeated the last repetition replaces the earlier ones.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration)
                times[QString::fromStdString(r.benchmark_name())] = r.GetAdjustedRealTime();
    }
};

void fill(const QString &path)
{
    // A database of its own, closed at the end, so that main can copy the finished file before gDb
    // opens it. Titles come from the remainder of i * 7919 divided by 3 in whole numbers, so the
    // neighbouring remainders 7917, 7918 and 7919 all give "Partner 2639".
    dao::Database db = gWs.OpenDatabase(path, false, false, kConnect);
    gWs.BeginTrans();
    // Titles repeat now and then, so that the sort meets ties.
    db.Execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO tblLinkList (SiteName, Title, HomePage, Description, Status, EmailQueue, TestQueue, Offers) "
        "SELECT CASE WHEN i % 11 = 0 THEN 'Other Site' ELSE 'Bench Site' END, "
        "'Partner ' || ((i * 7919) % %1 / 3), 'http://partner' || i || '.example/', 'A partner site', "
        "i % 4, i % 3 = 1, i % 2, 0 FROM n")
                   .arg(gRows + gRows / 10));
    gWs.CommitTrans();
    db.Close();
}

} // namespace

int main(int argc, char **argv)
{
    // Collects what is meant for the benchmark library, with the program name first, as Initialize
    // expects. --rows and the path are taken out here; if several paths are given, the last one
    // counts.
    std::vector<char *> rest{argv[0]};
    QString source;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            gRows = std::atoi(argv[i] + 7);
        else if (argv[i][0] != '-')
            source = QString::fromLocal8Bit(argv[i]);
        else
            rest.push_back(argv[i]);
    }
    if (source.isEmpty()) {
        std::fprintf(stderr, "usage: bench_dao [--rows=N] [benchmark options] <prepared Tandrel.mdb>\n");
        return 2;
    }
    int restc = int(rest.size());
    benchmark::Initialize(&restc, rest.data());

    // Holds all files of the run and deletes them when main returns. The source database is copied
    // in and not itself changed.
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Tandrel.mdb"));
    if (!QFile::copy(source, path)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return 1;
    }
    try {
        gWs = dao::DBEngine::CreateWorkspace();
        fill(path);
        // The snapshot is taken after fill has closed the file and before either connection opens
        // it, so it holds the filled tables and none of the later edits.
        gSnapshot = QDir(dir.path()).filePath(QStringLiteral("snapshot.mdb"));
        gScratch = dir.path();
        QFile::copy(path, gSnapshot);
        gDb = gWs.OpenDatabase(path, false, false, kConnect);
        sqlite3_open_v2(QFile::encodeName(path).constData(), &gRaw, SQLITE_OPEN_READWRITE, nullptr);
        const QByteArray key = QByteArrayLiteral("VazoZoda");
        // The key has to be set before the first statement on this connection, since SQLCipher
        // needs it to read any page.
        sqlite3_key(gRaw, key.constData(), int(key.size()));

        // What a whole dynaset costs in memory once every part of it is used.
        const long before = rssKb();
        dao::Recordset rs = openLinks();
        const int count = rs.RecordCount();
        rs.MoveLast();
        rs.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), targetId()));
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            benchmark::DoNotOptimize(rs.value(QStringLiteral("Title")));
        // Read while rs is still open; after Close its memory might no longer be counted.
        const long after = rssKb();
        std::printf("dynaset of %d rows adds %.1f MB\n", count, (after - before) / 1024.0);
        rs.Close();

        // The name goes into the registered names and into the lookup for the table below, so both
        // halves of a pair are found through this one string.
        const struct {
            const char *name;
            void (*dao)(benchmark::State &);
            void (*sql)(benchmark::State &);
        } pairs[] = {{"open+RecordCount", openDao, openSql}, {"walk 6 fields", walkDao, walkSql},
            {"FindFirst ID near end", findDao, findSql}, {"Clone+Sort Title+OpenRecordset", sortDao, sortSql},
            {"1000 Edit/Update in a transaction", editDao, editSql},
            {"RepairDatabase (plain: CompactDatabase)", repairDao, compactSql}};
        for (const auto &p : pairs) {
            benchmark::RegisterBenchmark((std::string(p.name) + "/dao").c_str(), p.dao)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string(p.name) + "/sql").c_str(), p.sql)->Unit(benchmark::kMillisecond);
        }
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);

        std::printf("\n%-36s %12s %12s %8s\n", "work", "dao ms", "plain ms", "ratio");
        for (const auto &p : pairs) {
            // A benchmark left out by a filter option has no entry and reads as 0. The table then
            // shows 0, and the test on b avoids a division by zero.
            const double d = reporter.times.value(QString::fromLatin1(p.name) + QStringLiteral("/dao"));
            const double b = reporter.times.value(QString::fromLatin1(p.name) + QStringLiteral("/sql"));
            std::printf("%-36s %12.4f %12.4f %8.2f\n", p.name, d, b, b > 0 ? d / b : 0.0);
        }
    } catch (const vb::VbError &e) {
        std::fprintf(stderr, "error %d: %s\n", e.number(), qPrintable(e.description()));
        return 1;
    }
    // The connections are closed here because the temporary folder, and the database in it, is
    // deleted as main returns.
    gDb.Close();
    gWs.Close();
    sqlite3_close_v2(gRaw);
    return 0;
}
