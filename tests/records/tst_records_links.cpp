// The link record class over a stand-in link sheet and the real database:
// the events its owner sees while a link is created, edited and moved
// through, and what is stored.

#include "RecordsFixture.h"
#include "Session.h"
#include "StandInSheets.h"

#include "core/modPairweave.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/system/Help.h"
#include "records/Records.h"
#include "records/clsLinks.h"

#include <QTest>
#include <memory>

using namespace vb;

// Plays scripted user sessions against the link record class and compares what came out with a
// table of expectations. init stores the links, installs the scripted dialogs and collects the
// class's signals in m_events. A test then queues the dialog answers and the user's steps before
// it calls LinkProperties, because that call returns only after the sheet has closed. Afterwards
// session compares the boxes shown, the stored rows, the events and glCurrentLinkID. Events carry
// IDs, which are turned into titles at the end, when links added in the session can be looked up.
class tst_RecordsLinks : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void session_data();
    void session();
    void siteWithoutLinks();
    void helpShowsTheSheetsTopic();

private:
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<QWidget> m_owner;
    StandInFactory<StandInLinks> m_factory;
    // Holds pointers to the owner and the factory, so it is declared after them and is destroyed
    // before them.
    std::unique_ptr<clsLinks> m_links;
    QStringList m_events;
    // Links of the site "Home" by title; the sheet shows them sorted by
    // title: Apple, Banana, Cherry. Other sites' links never appear.
    QMap<QString, qint32> m_ids;
};

void tst_RecordsLinks::init()
{
    QVERIFY(recfix::openFreshDatabase());
    recfix::addSite(QStringLiteral("Home"));
    recfix::addSite(QStringLiteral("Other"));
    m_ids.clear();
    // Stored out of title order on purpose: the table gives Cherry, Apple, Banana while Next on
    // the sheet goes Apple, Banana, Cherry, so a mix-up of the two orders shows.
    for (const char *t : {"Cherry", "Apple", "Banana"})
        m_ids[QString::fromLatin1(t)] = recfix::addLink(QStringLiteral("Home"), QString::fromLatin1(t), lsActive);
    m_ids[QStringLiteral("Elsewhere")] = recfix::addLink(QStringLiteral("Other"), QStringLiteral("Elsewhere"), lsOffer);
    gsCurrentSite = QStringLiteral("Home");
    m_dialogs = std::make_unique<ScriptedDialogs>();
    setDialogService(m_dialogs.get());
    setEndNowHook([] {});
    m_owner = std::make_unique<QWidget>();
    m_owner->show();
    m_links = std::make_unique<clsLinks>(m_owner.get(), &m_factory);
    // One test object serves all rows, so events of the previous row would still be in the list.
    m_events.clear();
    connect(m_links.get(), &clsLinks::RecordChanged, this,
        [this](qint32 id) { m_events << QStringLiteral("RC:%1").arg(id); });
    connect(m_links.get(), &clsLinks::NewRecord, this, [this] { m_events << QStringLiteral("NR"); });
}

// Fails the row for a dialog nobody planned, with its text in the message, and also for a queued
// answer that was never asked for. The record class goes before the owner it points to.
void tst_RecordsLinks::cleanup()
{
    QStringList unexpected;
    for (const ShownDialog &d : m_dialogs->unexpected())
        unexpected << d.text;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral(" | "))));
    QCOMPARE(m_dialogs->pending(), 0);
    m_links.reset();
    m_owner.reset();
    // The dialog service was installed as a plain pointer, so it is withdrawn before the object
    // behind it is freed.
    setDialogService(nullptr);
    m_dialogs.reset();
    setEndNowHook(nullptr);
    recfix::closeDatabase();
}

// Events and results name links by title ("RC:Banana"); the new link, when
// one is stored, is "New".
void tst_RecordsLinks::session_data()
{
    using session::lastI;
    using session::saveQ;
    QTest::addColumn<QString>("start"); // a title, or "-1" for a new link
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("current"); // glCurrentLinkID afterwards, by title
    QTest::addColumn<QStringList>("links"); // titles of the site's links afterwards, in table order
    const QStringList stored{"Cherry", "Apple", "Banana"};
    const QStringList withNew{"Cherry", "Apple", "Banana", "New"};
    // A new link's sheet has the key -1 and counts as changed before anything is typed. The two
    // typed fields are the required ones.
    const QStringList fill{"check:key=-1", "check:changed", "type:txtTitle=New",
        "type:txtHomePage=http://new.example/"};
    const QString required = session::requiredE({QStringLiteral("Title"), QStringLiteral("Home Page URL")});

    QTest::newRow("open a stored link and OK") << "Apple" << QStringList{"check:key=" , "click:OK"} << QList<int>{}
                                               << QStringList{} << QStringList{} << "Apple" << stored;
    // From Apple the sheet moves to Banana, Cherry and back to Banana, with one event for each
    // move. The current link stays Apple because moving alone does not change it.
    QTest::newRow("Next and Prev raise the IDs shown")
        << "Apple" << QStringList{"click:Next", "click:Next", "click:Prev", "click:OK"} << QList<int>{}
        << QStringList{} << QStringList{"RC:Banana", "RC:Cherry", "RC:Banana"} << "Apple" << stored;
    QTest::newRow("Next on the last link") << "Cherry" << QStringList{"click:Next", "click:OK"} << QList<int>{}
                                           << QStringList{lastI()} << QStringList{} << "Cherry" << stored;
    // New sorts after Cherry, so Prev lands on Cherry. The save makes the new link current, and
    // the later move leaves that as it is.
    QTest::newRow("new link saved with Apply: NewRecord once, key stays -1, later moves raise RecordChanged")
        << "-1"
        << (fill + QStringList{"click:Apply", "check:key=-1", "check:unchanged", "click:Prev", "click:OK"})
        << QList<int>{} << QStringList{} << QStringList{"NR", "RC:Cherry"} << "New" << withNew;
    // The key still reads -1 at the second Apply, so the sheet must remember that its link is
    // already stored. Otherwise the site would end up with both New and Newer.
    QTest::newRow("new link, Apply, edit, Apply again changes that link only")
        << "-1" << (fill + QStringList{"click:Apply", "type:txtTitle=Newer", "click:Apply", "click:OK"})
        << QList<int>{} << QStringList{} << QStringList{"NR"} << "Newer"
        << QStringList{"Cherry", "Apple", "Banana", "Newer"};
    QTest::newRow("new link saved by OK raises nothing") << "-1" << (fill + QStringList{"click:OK"}) << QList<int>{}
                                                         << QStringList{} << QStringList{} << "New" << withNew;
    QTest::newRow("new link, Cancel stores nothing") << "-1" << (fill + QStringList{"click:Cancel"}) << QList<int>{}
                                                     << QStringList{} << QStringList{} << "-1" << stored;
    // The answer No drops the new link and the sheet shows Banana, so the typing and Apply rename
    // that row and make it current. The event reads RC:Banana2 because IDs are turned into titles
    // only after the rename.
    QTest::newRow("new link, Next answered No shows a stored link, and a save edits it")
        << "-1" << QStringList{"click:Next", "type:txtTitle=Banana2", "click:Apply", "click:OK"} << QList<int>{vbNo}
        << QStringList{saveQ()} << QStringList{"RC:Banana2"} << "Banana2"
        << QStringList{"Cherry", "Apple", "Banana2"};
    // The save that added the link is reported also when the same step
    // moved the sheet on, so the owner's view takes in the new row.
    QTest::newRow("new link, Prev answered Yes: NewRecord, then the link shown")
        << "-1" << (fill + QStringList{"click:Prev", "click:OK"}) << QList<int>{vbYes} << QStringList{saveQ()}
        << QStringList{"NR", "RC:Cherry"} << "New" << withNew;
    // Only the home page is empty here, yet the warning names both fields: it lists the required
    // fields, not just the missing ones.
    QTest::newRow("new link, failing Apply raises nothing")
        << "-1" << QStringList{"type:txtTitle=x", "click:Apply", "check:key=-1", "check:changed", "click:Cancel"}
        << QList<int>{} << QStringList{required} << QStringList{} << "-1" << stored;
}

void tst_RecordsLinks::session()
{
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, events);
    QFETCH(QString, current);
    QFETCH(QStringList, links);

    glCurrentLinkID = start == QLatin1String("-1") ? kNewLinkID : m_ids.value(start);
    // "check:key=" without a value stands for the start link's ID.
    for (QString &s : steps)
        if (s == QLatin1String("check:key="))
            s += QString::number(glCurrentLinkID);
    // Answers and steps must be in place before LinkProperties is called, since the test gets
    // control back only when the sheet has gone.
    session::queueAnswers(*m_dialogs, boxes, answers);
    UserScript user(clsLinks::sheetName());
    session::addSteps(user, steps, m_owner.get());
    user.start();
    m_links->LinkProperties(glCurrentLinkID);
    QVERIFY(!user.hung());
    QVERIFY(!vb::Forms::byName(clsLinks::sheetName()));
    QVERIFY(m_owner->isEnabled());
    QCOMPARE(session::shown(*m_dialogs), boxes);

    // Titles are read back now: IDs of links added or renamed in the session
    // are found by their stored title.
    QMap<qint32, QString> titles;
    {
        dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
        QStringList mine;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            titles[rs.value(QStringLiteral("ID")).toInt()] = rs.value(QStringLiteral("Title")).toString();
            if (rs.value(QStringLiteral("SiteName")).toString() == QLatin1String("Home"))
                mine << rs.value(QStringLiteral("Title")).toString();
        }
        rs.Close();
        QCOMPARE(mine, links);
        // The titles map covers the links of both sites, so this shows that the session left the
        // other site's link alone.
        QCOMPARE(titles.value(m_ids.value(QStringLiteral("Elsewhere"))), QStringLiteral("Elsewhere"));
    }
    QStringList named;
    // If link 3 is Banana, "RC:3" becomes "RC:Banana". An ID with no stored link keeps its raw
    // text, so a failed comparison still shows which ID was raised; "NR" passes through as it is.
    for (const QString &e : std::as_const(m_events))
        named << (e.startsWith(QLatin1String("RC:")) ? "RC:" + titles.value(e.mid(3).toInt(), e) : e);
    QCOMPARE(named, events);
    QCOMPARE(glCurrentLinkID == kNewLinkID ? QStringLiteral("-1") : titles.value(glCurrentLinkID), current);
}

// With no stored link to move to, Next and Prev do nothing at all.
void tst_RecordsLinks::siteWithoutLinks()
{
    gsCurrentSite = QStringLiteral("Empty");
    recfix::addSite(gsCurrentSite);
    glCurrentLinkID = kNewLinkID;
    UserScript user(clsLinks::sheetName());
    // The typed edits would normally bring up the save question on Next and Prev. No answer is
    // queued and no box may appear, and check:changed shows that the edits survive both clicks
    // until Apply stores them.
    session::addSteps(user,
        {"type:txtTitle=Only", "type:txtHomePage=http://only.example/", "click:Next", "click:Prev", "check:changed",
            "click:Apply", "click:OK"},
        m_owner.get());
    user.start();
    m_links->LinkProperties(glCurrentLinkID);
    QVERIFY(!user.hung());
    QCOMPARE(session::shown(*m_dialogs), QStringList{});
    QCOMPARE(m_events, QStringList{"NR"});
    // The save has replaced the new-link marker with the ID of the stored row.
    QVERIFY(glCurrentLinkID > 0);
}

void tst_RecordsLinks::helpShowsTheSheetsTopic()
{
    // The recorder is created before the sheet opens, so the Help click in the script reaches it.
    sys::RecordingHelp help;
    glCurrentLinkID = m_ids.value(QStringLiteral("Apple"));
    UserScript user(clsLinks::sheetName());
    session::addSteps(user, {"click:Help", "click:OK"}, m_owner.get());
    user.start();
    m_links->LinkProperties(glCurrentLinkID);
    QCOMPARE(help.requests().size(), 1);
    QCOMPARE(help.requests().first().context, 102);
}

QTEST_MAIN(tst_RecordsLinks)
#include "tst_records_links.moc"
