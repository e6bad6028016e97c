// The Link Harvest wizard against a loopback web server: the panels and
// their checks, the filters, the rows it adds and what the finishing panel
// says about them, a site whose name ends in a blank, an unreachable page,
// a page that never arrives, Stop and Cancel during the fetch.
#include "FakeFetchClock.h"
#include "WebFixture.h"
#include "peers/HttpPeer.h"

#include "core/modErrorHandler.h"
#include "platform/runtime/DateFormats.h"
#include "web/HarvestRules.h"
#include "web/frmImportWizard.h"
#include "web/modFileIO.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vb;

namespace {

// Twenty characters of address and 70 of filler make 90, past the 75 characters a title holds, so
// the import must refuse it as too long.
const QString kLong = QStringLiteral("http://long.example/") + QString(70, u'x');

// Ten anchors, one for each case the filters or the import must tell apart. The lower-case mailto
// address appears in none of the expected lists, whichever filters are set, while the one with
// capital MAILTO in its path is listed and added like an ordinary link. The order of the anchors
// matters: the tests compare the list in page order and reach entries by index.
QByteArray linksPage()
{
    return QStringLiteral("<html><body>\n"
                          "<a href=\"partner-a.htm\">relative, this host</a>\n"
                          "<a href=\"/files/other.htm\">root-relative</a>\n"
                          "<a href=\"http://partner.example/\">P</a>\n"
                          "<a href=\"http://partner.example/\">P again</a>\n"
                          "<a href=\"https://secure.example/page\">S</a>\n"
                          "<a href=\"http://other.example/?ref=127.0.0.1\">names this host</a>\n"
                          "<a href=\"mailto:me@example.com\">mail</a>\n"
                          "<a href=\"http://x.example/MAILTO\">capitals</a>\n"
                          "<a href=\"javascript:void(0)\">script</a>\n"
                          "<a href=\"%1\">long</a>\n"
                          "</body></html>\n")
        .arg(kLong)
        .toUtf8();
}

// The cast is unchecked, so call this just from a handler whose window is the wizard that
// ImportLinks() opens.
frmImportWizard &wizardOf(QDialog &d) { return static_cast<frmImportWizard &>(d); }

// The members are filled by position, both in buttons() and in the braces given to expect(), so
// their order has to stay cancel, back, next.
struct Buttons {
    bool cancel, back, next;
};
// The array order differs from the order on the panel: Command1[0] is Cancel, [1] is Next (later
// Finish) and [2] is Back. That is why index 2 is read before index 1 here.
Buttons buttons(const frmImportWizard &w) { return {w.Command1[0]->isEnabled(), w.Command1[2]->isEnabled(), w.Command1[1]->isEnabled()}; }

} // namespace

// Qt Test finds the private slots through the meta-object. It runs initTestCase() once, then
// init() and cleanup() around each test function, and around each row where a _data() slot
// supplies rows. A _data() slot runs before init(), so it can use m_peer but not m_f.
class tst_Harvest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void requestAddress_data();
    void requestAddress();
    void finishTexts_data();
    void finishTexts();
    void filtersAgainstThePage_data();
    void filtersAgainstThePage();
    void linksOfTheSiteAreDuplicates();
    void siteNameEndingInABlank();
    void firstPanelChecks_data();
    void firstPanelChecks();
    void panelsButtonsAndBack();
    void unreachablePage();
    void pageThatNeverArrivesThenRetry();
    void stopDuringTheFetch();
    void cancelDuringTheFetch();
    void stopAndCancelEndTheDownload_data();
    void stopAndCancelEndTheDownload();
    void cancelQuestionHelpAndPreview();

private:
    // Fills panel 0 and 1 and harvests: the wizard ends on panel 4 (or
    // where the harvest sent it).
    void walkToHarvest(frmImportWizard &w, const QString &url, bool base, bool dup);
    // Returns the stored links whose SiteName equals the name exactly, in the order the fixture
    // hands them out.
    QList<QVariantMap> rowsOf(const QString &site) const;
    // Made afresh by init() and dropped by cleanup(), so sites, links and recorded dialogs of one
    // test never reach the next.
    std::unique_ptr<WebFixture> m_f;
    // One server for the whole run. Whatever it remembers about requests outlives a single test,
    // which is why the endless downloads below carry a tag of their own.
    std::unique_ptr<HttpPeer> m_peer;
    QString m_root;
};

void tst_Harvest::initTestCase()
{
    m_root = testsupport::freshDir(QStringLiteral("pages"));
    m_peer = std::make_unique<HttpPeer>(m_root);
    QVERIFY(m_peer->ok());
    // The page is put in as links.htm but asked for as /files/links.htm, so its relative links
    // resolve below /files/.
    m_peer->put(QStringLiteral("links.htm"), linksPage());
}

// Two site names differ by nothing but a trailing blank, and the third holds an ampersand and
// quotes. The third is made current, so each test that does not choose another site also covers
// those characters in the combo box, the texts and the stored rows.
void tst_Harvest::init()
{
    m_f = std::make_unique<WebFixture>();
    m_f->addSite(QStringLiteral("Shop"));
    m_f->addSite(QStringLiteral("Shop "));
    m_f->addSite(QStringLiteral("Books & \"More\""));
    gsCurrentSite = QStringLiteral("Books & \"More\"");
}

void tst_Harvest::cleanup() { m_f.reset(); }

// QString equality counts the trailing blank, so "Shop" and "Shop " give separate results. A
// lookup that trimmed names would hide rows stored under the wrong site.
QList<QVariantMap> tst_Harvest::rowsOf(const QString &site) const
{
    QList<QVariantMap> out;
    for (const QVariantMap &l : m_f->links())
        if (l.value(QStringLiteral("SiteName")).toString() == site)
            out << l;
    return out;
}

// The clicks work synchronously: the last one returns when the fetch has ended, been stopped or
// been cancelled, so callers can check the panel straight afterwards. A QCOMPARE that fails in
// here leaves this helper alone, and the caller's handler carries on with its own checks.
void tst_Harvest::walkToHarvest(frmImportWizard &w, const QString &url, bool base, bool dup)
{
    w.txtURL->setText(url);
    w.Command1[1]->click();
    QCOMPARE(w.currentPanel(), 1);
    w.FilterBaseURL->setChecked(base);
    w.FilterDuplicates->setChecked(dup);
    w.Command1[1]->click();
    QCOMPARE(w.currentPanel(), 2);
    w.Command1[1]->click(); // harvests
}

// An address ending in .htm, html, .cgi or a slash is asked for as typed, and the others get a
// slash added. The comparison heeds case: LINKS.HTM does not count as .htm and becomes LINKS.HTM/.
void tst_Harvest::requestAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("asked");
    QTest::newRow(".htm") << "http://a.example/links.htm" << "http://a.example/links.htm";
    QTest::newRow("html") << "http://a.example/links.html" << "http://a.example/links.html";
    QTest::newRow(".cgi") << "http://a.example/cgi-bin/x.cgi" << "http://a.example/cgi-bin/x.cgi";
    QTest::newRow("slash") << "http://a.example/links/" << "http://a.example/links/";
    QTest::newRow("path") << "http://a.example/links" << "http://a.example/links/";
    QTest::newRow("host") << "http://a.example" << "http://a.example/";
    QTest::newRow("capitals") << "http://a.example/LINKS.HTM" << "http://a.example/LINKS.HTM/";
    QTest::newRow(".pl") << "http://a.example/links.pl" << "http://a.example/links.pl/";
}

void tst_Harvest::requestAddress()
{
    QFETCH(QString, typed);
    QTEST(harvest::RequestAddress(typed), "asked");
}

// There are two forms of text. With nothing refused it is a plain sentence and the number added,
// even when that is 0. With a refusal it becomes two totals followed by one line for each reason
// whose count is not zero.
void tst_Harvest::finishTexts_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("tooLong");
    QTest::addColumn<int>("duplicate");
    QTest::addColumn<int>("notWeb");
    QTest::addColumn<int>("store");
    QTest::addColumn<QString>("text");
    // The lead-in of a reason line: a line break, six blanks and a middle dot. It comes before
    // each reason, so the text does not end in a line break.
    const QString b = QStringLiteral("\r\n      \u00B7 ");
    QTest::newRow("all added") << 3 << 0 << 0 << 0 << 0
                               << "The harvested links have been added as reciprocal links of the \"S \" site.\r\nLinks added: 3.";
    QTest::newRow("none ticked") << 0 << 0 << 0 << 0 << 0
                                 << "The harvested links have been added as reciprocal links of the \"S \" site.\r\nLinks added: 0.";
    // The total not added is the sum of the reasons, here 1 + 3 = 4. The duplicate and database
    // counts are 0 and leave no line behind.
    QTest::newRow("some refused") << 2 << 1 << 0 << 3 << 0
                                  << QStringLiteral("Links added as reciprocal links of the \"S \" site: 2.\r\nLinks not added: 4.") + b
                                         + QStringLiteral("1 longer than the 75 characters a title holds") + b + QStringLiteral("3 not http or https");
    // Fixes the order of the reasons: too long, duplicate, not web, refused by the database. The
    // counts 1, 2, 3 and 4 all differ, so two swapped lines would show, and they add up to 10.
    QTest::newRow("every reason") << 0 << 1 << 2 << 3 << 4
                                  << QStringLiteral("Links added as reciprocal links of the \"S \" site: 0.\r\nLinks not added: 10.") + b
                                         + QStringLiteral("1 longer than the 75 characters a title holds") + b
                                         + QStringLiteral("2 already among the site's links") + b + QStringLiteral("3 not http or https") + b
                                         + QStringLiteral("4 refused by the database");
}

void tst_Harvest::finishTexts()
{
    QFETCH(int, added);
    QFETCH(int, tooLong);
    QFETCH(int, duplicate);
    QFETCH(int, notWeb);
    QFETCH(int, store);
    harvest::AddCounts c;
    c.added = added;
    c.tooLong = tooLong;
    c.duplicate = duplicate;
    c.notWeb = notWeb;
    c.refusedByStore = store;
    // The blank at the end of "S " must survive inside the quotes of the text. The 75 is handed in
    // and comes back in the line about overlong titles.
    QTEST(harvest::FinishText(QStringLiteral("S "), c, 75), "text");
}

void tst_Harvest::filtersAgainstThePage_data()
{
    QTest::addColumn<bool>("base");
    QTest::addColumn<bool>("dup");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("added");
    // The port is known once the server runs, so the expected addresses are put together here and
    // not written as constants.
    const QString here = QStringLiteral("http://127.0.0.1:%1/files/").arg(m_peer->port());
    const QString a = here + QStringLiteral("partner-a.htm"), o = here + QStringLiteral("other.htm");
    const QString p = QStringLiteral("http://partner.example/"), s = QStringLiteral("https://secure.example/page");
    const QString n = QStringLiteral("http://other.example/?ref=127.0.0.1"), m = QStringLiteral("http://x.example/MAILTO");
    const QString j = QStringLiteral("javascript:void(0)");
    // The script address and the overlong one are listed but not ticked.
    QTest::newRow("both filters") << true << true << QStringList{p, s, m, j, kLong} << 3;
    // With no filter nine addresses are listed, the partner twice. Taking away the script and the
    // overlong one leaves seven to add.
    QTest::newRow("no filters") << false << false << QStringList{a, o, p, p, s, n, m, j, kLong} << 7;
    // The base filter removes a, o and n, which leaves six listed. Less the two unticked ones,
    // four are added, both partner entries among them.
    QTest::newRow("base URL only") << true << false << QStringList{p, p, s, m, j, kLong} << 4;
    // Just the second partner entry goes: eight listed, six added.
    QTest::newRow("duplicates only") << false << true << QStringList{a, o, p, s, n, m, j, kLong} << 6;
}

void tst_Harvest::filtersAgainstThePage()
{
    QFETCH(bool, base);
    QFETCH(bool, dup);
    QFETCH(QStringList, listed);
    QFETCH(int, added);
    // Copied before the wizard runs, so the checks after it do not depend on what the global holds
    // by then.
    const QString site = gsCurrentSite;
    QStringList seen;
    QString finish;
    // The handler is registered first and runs inside ImportLinks() further down, while the wizard
    // is open. It may capture locals by reference because that call returns before they go out of
    // scope. A failed check inside ends the handler and not the test function, so results are
    // carried out in seen and finish and compared afterwards.
    m_f->dialogs.answerWindow([&](QDialog &d) {
        frmImportWizard &w = wizardOf(d);
        QCOMPARE(w.comboSiteList->currentText(), site);
        walkToHarvest(w, m_peer->url(QStringLiteral("/files/links.htm")), base, dup);
        QCOMPARE(w.currentPanel(), 4);
        for (int i = 0; i < w.LinkList->count(); ++i) {
            const QString address = w.LinkList->item(i)->text();
            seen << address;
            // What the import would refuse is offered unticked: the script
            // address and the one too long for a title.
            const bool refused = address == QLatin1String("javascript:void(0)") || address == kLong;
            QVERIFY2(w.LinkList->item(i)->checkState() == (refused ? Qt::Unchecked : Qt::Checked), qPrintable(address));
        }
        // The number counts everything listed, the unticked entries included. With both filters it
        // says 5 although 3 links are added.
        QCOMPARE(w.Label1[6]->text(), QStringLiteral("%1 links were harvested from this web page.\r\n\r\n"
                                                     "Select the links you wish to add to your site's link list and click the Next button "
                                                     "to complete the import.")
                                          .arg(listed.size()));
        // Next on the list panel stores the ticked links, so the finishing panel can already
        // report the counts. Finish then just closes the wizard with Accepted, which makes
        // ImportLinks() return true.
        w.Command1[1]->click();
        QCOMPARE(w.currentPanel(), 5);
        finish = w.Label1[4]->text();
        QCOMPARE(w.Command1[1]->text(), QStringLiteral("&Finish"));
        w.Command1[1]->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    });
    QVERIFY(ImportLinks());
    QVERIFY(m_f->dialogs.unexpected().isEmpty());
    QCOMPARE(seen, listed);

    // The rows: the address as title and home page, an offer with message
    // type 1, and the note of when it came.
    QStringList stored;
    const QString comment = QStringLiteral("Link was added via the Link Harvest Wizard on ")
        + FormatDate(QDateTime::currentDateTime(), QStringLiteral("Long Date"));
    for (const QVariantMap &r : rowsOf(site)) {
        stored << r.value(QStringLiteral("HomePage")).toString();
        QCOMPARE(r.value(QStringLiteral("Title")), r.value(QStringLiteral("HomePage")));
        QCOMPARE(r.value(QStringLiteral("Status")).toInt(), 0);
        QCOMPARE(r.value(QStringLiteral("Message")).toInt(), 1);
        QCOMPARE(r.value(QStringLiteral("Comments")).toString(), comment);
    }
    // The stored rows must be the listed addresses less the two refused ones, in the same order.
    // Without the duplicates filter the partner is therefore expected in two rows: an address
    // repeated on the page is not refused as a duplicate of the site.
    QStringList expected;
    for (const QString &l : listed)
        if (l != QLatin1String("javascript:void(0)") && l != kLong)
            expected << l;
    QCOMPARE(stored, expected);
    // Checks against the number written by hand in the data row, since the list above is itself
    // derived from listed.
    QCOMPARE(stored.size(), added);
    QCOMPARE(finish, QStringLiteral("The harvested links have been added as reciprocal links of the \"%1\" site.\r\nLinks added: %2.")
                         .arg(site)
                         .arg(added));
    // No row may end up under the other two sites.
    QCOMPARE(rowsOf(QStringLiteral("Shop")).size() + rowsOf(QStringLiteral("Shop ")).size(), 0);
}

void tst_Harvest::linksOfTheSiteAreDuplicates()
{
    // The link is stored before the wizard opens, so the partner address from the page is already
    // among the site's links when the list is built.
    m_f->addLink(gsCurrentSite, WebFixture::Link{2, QStringLiteral("Partner"), QStringLiteral("http://partner.example/"), {}, 0});
    harvest::AddCounts counts;
    m_f->dialogs.answerWindow([&](QDialog &d) {
        frmImportWizard &w = wizardOf(d);
        walkToHarvest(w, m_peer->url(QStringLiteral("/files/links.htm")), true, true);
        // The site has the partner already: offered unticked, as are the
        // script address and the overlong one.
        QStringList unticked;
        for (int i = 0; i < w.LinkList->count(); ++i)
            if (w.LinkList->item(i)->checkState() == Qt::Unchecked)
                unticked << w.LinkList->item(i)->text();
        // The duplicates filter works on repeats within the page. A link the site already has
        // stays in the list and is merely unticked, so the user can see it.
        QCOMPARE(unticked, (QStringList{QStringLiteral("http://partner.example/"), QStringLiteral("javascript:void(0)"), kLong}));
        // A picture of the list when PW_SCREENSHOTS names a folder.
        if (const QString dir = qEnvironmentVariable("PW_SCREENSHOTS"); !dir.isEmpty())
            QVERIFY(d.grab().save(QDir(dir).filePath(QStringLiteral("harvest-list.png"))));
        // Unticked entries are left alone; refused ones ticked by hand are
        // counted, not stored.
        w.LinkList->item(1)->setCheckState(Qt::Unchecked); // the secure one
        // The list is partner, secure, MAILTO, script, overlong at 0 to 4. After these changes 0,
        // 2 and 3 are ticked: the partner counts as a duplicate, MAILTO is added and the script
        // counts as not web.
        w.LinkList->item(0)->setCheckState(Qt::Checked);   // the partner
        w.LinkList->item(3)->setCheckState(Qt::Checked);   // the script
        w.Command1[1]->click();
        // Taken after the add step and before Finish, while the wizard is still there to be asked.
        counts = w.addCounts();
        w.Command1[1]->click();
    });
    QVERIFY(ImportLinks());
    QCOMPARE(counts.added, 1);
    QCOMPARE(counts.duplicate, 1);
    QCOMPARE(counts.notWeb, 1);
    // The overlong address stayed unticked, so it is not counted as refused. Counts cover ticked
    // entries alone.
    QCOMPARE(counts.tooLong, 0);
    QStringList homes;
    for (const QVariantMap &r : rowsOf(gsCurrentSite))
        homes << r.value(QStringLiteral("HomePage")).toString();
    // The partner row is the one stored at the start, and the harvest adds no second one. The
    // secure link is missing because it was unticked by hand.
    QCOMPARE(homes, (QStringList{QStringLiteral("http://partner.example/"), QStringLiteral("http://x.example/MAILTO")}));
}

void tst_Harvest::siteNameEndingInABlank()
{
    gsCurrentSite = QStringLiteral("Shop ");
    QString summary, finish;
    m_f->dialogs.answerWindow([&](QDialog &d) {
        frmImportWizard &w = wizardOf(d);
        QCOMPARE(w.comboSiteList->count(), 3);
        // The item data is compared as well as used for the choice of site here, since it has to
        // hold the exact name with its blank.
        QCOMPARE(w.comboSiteList->currentData().toString(), QStringLiteral("Shop "));
        walkToHarvest(w, m_peer->url(QStringLiteral("/files/links.htm")), true, true);
        // Read after the harvest: the summary label keeps the text it was given on panel 2.
        summary = w.Label1[2]->text();
        w.Command1[1]->click();
        finish = w.Label1[4]->text();
        w.Command1[1]->click();
    });
    QVERIFY(ImportLinks());
    QCOMPARE(rowsOf(QStringLiteral("Shop ")).size(), 3);
    QCOMPARE(rowsOf(QStringLiteral("Shop")).size(), 0);
    QCOMPARE(summary, QStringLiteral("The Wizard is now ready to harvest links based on the following information provided:\r\n\r\n"
                                     "\u00B7 Links will be added to the \"Shop \" site\r\n"
                                     "\u00B7 Links will be harvested from:\r\n      %1\r\n"
                                     "\u00B7 Links containing the same base URL will be filtered out\r\n"
                                     "\u00B7 Links that are duplicated will be filtered out")
                          .arg(m_peer->url(QStringLiteral("/files/links.htm"))));
    QCOMPARE(finish, QStringLiteral("The harvested links have been added as reciprocal links of the \"Shop \" site.\r\nLinks added: 3."));
}

// An empty warning means that the address is accepted and the wizard moves on to panel 1.
void tst_Harvest::firstPanelChecks_data()
{
    QTest::addColumn<bool>("site");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no site") << false << "http://a.example/" << "You must select a site to continue.";
    QTest::newRow("no address") << true << "" << "You must enter the URL you wish to import before continuing.";
    QTest::newRow("no scheme") << true << "www.a.example/links.htm"
                               << "The URL is improperly formatted.  (Example: http://www.example.com/links.htm)";
    // The scheme is looked for in lower case, so capitals are turned down like a missing scheme.
    QTest::newRow("capital scheme") << true << "HTTP://a.example/"
                                    << "The URL is improperly formatted.  (Example: http://www.example.com/links.htm)";
    // The scheme may stand anywhere in the text, so this passes although the address does not
    // begin with it.
    QTest::newRow("scheme after other text") << true << "see http://a.example/" << "";
}

void tst_Harvest::firstPanelChecks()
{
    QFETCH(bool, site);
    QFETCH(QString, url);
    QFETCH(QString, warning);
    // No site has this name, so the combo box opens with nothing chosen.
    if (!site)
        gsCurrentSite = QStringLiteral("gone");
    // Stays -1 if the handler never ran, which matches neither expected panel.
    int panel = -1;
    m_f->dialogs.answerWindow([&](QDialog &d) {
        frmImportWizard &w = wizardOf(d);
        QCOMPARE(w.comboSiteList->currentIndex() >= 0, site);
        w.txtURL->setText(url);
        w.Command1[1]->click();
        panel = w.currentPanel();
    });
    // The answer has to be queued before ImportLinks(), because the warning opens during the click
    // inside the handler. It is left out for the accepted address, which shows no box.
    if (!warning.isEmpty())
        m_f->dialogs.answer(vbOK);
    QVERIFY(!ImportLinks());
    QCOMPARE(panel, warning.isEmpty() ? 1 : 0);
    if (!warning.isEmpty()) {
        // The wizard itself is entry 0 of the dialogs shown, so the first message box is entry 1.
        // The same holds in the tests below.
        QCOMPARE(m_f->dialogs.shown().size(), 2);
        QCOMPARE(m_f->dialogs.shown().at(1).text, warning);
        QCOMPARE(m_f->dialogs.shown().at(1).style, int(vbExclamation));
    }
    QVERIFY(m_f->dialogs.unexpected().isEmpty());
}

void tst_Harvest::panelsButtonsAndBack()
{
    m_f->dialogs.answerWindow([&](QDialog &d) {
        frmImportWizard &w = wizardOf(d);
        QCOMPARE(w.windowTitle(), QStringLiteral("Link Harvest"));
        // Checks that exactly one of the six frames is visible, so a panel left showing behind the
        // new one is noticed as well.
        auto expect = [&](int panel, Buttons b) {
            QCOMPARE(w.currentPanel(), panel);
            for (int i = 0; i < 6; ++i)
                QCOMPARE(w.picFrame[i]->isVisible(), i == panel);
            const Buttons got = buttons(w);
            QCOMPARE(got.cancel, b.cancel);
            QCOMPARE(got.back, b.back);
            QCOMPARE(got.next, b.next);
        };
        expect(0, {true, false, true});
        QVERIFY(w.FilterBaseURL->isChecked() && w.FilterDuplicates->isChecked());
        w.txtURL->setText(m_peer->url(QStringLiteral("/files/links.htm")));
        w.Command1[1]->click();
        expect(1, {true, true, true});
        w.Command1[2]->click();
        expect(0, {true, false, true});
        w.Command1[1]->click();
        w.Command1[1]->click();
        expect(2, {true, true, true});
        w.Command1[1]->click();
        // Panel 3 is up while the page is fetched. The click returns after the fetch, so the walk
        // goes from 2 to 4, and Back from 4 skips panel 3 too.
        expect(4, {true, true, true});
        // Back from the list goes to the summary; Next harvests again.
        w.Command1[2]->click();
        expect(2, {true, true, true});
        w.Command1[1]->click();
        expect(4, {true, true, true});
        // The second harvest replaces the list. Had it been appended, there would be ten entries.
        QCOMPARE(w.LinkList->count(), 5);
        w.Command1[1]->click();
        // Only Finish on the last panel.
        expect(5, {false, false, true});
        w.Command1[1]->click();
    });
    QVERIFY(ImportLinks());
    // Three rows although the page was harvested twice: harvesting fills the list, and rows are
    // stored by Next on panel 4.
    QCOMPARE(rowsOf(gsCurrentSite).size(), 3);
}

// A refused connection shows its message and still goes on to the list panel, with 0 links. This
// differs from a page that never arrives, which sends the wizard back to the summary.
void tst_Harvest::unreachablePage()
{
    const quint16 closed = testsupport::freePort();
    int panel = -1;
    QString label;
    m_f->dialogs.answerWindow([&](QDialog &d) {
        frmImportWizard &w = wizardOf(d);
        walkToHarvest(w, QStringLiteral("http://127.0.0.1:%1/links.htm").arg(closed), true, true);
        panel = w.currentPanel();
        label = w.Label1[6]->text();
        w.Command1[1]->click();
        w.Command1[1]->click();
    });
    // Answers the box with the socket error, which opens during the harvest inside
    // walkToHarvest().
    m_f->dialogs.answer(vbOK);
    // Nothing was listed, so nothing is added; the add step still ran.
    QVERIFY(ImportLinks());
    const ShownDialog box = m_f->dialogs.shown().at(1);
    QCOMPARE(box.text, SocketErrorText(61));
    QCOMPARE(box.style, int(vbOKOnly));
    QCOMPARE(panel, 4);
    QVERIFY(label.startsWith(QStringLiteral("0 links were harvested from this web page.")));
    QCOMPARE(rowsOf(gsCurrentSite).size(), 0);
    QVERIFY(m_f->dialogs.unexpected().isEmpty());
}

void tst_Harvest::pageThatNeverArrivesThenRetry()
{
    const QString url = m_peer->url(QStringLiteral("/stall/1"));
    m_f->dialogs.answerWindow([&](QDialog &d) {
        frmImportWizard &w = wizardOf(d);
        {
            // The minute passes once the server has answered the connection.
            FakeFetchClock clock(1000.0f, 0.0f, true);
            // The clock starts at 1000 and stands still until the 40th pump, then jumps once to
            // 1061. The fetch sees more than a minute pass while the test waits no such time.
            clock.onPump = [](FakeFetchClock &c) {
                if (c.pumps == 40)
                    c.time += 61.0f;
            };
            walkToHarvest(w, url, false, true);
            QCOMPARE(w.currentPanel(), 2);
            // A timeout returns to the summary with failed() set and an empty list, so that Next
            // can repeat the harvest.
            QVERIFY(w.failed());
            QCOMPARE(w.LinkList->count(), 0);
        }
        // Next on the summary tries again, and this time the page comes.
        w.Command1[1]->click();
        // The fake clock ended with the block above, so this second fetch does not see its jump.
        // The success must also clear failed().
        QCOMPARE(w.currentPanel(), 4);
        QVERIFY(!w.failed());
        QCOMPARE(w.LinkList->count(), 1);
        w.Command1[0]->click();
    });
    // Answers are used in the order the boxes appear: first the warning about the page, then the
    // question that Cancel asks.
    m_f->dialogs.answer(vbOK);
    m_f->dialogs.answer(vbYes);
    QVERIFY(!ImportLinks());
    // The message names the address as it was requested. /stall/1 has none of the known endings,
    // so a slash was added, and the full stop after it ends the sentence.
    QCOMPARE(m_f->dialogs.shown().at(1).text, QStringLiteral("Could not connect to ") + url + QStringLiteral("/."));
    QCOMPARE(m_f->dialogs.shown().at(1).style, int(vbExclamation));
    QCOMPARE(m_f->dialogs.shown().at(2).text, QStringLiteral("Are you sure you wish to cancel this import?"));
    QVERIFY(m_f->dialogs.unexpected().isEmpty());
    QCOMPARE(rowsOf(gsCurrentSite).size(), 0);
}

void tst_Harvest::stopDuringTheFetch()
{
    qint64 took = -1;
    m_f->dialogs.answerWindow([&](QDialog &d) {
        frmImportWizard &w = wizardOf(d);
        // The flag is raised from a timer while the click on Next is still running, so the fetch
        // has to process events for this to fire.
        QTimer::singleShot(300, [] { gbStopRequested = true; });
        QElapsedTimer t;
        t.start();
        walkToHarvest(w, m_peer->url(QStringLiteral("/slow/30")), false, false);
        took = t.elapsed();
        // A stop leads back to the summary like a timeout, but without a message. The wizard is
        // still open, so it is closed with Cancel and its question.
        QCOMPARE(w.currentPanel(), 2);
        QCOMPARE(w.LinkList->count(), 0);
        QCOMPARE(buttons(w).next, true);
        w.Command1[0]->click();
    });
    m_f->dialogs.answer(vbYes);
    QVERIFY(!ImportLinks());
    QVERIFY2(took < 15000, qPrintable(QString::number(took))); // the page was not sat out
    // The only box is the cancel question: a stop is no failure to report.
    QCOMPARE(m_f->dialogs.shown().size(), 2);
    QCOMPARE(rowsOf(gsCurrentSite).size(), 0);
}

void tst_Harvest::cancelDuringTheFetch()
{
    qint64 took = -1;
    bool cancelEnabled = false;
    m_f->dialogs.answerWindow([&](QDialog &d) {
        frmImportWizard &w = wizardOf(d);
        QTimer::singleShot(300, [&] {
            // Noted in a variable and checked after ImportLinks(), because the state must be read
            // before the click changes it. Cancel has to be enabled during the fetch, with panel 3
            // showing.
            cancelEnabled = w.Command1[0]->isEnabled() && w.currentPanel() == 3 && w.harvesting();
            // Cancel during a fetch ends the wizard at once, without the question it asks on the
            // other panels, so no answer is queued for this test.
            w.Command1[0]->click();
        });
        QElapsedTimer t;
        t.start();
        walkToHarvest(w, m_peer->url(QStringLiteral("/slow/30")), false, false);
        took = t.elapsed();
        // By the time the click on Next returns, the fetch must have wound down and not be left
        // running behind a closed wizard.
        QVERIFY(!w.harvesting());
    });
    QVERIFY(!ImportLinks());
    QVERIFY(cancelEnabled);
    QVERIFY2(took < 15000, qPrintable(QString::number(took))); // the page was not sat out
    QCOMPARE(m_f->dialogs.shown().size(), 1); // no question, no warning
    QCOMPARE(rowsOf(gsCurrentSite).size(), 0);
}

// A page that trickles in without end: Stop or Cancel during its fetch
// closes the connection, as the server sees.
void tst_Harvest::stopAndCancelEndTheDownload_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("Stop") << false;
    QTest::newRow("Cancel") << true;
}

void tst_Harvest::stopAndCancelEndTheDownload()
{
    QFETCH(bool, cancel);
    // The server is shared by both rows, so each uses its own tag. With a common one, the close
    // seen for Stop could satisfy the check for Cancel.
    const QString tag = cancel ? QStringLiteral("harvest-cancel") : QStringLiteral("harvest-stop");
    m_f->dialogs.answerWindow([&](QDialog &d) {
        frmImportWizard &w = wizardOf(d);
        // With the wizard as context object the timer is dropped if the wizard goes first, so the
        // lambda cannot touch a destroyed window.
        QTimer::singleShot(300, &w, [&w, cancel] {
            if (cancel)
                w.Command1[0]->click();
            else
                gbStopRequested = true;
        });
        walkToHarvest(w, m_peer->url(QStringLiteral("/endless/%1/0.05").arg(tag)), false, false);
        // After Stop the wizard is still open and has to be cancelled, which asks the question
        // answered below. In the other row the timer's click has already closed it.
        if (!cancel)
            w.Command1[0]->click();
    });
    if (!cancel)
        m_f->dialogs.answer(vbYes);
    QVERIFY(!ImportLinks());
    // The server learns of the close some time after the wizard is gone, so events are processed
    // for up to 20 seconds. A negative number is taken as not closed yet.
    QVERIFY2(QTest::qWaitFor([&] { return m_peer->sentBeforeClose(tag) >= 0; }, 20000),
             "the server still sends the page");
}

void tst_Harvest::cancelQuestionHelpAndPreview()
{
    bool stillOpen = false;
    m_f->dialogs.answerWindow([&](QDialog &d) {
        frmImportWizard &w = wizardOf(d);
        w.HelpButton->click();
        w.txtURL->setText(QStringLiteral("http://a.example/links.htm"));
        w.PreviewURL->click();
        QCOMPARE(w.PreviewURL->toolTip(), QStringLiteral("Preview Link Page..."));
        w.Command1[0]->click(); // answered No
        // QDialog::result() is Rejected from the start, so it alone cannot show that the dialog
        // survived the No. The visibility decides.
        stillOpen = d.result() != QDialog::Rejected || d.isVisible();
        w.Command1[0]->click(); // answered Yes
    });
    // The order matters: No keeps the wizard open for the second click, and Yes lets it close with
    // ImportLinks() returning false.
    m_f->dialogs.answer(vbNo);
    m_f->dialogs.answer(vbYes);
    QVERIFY(!ImportLinks());
    QVERIFY(stillOpen);
    QCOMPARE(m_f->help.requests().size(), 1);
    QCOMPARE(m_f->help.requests().first().context, 310);
    // Preview opens the address exactly as typed, once, and without moving past the first panel.
    QCOMPARE(m_f->opened, QStringList{QStringLiteral("http://a.example/links.htm")});
    QCOMPARE(m_f->dialogs.shown().at(1).style, vbYesNo + vbQuestion);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_Harvest)
#include "tst_harvest.moc"
