// The main window's numbers: placement on the screen, the pane layout and
// its clamps, the resize rule, the splitter drags, the toolbar strip, the
// logo's frames and the updates page.
#include "mainwindow/LinkViewState.h"
#include "mainwindow/MainLayout.h"

#include <QTest>

using namespace mainlayout;

// QTest::addColumn and QFETCH carry the values through QVariant, so a Placement has to be known to
// the meta-type system before a data table can hold one. The macro has to stand outside any
// namespace, which is why the type is written with its full name.
Q_DECLARE_METATYPE(mainlayout::Placement)

class tst_MainLayout : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs each private slot as a test and pairs it with its table by name: placement()
    // runs once for each row that placement_data() adds. Renaming one of a pair without the other
    // breaks that link.
    void placement_data();
    void placement();
    void splitterClamps_data();
    void splitterClamps();
    void paneLayout();
    void paneControlsOnASmallWindow();
    void resizeMovesSplitterByHalf_data();
    void resizeMovesSplitterByHalf();
    void dragGhosts();
    void toolbarStripKeepsPaneBottoms();
    void panesEndAtTheSplitterForEveryStrip_data();
    void panesEndAtTheSplitterForEveryStrip();
    void logoFrames();
    void updatesPage_data();
    void updatesPage();
    void minimumWidthKeepsCaptionsApart();
    void iconSizes();
    void statusWindow_data();
    void statusWindow();
};

void tst_MainLayout::placement_data()
{
    // The values streamed into a row must match these columns in number, order and exact type, and
    // the column names are what QFETCH looks up.
    QTest::addColumn<Placement>("saved");
    QTest::addColumn<int>("screenW");
    QTest::addColumn<int>("screenH");
    QTest::addColumn<Placement>("expected");
    // left, top, width, height
    QTest::newRow("first start centres") << Placement{-1, -1, 9480, 6555} << 15360 << 11520
                                         << Placement{2940, 2482, 9480, 6555};
    QTest::newRow("wholly on screen: unchanged") << Placement{100, 200, 9480, 6555} << 15360 << 11520
                                                 << Placement{100, 200, 9480, 6555};
    // The two directions are judged apart. 11000 + 9480 = 20480 passes the screen's 15360, so left
    // becomes 2940, while the saved top of 300 stays.
    QTest::newRow("off the right edge: re-centred across") << Placement{11000, 300, 9480, 6555} << 15360 << 11520
                                                           << Placement{2940, 300, 9480, 6555};
    QTest::newRow("off the bottom: re-centred down") << Placement{100, 9000, 9480, 6555} << 15360 << 11520
                                                     << Placement{100, 2482, 9480, 6555};
    // The size is put right before the position is judged: with the width back at 9480, a left of
    // 0 fits and stays. Judged with 20000, the window would have been moved to 2940.
    QTest::newRow("wider than the screen: designed width") << Placement{0, 0, 20000, 6555} << 15360 << 11520
                                                           << Placement{0, 0, 9480, 6555};
    QTest::newRow("higher than the screen: designed height") << Placement{0, 0, 9480, 30000} << 15360 << 11520
                                                             << Placement{0, 0, 9480, 6555};
    QTest::newRow("off the left edge: centred") << Placement{-5000, 100, 9480, 6555} << 15360 << 11520
                                                << Placement{2940, 100, 9480, 6555};
    // On a screen smaller than the designed window the designed size still
    // stands, centred (partly off the screen, as the rules give it).
    QTest::newRow("small screen") << Placement{500, 500, 12000, 9000} << 9000 << 6000
                                  << Placement{-240, -277, 9480, 6555};
}

void tst_MainLayout::placement()
{
    QFETCH(Placement, saved);
    QFETCH(int, screenW);
    QFETCH(int, screenH);
    QFETCH(Placement, expected);
    const Placement p = placeWindow(saved, screenW, screenH);
    QCOMPARE(p.left, expected.left);
    QCOMPARE(p.top, expected.top);
    QCOMPARE(p.width, expected.width);
    QCOMPARE(p.height, expected.height);
}

void tst_MainLayout::splitterClamps_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<int>("paneLeft");
    QTest::addColumn<int>("paneTop");
    QTest::newRow("defaults") << 1690 << 4230 << 9480 << 6555 << 1690 << 4230;
    // Across, the splitter is held between 1620 and W - 1620, here 9480 - 1620 = 7860.
    QTest::newRow("left of the lower bound") << 100 << 4230 << 9480 << 6555 << 1620 << 4230;
    QTest::newRow("right of the upper bound") << 9000 << 4230 << 9480 << 6555 << 7860 << 4230;
    // At W = 3000 the bounds cross, since 3000 - 1620 = 1380 lies below 1620. The upper bound has
    // the last word, so swapping the order of the two clamps would give 1620 and fail this row.
    QTest::newRow("narrow window: upper bound wins") << 1690 << 4230 << 3000 << 6555 << 1380 << 4230;
    QTest::newRow("saved PaneTop 2200 stands") << 1690 << 2200 << 9480 << 6555 << 1690 << 2200;
    QTest::newRow("above 2000") << 1690 << 500 << 9480 << 6555 << 1690 << 2000;
    // Down, the range is 2000 to H - 2000, here 6555 - 2000 = 4555.
    QTest::newRow("below H - 2000") << 1690 << 6000 << 9480 << 6555 << 1690 << 4555;
}

void tst_MainLayout::splitterClamps()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, W);
    QFETCH(int, H);
    Geometry g;
    // W and H must be set before sizePanes, because the clamps are worked out from them. The
    // places it returns are the requested ones after clamping.
    g.W = W;
    g.H = H;
    const SplitterPlaces s = sizePanes(g, x, y);
    QTEST(s.paneLeft, "paneLeft");
    QTEST(s.paneTop, "paneTop");
}

void tst_MainLayout::paneLayout()
{
    Geometry g; // 9480 x 6555
    sizePanes(g, 2000, 4000);
    QCOMPARE(g.TopLeftPane.width, 2000);
    QCOMPARE(g.imgVertSplitter.left, 2000);
    // The right pane starts 90 past the vertical splitter's left edge and leaves 120 free at the
    // window's right: 9480 - 2210 = 7270 wide.
    QCOMPARE(g.TopRightPane.left, 2090);
    QCOMPARE(g.TopRightPane.width, 9480 - (2000 + 90 + 120));
    QCOMPARE(g.BottomPane.width, 9360);
    QCOMPARE(g.imgHorzSplitter.width, 9360);
    // The upper panes' height is the splitter's place less 530, so 4000 gives 3470. The results
    // pane then takes what is left of the window: 6555 - 4770 = 1785.
    QCOMPARE(g.TopLeftPane.height, 3470);
    QCOMPARE(g.TopRightPane.height, 3470);
    QCOMPARE(g.imgHorzSplitter.top, 4000);
    QCOMPARE(g.BottomPane.top, 4075);
    QCOMPARE(g.BottomPane.height, 6555 - (3470 + 530 + 90 + 680));
    QCOMPARE(g.imgVertSplitter.top, g.TopLeftPane.top);
    QCOMPARE(g.imgVertSplitter.height, g.TopLeftPane.height);
    // The controls inside follow their panes.
    QCOMPARE(g.txtResults.width, 9360 - 45);
    QCOMPARE(g.txtResults.height, g.BottomPane.height - 465);
    // The buttons are placed from the right edge inward: a margin of 120, then 45 more for each
    // gap, which gives 165 and 210. Multiplying a button's own width by its position counts on the
    // three being equally wide.
    QCOMPARE(g.ResultButtons[2].left, 9360 - (g.ResultButtons[2].width + 120));
    QCOMPARE(g.ResultButtons[1].left, 9360 - (2 * g.ResultButtons[1].width + 165));
    QCOMPARE(g.ResultButtons[0].left, 9360 - (3 * g.ResultButtons[0].width + 210));
    // Sizes are handed down from pane to tab to grid, so the tab must be sized before the grid:
    // 7270 gives a tab of 7180 and a grid of 7090, and 3470 gives heights of 2650 and 2245.
    QCOMPARE(g.LinksTab.width, g.TopRightPane.width - 90);
    QCOMPARE(g.LinksTab.height, 3470 - 820);
    QCOMPARE(g.gridLinkList.width, g.LinksTab.width - 90);
    QCOMPARE(g.gridLinkList.height, g.LinksTab.height - 405);
    QCOMPARE(g.LinkButtonContainer.top, 3470 - 405);
    QCOMPARE(g.HideInactiveDeclined.left, g.TopRightPane.width - g.HideInactiveDeclined.width - 90);
    QCOMPARE(g.SiteList.width, 1940);
    QCOMPARE(g.SiteList.height, 3470 - 970);
    QCOMPARE(g.SiteCoolBar.top, 3470 - 610);
}

void tst_MainLayout::paneControlsOnASmallWindow()
{
    // Where the panes are too small, the controls keep a sliver of 15 (or
    // a top of 0) instead of a negative size; the site pane's tests use
    // 920 and 560 while the values use 970 and 610.
    Geometry g;
    // A height between 920 and 970 passes the test and still comes out negative; the -30 is
    // expected here, so using one number for both would change the result.
    g.TopLeftPane.height = 940; // 940 - 920 > 0, so 940 - 970 = -30 is used
    g.TopRightPane.height = 300;
    g.BottomPane.height = 400;
    g.TopRightPane.width = 3000;
    arrangePaneControls(g);
    QCOMPARE(g.SiteList.height, -30);
    QCOMPARE(g.SiteCoolBar.top, 330);
    QCOMPARE(g.LinksTab.height, 15);
    QCOMPARE(g.LinkButtonContainer.top, 15);
    QCOMPARE(g.txtResults.height, 15);
    // The grid is measured from the tab, which has already shrunk to 15; 15 - 405 is negative, so
    // the grid gets its own sliver of 15.
    QCOMPARE(g.gridLinkList.height, 15);
    // 500 is below both 920 and 560, so the list falls back to 15 and the bar to a top of 0.
    g.TopLeftPane.height = 500;
    arrangePaneControls(g);
    QCOMPARE(g.SiteList.height, 15);
    QCOMPARE(g.SiteCoolBar.top, 0);
}

void tst_MainLayout::resizeMovesSplitterByHalf_data()
{
    QTest::addColumn<int>("splitter");
    QTest::addColumn<int>("lastHeight");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("enforced");
    QTest::addColumn<int>("newSplitter");
    QTest::newRow("1000 higher: 500 down") << 4230 << 6555 << 7555 << 7555 << 4730;
    QTest::newRow("1000 lower: 500 up") << 4230 << 6555 << 5555 << 5555 << 3730;
    QTest::newRow("unchanged") << 4230 << 6555 << 6555 << 6555 << 4230;
    // The splitter moves by the enforced height, not the requested one: (4500 - 6555) / 2 = -1027,
    // cut toward zero, and 4230 - 1027 = 3203. Rounding down would give 3202.
    QTest::newRow("below 4500: back to 4500, half the difference") << 4230 << 6555 << 3000 << 4500 << 3203;
    // The 4500 limit depends on the last height too: 3500 is below it but above the previous 3000,
    // so it stands, and the splitter moves by 250.
    QTest::newRow("growing from below 4500 is allowed") << 2000 << 3000 << 3500 << 3500 << 2250;
}

void tst_MainLayout::resizeMovesSplitterByHalf()
{
    QFETCH(int, splitter);
    QFETCH(int, lastHeight);
    QFETCH(int, height);
    QFETCH(int, enforced);
    const int h = enforcedHeight(height, lastHeight);
    QCOMPARE(h, enforced);
    // The height passed on is the result of enforcedHeight, so the two functions are tested in the
    // order in which they depend on each other.
    QTEST(splitterAfterResize(splitter, lastHeight, h), "newSplitter");
}

void tst_MainLayout::dragGhosts()
{
    // The horizontal drag stops 2500 from the top, though the layout takes
    // 2000; the vertical one at 1620 from either side.
    QCOMPARE(dragSplitterY(2100, 6555), 2500);
    QCOMPARE(dragSplitterY(3000, 6555), 3000);
    QCOMPARE(dragSplitterY(6000, 6555), 4555);
    QCOMPARE(dragSplitterX(100, 9480), 1620);
    QCOMPARE(dragSplitterX(5000, 9480), 5000);
    QCOMPARE(dragSplitterX(9000, 9480), 7860);
    const Rect h = horzGhostAtDragStart(Rect{60, 4230, 9210, 120});
    // The inner parentheses keep the commas of the braces from being read as further arguments of
    // the macro.
    QCOMPARE(h, (Rect{60, 4230, 9210, 75}));
    const Rect v = vertGhostAtDragStart(Rect{1665, 555, 151, 3675});
    QCOMPARE(v, (Rect{1665, 555, 75, 3655})); // half the width, toward zero
}

void tst_MainLayout::toolbarStripKeepsPaneBottoms()
{
    Geometry g;
    sizePanes(g, 1690, 4230);
    // The bottoms must be read before the strip changes, because toolbarStripResized rewrites the
    // panes' tops and heights in place.
    const int leftBottom = g.TopLeftPane.bottom();
    const int rightBottom = g.TopRightPane.bottom();
    toolbarStripResized(g, 600); // large icons: a higher toolbar
    // The strip is the toolbar's height plus 105 and its frame the height plus 150, so 600 gives
    // 705 and 750. The panes start where the strip ends.
    QCOMPARE(g.TopToolbar.height, 705);
    QCOMPARE(g.TopToolbarFrame.height, 750);
    QCOMPARE(g.Logo.height, 600);
    QCOMPARE(g.Logo.width, 660);
    QCOMPARE(g.TopLeftPane.top, 705);
    QCOMPARE(g.TopRightPane.top, 705);
    QCOMPARE(g.TopLeftPane.bottom(), leftBottom);
    QCOMPARE(g.TopRightPane.bottom(), rightBottom);
    QCOMPARE(g.Logo.left, g.TopToolbarFrame.width - (660 + 45));
}

void tst_MainLayout::panesEndAtTheSplitterForEveryStrip_data()
{
    QTest::addColumn<int>("toolbar"); // the toolbar's own height
    QTest::newRow("small icons") << 330;
    QTest::newRow("as designed") << 450;
    QTest::newRow("medium icons") << 510;
    QTest::newRow("large icons") << 570;
}

void tst_MainLayout::panesEndAtTheSplitterForEveryStrip()
{
    // The same layout whether the strip took its height before the panes
    // were laid out (at start-up) or after (a change of icon size), and
    // after the window is resized or a splitter dragged under that strip.
    QFETCH(int, toolbar);
    Geometry designed;
    sizePanes(designed, 1690, 4230);

    Geometry first;
    toolbarStripResized(first, toolbar);
    sizePanes(first, 1690, 4230);
    Geometry later;
    sizePanes(later, 1690, 4230);
    toolbarStripResized(later, toolbar);
    for (const Geometry *g : {&first, &later}) {
        QCOMPARE(g->TopLeftPane.top, stripHeightFor(toolbar));
        QCOMPARE(g->TopRightPane.top, stripHeightFor(toolbar));
        QCOMPARE(g->TopLeftPane.bottom(), designed.TopLeftPane.bottom());
        QCOMPARE(g->TopRightPane.bottom(), designed.TopRightPane.bottom());
        QCOMPARE(g->BottomPane, designed.BottomPane);
        // The button container's top counts from its pane, so the pane's top is added to compare
        // places in the window; the container's own top differs from strip to strip.
        QCOMPARE(g->LinkButtonContainer.top + g->TopRightPane.top,
                 designed.LinkButtonContainer.top + designed.TopRightPane.top);
    }
    QCOMPARE(first.TopLeftPane, later.TopLeftPane);
    QCOMPARE(first.gridLinkList, later.gridLinkList);
    // The panes end inside the splitter's grab area, above the results pane.
    QVERIFY(first.TopLeftPane.bottom() > first.imgHorzSplitter.top);
    QVERIFY(first.TopLeftPane.bottom() <= first.BottomPane.top);

    // A later layout under the same strip moves the bottoms with the
    // splitter only.
    sizePanes(first, 1690, 3730);
    QCOMPARE(first.TopLeftPane.top, stripHeightFor(toolbar));
    // The splitter goes from 4230 to 3730, so the bottoms rise by the same 500, while the tops
    // stay at the strip's height.
    QCOMPARE(first.TopLeftPane.bottom(), designed.TopLeftPane.bottom() - 500);
    QCOMPARE(first.imgVertSplitter.height, first.TopLeftPane.height);
}

void tst_MainLayout::logoFrames()
{
    // First cycle after the load: frames 1 to 16, seven ticks without a
    // picture, then one more without; later cycles show 2 to 16.
    int frame = 0;
    QList<int> shown;
    for (int tick = 0; tick < 16 + 7 + 1 + 15 + 8; ++tick)
        shown << logoTick(frame);
    QList<int> expected;
    for (int i = 1; i <= 16; ++i)
        expected << i;
    for (int i = 0; i < 8; ++i)
        expected << 0;
    for (int i = 2; i <= 16; ++i)
        expected << i;
    for (int i = 0; i < 8; ++i)
        expected << 0;
    QCOMPARE(shown, expected);
    // The 47 ticks are a first cycle of 24 and a later one of 23. The counter ends at 1, not 0, so
    // the next tick would show frame 2 again.
    QCOMPARE(frame, 1);
}

void tst_MainLayout::updatesPage_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("page");
    // The three numbers are joined without separators or padding, so 2, 0 and 15 give 2015. QtTest
    // stores a streamed string literal as a QString, which matches the column's type.
    QTest::newRow("2.0.15") << 2 << 0 << 15 << "updates/rel2015.htm";
    QTest::newRow("0.1.0") << 0 << 1 << 0 << "updates/rel010.htm";
    QTest::newRow("10.12.1234") << 10 << 12 << 1234 << "updates/rel10121234.htm";
}

void tst_MainLayout::updatesPage()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    // The namespace has to be written out, because inside the class the plain name finds the test
    // slot of the same name first.
    QTEST(mainlayout::updatesPage(major, minor, revision), "page");
}

void tst_MainLayout::minimumWidthKeepsCaptionsApart()
{
    Geometry g;
    g.W = minimumWidth(g);
    // 1620 is the splitter's lower bound, which leaves the right pane as wide as that window width
    // allows.
    sizePanes(g, 1620, 4230);
    QVERIFY(g.HideInactiveDeclined.left >= g.lblLinksInView.right());
    QVERIFY(g.ResultButtons[0].left >= g.chkShowURL.right());
    g.W -= 200;
    sizePanes(g, 1620, 4230);
    // The minimum must also be tight: 200 less has to make at least one pair overlap. Either pair
    // will do, since the wider need of the two sets the limit.
    QVERIFY(g.HideInactiveDeclined.left < g.lblLinksInView.right() || g.ResultButtons[0].left < g.chkShowURL.right());
}

void tst_MainLayout::iconSizes()
{
    QCOMPARE(iconPixels(0), 16);
    QCOMPARE(iconPixels(1), 24);
    QCOMPARE(iconPixels(2), 32);
    QCOMPARE(stripHeightFor(450), 555);
}

void tst_MainLayout::statusWindow_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<bool>("hide");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    // A filter of -1 stands for all statuses, and here alone the hide flag counts: it brings the
    // upper bound down from 99 to 4.
    QTest::newRow("all, hidden tabs") << -1 << true << -1 << 4;
    QTest::newRow("all, every tab") << -1 << false << -1 << 99;
    QTest::newRow("Offer") << 0 << true << -1 << 1;
    QTest::newRow("Active") << 2 << false << 1 << 3;
    // A single status gets bounds one below and one above it, so 5 gives 4 and 6 even though
    // hiding is on.
    QTest::newRow("Declined with the tabs hidden") << 5 << true << 4 << 6;
}

void tst_MainLayout::statusWindow()
{
    QFETCH(int, filter);
    QFETCH(bool, hide);
    const StatusWindow w = statusWindowFor(qint16(filter), hide);
    QTEST(int(w.low), "low");
    QTEST(int(w.high), "high");
}

// This main creates no application object, so the tests must keep to plain numbers and structures
// and build no widgets. The moc output is included after it because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_APPLESS_MAIN(tst_MainLayout)
#include "tst_mainlayout.moc"
