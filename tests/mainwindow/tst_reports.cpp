// The site report and the results log's printout and file, from the real
// main window over a fixture database, printed to PDF and read back with
// poppler: texts, columns, page breaks, headings, failures.
#include "ReportFixture.h"

#include "core/modCommonFunctions.h"
#include "mainwindow/frmSiteReport.h"
#include "platform/grid/DataGrid.h"
#include "platform/runtime/DateFormats.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/PrinterSetupDialog.h"
#include "platform/runtime/TextBox.h"
#include "platform/runtime/VbError.h"
#include "support/PdfText.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QTest>

using namespace vb;
using pdftext::Word;

namespace {

constexpr double kMargin = 360; // the printer's quarter-inch margins, twips
const QString kUni = QStringLiteral("Ärger & Söhne – Ünïcødé ✓");
const QString kQuoted = QStringLiteral("Say \"Hi\" & Co");
// Sites in the report's order (SiteID ascending, letter case ignored).
const QStringList kOrder = {QStringLiteral("Empty Fields"), QStringLiteral("Many Links"), QStringLiteral("No Links"),
                            kQuoted, kUni};
// In printed order from top to bottom, which emptyFieldsKeepTheirRows() needs when it measures the
// distance from each label to the next. Most labels are several words in the PDF and are therefore
// looked up with findPhrase().
const QStringList kLabels = {"Site Title:", "Site Description:", "Home Page URL:", "Link Page URL:", "Image File:",
                             "Webmaster:", "E-mail Address:", "E-mail Sender:", "E-mail Signature:",
                             "Text Link HTML:", "Image Link HTML:", "Special Instructions:"};

// Makes distinct words of equal length, such as "desc01 desc02", so that each can be counted by
// itself in the PDF and the length is known: 40 words of six characters with 39 blanks make 279.
// The numbers are padded to two digits, so n should stay below 100.
QString words(const QString &stem, int n)
{
    QStringList w;
    for (int i = 1; i <= n; ++i)
        w << QStringLiteral("%1%2").arg(stem).arg(i, 2, 10, QLatin1Char('0'));
    return w.join(u' ');
}

const QString kNarrowTitle = QString(40, u'l');                                // 28 fit the column
const QString kWideTitle = QString(28, u'W');                                  // 28 do not
const QString kNarrowHome = QStringLiteral("http://") + QString(43, u'i');     // 50 characters
const QString kUniTitle = QStringLiteral("Café Ünïcødé ✓ Ελληνικά");

// Fields missing from the map are not set at all, which is how "Empty Fields" comes to have
// nothing but its SiteID.
void addSite(dao::Database &db, const QString &id, const QMap<QString, QString> &fields)
{
    dao::Recordset s = db.OpenRecordset(QStringLiteral("tblSites"));
    s.AddNew();
    s.setValue(QStringLiteral("SiteID"), id);
    for (auto it = fields.begin(); it != fields.end(); ++it)
        s.setValue(it.key(), it.value());
    s.Update();
    s.Close();
}

// An invalid QVariant, the default, leaves its column unset, so the stored value is Null and not
// an empty text. The caller keeps the recordset open over many links and closes it itself.
void addLink(dao::Recordset &l, const QString &site, const QVariant &title, const QVariant &home = {},
             const QVariant &page = {}, const QVariant &mail = {}, int status = 1)
{
    l.AddNew();
    l.setValue(QStringLiteral("SiteName"), site);
    l.setValue(QStringLiteral("Status"), status);
    if (title.isValid())
        l.setValue(QStringLiteral("Title"), title);
    if (home.isValid())
        l.setValue(QStringLiteral("HomePage"), home);
    if (page.isValid())
        l.setValue(QStringLiteral("LinkPage"), page);
    if (mail.isValid())
        l.setValue(QStringLiteral("Email"), mail);
    l.Update();
}

void buildDatabase()
{
    dao::Workspace ws;
    dao::Database db = reportfixture::freshProgramFolder(ws);
    // The values of this site reach the special cases of the layout: a description long enough to
    // wrap, a signature of three lines, and HTML with an entity, a percent sign and an & before a
    // letter, all of which must come out literally.
    addSite(db, kUni,
            {{"SiteName", QStringLiteral("Gärtnerei Müller – Blumen & Pflanzen für Sie")},
             {"SiteDescription", words(QStringLiteral("desc"), 35)},
             {"HomePage", QStringLiteral("http://www.ärger.example/")},
             {"LinkPage", QStringLiteral("http://www.ärger.example/links.htm")},
             {"ImageFile", QStringLiteral("http://www.ärger.example/banner.gif")},
             {"FullName", QStringLiteral("Jürgen Ärger")},
             {"Email", QStringLiteral("info@aerger.example")},
             {"Sender", QStringLiteral("Jürgen <info@aerger.example>")},
             {"SignatureBlock", QStringLiteral("Jürgen Ärger\r\nGärtnerei\r\nhttp://www.ärger.example/")},
             {"LinkHTML", QStringLiteral("<a href=\"http://www.aerger.example/\">Ärger &amp; Söhne</a>")},
             {"GraphicHTML", QStringLiteral("<img src=\"banner.gif\" alt=\"%s &Print\">")},
             {"SpecialText", words(QStringLiteral("instr"), 30)}});
    // The sites are inserted in another order than kOrder, with the last one first, so the order
    // in the report has to come from sorting.
    addSite(db, QStringLiteral("Empty Fields"), {});
    addSite(db, QStringLiteral("No Links"), {{"SiteName", QStringLiteral("Nothing here")}});
    addSite(db, QStringLiteral("Many Links"), {{"SiteName", QStringLiteral("Plenty")}});
    addSite(db, kQuoted, {{"SiteName", QStringLiteral("Quoted")}});
    dao::Recordset l = db.OpenRecordset(QStringLiteral("tblLinkList"));
    addLink(l, kUni, kNarrowTitle, kNarrowHome, QStringLiteral("http://narrow.example/links.htm"),
            QStringLiteral("narrow@example.org"));
    // W and M are the broad letters, so these texts pass their column's width well before the
    // number of characters that narrow letters reach.
    addLink(l, kUni, kWideTitle, QString(50, u'M'), QString(50, u'W'), QString(28, u'W'), 5);
    addLink(l, kUni, kUniTitle, QStringLiteral("http://ünïcødé.example/"), {}, {}, 0);
    addLink(l, kUni, {}, {}, {}, {}, 3); // every text Null
    // Inserted from 150 down to 1, so ascending rows in the print prove a sort by title. i % 6
    // gives each status from 0 to 5 to 25 links; all 150 are expected, so the report must not
    // filter by status.
    for (int i = 150; i >= 1; --i)
        addLink(l, QStringLiteral("Many Links"), QStringLiteral("Row%1").arg(i, 3, 10, QLatin1Char('0')),
                QStringLiteral("http://row%1.example/").arg(i), {}, {}, i % 6);
    addLink(l, kQuoted, QStringLiteral("Quoted partner"), QStringLiteral("http://quoted.example/"));
    l.Close();
    db.Close();
    ws.Close();
}

// Throws on one printed text, as a printer that fails halfway would.
struct FailOn : prn::Recorder {
    QString target;
    // Compares the whole drawn text, so it strikes at one exact cell. The exception passes through
    // the printing code while its document is open.
    void text(const prn::DrawnText &t) override
    {
        if (t.text == target)
            throw VbError(err::PrinterError);
    }
    void rule(const prn::DrawnRule &) override {}
    void documentEnded(int, int, bool) override {}
};

// The last word of the first place where the words of phrase stand in a
// row on one line.
const Word *findPhrase(const pdftext::Document &d, const QString &phrase)
{
    // "Home Page URL:" becomes three words that must follow each other within 20 twips of the same
    // height; the result is then "URL:", whose right edge is the end of the label. Returns null
    // when the phrase does not occur. The page is not compared, so a phrase on several pages gives
    // the first.
    const QStringList parts = phrase.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + parts.size() <= d.words.size(); ++i) {
        bool all = true;
        for (qsizetype k = 0; k < parts.size() && all; ++k)
            all = d.words[i + k].text == parts[k] && qAbs(d.words[i + k].yMin - d.words[i].yMin) < 20;
        if (all)
            return &d.words[i + parts.size() - 1];
    }
    return nullptr;
}

// PDF positions count from the edge of the paper, the printing code's from the printable area. A
// word at 1080 on the paper is at 720 for the printer.
double twX(const Word &w) { return w.xMin - kMargin; }
double twY(const Word &w) { return w.yMin - kMargin; }

} // namespace

// Each test starts the real program through start(), prints into m_dir and reads the PDF back. The
// positions are in twips, 1440 to the inch, and the tolerances allow for rounding and for the
// space around glyphs.
class tst_Reports : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void oneSiteLayout();
    void cutAndWrappedValues();
    void allSitesOneDocument_data();
    void allSitesOneDocument();
    void mainWindowViewDoesNotMove();
    void siteWithoutLinks();
    void emptyFieldsKeepTheirRows();
    void threePagesOfLinks();
    void nameLookup_data();
    void nameLookup();
    void failuresEndTheJob_data();
    void failuresEndTheJob();
    void choiceDialog();
    void printSetupFromTheFileMenu();
    void logPrintout();
    void logOverSeveralPages();
    void emptyLogPrintsTheTitle();
    void logSavedTwiceAppends();
    void logSaveRefused_data();
    void logSaveRefused();

private:
    QList<pdftext::Document> documents() const;
    frmMain *start();
    reportfixture::Program m_program;
    QString m_dir;
};

// The database has to be in the program folder before a test calls start(), and the PDF target is
// set again each time because single tests point the printer elsewhere.
void tst_Reports::init()
{
    buildDatabase();
    m_program.init();
    m_dir = testsupport::freshDir(QStringLiteral("pdf"));
    prn::PrintToPdf(m_dir + QStringLiteral("/doc-%1.pdf"));
    prn::Printer().setRecorder(nullptr);
}

void tst_Reports::cleanup()
{
    // Recorders are local variables of their tests. A failed check returns before the test
    // detaches its recorder, and the printer would then keep a pointer to an object that is gone.
    prn::Printer().setRecorder(nullptr);
    m_program.cleanup();
}

// "Many Links" is the current site in every test here, so a report on another site also shows that
// it does not depend on the site in view.
frmMain *tst_Reports::start()
{
    reportfixture::setting("General", "Site", QStringLiteral("Many Links"));
    Main();
    return m_program.main();
}

// Counts upwards from 1 and stops at the first missing number, so it gives an empty list when
// nothing was printed. It sees only files named doc-N.pdf in m_dir and reads them anew on each
// call.
QList<pdftext::Document> tst_Reports::documents() const
{
    QList<pdftext::Document> out;
    for (int n = 1; QFile::exists(m_dir + QStringLiteral("/doc-%1.pdf").arg(n)); ++n)
        out << pdftext::read(m_dir + QStringLiteral("/doc-%1.pdf").arg(n));
    return out;
}

void tst_Reports::oneSiteLayout()
{
    frmMain *w = start();
    QVERIFY(w);
    w->SiteReport(kUni);
    const auto docs = documents();
    QCOMPARE(docs.size(), 1);
    const pdftext::Document &d = docs[0];
    QCOMPARE(d.pages(), 1);
    const QStringList lines = d.lines(1);
    QCOMPARE(lines.value(0), QStringLiteral("Site Report"));
    QCOMPARE(lines.value(1), kUni);

    prn::PrintSurface &p = prn::Printer();
    // The title is centred on the printable width, near the top.
    const Word *title = d.find(QStringLiteral("Site"));
    const Word *report = d.find(QStringLiteral("Report"));
    // The middle of the title lies halfway between the left edge of "Site" and the right edge of
    // "Report". On a printable width of 11520 twips it should be near 5760.
    QVERIFY(qAbs((twX(*title) + report->xMax - kMargin) / 2 - p.ScaleWidth() / 2.0) < 120);
    QVERIFY(qAbs(twY(*title) - 1080) < 80);
    // The site's name at 1.5 inches.
    QVERIFY(qAbs(twX(*d.find(QStringLiteral("Ärger"))) - 2160) < 40);

    // Every label ends at 2.5 inches; its value starts there.
    p.setFontName(QStringLiteral("Arial"));
    p.setFontSize(9);
    p.setFontBold(true);
    // The label ends one blank before the value's column, so the blank must be measured in the
    // label's own font, set just above. With a blank of 50 twips the last letter ends at 3550 and
    // the value starts at 3600.
    const int blank = p.TextWidth(QStringLiteral(" "));
    for (const QString &label : kLabels) {
        const Word *end = findPhrase(d, label);
        QVERIFY2(end, qPrintable(label));
        QVERIFY2(qAbs(end->xMax - kMargin + blank - 3600) < 40, qPrintable(label));
    }
    const Word *value = d.find(QStringLiteral("Gärtnerei"));
    QVERIFY(qAbs(twX(*value) - 3600) < 40);
    QCOMPARE(value->yMin, d.find(QStringLiteral("Title:"))->yMin);

    // Column headings: bold, at the column positions, underlined by rules.
    p.setFontSize(8);
    // The heading's weight is judged by its width: it has to be nearer to the bold measure than to
    // the plain one. The check that the two differ by more than 10 twips makes sure that the fonts
    // can be told apart at all.
    const int boldTitle = p.TextWidth(QStringLiteral("Title"));
    p.setFontBold(false);
    const int plainTitle = p.TextWidth(QStringLiteral("Title"));
    QVERIFY(boldTitle - plainTitle > 10);
    const Word *heading = nullptr;
    // The label "Title:" is a different word because of its colon, and the position at 720
    // excludes a "Title" elsewhere on the page.
    for (const Word &word : d.words)
        if (word.text == QLatin1String("Title") && qAbs(twX(word) - 720) < 40)
            heading = &word;
    QVERIFY(heading);
    QVERIFY(qAbs(heading->width() - boldTitle) < qAbs(heading->width() - plainTitle));
    // Left edges of the other three columns in twips: 2, 4.1 and 6.25 inches. The comparison with
    // the height of "Title" ties the words to the heading row.
    const QList<std::pair<QString, int>> columns = {{"Home", 2880}, {"Link", 5904}, {"Email", 9000}};
    for (const auto &[text, x] : columns) {
        bool found = false;
        for (const Word &word : d.words)
            found = found || (word.text == text && qAbs(word.yMin - heading->yMin) < 20 && qAbs(twX(word) - x) < 40);
        QVERIFY2(found, qPrintable(text));
    }

    // Links in title order: the Null link first, then the narrow, the
    // wide and the non-ASCII one; each text in its column.
    const Word *narrow = d.find(kNarrowTitle.left(28));
    QVERIFY2(narrow, "the first 28 characters of a long title");
    QVERIFY(qAbs(twX(*narrow) - 720) < 40);
    // The home page is cut as the title is: 38 of its 50 characters are printed.
    QVERIFY(d.find(kNarrowHome.left(38)));
    QVERIFY(qAbs(twX(*d.find(kNarrowHome.left(38))) - 2880) < 40);
    QVERIFY(d.find(QStringLiteral("narrow@example.org")));
    QVERIFY(d.lines(1).contains(kUniTitle + QStringLiteral(" http://ünïcødé.example/")));

    // The footer: today's long date at 0.5 in and the counter ending at 7.5 in.
    const QString date = FormatDate(QDateTime::currentDateTime(), QStringLiteral("Long Date"));
    QVERIFY(d.lines(1).contains(date + QStringLiteral(" Page No: 1")));
    const Word *counter = nullptr;
    // A "1" may occur more than once, so the loop keeps the last one below the headings, which is
    // the counter in the footer. It is right-aligned, hence the check of its right edge.
    for (const Word &word : d.words)
        if (word.text == QLatin1String("1") && word.yMin > heading->yMin)
            counter = &word;
    QVERIFY(counter);
    QVERIFY(qAbs(counter->xMax - kMargin - 10800) < 40);
    QVERIFY(qAbs(twY(*counter) - 14400) < 60);
    QVERIFY(qAbs(twX(*d.find(date.section(u' ', 0, 0))) - 720) < 40);
    QCOMPARE(Screen::mousePointer(), int(vbDefault));
    QVERIFY(m_program.dialogs->shown().isEmpty());

    // Looked at as an image too (kept under the scratch folder).
    QVERIFY(!pdftext::renderPages(m_dir + QStringLiteral("/doc-1.pdf"), testsupport::scratchDir() + QStringLiteral("/one-site")).isEmpty());
}

void tst_Reports::cutAndWrappedValues()
{
    frmMain *w = start();
    w->SiteReport(kUni);
    // value(0) gives an empty document when nothing was printed, so d.ok has to be checked before
    // the page sizes are read.
    const pdftext::Document d = documents().value(0);
    QVERIFY(d.ok);
    const double right = d.pageWidths[0] - kMargin;
    // Nothing crosses the right edge of the printable area, and no link
    // text reaches into the column to its right.
    for (const Word &word : d.words)
        QVERIFY2(word.xMax <= right + 10, qPrintable(word.text));
    // Start of each column and start of the next one. The last column ends at 11520, eight inches
    // from the left margin.
    const QList<std::pair<int, int>> columns = {{720, 2880}, {2880, 5904}, {5904, 9000}, {9000, 11520}};
    const Word *wide = nullptr;
    // Other columns of the same link also begin with W, so the position at 720 is needed to find
    // the title.
    for (const Word &word : d.words)
        if (word.text.startsWith(QLatin1String("WWW")) && qAbs(twX(word) - 720) < 40)
            wide = &word;
    QVERIFY(wide);
    for (const Word &word : d.words) {
        if (qAbs(word.yMin - wide->yMin) > 20)
            continue;
        for (const auto &[from, to] : columns)
            if (qAbs(twX(word) - from) < 40)
                QVERIFY2(word.xMax - kMargin <= to, qPrintable(word.text));
    }
    // Fewer than 28 letters are left, while the narrow title keeps all 28: the text is cut by
    // count and, where that is still too wide, by width.
    QVERIFY(wide->text.size() < 28);
    // A long description wraps below itself: every word is printed once,
    // each line starting at 2.5 inches.
    for (int i = 1; i <= 35; ++i) {
        const QString t = QStringLiteral("desc%1").arg(i, 2, 10, QLatin1Char('0'));
        int seen = 0;
        for (const Word &word : d.words)
            seen += word.text == t;
        QCOMPARE(seen, 1);
    }
    const Word *first = d.find(QStringLiteral("desc01"));
    const Word *last = d.find(QStringLiteral("desc35"));
    QVERIFY(last->yMin > first->yMin);
    // Signature lines each start at 2.5 inches; HTML is printed as it stands.
    for (const QString &t : {QStringLiteral("Gärtnerei"), QStringLiteral("<a"), QStringLiteral("<img")}) {
        bool at = false;
        for (const Word &word : d.words)
            at = at || (word.text == t && qAbs(twX(word) - 3600) < 40);
        QVERIFY2(at, qPrintable(t));
    }
    // The entity is not turned into a plain &, and the & before "Print" is not taken as a
    // mnemonic, which would swallow it.
    QVERIFY(d.find(QStringLiteral("&amp;")));
    QVERIFY(d.find(QStringLiteral("&Print\">")));
}

void tst_Reports::allSitesOneDocument_data()
{
    QTest::addColumn<QString>("file"); // where the printer writes; "%1" numbers its documents
    QTest::newRow("numbered files") << QStringLiteral("doc-%1.pdf");
    QTest::newRow("one file") << QStringLiteral("all.pdf");
}

// A run over all sites is one document, to a printer as to a file: every
// site in SiteID order, each from a new page under the title, its footer
// carrying its number.
void tst_Reports::allSitesOneDocument()
{
    QFETCH(QString, file);
    frmMain *w = start();
    prn::PrintToPdf(m_dir + u'/' + file);
    // Notes the document number of every drawn text and how each document ended, which the
    // finished PDF alone could not tell.
    struct Documents : prn::Recorder {
        QSet<int> drawnIn;
        QList<std::pair<int, bool>> ended;
        void text(const prn::DrawnText &t) override { drawnIn << t.document; }
        void rule(const prn::DrawnRule &) override {}
        void documentEnded(int document, int, bool aborted) override { ended << std::pair{document, aborted}; }
    } recorded;
    // Attached only around the report and detached right after it, since the recorder lives on
    // this function's stack.
    prn::Printer().setRecorder(&recorded);
    w->SiteReport(QString());
    prn::Printer().setRecorder(nullptr);
    QCOMPARE(recorded.ended.size(), 1);
    QVERIFY(!recorded.ended[0].second);
    // Every text went into the one document that ended, so nothing was drawn into a second that
    // was dropped.
    QCOMPARE(recorded.drawnIn, QSet<int>{recorded.ended[0].first});

    // "doc-%1.pdf" becomes "doc-1.pdf". "all.pdf" has no marker, so arg() leaves it as it is and
    // only prints a warning.
    const QString pdf = m_dir + u'/' + file.arg(1);
    QCOMPARE(QDir(m_dir).entryList(QDir::Files), QStringList{QFileInfo(pdf).fileName()});
    const pdftext::Document d = pdftext::read(pdf);
    QVERIFY(d.ok);
    // Only the first page of a site carries the title, so the pages with the title are the starts
    // of the sites: 1, 2, 5, 6 and 7 for this database.
    QList<int> starts;
    for (int page = 1; page <= d.pages(); ++page)
        if (d.lines(page).value(0) == QLatin1String("Site Report"))
            starts << page;
    QCOMPARE(starts.size(), kOrder.size());
    QCOMPARE(starts[0], 1);
    for (int i = 0; i < starts.size(); ++i) {
        QCOMPARE(d.lines(starts[i]).value(1), kOrder[i]);
        // A site runs to the page before the next start, the last one to the end of the document.
        // For "Many Links" (i = 1) that is 5 - 1 = 4, and the number in its footer is 2, the
        // position of the site and not the page.
        const int last = i + 1 < starts.size() ? starts[i + 1] - 1 : d.pages();
        const QStringList lines = d.lines(last);
        QVERIFY2(lines.last().endsWith(QStringLiteral("Page No: %1").arg(i + 1)), qPrintable(lines.last()));
    }
    // The site of three pages keeps them.
    QCOMPARE(starts[2] - starts[1], 3);
    QCOMPARE(gsCurrentSite, QStringLiteral("Many Links"));
}

// Notes the window's recordsets, query parameters and grid row, runs a report over all sites and
// compares. A report that borrowed them without putting them back would leave the grid on other
// links.
void tst_Reports::mainWindowViewDoesNotMove()
{
    frmMain *w = start();
    // The last row but one is neither where a fresh recordset starts nor where a full read ends,
    // so a position that was lost cannot match by chance.
    w->rsLinkList.MoveLast();
    w->rsLinkList.MovePrevious();
    const QByteArray siteMark = w->rsSites.Bookmark();
    const int linkRow = w->rsLinkList.AbsolutePosition();
    const int count = w->rsLinkList.RecordCount();
    const QVariant site = w->qdfLinkList.Parameters(QStringLiteral("Site")).Value();
    const QVariant high = w->qdfLinkList.Parameters(QStringLiteral("StatusHigh")).Value();
    const grid::Bookmark current = w->gridLinkList->bookmark();
    w->SiteReport(QString());
    QCOMPARE(documents().size(), 1);
    // Five sites take a page each, and "Many Links" takes two more, which makes 7.
    QCOMPARE(documents()[0].pages(), int(kOrder.size()) + 2);
    QCOMPARE(w->rsSites.Bookmark(), siteMark);
    QCOMPARE(w->rsLinkList.AbsolutePosition(), linkRow);
    QCOMPARE(w->rsLinkList.RecordCount(), count);
    QCOMPARE(w->qdfLinkList.Parameters(QStringLiteral("Site")).Value(), site);
    QCOMPARE(w->qdfLinkList.Parameters(QStringLiteral("StatusHigh")).Value(), high);
    QCOMPARE(w->gridLinkList->bookmark(), current);
    QCOMPARE(gsCurrentSite, QStringLiteral("Many Links"));
}

void tst_Reports::siteWithoutLinks()
{
    frmMain *w = start();
    w->SiteReport(QStringLiteral("No Links"));
    const pdftext::Document d = documents().value(0);
    QCOMPARE(d.pages(), 1);
    for (const QString &label : kLabels)
        QVERIFY2(findPhrase(d, label), qPrintable(label));
    // No column headings, but the footer.
    QVERIFY(!d.find(QStringLiteral("Title")));
    QVERIFY(!d.find(QStringLiteral("Email")));
    QVERIFY(d.lines(1).last().endsWith(QStringLiteral("Page No: 1")));
    QVERIFY(m_program.dialogs->shown().isEmpty());
}

void tst_Reports::emptyFieldsKeepTheirRows()
{
    frmMain *w = start();
    w->SiteReport(QStringLiteral("Empty Fields"));
    const pdftext::Document d = documents().value(0);
    // Label rows a line and a third apart, whether the value is whole or
    // wrapped: an empty wrapped value still takes its one line.
    QList<double> ys;
    for (const QString &label : kLabels)
        ys << findPhrase(d, label)->yMin;
    prn::PrintSurface &p = prn::Printer();
    p.setFontName(QStringLiteral("Arial"));
    p.setFontSize(9);
    // One and a third line heights. With a height of 210 twips the labels would be 280 apart.
    const double step = p.TextHeight() + p.TextHeight() / 3.0;
    for (int i = 1; i < ys.size(); ++i)
        QVERIFY2(qAbs(ys[i] - ys[i - 1] - step) < 15, qPrintable(QString::number(ys[i] - ys[i - 1])));
    // Nothing but labels between the site line and the footer.
    QCOMPARE(d.lines(1).size(), 2 + kLabels.size() + 1);
}

void tst_Reports::threePagesOfLinks()
{
    frmMain *w = start();
    w->SiteReport(QStringLiteral("Many Links"));
    const pdftext::Document d = documents().value(0);
    QCOMPARE(d.pages(), 3);
    static const QRegularExpression row(QStringLiteral("^Row(\\d{3})$"));
    // Runs on across the pages, so a row that is missing, repeated or out of order at a page break
    // fails at once. After row 150 it stands at 151.
    int expected = 1;
    for (int page = 1; page <= 3; ++page) {
        const QList<Word> ws = d.onPage(page);
        double headingY = -1;
        for (const Word &word : ws)
            if (word.text == QLatin1String("Title") && qAbs(twX(word) - 720) < 40)
                headingY = word.yMin;
        QVERIFY2(headingY >= 0, "headings on every page");
        // On the first page the headings follow the site's details. On the later ones they stand
        // at the top, three quarters of an inch into the printable area.
        if (page > 1)
            QVERIFY(qAbs(headingY - kMargin - 1080) < 60);
        for (const Word &word : ws) {
            const auto m = row.match(word.text);
            if (!m.hasMatch())
                continue;
            QCOMPARE(m.captured(1).toInt(), expected++);
            QVERIFY(qAbs(twX(word) - 720) < 40);
            QVERIFY(word.yMin > headingY);
            QVERIFY(word.yMax <= d.pageHeights[page - 1] - kMargin + 10);
        }
    }
    QCOMPARE(expected, 151);
    // The third page still says 1, because the footer counts sites and this report has only one.
    QVERIFY(d.lines(3).last().endsWith(QStringLiteral("Page No: 1")));
    QVERIFY(pdftext::renderPages(m_dir + QStringLiteral("/doc-1.pdf"), testsupport::scratchDir() + QStringLiteral("/many")).size() == 3);
}

void tst_Reports::nameLookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    // Letter case is ignored here. The last row's name holds quotes and a comparison of its own;
    // taken literally, as it must be, it matches no site.
    QTest::newRow("other letter case") << QStringLiteral("SAY \"HI\" & CO") << true;
    QTest::newRow("quotes and ampersand") << kQuoted << true;
    QTest::newRow("non-ASCII") << kUni << true;
    QTest::newRow("missing") << QStringLiteral("Nope\" Or \"1\"=\"1") << false;
}

void tst_Reports::nameLookup()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    frmMain *w = start();
    w->SiteReport(name);
    const auto docs = documents();
    // A missing site leaves no file, so the lookup has to fail before a document is begun.
    QCOMPARE(docs.size(), found ? 1 : 0);
    if (found) {
        // The name is printed as given.
        QCOMPARE(docs[0].lines(1).value(1), name);
        QVERIFY(m_program.dialogs->shown().isEmpty());
    } else {
        QCOMPARE(m_program.dialogs->shown().size(), 1);
        const ShownDialog &box = m_program.dialogs->shown()[0];
        QCOMPARE(box.text, QStringLiteral("An error occured.  Could not find site ") + name);
        QCOMPARE(box.style, int(vbExclamation));
        QCOMPARE(box.title, App::Title());
    }
    QCOMPARE(Screen::mousePointer(), int(vbDefault));
}

void tst_Reports::failuresEndTheJob_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("failOn");
    // The target folder does not exist, so the PDF cannot be created. The other row prints
    // normally until the fiftieth link of the site. An empty column leaves that part of the set-up
    // as init() made it.
    QTest::newRow("no printer") << QStringLiteral("/nonexistent-folder/doc.pdf") << QString();
    QTest::newRow("printer fails halfway") << QString() << QStringLiteral("Row050");
}

void tst_Reports::failuresEndTheJob()
{
    QFETCH(QString, output);
    QFETCH(QString, failOn);
    frmMain *w = start();
    if (!output.isEmpty())
        prn::PrintToPdf(output);
    FailOn fail;
    fail.target = failOn;
    prn::Printer().setRecorder(&fail);
    // Prepares the answer for the one window that is expected, the error dialog, so that the
    // report can return.
    m_program.dialogs->answerWindow({}); // the error dialog
    w->SiteReport(QStringLiteral("Many Links"));
    QVERIFY(!prn::Printer().documentOpen());
    QCOMPARE(Screen::mousePointer(), int(vbDefault));
    // In the second row pages had already been drawn when the error came, so the unfinished file
    // must have been dropped as well as the job closed.
    QCOMPARE(documents().size(), 0);
    QCOMPARE(m_program.dialogs->shown().size(), 1);
    QCOMPARE(m_program.dialogs->shown()[0].kind, DialogKind::Window);
    const QString log = ReadText(App::PathOf(QStringLiteral("Error.log")));
    // The log has to name the failing procedure and the number of the printer error, in both rows
    // the same.
    QVERIFY(log.contains(QStringLiteral("\"SiteReport\"")));
    QVERIFY(log.contains(QStringLiteral("482")));

    // The next report prints whole.
    prn::Printer().setRecorder(nullptr);
    prn::PrintToPdf(m_dir + QStringLiteral("/doc-%1.pdf"));
    w->SiteReport(QStringLiteral("No Links"));
    // documents() stops at the first gap, so this also shows that the numbering begins with doc-1
    // again after the failed job.
    QCOMPARE(documents().size(), 1);
    QCOMPARE(documents()[0].lines(1).value(0), QStringLiteral("Site Report"));
}

void tst_Reports::choiceDialog()
{
    // Replaces the whole set of commands before start(), so the report's menu item is enabled and
    // the link test from the common set-up is not installed.
    MainCommands c;
    c.siteReport = [](QWidget *owner) { frmSiteReport::showModal(qobject_cast<frmMain *>(owner)); };
    setMainCommands(c);
    frmMain *w = start();
    QAction *item = w->ServicesMenuElement[7];
    QVERIFY(item->isEnabled());
    // All sites print as one document of a page or more per site.
    const int allPages = int(kOrder.size()) + 2;
    struct Case {
        const char *button;
        QString current;
        int documents;
        int pages;
    };
    // The three buttons print the current site, print all sites and cancel. Without a current site
    // the first one prints all of them, 7 pages instead of 3.
    const Case cases[] = {{"Command1_0", QStringLiteral("Many Links"), 1, 3},
                          {"Command1_1", QStringLiteral("Many Links"), 1, allPages},
                          {"Command1_2", QStringLiteral("Many Links"), 0, 0},
                          {"Command1_0", QString(), 1, allPages}};
    for (const Case &k : cases) {
        // A new folder for each case, so that documents() counts what this case printed and
        // nothing from the one before.
        m_dir = testsupport::freshDir(QStringLiteral("pdf"));
        prn::PrintToPdf(m_dir + QStringLiteral("/doc-%1.pdf"));
        gsCurrentSite = k.current;
        QString shownName;
        bool stillShown = false;
        // Runs while the dialog is open and captures by reference, so the results can be compared
        // after trigger() has returned.
        m_program.dialogs->answerWindow([&](QDialog &dlg) {
            shownName = dlg.findChild<QLabel *>(QStringLiteral("lblCurrentSite"))->text();
            // Kept for looking at, with the site's name in it or without.
            dlg.grab().save(testsupport::scratchDir() + QStringLiteral("/site-report-dialog-%1.png").arg(k.current.isEmpty() ? 0 : 1));
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Site Report"));
            dlg.findChild<QPushButton *>(QString::fromLatin1(k.button))->click();
            stillShown = !dlg.isVisible();
        });
        item->trigger();
        QCOMPARE(shownName, k.current);
        QCOMPARE(documents().size(), k.documents);
        QCOMPARE(gsCurrentSite, k.current);
        if (k.documents == 1) {
            QCOMPARE(documents()[0].pages(), k.pages);
            // The second line of the first page is a site's name: the first in the report's order
            // when all are printed, otherwise the current one.
            QCOMPARE(documents()[0].lines(1).value(1), k.pages == allPages ? kOrder[0] : k.current);
        }
    }
    QVERIFY(m_program.dialogs->unexpected().isEmpty());
}

// File > Print Setup: the set-up form, its Help on the menu's topic, and
// the page it chose for the report that follows.
void tst_Reports::printSetupFromTheFileMenu()
{
    frmMain *w = start();
    QAction *item = w->ServicesMenuElement[8];
    QVERIFY(item->isEnabled());
    QString title;
    m_program.dialogs->answerWindow([&](QDialog &dlg) {
        auto *form = qobject_cast<vb::PrinterSetupDialog *>(&dlg);
        QVERIFY(form);
        title = form->windowTitle();
        // Help has to be pressed before OK, since OK ends the dialog. The page is chosen only
        // after Help, which also shows that Help leaves the form usable.
        form->cmdHelp->click();
        form->optLandscape->setChecked(true);
        form->cmdOK->click();
    });
    item->trigger();
    QCOMPARE(title, QStringLiteral("Print Setup"));
    QCOMPARE(m_program.help->requests().size(), 1);
    QCOMPARE(m_program.help->requests()[0].command, int(sys::cdlHelpContext));
    QCOMPARE(m_program.help->requests()[0].context, 113);
    w->SiteReport(QStringLiteral("No Links"));
    const pdftext::Document d = documents().value(0);
    QVERIFY(d.ok);
    // Wider than high, so the orientation chosen in the form reached the next print job.
    QVERIFY(d.pageWidths[0] > d.pageHeights[0]);
    QVERIFY(m_program.dialogs->unexpected().isEmpty());
}

void tst_Reports::logPrintout()
{
    frmMain *w = start();
    const QString longLine = words(QStringLiteral("word"), 40); // 279 characters
    // Three kinds of line: a short one, one far beyond 110 columns, and one with non-ASCII letters
    // and markup that must be printed as plain text.
    w->txtResults->setText(QStringLiteral("First line\r\n") + longLine + QStringLiteral("\r\nÜnïcødé <b>&amp;</b> ✓"));
    w->PrintTextbox(QStringLiteral("Results Log"), w->txtResults);
    const auto docs = documents();
    QCOMPARE(docs.size(), 1);
    const pdftext::Document &d = docs[0];
    QCOMPARE(d.pages(), 1);
    // Broken at 110 columns as the saved file is; a part still wider than
    // the paper goes on below instead of off the edge.
    prn::PrintSurface &p = prn::Printer();
    p.setFontName(QStringLiteral("Arial"));
    p.setFontSize(10);
    QStringList expected{QStringLiteral("Results Log")};
    const QStringList wrapped = frmMain::wrappedLog(w->txtResults);
    // Fifteen words take 104 characters and a sixteenth would make 111, so the long line breaks
    // into 15, 15 and 10 words. With the two short lines that gives 5.
    QCOMPARE(wrapped.size(), 5); // the long line in three parts at 110 columns
    for (const QString &line : wrapped)
        for (const QString &part : p.breakToWidth(line, p.ScaleWidth() - 1008))
            expected << part.simplified();
    QCOMPARE(d.lines(1), expected);
    // Compared again word by word, without regard to line breaks, so a word dropped or split where
    // a line was broken would show.
    QCOMPARE(d.lines(1).join(u' ').split(u' '), (QStringList{QStringLiteral("Results"), QStringLiteral("Log")}
                                                 + wrapped.join(u' ').simplified().split(u' ')));
    for (const Word &word : d.words)
        QVERIFY(word.xMax <= d.pageWidths[0] - kMargin + 10);
    // Title bold at 12 points at (1008, 1008), an empty line, then 10 points.
    p.setFontName(QStringLiteral("Arial"));
    p.setFontSize(12);
    // Measured while the printer is set to 12 points, because TextHeight() follows the current
    // font. The first log line is two of these heights below the title: the title's line and the
    // empty one.
    const int h12 = p.TextHeight();
    p.setFontBold(true);
    const int boldWidth = p.TextWidth(QStringLiteral("Results"));
    p.setFontSize(10);
    p.setFontBold(false);
    const int h10 = p.TextHeight();
    const Word *title = d.find(QStringLiteral("Results"));
    QVERIFY(qAbs(twX(*title) - 1008) < 40);
    QVERIFY(qAbs(twY(*title) - 1008) < 60);
    QVERIFY(qAbs(title->width() - boldWidth) < 15);
    const Word *first = d.find(QStringLiteral("First"));
    QVERIFY(qAbs(first->yMin - title->yMin - 2 * h12) < 60);
    for (const Word &word : d.words)
        if (word.text.startsWith(QLatin1String("word01")) || word.text == QLatin1String("First"))
            QVERIFY(qAbs(twX(word) - 1008) < 40);
    QVERIFY(qAbs(d.find(QStringLiteral("word01"))->yMin - first->yMin - h10) < 30);
    QCOMPARE(Screen::mousePointer(), int(vbDefault));
}

void tst_Reports::logOverSeveralPages()
{
    frmMain *w = start();
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("entry%1 of the results log").arg(i, 3, 10, QLatin1Char('0'));
    w->txtResults->setText(lines.join(QStringLiteral("\r\n")));
    w->PrintTextbox(QStringLiteral("Results Log"), w->txtResults);
    const pdftext::Document d = documents().value(0);
    QVERIFY(d.pages() >= 2);
    int next = 1;
    for (int page = 1; page <= d.pages(); ++page) {
        const QList<Word> ws = d.onPage(page);
        QVERIFY2(!ws.isEmpty(), "no blank page");
        // Later pages carry no title: their text begins at the same 1008 twips where the title
        // stands on page one.
        if (page > 1)
            QVERIFY(qAbs(twY(ws.first()) - 1008) < 60);
        for (const Word &word : ws)
            if (word.text.startsWith(QLatin1String("entry"))) {
                // mid(5) drops "entry", so "entry042" gives 42. The counter is not reset between
                // pages and must end at 151.
                QCOMPARE(word.text.mid(5).toInt(), next++);
                QVERIFY(qAbs(twX(word) - 1008) < 40);
                QVERIFY(word.yMax <= d.pageHeights[page - 1] - kMargin + 10);
            }
    }
    QCOMPARE(next, 151);
}

void tst_Reports::emptyLogPrintsTheTitle()
{
    frmMain *w = start();
    w->txtResults->clear();
    w->PrintTextbox(QStringLiteral("Results Log"), w->txtResults);
    // An empty log is still one valid page with the title and without a blank line that reads back
    // as text.
    const pdftext::Document d = documents().value(0);
    QCOMPARE(d.pages(), 1);
    QCOMPARE(d.lines(1), QStringList{QStringLiteral("Results Log")});
}

void tst_Reports::logSavedTwiceAppends()
{
    frmMain *w = start();
    // The file exists before the first save, so its old line must still be at the front of the
    // result.
    const QString file = testsupport::writeFile(testsupport::freshDir(QStringLiteral("logs")) + QStringLiteral("/Results.log"),
                                                QByteArray("old content\r\n"));
    const QString longLine = words(QStringLiteral("word"), 20); // 139 characters
    w->txtResults->setText(QStringLiteral("one\r\n") + longLine + QStringLiteral("\r\nGrüße ✓"));
    // The answers are used up in order: the same file twice, then none, as when the dialog is
    // cancelled. The third save must therefore leave the file alone.
    m_program.dialogs->answerText(file);
    m_program.dialogs->answerText(file);
    m_program.dialogs->answerText(std::nullopt);
    for (int i = 0; i < 3; ++i)
        w->SaveTextbox(QStringLiteral("Results Log"), w->txtResults);
    QByteArray once = "one\r\n";
    // WrapText() ends with a line feed, so split() gives a last, empty part. The 20 words fill one
    // line of 15 and one of 5; the file gets them in UTF-8, each line ended by a carriage return
    // and a line feed.
    const QStringList wrapped = WrapText(longLine, 110).split(u'\n');
    QCOMPARE(wrapped.size(), 3); // two lines and the final line feed
    once += wrapped[0].toUtf8() + "\r\n" + wrapped[1].toUtf8() + "\r\n";
    once += QStringLiteral("Grüße ✓\r\n").toUtf8();
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old content\r\n") + once + once);
    // The dialog as the log's save asks for it.
    const ShownDialog &d = m_program.dialogs->shown()[0];
    QCOMPARE(d.kind, DialogKind::SaveFile);
    QCOMPARE(d.title, QStringLiteral("Save To"));
    QCOMPARE(d.text, QStringLiteral("Log File (*.log)|*.log"));
    QCOMPARE(d.value, QStringLiteral("Results.log"));
    // Three saves and three dialogs: appending to an existing file asks no further question.
    QCOMPARE(m_program.dialogs->shown().size(), 3);
    QVERIFY(!w->txtResults->Text().isEmpty());

    // An empty box appends one empty line.
    w->txtResults->clear();
    m_program.dialogs->answerText(file);
    w->SaveTextbox(QStringLiteral("Results Log"), w->txtResults);
    // The 13 bytes of the old line, two saved copies of the log, and 2 bytes for the line end of
    // the empty box.
    QCOMPARE(FileLen(file), qint64(13 + 2 * once.size() + 2));
}

void tst_Reports::logSaveRefused_data()
{
    QTest::addColumn<QString>("path");
    // The test makes a folder for this row and offers its path as the file name. The other row
    // names a Linux system file that accepts no writes.
    QTest::newRow("a folder") << QString();
    QTest::newRow("a file whose writes fail") << QStringLiteral("/proc/version");
}

void tst_Reports::logSaveRefused()
{
    QFETCH(QString, path);
    if (path.isEmpty())
        path = testsupport::freshDir(QStringLiteral("folder.log"));
    frmMain *w = start();
    w->txtResults->setText(QStringLiteral("keep me"));
    m_program.dialogs->answerText(path);
    // Ready in case the failure is reported by the error dialog. A report in a message box of its
    // own does not need it.
    m_program.dialogs->answerWindow({});
    w->SaveTextbox(QStringLiteral("Results Log"), w->txtResults);
    // Reported once, in the error dialog or a box of its own.
    QCOMPARE(m_program.dialogs->shown().size(), 2);
    // Entry 0 is the Save To dialog itself, so the single report of the failure is entry 1. A
    // message box has to name the path.
    const ShownDialog &report = m_program.dialogs->shown()[1];
    QVERIFY(report.kind == DialogKind::Window || report.text.contains(path));
    QVERIFY(ReadText(App::PathOf(QStringLiteral("Error.log"))).contains(QStringLiteral("\"SaveTextbox\"")));
    // The log stays in the box after a failed save, so it can be saved to another place.
    QCOMPARE(w->txtResults->Text(), QStringLiteral("keep me"));
}

QTEST_MAIN(tst_Reports)
#include "tst_reports.moc"
