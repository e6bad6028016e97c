#pragma once

#include <QString>
#include <array>

// The main window's geometry as numbers: where the window goes on the
// screen, how the three panes and the controls inside them share the
// window, the splitter drags and the logo's frame counter. Everything is in
// twips and free of widgets, so that the rules can be checked as tables;
// frmMain only converts the results into pixels.
namespace mainlayout {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool operator==(const Rect &) const = default;
};

// The window's place and size in its normal state.
struct Placement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Placement &) const = default;
};

// The designed outer size of the main window.
constexpr int kDesignedWidth = 9480;
constexpr int kDesignedHeight = 6555;
// The toolbar strip's height as designed (medium icons).
constexpr int kDesignedStripHeight = 555;
// The window is never made lower than this by the user.
constexpr int kMinimumHeight = 4500;

// Corrects a saved place so that the window lies on a screen of the given
// size (the five placement rules, in order).
Placement placeWindow(Placement saved, int screenWidth, int screenHeight, int designedWidth = kDesignedWidth,
                      int designedHeight = kDesignedHeight);

// The controls whose places the layout decides.
struct Geometry {
    int W = kDesignedWidth;   // the window's outer width
    int H = kDesignedHeight;  // and height

    Rect TopToolbar{0, 0, 9285, kDesignedStripHeight};
    Rect TopToolbarFrame{15, -90, 9285, 600};
    Rect BigToolBar{90, 120, 6000, 450};
    Rect Logo{8745, 120, 495, 450};

    Rect TopLeftPane{15, 555, 1650, 3675};
    Rect TopRightPane{1710, 555, 7580, 3675};
    Rect BottomPane{60, 4365, 9210, 1785};

    Rect imgVertSplitter{1665, 555, 150, 3675};
    Rect imgHorzSplitter{60, 4230, 9210, 120};
    Rect picVertSplitter{1665, 555, 75, 3655};
    Rect picHorzSplitter{60, 4230, 9210, 75};

    // Inside the results pane.
    Rect Label2{45, 90, 1200, 240};
    Rect chkShowURL{1500, 60, 4000, 285};
    Rect txtResults{0, 405, 9150, 1350};
    std::array<Rect, 3> ResultButtons{{{6360, 30, 900, 345}, {7305, 30, 900, 345}, {8250, 30, 900, 345}}};

    // Inside the link pane.
    Rect Label3{45, 60, 1500, 240};
    Rect lblLinksInView{1650, 60, 3000, 240};
    Rect HideInactiveDeclined{4500, 30, 3000, 285};
    Rect LinksTab{45, 330, 7490, 2855};
    Rect gridLinkList{45, 360, 7400, 2450};
    Rect LinkButtonContainer{45, 3270, 7490, 375};

    // Inside the site pane.
    Rect Label1{60, 60, 1500, 240};
    Rect SiteList{30, 330, 1590, 2705};
    Rect SiteCoolBar{0, 3065, 1650, 570};
};

// Clamps of the splitters, as the layout and the drags apply them.
int clampSplitterX(int x, int W);        // 1620 .. W - 1620, the upper bound winning
int clampSplitterY(int y, int H);        // 2000 .. H - 2000
int dragSplitterX(int p, int W);         // a vertical drag: 1620 .. W - 1620
int dragSplitterY(int p, int H);         // a horizontal drag: 2500 .. H - 2000

// Lays out the panes with the vertical splitter at x and the horizontal one
// at y (both clamped first), then the controls inside them. Returns the
// clamped splitter places, which become PaneLeft and PaneTop.
struct SplitterPlaces {
    int paneLeft = 0;
    int paneTop = 0;
};
SplitterPlaces sizePanes(Geometry &g, int x, int y);
// Places the controls inside the strip and the three panes.
void arrangePaneControls(Geometry &g);
// The toolbar strip took a new height (from the toolbar's own height): the
// frame and the logo follow, the upper panes keep their bottom edges.
void toolbarStripResized(Geometry &g, int toolbarHeight);
// The strip's height for a toolbar of the given height.
constexpr int stripHeightFor(int toolbarHeight) { return toolbarHeight + 105; }

// Where the horizontal splitter goes when the window's height changes from
// lastHeight to height (already raised to the minimum when the user made it
// too low): it moves by half the change.
int splitterAfterResize(int splitterTop, int lastHeight, int height);
// The height the window is given back when the user makes it lower than
// the minimum; the height itself otherwise.
int enforcedHeight(int height, int lastHeight);

// The ghost bars' places at the start of a drag.
Rect horzGhostAtDragStart(const Rect &grab);
Rect vertGhostAtDragStart(const Rect &grab);

// The logo animation: advances the frame counter by one tick and answers the
// picture to show (1 to 16), or 0 when the tick draws nothing.
int logoTick(int &frame);
constexpr int kLogoFrames = 16;
constexpr int kLogoIntervalMs = 75;

// The maker's page that tells about updates for a version:
// "updates/rel" + major "#0" + minor "0" + revision "###0" + ".htm".
QString updatesPage(int major, int minor, int revision);

// The narrowest window on which the captions of the link pane and the
// results pane do not run into each other, and the link button bar (whose
// needed width LinkButtonContainer.width holds) fits, with the site pane at
// its narrowest.
int minimumWidth(const Geometry &g);

// The three toolbar icon sizes in pixels at 96 dpi: small, medium, large.
int iconPixels(int iconSize);

} // namespace mainlayout
