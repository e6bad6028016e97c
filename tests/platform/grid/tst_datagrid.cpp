/*
 * Drives a data grid widget through its public calls and simulated mouse and key input, with rows
 * served by a scripted view. A fixture joins the two: the grid asks for rows by signal, the view
 * fills the buffer and logs the request, and a second handler styles a cell as its row arrives.
 * Row ids count up from 0 in view order, so a bookmark decoded to an id gives the row's place in
 * the view, and the scrolling and paging checks rest on that.
 */
#include "ScriptedView.h"
#include "platform/grid/DataGrid.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/VbError.h"

#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using grid::Bookmark;
using grid::DataGrid;

// QSignalSpy keeps signal arguments as QVariant, and the tests take these two types back out with
// value<>(), which needs them known to the metatype system.
Q_DECLARE_METATYPE(grid::Bookmark)
Q_DECLARE_METATYPE(Qt::FocusReason)

namespace {

// Runs f and gives the number of the VbError it throws, or 0 when it returns normally. Exceptions
// of other types pass through to the caller.
int errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const vb::VbError &e) {
        return e.number();
    }
    return 0;
}

// Draws the icon for a style set. A new pixmap has undefined content, so it is cleared to
// transparent before painting; the 12-pixel circle at (2, 2) leaves a margin of 2 pixels on each
// side of the 16-pixel square.
QIcon dot(const QColor &c)
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(c);
    painter.setPen(c.darker());
    painter.drawEllipse(2, 2, 12, 12);
    return QIcon(p);
}

// A grid with an icon column, a few text columns and hidden value columns,
// reading from a scripted view.
struct Fixture {
    // Declared before the grid, so it is destroyed after it: the handlers connected below reach
    // the view through this object for as long as the grid lives.
    ScriptedView view;
    DataGrid grid;
    explicit Fixture(int rows)
    {
        view.ids = ScriptedView::range(0, rows);
        grid.setObjectName(QStringLiteral("gridLinkList"));
        // The arguments start with the caption and the key. Lookups by string use the key, so this
        // column is found as "*TestResults", not as "Results".
        grid.addColumn(QStringLiteral("Results"), QStringLiteral("*TestResults"), 675);
        grid.addColumn(QStringLiteral("Website"), QStringLiteral("Title"), 1904);
        grid.addColumn(QStringLiteral("Home Page"), QStringLiteral("HomePage"), 1800);
        grid.addColumn(QStringLiteral("~Value"), QStringLiteral("~Value"), 600);
        grid.addColumn(QStringLiteral("Note"), QStringLiteral("Notes"), 480);
        // Hidden, but still index 3 and still counted in display positions; the tests on order and
        // width depend on both.
        grid.column(3).setVisible(false);
        grid.addStyleSet({QStringLiteral("GreenBall"), {}, {}, dot(Qt::green)});
        grid.addStyleSet({QStringLiteral("RedBall"), {}, {}, dot(Qt::red)});
        grid.addStyleSet({QStringLiteral("ActiveRow"), grid.palette().color(QPalette::HighlightedText),
                          grid.palette().color(QPalette::Highlight), {}});
        grid.addStyleSet({QStringLiteral("ActiveRowWithoutFocus"), Qt::black, QColor(0xC0, 0xC0, 0xC0), {}});
        grid.setActiveRowStyleSet(QStringLiteral("ActiveRowWithoutFocus"));
        // The buffer comes by reference and is filled before the handler returns, so this must
        // stay a direct call. With the grid as context object the connection ends with the grid.
        QObject::connect(&grid, &DataGrid::unboundReadData, &grid,
                         [this](grid::RowBuffer &b, const QByteArray &s, bool back) { view.read(b, s, back); });
        // The value is read by the bookmark of the arriving row, while the style call names no row
        // and takes effect on the one being loaded. Ids divisible by 3 turn red: 0, 3 and 6 are
        // red, 1, 2 and 4 green.
        QObject::connect(&grid, &DataGrid::rowLoaded, &grid, [this](const Bookmark &b) {
            const int id = grid.column(0).cellValue(b).toInt();
            grid.column(0).setCellStyleSet(id % 3 == 0 ? QStringLiteral("RedBall") : QStringLiteral("GreenBall"));
        });
        grid.resize(520, 260);
        grid.show();
        // The window has to be on screen before rebind, because the number of rows asked for
        // follows from the viewport's height. fillsTheScreenOnly expects exactly one request, of
        // just that size.
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.rebind(rows);
    }
    // The middle of a cell, in the grid's pixels.
    QPoint cellCentre(int row, int column) const
    {
        // visualRect answers in viewport coordinates, which leave out the headers, hence the
        // mapping to the grid. Callers that send mouse events to the viewport map the point back
        // with mapFrom. The row counts from the top of the screen, not from the start of the view.
        const QRect r = grid.view()->visualRect(grid.model()->index(row, column));
        return grid.view()->viewport()->mapTo(&grid, r.center());
    }
};

} // namespace

// Qt Test runs the private slots as separate tests in the order declared. Each builds its own
// fixture, so no selection, scroll place or column order carries over from one to the next.
class tst_DataGrid : public QObject {
    Q_OBJECT
private slots:
    void columnsByIndexAndKey();
    void displayPositionsCountHiddenColumns();
    void widthsInTwips();
    void fillsTheScreenOnly();
    void hitTestCodes();
    void mouseAndKeyEvents();
    void headClickAndDoubleClick();
    void focusReasons();
    void redrawAndSelectType();
    void screenshot();
};

void tst_DataGrid::columnsByIndexAndKey()
{
    Fixture f(10);
    QCOMPARE(f.grid.columnCount(), 5);
    QCOMPARE(f.grid.column(1).caption(), QStringLiteral("Website"));
    QCOMPARE(f.grid.column(QStringLiteral("Title")).index(), 1);
    QCOMPARE(f.grid.column(QStringLiteral("*TestResults")).index(), 0);
    // The two lookups differ on an unknown key: findColumn returns null, column raises error 9. An
    // index equal to the column count raises the same error.
    QCOMPARE(f.grid.findColumn(QStringLiteral("NoSuchKey")), nullptr);
    QCOMPARE(errorOf([&] { f.grid.column(QStringLiteral("NoSuchKey")); }), 9);
    QCOMPARE(errorOf([&] { f.grid.column(5); }), 9);
    f.grid.column(1).setCaption(QStringLiteral("Site"));
    QCOMPARE(f.grid.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Site"));

    // The current row's cells, read and written.
    f.grid.setRow(2);
    QCOMPARE(f.grid.column(0).value().toInt(), 2);
    QCOMPARE(f.grid.column(2).text(), QStringLiteral("r2c2"));
    // Written through the current row, then read back by that row's bookmark, which shows that
    // both ways reach the same cell.
    f.grid.column(2).setText(QStringLiteral("changed"));
    QCOMPARE(f.grid.column(2).cellText(f.grid.bookmark()), QStringLiteral("changed"));
    QCOMPARE(f.grid.column(0).cellStyleSet(f.grid.rowBookmark(3)), QStringLiteral("RedBall"));
    QCOMPARE(f.grid.column(0).cellStyleSet(f.grid.rowBookmark(4)), QStringLiteral("GreenBall"));
}

void tst_DataGrid::displayPositionsCountHiddenColumns()
{
    Fixture f(10);
    // Column 3 is hidden but keeps its place.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.grid.column(i).position(), i);
    // Moving a column shifts those in between by one place: 0 1 2 3 4 becomes 4 0 1 2 3, so hidden
    // column 3 now stands last. Moving it to place 1 then gives 4 3 0 1 2.
    f.grid.column(4).setPosition(0);
    QCOMPARE(f.grid.columnAtPosition(0), 4);
    QCOMPARE(f.grid.column(0).position(), 1);
    QCOMPARE(f.grid.column(3).position(), 4);
    f.grid.column(3).setPosition(1);
    QCOMPARE(f.grid.columnAtPosition(1), 3);
    QVERIFY(!f.grid.column(3).visible());
    QList<int> order;
    for (int p = 0; p < 5; ++p)
        order << f.grid.columnAtPosition(p);
    QCOMPARE(order, (QList<int>{4, 3, 0, 1, 2}));
    QCOMPARE(errorOf([&] { f.grid.columnAtPosition(5); }), 9);
    // Shown again, it appears at its place.
    f.grid.column(3).setVisible(true);
    const QHeaderView *h = f.grid.view()->horizontalHeader();
    QVERIFY(h->sectionViewportPosition(3) < h->sectionViewportPosition(0));
}

void tst_DataGrid::widthsInTwips()
{
    Fixture f(5);
    const double dpi = f.grid.logicalDpiX();
    struct Case { int column; int twips; };
    // The width must come back in twips exactly as set, so it cannot be worked out from the
    // pixels. At 96 dpi a pixel is 15 twips, and 1904 twips is about 126.9 pixels, which no whole
    // pixel width can represent.
    for (const Case c : {Case{1, 1904}, Case{0, 540}, Case{2, 1}, Case{4, 4321}}) {
        f.grid.column(c.column).setWidth(c.twips);
        QCOMPARE(f.grid.column(c.column).width(), c.twips);
        QCOMPARE(f.grid.view()->columnWidth(c.column), vb::twipsToPixels(c.twips, dpi));
    }
    // A hidden column keeps its width, and gets it back when shown.
    f.grid.column(3).setWidth(2222);
    QCOMPARE(f.grid.column(3).width(), 2222);
    f.grid.column(1).setVisible(false);
    QCOMPARE(f.grid.column(1).width(), 1904);
    f.grid.column(1).setVisible(true);
    QCOMPARE(f.grid.column(1).width(), 1904);
    QCOMPARE(f.grid.view()->columnWidth(1), vb::twipsToPixels(1904, dpi));
    f.grid.column(3).setVisible(true);
    QCOMPARE(f.grid.view()->columnWidth(3), vb::twipsToPixels(2222, dpi));
    // Sized by the user: the new width in twips.
    f.grid.view()->horizontalHeader()->resizeSection(2, 90);
    // Dragging a header edge replaces the stored twips with the converted pixel width; at 96 dpi,
    // 90 pixels give 1350 twips.
    QCOMPARE(f.grid.column(2).width(), vb::pixelsToTwips(90, dpi));
}

void tst_DataGrid::fillsTheScreenOnly()
{
    Fixture f(10000);
    const int rowHeight = f.grid.view()->verticalHeader()->defaultSectionSize();
    // Integer division counts whole rows only: a viewport of 230 pixels with rows of 30 fits 7.
    const int fit = f.grid.view()->viewport()->height() / rowHeight;
    QVERIFY(fit > 2);
    QCOMPARE(f.grid.visibleRows(), fit);
    QCOMPARE(f.grid.rowCount(), 10000);
    QCOMPARE(f.view.log.size(), 1);
    QCOMPARE(f.view.log[0].requested, fit);
    // The scroll bar pages through the view.
    QScrollBar *bar = f.grid.verticalBar();
    // The bar's value is the place of the top row in the view, so its maximum leaves the last page
    // full: with 8 rows fitting, 9992 puts rows 9992 to 9999 on screen.
    QCOMPARE(bar->maximum(), 10000 - fit);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(bar->value(), fit);
    QCOMPARE(ScriptedView::idOf(f.grid.rowBookmark(0).bytes()), fit);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(ScriptedView::idOf(f.grid.rowBookmark(f.grid.visibleRows() - 1).bytes()), 9999);
    QCOMPARE(bar->value(), bar->maximum());
    // Growing the grid reads the rows that now fit.
    f.grid.resize(520, 260 + 5 * rowHeight);
    // The grid grew by exactly five row heights, so the quotient grows by five whatever remainder
    // was left. The check is retried because layout and reading may finish only after events are
    // processed.
    QTRY_COMPARE(f.grid.visibleRows(), fit + 5);
}

void tst_DataGrid::hitTestCodes()
{
    Fixture f(3); // three rows leave empty space below them
    const double t = f.grid.twipsPerPixel();
    const QHeaderView *h = f.grid.view()->horizontalHeader();
    const QHeaderView *v = f.grid.view()->verticalHeader();
    auto inGrid = [&](const QWidget *w, QPoint p) { return w->mapTo(&f.grid, p); };
    struct Case {
        const char *what;
        QPoint at;
        int code;
    };
    // Points are in grid pixels. The divider case takes the pixel just left of section 2, the last
    // one of section 1, while the column head case stays 20 pixels inside its section, clear of
    // the edges.
    const QList<Case> cases{
        {"data cell", f.cellCentre(1, 1), grid::HitDataCell},
        {"first data cell", f.cellCentre(0, 0), grid::HitDataCell},
        {"below the rows", inGrid(f.grid.view()->viewport(), QPoint(20, f.grid.view()->viewport()->height() - 5)), grid::HitNone},
        {"column head", inGrid(h, QPoint(h->sectionViewportPosition(1) + 20, h->height() / 2)), grid::HitColumnHead},
        {"head divider", inGrid(h, QPoint(h->sectionViewportPosition(2) - 1, h->height() / 2)), grid::HitColumnDivider},
        {"row selector", inGrid(v, QPoint(v->width() / 2, 5)), grid::HitRowSelector},
        {"scroll bar", inGrid(f.grid.verticalBar(), QPoint(3, 30)), grid::HitScrollBar},
        {"outside", QPoint(-5, -5), grid::HitNone},
    };
    for (const Case &c : cases) {
        QCOMPARE(f.grid.hitTestPixels(c.at), c.code);
        // The same point in twips, as the mouse events pass it.
        QVERIFY2(f.grid.hitTest((c.at.x() + 0.5) * t, (c.at.y() + 0.5) * t) == c.code, c.what);
    }
}

void tst_DataGrid::mouseAndKeyEvents()
{
    Fixture f(200);
    QSignalSpy down(&f.grid, &DataGrid::mouseDown);
    QSignalSpy up(&f.grid, &DataGrid::mouseUp);
    QSignalSpy changed(&f.grid, &DataGrid::rowColChange);
    QSignalSpy keys(&f.grid, &DataGrid::keyDown);

    const QPoint p = f.cellCentre(2, 1);
    QWidget *vp = f.grid.view()->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, vp->mapFrom(&f.grid, p));
    QCOMPARE(down.count(), 1);
    QCOMPARE(up.count(), 1);
    QCOMPARE(down[0][0].toInt(), int(grid::vbLeftButton));
    // The arguments of mouseDown are button, shift mask, x and y, the last two in twips, so they
    // can go straight into hitTest.
    const float x = down[0][2].toFloat(), y = down[0][3].toFloat();
    QCOMPARE(f.grid.hitTest(x, y), int(grid::HitDataCell));
    QVERIFY(std::abs(x - p.x() * f.grid.twipsPerPixel()) < 1.0);
    QCOMPARE(f.grid.row(), 2);
    QCOMPARE(f.grid.currentColumn(), 1);
    QCOMPARE(changed.count(), 1);
    // The first argument of rowColChange is the bookmark of the row being left, here row 0, where
    // the grid stood after rebind.
    QCOMPARE(ScriptedView::idOf(changed[0][0].value<Bookmark>().bytes()), 0);
    QCOMPARE(f.grid.selectedCount(), 1);
    QCOMPARE(f.grid.selected(0), f.grid.rowBookmark(2));

    // Right button with shift: reported, the row stays.
    QTest::mouseClick(vp, Qt::RightButton, Qt::ShiftModifier, vp->mapFrom(&f.grid, f.cellCentre(4, 1)));
    QCOMPARE(up.last()[0].toInt(), int(grid::vbRightButton));
    QCOMPARE(up.last()[1].toInt(), int(grid::vbShiftMask));
    QCOMPARE(f.grid.row(), 2);

    // Several rows with Ctrl when the selection type allows it.
    f.grid.setSelectType(grid::SelectMultiRow);
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, vp->mapFrom(&f.grid, f.cellCentre(0, 1)));
    QCOMPARE(f.grid.selectedCount(), 2);
    // Selected rows are kept in the order they were picked, not in view order: row 0 comes second
    // although it lies above row 2.
    QCOMPARE(f.grid.selected(1), f.grid.rowBookmark(0));
    f.grid.setSelectType(grid::SelectSingleRow);
    // With single selection Ctrl no longer adds: the click leaves one row selected.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, vp->mapFrom(&f.grid, f.cellCentre(3, 1)));
    QCOMPARE(f.grid.selectedCount(), 1);

    // Keys: reported with their codes; the arrows and pages move the row.
    struct K { Qt::Key key; Qt::KeyboardModifiers mods; int code; int shift; };
    const QList<K> ks{{Qt::Key_Insert, {}, 45, 0}, {Qt::Key_Return, {}, 13, 0}, {Qt::Key_Delete, Qt::ShiftModifier, 46, 1},
                      {Qt::Key_A, Qt::ControlModifier, 65, 2}};
    for (const K &k : ks) {
        keys.clear();
        // keyClick sends the modifier's own press before the key, so the key under test is the
        // last one recorded.
        QTest::keyClick(f.grid.view(), k.key, k.mods);
        // A shift key held down is a key of its own (16 Shift, 17 Ctrl).
        QCOMPARE(keys.count(), k.mods ? 2 : 1);
        QCOMPARE(keys.last()[0].toInt(), k.code);
        QCOMPARE(keys.last()[1].toInt(), k.shift);
    }
    f.grid.setRow(f.grid.visibleRows() - 1);
    const int lastId = ScriptedView::idOf(f.grid.bookmark().bytes());
    // Down on the bottom visible row scrolls by one: the id rises while the row number on screen
    // stays the same.
    QTest::keyClick(f.grid.view(), Qt::Key_Down);
    QCOMPARE(ScriptedView::idOf(f.grid.bookmark().bytes()), lastId + 1);
    QCOMPARE(f.grid.row(), f.grid.visibleRows() - 1);
    QTest::keyClick(f.grid.view(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(ScriptedView::idOf(f.grid.bookmark().bytes()), 199);
    QTest::keyClick(f.grid.view(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(ScriptedView::idOf(f.grid.bookmark().bytes()), 0);
    // The first PageDown only goes to the bottom visible row, and the second moves on by a full
    // page. With 8 rows visible that is row 7, then id 15.
    QTest::keyClick(f.grid.view(), Qt::Key_PageDown);
    QCOMPARE(f.grid.row(), f.grid.visibleRows() - 1);
    QTest::keyClick(f.grid.view(), Qt::Key_PageDown);
    QCOMPARE(ScriptedView::idOf(f.grid.bookmark().bytes()), 2 * f.grid.visibleRows() - 1);
}

void tst_DataGrid::headClickAndDoubleClick()
{
    Fixture f(20);
    QSignalSpy heads(&f.grid, &DataGrid::headClick);
    QSignalSpy doubles(&f.grid, &DataGrid::dblClick);
    QSignalSpy down(&f.grid, &DataGrid::mouseDown);
    QHeaderView *h = f.grid.view()->horizontalHeader();
    f.grid.column(2).setPosition(0);
    // sectionViewportPosition takes the column's index, so the click lands on column 2 wherever it
    // has been moved.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 10, h->height() / 2));
    QCOMPARE(heads.count(), 1);
    QCOMPARE(heads[0][0].toInt(), 2); // the column's index, not its place
    QCOMPARE(f.grid.hitTest(down.last()[2].toFloat(), down.last()[3].toFloat()), int(grid::HitColumnHead));

    // A double click starts with a press, which the owner keeps the place of.
    QWidget *vp = f.grid.view()->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, vp->mapFrom(&f.grid, f.cellCentre(1, 1)));
    QTest::mouseDClick(vp, Qt::LeftButton, {}, vp->mapFrom(&f.grid, f.cellCentre(1, 1)));
    QCOMPARE(doubles.count(), 1);
    QCOMPARE(f.grid.row(), 1);
    QCOMPARE(f.grid.hitTest(down.last()[2].toFloat(), down.last()[3].toFloat()), int(grid::HitDataCell));
}

void tst_DataGrid::focusReasons()
{
    Fixture f(20);
    QWidget other;
    QSignalSpy got(&f.grid, &DataGrid::gotFocus);
    QSignalSpy lost(&f.grid, &DataGrid::lostFocus);
    f.grid.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.grid));
    // Activating the window may already have given the view the focus. It is taken away and both
    // spies are emptied, so that the counts below start from a known state.
    f.grid.view()->clearFocus();
    QTRY_VERIFY(!f.grid.view()->hasFocus());
    got.clear();
    lost.clear();
    f.grid.setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(got.count(), 1);
    QCOMPARE(got[0][0].value<Qt::FocusReason>(), Qt::TabFocusReason);
    f.grid.view()->clearFocus();
    QTRY_COMPARE(lost.count(), 1);
    QWidget *vp = f.grid.view()->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, vp->mapFrom(&f.grid, f.cellCentre(0, 1)));
    QTRY_COMPARE(got.count(), 2);
    QCOMPARE(got[1][0].value<Qt::FocusReason>(), Qt::MouseFocusReason);

    // A window opened over the grid and closed again gives the focus back
    // for another reason, which the owner tells apart from a click or Tab.
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // The first loss came from clearFocus, the second from the other window becoming active. Focus
    // changes between windows arrive through the event loop, hence the retried checks.
    QTRY_COMPARE(lost.count(), 2);
    QCOMPARE(lost[1][0].value<Qt::FocusReason>(), Qt::ActiveWindowFocusReason);
    other.close();
    f.grid.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.grid));
    QTRY_COMPARE(got.count(), 3);
    QCOMPARE(got[2][0].value<Qt::FocusReason>(), Qt::ActiveWindowFocusReason);
}

void tst_DataGrid::redrawAndSelectType()
{
    Fixture f(20);
    // Redraw switches updates of the inner view off and on; a style set chosen while they are off
    // has to be kept.
    f.grid.setRedraw(false);
    QVERIFY(!f.grid.view()->updatesEnabled());
    f.grid.setActiveRowStyleSet(QStringLiteral("ActiveRow"));
    f.grid.setRedraw(true);
    QVERIFY(f.grid.view()->updatesEnabled());
    QCOMPARE(f.grid.activeRowStyleSet(), QStringLiteral("ActiveRow"));
    // The accepted values are not a continuous range: 2 raises error 5, while 3 is taken.
    QCOMPARE(errorOf([&] { f.grid.setSelectType(2); }), 5);
    f.grid.setSelectType(3);
    QCOMPARE(f.grid.selectType(), 3);
    QCOMPARE(f.grid.styleSetNames().first(), QStringLiteral("GreenBall"));
    f.grid.moveLast();
    QCOMPARE(ScriptedView::idOf(f.grid.bookmark().bytes()), 19);
    f.grid.moveFirst();
    f.grid.moveNext();
    QCOMPARE(ScriptedView::idOf(f.grid.bookmark().bytes()), 1);
    f.grid.movePrevious();
    QCOMPARE(f.grid.row(), 0);
}

// Saves a picture of a grid with styled rows when PW_SCREENSHOTS names a
// folder, for looking at.
void tst_DataGrid::screenshot()
{
    const QString dir = qEnvironmentVariable("PW_SCREENSHOTS");
    if (dir.isEmpty())
        QSKIP("PW_SCREENSHOTS not set");
    Fixture f(40);
    f.grid.setSelectType(grid::SelectMultiRow);
    f.grid.setRow(2);
    f.grid.addSelected(f.grid.rowBookmark(4));
    f.grid.addSelected(f.grid.rowBookmark(5));
    // Icon cells as the owners fill them: a picture and no text.
    for (int r = 0; r < f.grid.visibleRows(); ++r)
        f.grid.model()->setCellValue(f.grid.rowBookmark(r), 0, QVariant());
    // save does not create the folder, so the test fails when the named one does not exist.
    QVERIFY(f.grid.grab().save(QDir(dir).filePath(QStringLiteral("grid.png"))));
}

// The test class is defined in this source file, so the moc output for its Q_OBJECT has to be
// included here, after the class.
QTEST_MAIN(tst_DataGrid)
#include "tst_datagrid.moc"
