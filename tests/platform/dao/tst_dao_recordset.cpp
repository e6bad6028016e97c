// Keyset recordsets: moving, finding, bookmarks, edits, clones and sorts.

#include "DaoTestUtil.h"
#include "fixtures/DaoFixture.h"

#include <QTest>
#include <functional>

using namespace fixtures;

namespace {

// Wraps a text in double quotes for use inside a criterion text, doubling the quotes it contains:
// say "hi" becomes "say ""hi""". The doubling has to come before the outer quotes are added, or
// these would be doubled as well. An empty text gives a pair of quotes.
QString quoted(const QString &s)
{
    QString t = s;
    t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

} // namespace

// Runs the recordset layer against a real database file. Qt Test calls init before each test
// function and each data row, so a test starts from the sites and links added there and may change
// them freely. Most expectations rest on one fixture: a site has six links with Status 0 to 5 in
// key order, so on an unfiltered site the status of a link equals its position. Slots ending in
// _data supply the rows that the slot of the same name fetches.
class TestDaoRecordset : public QObject {
    Q_OBJECT

    dao::Workspace ws;
    // Opened from ws, which therefore has to exist first. Tests that need a second connection to
    // the same file create a workspace of their own and open db.Name() through it.
    dao::Database db;

    // The links of one site as the main window opens them.
    dao::Recordset links(const QString &site, int lo = -1, int hi = 99)
    {
        // Both status bounds are exclusive. The defaults -1 and 99 let statuses 0 to 5 through,
        // while 1 and 3 leave status 2 alone.
        dao::QueryDef q = db.QueryDefs(QStringLiteral("qryLinkList"));
        q.Parameters(QStringLiteral("Site")).setValue(site);
        q.Parameters(QStringLiteral("StatusLow")).setValue(lo);
        q.Parameters(QStringLiteral("StatusHigh")).setValue(hi);
        // The parameters must be set before this call, because the recordset keeps the values it
        // was opened with; a later change on the QueryDef does not reach it.
        return q.OpenRecordset(dao::dbOpenDynaset);
    }

private slots:
    // The order matters: workspace, then database, then rows. Plain Site comes out as the first
    // row of tblSites, which the tests that read a freshly opened tblSites depend on.
    void init()
    {
        ws = dao::DBEngine::CreateWorkspace();
        db = ws.OpenDatabase(copyPreparedMain(QStringLiteral("rs")), false, false, kConnect);
        for (const QString &s : awkwardSiteNames())
            addSiteWithLinks(db, s);
    }
    // Runs after a failed test as well, so the connection is closed before the next init opens its
    // own.
    void cleanup() { ws.Close(); }

    // The ops column is a small language of steps separated by blanks: F, L, N and P move first,
    // last, next and previous, D deletes, and A followed by a number sets the absolute position.
    // The remaining columns give the state after the last step.
    void navigation_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("ops");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("bof");
        QTest::addColumn<bool>("eof");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("count");
        QTest::newRow("opened") << 5 << "" << 0 << false << false << 0 << 5;
        // Moving past the last record is allowed once and lands on EOF, where there is no
        // position, hence -1. It is the second MoveNext, in the row below, that raises an error,
        // and it leaves the state as it was.
        QTest::newRow("past the last") << 5 << "L N" << 0 << false << true << -1 << 5;
        QTest::newRow("beyond EOF") << 5 << "L N N" << int(vb::err::NoCurrentRecord) << false << true << -1 << 5;
        QTest::newRow("before the first") << 5 << "P" << 0 << true << false << -1 << 5;
        QTest::newRow("beyond BOF") << 5 << "P P" << int(vb::err::NoCurrentRecord) << true << false << -1 << 5;
        // From EOF, MovePrevious returns to the last record, position 4 of 5, rather than to the
        // one before it.
        QTest::newRow("back from EOF") << 5 << "L N P" << 0 << false << false << 4 << 5;
        QTest::newRow("position set") << 5 << "A3" << 0 << false << false << 3 << 5;
        // Positions count from zero, so 4 is the highest of five rows. The refused move leaves the
        // current record at 0.
        QTest::newRow("position out of range") << 5 << "A5" << int(dao::err::InvalidArgument) << false << false << 0 << 5;
        // After a delete the current record stays on the gap. MoveNext then goes to the row that
        // followed, the old second one, which is now at position 0 of 4.
        QTest::newRow("delete then next") << 5 << "D N" << 0 << false << false << 0 << 4;
        // A deleted current record is a state of its own: position -1, yet neither BOF nor EOF.
        QTest::newRow("deleted is no record") << 5 << "A2 D" << 0 << false << false << -1 << 4;
        QTest::newRow("delete last then next") << 5 << "L D N" << 0 << false << true << -1 << 4;
        // With row 4 of 0 to 4 deleted, stepping back from the gap reaches row 3, whose position
        // has not changed because nothing before it was removed.
        QTest::newRow("delete last then previous") << 5 << "L D P" << 0 << false << false << 3 << 4;
        // Positions count the rows that are left: once row 1 is deleted, position 1 names the old
        // row 2.
        QTest::newRow("position skips deleted") << 5 << "A1 D A1" << 0 << false << false << 1 << 4;
        QTest::newRow("delete twice") << 5 << "D D" << int(vb::err::RecordDeleted) << false << false << -1 << 4;
        QTest::newRow("empty") << 0 << "" << 0 << true << true << -1 << 0;
        QTest::newRow("empty first") << 0 << "F" << int(vb::err::NoCurrentRecord) << true << true << -1 << 0;
        QTest::newRow("empty last") << 0 << "L" << int(vb::err::NoCurrentRecord) << true << true << -1 << 0;
        QTest::newRow("empty next") << 0 << "N" << int(vb::err::NoCurrentRecord) << true << true << -1 << 0;
        // When the only row is gone, moving on sets BOF and EOF together, the same state as a
        // recordset opened empty.
        QTest::newRow("delete all") << 1 << "D N" << 0 << true << true << -1 << 0;
    }

    // Opens a recordset of exactly the wanted size, applies the steps and compares the final
    // state.
    void navigation()
    {
        QFETCH(int, rows);
        QFETCH(QString, ops);
        QFETCH(int, error);
        const QString site = rows ? awkwardSiteNames().at(1) : QStringLiteral("nobody");
        // The row count doubles as the exclusive upper status bound: 5 lets statuses 0 to 4
        // through, which is five rows, and 1 lets only status 0 through. For 0 a site without
        // links is used.
        dao::Recordset rs = links(site, -1, rows);
        QCOMPARE(rs.RecordCount(), rows);
        int got = 0;
        for (const QString &op : ops.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Each step overwrites got, so the error compared below is that of the last step.
            // PW_ERROR_OF gives 0 when nothing was raised.
            got = PW_ERROR_OF(switch (op[0].toLatin1()) {
                case 'F': rs.MoveFirst(); break;
                case 'L': rs.MoveLast(); break;
                case 'N': rs.MoveNext(); break;
                case 'P': rs.MovePrevious(); break;
                case 'D': rs.Delete(); break;
                case 'A': rs.setAbsolutePosition(op.mid(1).toInt()); break;
            });
        }
        QCOMPARE(got, error);
        QTEST(rs.Bof(), "bof");
        QTEST(rs.Eof(), "eof");
        QTEST(rs.AbsolutePosition(), "position");
        QTEST(rs.RecordCount(), "count");
        // A second recordset opened with the same bounds must agree, which shows that a delete
        // reached the table and not just the key list of rs.
        QTEST(links(site, -1, rows).RecordCount(), "count");
    }

    // The positions follow the rows: the row at position n is the n-th.
    void positionsNameRows()
    {
        dao::Recordset rs = links(QStringLiteral("Plain Site"));
        // The order jumps back and forth so that a position is looked up directly instead of being
        // reached by stepping.
        for (int p : {3, 0, 5, 2}) {
            rs.setAbsolutePosition(p);
            QCOMPARE(rs.value(QStringLiteral("Status")).toInt(), p);
        }
        // The macro takes several statements. The moves go through, and reading a value at EOF is
        // what raises the error.
        QCOMPARE(PW_ERROR_OF(rs.MoveLast(); rs.MoveNext(); rs.value(QStringLiteral("Title"))), int(vb::err::NoCurrentRecord));
    }

    // A query opened sorted gives the rows, in the order, that Sort and
    // OpenRecordset on the opened rows give; a sort by the counter key (the
    // rowid) orders the keys themselves, up or down, and so does a Requery.
    void openedSortedAsSortWouldGive_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::newRow("title") << "Title";
        QTest::newRow("title down") << "Title DESC";
        QTest::newRow("counter key") << "ID";
        QTest::newRow("counter key down") << "[ID] DESC";
        QTest::newRow("status, then title") << "Status DESC, Title";
    }

    // Compares two routes to the same order: Sort followed by OpenRecordset on an open recordset,
    // and a sort passed to the query when it is opened.
    void openedSortedAsSortWouldGive()
    {
        QFETCH(QString, sort);
        // Rows added out of key order among statuses, so that the index
        // order differs from the key order.
        dao::Recordset add = db.OpenRecordset(QStringLiteral("tblLinkList"));
        // The six rows get the titles Added 9 down to Added 4, so title order runs against key
        // order among them. The statuses repeat 0 and 3 and also equal some the site already has,
        // so sorting by status leaves ties for the title to settle.
        int n = 0;
        for (int status : {3, 0, 2, 0, 1, 3}) {
            add.AddNew();
            add.setValue(QStringLiteral("SiteName"), QStringLiteral("Plain Site"));
            add.setValue(QStringLiteral("Title"), QStringLiteral("Added %1").arg(9 - n++));
            add.setValue(QStringLiteral("Status"), status);
            add.Update();
        }
        add.Close();
        // Collects the counter keys in walking order. It starts with MoveFirst so that the same
        // recordset can be read again after a Requery; on an empty recordset that call would raise
        // an error.
        auto ids = [](dao::Recordset rs) {
            QList<int> out;
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
                out << rs.value(QStringLiteral("ID")).toInt();
            return out;
        };
        dao::Recordset plain = links(QStringLiteral("Plain Site"));
        // Setting the sort does not reorder plain itself. It takes effect in the recordset opened
        // from it on the next line.
        plain.setSort(sort);
        const QList<int> expected = ids(plain.OpenRecordset());
        dao::QueryDef q = db.QueryDefs(QStringLiteral("qryLinkList"));
        q.Parameters(QStringLiteral("Site")).setValue(QStringLiteral("Plain Site"));
        q.Parameters(QStringLiteral("StatusLow")).setValue(-1);
        q.Parameters(QStringLiteral("StatusHigh")).setValue(99);
        dao::Recordset sorted = q.OpenRecordset(dao::dbOpenDynaset, sort);
        QCOMPARE(ids(sorted), expected);
        // Six links from init plus the six added here. Without this count, two equally incomplete
        // lists would pass as equal.
        QCOMPARE(expected.size(), 12);
        sorted.Requery();
        QCOMPARE(ids(sorted), expected);
        // The comparisons above hold the two routes only against each other. For the counter key
        // the right order is known independently, so it is checked against a plain numeric sort.
        if (sort == QLatin1String("ID")) {
            QList<int> ascending = expected;
            std::sort(ascending.begin(), ascending.end());
            QCOMPARE(expected, ascending);
        }
        // An unknown sort field is reported when the query is opened, not at the first read.
        QCOMPARE(PW_ERROR_OF(q.OpenRecordset(dao::dbOpenDynaset, QStringLiteral("Nope"))), int(dao::err::UnknownFieldName));
    }

    // Delete does not advance, so the loop needs the MoveNext after it: that call steps from the
    // gap to the row that followed. If Delete moved on by itself, every second row would be
    // skipped and the count would come to 3 instead of 6.
    void deleteLoopVisitsEveryRow()
    {
        dao::Recordset rs = links(QStringLiteral("Plain Site"));
        int visited = 0;
        while (!rs.Eof()) {
            ++visited;
            rs.Delete();
            rs.MoveNext();
        }
        QCOMPARE(visited, 6);
        QCOMPARE(links(QStringLiteral("Plain Site")).RecordCount(), 0);
        // The other sites must keep their six links each, so the total is the number of sites less
        // one, times six.
        QCOMPARE(db.OpenRecordset(QStringLiteral("tblLinkList")).RecordCount(), (awkwardSiteNames().size() - 1) * 6);
    }

    // A bookmark is shared between a recordset and its clones and refused elsewhere, even where
    // the other recordset holds the same rows.
    void bookmarks()
    {
        dao::Recordset rs = links(QStringLiteral("Plain Site"));
        rs.setAbsolutePosition(4);
        const QByteArray mark = rs.Bookmark();
        dao::Recordset clone = rs.Clone();
        // The clone has its own current record, so setting it here does not move rs.
        clone.setBookmark(mark);
        QCOMPARE(clone.value(QStringLiteral("Status")).toInt(), 4);
        rs.MoveFirst();
        rs.setBookmark(mark);
        QCOMPARE(rs.AbsolutePosition(), 4);

        // Elsewhere, even on the same rows, a bookmark is refused.
        dao::Recordset other = links(QStringLiteral("Plain Site"));
        // The position is moved off the first row beforehand, so the check after the refused
        // bookmark can tell that it stayed at 5 and did not fall back to 0.
        other.MoveLast();
        QCOMPARE(PW_ERROR_OF(other.setBookmark(mark)), dao::err::InvalidBookmark);
        QCOMPARE(other.AbsolutePosition(), 5);
        dao::Recordset sites = db.OpenRecordset(QStringLiteral("tblSites"));
        QCOMPARE(PW_ERROR_OF(sites.setBookmark(mark)), dao::err::InvalidBookmark);
        QCOMPARE(PW_ERROR_OF(sites.setBookmark(QByteArray("junk"))), dao::err::InvalidBookmark);
        // Unlike Clone, OpenRecordset on a recordset makes a new one with its own bookmarks, even
        // with no sort set.
        dao::Recordset sorted = rs.OpenRecordset();
        QCOMPARE(PW_ERROR_OF(sorted.setBookmark(mark)), dao::err::InvalidBookmark);

        // A row deleted through the clone is gone for both.
        clone.Delete();
        // The bookmark is still recognised as belonging here, so the error says that the row is
        // deleted and not that the bookmark is invalid.
        QCOMPARE(PW_ERROR_OF(rs.setBookmark(mark)), int(vb::err::RecordDeleted));
        // The delete went through the clone, yet the count of rs drops from 6 to 5 too.
        QCOMPARE(rs.RecordCount(), 5);
    }

    // Each awkward name must find itself and nothing else. The further rows search for near
    // misses: other letter case, wildcard characters, missing blanks and fragments.
    void awkwardNamesMatchOnlyThemselves_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("found"); // empty: no match
        for (const QString &s : awkwardSiteNames())
            QTest::newRow(qPrintable(s)) << s << s;
        QTest::newRow("ASCII case ignored") << "PLAIN site" << "Plain Site";
        QTest::newRow("quote case ignored") << "say \"HI\"" << "Say \"Hi\"";
        // Case is ignored for ASCII letters only. The capital Ü does not match its small form, so
        // this search finds nothing.
        QTest::newRow("non-ASCII case counts") << "GRÜSSE & ÜNÏCØDÉ ✓" << "";
        QTest::newRow("no wildcard percent") << "100% _wild%" << "";
        QTest::newRow("no wildcard underscore") << "100% xwildx" << "";
        // Blanks at either end belong to the name: neither the bare word nor the one with just the
        // leading blanks may match.
        QTest::newRow("blanks count") << "padded" << "";
        QTest::newRow("trailing blanks count") << "  padded" << "";
        QTest::newRow("not a second statement") << "a" << "";
        QTest::newRow("single quote alone") << "'" << "";
    }

    // As a parameter, as a structured criterion and as a criterion text.
    void awkwardNamesMatchOnlyThemselves()
    {
        QFETCH(QString, search);
        QFETCH(QString, found);
        // A site that is found brings its six links, and any other search none.
        const int expected = found.isEmpty() ? 0 : 6;
        dao::Recordset rs = links(search);
        QCOMPARE(rs.RecordCount(), expected);
        for (; !rs.Eof(); rs.MoveNext())
            QCOMPARE(rs.value(QStringLiteral("SiteName")).toString(), found);

        dao::Recordset sites = db.OpenRecordset(QStringLiteral("tblSites"));
        // Starting from the last row shows that FindFirst searches from the beginning whatever the
        // current record is.
        sites.MoveLast();
        sites.FindFirst(dao::Criterion::equals(QStringLiteral("SiteID"), search));
        QCOMPARE(sites.NoMatch(), found.isEmpty());
        // After a miss the current record is not the searched one, so its value is compared only
        // for a hit.
        if (!found.isEmpty())
            QCOMPARE(sites.value(QStringLiteral("SiteID")).toString(), found);
        // The same search as a text, which has to pass through the quoting and the criterion
        // parser. Names containing quotes depend on the doubling in quoted.
        sites.FindFirst(QStringLiteral("SiteID = ") + quoted(search));
        QCOMPARE(sites.NoMatch(), found.isEmpty());
        if (!found.isEmpty())
            QCOMPARE(sites.value(QStringLiteral("SiteID")).toString(), found);
        // No search may have changed the table, so the number of sites must be the one init added.
        QCOMPARE(db.OpenRecordset(QStringLiteral("tblSites")).RecordCount(), awkwardSiteNames().size());
    }

    // Rows with an error code leave the other columns at fillers, since the test returns before
    // comparing them.
    void criterionTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("error");
        using Op = dao::Criterion::Op;
        QTest::newRow("number") << "ID = 5" << "ID" << int(Op::Equal) << QVariant(5) << 0;
        // Written without blanks: the operator has to be read as the two characters >= and the
        // minus sign as part of the number.
        QTest::newRow("negative") << "Status>=-1" << "Status" << int(Op::GreaterEqual) << QVariant(-1) << 0;
        // Inside double quotes a doubled quote stands for one, so the value is a, quote, b. Single
        // quotes follow the same rule in the next row.
        QTest::newRow("doubled quotes") << "SiteName = \"a\"\"b\"" << "SiteName" << int(Op::Equal) << QVariant("a\"b") << 0;
        QTest::newRow("single quotes") << "SiteName <> 'it''s'" << "SiteName" << int(Op::NotEqual) << QVariant("it's") << 0;
        // Brackets allow a blank in a field name and are not part of the name that comes back.
        QTest::newRow("brackets") << "[Site ID] < \"m\"" << "Site ID" << int(Op::Less) << QVariant("m") << 0;
        QTest::newRow("is null") << "Results Is Null" << "Results" << int(Op::IsNull) << QVariant() << 0;
        QTest::newRow("is not null") << "Results is not null" << "Results" << int(Op::IsNotNull) << QVariant() << 0;
        // The unquoted word gives a boolean and not the text True.
        QTest::newRow("true") << "TestQueue = True" << "TestQueue" << int(Op::Equal) << QVariant(true) << 0;
        QTest::newRow("unclosed text") << "SiteName = \"abc" << "" << 0 << QVariant() << int(dao::err::SyntaxInCriteria);
        // A criterion is one comparison. Anything left over after the value is a syntax error, so
        // further conditions cannot be appended. The next row checks the same after a quoted
        // value.
        QTest::newRow("trailing SQL") << "ID = 5 OR 1=1" << "" << 0 << QVariant() << int(dao::err::SyntaxInCriteria);
        QTest::newRow("text after quote") << "SiteName = \"a\" OR \"b\"" << "" << 0 << QVariant() << int(dao::err::SyntaxInCriteria);
        QTest::newRow("no operator") << "ID 5" << "" << 0 << QVariant() << int(dao::err::SyntaxInCriteria);
        QTest::newRow("empty") << "" << "" << 0 << QVariant() << int(dao::err::SyntaxInCriteria);
    }

    void criterionTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, error);
        dao::Criterion c;
        // The assignment happens inside the macro, so c still holds the parsed criterion for the
        // comparisons below.
        QCOMPARE(PW_ERROR_OF(c = dao::Criterion::parse(text)), error);
        if (error)
            return;
        QTEST(c.field, "field");
        QTEST(int(c.op), "op");
        QTEST(c.value, "value");
    }

    // With statuses 0 to 5 in order, Status >= 2 matches positions 2 to 5. The calls walk it from
    // both ends: first 2, next 3, last 5, previous 4.
    void findDirectionsAndMisses()
    {
        dao::Recordset rs = links(QStringLiteral("Plain Site"));
        const dao::Criterion active = dao::Criterion::parse(QStringLiteral("Status >= 2"));
        rs.FindFirst(active);
        QCOMPARE(rs.AbsolutePosition(), 2);
        rs.FindNext(active);
        QCOMPARE(rs.AbsolutePosition(), 3);
        rs.FindLast(active);
        QCOMPARE(rs.AbsolutePosition(), 5);
        rs.FindPrevious(active);
        QCOMPARE(rs.AbsolutePosition(), 4);
        // The link with status 5 is the one without a title, so this search ends on position 5.
        rs.FindFirst(QStringLiteral("Title Is Null"));
        QCOMPARE(rs.AbsolutePosition(), 5);
        rs.setAbsolutePosition(1);
        rs.FindFirst(QStringLiteral("Status = 42"));
        QVERIFY(rs.NoMatch());
        QCOMPARE(rs.AbsolutePosition(), 1); // a miss leaves the record where it was
        // Comparing with Null by = matches no row, although one title is Null. The text is
        // accepted, so the outcome is a miss and not an error.
        rs.FindFirst(QStringLiteral("Title = Null"));
        QVERIFY(rs.NoMatch());
        // An unknown field and a value of the wrong type raise errors. Reporting them through
        // NoMatch would make a mistyped criterion look like an ordinary miss.
        QCOMPARE(PW_ERROR_OF(rs.FindFirst(QStringLiteral("Nonsense = 1"))), dao::err::UnknownFieldName);
        QCOMPARE(PW_ERROR_OF(rs.FindFirst(QStringLiteral("Status = \"many\""))), dao::err::CriteriaTypeMismatch);
        // A computed column is searched too.
        dao::QueryDef view = db.QueryDefs(QStringLiteral("qryLinkListView"));
        view.Parameters(QStringLiteral("Site")).setValue(QStringLiteral("Plain Site"));
        view.Parameters(QStringLiteral("IncludeAll")).setValue(true);
        dao::Recordset v = view.OpenRecordset();
        v.FindFirst(QStringLiteral("LinkCategory Is Null"));
        QVERIFY(!v.NoMatch());
        // The criterion must test the computed value itself: for this site some LinkCategory is
        // Null, and none equals the text none.
        v.FindFirst(QStringLiteral("LinkCategory = \"none\""));
        QVERIFY(v.NoMatch());
    }

    // Each recordset reads rows fresh; an update writes only what it assigned.
    void recordsetsSeeEachOther()
    {
        dao::Recordset a = db.OpenRecordset(QStringLiteral("tblSites"));
        dao::Recordset b = db.OpenRecordset(QStringLiteral("tblSites"));
        QCOMPARE(b.value(QStringLiteral("SiteName")).toString(), QStringLiteral("Plain Site title"));
        a.Edit();
        a.setValue(QStringLiteral("SiteName"), QStringLiteral("from a"));
        // The edit of b begins before a has written, so b starts from a row that is about to
        // become outdated.
        b.Edit();
        b.setValue(QStringLiteral("Email"), QStringLiteral("b@example.com"));
        a.Update();
        // The new name shows in b although b has an edit open, because b itself has not assigned
        // SiteName.
        QCOMPARE(b.value(QStringLiteral("SiteName")).toString(), QStringLiteral("from a"));
        // Writes only Email. Had it written back the whole row as it was at Edit, the name stored
        // by a would be lost, which the checks through c would show.
        b.Update();
        dao::Recordset c = db.OpenRecordset(QStringLiteral("tblSites"));
        QCOMPARE(c.value(QStringLiteral("SiteName")).toString(), QStringLiteral("from a"));
        QCOMPARE(c.value(QStringLiteral("Email")).toString(), QStringLiteral("b@example.com"));
        // A row deleted elsewhere reads as deleted, it is not misread.
        c.Delete();
        QCOMPARE(PW_ERROR_OF(a.value(QStringLiteral("SiteName"))), int(vb::err::RecordDeleted));
        // Edit is refused at once, so values cannot be collected for a row that no longer exists.
        QCOMPARE(PW_ERROR_OF(a.Edit()), int(vb::err::RecordDeleted));
    }

    void addNewAndDefaults()
    {
        dao::Recordset rs = links(QStringLiteral("Plain Site"), 1, 3); // status 2 only
        QCOMPARE(rs.RecordCount(), 1);
        rs.AddNew();
        QCOMPARE(rs.value(QStringLiteral("Status")).toInt(), 0); // the default shows before Update
        // The counter is given out by Update, so until then the key of the new row reads as Null.
        QVERIFY(vb::IsNull(rs.value(QStringLiteral("ID"))));
        rs.setValue(QStringLiteral("SiteName"), QStringLiteral("Plain Site"));
        rs.setValue(QStringLiteral("Title"), QStringLiteral("added"));
        // A refused assignment does not end the AddNew; the Update that follows still stores the
        // other values.
        QCOMPARE(PW_ERROR_OF(rs.setValue(QStringLiteral("ID"), 99)), dao::err::FieldNotUpdatable);
        rs.Update();
        QCOMPARE(rs.AbsolutePosition(), 0); // AddNew does not move the current record
        QCOMPARE(rs.RecordCount(), 2);     // the new row stays although its status is outside the bounds
        // LastModified is how to get to the new row, since AddNew leaves the current record where
        // it was.
        rs.setBookmark(rs.LastModified());
        QCOMPARE(rs.value(QStringLiteral("Title")).toString(), QStringLiteral("added"));
        QCOMPARE(rs.value(QStringLiteral("Status")).toInt(), 0);
        QCOMPARE(rs.value(QStringLiteral("TestQueue")), QVariant(false));
        QVERIFY(vb::IsNull(rs.value(QStringLiteral("Results"))));
        QVERIFY(rs.value(QStringLiteral("ID")).toInt() > 0);
        // Requery applies the bounds again. The added row has status 0, which is not above 1, so
        // the count falls from 2 to 1.
        rs.Requery();
        QCOMPARE(rs.RecordCount(), 1);

        dao::Recordset sites = db.OpenRecordset(QStringLiteral("tblSites"));
        sites.AddNew();
        sites.setValue(QStringLiteral("SiteID"), QStringLiteral("fresh"));
        sites.Update();
        // Only SiteID was assigned, so what is read from here on are the defaults of the table, or
        // Null for a field without one.
        sites.setBookmark(sites.LastModified());
        QCOMPARE(sites.value(QStringLiteral("MailPort")).toInt(), 25);
        QCOMPARE(sites.value(QStringLiteral("TestForMyLinkAtRecipSite")), QVariant(true));
        QCOMPARE(sites.value(QStringLiteral("TestForMyImageAtRecipSite")), QVariant(false));
        QVERIFY(vb::IsNull(sites.value(QStringLiteral("EMessage1"))));
        sites.AddNew();
        // Differs from Plain Site in letter case alone. As keys are compared without ASCII case,
        // this is a duplicate.
        sites.setValue(QStringLiteral("SiteID"), QStringLiteral("PLAIN SITE"));
        QCOMPARE(PW_ERROR_OF(sites.Update()), int(vb::err::DuplicateKey));
        // The value 2 is the DAO code for an AddNew in progress. It outlasts the failed Update
        // until CancelUpdate ends it.
        QCOMPARE(sites.editMode(), 2); // the values stay for another try
        sites.CancelUpdate();
        // With no Edit or AddNew open, Update has nothing to write, and assigning a value has no
        // buffer to go to. Both give the same error.
        QCOMPARE(PW_ERROR_OF(sites.Update()), dao::err::UpdateWithoutEdit);
        QCOMPARE(PW_ERROR_OF(sites.setValue(QStringLiteral("SiteName"), QStringLiteral("x"))), dao::err::UpdateWithoutEdit);
    }

    // The value is what gets assigned and readBack what a second recordset must return. They
    // differ where the field type converts the value.
    void editRoundTrips_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("readBack");
        QTest::newRow("text") << "Title" << QVariant("it's \"quoted\"; -- 100%") << QVariant("it's \"quoted\"; -- 100%");
        QTest::newRow("unicode") << "Title" << QVariant("Grüße ✓ 日本") << QVariant("Grüße ✓ 日本");
        QTest::newRow("blanks kept") << "Title" << QVariant("  x  ") << QVariant("  x  ");
        QTest::newRow("null text") << "Title" << QVariant() << QVariant();
        QTest::newRow("yes") << "TestQueue" << QVariant(true) << QVariant(true);
        // Any DAO yes/no field takes -1 as true, and it must come back as a boolean and not as the
        // number.
        QTest::newRow("yes as -1") << "TestQueue" << QVariant(-1) << QVariant(true);
        // A date given as text is read as month, day, year, and without a time it means midnight.
        QTest::newRow("date text") << "Exported" << QVariant("03/15/2024")
                                   << QVariant(QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
        QTest::newRow("date") << "LastSuccessfulTest" << QVariant(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)))
                              << QVariant(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
        QTest::newRow("memo") << "Comments" << QVariant(QString(5000, QLatin1Char('m'))) << QVariant(QString(5000, QLatin1Char('m')));
        // Close to the top of a 32-bit signed integer, 2147483647, and far beyond 16 bits.
        QTest::newRow("long") << "CategoryID" << QVariant(2000000000) << QVariant(2000000000);
    }

    void editRoundTrips()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QVariant, readBack);
        dao::Recordset rs = links(QStringLiteral("Plain Site"));
        rs.setAbsolutePosition(2);
        // Remembered to show that the update leaves a field alone that it did not assign.
        const QVariant homePage = rs.value(QStringLiteral("HomePage"));
        rs.Edit();
        rs.setValue(field, value);
        rs.Update();
        // Reading through another recordset shows what was stored and not what rs may still hold.
        dao::Recordset other = links(QStringLiteral("Plain Site"));
        other.setAbsolutePosition(2);
        QCOMPARE(other.value(field), readBack);
        QCOMPARE(other.value(QStringLiteral("HomePage")), homePage);
        // Confirms that position 2 is still the edited row, so the comparisons above looked at the
        // right one.
        QCOMPARE(other.value(QStringLiteral("Status")).toInt(), 2);
    }

    // One recordset writing rows with changing sets of fields, adding and
    // editing in turn: each row gets exactly what was assigned to it (in
    // whatever order), the defaults elsewhere, and edits touch only the
    // fields assigned.
    void writesWithChangingFieldsKeepToTheirOwn_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");   // found by; assigned to every new row when text
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("defaulted");
        QTest::addColumn<int>("defaultValue");
        QTest::newRow("counter key") << "tblLinkList" << "ID" << "Title" << "HomePage" << "Status" << 0;
        QTest::newRow("engine-given key") << "tblSites" << "SiteID" << "SiteName" << "SiteDescription" << "MailPort" << 25;
    }

    void writesWithChangingFieldsKeepToTheirOwn()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, other);
        QFETCH(QString, defaulted);
        QFETCH(int, defaultValue);
        // The ID of tblLinkList is a counter and refuses assignment, so the key is set for
        // tblSites alone.
        const bool keyAssigned = key != QLatin1String("ID");
        dao::Recordset rs = db.OpenRecordset(table);
        // (text, other) per row; a null one is left unassigned.
        const QList<QPair<QVariant, QVariant>> plan = {
            {QStringLiteral("a1"), QStringLiteral("o1")}, {QVariant(), QStringLiteral("o2")}, {QStringLiteral("a3"), QVariant()},
            {QStringLiteral("a4"), QStringLiteral("o4")}, {QStringLiteral("a5"), QVariant()},
        };
        QList<QByteArray> marks;
        for (int i = 0; i < plan.size(); ++i) {
            rs.AddNew();
            // Odd rows assign key, other, text and even rows text, other, key. Rows 0 and 3 thus
            // set the same fields in opposite order, and a value bound by its place instead of its
            // field would end up in the wrong column.
            if (keyAssigned && i % 2)
                rs.setValue(key, QStringLiteral("w%1").arg(i));
            if (i % 2 && !plan[i].second.isNull())
                rs.setValue(other, plan[i].second);
            if (!plan[i].first.isNull())
                rs.setValue(text, plan[i].first);
            if (!(i % 2) && !plan[i].second.isNull())
                rs.setValue(other, plan[i].second);
            if (keyAssigned && !(i % 2))
                rs.setValue(key, QStringLiteral("w%1").arg(i));
            rs.Update();
            // Kept because AddNew does not move the current record; the edits and the final
            // reading come back to the rows through these.
            marks << rs.LastModified();
        }
        // Edits of one field, then of the other, then of both.
        const QStringList edits = {text, other, text + u'+' + other};
        for (int i = 0; i < edits.size(); ++i) {
            rs.setBookmark(marks[i]);
            rs.Edit();
            for (const QString &f : edits[i].split(u'+'))
                rs.setValue(f, QStringLiteral("e%1").arg(i));
            rs.Update();
        }
        // Read back through a recordset of its own, each row found by its key.
        dao::Recordset check = db.OpenRecordset(table);
        QSet<QString> keys;
        for (int i = 0; i < plan.size(); ++i) {
            rs.setBookmark(marks[i]);
            // The key is read back from rs instead of being computed, since the counter values are
            // not known beforehand.
            const QVariant k = rs.value(key);
            keys.insert(k.toString());
            check.FindFirst(dao::Criterion::equals(key, k));
            QVERIFY(!check.NoMatch());
            const QVariant e = QStringLiteral("e%1").arg(i);
            const QStringList edited = i < edits.size() ? edits[i].split(u'+') : QStringList();
            // Row 1, for example, was added without a text and edited in the other field only, so
            // it must still read Null here and e1 below.
            QCOMPARE(check.value(text), edited.contains(text) ? e : plan[i].first);
            QCOMPARE(check.value(other), edited.contains(other) ? e : plan[i].second);
            QCOMPARE(check.value(defaulted).toInt(), defaultValue);
        }
        // Five different keys show that the five bookmarks named five rows and not one row several
        // times.
        QCOMPARE(keys.size(), plan.size());
    }

    // Rows written alike before and after the engine dropped its prepared
    // statements (a design read again, a rollback) all arrive; a field
    // assigned twice keeps the later value.
    void writesAcrossDroppedStatements()
    {
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblLinkList"));
        const int before = rs.RecordCount();
        // Assigns Title twice before Update. The row must end up with the argument, so first try
        // appearing in the result would mean that the earlier value won.
        auto add = [&](const QString &title) {
            rs.AddNew();
            rs.setValue(QStringLiteral("Title"), QStringLiteral("first try"));
            rs.setValue(QStringLiteral("SiteName"), QStringLiteral("Plain Site"));
            rs.setValue(QStringLiteral("Title"), title);
            rs.Update();
        };
        add(QStringLiteral("w1"));
        // Sets a column to itself, so no value changes. It is run for its effect on the prepared
        // statements, between two writes of the same shape.
        db.Execute(QStringLiteral("UPDATE tblSites SET SiteName = SiteName")); // designs read again
        add(QStringLiteral("w2"));
        ws.BeginTrans();
        // Written inside the transaction and then undone. The title gone must be missing from the
        // final list, while the next add through the same recordset must succeed.
        add(QStringLiteral("gone"));
        ws.Rollback();
        add(QStringLiteral("w3"));
        rs.setBookmark(rs.LastModified());
        rs.Edit();
        rs.setValue(QStringLiteral("Title"), QStringLiteral("w3 edited"));
        rs.Update();
        db.Execute(QStringLiteral("UPDATE tblSites SET SiteName = SiteName"));
        // The current record is still w3, reached by bookmark before the statement was executed.
        // This edit sets HomePage alone, so the title from the previous edit has to survive.
        rs.Edit();
        rs.setValue(QStringLiteral("HomePage"), QStringLiteral("http://w3.example/"));
        rs.Update();
        dao::Recordset check = db.OpenRecordset(QStringLiteral("tblLinkList"));
        QCOMPARE(check.RecordCount(), before + 3);
        QStringList titles;
        // Positions count from zero, so the position equal to the old row count is the first of
        // the added rows: with 10 rows before, the new ones are at 10, 11 and 12.
        for (check.setAbsolutePosition(before); !check.Eof(); check.MoveNext())
            titles << check.value(QStringLiteral("Title")).toString() + u'|' + check.value(QStringLiteral("HomePage")).toString();
        QCOMPARE(titles, (QStringList{QStringLiteral("w1|"), QStringLiteral("w2|"), QStringLiteral("w3 edited|http://w3.example/")}));
    }

    // A recordset keeps the parameter values it was opened with, and Requery runs with these even
    // if the QueryDef has been given others since.
    void requeryUsesItsOwnParameters()
    {
        dao::QueryDef q = db.QueryDefs(QStringLiteral("qryLinkList"));
        q.Parameters(QStringLiteral("Site")).setValue(QStringLiteral("Plain Site"));
        q.Parameters(QStringLiteral("StatusLow")).setValue(-1);
        q.Parameters(QStringLiteral("StatusHigh")).setValue(4);
        dao::Recordset rs = q.OpenRecordset();
        QCOMPARE(rs.RecordCount(), 4);
        q.Parameters(QStringLiteral("StatusHigh")).setValue(99);
        q.Parameters(QStringLiteral("Site")).setValue(QStringLiteral("O'Brien's"));
        // Changes what the kept bounds select. Status 5 lay above the bound of 4 and becomes 0, so
        // the site now has 0, 1, 2, 3 and 0 inside: five rows instead of four.
        db.Execute(QStringLiteral("UPDATE tblLinkList SET Status = 0 WHERE Status = 5"));
        // Moved away from the first row so that position 0 after the Requery shows that it starts
        // over.
        rs.MoveLast();
        rs.Requery();
        QCOMPARE(rs.RecordCount(), 5);
        QCOMPARE(rs.AbsolutePosition(), 0);
        for (; !rs.Eof(); rs.MoveNext())
            QCOMPARE(rs.value(QStringLiteral("SiteName")).toString(), QStringLiteral("Plain Site"));
        // The QueryDef itself uses its new values: the other site with the wide bounds, which
        // gives six rows and not five.
        QCOMPARE(q.OpenRecordset().RecordCount(), 6);
        // A value that does not fit the parameter is refused when it is set, before any query
        // runs.
        QCOMPARE(PW_ERROR_OF(q.Parameters(QStringLiteral("StatusLow")).setValue(40000)), dao::err::NumericFieldOverflow);
        QCOMPARE(PW_ERROR_OF(q.Parameters(QStringLiteral("Nope"))), dao::err::ItemNotFound);
    }

    void sortedCopy_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QList<int>>("statuses");
        // Titles: "Plain Site link 0".."4" and one Null; two rows get "b" below.
        QTest::newRow("by title") << "Title" << QList<int>{5, 3, 4, 1, 2, 0};
        QTest::newRow("descending") << "Title DESC" << QList<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("bracketed, lower case") << "[title]" << QList<int>{5, 3, 4, 1, 2, 0};
        QTest::newRow("two fields") << "Title, Status DESC" << QList<int>{5, 4, 3, 2, 1, 0};
        QTest::newRow("by status descending") << "Status DESC" << QList<int>{5, 4, 3, 2, 1, 0};
        QTest::newRow("none") << "" << QList<int>{0, 1, 2, 3, 4, 5};
    }

    // Equal values keep key order, so a sort is the same every time.
    void sortedCopy()
    {
        QFETCH(QString, sort);
        QFETCH(QList<int>, statuses);
        // With the next statement the titles by status become: 0 the original one, 1 and 2 B, 3
        // and 4 a, 5 Null. Ascending gives Null, a, B, then the original, so 5, 3, 4, 1, 2, 0. The
        // mix of upper and lower case matters: compared by character code, B would come before a.
        db.Execute(QStringLiteral("UPDATE tblLinkList SET Title = 'B' WHERE Status IN (1, 2)"));
        db.Execute(QStringLiteral("UPDATE tblLinkList SET Title = 'a' WHERE Status IN (3, 4)"));
        dao::Recordset rs = links(QStringLiteral("Plain Site"));
        dao::Recordset copy = rs.Clone();
        // Sorting a clone leaves the order of rs alone, so rs can be used below to look at the
        // same rows independently.
        copy.setSort(sort);
        dao::Recordset sorted = copy.OpenRecordset();
        QList<int> got;
        for (; !sorted.Eof(); sorted.MoveNext())
            got << sorted.value(QStringLiteral("Status")).toInt();
        // Rows of equal title stay in ascending key order even under DESC, which is why descending
        // gives 1, 2 and 3, 4 and not the exact reverse of ascending.
        QCOMPARE(got, statuses);
        sorted.MoveFirst();
        // The sorted recordset can be edited and writes to the same table. rs finds the row by its
        // status and must read the new comment.
        sorted.Edit();
        sorted.setValue(QStringLiteral("Comments"), QStringLiteral("through the sorted copy"));
        sorted.Update();
        rs.FindFirst(dao::Criterion::equals(QStringLiteral("Status"), statuses.first()));
        QCOMPARE(rs.value(QStringLiteral("Comments")).toString(), QStringLiteral("through the sorted copy"));
    }

    void sortRefusesUnknownField()
    {
        dao::Recordset rs = links(QStringLiteral("Plain Site"));
        // The sort text is accepted unchecked here and refused when a recordset is opened from it:
        // everything in it has to resolve to a field name.
        rs.setSort(QStringLiteral("Title; DROP TABLE tblSites"));
        QCOMPARE(PW_ERROR_OF(rs.OpenRecordset()), dao::err::UnknownFieldName);
    }

    // Tells two errors apart: ObjectInvalid for an object that was open and has been closed,
    // directly or through its database, and ObjectNotSet for one that was never opened.
    void closedAndUnsetObjects()
    {
        dao::Recordset rs = links(QStringLiteral("Plain Site"));
        dao::Recordset clone = rs.Clone();
        dao::QueryDef q = db.QueryDefs(QStringLiteral("qryLinkList"));
        rs.Close();
        // The lambdas refer to rs and run after its Close, so each call meets the closed object.
        // They cover moving, reading, editing, finding and copying.
        const std::vector<std::function<void()>> uses = {
            [&] { rs.MoveNext(); }, [&] { rs.RecordCount(); }, [&] { rs.value(QStringLiteral("Title")); },
            [&] { rs.Edit(); }, [&] { rs.Requery(); }, [&] { rs.Clone(); }, [&] { rs.Bookmark(); },
            [&] { rs.FindFirst(QStringLiteral("ID = 1")); }};
        for (const auto &use : uses)
            QCOMPARE(PW_ERROR_OF(use()), int(vb::err::ObjectInvalid));
        QCOMPARE(clone.RecordCount(), 6); // a clone lives on its own
        // Closing the database reaches the objects opened from it, including the clone that
        // outlived its original and a QueryDef that had not been run.
        db.Close();
        QCOMPARE(PW_ERROR_OF(clone.MoveFirst()), int(vb::err::ObjectInvalid));
        QCOMPARE(PW_ERROR_OF(q.OpenRecordset()), int(vb::err::ObjectInvalid));
        QCOMPARE(PW_ERROR_OF(db.TableDefs(QStringLiteral("tblSites"))), int(vb::err::ObjectInvalid));
        dao::Recordset unset;
        QCOMPARE(PW_ERROR_OF(unset.MoveFirst()), int(vb::err::ObjectNotSet));
        dao::Database none;
        QCOMPARE(PW_ERROR_OF(none.OpenRecordset(QStringLiteral("tblSites"))), int(vb::err::ObjectNotSet));
    }

    void transactionsTakeBackKeys_data()
    {
        QTest::addColumn<QString>("ops");
        QTest::addColumn<QStringList>("titles");
        // B begin, C commit, R roll back, A add a row titled by its number,
        // D delete the first row. The table starts with rows 0 and 1.
        QTest::newRow("added, rolled back") << "B A R" << QStringList{"0", "1"};
        QTest::newRow("added, committed") << "B A C" << QStringList{"0", "1", "a1"};
        QTest::newRow("deleted, rolled back") << "B D R" << QStringList{"0", "1"};
        QTest::newRow("deleted, committed") << "B D C" << QStringList{"1"};
        QTest::newRow("added and deleted, rolled back") << "B A D R" << QStringList{"0", "1"};
        // The nested cases matter most. Here the inner rollback takes back a2 only, and a1 is
        // committed by the outer level. In the next row the inner commit is not final, and the
        // outer rollback removes both.
        QTest::newRow("inner rolled back") << "B A B A R C" << QStringList{"0", "1", "a1"};
        QTest::newRow("inner committed, outer rolled back") << "B A B A C R" << QStringList{"0", "1"};
        QTest::newRow("before and inside") << "A B A R" << QStringList{"0", "1", "a1"};
    }

    // A rollback takes back what it undid in the file from the recordset
    // too: rows added inside leave it, rows deleted inside come back, and a
    // key given inside and taken back never stands for the next row.
    void transactionsTakeBackKeys()
    {
        QFETCH(QString, ops);
        QFETCH(QStringList, titles);
        // Replaces whatever categories the prepared database has, so that the titles can be
        // compared as a complete list.
        db.Execute(QStringLiteral("DELETE FROM tblCategory"));
        for (const char *t : {"0", "1"})
            db.Execute(QStringLiteral("INSERT INTO tblCategory (Category) VALUES ('%1')").arg(QLatin1String(t)));
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblCategory"));
        // Taken before the transactions and not used for any step, so it shows whether a clone
        // follows the adds, deletes and rollbacks made through rs.
        dao::Recordset clone = rs.Clone();
        int added = 0;
        QList<QByteArray> addedMarks;
        for (const QString &op : ops.split(QLatin1Char(' '))) {
            switch (op[0].toLatin1()) {
            case 'B': ws.BeginTrans(); break;
            case 'C': ws.CommitTrans(); break;
            case 'R': ws.Rollback(); break;
            case 'A':
                rs.AddNew();
                rs.setValue(QStringLiteral("Category"), QStringLiteral("a%1").arg(++added));
                rs.Update();
                addedMarks << rs.LastModified();
                break;
            case 'D':
                rs.MoveFirst();
                rs.Delete();
                break;
            }
        }
        // A row of steps must close each level it begins; otherwise the row added next would
        // belong to an open transaction.
        QCOMPARE(ws.transactionDepth(), 0);
        // A row added now may get a key a rolled-back row had.
        dao::Recordset other = db.OpenRecordset(QStringLiteral("tblCategory"));
        other.AddNew();
        other.setValue(QStringLiteral("Category"), QStringLiteral("later"));
        other.Update();

        for (dao::Recordset *r : {&rs, &clone}) {
            QCOMPARE(r->RecordCount(), titles.size());
            QStringList got;
            for (r->MoveFirst(); !r->Eof(); r->MoveNext())
                got << r->value(QStringLiteral("Category")).toString();
            QCOMPARE(got, titles);
        }
        // The marks of rows that were kept are in the list as well and remain valid. So the check
        // is made only where no added row survived.
        const bool kept = titles.contains(QStringLiteral("a1"));
        for (const QByteArray &mark : std::as_const(addedMarks)) {
            if (kept)
                break;
            QVERIFY(PW_ERROR_OF(rs.setBookmark(mark)) != 0);
        }
        // Deleting through the recordset never reaches the row added later.
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            rs.Delete();
        dao::Recordset after = db.OpenRecordset(QStringLiteral("tblCategory"));
        QCOMPARE(after.RecordCount(), 1);
        QCOMPARE(after.value(QStringLiteral("Category")).toString(), QStringLiteral("later"));
    }

    // Four tables, each with the replacing row added through the same or through a second
    // connection, and one case where a stored query inserts it.
    void keysAreNeverReused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("through");
        for (const char *through : {"same connection", "other connection"}) {
            QTest::addRow("tblSites, %s", through) << "tblSites" << "SiteID" << through;
            QTest::addRow("tblMailType, %s", through) << "tblMailType" << "ID" << through;
            QTest::addRow("tblTagList, %s", through) << "tblTagList" << "FieldTag" << through;
            QTest::addRow("tblLinkList, %s", through) << "tblLinkList" << "Title" << through;
        }
        QTest::newRow("tblSites, copied by the stored query") << "tblSites" << "SiteID" << "stored query";
    }

    // A holds the last row; B deletes it and adds another. The new row must
    // not take the old one's key: A reads the old row as deleted and its
    // Delete leaves the new row alone.
    void keysAreNeverReused()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, through);
        const QString path = db.Name();
        dao::Recordset a = db.OpenRecordset(table);
        a.MoveLast();
        const QVariant held = a.value(field);

        dao::Workspace ws2 = dao::DBEngine::CreateWorkspace();
        // For the other cases db2 stands for db itself, so the steps below are the same whether
        // one or two connections are involved.
        dao::Database db2 = through == QLatin1String("other connection")
            ? ws2.OpenDatabase(path, false, false, kConnect) : db;
        dao::Recordset b = db2.OpenRecordset(table);
        b.MoveLast();
        // Both must hold the same row, or the delete below would not touch the one a is on.
        QCOMPARE(b.value(field), held);
        b.Delete();
        // The key of tblMailType is a number, so it takes 99 where the other tables take a text.
        const QVariant fresh = table == QLatin1String("tblMailType") ? QVariant(99) : QVariant(QStringLiteral("fresh"));
        if (through == QLatin1String("stored query")) {
            dao::QueryDef copy = db.QueryDefs(QStringLiteral("qryCopySite"));
            copy.Parameters(QStringLiteral("SiteID")).setValue(QStringLiteral("Plain Site"));
            copy.Parameters(QStringLiteral("NewSiteID")).setValue(fresh);
            copy.Execute();
            QCOMPARE(copy.RecordsAffected(), 1);
        } else {
            b.AddNew();
            b.setValue(field, fresh);
            b.Update();
        }
        // With the key reused, this would quietly read the new row, and the Delete after it would
        // remove it. Both must report the old row as deleted instead.
        QCOMPARE(PW_ERROR_OF(a.value(field)), int(vb::err::RecordDeleted));
        QCOMPARE(PW_ERROR_OF(a.Delete()), int(vb::err::RecordDeleted));
        dao::Recordset check = db.OpenRecordset(table);
        check.FindFirst(dao::Criterion::equals(field, fresh));
        QVERIFY(!check.NoMatch());
        ws2.Close();
    }

    // Rows cached by one connection are read again once another connection
    // to the same file changed them.
    void otherConnectionsChangesAreSeen()
    {
        dao::Recordset rs = links(QStringLiteral("Plain Site"));
        rs.setAbsolutePosition(2);
        // This first read matters: it lets the recordset hold on to the row before the other
        // connection changes it.
        QCOMPARE(rs.value(QStringLiteral("Title")).toString(), QStringLiteral("Plain Site link 2"));
        dao::Workspace ws2 = dao::DBEngine::CreateWorkspace();
        dao::Database db2 = ws2.OpenDatabase(db.Name(), false, false, kConnect);
        dao::Recordset theirs = db2.OpenRecordset(QStringLiteral("tblLinkList"));
        theirs.FindFirst(dao::Criterion::equals(QStringLiteral("Title"), QStringLiteral("Plain Site link 2")));
        QVERIFY(!theirs.NoMatch());
        theirs.Edit();
        theirs.setValue(QStringLiteral("Title"), QStringLiteral("edited elsewhere"));
        theirs.Update();
        // Read without moving or requerying in between, and once more after leaving the row and
        // coming back.
        QCOMPARE(rs.value(QStringLiteral("Title")).toString(), QStringLiteral("edited elsewhere"));
        rs.MoveNext();
        rs.MovePrevious();
        QCOMPARE(rs.value(QStringLiteral("Title")).toString(), QStringLiteral("edited elsewhere"));
        theirs.Delete();
        QCOMPARE(PW_ERROR_OF(rs.value(QStringLiteral("Title"))), int(vb::err::RecordDeleted));
        // The deleted row still serves as a starting point: MoveNext from the gap goes to the link
        // with status 3.
        rs.MoveNext();
        QCOMPARE(rs.value(QStringLiteral("Status")).toInt(), 3);
        ws2.Close();
    }

    // A forward-only walk gives the rows and values a dynaset of the same
    // query gives, in its order, and counts the rows it reached.
    void forwardOnlyWalksTheDynasetsRows_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::newRow("the query's order") << "";
        QTest::newRow("sorted") << "Status DESC, Title";
        QTest::newRow("counter key down") << "ID DESC";
    }

    // Opens the same query both ways and compares the rows as joined texts.
    void forwardOnlyWalksTheDynasetsRows()
    {
        QFETCH(QString, sort);
        dao::QueryDef q = db.QueryDefs(QStringLiteral("qryLinkListView"));
        q.Parameters(QStringLiteral("Site")).setValue(awkwardSiteNames().at(1));
        q.Parameters(QStringLiteral("IncludeAll")).setValue(true);
        // With counting set, it also checks that RecordCount equals the number of rows reached so
        // far: 1 on the first row, 2 on the second. A mismatch is returned as a one-line list, so
        // the comparison fails with the count and the row in its message.
        const auto rowsOf = [](dao::Recordset &rs, bool counting) {
            QStringList out;
            for (int n = 1; !rs.Eof(); rs.MoveNext(), ++n) {
                if (counting && rs.RecordCount() != n)
                    return QStringList{QStringLiteral("count %1 at row %2").arg(rs.RecordCount()).arg(n)};
                QStringList row;
                for (int i = 0; i < rs.fieldCount(); ++i)
                    row << rs.Fields(i).Value().toString();
                out << row.join(QLatin1Char('|'));
            }
            return out;
        };
        dao::Recordset dyn = q.OpenRecordset(dao::dbOpenDynaset, sort);
        dao::Recordset fwd = q.OpenRecordset(dao::dbOpenForwardOnly, sort);
        QCOMPARE(fwd.fieldNames(), dyn.fieldNames());
        QVERIFY(!fwd.Bof());
        fwd.MoveFirst(); // still on the first row: taken
        const QStringList expected = rowsOf(dyn, false);
        QCOMPARE(expected.size(), 6);
        QCOMPARE(rowsOf(fwd, true), expected);
        // The count stays at 6 past the end. EOF is not counted as a further row.
        QCOMPARE(fwd.RecordCount(), 6);
        QCOMPARE(PW_ERROR_OF(fwd.MoveNext()), int(vb::err::NoCurrentRecord));
        QCOMPARE(PW_ERROR_OF(fwd.value(QStringLiteral("Title"))), int(vb::err::NoCurrentRecord));

        q.Parameters(QStringLiteral("Site")).setValue(QStringLiteral("nobody"));
        // The default order is used here, as only the empty result matters: BOF and EOF together
        // and a count of 0, as for a dynaset.
        dao::Recordset none = q.OpenRecordset(dao::dbOpenForwardOnly);
        QVERIFY(none.Bof() && none.Eof());
        QCOMPARE(none.RecordCount(), 0);
        QCOMPARE(PW_ERROR_OF(none.MoveFirst()), int(vb::err::NoCurrentRecord));
    }

    // What needs keys, or writes, is refused; MoveFirst only once past the
    // first row.
    void forwardOnlyRefusesWhatNeedsKeys_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("error");
        const int refused = dao::err::NotSupportedForType;
        QTest::newRow("first on the first row") << "first" << 0;
        QTest::newRow("first after next") << "next first" << refused;
        QTest::newRow("last") << "last" << refused;
        // The step next comes first so that there is a row to go back to; the refusal is thus due
        // to the type and not to the start of the rows.
        QTest::newRow("previous") << "next previous" << refused;
        QTest::newRow("position") << "position" << refused;
        QTest::newRow("set position") << "setposition" << refused;
        QTest::newRow("bookmark") << "bookmark" << refused;
        QTest::newRow("find") << "find" << refused;
        QTest::newRow("clone") << "clone" << refused;
        QTest::newRow("requery") << "requery" << refused;
        QTest::newRow("reopen") << "reopen" << refused;
        // Writing is refused with a different error from moving: the recordset is read-only,
        // whatever the position.
        QTest::newRow("edit") << "edit" << int(dao::err::CannotUpdateReadOnly);
        QTest::newRow("add") << "add" << int(dao::err::CannotUpdateReadOnly);
        QTest::newRow("delete") << "delete" << int(dao::err::CannotUpdateReadOnly);
    }

    void forwardOnlyRefusesWhatNeedsKeys()
    {
        QFETCH(QString, op);
        QFETCH(int, error);
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblLinkList"), dao::dbOpenForwardOnly);
        QVERIFY(!rs.isUpdatable());
        const QString before = rs.value(QStringLiteral("Title")).toString();
        int got = 0;
        for (const QString &o : op.split(QLatin1Char(' '))) {
            // As got is overwritten by each step, a two-step row checks the error of its second
            // step.
            got = PW_ERROR_OF(
                if (o == u"first") rs.MoveFirst();
                else if (o == u"next") rs.MoveNext();
                else if (o == u"last") rs.MoveLast();
                else if (o == u"previous") rs.MovePrevious();
                else if (o == u"position") rs.AbsolutePosition();
                else if (o == u"setposition") rs.setAbsolutePosition(0);
                else if (o == u"bookmark") rs.Bookmark();
                else if (o == u"find") rs.FindFirst(QStringLiteral("Status = 1"));
                else if (o == u"clone") rs.Clone();
                else if (o == u"requery") rs.Requery();
                else if (o == u"reopen") rs.OpenRecordset();
                else if (o == u"edit") rs.Edit();
                else if (o == u"add") rs.AddNew();
                else if (o == u"delete") rs.Delete(););
        }
        QCOMPARE(got, error);
        // A refused call must not disturb the walk: unless the row began with next, the current
        // record is still the first one.
        if (!op.startsWith(u"next"))
            QCOMPARE(rs.value(QStringLiteral("Title")).toString(), before);
        // A refused Edit or AddNew may not leave an edit open.
        QCOMPARE(rs.editMode(), 0);
    }

    // The walk holds its read of the file only while rows remain: once
    // past the last one, or closed, another connection can write.
    void forwardOnlyEndsItsRead_data()
    {
        QTest::addColumn<bool>("closeEarly");
        QTest::newRow("walked to the end") << false;
        QTest::newRow("closed halfway") << true;
    }

    void forwardOnlyEndsItsRead()
    {
        QFETCH(bool, closeEarly);
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblLinkList"), dao::dbOpenForwardOnly);
        // One step is taken first, so that the walk is under way and rows remain when the
        // recordset is closed early.
        rs.MoveNext();
        if (closeEarly)
            rs.Close();
        else
            while (!rs.Eof())
                rs.MoveNext();
        dao::Workspace ws2 = dao::DBEngine::CreateWorkspace();
        dao::Database db2 = ws2.OpenDatabase(db.Name(), false, false, kConnect);
        // The error is stored and compared after ws2 is closed, because a failing QCOMPARE returns
        // from the function at once.
        const int written = PW_ERROR_OF(db2.Execute(QStringLiteral("UPDATE tblLinkList SET Title = 'written elsewhere'")));
        ws2.Close();
        QCOMPARE(written, 0);
        // The first connection has to see the row as the second one wrote it.
        dao::Recordset check = db.OpenRecordset(QStringLiteral("tblLinkList"), dao::dbOpenForwardOnly);
        QCOMPARE(check.value(QStringLiteral("Title")).toString(), QStringLiteral("written elsewhere"));
    }

    // A NUL is a character like any other: names that differ after it
    // are different names everywhere the database compares them.
    void textsWithNulAreComparedWhole()
    {
        // The NUL is joined on as a QChar so that it becomes part of the string. Both names begin
        // with the same three letters and differ only after it.
        const QString x = QStringLiteral("nul") + QChar(0) + QStringLiteral("x");
        const QString y = QStringLiteral("nul") + QChar(0) + QStringLiteral("y");
        addSiteWithLinks(db, x);
        // If names were compared only up to the NUL, this second site would be refused as a
        // duplicate of the first.
        QCOMPARE(PW_ERROR_OF(addSiteWithLinks(db, y)), 0);
        dao::Recordset sites = db.OpenRecordset(QStringLiteral("tblSites"));
        for (const QString &name : {x, y}) {
            sites.MoveFirst();
            sites.FindFirst(dao::Criterion::equals(QStringLiteral("SiteID"), name));
            QVERIFY(!sites.NoMatch());
            QCOMPARE(sites.value(QStringLiteral("SiteID")).toString(), name);
            dao::Recordset rs = links(name);
            QCOMPARE(rs.RecordCount(), 6);
            for (; !rs.Eof(); rs.MoveNext())
                QCOMPARE(rs.value(QStringLiteral("SiteName")).toString(), name);
        }
        // Letter case is still ignored on both sides of the NUL.
        sites.FindFirst(dao::Criterion::equals(QStringLiteral("SiteID"), x.toUpper()));
        QCOMPARE(sites.value(QStringLiteral("SiteID")).toString(), x);
        // The part before the NUL is a name of its own and must not match either site.
        QCOMPARE(links(QStringLiteral("nul")).RecordCount(), 0);
    }

    // Covers both kinds of key, and for each the ways in which the next row can be added after the
    // rollback.
    void rolledBackRowsBookmarkNamesNoLaterRow_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("through");
        // tblCategory's key is an AUTOINCREMENT counter, tblSites' the one
        // the engine gives.
        for (const char *table : {"tblCategory", "tblSites"}) {
            const char *field = QByteArray(table) == "tblSites" ? "SiteID" : "Category";
            for (const char *through : {"the same recordset", "a clone", "another recordset", "another connection"})
                QTest::addRow("%s, next row through %s", table, through) << table << field << through;
        }
        QTest::newRow("tblSites, next row copied by the stored query") << "tblSites" << "SiteID" << "stored query";
    }

    // A row added inside a transaction that was rolled back is gone: its
    // bookmark reads as deleted, also once the next row has been added
    // (however it was added) and the recordset read again, and nothing
    // done through it reaches that next row.
    void rolledBackRowsBookmarkNamesNoLaterRow()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, through);
        dao::Recordset rs = db.OpenRecordset(table);
        dao::Recordset clone = rs.Clone();
        ws.BeginTrans();
        rs.AddNew();
        rs.setValue(field, QStringLiteral("taken back"));
        rs.Update();
        // Taken while the row still exists inside the transaction. The rollback that follows
        // leaves the bookmark naming nothing.
        const QByteArray mark = rs.LastModified();
        ws.Rollback();

        dao::Workspace ws2 = dao::DBEngine::CreateWorkspace();
        // Adds the next row through whichever recordset the case calls for, so the routes differ
        // in nothing else.
        const auto add = [&](dao::Recordset r) {
            r.AddNew();
            r.setValue(field, QStringLiteral("next"));
            r.Update();
        };
        if (through == QLatin1String("the same recordset")) {
            add(rs);
        } else if (through == QLatin1String("a clone")) {
            add(clone);
        } else if (through == QLatin1String("another recordset")) {
            add(db.OpenRecordset(table));
        } else if (through == QLatin1String("another connection")) {
            add(ws2.OpenDatabase(db.Name(), false, false, kConnect).OpenRecordset(table));
        } else {
            // The stored query inserts without any recordset: it copies Plain Site under the new
            // key.
            dao::QueryDef copy = db.QueryDefs(QStringLiteral("qryCopySite"));
            copy.Parameters(QStringLiteral("SiteID")).setValue(QStringLiteral("Plain Site"));
            copy.Parameters(QStringLiteral("NewSiteID")).setValue(QStringLiteral("next"));
            copy.Execute();
        }
        ws2.Close();

        // The first pass checks the recordset as it stands, the second after Requery has read the
        // keys again. If the old key had been given to the next row, the second pass would find a
        // row there.
        for (const bool requeried : {false, true}) {
            if (requeried)
                rs.Requery();
            QCOMPARE(PW_ERROR_OF(rs.setBookmark(mark)), int(vb::err::RecordDeleted));
            QCOMPARE(PW_ERROR_OF(clone.setBookmark(mark)), int(vb::err::RecordDeleted));
        }
        // Shows that the next row was really added and can be reached, and that its bookmark
        // differs from the old one.
        rs.FindFirst(dao::Criterion::equals(field, QStringLiteral("next")));
        QVERIFY(!rs.NoMatch());
        QVERIFY(rs.Bookmark() != mark);
    }

    // A stored query refused for a value too long stores nothing, and says
    // it changed no row, whatever an earlier run of it changed.
    void refusedActionAffectsNoRecord_data()
    {
        QTest::addColumn<bool>("ranBefore");
        QTest::newRow("first run") << false;
        QTest::newRow("after a run that copied a site") << true;
    }

    void refusedActionAffectsNoRecord()
    {
        QFETCH(bool, ranBefore);
        dao::QueryDef copy = db.QueryDefs(QStringLiteral("qryCopySite"));
        copy.Parameters(QStringLiteral("SiteID")).setValue(QStringLiteral("Plain Site"));
        if (ranBefore) {
            copy.Parameters(QStringLiteral("NewSiteID")).setValue(QStringLiteral("copied"));
            copy.Execute();
            QCOMPARE(copy.RecordsAffected(), 1);
        }
        const int sites = db.OpenRecordset(QStringLiteral("tblSites")).RecordCount();
        // SiteID holds 50 characters, so 51 is the shortest text that is too long.
        copy.Parameters(QStringLiteral("NewSiteID")).setValue(QString(51, u'x'));
        QCOMPARE(PW_ERROR_OF(copy.Execute()), int(vb::err::FieldTooSmall));
        // The count must be reset for the refused run. After an earlier successful copy it would
        // otherwise still say 1.
        QCOMPARE(copy.RecordsAffected(), 0);
        QCOMPARE(db.OpenRecordset(QStringLiteral("tblSites")).RecordCount(), sites);
    }

    void namesAreFoundWithoutCase()
    {
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("TBLSITES"));
        // Looking up a field ignores case, but Name gives it as the table declares it.
        QCOMPARE(rs.Fields(QStringLiteral("siteid")).Name(), QStringLiteral("SiteID"));
        QCOMPARE(rs.Fields(QStringLiteral("SITEID")).Size(), 50);
        QCOMPARE(PW_ERROR_OF(rs.Fields(QStringLiteral("NoSuchField"))), dao::err::ItemNotFound);
        QCOMPARE(PW_ERROR_OF(db.OpenRecordset(QStringLiteral("tblNothing"))), dao::err::ItemNotFound);
        // Opening a query by its name leaves no chance to set parameters, so one that needs them
        // is refused. The next line checks that a query that selects rows cannot be run as an
        // action.
        QCOMPARE(PW_ERROR_OF(db.OpenRecordset(QStringLiteral("qryLinkList"))), dao::err::TooFewParameters);
        QCOMPARE(PW_ERROR_OF(db.QueryDefs(QStringLiteral("qryLinkList")).Execute()), dao::err::CannotExecuteSelect);
    }
};

// Supplies a main without a GUI application, as nothing here needs a display. The include after it
// is needed because the Q_OBJECT class is defined in a source file, so its moc output has to be
// compiled in here.
QTEST_GUILESS_MAIN(TestDaoRecordset)
#include "tst_dao_recordset.moc"
