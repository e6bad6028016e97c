// The site record class over a stand-in site sheet and the real database:
// which events the owner sees for each way through the sheet, what is
// stored, and the pattern's buttons, questions and notices.

#include "RecordsFixture.h"
#include "Session.h"
#include "StandInSheets.h"

#include "core/modErrorHandler.h"
#include "core/modPairweave.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/VbError.h"
#include "platform/system/Help.h"
#include "records/Records.h"
#include "records/clsSites.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace vb;

// Plays scripted user sessions against the site record class, for stored sites, new sites and
// sheets that fail to appear. init stores three sites and records the class's signals as "RC:" and
// "NR:" texts in m_events; most tests then set gsCurrentSite and call play, which reads it, runs
// the whole session and checks the boxes shown. The caller compares the events, the table and
// gsCurrentSite afterwards. The expectations rest on one rule: moves and an Apply that adds or
// selects a site are reported, while a save by OK or the close box is silent.
class tst_RecordsSites : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void storedSite_data();
    void storedSite();
    void newSite_data();
    void newSite();
    void siteNamesAsValues_data();
    void siteNamesAsValues();
    void buttonsAndApplyState();
    void helpShowsTheSheetsTopic();
    void loadEndedEarly();
    void noSheetIsReported();

private:
    // Runs one session: queues the answers, plays the steps while
    // SiteProperties waits, and checks the sheet has gone and the owner is
    // back.
    void play(const QStringList &steps, const QStringList &boxes, const QList<int> &answers,
        const QStringList &names = {});
    // Gives the stored title of a site, or "<missing>" when no row has that SiteID, so a site that
    // was not stored cannot be mistaken for one with an empty title.
    QString titleOf(const QString &site);

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<QWidget> m_owner;
    StandInFactory<StandInSites> m_factory;
    std::unique_ptr<clsSites> m_sites;
    QStringList m_events;
};

void tst_RecordsSites::init()
{
    QVERIFY(recfix::openFreshDatabase());
    // Each site also gets a title made from its name, such as "Alpha title", which the data rows
    // use to tell the records apart.
    for (const char *s : {"Alpha", "Bravo", "Charlie"})
        recfix::addSite(QString::fromLatin1(s));
    m_dialogs = std::make_unique<ScriptedDialogs>();
    setDialogService(m_dialogs.get());
    setEndNowHook([] {});
    m_owner = std::make_unique<QWidget>();
    m_owner->setObjectName(QStringLiteral("frmMain"));
    m_owner->show();
    m_sites = std::make_unique<clsSites>(m_owner.get(), &m_factory);
    // The list belongs to the test object, which outlives the row, so it is emptied before the new
    // record class is connected.
    m_events.clear();
    connect(m_sites.get(), &clsSites::RecordChanged, this, [this](const QString &id) { m_events << "RC:" + id; });
    connect(m_sites.get(), &clsSites::NewRecord, this, [this](const QString &id) { m_events << "NR:" + id; });
    // The flag is static and survives a test that stops while it is set; without this reset the
    // sheets of later tests would fail to load.
    StandInSites::failLoad = false;
}

void tst_RecordsSites::cleanup()
{
    const QStringList unexpected = [this] {
        QStringList out;
        for (const ShownDialog &d : m_dialogs->unexpected())
            out << d.text;
        return out;
    }();
    // A dialog the script had no answer for ends up in this list, and its text becomes the failure
    // message.
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral(" | "))));
    // An answer left over means that an expected question was never asked.
    QCOMPARE(m_dialogs->pending(), 0);
    m_sites.reset();
    m_owner.reset();
    // The service goes back to none before the dialogs object is freed, so no pointer to a dead
    // object stays installed.
    setDialogService(nullptr);
    m_dialogs.reset();
    setEndNowHook(nullptr);
    recfix::closeDatabase();
}

// gsCurrentSite must be set before the call. The names answer the prompt for a new site's name, so
// sessions on stored sites leave them out. A failed check in here returns from play only: the test
// is marked as failed, but the caller's own checks still run.
void tst_RecordsSites::play(const QStringList &steps, const QStringList &boxes, const QList<int> &answers,
    const QStringList &names)
{
    session::queueAnswers(*m_dialogs, boxes, answers, names);
    UserScript user(clsSites::sheetName());
    session::addSteps(user, steps, m_owner.get());
    user.start();
    m_sites->SiteProperties(gsCurrentSite);
    QVERIFY2(!user.hung(), "the sheet stayed open after the last step");
    // A session that ended before its last step would pass the check above, so the script must
    // also have run to its end.
    QVERIFY(user.done());
    QVERIFY(!vb::Forms::byName(clsSites::sheetName()));
    QVERIFY(m_owner->isEnabled());
    // The boxes are compared in the order they appeared, with name prompts, questions and notices
    // in one list.
    QCOMPARE(session::shown(*m_dialogs), boxes);
}

QString tst_RecordsSites::titleOf(const QString &site)
{
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblSites"));
    rs.FindFirst(dao::Criterion::equals(QStringLiteral("SiteID"), site));
    // NoMatch is asked first, because after a failed search the recordset is not on the wanted row
    // and its values would belong to no match.
    const QString title = rs.NoMatch() ? QStringLiteral("<missing>") : rs.value(QStringLiteral("SiteName")).toString();
    rs.Close();
    return title;
}

void tst_RecordsSites::storedSite_data()
{
    using session::firstI;
    using session::lastI;
    using session::saveQ;
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("steps");
    // Holds answers to the save question only. Notices and warnings take none, so a row can have
    // two boxes and one answer.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("title"); // SiteName of the start site afterwards
    const QString t0 = QStringLiteral("Alpha title");
    const QString edit = QStringLiteral("type:txtSiteName=Edited");
    const QString required = session::requiredE({QStringLiteral("Site Title"), QStringLiteral("Home Page URL")});

    // The owner is disabled while the sheet is open; play checks that it is enabled again
    // afterwards.
    QTest::newRow("open and OK") << "Alpha" << QStringList{"check:ownerDisabled", "click:OK"} << QList<int>{}
                                 << QStringList{} << QStringList{} << t0;
    QTest::newRow("edit and OK saves, raises nothing")
        << "Alpha" << QStringList{edit, "check:changed", "click:OK"} << QList<int>{} << QStringList{} << QStringList{}
        << "Edited";
    // The Cancel button drops edits without a question, unlike the close box in the next rows.
    QTest::newRow("edit and Cancel asks nothing, stores nothing")
        << "Alpha" << QStringList{edit, "click:Cancel"} << QList<int>{} << QStringList{} << QStringList{} << t0;
    QTest::newRow("edit, close box, No") << "Alpha" << QStringList{edit, "close"} << QList<int>{vbNo}
                                         << QStringList{saveQ()} << QStringList{} << t0;
    QTest::newRow("edit, close box, Yes saves and raises nothing")
        << "Alpha" << QStringList{edit, "close"} << QList<int>{vbYes} << QStringList{saveQ()} << QStringList{}
        << "Edited";
    // Cancel as the answer keeps the sheet and its edits. The Cancel button then closes it without
    // asking again, so the save question appears once.
    QTest::newRow("edit, close box, Cancel keeps the sheet")
        << "Alpha" << QStringList{edit, "close", "check:changed", "check:txtSiteName=Edited", "click:Cancel"}
        << QList<int>{vbCancel} << QStringList{saveQ()} << QStringList{} << t0;
    QTest::newRow("Next raises the next SiteID")
        << "Alpha" << QStringList{"click:Next", "check:key=Bravo", "check:unchanged", "click:OK"} << QList<int>{}
        << QStringList{} << QStringList{"RC:Bravo"} << t0;
    QTest::newRow("each move raises once")
        << "Alpha" << QStringList{"click:Next", "click:Next", "click:Prev", "click:OK"} << QList<int>{}
        << QStringList{} << QStringList{"RC:Bravo", "RC:Charlie", "RC:Bravo"} << t0;
    // With no record to move to, the sheet keeps its key and shows a notice, and no event is
    // raised.
    QTest::newRow("Next on the last record") << "Charlie" << QStringList{"click:Next", "check:key=Charlie", "click:OK"}
                                             << QList<int>{} << QStringList{lastI()} << QStringList{}
                                             << "Charlie title";
    QTest::newRow("Prev on the first record") << "Alpha" << QStringList{"click:Prev", "check:key=Alpha", "click:OK"}
                                              << QList<int>{} << QStringList{firstI()} << QStringList{} << t0;
    // The save question comes before the sheet finds that there is no next record. The answer No
    // therefore leads to no move, and the edits stay in the boxes and still count as unsaved.
    QTest::newRow("Next on the last record keeps the edits")
        << "Charlie"
        << QStringList{edit, "click:Next", "check:changed", "check:txtSiteName=Edited", "click:Cancel"}
        << QList<int>{vbNo} << QStringList{saveQ(), lastI()} << QStringList{} << "Charlie title";
    QTest::newRow("edit, Next, No drops the edits")
        << "Alpha" << QStringList{edit, "click:Next", "check:unchanged", "check:txtSiteName=Bravo title", "click:OK"}
        << QList<int>{vbNo} << QStringList{saveQ()} << QStringList{"RC:Bravo"} << t0;
    // The title is read from Alpha, the start site, so "Edited" shows that the save went to Alpha
    // and not to Bravo, where the sheet ended.
    QTest::newRow("edit, Next, Yes saves then moves")
        << "Alpha" << QStringList{edit, "click:Next", "click:OK"} << QList<int>{vbYes} << QStringList{saveQ()}
        << QStringList{"RC:Bravo"} << "Edited";
    QTest::newRow("edit, Next, Cancel stays")
        << "Alpha" << QStringList{edit, "click:Next", "check:key=Alpha", "check:changed", "click:Cancel"}
        << QList<int>{vbCancel} << QStringList{saveQ()} << QStringList{} << t0;
    // A refused save also stops the move that asked for it: the key stays Alpha and no
    // RecordChanged is raised.
    QTest::newRow("edits, Next, Yes, failing check: warning, sheet stays with its edits")
        << "Alpha"
        << QStringList{"type:txtSiteName=", "click:Next", "check:key=Alpha", "check:changed", "check:txtSiteName=",
               "click:Cancel"}
        << QList<int>{vbYes} << QStringList{saveQ(), required} << QStringList{} << t0;
    // The first Apply clears the changed state, and the second edit sets it again. Both saves go
    // to Alpha, so the last title wins.
    QTest::newRow("Apply twice changes the same record")
        << "Alpha" << QStringList{edit, "click:Apply", "check:unchanged", "type:txtSiteName=Again", "click:Apply",
               "click:OK"}
        << QList<int>{} << QStringList{} << QStringList{} << "Again";
    // The warning leaves the sheet open and changed, so the close box still has something to ask
    // about; vbNo answers that question.
    QTest::newRow("failing Apply keeps the sheet changed; OK asks again on close")
        << "Alpha" << QStringList{"type:txtHomePage=", "click:Apply", "check:changed", "close"}
        << QList<int>{vbNo} << QStringList{required, saveQ()} << QStringList{} << t0;
}

void tst_RecordsSites::storedSite()
{
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, events);
    QFETCH(QString, title);

    gsCurrentSite = start;
    play(steps, boxes, answers);
    QCOMPARE(m_events, events);
    QCOMPARE(titleOf(start), title);
    // None of these sessions may add, remove or rename a site, whatever its steps.
    QCOMPARE(recfix::column(QStringLiteral("tblSites"), QStringLiteral("SiteID")),
        QStringList({"Alpha", "Bravo", "Charlie"}));
    // Moves leave the current site to the owner; a save sets the one saved.
    QCOMPARE(gsCurrentSite, start);
}

void tst_RecordsSites::newSite_data()
{
    using session::lastI;
    using session::saveQ;
    // Replies to the name prompt, in order; "<cancel>" stands for its Cancel button.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("current");  // gsCurrentSite afterwards
    QTest::addColumn<QStringList>("sites"); // SiteIDs stored afterwards
    QTest::addColumn<QString>("title");     // SiteName of "Delta" or of the edited site
    const QStringList three{"Alpha", "Bravo", "Charlie"};
    const QStringList four{"Alpha", "Bravo", "Charlie", "Delta"};
    // The sheet opens with the prompted name as its key and already counts as changed, because the
    // site is not stored yet.
    const QStringList fill{"check:key=Delta", "check:changed", "type:txtSiteName=Delta title",
        "type:txtHomePage=http://delta.example/"};
    const QString required = session::requiredE({QStringLiteral("Site Title"), QStringLiteral("Home Page URL")});
    const QStringList delta{QStringLiteral("Delta")};
    const QString noDelta = QStringLiteral("<missing>");

    // The steps are empty because the session ends at the prompt. The current site keeps the
    // new-site marker "*New".
    QTest::newRow("Cancel in the name prompt closes, stores nothing")
        << QStringList{"<cancel>"} << QStringList{} << QList<int>{} << QStringList{"Input[]"}
        << QStringList{} << "*New" << three << noDelta;
    // "bravo" is refused because of the stored "Bravo", so the check ignores case. The second
    // prompt starts with the refused name, which is why it is recorded as Input[bravo].
    QTest::newRow("a name in use is refused and asked again")
        << QStringList{"bravo", "<cancel>"} << QStringList{} << QList<int>{}
        << QStringList{"Input[]", "E:This site name is already in use.  Please enter a new site name.",
               "Input[bravo]"}
        << QStringList{} << "*New" << three << noDelta;
    QTest::newRow("OK stores it and raises nothing") << delta << (fill + QStringList{"click:OK"}) << QList<int>{}
                                                     << QStringList{"Input[]"} << QStringList{} << "Delta" << four
                                                     << "Delta title";
    QTest::newRow("close box, Yes stores it and raises nothing")
        << delta << (fill + QStringList{"close"}) << QList<int>{vbYes} << QStringList{"Input[]", saveQ()}
        << QStringList{} << "Delta" << four << "Delta title";
    QTest::newRow("Cancel asks nothing, stores nothing")
        << delta << (fill + QStringList{"click:Cancel"}) << QList<int>{} << QStringList{"Input[]"} << QStringList{}
        << "*New" << three << noDelta;
    // Delta is a stored site after the first Apply, so the second one edits its row: still four
    // sites, one NewRecord, and the title "Second".
    QTest::newRow("first Apply raises NewRecord once; the second changes the same row")
        << delta
        << (fill + QStringList{"click:Apply", "check:unchanged", "type:txtSiteName=Second", "click:Apply", "click:OK"})
        << QList<int>{} << QStringList{"Input[]"} << QStringList{"NR:Delta"} << "Delta" << four << "Second";
    // The first Apply comes before anything is typed and fails on the required fields. That
    // failure must not use up the NewRecord event, which belongs to the save that succeeds.
    QTest::newRow("a failed Apply raises nothing; the next one raises NewRecord")
        << delta
        << QStringList{"click:Apply", "check:changed", "type:txtSiteName=Delta title",
               "type:txtHomePage=http://delta.example/", "click:Apply", "click:OK"}
        << QList<int>{} << QStringList{"Input[]", required} << QStringList{"NR:Delta"} << "Delta" << four
        << "Delta title";
    // Delta comes after Charlie, so Next meets the end and shows the notice without an event, and
    // Prev moves to Charlie. The current site stays Delta, the one saved.
    QTest::newRow("after the save, moves raise RecordChanged")
        << delta << (fill + QStringList{"click:Apply", "click:Next", "click:Prev", "click:OK"}) << QList<int>{}
        << QStringList{"Input[]", lastI()} << QStringList{"NR:Delta", "RC:Charlie"} << "Delta" << four
        << "Delta title";
    // The one click on Prev raises two events, and their order matters: the save of Delta is
    // reported before the move to Charlie, as the owner must know of the new site first.
    QTest::newRow("Prev answered Yes: NewRecord, then the site shown")
        << delta << (fill + QStringList{"click:Prev", "check:key=Charlie", "click:OK"}) << QList<int>{vbYes}
        << QStringList{"Input[]", saveQ()} << QStringList{"NR:Delta", "RC:Charlie"} << "Delta" << four
        << "Delta title";
    // Nothing was saved, so the current site is still "*New" although the sheet closed on Bravo,
    // and Delta is not in the table.
    QTest::newRow("moved to a stored site with No raises nothing")
        << delta << QStringList{"click:Next", "check:key=Bravo", "check:unchanged", "click:OK"} << QList<int>{vbNo}
        << QStringList{"Input[]", saveQ()} << QStringList{} << "*New" << three << noDelta;
    // A save of a stored site the sheet moved to is no new site: the owner
    // must select it, not add a second node for it.
    QTest::newRow("moved with No, then Apply: RecordChanged, no new row")
        << delta << QStringList{"click:Next", "type:txtSiteName=Bravo edited", "click:Apply", "click:OK"}
        << QList<int>{vbNo} << QStringList{"Input[]", saveQ()} << QStringList{"RC:Bravo"} << "Bravo" << three
        << "Bravo edited";
}

void tst_RecordsSites::newSite()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, events);
    QFETCH(QString, current);
    QFETCH(QStringList, sites);
    QFETCH(QString, title);

    gsCurrentSite = NewSiteID();
    play(steps, boxes, answers, names);
    QCOMPARE(m_events, events);
    QCOMPARE(gsCurrentSite, current);
    QCOMPARE(recfix::column(QStringLiteral("tblSites"), QStringLiteral("SiteID")), sites);
    // When nothing was stored the current site is still the marker, so Delta is looked up instead
    // and must be "<missing>". In the last row the current site is Bravo, and its edited title is
    // read.
    QCOMPARE(titleOf(current == NewSiteID() ? QStringLiteral("Delta") : current), title);
}

void tst_RecordsSites::siteNamesAsValues_data()
{
    QTest::addColumn<QString>("name");
    // The same seven names as in the lookup test of tst_records_data.cpp, entered here through the
    // name prompt. The literal serves as the row's label, and fromUtf8 decodes it for the value.
    for (const char *n : {"Say \"Hi\"", "O'Brien's", "a;DROP TABLE tblSites;--", "100% _wild_", "  padded  ",
             "Grüße & Ünïcødé ✓", "x' OR '1'='1"})
        QTest::newRow(n) << QString::fromUtf8(n);
}

// A name goes in through the sheet, comes back unchanged, and finds only
// itself when the sheet opens it again, beside decoys that a name pasted
// into SQL or a pattern would also match.
void tst_RecordsSites::siteNamesAsValues()
{
    QFETCH(QString, name);
    // The decoys are stored first, so they also test the check for names in use: if "  padded  "
    // were trimmed there, it would clash with "padded" and bring up a second prompt.
    for (const char *decoy : {"Say Hi", "OBriens", "a", "100x Xwildx", "padded", "Grusse", "x"})
        recfix::addSite(QString::fromUtf8(decoy));

    gsCurrentSite = NewSiteID();
    // One prompt and no other box is expected, so a name that is refused fails here.
    play({"type:txtSiteName=T", "type:txtHomePage=http://n.example/", "click:Apply", "click:OK"}, {"Input[]"}, {},
        {name});
    // The event must carry the name exactly as it was typed, quotes and outer spaces included.
    QCOMPARE(m_events, QStringList{"NR:" + name});
    QCOMPARE(gsCurrentSite, name);
    QVERIFY(recfix::column(QStringLiteral("tblSites"), QStringLiteral("SiteID")).contains(name));

    // Opened again it shows itself, with no "could not locate" notice.
    m_dialogs->clear();
    m_events.clear();
    // The save left the name in gsCurrentSite, so this session opens the stored row. Only that row
    // has the title "T", so a decoy found in its place would show a different title.
    play({QStringLiteral("check:key=") + name, "check:txtSiteName=T", "click:OK"}, {}, {});
    QCOMPARE(m_events, QStringList{});
}

void tst_RecordsSites::buttonsAndApplyState()
{
    gsCurrentSite = QStringLiteral("Bravo");
    UserScript user(clsSites::sheetName());
    // The checks run as script steps because the sheet exists only while SiteProperties is
    // running. Capturing by reference is fine, as that call returns before the locals go out of
    // scope. A failed check leaves only its own lambda.
    user.then([&] {
        PropertySheet *s = user.sheet();
        QVERIFY(s);
        // The position in the list is the number in the button's object name. The space after Next
        // is part of the caption and is compared too.
        const QStringList captions{"&OK", "&Next ", "&Prev", "&Cancel", "&Apply", "&Help"};
        for (int i = 0; i < 6; ++i) {
            auto *b = s->findChild<QPushButton *>(QStringLiteral("buttonSites_%1").arg(i));
            QVERIFY(b);
            QCOMPARE(b->text(), captions[i]);
        }
        QCOMPARE(s->button(PropertySheet::btnNext)->toolTip(), QStringLiteral("Move to next record"));
        QCOMPARE(s->button(PropertySheet::btnPrev)->toolTip(), QStringLiteral("Move to previous record"));
        QCOMPARE(s->windowTitle(), QStringLiteral("Site Properties  [Bravo]"));
        // The key box holds the SiteID for the code and not for the user, so it must be both
        // read-only and hidden.
        auto *key = s->findChild<QLineEdit *>(QStringLiteral("txtSiteID"));
        QVERIFY(key && key->isReadOnly() && !key->isVisible());
        // Displaying fills the boxes, which does not count as an edit.
        QVERIFY(!s->isChanged());
        QVERIFY(!s->button(PropertySheet::btnApply)->isEnabled());
    });
    // One edit is enough to enable Apply, and the step after the click shows that a successful
    // save disables it again.
    user.type(QStringLiteral("txtSiteName"), QStringLiteral("x")).then([&] {
        QVERIFY(user.sheet()->button(PropertySheet::btnApply)->isEnabled());
    });
    user.click(PropertySheet::btnApply).then([&] {
        QVERIFY(!user.sheet()->button(PropertySheet::btnApply)->isEnabled());
    });
    user.click(PropertySheet::btnOK);
    user.start();
    m_sites->SiteProperties(gsCurrentSite);
    QVERIFY(!user.hung());
    // Apply on a stored site that is already the current one raises neither event.
    QCOMPARE(m_events, QStringList{});
}

void tst_RecordsSites::helpShowsTheSheetsTopic()
{
    // The recorder must exist before the Help click, and it is read after play has returned.
    sys::RecordingHelp help;
    gsCurrentSite = QStringLiteral("Alpha");
    play({"click:Help", "click:OK"}, {}, {});
    QCOMPARE(help.requests().size(), 1);
    QCOMPARE(help.requests().first().command, int(sys::cdlHelpContext));
    QCOMPARE(help.requests().first().context, 105);
    // Only the end of the path is compared, so the folder of the help file does not matter.
    QVERIFY(help.requests().first().helpFile.endsWith(QStringLiteral("Tandrel.hlp")));
}

// A sheet that never became visible ends the loop at once; the owner is
// usable again and no hidden sheet is left behind for the next call.
void tst_RecordsSites::loadEndedEarly()
{
    StandInSites::failLoad = true;
    gsCurrentSite = QStringLiteral("Alpha");
    // Called directly and not through play: no sheet becomes visible, so there is nothing for a
    // script to act on, and the call has to return by itself.
    m_sites->SiteProperties(gsCurrentSite);
    QVERIFY(m_owner->isEnabled());
    QVERIFY(!vb::Forms::byName(clsSites::sheetName()));
    QCOMPARE(m_events, QStringList{});

    StandInSites::failLoad = false;
    // A normal session on the same record class object shows that the failed load left nothing
    // behind. gsCurrentSite is still Alpha, so Next reports Bravo.
    play({"click:Next", "click:OK"}, {}, {});
    QCOMPARE(m_events, QStringList{"RC:Bravo"});
}

// A sheet that cannot be made is an error of the record class, reported
// under its own name; the owner is usable again afterwards.
void tst_RecordsSites::noSheetIsReported()
{
    // This factory gives no sheet at all, unlike failLoad, where a sheet is made but does not
    // appear.
    struct NoSheets : SheetFactory {
        PropertySheet *createSheet() override { return nullptr; }
    } none;
    // A separate record class that uses the empty factory. It shares the owner, which must be
    // enabled again at the end.
    clsSites sites(m_owner.get(), &none);
    // The error report is a window that waits for the user, so the reply that accepts it is queued
    // before the call.
    m_dialogs->answerWindow([](QDialog &w) { w.accept(); });
    gsCurrentSite = QStringLiteral("Alpha");
    sites.SiteProperties(gsCurrentSite);
    // The global error handler keeps the details of the error it reported, which are read here
    // after the window has closed.
    QCOMPARE(gErrorHandler().ModuleName, QStringLiteral("clsSites"));
    QCOMPARE(gErrorHandler().SubName, QStringLiteral("SiteProperties"));
    QCOMPARE(gErrorHandler().Number, qint32(vb::err::ObjectNotSet));
    QVERIFY(m_owner->isEnabled());
    // The failed call leaves the current site as it was.
    QCOMPARE(gsCurrentSite, QStringLiteral("Alpha"));
}

// The class has Q_OBJECT in a .cpp file, so the generated moc source is included after it, at the
// end of the file.
QTEST_MAIN(tst_RecordsSites)
#include "tst_records_sites.moc"
