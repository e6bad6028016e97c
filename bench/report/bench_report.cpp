// The printed site report: a site with 2N links against one with N, both
// printed to PDF through the real main window's report, in one run. Prints
// the time ratio, and how far the process grew while each report printed
// (sampled as the pages go out), which must not follow the page count.
// Then a site whose description and special instructions are 2C characters
// long against one with C: the line breaking of long values, as a ratio.
//
//   bench_report [--links=N] [--chars=C] [benchmark options] <prepared Tandrel.mdb>

#include "core/modPairweave.h"
#include "mainwindow/frmMain.h"
#include "platform/printer/Printer.h"
#include "platform/runtime/VbError.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace {

const QString kConnect = QStringLiteral(";pwd=VazoZoda");
// N and C. Sites of both the given size and twice that size are made, so the defaults put 30,000
// links into the database.
int gLinks = 10000;
int gChars = 100000;
QString gOut;
// Made in main once the database is open and shared by both benchmarks and the memory pass.
frmMain *gMain = nullptr;

// The resident size at this moment, not the peak, so it can fall again. atol skips the blanks
// after the six characters of "VmRSS:" and stops before the unit. Returns 0 if the line is not
// found.
long rssKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The one place that forms the key. It goes into tblSites as SiteID and into tblLinkList as
// SiteName, and printReport asks for the site by it.
QString siteName(int links) { return QStringLiteral("Site %1").arg(links); }

void addSite(dao::Database &db, int links)
{
    db.Execute(QStringLiteral("INSERT INTO tblSites (SiteID, SiteName, HomePage, LinkPage, Email) VALUES "
                              "('%1', 'Bench site of %2 links', 'http://bench.example/', "
                              "'http://bench.example/links.htm', 'me@bench.example')")
                   .arg(siteName(links))
                   .arg(links));
    // The recursive query counts from 1 to links and makes one row for each number, with Status
    // running through 0 to 5. The first arg fills %1 although %2 stands earlier in the text, as
    // the lowest number goes first; "% 6" has a blank after the sign and is left alone.
    db.Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                              "INSERT INTO tblLinkList (SiteName, Title, HomePage, LinkPage, Email, Status) "
                              "SELECT '%1', 'Partner site number ' || i, 'http://www.partner' || i || '.example/', "
                              "'http://www.partner' || i || '.example/links/index.htm', "
                              "'webmaster@partner' || i || '.example', i % 6 FROM n")
                   .arg(siteName(links))
                   .arg(links));
}

// The different prefix keeps these keys apart from siteName's even when N and C are equal.
QString textSiteName(int chars) { return QStringLiteral("Text %1").arg(chars); }

// Words of a few letters with blanks between them, chars characters in all.
QString longText(int chars)
{
    // The longest word with its blank is 8 characters, so the 16 spare ones hold the overshoot
    // without a new allocation. For 10 characters the loop builds "word0 word1 " and the cut
    // leaves "word0 word".
    QString t;
    t.reserve(chars + 16);
    for (int i = 0; t.size() < chars; ++i)
        t += QStringLiteral("word%1 ").arg(i % 997);
    t.truncate(chars);
    return t;
}

void addTextSite(dao::Database &db, int chars)
{
    const QString text = longText(chars);
    // Both values go in with one arg call, and %2 stands twice, so the two columns get the same
    // text. It holds only letters, digits and blanks, so it needs no quoting within the SQL
    // literal.
    db.Execute(QStringLiteral("INSERT INTO tblSites (SiteID, SiteName, SiteDescription, SpecialText) VALUES "
                              "('%1', 'Bench site of long texts', '%2', '%2')")
                   .arg(textSiteName(chars), text));
}

// Samples the process size every few hundred printed texts.
struct Sampler : prn::Recorder {
    // Only ever raised here, so the caller must set it to the starting size before each report.
    long peak = 0;
    int n = 0;
    int pages = 0;
    void text(const prn::DrawnText &) override
    {
        // Reading /proc for each text would be slow, so only every 400th is sampled. The count
        // runs on from one report to the next.
        if (++n % 400 == 0)
            peak = std::max(peak, rssKb());
    }
    void rule(const prn::DrawnRule &) override {}
    void documentEnded(int, int p, bool) override { pages = p; }
};

void printReport(int links)
{
    gMain->SiteReport(siteName(links));
}

void BM_Report(benchmark::State &state)
{
    // The link count comes in as the benchmark's argument and must be that of a site already
    // added.
    const int links = int(state.range(0));
    for (auto _ : state)
        printReport(links);
    state.counters["links"] = links;
}

void BM_LongText(benchmark::State &state)
{
    const int chars = int(state.range(0));
    for (auto _ : state)
        gMain->SiteReport(textSiteName(chars));
    state.counters["chars"] = chars;
}

} // namespace

int main(int argc, char **argv)
{
    // Takes out this program's own options and the database path; the rest, with the program name
    // first, goes to the benchmark library.
    std::vector<char *> args;
    QString dbPath;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--links=", 8) == 0)
            gLinks = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--chars=", 8) == 0)
            gChars = std::atoi(argv[i] + 8);
        else if (i > 0 && argv[i][0] != '-')
            dbPath = QString::fromLocal8Bit(argv[i]);
        else
            args.push_back(argv[i]);
    }
    int bargc = int(args.size());
    benchmark::Initialize(&bargc, args.data());
    QApplication app(argc, argv);
    if (dbPath.isEmpty()) {
        std::fprintf(stderr, "usage: bench_report [--links=N] [--chars=C] <prepared Tandrel.mdb>\n");
        return 2;
    }
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("Tandrel.mdb"));
    QFile::copy(dbPath, file);
    // QFile::copy takes over the permissions of the source, so a copy of a read-only file could
    // not be written to, and the inserts below need that.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    gOut = tmp.filePath(QStringLiteral("report.pdf"));
    try {
        gSettings.DatabasePassword = QStringLiteral("VazoZoda");
        gWorkspace = dao::DBEngine::CreateWorkspace();
        gDB = gWorkspace.OpenDatabase(file, false, false, kConnect);
        // All four sites are in the database before anything is measured, so the N and 2N reports
        // run against tables of the same size.
        addSite(gDB, gLinks);
        addSite(gDB, gLinks * 2);
        addTextSite(gDB, gChars);
        addTextSite(gDB, gChars * 2);
        gMain = new frmMain;
        gMain->rsSites = gDB.OpenRecordset(QStringLiteral("tblSites"));
    } catch (const vb::VbError &e) {
        std::fprintf(stderr, "set-up failed: %d %s\n", e.number(), qPrintable(e.description()));
        return 1;
    }
    prn::PrintToPdf(gOut);

    // Memory first, from a process that has printed nothing yet, in a pass of
    // its own so that sampling costs the timings nothing.
    Sampler sampler;
    prn::Printer().setRecorder(&sampler);
    long growth[2] = {0, 0};
    int pages[2] = {0, 0};
    // Each report is measured from its own starting size. What the process keeps from the first is
    // already in the second's before and is not counted twice.
    for (int k = 0; k < 2; ++k) {
        const int links = k == 0 ? gLinks : gLinks * 2;
        const long before = rssKb();
        // Starting from before keeps the growth from going below 0, even if no sample is taken.
        sampler.peak = before;
        printReport(links);
        growth[k] = sampler.peak - before;
        pages[k] = sampler.pages;
    }
    // Detached before the timed runs, and before sampler goes out of scope.
    prn::Printer().setRecorder(nullptr);

    // The library appends the argument to the name, giving "SiteReport/N/10000" by default. The
    // look-ups after the run build the same string, so name and argument must change in both
    // places.
    benchmark::RegisterBenchmark("SiteReport/N", BM_Report)->Arg(gLinks)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SiteReport/2N", BM_Report)->Arg(gLinks * 2)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LongText/C", BM_LongText)->Arg(gChars)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LongText/2C", BM_LongText)->Arg(gChars * 2)->Unit(benchmark::kMillisecond);

    struct Collect : benchmark::ConsoleReporter {
        // Keyed by the full run name; the values are in milliseconds, the unit set for each
        // benchmark above.
        std::map<std::string, double> times;
        void ReportRuns(const std::vector<Run> &runs) override
        {
            // With repetitions, their mean stands for the benchmark.
            for (const Run &r : runs)
                if (r.run_type != Run::RT_Aggregate || r.aggregate_name == "mean")
                    times[r.run_name.str()] = r.GetAdjustedRealTime();
            ConsoleReporter::ReportRuns(runs);
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // A benchmark left out by a filter has no entry and reads as 0; the ratios below then print
    // 0.00 instead of dividing by it.
    const double n = reporter.times["SiteReport/N/" + std::to_string(gLinks)];
    const double n2 = reporter.times["SiteReport/2N/" + std::to_string(gLinks * 2)];
    std::printf("\nreport of %d links: %.1f ms, %d pages; of %d links: %.1f ms, %d pages\n", gLinks, n, pages[0],
                gLinks * 2, n2, pages[1]);
    // Work in step with the number of links gives about 2: 400 ms and 820 ms print 2.05. Quadratic
    // work would come near 4.
    std::printf("time ratio 2N/N: %.2f (goal under 2.3)\n", n > 0 ? n2 / n : 0.0);
    std::printf("process growth while printing: %ld KB (N), %ld KB (2N)\n", growth[0], growth[1]);
    const double c = reporter.times["LongText/C/" + std::to_string(gChars)];
    const double c2 = reporter.times["LongText/2C/" + std::to_string(gChars * 2)];
    std::printf("values of %d characters: %.1f ms; of %d characters: %.1f ms\n", gChars, c, gChars * 2, c2);
    std::printf("time ratio 2C/C: %.2f (goal under 2.3)\n", c > 0 ? c2 / c : 0.0);
    // The window goes first, while the database is still open, because its rsSites is a recordset
    // of that database.
    delete gMain;
    gDB.Close();
    gWorkspace.Close();
    return 0;
}
