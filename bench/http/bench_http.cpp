// Link-list extraction against Python's html.parser and lxml, its scaling
// over hostile page shapes against plain tag-heavy pages, and page fetches
// through the engine against a bare QNetworkAccessManager loop. Prints the
// ratios of one run.
#include "GumboPageLinks.h"
#include "peers/HttpPeer.h"
#include "platform/http/PageLinks.h"
#include "web/FetchWait.h"
#include "web/clsHTTPEngine.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>

namespace {

// A key that is absent, or a value that is not an array, gives an empty list, so a result line
// that did not parse is compared as a page without links.
QStringList toList(const QJsonValue &v)
{
    QStringList l;
    for (const QJsonValue &x : v.toArray())
        l << x.toString();
    return l;
}

// One corpus page. path names it for the Python script and in messages, url is the base its
// relative links are expanded against, and bytes holds the whole file, so no timed loop reads from
// the disk.
struct Page {
    QString path;
    QString url;
    QByteArray bytes;
};

// Returns our speed over html.parser's. A 0 means the comparison could not be made (a file did not
// open, or the script failed), and main turns that into exit code 1. Lists that differ are only
// printed and counted; they do not change the result.
double extraction(const QList<Page> &pages, const QString &root, const QString &scratch)
{
    qint64 total = 0;
    for (const Page &p : pages)
        total += p.bytes.size();

    QFile listFile(scratch + QStringLiteral("/corpus.txt"));
    if (!listFile.open(QIODevice::WriteOnly))
        return 0;
    // One path per line, in the order of pages. The comparison further down reads one result line
    // per page in this same order, so the two must stay in step.
    for (const Page &p : pages)
        listFile.write(p.path.toUtf8() + '\n');
    // Closing writes out what is still buffered; the script, a separate process, could otherwise
    // read a list cut short.
    listFile.close();

    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(PW_SOURCE_DIR "/bench/http/extract_links.py"),
                                                  listFile.fileName(), scratch + QStringLiteral("/py.jsonl"), root});
    // Ten minutes at most. The script must also exit with 0, since both its speeds and its lists
    // are used below.
    if (!py.waitForFinished(600000) || py.exitCode() != 0) {
        std::fprintf(stderr, "python baseline failed: %s\n", py.readAllStandardError().constData());
        return 0;
    }
    // The script prints two numbers with one blank between them, html.parser's speed and then
    // lxml's. A missing number becomes 0 here rather than an out-of-range access.
    const QList<QByteArray> speeds = py.readAllStandardOutput().trimmed().split(' ');
    const double pyMBs = speeds.value(0).toDouble();
    const double lxmlMBs = speeds.value(1).toDouble();

    // The fastest of three passes counts, as the one least disturbed by other load. The start
    // value is larger than any real time, so the first pass always replaces it.
    double best = 1e100;
    for (int pass = 0; pass < 3; ++pass) {
        QElapsedTimer t;
        t.start();
        qsizetype n = 0;
        // The sum is tested after the timer has been read, which gives the calls a result that is
        // used. Sizes are never negative, so the message is never printed.
        for (const Page &p : pages)
            n += http::extractPageLinks(p.bytes, QUrl(p.url)).anchors.size();
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
        if (n < 0)
            std::printf("unreachable\n");
    }
    // Bytes per second in units of 10^6: 16,000,000 bytes in 0.1 s give 160 MB/s.
    const double ourMBs = double(total) / best / 1e6;

    // The tree build the extractor replaced, for scale and as the yardstick
    // of its lists.
    double gumboBest = 1e100;
    // Two passes are enough for a figure given for scale; no goal hangs on it.
    for (int pass = 0; pass < 2; ++pass) {
        QElapsedTimer t;
        t.start();
        qsizetype n = 0;
        for (const Page &p : pages)
            n += http::reference::gumboPageLinks(p.bytes, QUrl(p.url)).anchors.size();
        gumboBest = std::min(gumboBest, double(t.nsecsElapsed()) / 1e9);
        if (n < 0)
            std::printf("unreachable\n");
    }
    const double gumboMBs = double(total) / gumboBest / 1e6;
    int treeSame = 0;

    QFile pyOut(scratch + QStringLiteral("/py.jsonl"));
    if (!pyOut.open(QIODevice::ReadOnly))
        return 0;
    int rawSame = 0, resolvedSame = 0, i = 0, shown = 0;
    qsizetype entries = 0;
    // Untimed. Each page is extracted again with the links as written and with the links expanded,
    // because the script's line holds both forms: "a" and "i" as written, "ra" and "ri" after
    // urljoin.
    for (const Page &p : pages) {
        const QJsonObject o = QJsonDocument::fromJson(pyOut.readLine()).object();
        const http::PageLinks raw = http::extractPageLinks(p.bytes, QUrl(p.url), false);
        const http::PageLinks res = http::extractPageLinks(p.bytes, QUrl(p.url), true);
        const http::PageLinks tree = http::reference::gumboPageLinks(p.bytes, QUrl(p.url), true);
        // The comparison is of whole lists, so order and repeated entries count, not just which
        // links were found.
        if (res.anchors == tree.anchors && res.images == tree.images)
            ++treeSame;
        else
            std::printf("  lists differ from the gumbo tree build: %s\n", qPrintable(p.path));
        entries += raw.anchors.size() + raw.images.size();
        if (raw.anchors == toList(o[QStringLiteral("a")]) && raw.images == toList(o[QStringLiteral("i")]))
            ++rawSame;
        else if (i < 3) {
            std::printf("  lists differ: %s\n", qPrintable(p.path));
            ++i;
        }
        const QStringList ra = toList(o[QStringLiteral("ra")]), ri = toList(o[QStringLiteral("ri")]);
        if (res.anchors == ra && res.images == ri) {
            ++resolvedSame;
        } else if (shown < 3) {
            // Shows the list that is at fault for the mismatch: the images when the anchors agree,
            // otherwise the anchors.
            const QStringList &ours = res.anchors == ra ? res.images : res.anchors;
            const QStringList &theirs = res.anchors == ra ? ri : ra;
            // Only the first differing entry of a page is shown, and three pages at most. Lists
            // that differ in length alone have no such entry, so they print nothing and use up
            // none of the three.
            for (qsizetype k = 0; k < std::min(ours.size(), theirs.size()); ++k)
                if (ours[k] != theirs[k]) {
                    std::printf("  after expansion: %s vs urljoin %s\n", qPrintable(ours[k]), qPrintable(theirs[k]));
                    ++shown;
                    break;
                }
        }
    }
    std::printf("extraction: %lld pages, %.1f MB, %lld entries\n", qlonglong(pages.size()), double(total) / 1e6,
                qlonglong(entries));
    std::printf("  same lists as html.parser: %d/%lld pages as written, %d/%lld after expansion (urljoin)\n", rawSame,
                qlonglong(pages.size()), resolvedSame, qlonglong(pages.size()));
    std::printf("  same lists as the gumbo tree build: %d/%lld pages\n", treeSame, qlonglong(pages.size()));
    std::printf("  ours %.1f MB/s, html.parser %.1f MB/s, lxml %.1f MB/s, gumbo tree build %.1f MB/s\n", ourMBs, pyMBs,
                lxmlMBs, gumboMBs);
    std::printf("RATIO extraction speed (ours / html.parser): %.2fx (goal >= 5x)\n", ourMBs / pyMBs);
    std::printf("RATIO extraction speed (ours / lxml): %.2fx (goal > 15x)\n", ourMBs / lxmlMBs);
    return ourMBs / pyMBs;
}

// Pages of one shape, about bytes long.
QByteArray shapedPage(const char *shape, qint64 bytes)
{
    QByteArray page;
    page.reserve(bytes + 64);
    const QByteArray s(shape);
    if (s == "plain tag-heavy") {
        for (int i = 0; page.size() < bytes; ++i)
            page += "<div class=item><a href=\"/p/" + QByteArray::number(i) + ".html\">link</a> <span>t</span>"
                    "<img src=\"i.gif\"></div>\n";
    } else if (s == "deep svg, stray end tags") {
        page = "<svg>";
        // A "<g>" and a "</x>" take 7 bytes together, so 1 MiB holds 149,796 of each. All the
        // elements are open before the first end tag comes, and no end tag matches any of them: a
        // parser that searches its whole stack for each one takes quadratic time.
        const qint64 k = bytes / 7;
        for (qint64 i = 0; i < k; ++i)
            page += "<g>";
        for (qint64 i = 0; i < k; ++i)
            page += "</x>";
    } else if (s == "foreignObject, stray end tags") {
        page = "<svg><foreignObject>";
        // The same with 9 bytes a pair, "<div>" and "</x>": 116,508 of each in 1 MiB, this time as
        // HTML elements inside foreign content.
        const qint64 k = bytes / 9;
        for (qint64 i = 0; i < k; ++i)
            page += "<div>";
        for (qint64 i = 0; i < k; ++i)
            page += "</x>";
    } else if (s == "deep g") {
        page = "<svg>";
        while (page.size() < bytes)
            page += "<g>";
    } else if (s == "many entities") {
        // Mixes the forms a reference can take: named, hexadecimal and decimal, with and without
        // the semicolon, a name that begins with another name (notin and not), and one that runs
        // straight into a letter.
        while (page.size() < bytes)
            page += "<a href=\"?a=1&amp;b=2&lt;&#x41;&notin;&copy&#169;&frac12x&NotEqualTilde;\">";
    }
    // Each shape ends in a link, also those with none of their own. secondsToList relies on it: an
    // empty anchor list there would mean the end of the page was not reached.
    page += "<a href=\"end.html\">";
    return page;
}

// Seconds for the fastest of the passes. The page is built by the caller, so making it is not
// timed; the address only serves as a base and is not fetched.
double secondsToList(const QByteArray &page, int passes)
{
    double best = 1e100;
    for (int pass = 0; pass < passes; ++pass) {
        QElapsedTimer t;
        t.start();
        const http::PageLinks l = http::extractPageLinks(page, QUrl(QStringLiteral("http://shape.test/")));
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
        if (l.anchors.isEmpty())
            std::printf("unreachable\n");
    }
    return best;
}

// Every page shape must cost time linear in its size: 8 units against 1,
// and hostile shapes per megabyte against plain tag-heavy pages.
bool scaling(bool smoke)
{
    // The plain shape must stay first: its cost per megabyte is the yardstick for those after it,
    // and the test against shapes[0] leaves it out of the comparison with itself.
    const char *shapes[] = {"plain tag-heavy", "deep svg, stray end tags", "foreignObject, stray end tags", "deep g",
                            "many entities"};
    const qint64 unit = smoke ? 64 * 1024 : 1024 * 1024;
    const int passes = smoke ? 1 : 5;
    double plainPerMB = 0;
    bool ok = true;
    std::printf("scaling: %s units of 1, 2, 4, 8\n", smoke ? "64 KB" : "1 MB");
    for (const char *shape : shapes) {
        double t[4];
        // unit << i gives 1, 2, 4 and 8 units.
        for (int i = 0; i < 4; ++i)
            t[i] = secondsToList(shapedPage(shape, unit << i), passes);
        // Taken from the largest run, where fixed costs weigh least. With a 1 MiB unit that is
        // 8.39 MB, so 83.9 ms would be 10 ms per MB.
        const double perMB = t[3] / (8.0 * double(unit) / 1e6);
        if (plainPerMB == 0)
            plainPerMB = perMB;
        // Linear work gives about 8 and quadratic work about 64; the bound of 9 leaves a little
        // room for noise.
        const double growth = t[3] / t[0];
        const double vsPlain = perMB / plainPerMB;
        std::printf("  %-30s %8.2f %8.2f %8.2f %8.2f ms\n", shape, t[0] * 1e3, t[1] * 1e3, t[2] * 1e3, t[3] * 1e3);
        std::printf("RATIO scaling %s (8 units / 1 unit): %.2f (goal < 9)\n", shape, growth);
        if (std::strcmp(shape, shapes[0]) != 0)
            std::printf("RATIO cost per MB %s / plain tag-heavy: %.2f (goal < 5)\n", shape, vsPlain);
        // One miss settles the result, but the remaining shapes are still measured and printed.
        // For the plain shape vsPlain is 1, so only its growth can fail.
        ok = ok && growth < 9 && vsPlain < 5;
    }
    return ok;
}

// Mean milliseconds per fetch with one engine used for all of them. Clearing the lists and ending
// the connection lie inside the timing, as part of what a fetch through the engine costs.
double engineLoop(const QStringList &urls, int fetches)
{
    clsHTTPEngine engine;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < fetches; ++i) {
        // Emptied before each fetch so that entries do not pile up from page to page.
        engine.AnchorListBox->clear();
        engine.ImageFileListBox->clear();
        // Must be reset before connecting: left true by the previous fetch, it would end the wait
        // below at once.
        engine.GetComplete = false;
        engine.setURL(urls[i % urls.size()]);
        // The wait ends on success or on an error number; with GetComplete alone, a failed fetch
        // would give it nothing to end on.
        if (engine.ConnectToServer())
            web::FetchWait([&] { return engine.GetComplete || engine.ErrNumber != 0; });
        // A failure is reported but the loop goes on, and its time stays in the mean.
        if (!engine.GetComplete)
            std::fprintf(stderr, "engine fetch %d failed: %d\n", i, engine.ErrNumber);
        engine.EndConnectToServer();
    }
    return double(t.nsecsElapsed()) / 1e6 / fetches;
}

// With extract on, the loop also makes the page's lists, so that the
// difference to the engine is the engine's own machinery.
double bareLoop(const QStringList &urls, int fetches, bool extract)
{
    // One manager for the whole loop, so that connections can be reused between fetches. The proxy
    // is switched off so that a system setting cannot come between the loop and the loopback
    // server.
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < fetches; ++i) {
        QNetworkReply *r = nam.get(QNetworkRequest(QUrl(urls[i % urls.size()])));
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = r->readAll();
        if (body.isEmpty())
            std::fprintf(stderr, "bare fetch %d failed\n", i);
        // With extract off the call is skipped altogether. With it on, the comparison is never
        // true and is there to use the result.
        if (extract && http::extractPageLinks(body, r->url()).anchors.size() < 0)
            std::fprintf(stderr, "unreachable\n");
        r->deleteLater();
    }
    return double(t.nsecsElapsed()) / 1e6 / fetches;
}

// Returns the engine's time over the bare GET's, or 0 when the local server did not start, which
// main counts as a failure.
double fetching(const QList<Page> &pages, int fetches, const QString &scratch)
{
    const QString www = scratch + QStringLiteral("/www");
    QDir().mkpath(www);
    HttpPeer peer(www);
    if (!peer.ok())
        return 0;
    QStringList urls;
    // Ten pages at most, fewer from a small corpus; the loops go round them as often as needed.
    for (int i = 0; i < std::min<qsizetype>(10, pages.size()); ++i) {
        const QString name = QStringLiteral("p%1.html").arg(i);
        peer.put(name, pages[i].bytes);
        urls << peer.url(QStringLiteral("/files/") + name);
    }
    // Twenty fetches each that are not counted, so that first-use costs fall outside the measured
    // rounds.
    bareLoop(urls, 20, false);
    engineLoop(urls, 20);
    double bare = 1e100, bareLists = 1e100, ours = 1e100;
    // The three loops take turns and each keeps its best round, so a slow spell of the machine
    // does not fall on just one of them.
    for (int round = 0; round < 4; ++round) {
        bare = std::min(bare, bareLoop(urls, fetches, false));
        bareLists = std::min(bareLists, bareLoop(urls, fetches, true));
        ours = std::min(ours, engineLoop(urls, fetches));
    }
    qint64 bytes = 0;
    for (int i = 0; i < urls.size(); ++i)
        bytes += pages[i].bytes.size();
    std::printf("fetching: %d sequential fetches of %lld loopback pages (%.0f KB each on average)\n", fetches,
                qlonglong(urls.size()), double(bytes) / double(urls.size()) / 1024);
    std::printf("  engine %.3f ms/fetch, bare GET %.3f ms/fetch, bare GET + lists %.3f ms/fetch\n", ours, bare,
                bareLists);
    // 1.2 ms against 1.0 ms gives a ratio of 1.20, printed as 20% added.
    std::printf("RATIO fetch time (engine / bare GET): %.2f (engine adds %.0f%%; goal < 20%%)\n", ours / bare,
                (ours / bare - 1) * 100);
    std::printf("RATIO fetch time (engine / bare GET + same lists): %.2f (engine machinery adds %.0f%%)\n",
                ours / bareLists, (ours / bareLists - 1) * 100);
    return ours / bare;
}

// field includes its colon, as in "VmRSS:". The kernel gives the value in kB, so a line with 20480
// kB returns 20. An unreadable file or an unknown field returns 0.
double residentMB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// One fetch through the engine of a page that never ends, sent as fast as
// loopback carries it. Run in a process of its own (--endless-body), so
// that its peak resident memory is the fetch's and not the rest of the
// benchmark's.
int endlessBody(const QString &scratch)
{
    HttpPeer peer(scratch);
    if (!peer.ok())
        return 1;
    clsHTTPEngine engine;
    // For the printout only; the goal below applies to the whole peak, with this part included.
    const double before = residentMB("VmRSS:");
    QElapsedTimer t;
    t.start();
    engine.setURL(peer.url(QStringLiteral("/endless/bench")));
    if (engine.ConnectToServer())
        web::FetchWait([&] { return engine.GetComplete || engine.ErrNumber != 0; });
    // Read before the connection is ended, so that the tear-down is not counted.
    const double ms = double(t.nsecsElapsed()) / 1e6;
    engine.EndConnectToServer();
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB: 65536 is 64 MB, which already misses the goal.
    const double peak = double(usage.ru_maxrss) / 1024;
    std::printf("endless body: error %d after %.0f ms; peak resident memory %.1f MB (%.1f MB before the fetch)\n",
                engine.ErrNumber, ms, peak, before);
    std::printf("RATIO endless body peak resident memory: %.1f MB (goal < 64 MB)\n", peak);
    std::printf("RATIO endless body time to the size error: %.0f ms (goal < 1000 ms)\n", ms);
    // Exit code 0 needs all three: the fetch stopped with error 40, memory stayed under 64 MB, and
    // it took less than a second. The parent sees nothing but this code.
    return engine.ErrNumber == 40 && peak < 64 && ms < 1000 ? 0 : 1;
}

bool endlessBodyInItsOwnProcess()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--endless-body")});
    // A child still running after a minute is killed, then waited for so that it is gone before
    // its QProcess is destroyed. Its exit is then not a normal one, and the result is false.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
    }
    std::fputs(child.readAllStandardOutput().constData(), stdout);
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QApplication is made, which picks its platform then; no display is
    // needed this way.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PW_SOURCE_DIR"))
        qputenv("PW_SOURCE_DIR", PW_SOURCE_DIR);
    QApplication app(argc, argv);
    const bool smoke = app.arguments().contains(QStringLiteral("--smoke"));
    // Handled before the allocator settings below, so the child's peak is measured with glibc's
    // defaults.
    if (app.arguments().contains(QStringLiteral("--endless-body"))) {
        QTemporaryDir www;
        return endlessBody(www.path());
    }
    // From here on, memory a pass frees is what the next pass gets, whatever
    // ran before. Left to itself glibc raises its mmap threshold as big blocks
    // are freed, up to 32 MiB: after the other shapes the 1 MB runs of "deep
    // g" (whose stack of open elements is four times the page) reused heap
    // memory with no page faults, while the blocks of its 8 MB run above that
    // bound were mapped afresh and faulted in on every pass (0 against 8,200
    // faults a pass). That read as 11x for 8 units against 1 here, and 8.4x
    // in a process of its own, where both sizes fault in all they touch.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    // Free memory at the top of the heap goes back to the system only beyond 1 GiB, so it stays
    // mapped between passes.
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    // --scaling-only runs the page shapes alone.
    if (app.arguments().contains(QStringLiteral("--scaling-only")))
        return scaling(smoke) ? 0 : 1;
    const bool endlessOk = endlessBodyInItsOwnProcess();
    const QString root = QStringLiteral("/usr/share/doc/python3/html");
    const qint64 budget = smoke ? 200000 : 16000000;

    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // A directory is listed in no fixed order; sorting makes the budget below pick the same pages
    // every time.
    files.sort();
    QList<Page> pages;
    qint64 total = 0;
    for (const QString &f : files) {
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        Page p{f, QStringLiteral("http://docs.test/") + f.mid(root.size() + 1), file.readAll()};
        total += p.bytes.size();
        pages << p;
        // Tested after the page is added, so the page that crosses the budget is kept and the
        // corpus ends slightly above it.
        if (total > budget)
            break;
    }
    if (pages.isEmpty()) {
        std::printf("no HTML corpus under %s (package python3-doc)\n", qPrintable(root));
        return 1;
    }
    QTemporaryDir scratch;
    // --fetch-only leaves out the extraction part, to profile fetches alone.
    const double x = app.arguments().contains(QStringLiteral("--fetch-only")) ? 1 : extraction(pages, root, scratch.path());
    // The scaling goals are only printed here; they decide the exit code under --scaling-only.
    if (!app.arguments().contains(QStringLiteral("--fetch-only")))
        scaling(smoke);
    const double f = fetching(pages, smoke ? 20 : 500, scratch.path());
    // For extraction and fetching, 0 means that they could be measured, not that their goals were
    // met. The endless body must meet its goals.
    return (x > 0 && f > 0 && endlessOk) ? 0 : 1;
}
