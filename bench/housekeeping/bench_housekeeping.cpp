// The backup copy, the compaction and the repair, each against a baseline
// on the same file in the same run: for the backup what a user would do by
// hand with the same durability (cp, then fdatasync of the copy), for the
// compaction sqlcipher_export through the sqlcipher command line, and for
// the repair of a sound database our own compaction (goals: 1.2x, 1.2x, 2x).
//
//   bench_housekeeping [--links=N] [benchmark options] <prepared Tandrel.mdb>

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
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kConnect = QStringLiteral(";pwd=VazoZoda");
int gLinks = 100000;
QString gDatabase;  // the large database
QString gWork;      // a folder for the copies

class RatioReporter : public benchmark::ConsoleReporter {
public:
    QMap<QString, double> times;
    QMap<QString, double> medians;
    double time(const QString &name) const { return medians.value(name, times.value(name)); }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The median of the repetitions where there are several: on a busy
        // machine a single slow pass says little.
        for (const Run &r : runs) {
            const QString name = QString::fromStdString(r.run_name.str());
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[name] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Iteration)
                times[name] = r.GetAdjustedRealTime();
        }
    }
};

void fill(const QString &path)
{
    // Rows of about 400 bytes; a tenth more than asked for, deleted again
    // as in a database in use, so that the links kept are the number asked for.
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database db = ws.OpenDatabase(path, false, false, kConnect);
    db.Execute(QStringLiteral("INSERT INTO tblSites (SiteID) VALUES ('Bench Site')"));
    const int total = gLinks + gLinks / 9;
    ws.BeginTrans();
    db.Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO tblLinkList (SiteName, Title, Description, HomePage, Comments, Status) "
                              "SELECT 'Bench Site', 'Partner ' || i, hex(randomblob(80)), 'http://partner' || i || '.example/', "
                              "hex(randomblob(60)), i % 6 FROM n")
                   .arg(total));
    ws.CommitTrans();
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
        if (QProcess::execute(QStringLiteral("cp"), {gDatabase, target}) != 0)
            s.SkipWithError("cp failed");
        // Ours is on the disk when it returns; so is the baseline.
        const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || ::fdatasync(fd) != 0)
            s.SkipWithError("fdatasync failed");
        if (fd >= 0)
            ::close(fd);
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

void repairOurs(benchmark::State &s)
{
    for (auto _ : s) {
        s.PauseTiming();
        const QString copy = freshCopy();
        s.ResumeTiming();
        benchmark::DoNotOptimize(dbfiles::repairInPlace(copy, CompactLocale(), kConnect));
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
    // Unless told otherwise: several passes of each, ours and the baselines
    // taking turns, so that a burst of load elsewhere falls on both.
    static char repetitions[] = "--benchmark_repetitions=7";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> rest{argv[0], repetitions, interleave};
    QString source;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--links=", 8) == 0)
            gLinks = std::atoi(argv[i] + 8);
        else if (argv[i][0] != '-')
            source = QString::fromLocal8Bit(argv[i]);
        else
            rest.push_back(argv[i]);
    }
    if (source.isEmpty()) {
        std::fprintf(stderr, "usage: bench_housekeeping [--links=N] [benchmark options] <prepared Tandrel.mdb>\n");
        return 2;
    }
    int restc = int(rest.size());
    benchmark::Initialize(&restc, rest.data());

    // Beside the build, on the disk a user's data would be on.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench-housekeeping-XXXXXX")));
    gDatabase = QDir(dir.path()).filePath(QStringLiteral("big.mdb"));
    gWork = QDir(dir.path()).filePath(QStringLiteral("work"));
    QDir().mkpath(gWork);
    if (!QFile::copy(source, gDatabase)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return 1;
    }
    try {
        fill(gDatabase);
        std::printf("database: %d links, %.1f MB\n", gLinks, QFileInfo(gDatabase).size() / 1048576.0);
        const struct {
            const char *name;
            void (*ours)(benchmark::State &);
            void (*base)(benchmark::State &);
            const char *baseName;
            const char *baseOf; // the baseline is another pair's own measurement
        } pairs[] = {{"backup", backupOurs, backupCp, "cp+fdatasync", nullptr},
            {"compaction", compactOurs, compactCli, "sqlcipher_export", nullptr},
            {"repair", repairOurs, nullptr, "compaction/ours", "compaction/ours"}};
        for (const auto &p : pairs) {
            benchmark::RegisterBenchmark((std::string(p.name) + "/ours").c_str(), p.ours)->Unit(benchmark::kMillisecond);
            if (p.base)
                benchmark::RegisterBenchmark((std::string(p.name) + "/" + p.baseName).c_str(), p.base)
                    ->Unit(benchmark::kMillisecond);
        }
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        std::printf("\n%-12s %12s %18s %12s %8s\n", "work", "ours ms", "baseline", "ms", "ratio");
        for (const auto &p : pairs) {
            const double o = reporter.time(QString::fromLatin1(p.name) + QStringLiteral("/ours"));
            const double b = reporter.time(p.baseOf ? QString::fromLatin1(p.baseOf)
                                                    : QString::fromLatin1(p.name) + u'/' + QString::fromLatin1(p.baseName));
            std::printf("%-12s %12.1f %18s %12.1f %8.2f\n", p.name, o, p.baseName, b, b > 0 ? o / b : 0.0);
        }
    } catch (const vb::VbError &e) {
        std::fprintf(stderr, "error %d: %s\n", e.number(), qPrintable(e.description()));
        return 1;
    }
    return 0;
}
