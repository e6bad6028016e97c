// The link and site records as the stored queries and lookups see them:
// qryLinkList's status window, and site names that must travel as values.

#include "RecordsFixture.h"

#include "core/clsDAO.h"
#include "records/PropertySheet.h"
#include "records/Records.h"

#include <QTest>
#include <algorithm>

// Checks two ways of reading stored records, a parameterised query that lists links between two
// status bounds and a table search by site name. The test framework runs init and cleanup around
// each test and each data row, so what one row stores cannot reach the next. The status rows hand
// their bounds to statusWindow, which stores links for two sites and reads one of them back
// through statuses. The last test needs no records and pins the wording and colour used for
// required fields.
class tst_RecordsData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void statusWindow_data();
    void statusWindow();
    void siteNamesMatchOnlyThemselves();
    void requiredFieldsText();

private:
    // Statuses of the rows qryLinkList gives for a site and bounds, sorted.
    static QList<int> statuses(const QString &site, StatusWindow w);
};

void tst_RecordsData::init() { QVERIFY(recfix::openFreshDatabase()); }

void tst_RecordsData::cleanup() { recfix::closeDatabase(); }

QList<int> tst_RecordsData::statuses(const QString &site, StatusWindow w)
{
    dao::QueryDef q = gDB.QueryDefs(QStringLiteral("qryLinkList"));
    q.Parameters(QStringLiteral("Site")).setValue(site);
    q.Parameters(QStringLiteral("StatusLow")).setValue(w.low);
    q.Parameters(QStringLiteral("StatusHigh")).setValue(w.high);
    dao::Recordset rs = q.OpenRecordset();
    QList<int> out;
    if (rs.RecordCount() > 0)
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            // A foreign row adds the marker as well as its own status, so the list grows by two
            // and -100 sorts to the front. No expected list holds -100, so the comparison fails
            // even if the statuses happen to agree.
            if (rs.value(QStringLiteral("SiteName")).toString() != site)
                out << -100; // a row of another site
            out << rs.value(QStringLiteral("Status")).toInt();
        }
    rs.Close();
    q.Close();
    std::sort(out.begin(), out.end());
    return out;
}

void tst_RecordsData::statusWindow_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<QList<int>>("expected");
    // The bounds are cast to int because a value streamed into a row must have exactly the type
    // its column was declared with. 0 is expected twice because the site Mine holds two offers; 4
    // and 5 fall outside the window.
    QTest::newRow("Inactive and Declined hidden") << int(kActiveStatuses.low) << int(kActiveStatuses.high)
                                                  << QList<int>{0, 0, 1, 2, 3};
    QTest::newRow("all links") << int(kAllStatuses.low) << int(kAllStatuses.high) << QList<int>{0, 0, 1, 2, 3, 4, 5};
    // Indexed by status, so the order must follow the status values: status 3 takes one[3], which
    // is {3}, and status 0 takes the pair of offers.
    const QList<QList<int>> one{{0, 0}, {1}, {2}, {3}, {4}, {5}};
    for (qint16 s = kFirstLinkStatus; s <= kLastLinkStatus; ++s)
        QTest::newRow(qPrintable(QStringLiteral("status %1 alone").arg(s)))
            << int(statusWindowOf(s).low) << int(statusWindowOf(s).high) << one[s];
    // The bounds are exclusive: touching bounds leave nothing between.
    QTest::newRow("empty window") << 1 << 2 << QList<int>{};
}

void tst_RecordsData::statusWindow()
{
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(QList<int>, expected);
    // Both sites get the same statuses, so a query that ignored Site would bring in rows of
    // Theirs.
    for (int status = lsOffer; status <= lsDeclined; ++status) {
        recfix::addLink(QStringLiteral("Mine"), QStringLiteral("m%1").arg(status), status);
        recfix::addLink(QStringLiteral("Theirs"), QStringLiteral("t%1").arg(status), status);
    }
    recfix::addLink(QStringLiteral("Mine"), QStringLiteral("second offer"), lsOffer);
    QCOMPARE(statuses(QStringLiteral("Mine"), StatusWindow{qint16(low), qint16(high)}), expected);
}

// Each awkward name finds exactly its own site and links, beside decoys
// that the name would also match if it were pasted into SQL text, read as a
// LIKE pattern or trimmed.
void tst_RecordsData::siteNamesMatchOnlyThemselves()
{
    // Names and decoys pair up by position. Read as a LIKE pattern, "100% _wild_" would match
    // "100x Xwildx": the percent sign takes the x and each underscore takes one letter.
    const QStringList names{QStringLiteral("Say \"Hi\""), QStringLiteral("O'Brien's"),
        QStringLiteral("a;DROP TABLE tblSites;--"), QStringLiteral("100% _wild_"), QStringLiteral("  padded  "),
        QString::fromUtf8("Grüße & Ünïcødé ✓"), QStringLiteral("x' OR '1'='1")};
    const QStringList decoys{QStringLiteral("Say Hi"), QStringLiteral("O''Brien''s"), QStringLiteral("a"),
        QStringLiteral("100x Xwildx"), QStringLiteral("padded"), QString::fromUtf8("Grüße"), QStringLiteral("x")};
    QStringList all = names + decoys;
    // All fourteen sites are stored before the first lookup, so each name is searched for with its
    // decoy present.
    for (const QString &n : all) {
        recfix::addSite(n);
        recfix::addLink(n, n + QStringLiteral(" link"), lsActive);
    }

    clsDAO objDAO;
    for (const QString &n : all) {
        auto rs = objDAO.OpenTable(gDB, QStringLiteral("tblSites"));
        QVERIFY(rs);
        QVERIFY2(objDAO.Search(*rs, dao::Criterion::equals(QStringLiteral("SiteID"), n)), qPrintable(n));
        QCOMPARE(rs->value(QStringLiteral("SiteID")).toString(), n);
        rs->Close();

        dao::QueryDef q = gDB.QueryDefs(QStringLiteral("qryLinkList"));
        q.Parameters(QStringLiteral("Site")).setValue(n);
        q.Parameters(QStringLiteral("StatusLow")).setValue(kAllStatuses.low);
        q.Parameters(QStringLiteral("StatusHigh")).setValue(kAllStatuses.high);
        dao::Recordset links = q.OpenRecordset();
        // A count of 2 would mean that the link of another site had matched too.
        QCOMPARE(links.RecordCount(), 1);
        links.MoveFirst();
        QCOMPARE(links.value(QStringLiteral("Title")).toString(), n + QStringLiteral(" link"));
        QCOMPARE(links.value(QStringLiteral("SiteName")).toString(), n);
        links.Close();
        q.Close();
    }
    // The table still holds the fourteen names, unchanged and in the order they were added.
    QCOMPARE(recfix::column(QStringLiteral("tblSites"), QStringLiteral("SiteID")), all);
}

void tst_RecordsData::requiredFieldsText()
{
    // The bullet is the degree sign written as its two UTF-8 bytes, which is why the expected text
    // goes through fromUtf8.
    QCOMPARE(PropertySheet::requiredFieldsText({QStringLiteral("Title"), QStringLiteral("Home Page URL")}),
        QString::fromUtf8("Required information, which is shown in red on the properties screen, is missing.\r\n"
                          "Please ensure that this information is provided before saving:\r\n\r\n"
                          "\xC2\xB0 Title\r\n\xC2\xB0 Home Page URL"));
    QCOMPARE(PropertySheet::requiredColour(), QColor(0x80, 0, 0));
}

QTEST_MAIN(tst_RecordsData)
#include "tst_records_data.moc"
