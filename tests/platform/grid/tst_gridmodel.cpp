#include "ScriptedView.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/RowCache.h"
#include "platform/runtime/VbError.h"

#include <QSignalSpy>
#include <QTest>

using grid::Bookmark;
using grid::GridModel;

Q_DECLARE_METATYPE(grid::Bookmark)

namespace {

struct Fixture {
    ScriptedView view;
    GridModel model;
    explicit Fixture(int rows, int capacity, int columns = 3)
    {
        view.ids = ScriptedView::range(0, rows);
        for (int c = 0; c < columns; ++c)
            model.addColumn(QStringLiteral("C%1").arg(c));
        model.setCapacity(capacity);
        model.setReadHandler([this](grid::RowBuffer &b, const QByteArray &s, bool back) { view.read(b, s, back); });
    }
    QList<int> shown() const
    {
        QList<int> ids;
        for (int r = 0; r < model.displayedRows(); ++r)
            ids << ScriptedView::idOf(model.rowBookmark(r).bytes());
        return ids;
    }
};

int errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const vb::VbError &e) {
        return e.number();
    }
    return 0;
}

} // namespace

class tst_GridModel : public QObject {
    Q_OBJECT
private slots:
    void scrolling_data();
    void scrolling();
    void readsAScreenfulAndUsesTheCache();
    void noReadsPastEitherEnd();
    void backwardsFromTheEnd();
    void rebindDuringARead();
    void rebindForgetsEverythingSilently();
    void bookmarkAndPositionRoundTrips();
    void bookmarksOfAnEarlierBindingAreRefused();
    void selectedRowsInOrder();
    void styleSetsChosenWhenRowsLoad();
    void cacheStaysBounded();
    void cacheLookupsAfterItChanges();
    void readsStartedFromWithinReads();
    void handlerThatFailsOrMisbehaves();
};

// Each row: rows in the view, capacity, scroll steps (0 = to first, 9999 = to
// last), then the rows shown and the row count the grid reports.
void tst_GridModel::scrolling_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<int>("firstShown");
    QTest::addColumn<int>("shownCount");
    QTest::addColumn<int>("rowCount");

    QTest::newRow("empty view") << 0 << 5 << QList<int>{} << -1 << 0 << 0;
    QTest::newRow("fewer rows than a screen") << 3 << 5 << QList<int>{} << 0 << 3 << 3;
    QTest::newRow("exactly a screen") << 5 << 5 << QList<int>{} << 0 << 5 << 5;
    QTest::newRow("few rows, scrolling does nothing") << 3 << 5 << QList<int>{4, -2} << 0 << 3 << 3;
    QTest::newRow("down by one") << 50 << 5 << QList<int>{1} << 1 << 5 << 6;
    QTest::newRow("down and back") << 50 << 5 << QList<int>{7, -3} << 4 << 5 << 12;
    QTest::newRow("down past the end stops at the last screen") << 12 << 5 << QList<int>{100} << 7 << 5 << 12;
    QTest::newRow("up past the start stops at the first") << 50 << 5 << QList<int>{8, -100} << 0 << 5 << 13;
    QTest::newRow("to the last and up by one") << 50 << 5 << QList<int>{9999, -1} << 44 << 5 << 49;
    QTest::newRow("to the last then the first") << 50 << 5 << QList<int>{9999, 0} << 0 << 5 << 5;
}

void tst_GridModel::scrolling()
{
    QFETCH(int, rows);
    QFETCH(int, capacity);
    QFETCH(QList<int>, steps);
    QFETCH(int, firstShown);
    QFETCH(int, shownCount);
    QFETCH(int, rowCount);
    Fixture f(rows, capacity);
    f.model.rebind();
    for (int s : steps) {
        if (s == 0)
            f.model.scrollToFirst();
        else if (s == 9999)
            f.model.scrollToLast();
        else
            f.model.scrollBy(s);
    }
    QCOMPARE(f.model.displayedRows(), shownCount);
    QCOMPARE(f.model.rowCount(), shownCount);
    if (shownCount > 0)
        QCOMPARE(f.shown(), ScriptedView::range(firstShown, shownCount));
    // Without a total from the owner the count is what is known so far.
    if (f.model.topPosition())
        QCOMPARE(f.model.rowsHeld(), rowCount);
    // With the owner's total it is that total.
    f.model.rebind(rows);
    QCOMPARE(f.model.rowsHeld(), rows);
}

void tst_GridModel::readsAScreenfulAndUsesTheCache()
{
    Fixture f(100, 10);
    f.model.rebind(100);
    QCOMPARE(f.view.log.size(), 1);
    QCOMPARE(f.view.log[0].start, QByteArray());
    QCOMPARE(f.view.log[0].backwards, false);
    QCOMPARE(f.view.log[0].requested, 10);
    QCOMPARE(f.model.topPosition(), 0);

    // One row down needs the row after the last shown: a screenful is read
    // from there, and the next steps come from the cache.
    f.model.scrollBy(1);
    QCOMPARE(f.view.log.size(), 2);
    QCOMPARE(ScriptedView::idOf(f.view.log[1].start), 9);
    QCOMPARE(f.view.log[1].backwards, false);
    for (int i = 0; i < 9; ++i)
        f.model.scrollBy(1);
    QCOMPARE(f.view.log.size(), 2);
    QCOMPARE(f.shown(), ScriptedView::range(10, 10));
    QCOMPARE(f.model.topPosition(), 10);

    // Back up over rows read forwards: their order is known, no read.
    f.model.scrollBy(-10);
    QCOMPARE(f.view.log.size(), 2);
    QCOMPARE(f.shown(), ScriptedView::range(0, 10));
    QVERIFY(f.model.showsFirst());

    // A page at a time reads one screenful per page.
    f.model.scrollBy(20);
    QCOMPARE(f.view.log.size(), 3);
    QCOMPARE(f.shown(), ScriptedView::range(20, 10));
}

void tst_GridModel::noReadsPastEitherEnd()
{
    Fixture f(23, 10);
    f.model.rebind();
    f.model.scrollBy(100); // reads 10..19, then 20..22 (short: the end)
    QCOMPARE(f.shown(), ScriptedView::range(13, 10));
    QVERIFY(f.model.showsLast());
    QCOMPARE(f.model.totalRows(), std::nullopt);
    const auto reads = f.view.log.size();
    QCOMPARE(f.model.scrollBy(1), 0);
    QCOMPARE(f.model.moveLast(), true);
    QCOMPARE(f.model.moveNext(), false);
    QCOMPARE(f.view.log.size(), reads);

    f.model.scrollBy(-100);
    QVERIFY(f.model.showsFirst());
    QCOMPARE(f.model.scrollBy(-1), 0);
    QCOMPARE(f.model.topPosition(), 0);
    QCOMPARE(f.view.log.size(), reads);
}

void tst_GridModel::backwardsFromTheEnd()
{
    Fixture f(30, 10);
    f.model.rebind(30);
    f.model.scrollToLast();
    const auto &last = f.view.log.last();
    QCOMPARE(last.start, QByteArray());
    QCOMPARE(last.backwards, true);
    QCOMPARE(f.shown(), ScriptedView::range(20, 10));
    QCOMPARE(f.model.topPosition(), 20);

    // Up by a screen and a half: backward reads next to the first row shown,
    // the second one short at the start of the view.
    f.model.scrollBy(-15);
    QCOMPARE(f.shown(), ScriptedView::range(5, 10));
    f.model.scrollBy(-15);
    QCOMPARE(f.shown(), ScriptedView::range(0, 10));
    QVERIFY(f.model.showsFirst());
    QCOMPARE(f.model.topPosition(), 0);
    for (qsizetype i = 1; i < f.view.log.size(); ++i)
        QVERIFY(f.view.log[i].backwards);
}

void tst_GridModel::rebindDuringARead()
{
    Fixture f(40, 10);
    f.model.rebind();
    QList<int> replaced = ScriptedView::range(100, 40);
    // The owner's view is replaced inside the second read, and the grid is
    // rebound there: what that read delivers belongs to the old view.
    f.view.during = [&](int call) {
        if (call == 2) {
            f.view.ids = replaced;
            f.model.rebind(40);
        }
    };
    QSignalSpy changed(&f.model, &GridModel::currentChanged);
    const quint64 before = f.model.binding();
    f.model.scrollBy(10);
    QCOMPARE(f.model.binding(), before + 1);
    QCOMPARE(f.shown(), ScriptedView::range(100, 10));
    QCOMPARE(f.view.log.size(), 3);
    QCOMPARE(f.view.log[2].start, QByteArray()); // the fresh read after the rebind
    QCOMPARE(ScriptedView::idOf(f.model.currentBookmark().bytes()), 100);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(f.model.isReading(), false);
}

void tst_GridModel::rebindForgetsEverythingSilently()
{
    Fixture f(40, 10);
    f.model.rebind();
    f.model.setCurrentRow(3);
    f.model.addSelected(f.model.rowBookmark(1));
    f.model.addSelected(f.model.rowBookmark(2));
    f.model.scrollBy(5);
    QSignalSpy changed(&f.model, &GridModel::currentChanged);
    f.model.rebind();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(f.model.selectedCount(), 0);
    QCOMPARE(f.model.currentRow(), 0);
    QCOMPARE(f.model.cachedRows(), 10);
    QCOMPARE(f.shown(), ScriptedView::range(0, 10));
    QCOMPARE(f.view.log.last().start, QByteArray());
}

void tst_GridModel::bookmarkAndPositionRoundTrips()
{
    Fixture f(200, 10);
    f.model.rebind(200);
    QSignalSpy changed(&f.model, &GridModel::currentChanged);
    for (int r : {0, 4, 9}) {
        f.model.setCurrentRow(r);
        QCOMPARE(f.model.currentBookmark(), f.model.rowBookmark(r));
        const Bookmark b = f.model.rowBookmark(r);
        f.model.setCurrentRow(0);
        f.model.setCurrentBookmark(b);
        QCOMPARE(f.model.currentRow(), r);
    }
    QVERIFY(changed.count() >= 3);
    QCOMPARE(ScriptedView::idOf(changed.first().at(0).value<Bookmark>().bytes()), 0);

    // A row far from the screen, by the owner's own bytes: it is brought
    // into view and made current, and its cells read.
    f.model.setCurrentBookmark(ScriptedView::bookmarkOf(150));
    QCOMPARE(ScriptedView::idOf(f.model.currentBookmark().bytes()), 150);
    QCOMPARE(f.model.displayedRows(), 10);
    QCOMPARE(f.model.displayRowOf(f.model.currentBookmark()), f.model.currentRow());
    QCOMPARE(f.model.cellValue(f.model.currentBookmark(), 0).toInt(), 150);
    QCOMPARE(f.model.cellValue(ScriptedView::bookmarkOf(3), 2).toString(), QStringLiteral("r3c2"));
    // The last row: the screen is filled from above.
    f.model.setCurrentBookmark(ScriptedView::bookmarkOf(199));
    QCOMPARE(f.shown(), ScriptedView::range(190, 10));
    QCOMPARE(f.model.currentRow(), 9);
    // The first row of the view.
    f.model.setCurrentBookmark(ScriptedView::bookmarkOf(0));
    QCOMPARE(f.shown(), ScriptedView::range(0, 10));
    QCOMPARE(f.model.topPosition(), 0);
    // Bytes the view does not know.
    QCOMPARE(errorOf([&] { f.model.setCurrentBookmark(ScriptedView::bookmarkOf(5000)); }), 3159);
    QCOMPARE(errorOf([&] { f.model.setCurrentRow(10); }), 9);
    QCOMPARE(errorOf([&] { f.model.rowBookmark(-1); }), 9);
}

void tst_GridModel::bookmarksOfAnEarlierBindingAreRefused()
{
    Fixture f(30, 10);
    f.model.rebind();
    const Bookmark old = f.model.rowBookmark(2);
    QCOMPARE(old.binding(), f.model.binding());
    f.model.rebind();
    QCOMPARE(errorOf([&] { f.model.setCurrentBookmark(old); }), 3159);
    QCOMPARE(errorOf([&] { f.model.addSelected(old); }), 3159);
    QCOMPARE(errorOf([&] { f.model.cellValue(old, 0); }), 3159);
    QCOMPARE(f.model.displayRowOf(old), -1);
    QCOMPARE(f.model.isSelected(old), false);
    // The same row by the owner's bytes of the view now bound is fine.
    f.model.setCurrentBookmark(old.bytes());
    QCOMPARE(f.model.currentRow(), 2);
}

void tst_GridModel::selectedRowsInOrder()
{
    Fixture f(60, 10);
    f.model.rebind();
    const QList<int> order{5, 1, 8};
    for (int r : order)
        QVERIFY(f.model.addSelected(f.model.rowBookmark(r)));
    // Adding one already selected adds nothing, by either form.
    QVERIFY(!f.model.addSelected(f.model.rowBookmark(1)));
    QVERIFY(!f.model.addSelected(ScriptedView::bookmarkOf(1)));
    // A row off the screen can be selected too.
    QVERIFY(f.model.addSelected(ScriptedView::bookmarkOf(40)));
    QCOMPARE(f.model.selectedCount(), 4);
    QList<int> ids;
    for (int i = 0; i < f.model.selectedCount(); ++i)
        ids << ScriptedView::idOf(f.model.selected(i).bytes());
    QCOMPARE(ids, (QList<int>{5, 1, 8, 40}));
    QVERIFY(f.model.isSelected(f.model.rowBookmark(8)));
    QCOMPARE(errorOf([&] { f.model.selected(4); }), 9);

    f.model.removeSelected(ScriptedView::bookmarkOf(1));
    QCOMPARE(f.model.selectedCount(), 3);
    f.model.clearSelected();
    QCOMPARE(f.model.selectedCount(), 0);
    QVERIFY(!f.model.isSelected(f.model.rowBookmark(8)));
}

void tst_GridModel::styleSetsChosenWhenRowsLoad()
{
    Fixture f(30, 10);
    QPixmap flag(16, 16);
    flag.fill(Qt::yellow);
    f.model.addStyleSet({QStringLiteral("YellowFlag"), {}, {}, QIcon(flag)});
    f.model.addStyleSet({QStringLiteral("ActiveRow"), Qt::white, Qt::darkBlue, {}});
    QList<int> loaded;
    f.model.setRowLoadedHandler([&](const Bookmark &b) {
        QVERIFY(f.model.loadingRow() == b);
        const int id = f.model.cellValue(b, 0).toInt();
        loaded << id;
        if (id % 2 == 0)
            f.model.setCellStyleSet(b, 1, QStringLiteral("YellowFlag"));
        else
            f.model.setCellStyleSet(b, 1, QStringLiteral("NoSuchSet"));
    });
    f.model.rebind();
    QCOMPARE(loaded, ScriptedView::range(0, 10));
    QCOMPARE(f.model.cellStyleSet(f.model.rowBookmark(2), 1), QStringLiteral("YellowFlag"));
    QVERIFY(f.model.data(f.model.index(2, 1), Qt::DecorationRole).canConvert<QIcon>());
    QVERIFY(!f.model.data(f.model.index(3, 1), Qt::DecorationRole).isValid()); // unknown name: a plain cell
    QVERIFY(!f.model.data(f.model.index(2, 0), Qt::DecorationRole).isValid());
    QCOMPARE(f.model.data(f.model.index(2, 2), Qt::DisplayRole).toString(), QStringLiteral("r2c2"));

    f.model.setActiveRowStyleSet(QStringLiteral("ActiveRow"));
    f.model.setCurrentRow(4);
    QCOMPARE(f.model.data(f.model.index(4, 2), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::darkBlue));
    QVERIFY(!f.model.data(f.model.index(5, 2), Qt::BackgroundRole).isValid());
    f.model.setHighlight(Qt::black, Qt::cyan);
    f.model.addSelected(f.model.rowBookmark(5));
    QCOMPARE(f.model.data(f.model.index(5, 2), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::cyan));
    QCOMPARE(GridModel::cellText(QVariant(true)), QStringLiteral("True"));
    QCOMPARE(GridModel::cellText(QVariant()), QString());
}

void tst_GridModel::cacheStaysBounded()
{
    // Paging through a large view keeps no more than the bound, and reads
    // each row once, a screenful at a time.
    Fixture f(5000, 25);
    f.model.setCacheLimit(100);
    f.model.rebind(5000);
    int pages = 0;
    while (!f.model.showsLast() && pages < 1000) {
        f.model.scrollBy(25);
        QVERIFY(f.model.cachedRows() <= 100 + 25);
        ++pages;
    }
    QCOMPARE(f.shown(), ScriptedView::range(4975, 25));
    QCOMPARE(f.model.topPosition(), 4975);
    QCOMPARE(f.view.log.size(), 5000 / 25 + 1); // the last read is the short one
    // Far from where the cache still reaches, going back reads again.
    f.model.scrollToFirst();
    QCOMPARE(f.shown(), ScriptedView::range(0, 25));
}

void tst_GridModel::cacheLookupsAfterItChanges()
{
    // A row just looked up is answered again after rows came in, went out
    // and the table grew, with its own values and looks.
    grid::RowCache cache(50);
    const auto key = [](int i) { return ScriptedView::bookmarkOf(i); };
    cache.put(key(0), {0, QStringLiteral("zero")});
    cache.find(key(0))->styles[1] = QStringLiteral("Kept");
    for (int i = 1; i < 400; ++i) {
        QCOMPARE(cache.find(key(i - 1))->values.value(0).toInt(), i - 1);
        cache.put(key(i), {i, QStringLiteral("r%1").arg(i)});
        if (i % 7 == 0)
            cache.remove(key(i - 3));
    }
    QVERIFY(cache.contains(key(0)));
    QCOMPARE(cache.peek(key(0))->styles.value(1), QStringLiteral("Kept"));
    QVERIFY(!cache.contains(key(4)));
    QVERIFY(cache.peek(key(11)) == nullptr);
    QCOMPARE(cache.find(key(398))->values.value(1).toString(), QStringLiteral("r398"));
    // Put again: new values, the looks stay.
    cache.put(key(0), {100, QStringLiteral("again")});
    QCOMPARE(cache.peek(key(0))->values.value(0).toInt(), 100);
    QCOMPARE(cache.peek(key(0))->styles.value(1), QStringLiteral("Kept"));
    cache.trim([&](const QByteArray &b) { return b == key(0); });
    QCOMPARE(cache.size(), 50);
    QVERIFY(cache.contains(key(0)));
    QVERIFY(!cache.contains(key(1)));
    QCOMPARE(cache.find(key(399))->values.value(1).toString(), QStringLiteral("r399"));
    cache.clear();
    QVERIFY(!cache.contains(key(399)));
    QVERIFY(cache.find(key(0)) == nullptr);
}

void tst_GridModel::readsStartedFromWithinReads()
{
    // The owner's handler asks for a row far off while it fills a screen,
    // and the row-loaded handler does the same for each row: every row
    // keeps its own values, and each row's look lands on that row.
    Fixture f(200, 10);
    f.view.during = [&](int call) {
        if (call == 1)
            QCOMPARE(f.model.cellValue(ScriptedView::bookmarkOf(150), 2).toString(), QStringLiteral("r150c2"));
    };
    QList<int> farReads;
    f.model.setRowLoadedHandler([&](const Bookmark &b) {
        const int id = f.model.cellValue(b, 0).toInt();
        if (id < 10) {
            const int far = 100 + 10 * id;
            farReads << f.model.cellValue(ScriptedView::bookmarkOf(far), 0).toInt();
            QVERIFY(f.model.loadingRow() == b);
        }
        f.model.setCellStyleSet(f.model.loadingRow(), 1, QStringLiteral("S%1").arg(id));
        f.model.setCellStyleSet(f.model.loadingRow(), 2, QStringLiteral("T%1").arg(id));
    });
    f.model.rebind();
    QCOMPARE(f.shown(), ScriptedView::range(0, 10));
    QCOMPARE(farReads, (QList<int>{100, 110, 120, 130, 140, 150, 160, 170, 180, 190}));
    for (int r = 0; r < 10; ++r) {
        const Bookmark b = f.model.rowBookmark(r);
        QCOMPARE(f.model.data(f.model.index(r, 2), Qt::DisplayRole).toString(), QStringLiteral("r%1c2").arg(r));
        QCOMPARE(f.model.cellStyleSet(b, 1), QStringLiteral("S%1").arg(r));
        QCOMPARE(f.model.cellStyleSet(b, 2), QStringLiteral("T%1").arg(r));
    }
    QCOMPARE(f.model.cellStyleSet(ScriptedView::bookmarkOf(150), 1), QStringLiteral("S150"));

    // Read again while shown: the view hears of every row whose looks or
    // values came in, and shows the new ones.
    f.view.during = {};
    f.model.setRowLoadedHandler([&](const Bookmark &b) {
        f.model.setCellStyleSet(b, 1, QStringLiteral("First"));
        f.model.setCellStyleSet(b, 1, QStringLiteral("Again%1").arg(f.model.cellValue(b, 0).toInt()));
    });
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.model.refresh();
    QSet<int> told;
    for (const QList<QVariant> &args : changed) {
        const QModelIndex from = args.at(0).toModelIndex(), to = args.at(1).toModelIndex();
        for (int r = from.row(); r <= to.row(); ++r)
            told.insert(r);
    }
    QCOMPARE(told.size(), 10);
    for (int r = 0; r < 10; ++r)
        QCOMPARE(f.model.cellStyleSet(f.model.rowBookmark(r), 1), QStringLiteral("Again%1").arg(r));
}

void tst_GridModel::handlerThatFailsOrMisbehaves()
{
    Fixture f(30, 10);
    // A handler that throws delivers nothing and marks no end.
    bool fail = true;
    f.model.setReadHandler([&](grid::RowBuffer &b, const QByteArray &s, bool back) {
        if (fail)
            throw vb::VbError(3021);
        f.view.read(b, s, back);
    });
    f.model.rebind();
    QCOMPARE(f.model.displayedRows(), 0);
    QVERIFY(!f.model.showsLast());
    fail = false;
    f.model.rebind();
    QCOMPARE(f.model.displayedRows(), 10);

    // Rows without a bookmark, or delivered twice, end the rows read.
    f.model.setReadHandler([&](grid::RowBuffer &b, const QByteArray &, bool) {
        b.setBookmark(0, ScriptedView::bookmarkOf(1));
        b.setBookmark(1, ScriptedView::bookmarkOf(2));
        b.setBookmark(2, ScriptedView::bookmarkOf(1));
        b.setBookmark(3, ScriptedView::bookmarkOf(3));
        b.setRowsRead(99);
        QCOMPARE(b.rowsRead(), b.requestedRows());
        QCOMPARE(errorOf([&] { b.setValue(b.requestedRows(), 0, 1); }), 9);
        QCOMPARE(errorOf([&] { b.setValue(0, b.columnCount(), 1); }), 9);
    });
    f.model.rebind();
    QCOMPARE(f.shown(), (QList<int>{1, 2}));
}

QTEST_MAIN(tst_GridModel)
#include "tst_gridmodel.moc"
