// The test-rule check before every test, as File > Test Links shows it.
#include "LinkTestFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

using namespace linktest;

// Drives the list of queued links that have no link page, and the choice to continue or cancel,
// through a program built anew for each test function and data row. A test fills tblSites and
// tblLinkList, calls start, queues its action on the dialog with answerCheck or answerWindow, and
// then calls testLinks, during which that action runs on the open dialog. The outcome is read
// afterwards from what the action collected, from the results text or from the log. Two tests
// leave that path: one calls LinkCaption directly, the other runs Form_Load on dialogs it creates
// itself.
Q_DECLARE_METATYPE(std::function<void(linktest::Program &)>)

class tst_CheckTestRules : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void linkCaption_data();
    void linkCaption();
    void listed_data();
    void listed();
    void cancelContinueAndFreshEveryTime();
    void stopWhileListingKeepsWhatWasListed();
    void escapeCancels();
    void nothingCutOff();

private:
    // Qt Test calls init and cleanup around each data row as well, so table rows and queued
    // answers of one case cannot reach the next.
    std::unique_ptr<Program> m_program;
};

void tst_CheckTestRules::init() { m_program = std::make_unique<Program>(); }

void tst_CheckTestRules::cleanup() { m_program.reset(); }

// Title and home page are joined by " -- " when both are present and differ. The comparison is
// exact: "ACME.test" and "acme.test" count as different and both appear, while two equal texts
// appear once.
void tst_CheckTestRules::linkCaption_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("caption");
    QTest::newRow("title, no home page") << "Acme" << "" << "Acme";
    QTest::newRow("title equal to the home page") << "http://a.test/" << "http://a.test/" << "http://a.test/";
    QTest::newRow("title and another home page") << "Acme" << "http://a.test/" << "Acme -- http://a.test/";
    QTest::newRow("equal but for letter case") << "ACME.test" << "acme.test" << "ACME.test -- acme.test";
    QTest::newRow("no title") << "" << "http://a.test/" << "http://a.test/";
    QTest::newRow("neither") << "" << "" << "";
}

void tst_CheckTestRules::linkCaption()
{
    QFETCH(QString, title);
    QFETCH(QString, home);
    QTEST(frmCheckTestRules::LinkCaption(title, home), "caption");
}

void tst_CheckTestRules::listed_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("entries");
    // Alpha's first rule is on, Beta's off. Queued: Alpha links without a
    // page (null, empty, blanks), with a page, one not queued; a Beta link
    // without a page.
    QTest::newRow("current site with the rule on") << "Alpha" << QStringList{"Null Page -- http://n.test/", "http://e.test/"};
    QTest::newRow("current site with the rule off") << "Beta" << QStringList{"Null Page -- http://n.test/", "http://e.test/"};
}

void tst_CheckTestRules::listed()
{
    QFETCH(QString, current);
    QFETCH(QStringList, entries);
    Program &p = *m_program;
    p.add("tblSites", site("Alpha", "http://alpha.test/", "", "", {true, false, false, false}));
    p.add("tblSites", site("Beta", "http://beta.test/", "", "", {false, false, false, false}));
    p.add("tblLinkList", {{"SiteName", "Alpha"}, {"Title", "Null Page"}, {"HomePage", "http://n.test/"}, {"TestQueue", true}});
    // An empty LinkPage counts as missing, just like an unset one. With no title, the entry is the
    // bare home page.
    p.add("tblLinkList", {{"SiteName", "Alpha"}, {"HomePage", "http://e.test/"}, {"LinkPage", ""}, {"TestQueue", true}});
    // A LinkPage of three blanks counts as a page: "Blanks" is absent from the expected entries,
    // so the value is not trimmed before it is judged.
    p.add("tblLinkList", {{"SiteName", "Alpha"}, {"Title", "Blanks"}, {"LinkPage", "   "}, {"TestQueue", true}});
    p.add("tblLinkList", {{"SiteName", "Alpha"}, {"Title", "Has Page"}, {"LinkPage", "http://h.test/l.htm"}, {"TestQueue", true}});
    p.add("tblLinkList", {{"SiteName", "Alpha"}, {"Title", "Not Queued"}, {"TestQueue", false}});
    p.add("tblLinkList", {{"SiteName", "Beta"}, {"Title", "Beta Without"}, {"TestQueue", true}});
    QVERIFY(p.start(current));
    QStringList shown;
    QString caption;
    // The answer must be queued before testLinks. The callback fills caption and shown by
    // reference while the dialog is open, so both are still empty until testLinks returns. The
    // false then cancels the test, as this case needs the list and no run.
    p.answerCheck(false, [&](frmCheckTestRules &d) {
        caption = d.windowTitle();
        for (int i = 0; i < d.LinkList->count(); ++i)
            shown << d.LinkList->item(i)->text();
    });
    p.testLinks();
    QCOMPARE(caption, QStringLiteral("Test Rules Validation"));
    // Each link is judged by its own site's rule, as the test judges it:
    // Beta's link will not fail, so it is not listed, whichever site is
    // current.
    QCOMPARE(shown, entries);
}

void tst_CheckTestRules::cancelContinueAndFreshEveryTime()
{
    Program &p = *m_program;
    p.add("tblSites", site("Alpha", "http://alpha.test/", "", "", {true, false, false, false}));
    frmMain *w = p.start(QStringLiteral("Alpha"));
    QVERIFY(w);
    // One snapshot of the dialog per opening. The default values are the opposite of what the
    // checks at the end expect, so a field left unfilled would fail there.
    struct Look {
        int entries = -1;
        bool cancelChecked = true;
        bool cancelVisible = true;
        QStringList buttons;
    };
    QList<Look> looks;
    // Copies plain values out of the dialog, because the checks run after all four openings, when
    // those windows are no longer at hand.
    const auto look = [&looks](frmCheckTestRules &d) {
        looks.append({int(d.LinkList->count()), d.chkCancel->isChecked(), d.chkCancel->isVisible(),
                      {d.Command1[0]->text(), d.Command1[1]->text()}});
    };
    // Nothing queued: an empty list, and the user still answers.
    p.answerCheck(false, look);
    p.testLinks();
    QVERIFY(w->txtResults->toPlainText().isEmpty()); // cancelled: no run
    p.answerCheck(true, look);
    // Continuing with nothing queued still starts a session, which then reports that no links are
    // selected; this answers that message.
    p.dialogs->answer(vb::vbOK);
    p.testLinks();
    QVERIFY(p.log().first().startsWith(QLatin1String("BEGIN LINK TEST SESSION")));
    QCOMPARE(p.dialogs->shown().last().text, QStringLiteral("There are no links selected for testing."));

    // A link without a page queued meanwhile shows at the next test, in a
    // window that starts unchecked again after the earlier Cancel.
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
    rs.AddNew();
    rs.setValue(QStringLiteral("SiteName"), QStringLiteral("Alpha"));
    rs.setValue(QStringLiteral("Title"), QStringLiteral("New One"));
    rs.setValue(QStringLiteral("TestQueue"), true);
    rs.Update();
    rs.Close();
    p.answerCheck(false, look);
    p.testLinks();
    // Empties the results of the continued run above, so that text found there later belongs to
    // the last run.
    w->txtResults->clear();
    p.answerCheck(true, look);
    p.testLinks();
    QVERIFY(p.log().first().startsWith(QLatin1String("BEGIN LINK TEST SESSION")));

    QCOMPARE(looks.size(), 4);
    // Indexing is in range because the size check before it leaves the test on any count but 4.
    // The expected 0, 0, 1, 1 are the cancelled and continued openings before the new link, then
    // the same two after it.
    const QList<int> entries = {looks[0].entries, looks[1].entries, looks[2].entries, looks[3].entries};
    QCOMPARE(entries, (QList<int>{0, 0, 1, 1}));
    for (const Look &l : looks) {
        QVERIFY(!l.cancelChecked);
        QVERIFY(!l.cancelVisible);
        QCOMPARE(l.buttons, (QStringList{"&OK - Continue with Test", "&Cancel Test"}));
    }
    QCOMPARE(p.dialogs->unexpected().size(), 0);
}

// Form_Load is called directly, without showing the dialog, so the stop flag can be set before
// listing begins. Three links qualify; with the flag already set none is added, and with it
// cleared a second dialog lists all three.
void tst_CheckTestRules::stopWhileListingKeepsWhatWasListed()
{
    Program &p = *m_program;
    p.add("tblSites", site("Alpha", "http://alpha.test/", "", "", {true, false, false, false}));
    for (int i = 0; i < 3; ++i)
        p.add("tblLinkList", {{"SiteName", "Alpha"}, {"Title", QStringLiteral("L%1").arg(i)}, {"TestQueue", true}});
    QVERIFY(p.start(QStringLiteral("Alpha")));
    frmCheckTestRules stopped;
    gbStopRequested = true;
    stopped.Form_Load();
    QCOMPARE(stopped.LinkList->count(), 0);
    // The flag is global and would cut the second listing short too, so it has to be cleared
    // before that dialog loads.
    gbStopRequested = false;
    frmCheckTestRules full;
    full.Form_Load();
    QCOMPARE(full.LinkList->count(), 3);
}

void tst_CheckTestRules::escapeCancels()
{
    Program &p = *m_program;
    p.add("tblSites", site("Alpha", "http://alpha.test/", "", "", {true, false, false, false}));
    QVERIFY(p.start(QStringLiteral("Alpha")));
    // The key goes to the dialog itself, not to a button, so this covers the Escape handling of
    // the window. Results that stay empty show that no run followed.
    p.dialogs->answerWindow([](QDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); });
    p.testLinks();
    QVERIFY(mainWindow()->txtResults->toPlainText().isEmpty());
}

void tst_CheckTestRules::nothingCutOff()
{
    // Long and non-ASCII entries; saved for looking at when asked.
    Program &p = *m_program;
    p.add("tblSites", site("Gärtnerei Müller", "http://alpha.test/", "", "", {true, false, false, false}));
    p.add("tblLinkList", {{"SiteName", "Gärtnerei Müller"}, {"Title", "Blumen & Pflanzen für Sie – Ihr Fachhandel"},
                          {"HomePage", "http://www.blumen-pflanzen.example/"}, {"TestQueue", true}});
    p.add("tblLinkList", {{"SiteName", "Gärtnerei Müller"}, {"HomePage", "http://www.nur-adresse.example/"}, {"TestQueue", true}});
    frmMain *w = p.start(QStringLiteral("Gärtnerei Müller"));
    QVERIFY(w);
    // Empty when the variable is not set, and then no picture is saved. Otherwise it names the
    // folder for the picture.
    const QString out = qEnvironmentVariable("PW_SCREENSHOTS");
    p.answerCheck(false, [&](frmCheckTestRules &d) {
        // No text is cut off in this platform's fonts.
        for (QLabel *l : d.findChildren<QLabel *>()) {
            // A wrapping label may be narrower than its text, so its height is checked against
            // what the text needs at the present width. Other labels have a single width to
            // satisfy. A failed check leaves the callback only, but still marks the test as
            // failed.
            if (l->wordWrap())
                QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->objectName()));
            else
                QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->objectName()));
        }
        for (QPushButton *b : d.Command1)
            QVERIFY(b->width() >= b->sizeHint().width());
        // Both links lack a page, so both are listed, one with title and address and one with the
        // address alone. This shows that the size checks ran on a filled dialog.
        QCOMPARE(d.LinkList->count(), 2);
        if (!out.isEmpty())
            d.grab().save(out + QStringLiteral("/frmCheckTestRules.png"));
    });
    p.testLinks();
}

// The .moc include below holds the meta-object code for the Q_OBJECT class, which is needed here
// because the class is declared in a source file and not in a header.
QTEST_MAIN(tst_CheckTestRules)
#include "tst_checktestrules.moc"
