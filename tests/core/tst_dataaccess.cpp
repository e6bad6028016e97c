/*
 * Runs the data access class and the message type loader against a real database file. init makes
 * a new copy of a prepared database, opens it into the globals gWorkspace and gDB, and installs a
 * hook that counts forced program ends; cleanup closes the workspace and removes the hook. Because
 * each test works on its own copy, it may add, change or delete rows freely. Where an error dialog
 * is expected, a ScriptedDialogs object has to be set up before the call that fails, since it
 * supplies the answer and records any dialog nobody expected.
 */
#include "core/clsDAO.h"
#include "core/frmErrorMessage.h"
#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/VbError.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace vb;

// Qt Test calls init and cleanup around each test slot, and again around each row of a data-driven
// one. A slot ending in _data supplies the rows for the slot of the same name.
class tst_DataAccess : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void search_data();
    void search();
    void searchNothingToSearch();
    void searchSiteNamesAsValues();
    void addField();
    void addFieldToMissingTable();
    void openDbFatalErrors_data();
    void openDbFatalErrors();
    void loadMessageTypes();
    void loadMessageTypesStopsAtBadRow();

private:
    // Five links of one site, titles "L1" .. "L5", statuses 0..4.
    dao::Recordset fiveLinks();
    // Path of the database copy that init made for the current test.
    QString m_path;
    // How often the end-program hook has run since init.
    int m_ended = 0;
};

void tst_DataAccess::init()
{
    testsupport::freshHome();
    // connectString() takes no argument, so the password setting has to be in place before the
    // database is opened below.
    gSettings.DatabasePassword = QStringLiteral("VazoZoda");
    gbExiting = false;
    m_ended = 0;
    // With the hook installed, a fatal error returns to the test instead of ending the process, so
    // the test can count the end and go on checking.
    setEndNowHook([this] { ++m_ended; });
    m_path = fixtures::copyPreparedMain(QStringLiteral("db"));
    gWorkspace = dao::DBEngine::CreateWorkspace();
    gDB = gWorkspace.OpenDatabase(m_path, false, false, clsDAO::connectString());
}

void tst_DataAccess::cleanup()
{
    gWorkspace.Close();
    // Dropping the handle keeps the global from pointing into the closed workspace until the next
    // init.
    gDB = dao::Database();
    setEndNowHook(nullptr);
}

// Adds the rows through the table, then reads them back through the stored query. The status
// limits -1 and 99 take in all of 0 to 4. In the result, zero-based position p holds title L(p+1)
// and status p, which is what the expected positions in search_data rely on.
dao::Recordset tst_DataAccess::fiveLinks()
{
    dao::Recordset l = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
    for (int i = 1; i <= 5; ++i) {
        l.AddNew();
        l.setValue(QStringLiteral("SiteName"), QStringLiteral("s"));
        l.setValue(QStringLiteral("Title"), QStringLiteral("L%1").arg(i));
        l.setValue(QStringLiteral("Status"), i - 1);
        l.Update();
    }
    l.Close();
    dao::QueryDef q = gDB.QueryDefs(QStringLiteral("qryLinkList"));
    q.Parameters(QStringLiteral("Site")).setValue(QStringLiteral("s"));
    q.Parameters(QStringLiteral("StatusLow")).setValue(-1);
    q.Parameters(QStringLiteral("StatusHigh")).setValue(99);
    dao::Recordset rs = q.OpenRecordset();
    // As in DAO, a sort order applies to recordsets opened from this one afterwards, hence the
    // second OpenRecordset.
    rs.setSort(QStringLiteral("Title"));
    return rs.OpenRecordset();
}

void tst_DataAccess::search_data()
{
    QTest::addColumn<int>("start");       // position to stand on; -1 = after the last
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("position");    // where the recordset stands afterwards; -1 = EOF
    // L3 stands at position 2, behind the start at 4, so a search that only ran forward from the
    // current record would miss it.
    QTest::newRow("match third from fifth") << 4 << "Title = \"L3\"" << false << true << 2;
    // With back set, the result still tells that a match exists, but the recordset returns to
    // position 4.
    QTest::newRow("match, return to record") << 4 << "Title = 'L3'" << true << true << 4;
    QTest::newRow("no match stays") << 1 << "Title = \"L9\"" << false << false << 1;
    QTest::newRow("numeric criterion") << 0 << "Status = 3" << false << true << 3;
    QTest::newRow("text compares without case") << 0 << "Title = \"l2\"" << false << true << 1;
    // At EOF there is no current record to restore, so the miss ends on the last record, position
    // 4.
    QTest::newRow("no match from EOF") << -1 << "Status = 42" << false << false << 4;
}

void tst_DataAccess::search()
{
    QFETCH(int, start);
    QFETCH(QString, criterion);
    QFETCH(bool, back);
    QFETCH(bool, found);
    QFETCH(int, position);
    dao::Recordset rs = fiveLinks();
    QCOMPARE(rs.RecordCount(), 5);
    if (start >= 0) {
        rs.setAbsolutePosition(start);
    } else {
        // EOF is not a record position that could be set directly; it is reached by stepping past
        // the last record.
        rs.MoveLast();
        rs.MoveNext();
        QVERIFY(rs.Eof());
    }
    clsDAO objDAO;
    QCOMPARE(objDAO.Search(rs, criterion, back), found);
    // A miss without a record to go back to leaves the recordset where the
    // search left it: on the last record.
    QCOMPARE(rs.AbsolutePosition(), position);
}

// An empty criterion counts as a miss and must not move the recordset. An empty recordset also
// gives false instead of raising an error, although it has no record to start from.
void tst_DataAccess::searchNothingToSearch()
{
    dao::Recordset rs = fiveLinks();
    rs.setAbsolutePosition(2);
    clsDAO objDAO;
    QVERIFY(!objDAO.Search(rs, QString()));
    QCOMPARE(rs.AbsolutePosition(), 2);

    dao::QueryDef q = gDB.QueryDefs(QStringLiteral("qryLinkList"));
    q.Parameters(QStringLiteral("Site")).setValue(QStringLiteral("nobody"));
    q.Parameters(QStringLiteral("StatusLow")).setValue(-1);
    q.Parameters(QStringLiteral("StatusHigh")).setValue(99);
    dao::Recordset empty = q.OpenRecordset();
    QVERIFY(!objDAO.Search(empty, QStringLiteral("ID = 1")));
    QVERIFY(empty.Bof() && empty.Eof());
}

// A site name enters a criterion only as a quoted literal; it must match
// its own site and nothing else, whatever it holds.
void tst_DataAccess::searchSiteNamesAsValues()
{
    // All names go in before the first search, so each lookup has the other awkward names as
    // possible false matches.
    for (const QString &name : fixtures::awkwardSiteNames())
        fixtures::addSiteWithLinks(gDB, name);
    clsDAO objDAO;
    for (const QString &name : fixtures::awkwardSiteNames()) {
        auto rs = objDAO.OpenTable(gDB, QStringLiteral("tblSites"));
        QVERIFY(rs);
        // A true result alone would not show which row matched, so the value is read back each
        // time. Literal text and a Criterion object have to find the same site.
        QVERIFY2(objDAO.Search(*rs, QStringLiteral("SiteID = ") + clsDAO::quoteText(name)), qPrintable(name));
        QCOMPARE(rs->value(QStringLiteral("SiteID")).toString(), name);
        QVERIFY(objDAO.Search(*rs, dao::Criterion::equals(QStringLiteral("SiteID"), name)));
        QCOMPARE(rs->value(QStringLiteral("SiteID")).toString(), name);
    }
    auto rs = objDAO.OpenTable(gDB, QStringLiteral("tblSites"));
    // These values must find nothing. Since % and _ are pattern characters in SQL, a hit on the
    // first could mean that the quoted text was used as a pattern.
    QVERIFY(!objDAO.Search(*rs, QStringLiteral("SiteID = ") + clsDAO::quoteText(QStringLiteral("100% _wild"))));
    QVERIFY(!objDAO.Search(*rs, QStringLiteral("SiteID = ") + clsDAO::quoteText(QStringLiteral("padded"))));
}

void tst_DataAccess::addField()
{
    ScriptedDialogs d;
    clsDAO objDAO;
    // The prepared tables may already hold IPAddress; a table without it
    // gains a text field that accepts empty values.
    QVERIFY(!gDB.TableDefs(QStringLiteral("tblCategory")).hasField(QStringLiteral("IPAddress")));
    QVERIFY(objDAO.AddField(gDB, QStringLiteral("tblCategory"), QStringLiteral("IPAddress"), dao::dbText, 25));
    dao::Field f = gDB.TableDefs(QStringLiteral("tblCategory")).Fields(QStringLiteral("IPAddress"));
    QCOMPARE(f.Type(), int(dao::dbText));
    QCOMPARE(f.Size(), 25);
    QVERIFY(f.AllowZeroLength());
    // Counted after the first call has added the field, so the two repeated calls must report
    // success and leave this number as it is.
    const int fields = gDB.TableDefs(QStringLiteral("tblCategory")).fieldCount();
    // Present already, also under another letter case: nothing changes.
    QVERIFY(objDAO.AddField(gDB, QStringLiteral("tblCategory"), QStringLiteral("IPAddress"), dao::dbText, 25));
    QVERIFY(objDAO.AddField(gDB, QStringLiteral("tblCategory"), QStringLiteral("ipaddress"), dao::dbText, 25));
    QCOMPARE(gDB.TableDefs(QStringLiteral("tblCategory")).fieldCount(), fields);

    // An empty value is accepted, and over-long text is refused, not cut.
    dao::Recordset s = gDB.OpenRecordset(QStringLiteral("tblCategory"));
    s.AddNew();
    s.setValue(QStringLiteral("Category"), QStringLiteral("x"));
    // This string is empty but not null, so it tests a zero-length text rather than a missing
    // value.
    s.setValue(QStringLiteral("IPAddress"), QString(QLatin1String("")));
    s.Update();
    s.MoveFirst();
    s.Edit();
    bool refused = false;
    try {
        // 26 characters are one more than the field size of 25. The assignment and Update share
        // the try block, so the refusal may come from either one; CancelUpdate then ends the edit
        // that Edit began.
        s.setValue(QStringLiteral("IPAddress"), QString(26, u'9'));
        s.Update();
    } catch (const VbError &e) {
        refused = e.number() == err::FieldTooSmall;
        s.CancelUpdate();
    }
    QVERIFY(refused);
    QVERIFY(d.unexpected().isEmpty());
}

void tst_DataAccess::addFieldToMissingTable()
{
    ScriptedDialogs d;
    // Starts at 0 so that a dialog that never opens fails the icon comparison.
    int icon = 0;
    d.answerWindow([&](QDialog &w) {
        icon = qobject_cast<frmErrorMessage *>(&w)->IconImage();
        w.accept();
    });
    clsDAO objDAO;
    QVERIFY(!objDAO.AddField(gDB, QStringLiteral("tblNoSuch"), QStringLiteral("IPAddress"), dao::dbText, 25));
    QCOMPARE(icon, int(vbExclamation));
    QVERIFY(d.unexpected().isEmpty());
}

void tst_DataAccess::openDbFatalErrors_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("missing");
    QTest::newRow("wrong password") << "not-the-password" << false;
    // The password is right in this row, which leaves the missing file as the only cause of the
    // failure.
    QTest::newRow("missing file") << "VazoZoda" << true;
}

// Both end the program: the critical dialog, then the end-program answer.
void tst_DataAccess::openDbFatalErrors()
{
    QFETCH(QString, password);
    QFETCH(bool, missing);
    // init has already opened gDB with the right password, so the changed one matters only to the
    // OpenDB call below.
    gSettings.DatabasePassword = password;
    ScriptedDialogs d;
    int icon = 0;
    d.answerWindow([&](QDialog &w) {
        icon = qobject_cast<frmErrorMessage *>(&w)->IconImage();
        w.accept();
    });
    clsDAO objDAO;
    const QString path = missing ? m_path + QStringLiteral(".gone") : m_path;
    QVERIFY(!objDAO.OpenDB(path));
    QCOMPARE(icon, int(vbCritical));
    QVERIFY(gbExiting);
    QCOMPARE(m_ended, 1); // no window was loaded: the forced end is immediate
    // A failed open must not leave a newly created database at the missing path.
    QVERIFY(!QFile::exists(m_path + QStringLiteral(".gone")));
    QVERIFY(d.unexpected().isEmpty());
}

void tst_DataAccess::loadMessageTypes()
{
    gsMessageTypes = {};
    gbOfferTypes = {};
    LoadMessageTypes();
    for (int i = 1; i <= 8; ++i)
        QVERIFY2(!gsMessageTypes[size_t(i)].isEmpty(), qPrintable(QString::number(i)));
    QVERIFY(gbOfferTypes[1]);

    // Only types 1 to 5: the titles of 6 to 8 stay empty.
    gDB.Execute(QStringLiteral("DELETE FROM tblMailType WHERE ID > 5"));
    // Without this, titles 6 to 8 from the first load could still be there and hide what the
    // second load does.
    gsMessageTypes = {};
    LoadMessageTypes();
    QVERIFY(!gsMessageTypes[5].isEmpty());
    QVERIFY(gsMessageTypes[6].isEmpty());
    QVERIFY(gsMessageTypes[8].isEmpty());
}

void tst_DataAccess::loadMessageTypesStopsAtBadRow()
{
    gDB.Execute(QStringLiteral("DELETE FROM tblMailType WHERE ID > 3"));
    // Types run from 1 to 8, so 9 and 10 are both out of range. Two bad rows are needed to tell
    // stopping from skipping: a loader that went on would report twice, and the second dialog
    // would have no scripted answer. Titles 1 to 3, read before the bad row, stay loaded.
    gDB.Execute(QStringLiteral("INSERT INTO tblMailType (ID, MessageType, Offer) VALUES (9, 'Nine', 0)"));
    gDB.Execute(QStringLiteral("INSERT INTO tblMailType (ID, MessageType, Offer) VALUES (10, 'Ten', 0)"));
    ScriptedDialogs d;
    d.answerWindow([](QDialog &w) { w.accept(); });
    gsMessageTypes = {};
    LoadMessageTypes();
    // One report: the load stopped at the first bad row.
    QCOMPARE(d.pending(), 0);
    QVERIFY(d.unexpected().isEmpty());
    QVERIFY(!gsMessageTypes[3].isEmpty());
    QVERIFY(gsMessageTypes[4].isEmpty());
}

QTEST_MAIN(tst_DataAccess)
#include "tst_dataaccess.moc"
