// The real link sheet through its record class and the real database:
// what it shows, what a save writes back (queue states above all), its
// checks, the view it moves through, and when it sets the current link.

#include "Session.h"
#include "SheetFixture.h"
#include "UserScript.h"

#include "platform/runtime/ComboBox.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "records/LinkViewSource.h"
#include "records/Records.h"
#include "records/clsLinks.h"
#include "records/frmLinks.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QApplication>

using namespace vb;

namespace {
// Runs scripted user steps against the link sheet and checks both its controls and the rows in
// tblLinkList. A test sets glCurrentLinkID, fills a UserScript and calls play, which queues the
// dialog answers, starts the script and blocks in LinkProperties while the steps run from the
// event loop. The sheet exists only during that call, so steps look it up afresh, and the table is
// read after play returns. glCurrentLinkID works both ways: it picks the link to open and holds
// the new key once a new link is stored.
frmLinks *sheet() { return qobject_cast<frmLinks *>(Forms::byName(QStringLiteral("frmLinks"))); }

// Stands in for the tab that decides which links the sheet can move through. The defaults, filter
// -1 and hide 0, let every status in; a test changes the fields before play.
class TabView : public LinkViewSource {
public:
    qint16 filter = -1;
    int hide = 0;
    qint16 statusFilter() const override { return filter; }
    int hideInactiveDeclined() const override { return hide; }
};
} // namespace

class tst_LinkSheet : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void screenshots();
    void showResults_data();
    void showResults();
    void displayAndWriteBack_data();
    void displayAndWriteBack();
    void newLinkMessage_data();
    void newLinkMessage();
    void validation_data();
    void validation();
    void viewFollowsTheTab_data();
    void viewFollowsTheTab();
    void currentLinkOnlyAfterStore();
    void captionAndStamp();

private:
    void play(UserScript &user, const QStringList &boxes);

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<QWidget> m_owner;
    // Declared before m_links, which is given its address. Members are destroyed in reverse order,
    // so the factory outlives its user.
    LinkSheetFactory m_factory;
    std::unique_ptr<clsLinks> m_links;
    TabView m_view;
    QList<qint32> m_ids; // links of "Shop" by status 0 to 5
    // Key of "Friends", the only category that belongs to "Shop".
    qint32 m_cat = 0;
};

void tst_LinkSheet::init()
{
    // The database comes first, because everything below stores rows in it or reads from it.
    QVERIFY(recfix::openFreshDatabase());
    sheetfix::loadNames();
    gsCurrentSite = QStringLiteral("Shop");
    recfix::addSite(QStringLiteral("Shop"));
    recfix::addSite(QStringLiteral("Other"));
    m_ids.clear();
    // The loop makes index, status and title number agree: m_ids[3] is "Link 3" with status 3. The
    // tests rely on this when they pick a link by status.
    for (int s = 0; s <= 5; ++s)
        m_ids << recfix::addLink(QStringLiteral("Shop"), QStringLiteral("Link %1").arg(s), s);
    // A link and a category of another site are there to be left out. With this one the table
    // holds seven links, which the row counts below build on.
    recfix::addLink(QStringLiteral("Other"), QStringLiteral("Not mine"), 2);
    m_cat = sheetfix::addCategory(QStringLiteral("Shop"), QStringLiteral("Friends"));
    sheetfix::addCategory(QStringLiteral("Other"), QStringLiteral("Not shown"));
    // Puts filter and hide back to their defaults, so a data row that changed them does not affect
    // the next.
    m_view = TabView();
    setLinkViewSource(&m_view);
    m_dialogs = std::make_unique<ScriptedDialogs>();
    setDialogService(m_dialogs.get());
    setEndNowHook([] {});
    m_owner = std::make_unique<QWidget>();
    m_owner->show();
    // Built last, since it takes both the owner window and the factory.
    m_links = std::make_unique<clsLinks>(m_owner.get(), &m_factory);
}

void tst_LinkSheet::cleanup()
{
    QStringList unexpected;
    for (const ShownDialog &d : m_dialogs->unexpected())
        unexpected << d.text;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral(" | "))));
    // clsLinks was given the owner window, so it goes before the window does.
    m_links.reset();
    m_owner.reset();
    // The view source and the dialog service are registered by pointer and are taken away before
    // the database closes.
    setLinkViewSource(nullptr);
    setDialogService(nullptr);
    m_dialogs.reset();
    setEndNowHook(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    recfix::closeDatabase();
}

// Runs the script to its end and checks that exactly the boxes listed came up, in that order. An
// entry starting with "Other:" stands for a window of another kind, which is just let go; every
// other entry is a message answered with OK.
void tst_LinkSheet::play(UserScript &user, const QStringList &boxes)
{
    for (const QString &b : boxes)
        if (b.startsWith(QLatin1String("Other:")))
            m_dialogs->answerWindow([](QDialog &) {});
        else
            m_dialogs->answer(vbOK);
    // start only posts the first step. It runs once LinkProperties has entered the event loop, so
    // the answers above must already be queued.
    user.start();
    m_links->LinkProperties(glCurrentLinkID);
    // Checked first because the script's own Cancel closes a stuck sheet, after which the checks
    // below could pass.
    QVERIFY2(!user.hung(), "the sheet stayed open after the last step");
    // Catches a sheet that closed too early, with steps still waiting.
    QVERIFY(user.done());
    QVERIFY(!Forms::byName(QStringLiteral("frmLinks")));
    // The wording after "Other:" may vary, so it is cut off and only the kind of window is
    // compared. An extra, missing or misplaced box still fails.
    QStringList shown = session::shown(*m_dialogs);
    for (QString &s : shown)
        if (s.startsWith(QLatin1String("Other:")))
            s = QStringLiteral("Other:");
    QCOMPARE(shown, boxes);
}

void tst_LinkSheet::showResults_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Each text is named after the bit of the result code that brings it up.
    const QString b512 = QStringLiteral("An undetermined error was encountered while accessing the my link page");
    const QString b16 = QStringLiteral("Reciprocal link was missing on my site");
    const QString b4 = QStringLiteral("My link was missing on the reciprocal site");
    // 516 is 512 + 4, so two lines come out, numbered from 1 with the higher bit first. In the
    // same way 20 is 16 + 4, while 3 has only bits below 4 and gives no text.
    QTest::newRow("516") << 516 << "1: " + b512 + "\r\n2: " + b4;
    QTest::newRow("20") << 20 << "1: " + b16 + "\r\n2: " + b4;
    QTest::newRow("5: what is below 4 gives no line") << 5 << "1: " + b4;
    QTest::newRow("3") << 3 << "";
}

void tst_LinkSheet::showResults()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // ShowResults is called without a sheet, so this test needs neither a script nor play.
    QCOMPARE(frmLinks::ShowResults(qint16(code)), text);
}

void tst_LinkSheet::displayAndWriteBack_data()
{
    QTest::addColumn<QVariant>("emailQueue");
    QTest::addColumn<QString>("queueBox"); // what the sheet does to Queue(0): "" nothing, else a value
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("results");
    QTest::addColumn<QString>("shown");
    // EmailQueue has three states but the box is only on or off. A save that simply wrote the box
    // back would turn 2 into 1, so an untouched box must keep the stored value.
    QTest::newRow("set aside during a preview stays set aside") << QVariant(2) << "" << 2 << 1
                                                                << "Last test successful";
    // The expected text comes from ShowResults itself; its wording is checked in showResults.
    QTest::newRow("queued stays queued") << QVariant(1) << "" << 1 << 516
                                         << frmLinks::ShowResults(516);
    QTest::newRow("Null stays 0") << QVariant() << "" << 0 << 2 << "";
    QTest::newRow("set aside, unchecked: 0") << QVariant(2) << "0" << 0 << 0 << "";
    QTest::newRow("not queued, checked: 1") << QVariant(0) << "1" << 1 << 3 << "";
}

void tst_LinkSheet::displayAndWriteBack()
{
    QFETCH(QVariant, emailQueue);
    QFETCH(QString, queueBox);
    QFETCH(int, stored);
    QFETCH(int, results);
    QFETCH(QString, shown);
    const qint32 id = m_ids[3];
    sheetfix::setField("tblLinkList", "ID", id, "EmailQueue", emailQueue);
    sheetfix::setField("tblLinkList", "ID", id, "Results", results);
    // The fields set here get values that differ from a blank record, so a save that drops or
    // resets one of them is noticed below.
    sheetfix::setField("tblLinkList", "ID", id, "TestQueue", true);
    sheetfix::setField("tblLinkList", "ID", id, "Offers", 4);
    sheetfix::setField("tblLinkList", "ID", id, "CategoryID", m_cat);
    sheetfix::setField("tblLinkList", "ID", id, "Message", 3);
    glCurrentLinkID = id;
    UserScript user(QStringLiteral("frmLinks"));
    user.then([&] {
        frmLinks *s = sheet();
        QCOMPARE(s->txtLastResults->Text(), shown);
        QCOMPARE(s->comboCategory->Text(), QStringLiteral("Friends"));
        QCOMPARE(s->comboCategory->ListCount(), 2); // the empty item and the site's own
        QCOMPARE(s->comboNextEmail->ListIndex(), 3);
        QCOMPARE(s->comboStatus->ListIndex(), 3);
        QCOMPARE(s->txtOffers->Text(), QStringLiteral("4"));
        QCOMPARE(s->keyText(), QString::number(id));
        // Filling the controls while loading must not count as an edit.
        QVERIFY(!s->isChanged());
    });
    // Set directly, since the box is one of an indexed group. The step is added only when the data
    // row asks for it, so the other rows leave the box untouched.
    if (!queueBox.isEmpty())
        user.then([queueBox] { sheet()->Queue[0]->setValue(queueBox.toInt()); });
    // Gives the save something to write even when the queue box is left alone.
    user.set(QStringLiteral("txtDescription"), QStringLiteral("Saved for another reason"));
    user.click(PropertySheet::btnOK);
    play(user, {});
    auto f = [id](const char *name) { return sheetfix::field("tblLinkList", "ID", id, name); };
    QCOMPARE(f("Description").toString(), QStringLiteral("Saved for another reason"));
    QCOMPARE(f("EmailQueue").toInt(), stored);
    QVERIFY(f("TestQueue").toBool());
    QCOMPARE(f("Status").toInt(), 3);
    QCOMPARE(f("Offers").toInt(), 4);
    QCOMPARE(f("Results").toInt(), results);
    QCOMPARE(f("CategoryID").toInt(), m_cat);
    QCOMPARE(f("Message").toInt(), 3);
    QCOMPARE(f("SiteName").toString(), QStringLiteral("Shop"));
}

void tst_LinkSheet::newLinkMessage_data()
{
    QTest::addColumn<int>("choice"); // -2: untouched
    QTest::addColumn<int>("stored");
    // -2 marks "do not touch", because -1 is already a real value: it is what gets stored when
    // nothing was chosen. Choosing the empty item is different and stores 0.
    QTest::newRow("untouched") << -2 << -1;
    QTest::newRow("the empty item") << 0 << 0;
    QTest::newRow("the third item") << 2 << 2;
}

void tst_LinkSheet::newLinkMessage()
{
    QFETCH(int, choice);
    QFETCH(int, stored);
    glCurrentLinkID = kNewLinkID;
    UserScript user(QStringLiteral("frmLinks"));
    user.then([] {
        frmLinks *s = sheet();
        QCOMPARE(s->keyText(), QStringLiteral("-1"));
        // A new link can be applied at once, before anything has been typed.
        QVERIFY(s->button(PropertySheet::btnApply)->isEnabled());
        QCOMPARE(s->comboStatus->ListIndex(), 0);
        QCOMPARE(s->comboCategory->ListIndex(), -1);
    });
    user.set(QStringLiteral("txtTitle"), QStringLiteral("Brand \"new\" ✓"));
    user.set(QStringLiteral("txtHomePage"), QStringLiteral("https://new.example/"));
    if (choice >= 0)
        user.set(QStringLiteral("comboNextEmail"), QString::number(choice));
    user.click(PropertySheet::btnApply);
    // The sheet goes on showing -1 after the first save although the row now has a key. The second
    // save must still find that row.
    user.then([] { QCOMPARE(sheet()->keyText(), QStringLiteral("-1")); });
    user.set(QStringLiteral("txtFullName"), QStringLiteral("Second save"));
    user.click(PropertySheet::btnOK);
    play(user, {});
    // The stored link's key has reached glCurrentLinkID, and it lies above those made in init.
    QVERIFY(glCurrentLinkID > m_ids.last());
    auto f = [](const char *name) { return sheetfix::field("tblLinkList", "ID", glCurrentLinkID, name); };
    QCOMPARE(f("Title").toString(), QStringLiteral("Brand \"new\" ✓"));
    QCOMPARE(f("FullName").toString(), QStringLiteral("Second save")); // the same row again
    QCOMPARE(f("Message").toInt(), stored);
    QCOMPARE(f("EmailQueue").toInt(), 0);
    // Seven links from init plus one. If OK had inserted again instead of updating, there would be
    // nine.
    QCOMPARE(recfix::column(QStringLiteral("tblLinkList"), QStringLiteral("ID")).size(), 8);
}

void tst_LinkSheet::validation_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("box"); // empty: stored
    const QString path = QStringLiteral("E:The Image file appears to contain a path.  Specify only the file name.  "
                                        "(Example: mybanner.gif)");
    // Only the title is emptied, yet the message names both required fields.
    QTest::newRow("empty title lists both") << QStringList{"set:txtTitle="}
                                            << session::requiredE({"Title", "Home Page URL"});
    // Blanks count as a title; only an empty text is refused.
    QTest::newRow("a title of blanks passes") << QStringList{"set:txtTitle=   "} << "";
    QTest::newRow("bad e-mail") << QStringList{"set:txtEmail=partner at example"}
                                << "E:The e-mail address is improperly formatted.  (Example: webmaster@partner.com)";
    QTest::newRow("empty e-mail is not examined") << QStringList{"set:txtEmail="} << "";
    QTest::newRow("home page without a scheme")
        << QStringList{"set:txtHomePage=partner.example"}
        << "E:The Home Page URL is improperly formatted.  (Example: http://www.partner.com/)";
    QTest::newRow("empty link page is not examined") << QStringList{"set:txtLinkPage="} << "";
    QTest::newRow("link page without a scheme")
        << QStringList{"set:txtLinkPage=partner.example/links"}
        << "E:The Link Page URL is improperly formatted.  (Example: http://www.partner.com/links.htm)";
    QTest::newRow("image with /") << QStringList{"set:txtImageFile=a/b.gif"} << path;
    QTest::newRow("image with \\") << QStringList{"set:txtImageFile=b\\c.gif"} << path;
}

void tst_LinkSheet::validation()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, box);
    glCurrentLinkID = m_ids[1];
    UserScript user(QStringLiteral("frmLinks"));
    // The marker shows whether Apply wrote the record: it is in the table after a good save and
    // absent after a refused one.
    QStringList steps{"set:txtDescription=marker"};
    // A good save leaves the sheet unchanged, while a refused one keeps the edits pending. Cancel
    // then closes it without a question, since play is told of no further box.
    steps << edits << "click:Apply" << (box.isEmpty() ? "check:unchanged" : "check:changed") << "click:Cancel";
    session::addSteps(user, steps, m_owner.get());
    play(user, box.isEmpty() ? QStringList{} : QStringList{box});
    QCOMPARE(sheetfix::field("tblLinkList", "ID", m_ids[1], "Description").toString(),
        box.isEmpty() ? QStringLiteral("marker") : QString());
}

void tst_LinkSheet::viewFollowsTheTab_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("hide");
    QTest::addColumn<int>("steps"); // Next presses until the end
    // The steps count moves from the first link to the last. A single status holds one link, so 0;
    // statuses 0 to 3 need 3 moves and 0 to 5 need 5.
    QTest::newRow("one status: alone") << 2 << 0 << 0;
    QTest::newRow("all, hide box on: statuses 0 to 3") << -1 << 1 << 3;
    QTest::newRow("all, hide box off: every status") << -1 << 0 << 5;
}

void tst_LinkSheet::viewFollowsTheTab()
{
    QFETCH(int, filter);
    QFETCH(int, hide);
    QFETCH(int, steps);
    m_view.filter = qint16(filter);
    m_view.hide = hide;
    // The starting link has to be in the view: the one with the filtered status, or the first when
    // all are shown.
    glCurrentLinkID = filter >= 0 ? m_ids[filter] : m_ids[0];
    gsCurrentSite = QStringLiteral("Shop");
    UserScript user(QStringLiteral("frmLinks"));
    QStringList boxes;
    for (int i = 0; i < steps; ++i)
        user.click(PropertySheet::btnNext);
    // One press more than there are links to move to. It must bring up the message for the last
    // record and leave the sheet where it is.
    user.click(PropertySheet::btnNext);
    boxes << session::lastI();
    user.then([&] { QCOMPARE(sheet()->comboStatus->ListIndex(), filter >= 0 ? filter : (hide ? 3 : 5)); });
    user.click(PropertySheet::btnCancel);
    QList<qint32> moved;
    connect(m_links.get(), &clsLinks::RecordChanged, this, [&moved](qint32 id) { moved << id; });
    play(user, boxes);
    // RecordChanged comes once per real move; the press at the end adds none.
    QCOMPARE(moved.size(), steps);
}

void tst_LinkSheet::currentLinkOnlyAfterStore()
{
    glCurrentLinkID = kNewLinkID;
    // The trigger makes any insert into tblLinkList fail inside the database, after the sheet's
    // own checks have passed. It disappears with this test's database.
    gDB.Execute(QStringLiteral(
        "CREATE TRIGGER failLink BEFORE INSERT ON tblLinkList BEGIN SELECT RAISE(ABORT, 'forced'); END"));
    UserScript user(QStringLiteral("frmLinks"));
    user.set(QStringLiteral("txtTitle"), QStringLiteral("Never stored"));
    user.set(QStringLiteral("txtHomePage"), QStringLiteral("http://never.example/"));
    user.click(PropertySheet::btnApply);
    user.then([] {
        // After the failed save the current link must still be the new one, and the sheet must
        // still count as changed so that the typed text is not taken as stored.
        QCOMPARE(glCurrentLinkID, kNewLinkID);
        QVERIFY(sheet()->isChanged());
    });
    user.click(PropertySheet::btnCancel);
    int news = 0;
    connect(m_links.get(), &clsLinks::NewRecord, this, [&news] { ++news; });
    // The one expected window is the report of the failed insert; Cancel adds no question.
    play(user, {"Other:"});
    QCOMPARE(news, 0);
    QCOMPARE(glCurrentLinkID, kNewLinkID);
    // Still the seven links from init.
    QCOMPARE(recfix::column(QStringLiteral("tblLinkList"), QStringLiteral("ID")).size(), 7);
}

void tst_LinkSheet::captionAndStamp()
{
    glCurrentLinkID = m_ids[0];
    // With Null comments the first stamp starts the text, with no line break before it.
    sheetfix::setField("tblLinkList", "ID", m_ids[0], "Comments", QVariant());
    UserScript user(QStringLiteral("frmLinks"));
    user.then([] { QCOMPARE(sheet()->windowTitle(), QStringLiteral("Link Properties  [Link 0]")); });
    user.set(QStringLiteral("txtTitle"), QStringLiteral("Typed"));
    user.then([] {
        frmLinks *s = sheet();
        // The caption follows the title box as it is typed, before any save.
        QCOMPARE(s->windowTitle(), QStringLiteral("Link Properties  [Typed]"));
        s->DateTimeStamp->click();
        QVERIFY(s->txtComments->Text().startsWith(QStringLiteral("Entry;  ")));
        QVERIFY(s->txtComments->Text().endsWith(QStringLiteral(":  ")));
        s->DateTimeStamp->click();
        // The second stamp starts on a new line. The first has no break before it, so the count is
        // 1 and not 2.
        QCOMPARE(s->txtComments->Text().count(QStringLiteral("\r\nEntry;  ")), 1);
        // The tab change also switches frames on and off: Frame1[0] is disabled on page 1, and
        // Frame1[1] is enabled once page 0 is back.
        s->SSTab1->setCurrentIndex(1);
        QVERIFY(!s->Frame1[0]->isEnabled());
        s->SSTab1->setCurrentIndex(0);
        QVERIFY(s->Frame1[1]->isEnabled());
    });
    user.click(PropertySheet::btnCancel);
    play(user, {});
}

// Pictures of both pages for looking at (PW_SHOT_DIR names the folder).
void tst_LinkSheet::screenshots()
{
    const QString dir = qEnvironmentVariable("PW_SHOT_DIR");
    if (dir.isEmpty())
        QSKIP("PW_SHOT_DIR not set");
    glCurrentLinkID = m_ids[2];
    // 516 gives two result lines, so the picture shows the box with more than one line.
    sheetfix::setField("tblLinkList", "ID", m_ids[2], "Results", 516);
    sheetfix::setField("tblLinkList", "ID", m_ids[2], "LastSuccessfulTest", QStringLiteral("2024-03-05T10:00:00"));
    sheetfix::setField("tblLinkList", "ID", m_ids[2], "Title", QStringLiteral("Bücherstube „Lesezeichen“ – Antiquariat"));
    sheetfix::setField("tblLinkList", "ID", m_ids[2], "CategoryID", m_cat);
    UserScript user(QStringLiteral("frmLinks"));
    user.then([dir] {
        frmLinks *s = sheet();
        for (int t = 0; t < 2; ++t) {
            s->SSTab1->setCurrentIndex(t);
            // Lets the page just chosen lay itself out and paint before it is grabbed.
            QApplication::processEvents();
            s->grab().save(dir + QStringLiteral("/frmLinks_tab%1.png").arg(t));
        }
    });
    user.click(PropertySheet::btnCancel);
    play(user, {});
}

QTEST_MAIN(tst_LinkSheet)
#include "tst_linksheet.moc"
