// The backup copy and the compaction, each against what a user would do by
// hand on the same file in the same run: cp for the backup, sqlcipher_export
// through the sqlcipher command line for the compaction.
//
//   bench_housekeeping [--mb=N] [benchmark options] <prepared Tandrel.mdb>

#include "core/DatabaseFiles.h"
#include "core/modDBFunctions.h"
#include "platform/dao/Dao.h"
#include "platform/runtime/VbError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// compactCli writes the same password into its script, so the two have to change together.
const QString kConnect = QStringLiteral(";pwd=VazoZoda");
int gMegabytes = 200;
QString gDatabase;  // the large database
QString gWork;      // a folder for the copies

// Keeps the wall-clock time of each run under its registered name, such as "backup/cp", for the
// table main prints. Wall-clock time matters here, because cp and sqlcipher work in processes of
// their own, whose CPU time is not this program's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    QMap<QString, double> times;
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
    // Rows of about 400 bytes, added until the file reaches the size asked for.
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    // A workspace and database of its own, both closed at the end, so that the benchmarks copy a
    // file nobody has open.
    dao::Database db = ws.OpenDatabase(path, false, false, kConnect);
    db.Execute(QStringLiteral("INSERT INTO tblSites (SiteID) VALUES ('Bench Site')"));
    // Widened to 64 bits before the shift, since 4096 MB would not fit in an int. The default of
    // 200 gives 209715200 bytes.
    const qint64 target = qint64(gMegabytes) << 20;
    // The size is tested between batches, so the file can end up larger than asked for by part of
    // a batch, about 8 MB at 20000 rows of 400 bytes. A source that is already large enough gets
    // no rows.
    while (QFileInfo(path).size() < target) {
        // One transaction for each batch. It is committed before the size is read again, because
        // the file on disk grows with the commit.
        ws.BeginTrans();
        db.Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                  "INSERT INTO tblLinkList (SiteName, Title, Description, HomePage, Comments, Status) "
                                  "SELECT 'Bench Site', 'Partner ' || i, hex(randomblob(80)), 'http://partner' || i || '.example/', "
                                  "hex(randomblob(60)), i % 6 FROM n"));
        ws.CommitTrans();
    }
    // Some rows gone, as in a database in use.
    db.Execute(QStringLiteral("DELETE FROM tblLinkList WHERE ID % 10 = 0"));
    db.Close();
    ws.Close();
}

// Empties the folder shared by all four benchmarks. The large database lies outside it and is not
// touched; subfolders are left alone.
void removeCopies()
{
    QDir d(gWork);
    for (const QString &f : d.entryList(QDir::Files))
        d.remove(f);
}

void backupOurs(benchmark::State &s)
{
    for (auto _ : s) {
        s.PauseTiming();
        removeCopies();
        s.ResumeTiming();
        // Is handed the folder alone, while cp below gets the full target name.
        dbfiles::backupCopy(gDatabase, gWork);
    }
}

void backupCp(benchmark::State &s)
{
    const QString target = QDir(gWork).filePath(QStringLiteral("Tandrel.mdb"));
    for (auto _ : s) {
        s.PauseTiming();
        removeCopies();
        s.ResumeTiming();
        // The time includes starting the cp process and waiting for it to end, as a user at the
        // command line would see it.
        if (QProcess::execute(QStringLiteral("cp"), {gDatabase, target}) != 0)
            s.SkipWithError("cp failed");
    }
}

// Each compaction starts from a fresh copy of the large database, made
// outside the timing.
QString freshCopy()
{
    // Clears the last pass's copy and output together. The copy has to go in any case, since
    // QFile::copy does not overwrite.
    removeCopies();
    const QString copy = QDir(gWork).filePath(QStringLiteral("Tandrel.mdb"));
    QFile::copy(gDatabase, copy);
    return copy;
}

void compactOurs(benchmark::State &s)
{
    for (auto _ : s) {
        s.PauseTiming();
        const QString copy = freshCopy();
        s.ResumeTiming();
        // Works on the copy in place, which is why a used copy cannot serve the next iteration.
        dbfiles::compactInPlace(copy, CompactLocale(), kConnect);
    }
}

void compactCli(benchmark::State &s)
{
    for (auto _ : s) {
        s.PauseTiming();
        const QString copy = freshCopy();
        const QString out = QDir(gWork).filePath(QStringLiteral("_Tandrel.mdb"));
        // The key comes first, since nothing can be read without it. The new file is attached with
        // the same key, sqlcipher_export copies schema and rows from the main database into it,
        // and the detach closes it.
        const QByteArray script = "PRAGMA key = 'VazoZoda';\nATTACH DATABASE '" + QFile::encodeName(out)
            + "' AS compacted KEY 'VazoZoda';\nSELECT sqlcipher_export('compacted');\nDETACH DATABASE compacted;\n";
        s.ResumeTiming();
        QProcess cli;
        cli.start(QStringLiteral("sqlcipher"), {copy});
        cli.write(script);
        // Tells sqlcipher that its input has ended. Without this it would wait for more commands,
        // and the wait below, which has no time limit, would not return.
        cli.closeWriteChannel();
        cli.waitForFinished(-1);
        // The output file is checked as well as the exit code, so that a run that wrote nothing is
        // not taken for a fast one.
        if (cli.exitCode() != 0 || !QFileInfo::exists(out))
            s.SkipWithError("sqlcipher failed");
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The library gets the program name and the options not handled here. --mb and the source path
    // are kept back.
    std::vector<char *> rest{argv[0]};
    QString source;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--mb=", 5) == 0)
            gMegabytes = std::atoi(argv[i] + 5);
        else if (argv[i][0] != '-')
            source = QString::fromLocal8Bit(argv[i]);
        else
            rest.push_back(argv[i]);
    }
    if (source.isEmpty()) {
        std::fprintf(stderr, "usage: bench_housekeeping [--mb=N] [benchmark options] <prepared Tandrel.mdb>\n");
        return 2;
    }
    int restc = int(rest.size());
    benchmark::Initialize(&restc, rest.data());

    // Beside the build, on the disk a user's data would be on.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench-housekeeping-XXXXXX")));
    gDatabase = QDir(dir.path()).filePath(QStringLiteral("big.mdb"));
    // A folder apart from the large database, because removeCopies deletes the files in it before
    // each iteration.
    gWork = QDir(dir.path()).filePath(QStringLiteral("work"));
    QDir().mkpath(gWork);
    if (!QFile::copy(source, gDatabase)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return 1;
    }
    try {
        fill(gDatabase);
        // Measured after the deletion in fill, so this is the size both sides really work on.
        std::printf("database: %.1f MB\n", QFileInfo(gDatabase).size() / 1048576.0);
        // baseName is the second half of the baseline's registered name and also its label in the
        // table.
        const struct {
            const char *name;
            void (*ours)(benchmark::State &);
            void (*base)(benchmark::State &);
            const char *baseName;
        } pairs[] = {{"backup", backupOurs, backupCp, "cp"}, {"compaction", compactOurs, compactCli, "sqlcipher_export"}};
        for (const auto &p : pairs) {
            benchmark::RegisterBenchmark((std::string(p.name) + "/ours").c_str(), p.ours)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string(p.name) + "/" + p.baseName).c_str(), p.base)->Unit(benchmark::kMillisecond);
        }
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        std::printf("\n%-12s %12s %18s %12s %8s\n", "work", "ours ms", "baseline", "ms", "ratio");
        for (const auto &p : pairs) {
            const double o = reporter.times.value(QString::fromLatin1(p.name) + QStringLiteral("/ours"));
            // Built just as in the registration above. A run left out by a filter is not found and
            // reads as 0, and the ratio is then printed as 0.
            const double b = reporter.times.value(QString::fromLatin1(p.name) + u'/' + QString::fromLatin1(p.baseName));
            std::printf("%-12s %12.1f %18s %12.1f %8.2f\n", p.name, o, p.baseName, b, b > 0 ? o / b : 0.0);
        }
    } catch (const vb::VbError &e) {
        std::fprintf(stderr, "error %d: %s\n", e.number(), qPrintable(e.description()));
        return 1;
    }
    return 0;
}
