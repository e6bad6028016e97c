#include "mainwindow/MainLayout.h"

#include <QtGlobal>

namespace mainlayout {

Placement placeWindow(Placement p, int screenWidth, int screenHeight, int designedWidth, int designedHeight)
{
    if (p.top < 0)
        p.top = (screenHeight - p.height) / 2;
    if (p.left < 0)
        p.left = (screenWidth - p.width) / 2;
    // Sizes are corrected before the right and bottom edges are tested, so those tests see the
    // final size. On a screen 10000 wide, left 1000 and width 12000 become width 9480, still too
    // far right, so left becomes 260.
    if (p.width > screenWidth)
        p.width = designedWidth;
    if (p.height > screenHeight)
        p.height = designedHeight;
    if (p.left + p.width > screenWidth)
        p.left = (screenWidth - p.width) / 2;
    if (p.top + p.height > screenHeight)
        p.top = (screenHeight - p.height) / 2;
    return p;
}

int clampSplitterX(int x, int W)
{
    if (x < 1620)
        x = 1620;
    // Tested last so that it wins in a narrow window: with W 3000 every x ends as 1380.
    if (x > W - 1620)
        x = W - 1620;
    return x;
}

int clampSplitterY(int y, int H)
{
    if (y < 2000)
        y = 2000;
    if (y > H - 2000)
        y = H - 2000;
    return y;
}

int dragSplitterX(int p, int W)
{
    // Here the lower bound is tested first and wins: W 3000 and p 1000 give 1620, where
    // clampSplitterX gives 1380.
    if (p < 1620)
        return 1620;
    if (p > W - 1620)
        return W - 1620;
    return p;
}

int dragSplitterY(int p, int H)
{
    // A drag stops at 2500, while clampSplitterY still accepts 2000 from other callers.
    if (p < 2500)
        return 2500;
    if (p > H - 2000)
        return H - 2000;
    return p;
}

SplitterPlaces sizePanes(Geometry &g, int x, int y)
{
    x = clampSplitterX(x, g.W);
    g.TopLeftPane.width = x;
    g.imgVertSplitter.left = x;
    g.TopRightPane.left = x + 90;
    g.TopRightPane.width = g.W - (g.TopLeftPane.width + 90 + 120);
    g.BottomPane.width = g.W - 120;
    g.imgHorzSplitter.width = g.BottomPane.width;
    g.picHorzSplitter.width = g.BottomPane.width;

    y = clampSplitterY(y, g.H);
    // y - 530 is the upper panes' height under the strip as designed; under
    // a strip of another height (another icon size) they keep the bottom
    // edge that height gives, so that they end at the splitter however the
    // strip came to its height.
    const int designedHeight = y - 530;
    g.TopLeftPane.height = designedHeight + kDesignedStripHeight - g.TopLeftPane.top;
    g.imgHorzSplitter.top = y;
    g.BottomPane.top = y + 75;
    g.BottomPane.height = g.H - (designedHeight + 530 + 90 + 680);
    g.TopRightPane.height = g.TopLeftPane.height;
    g.imgVertSplitter.top = g.TopLeftPane.top;
    g.imgVertSplitter.height = g.TopLeftPane.height;

    arrangePaneControls(g);
    return {g.imgVertSplitter.left, g.imgHorzSplitter.top};
}

void arrangePaneControls(Geometry &g)
{
    // The strip.
    g.TopToolbarFrame.width = g.TopToolbar.width;
    g.Logo.left = g.TopToolbarFrame.width - (g.Logo.width + 45);

    // The results pane.
    const int PW = g.BottomPane.width;
    const int PH = g.BottomPane.height;
    g.txtResults.width = PW - 45;
    // A pane too low for its controls leaves 15 twips here, never zero or a negative height.
    g.txtResults.height = PH - 465 > 0 ? PH - 465 : 15;
    // For equal widths the buttons stand 45 apart and end 120 before the pane's right edge: PW
    // 9360 and width 900 give lefts 6450, 7395 and 8340.
    g.ResultButtons[0].left = PW - (3 * g.ResultButtons[0].width + 210);
    g.ResultButtons[1].left = PW - (2 * g.ResultButtons[1].width + 165);
    g.ResultButtons[2].left = PW - (g.ResultButtons[2].width + 120);

    // The link pane.
    const int RW = g.TopRightPane.width;
    const int RH = g.TopRightPane.height;
    g.LinksTab.width = RW - 90;
    g.LinksTab.height = RH - 820 > 0 ? RH - 820 : 15;
    g.HideInactiveDeclined.left = RW - g.HideInactiveDeclined.width - 90;
    g.LinkButtonContainer.top = RH - 405 > 0 ? RH - 405 : 15;

    // The site pane. The tests and the values differ by 50 twips, as the
    // window always had them.
    const int LW = g.TopLeftPane.width;
    const int LH = g.TopLeftPane.height;
    g.SiteList.width = LW - 60;
    g.SiteList.height = LH - 920 > 0 ? LH - 970 : 15;
    g.SiteCoolBar.top = LH - 560 > 0 ? LH - 610 : 0;

    // The grid inside the tab strip.
    g.gridLinkList.width = g.LinksTab.width - 90;
    g.gridLinkList.height = g.LinksTab.height - 405 > 0 ? g.LinksTab.height - 405 : 15;
}

void toolbarStripResized(Geometry &g, int toolbarHeight)
{
    g.BigToolBar.height = toolbarHeight;
    g.TopToolbar.height = stripHeightFor(toolbarHeight);
    g.TopToolbarFrame.height = g.TopToolbar.height + 45;
    g.Logo.height = toolbarHeight;
    g.Logo.width = int(g.Logo.height * 1.1);
    for (Rect *pane : {&g.TopLeftPane, &g.TopRightPane}) {
        // The bottom is read before top changes, otherwise the pane would slide instead of shrink.
        // A toolbar of 600 gives a strip of 705, and a pane from 555 to 4230 becomes 3525 high.
        const int bottom = pane->bottom();
        pane->top = g.TopToolbar.height;
        pane->height = bottom - pane->top;
    }
    arrangePaneControls(g);
}

int splitterAfterResize(int splitterTop, int lastHeight, int height)
{
    if (height > lastHeight)
        return splitterTop + (height - lastHeight) / 2;
    if (height < lastHeight)
        return splitterTop - (lastHeight - height) / 2;
    return splitterTop;
}

int enforcedHeight(int height, int lastHeight)
{
    // Only a shrinking window is raised: 5000 to 4200 gives 4500, but growing from 4000 to 4200 is
    // left alone.
    if (height < lastHeight && height < kMinimumHeight)
        return kMinimumHeight;
    return height;
}

Rect horzGhostAtDragStart(const Rect &grab)
{
    return {grab.left, grab.top, grab.width, grab.height - 45};
}

Rect vertGhostAtDragStart(const Rect &grab)
{
    return {grab.left, grab.top, grab.width / 2, grab.height - 20};
}

int logoTick(int &frame)
{
    ++frame;
    if (frame <= kLogoFrames)
        return frame;
    // Counts 17 to 23 and the wrap at 24 answer 0, a pause of eight ticks after picture 16. The
    // wrap leaves the counter at 1, so the next tick answers 2.
    if (frame > 23)
        frame = 1;
    return 0;
}

QString updatesPage(int major, int minor, int revision)
{
    return QStringLiteral("updates/rel%1%2%3.htm").arg(major).arg(minor).arg(revision);
}

int minimumWidth(const Geometry &g)
{
    // Link pane: W - x - 210 must hold the count label, then the box.
    const int linkPane = g.lblLinksInView.right() + 90 + g.HideInactiveDeclined.width + 90;
    // Results pane: W - 120 must hold the URL box, then the three buttons.
    const int bw = qMax(g.ResultButtons[0].width, qMax(g.ResultButtons[1].width, g.ResultButtons[2].width));
    const int resultsPane = g.chkShowURL.right() + 90 + 3 * bw + 210;
    // The link button bar spans the tab strip: RW - 90.
    const int buttonBar = g.LinkButtonContainer.width + 90;
    // 1620 is the narrowest site pane and 210 the space sizePanes takes beside it; 120 is what it
    // takes off the results pane. The default geometry gives 7830 + 1830 = 9660 against 8620, so
    // 9660.
    return qMax(qMax(linkPane, buttonBar) + 1620 + 210, resultsPane + 120);
}

int iconPixels(int iconSize)
{
    switch (iconSize) {
    case 0: return 16;
    case 2: return 32;
    default: return 24;
    }
}

} // namespace mainlayout
