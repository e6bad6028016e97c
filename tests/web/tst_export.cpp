// The HTML links page export over a fixture database: the page read back
// with Python's HTML parser and compared with the database rows, the
// export stamps, the dialogs, nothing to export and a folder that cannot
// be written.
#include "WebFixture.h"

#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Files.h"
#include "web/LinksPage.h"
#include "web/frmExportOption.h"
#include "web/modFileIO.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

using namespace vb;

namespace {

// Holds non-ASCII letters, an ampersand, angle brackets and quotes, so each place where the page
// writes the site's name has to encode it properly.
const QString kSite = QStringLiteral("Grüße & <Co> \"Shop\"");

// Hands the page to an independent parser and reads its JSON answer. When the parser fails or
// takes longer than 30 seconds the result is an empty object, and the comparisons that follow fail
// on the missing values.
QJsonObject parsePage(const QString &file)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {testsupport::sourceDir() + QStringLiteral("/tests/peers/links_page_parse.py"), file});
    if (!py.waitForFinished(30000) || py.exitCode() != 0) {
        qWarning("parser failed: %s", py.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

// The answer to the options dialog: which option, then OK or Cancel.
std::function<void(QDialog &)> options(int option, bool ok)
{
    // Copies option and ok, because the answer runs later, when the export shows its dialog. The
    // cast is unchecked, so the answer must be queued for the options dialog and no other window.
    return [option, ok](QDialog &d) {
        auto &o = static_cast<frmExportOption &>(d);
        // Every export starts with "Only those added since the last export".
        QVERIFY(o.optExport[0]->isChecked());
        // The third button is not offered to the user; cancelling the dialog is what checks it, as
        // optionsDialogHelpAndSize shows.
        QVERIFY(!o.optExport[2]->isVisible());
        // Option 0 exports the links not exported before, option 1 exports all.
        o.optExport[option]->setChecked(true);
        o.Command1[ok ? 1 : 0]->click();
    };
}

// One row of the link view with its texts unescaped, as the expected side of the comparison.
// Status 2 is the Active one.
struct ViewRow {
    int status;
    QString title, home, description, category;
};

// The link view's rows for the site, straight from the stored query.
QList<ViewRow> viewRows(const QString &site, bool all)
{
    // Rows keep the order of the query and are not filtered by status, so inactive links are among
    // them and callers have to pick out status 2. With all set to false, links that carry an
    // export stamp are left out.
    QList<ViewRow> out;
    dao::QueryDef q = gDB.QueryDefs(QStringLiteral("qryLinkListView"));
    q.Parameters(QStringLiteral("Site")).setValue(site);
    q.Parameters(QStringLiteral("IncludeAll")).setValue(all);
    dao::Recordset r = q.OpenRecordset();
    // Skips the walk for an empty result, so MoveFirst is not called without a row.
    if (r.RecordCount() > 0)
        for (r.MoveFirst(); !r.Eof(); r.MoveNext())
            out << ViewRow{r.value(QStringLiteral("Status")).toInt(), NzText(r.value(QStringLiteral("Title"))),
                           NzText(r.value(QStringLiteral("HomePage"))), NzText(r.value(QStringLiteral("Description"))),
                           NzText(r.value(QStringLiteral("LinkCategory")))};
    return out;
}

// Decides which addresses the page should turn into links. An empty address and
// "javascript:alert(1)" both give false.
bool isWeb(const QString &a)
{
    return a.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) || a.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The page against the rows: the link rows are the Active rows in order,
// with their texts; a heading opens each run of one category; the category
// list names the headings in order.
void comparePageWithRows(const QJsonObject &page, const QString &site, const QList<ViewRow> &rows)
{
    // A failed check returns from this function alone, so the calling test goes on to its next
    // statement.
    QCOMPARE(page.value(QStringLiteral("charset")).toString(), QStringLiteral("utf-8"));
    // The title is plain text: the site's name isolated by Unicode's own
    // first-strong and pop isolate marks.
    QCOMPARE(page.value(QStringLiteral("title")).toString(), u'\u2068' + site + u'\u2069' + QStringLiteral(" Links Page"));
    QCOMPARE(page.value(QStringLiteral("heading")).toString(), site + QStringLiteral(" Links Page"));
    QStringList tags;
    for (const QJsonValue &t : page.value(QStringLiteral("tags")).toArray())
        tags << t.toString();
    // Beta's title and description contain these two elements as text; they would show up among
    // the tags if the page wrote them unescaped.
    QVERIFY2(!tags.contains(QStringLiteral("script")) && !tags.contains(QStringLiteral("em")), qPrintable(tags.join(u',')));

    QStringList headings;
    QList<QJsonObject> linkRows;
    // Carries the latest heading forward, so that each link can be filed under the section it
    // stands in. sectionOfLink grows in step with linkRows.
    QString section;
    QStringList sectionOfLink;
    for (const QJsonValue &v : page.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject r = v.toObject();
        const QString kind = r.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("heading")) {
            // The anchor's name must equal the visible heading, since the entries of the category
            // list jump to it.
            QCOMPARE(r.value(QStringLiteral("name")).toString(), r.value(QStringLiteral("text")).toString());
            section = r.value(QStringLiteral("text")).toString();
            headings << section;
        } else if (kind == QLatin1String("link")) {
            linkRows << r;
            sectionOfLink << section;
        } else {
            // Any row that is neither heading nor link has to be the way back to the top.
            QCOMPARE(r.value(QStringLiteral("href")).toString(), QStringLiteral("#Top"));
        }
    }
    QList<ViewRow> active;
    QStringList expectedHeadings;
    for (const ViewRow &r : rows)
        if (r.status == 2) {
            active << r;
            // Links without a category are shown under Miscellaneous.
            const QString c = r.category.isEmpty() ? QStringLiteral("Miscellaneous") : r.category;
            // Adds a heading when the category changes, so three Books rows in a run give one. The
            // comparison is exact, so spellings that differ in case would count as two; the test
            // for that case does its own walk.
            if (expectedHeadings.isEmpty() || expectedHeadings.last() != c)
                expectedHeadings << c;
        }
    QCOMPARE(headings, expectedHeadings);
    // Also guards the loop below, which reads both lists with the same index.
    QCOMPARE(linkRows.size(), active.size());
    for (int i = 0; i < active.size(); ++i) {
        const ViewRow &e = active[i];
        const QJsonObject &g = linkRows[i];
        QCOMPARE(sectionOfLink[i], e.category.isEmpty() ? QStringLiteral("Miscellaneous") : e.category);
        QCOMPARE(g.value(QStringLiteral("description")).toString(), e.description);
        if (isWeb(e.home)) {
            // The address as stored, percent-encoded where it may not hold a
            // character literally.
            QCOMPARE(QUrl::fromPercentEncoding(g.value(QStringLiteral("href")).toString().toUtf8()), e.home);
            QCOMPARE(g.value(QStringLiteral("title")).toString(), e.title);
        } else {
            // An address that is not a web address must not become a link; it is shown behind the
            // title instead, as in "Script Link (javascript:alert(1))". Without an address the
            // title stands alone.
            QVERIFY(g.value(QStringLiteral("href")).isNull());
            QCOMPARE(g.value(QStringLiteral("title")).toString(),
                     e.home.isEmpty() ? e.title : e.title + QStringLiteral(" (") + e.home + u')');
        }
    }
    QStringList toc;
    for (const QJsonValue &v : page.value(QStringLiteral("toc")).toArray()) {
        const QJsonObject t = v.toObject();
        const QString href = t.value(QStringLiteral("href")).toString();
        QVERIFY(href.startsWith(u'#'));
        // The target is percent-encoded while the text is not: "#Toys%20%26%20%3CGames%3E" has to
        // decode to "Toys & <Games>".
        QCOMPARE(QUrl::fromPercentEncoding(href.mid(1).toUtf8()), t.value(QStringLiteral("text")).toString());
        toc << t.value(QStringLiteral("text")).toString();
    }
    QCOMPARE(toc, expectedHeadings);
}

// Reduces the page to its skeleton: a heading is given by its text, other rows by their kind. This
// lets a test state the order of sections, links and return rows in one list.
QStringList rowKinds(const QJsonObject &page)
{
    QStringList k;
    for (const QJsonValue &v : page.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject r = v.toObject();
        const QString kind = r.value(QStringLiteral("kind")).toString();
        k << (kind == QLatin1String("heading") ? r.value(QStringLiteral("text")).toString() : kind);
    }
    return k;
}

} // namespace

// Every test gets a new WebFixture with its own database, scripted dialogs and record of opened
// pages. Most tests fill it with buildSite and run the export through exportTo.
class tst_Export : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void escapingTable_data();
    void escapingTable();
    void allThenNewOnly();
    void categoriesDifferingInCaseShareASection();
    void pageIsValidAndIsolatesEveryText();
    void pageShapeAndLineEnds();
    void stampsInADatabaseWithoutTheStampingQuery();
    void buildTocOverTheView();
    void cancelledDialogsTouchNothing_data();
    void cancelledDialogsTouchNothing();
    void nothingToExportLeavesFileAlone_data();
    void nothingToExportLeavesFileAlone();
    void unwritableFolder();
    void previewOpensThePage();
    void optionsDialogHelpAndSize();

private:
    void buildSite();
    // Answers No to the preview question unless told otherwise, so a plain export opens nothing.
    QString exportTo(const QString &file, int option, int previewAnswer = vbNo, const QString &site = kSite);
    std::unique_ptr<WebFixture> m_f;
    // Link IDs under the short names used in buildSite, for tests that change a link afterwards.
    QHash<QString, qint64> m_ids;
};

void tst_Export::init() { m_f = std::make_unique<WebFixture>(); }

void tst_Export::cleanup() { m_f.reset(); }

// Builds one site whose links each bring a different case: markup in the texts, statuses other
// than Active, an earlier export stamp, no address, a script address and no category. A category
// of 0 means none.
void tst_Export::buildSite()
{
    WebFixture &f = *m_f;
    f.addSite(kSite);
    f.addSite(QStringLiteral("Other"));
    const qint64 books = f.addCategory(kSite, QStringLiteral("Books"));
    const qint64 music = f.addCategory(kSite, QStringLiteral("Music"));
    const qint64 toys = f.addCategory(kSite, QStringLiteral("Toys & <Games>"));
    using L = WebFixture::Link;
    const QList<QPair<QString, L>> links = {
        {QStringLiteral("alpha"), L{2, QStringLiteral("Alpha Books"), QStringLiteral("http://alpha.example/"), QStringLiteral("Good & cheap"), books}},
        {QStringLiteral("beta"), L{2, QStringLiteral("Beta <script>alert(\"x\")</script>"), QStringLiteral("https://beta.example/?a=1&b=\"2\""),
                                   QStringLiteral("Says \"hi\" <em>bold</em> 'quoted'"), books}},
        {QStringLiteral("gamma"), L{4, QStringLiteral("Gamma"), QStringLiteral("http://gamma.example/"), {}, books}},
        {QStringLiteral("old"), L{2, QStringLiteral("Old One"), QStringLiteral("http://old.example/"), QStringLiteral("stamped before"), books,
                                  QDateTime(QDate(2020, 1, 2), QTime(0, 0))}},
        {QStringLiteral("delice"), L{2, QStringLiteral("Délicieux Müsik ✓"), QStringLiteral("http://music.example/ü"), QStringLiteral("Ünïcødé – text"), music}},
        {QStringLiteral("nohome"), L{2, QStringLiteral("No Home"), {}, QStringLiteral("plain"), music}},
        {QStringLiteral("offer"), L{0, QStringLiteral("Offer only"), QStringLiteral("http://offer.example/"), {}, music}},
        {QStringLiteral("script"), L{2, QStringLiteral("Script Link"), QStringLiteral("javascript:alert(1)"), QStringLiteral("js"), toys}},
        {QStringLiteral("loose"), L{2, QStringLiteral("Loose"), QStringLiteral("http://loose.example/"), QStringLiteral("no category"), 0}},
    };
    for (const auto &l : links)
        m_ids.insert(l.first, f.addLink(kSite, l.second));
    // An Active link of another site; it shows up in the page or in the stamps if the export does
    // not keep to the site asked for.
    f.addLink(QStringLiteral("Other"), L{2, QStringLiteral("Other site's link"), QStringLiteral("http://x.example/"), {}, 0});
}

QString tst_Export::exportTo(const QString &file, int option, int previewAnswer, const QString &site)
{
    // The answers are queued in the order in which the export asks: options, file name, preview.
    // They must be in place before ExportLinks runs, because it shows its dialogs on the way.
    m_f->dialogs.answerWindow(options(option, true));
    m_f->dialogs.answerText(file);
    m_f->dialogs.answer(previewAnswer);
    // Failure comes back as text and success as an empty string, so a test can compare the result
    // with QString().
    if (!ExportLinks(site))
        return QStringLiteral("export failed");
    return {};
}

void tst_Export::escapingTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "Books" << "Books";
    QTest::newRow("ampersand") << "A & B" << "A &amp; B";
    QTest::newRow("markup") << "<script>x</script>" << "&lt;script&gt;x&lt;/script&gt;";
    QTest::newRow("double quote") << "say \"hi\"" << "say &quot;hi&quot;";
    // Double quotes are escaped because attribute values on the page stand between them; a single
    // quote cannot end such a value.
    QTest::newRow("single quote kept") << "it's" << "it's";
    // The ampersand of something that already looks like a reference is escaped again, so the
    // reader sees the same five characters that were stored.
    QTest::newRow("reference stays text") << "&amp;" << "&amp;amp;";
    QTest::newRow("non-ASCII kept") << "Grüße ✓" << "Grüße ✓";
    QTest::newRow("empty") << "" << "";
}

void tst_Export::escapingTable()
{
    QFETCH(QString, text);
    QTEST(linkspage::Escape(text), "escaped");
}

// Exports everything, then exports again after two links became eligible. In the first page Music
// ends without a return row: its last Active link, "No Home", is followed in the view by "Offer
// only", which is inactive but in the same category.
void tst_Export::allThenNewOnly()
{
    buildSite();
    const QString file = QDir(testsupport::freshDir(QStringLiteral("all"))).filePath(QStringLiteral("MyLinks.htm"));
    QCOMPARE(exportTo(file, 1), QString());
    QVERIFY(m_f->dialogs.unexpected().isEmpty());
    const QJsonObject page = parsePage(file);
    // Read with IncludeAll, because the export has just stamped these links and the narrower view
    // would no longer return them.
    comparePageWithRows(page, kSite, viewRows(kSite, true));
    // Sections as the rows run: a return row ends a section where the next
    // row, whatever its status, belongs to another category.
    QCOMPARE(rowKinds(page), (QStringList{QStringLiteral("Miscellaneous"), "link", "return", QStringLiteral("Books"), "link", "link",
                                          "link", "return", QStringLiteral("Music"), "link", "link", QStringLiteral("Toys & <Games>"),
                                          "link", "return"}));

    // Every Active link of the site, and only those, carries today's date.
    const QDate today = QDate::currentDate();
    // "Old One" is expected to carry today's date too: exporting all links replaces its stamp from
    // 2020.
    for (const QVariantMap &l : m_f->links()) {
        const bool active = l.value(QStringLiteral("Status")).toInt() == 2;
        const bool ours = l.value(QStringLiteral("SiteName")).toString() == kSite;
        const QVariant stamp = l.value(QStringLiteral("Exported"));
        if (active && ours)
            QCOMPARE(stamp.toDateTime().date(), today);
        else
            QVERIFY2(IsNull(stamp), qPrintable(l.value(QStringLiteral("Title")).toString()));
    }
    // The Save dialog as the export asks for it.
    const ShownDialog save = m_f->dialogs.shown().at(1);
    QCOMPARE(save.kind, DialogKind::SaveFile);
    QCOMPARE(save.title, QStringLiteral("Save HTML Document"));
    QCOMPARE(save.text, QStringLiteral("HTML Documents|*.htm;*.html"));
    QVERIFY(save.value.endsWith(QStringLiteral("MyLinks.htm")));
    // Dialogs are recorded in the order shown: the options at 0, the Save dialog at 1 and this
    // question at 2.
    const ShownDialog question = m_f->dialogs.shown().at(2);
    QCOMPARE(question.text, QStringLiteral("The HTML Document \"") + file
                                + QStringLiteral("\" was created.\r\nDo you wish to preview this document now?"));
    QCOMPARE(question.style, vbYesNo + vbQuestion);
    // The preview question was answered with No, so no page may have been opened.
    QVERIFY(m_f->opened.isEmpty());

    // Links made Active or added since: only they are written, over the
    // earlier page.
    {
        // "Offer only" had status 0 during the first export and was therefore not stamped. Making
        // it Active now brings it into the next export of new links.
        dao::Recordset r = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
        r.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), m_ids.value(QStringLiteral("offer"))));
        r.Edit();
        r.setValue(QStringLiteral("Status"), 2);
        r.Update();
        r.Close();
    }
    m_f->addLink(kSite, WebFixture::Link{2, QStringLiteral("Zeta New"), QStringLiteral("http://zeta.example/"), QStringLiteral("new"), 0});
    // Has to be read before the second export, which stamps the two Active links and so removes
    // them from this view.
    const QList<ViewRow> fresh = viewRows(kSite, false);
    QCOMPARE(fresh.size(), 3); // the two new Active links and the inactive Gamma
    // Drops what the first export recorded, so the second starts with an empty record of dialogs.
    m_f->dialogs.clear();
    QCOMPARE(exportTo(file, 0), QString());
    const QJsonObject second = parsePage(file);
    comparePageWithRows(second, kSite, fresh);
    // Gamma is in the view but inactive: it brings no Books heading, yet it ends the Miscellaneous
    // section, which therefore gets its return row.
    QCOMPARE(rowKinds(second), (QStringList{QStringLiteral("Miscellaneous"), "link", "return", QStringLiteral("Music"), "link", "return"}));
}

// The categories editor allows "Books" beside "books"; the database orders
// them as one name, so the page keeps them in one section with one anchor.
void tst_Export::categoriesDifferingInCaseShareASection()
{
    WebFixture &f = *m_f;
    f.addSite(kSite);
    const qint64 upper = f.addCategory(kSite, QStringLiteral("Books"));
    const qint64 lower = f.addCategory(kSite, QStringLiteral("books"));
    const qint64 music = f.addCategory(kSite, QStringLiteral("Music"));
    // Added after "Music", while its link Epsilon sorts before Zeta, so here the capital spelling
    // comes first in the view.
    const qint64 shouting = f.addCategory(kSite, QStringLiteral("MUSIC"));
    using L = WebFixture::Link;
    // Titles that interleave the two spellings in the view's order.
    const QList<QPair<L, QString>> links = {
        {L{2, QStringLiteral("Alpha"), QStringLiteral("http://a.example/"), {}, upper}, QStringLiteral("books")},
        {L{2, QStringLiteral("Beta"), QStringLiteral("http://b.example/"), {}, lower}, QStringLiteral("books")},
        {L{4, QStringLiteral("Charlie"), QStringLiteral("http://c.example/"), {}, upper}, QStringLiteral("books")},
        {L{2, QStringLiteral("Delta"), QStringLiteral("http://d.example/"), {}, upper}, QStringLiteral("books")},
        {L{2, QStringLiteral("Epsilon"), QStringLiteral("http://e.example/"), {}, shouting}, QStringLiteral("music")},
        {L{2, QStringLiteral("Zeta"), QStringLiteral("http://z.example/"), {}, music}, QStringLiteral("music")},
    };
    // Maps each title to its section in lower case. Charlie is entered as well, although an
    // inactive link does not reach the page.
    QHash<QString, QString> sectionOf;
    for (const auto &l : links) {
        f.addLink(kSite, l.first);
        sectionOf.insert(l.first.title, l.second);
    }
    const QString file = QDir(testsupport::freshDir(QStringLiteral("case"))).filePath(QStringLiteral("MyLinks.htm"));
    QCOMPARE(exportTo(file, 1), QString());
    const QJsonObject page = parsePage(file);

    QStringList headings, spelled, kinds;
    QString section;
    for (const QJsonValue &v : page.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject r = v.toObject();
        const QString kind = r.value(QStringLiteral("kind")).toString();
        kinds << kind;
        if (kind == QLatin1String("heading")) {
            section = r.value(QStringLiteral("text")).toString();
            QCOMPARE(r.value(QStringLiteral("name")).toString(), section);
            // Headings are compared in lower case because the test leaves open which spelling the
            // page picks. The spelling used is kept apart for the check of the category list.
            headings << section.toLower();
            spelled << section;
        } else if (kind == QLatin1String("link")) {
            const QString title = r.value(QStringLiteral("title")).toString();
            // Looked up by title, so a link that landed in the wrong section is reported with its
            // name.
            QVERIFY2(section.compare(sectionOf.value(title), Qt::CaseInsensitive) == 0, qPrintable(title + u' ' + section));
        }
    }
    QCOMPARE(headings, (QStringList{QStringLiteral("books"), QStringLiteral("music")}));
    // Alpha, Beta and Delta share one section although Beta is filed under "books", and Charlie
    // leaves no row. A change of spelling must produce neither a heading nor a return row.
    QCOMPARE(kinds, (QStringList{"heading", "link", "link", "link", "return", "heading", "link", "link", "return"}));
    // The list jumps to the headings as they are spelled on the page.
    QStringList toc;
    for (const QJsonValue &v : page.value(QStringLiteral("toc")).toArray())
        toc << v.toObject().value(QStringLiteral("text")).toString();
    // Exact comparison this time, since an anchor is matched with regard to case: an entry "books"
    // would not reach a heading named "Books".
    QCOMPARE(toc, spelled);
}

// The page passes an HTML checker without a remark, and every text from the
// database is isolated, so that a right-to-left override in one title
// cannot turn the rest of the page around.
void tst_Export::pageIsValidAndIsolatesEveryText()
{
    buildSite();
    // U+202E makes the text after it run from right to left until it is closed. It goes into the
    // site, the category, titles, a description and an address.
    const QString rlo(QChar(0x202E));
    const QString site = QStringLiteral("Shop ") + rlo + QStringLiteral("<b>evil</b>");
    m_f->addSite(site);
    const qint64 cat = m_f->addCategory(site, QStringLiteral("Cat ") + rlo + QStringLiteral("egory"));
    using L = WebFixture::Link;
    // The three links put the override into each place the page writes it: a linked title with
    // description, a title without address, and the address shown in parentheses.
    const QList<L> links = {
        L{2, QStringLiteral("Title ") + rlo + QStringLiteral("txt.exe"), QStringLiteral("http://r.example/"), QStringLiteral("Desc ") + rlo + u'!', cat},
        L{2, QStringLiteral("No home ") + rlo, {}, QStringLiteral("plain & <i>"), 0},
        L{2, QStringLiteral("Script"), QStringLiteral("javascript:") + rlo, {}, cat},
    };
    for (const L &l : links)
        m_f->addLink(site, l);

    // Both sites go through the same checks, one with ordinary markup characters and one with the
    // override.
    for (const QString &s : {kSite, site}) {
        const QString file = QDir(testsupport::freshDir(QStringLiteral("valid"))).filePath(QStringLiteral("MyLinks.htm"));
        // Each round queues its own answers, so nothing may be left over from the round before.
        m_f->dialogs.clear();
        QCOMPARE(exportTo(file, 1, vbNo, s), QString());

        QProcess tidy;
        tidy.start(QStringLiteral("tidy"), {QStringLiteral("-errors"), QStringLiteral("-quiet"), QStringLiteral("--show-warnings"),
                                            QStringLiteral("yes"), QStringLiteral("--gnu-emacs"), QStringLiteral("yes"), file});
        // Waiting also fails when the program could not be started, hence the hint about
        // installing it.
        QVERIFY2(tidy.waitForFinished(30000), "tidy did not run (scripts/deps.sh installs it)");
        const QByteArray remarks = tidy.readAllStandardError() + tidy.readAllStandardOutput();
        // tidy ends with 0 when it has neither warnings nor errors, 1 for warnings and 2 for
        // errors.
        QVERIFY2(tidy.exitStatus() == QProcess::NormalExit && tidy.exitCode() == 0, remarks.constData());
        // Anything written to either stream counts as a remark, even when the exit code is 0.
        QVERIFY2(remarks.trimmed().isEmpty(), remarks.constData());

        const QJsonObject page = parsePage(file);
        comparePageWithRows(page, s, viewRows(s, true));
        // isolated holds the texts inside isolating elements, bare the texts outside them.
        // Together they show where each piece of the page stands.
        QStringList isolated, bare;
        for (const QJsonValue &v : page.value(QStringLiteral("isolated")).toArray())
            isolated << v.toString();
        for (const QJsonValue &v : page.value(QStringLiteral("bare")).toArray())
            bare << v.toString();
        // Outside the isolates only the page's own words stand.
        const QStringList own{QStringLiteral("Links Page"), QStringLiteral("The following categories are available:"),
                              QStringLiteral("Return to top"), QStringLiteral("("), QStringLiteral(")")};
        // A text from the database that was written without its isolate turns up here, as it is
        // not one of the page's own words.
        for (const QString &b : bare)
            QVERIFY2(own.contains(b), qPrintable(b));
        // Each text of the database stands alone in an isolate of its own.
        QStringList expected{s};
        for (const ViewRow &r : viewRows(s, true)) {
            // Links that are not Active do not reach the page, so their texts must not be
            // expected.
            if (r.status != 2)
                continue;
            const QString c = r.category.isEmpty() ? QStringLiteral("Miscellaneous") : r.category;
            // A category counts once however many links it has, but its name appears in two
            // places.
            if (!expected.contains(c))
                expected << c << c; // the list entry and the section heading
            expected << r.title;
            // A web address goes into the link's target and is not shown as text. Any other
            // address is shown between parentheses, which explains the two brackets among the
            // page's own words.
            if (!r.home.isEmpty() && !isWeb(r.home))
                expected << r.home;
            if (!r.description.isEmpty())
                expected << r.description;
        }
        // The two lists are gathered in different orders, so they are sorted before comparing.
        // Repeated texts stay in, which means a missing or doubled isolate is noticed as well.
        std::sort(expected.begin(), expected.end());
        std::sort(isolated.begin(), isolated.end());
        QCOMPARE(isolated, expected);
    }
}

void tst_Export::pageShapeAndLineEnds()
{
    buildSite();
    const QString file = QDir(testsupport::freshDir(QStringLiteral("shape"))).filePath(QStringLiteral("page.htm"));
    QCOMPARE(exportTo(file, 1), QString());
    // Opened without text mode, so the line ends arrive as the bytes in the file.
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Every CR LF contains one LF, so equal counts of the two mean that no line ends in a bare LF.
    const QByteArray bytes = f.readAll();
    // CR LF everywhere, the head as written for every page, the end line last.
    QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
    QVERIFY(bytes.startsWith("<!-- This document was created by Pairweave Ultrel -->\r\n"
                             "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\" >\r\n\r\n<HTML>\r\n<HEAD>\r\n"));
    QVERIFY(bytes.endsWith("</table>\r\n</div>\r\n<p><font face=\"Arial\"><br>\r\n</font></p>\r\n\r\n\r\n</BODY>\r\n</HTML>\r\n"));
    QVERIFY(bytes.contains("<a href=\"#Top\">Return to top</a>"));
    // Texts of the database never come out as markup.
    QVERIFY(!bytes.contains("<script"));
    QVERIFY(bytes.contains("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"));
    // Two encodings meet in this address: the ampersand is escaped for HTML, the quotes are
    // percent-encoded for the URL.
    QVERIFY(bytes.contains("<a href=\"https://beta.example/?a=1&amp;b=%222%22\">"));
    // The script address may appear as text but not as the target of a link.
    QVERIFY(!bytes.contains("href=\"javascript"));
    // Letters outside ASCII are written as UTF-8 bytes, not as character references.
    QVERIFY(bytes.contains(QStringLiteral("Délicieux Müsik ✓").toUtf8()));
    // No temporary file is left beside the page.
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("page.htm")});
}

void tst_Export::stampsInADatabaseWithoutTheStampingQuery()
{
    // A database prepared before the stamping query existed: the rows are
    // stamped one by one through the link view instead.
    gDB.Execute(QStringLiteral("DELETE FROM pw_query_params WHERE query = 'qryStampExported'; "
                               "DELETE FROM pw_queries WHERE name = 'qryStampExported';"));
    // Makes sure the query is really gone; otherwise the export could still stamp through it and
    // the test would prove nothing.
    QVERIFY(!gDB.queryNames().contains(QStringLiteral("qryStampExported")));
    buildSite();
    const QString file = QDir(testsupport::freshDir(QStringLiteral("old"))).filePath(QStringLiteral("MyLinks.htm"));
    // Option 0 leaves out the link stamped in 2020, so the test can also see that its date is not
    // touched.
    QCOMPARE(exportTo(file, 0), QString());
    // Only those not exported before: "Old One" keeps its earlier date.
    for (const QVariantMap &l : m_f->links()) {
        const QString title = l.value(QStringLiteral("Title")).toString();
        // Gamma and "Offer only" fail on the status and the link of "Other" on the site; those
        // three must stay without a stamp.
        const bool stamped = l.value(QStringLiteral("Status")).toInt() == 2 && l.value(QStringLiteral("SiteName")).toString() == kSite
            && title != QLatin1String("Old One");
        const QDate date = l.value(QStringLiteral("Exported")).toDateTime().date();
        if (stamped)
            QCOMPARE(date, QDate::currentDate());
        else if (title == QLatin1String("Old One"))
            QCOMPARE(date, QDate(2020, 1, 2));
        else
            QVERIFY2(IsNull(l.value(QStringLiteral("Exported"))), qPrintable(title));
    }
}

// Calls BuildTOC on the open view directly, without dialogs or a file, and compares its whole
// output.
void tst_Export::buildTocOverTheView()
{
    buildSite();
    dao::QueryDef q = gDB.QueryDefs(QStringLiteral("qryLinkListView"));
    q.Parameters(QStringLiteral("Site")).setValue(kSite);
    q.Parameters(QStringLiteral("IncludeAll")).setValue(true);
    dao::Recordset r = q.OpenRecordset();
    // The first marker takes the percent-encoded anchor, the second the HTML-escaped text. Both
    // are filled by one arg call, which replaces them in a single pass; two calls in a row would
    // take the "%20" of an inserted anchor for another marker.
    const QString entry = QStringLiteral("<font face=\"Arial\" size=\"3\"><a href=\"#%1\"><bdi>%2</bdi></a></font><br>\r\n");
    QCOMPARE(BuildTOC(r), QStringLiteral("<hr width=\"450\" align=\"left\">\r\n"
                                         "<p><font face=\"Arial\">The following categories are available:</font></p>\r\n<p>")
                              + entry.arg(QStringLiteral("Miscellaneous"), QStringLiteral("Miscellaneous"))
                              + entry.arg(QStringLiteral("Books"), QStringLiteral("Books"))
                              + entry.arg(QStringLiteral("Music"), QStringLiteral("Music"))
                              + entry.arg(QStringLiteral("Toys%20%26%20%3CGames%3E"), QStringLiteral("Toys &amp; &lt;Games&gt;"))
                              + QStringLiteral("</p>\r\n<hr width=\"450\" align=\"left\">\r\n"));
    // A view without Active rows lists nothing.
    QCOMPARE(linkspage::TocText({{4, QStringLiteral("t"), {}, {}, QStringLiteral("Books")}}),
             QStringLiteral("<hr width=\"450\" align=\"left\">\r\n<p><font face=\"Arial\">The following categories are available:</font></p>\r\n"
                            "<p></p>\r\n<hr width=\"450\" align=\"left\">\r\n"));
}

void tst_Export::cancelledDialogsTouchNothing_data()
{
    QTest::addColumn<bool>("atOptions");
    QTest::newRow("options dialog") << true;
    QTest::newRow("save dialog") << false;
}

// Cancels at either dialog and expects the same outcome: the export returns false, the earlier
// page keeps its bytes and no link gets a stamp.
void tst_Export::cancelledDialogsTouchNothing()
{
    QFETCH(bool, atOptions);
    buildSite();
    const QString dir = testsupport::freshDir(QStringLiteral("cancel"));
    // An earlier page lies at the path, so a file that was emptied or rewritten before the cancel
    // would be noticed.
    const QString file = testsupport::writeFile(QDir(dir).filePath(QStringLiteral("MyLinks.htm")), "earlier page");
    if (atOptions) {
        m_f->dialogs.answerWindow(options(1, false));
    } else {
        m_f->dialogs.answerWindow(options(1, true));
        // An empty optional stands for leaving the Save dialog with Cancel; a string would be the
        // chosen path.
        m_f->dialogs.answerText(std::nullopt);
    }
    QVERIFY(!ExportLinks(kSite));
    // After a cancel in the options the Save dialog must not appear, so one dialog is recorded, or
    // two when the Save dialog was cancelled.
    QCOMPARE(m_f->dialogs.shown().size(), atOptions ? 1 : 2);
    QVERIFY(m_f->dialogs.unexpected().isEmpty());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("earlier page"));
    // "Old One" came with a stamp from 2020 and is left out; every other link must still have
    // none.
    for (const QVariantMap &l : m_f->links())
        if (l.value(QStringLiteral("Title")) != QStringLiteral("Old One"))
            QVERIFY(IsNull(l.value(QStringLiteral("Exported"))));
}

void tst_Export::nothingToExportLeavesFileAlone_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("option");
    // A status of -1 tells the test to add no link at all.
    QTest::newRow("no links at all") << -1 << 1;
    QTest::newRow("links of other statuses only") << 3 << 1;
    // The link is Active but already stamped, so option 0 leaves it out. With option 1 it would be
    // exported.
    QTest::newRow("every Active link exported already") << 2 << 0;
}

void tst_Export::nothingToExportLeavesFileAlone()
{
    QFETCH(int, status);
    QFETCH(int, option);
    m_f->addSite(kSite);
    // The link is stamped in 2021 whatever its status, so the check at the end can recognise a new
    // stamp by its date.
    if (status >= 0)
        m_f->addLink(kSite, WebFixture::Link{status, QStringLiteral("x"), QStringLiteral("http://x.example/"), {}, 0,
                                             QDateTime(QDate(2021, 3, 4), QTime(0, 0))});
    const QString dir = testsupport::freshDir(QStringLiteral("nothing"));
    const QString file = testsupport::writeFile(QDir(dir).filePath(QStringLiteral("MyLinks.htm")), "the page already published");
    const QDateTime before = QFileInfo(file).lastModified();
    m_f->dialogs.answerWindow(options(option, true));
    m_f->dialogs.answerText(file);
    // Answers the message box that appears in place of the preview question.
    m_f->dialogs.answer(vbOK);
    // Finding nothing to export counts as success: the result is true, unlike after a cancel or an
    // error.
    QVERIFY(ExportLinks(kSite));
    QCOMPARE(m_f->dialogs.shown().last().text, QStringLiteral("There no links to export."));
    QCOMPARE(m_f->dialogs.shown().last().style, int(vbInformation));
    QVERIFY(m_f->dialogs.unexpected().isEmpty());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("the page already published"));
    // The same bytes could have been written again; the unchanged time shows that the file was not
    // touched.
    QCOMPARE(QFileInfo(file).lastModified(), before);
    // In the row without links this loop has nothing to check.
    for (const QVariantMap &l : m_f->links())
        QCOMPARE(l.value(QStringLiteral("Exported")).toDateTime().date(), QDate(2021, 3, 4));
}

void tst_Export::unwritableFolder()
{
    buildSite();
    // A "folder" that is a file: nothing can be created in it, whoever runs
    // the test.
    const QString notAFolder = testsupport::writeFile(QDir(testsupport::freshDir(QStringLiteral("blocked"))).filePath(QStringLiteral("folder")), "x");
    const QString file = notAFolder + QStringLiteral("/MyLinks.htm");
    // No answer is queued for the preview question, since the error dialog takes its place after
    // the file name.
    m_f->dialogs.answerWindow(options(1, true));
    m_f->dialogs.answerText(file);
    m_f->dialogs.answerWindow([](QDialog &d) { d.accept(); }); // the error dialog
    QVERIFY(!ExportLinks(kSite));
    const ShownDialog error = m_f->dialogs.shown().last();
    QCOMPARE(error.kind, DialogKind::Window);
    // For a window the recorded text is the name of the form, not a message.
    QCOMPARE(error.text, QStringLiteral("frmErrorMessage"));
    QVERIFY(m_f->dialogs.unexpected().isEmpty());
    QVERIFY(!QFileInfo::exists(file));
    // The error is in the error log, and no link was stamped.
    QVERIFY(vb::FileExists(App::PathOf(QStringLiteral("Error.log"))));
    // The entry has to name the routine in which the error was caught.
    QVERIFY(vb::ReadText(App::PathOf(QStringLiteral("Error.log"))).contains(QStringLiteral("ExportLinks")));
    for (const QVariantMap &l : m_f->links())
        if (l.value(QStringLiteral("Title")) != QStringLiteral("Old One"))
            QVERIFY(IsNull(l.value(QStringLiteral("Exported"))));
}

void tst_Export::previewOpensThePage()
{
    buildSite();
    const QString file = QDir(testsupport::freshDir(QStringLiteral("preview"))).filePath(QStringLiteral("MyLinks.htm"));
    QCOMPARE(exportTo(file, 1, vbYes), QString());
    // The page is handed over as a file URL, not as a plain path, and exactly once.
    QCOMPARE(m_f->opened, QStringList{QUrl::fromLocalFile(file).toString()});
}

void tst_Export::optionsDialogHelpAndSize()
{
    // Shows the dialog directly, without an export around it, so its buttons can be pressed one at
    // a time.
    frmExportOption d;
    d.show();
    QCOMPARE(d.windowTitle(), QStringLiteral("Export"));
    QVERIFY(d.optExport[0]->isChecked());
    // Captions fit: nothing is cut off at the designed size.
    for (QRadioButton *b : {d.optExport[0], d.optExport[1]})
        QVERIFY(b->width() >= b->sizeHint().width());
    // The designed width is given in twips, 1440 to the inch, and has to be converted with the
    // screen's resolution: at 96 dpi, 1440 twips are 96 pixels.
    QVERIFY(d.width() >= vb::twipsToPixels(frmExportOption::kWidth, vb::Screen::logicalDpiX()));
    d.HelpButton->click();
    // One press must ask for help once; the request is recorded by the fixture together with its
    // context number.
    QCOMPARE(m_f->help.requests().size(), 1);
    QCOMPARE(m_f->help.requests().first().context, 311);
    QVERIFY(d.isVisible()); // help leaves the dialog open
    // Cancel closes the dialog and leaves the hidden third option checked, so neither of the two
    // real choices stays selected as the answer.
    d.Command1[0]->click();
    QVERIFY(d.optExport[2]->isChecked());
    QVERIFY(!d.isVisible());
}

QTEST_MAIN(tst_Export)
#include "tst_export.moc"
