// The main window's layout: resizing, the splitters and the toolbar's icon
// sizes. The numbers come from MainLayout; this file only moves widgets.
#include "mainwindow/frmMain.h"

#include "core/modPairweave.h"
#include "core/Trap.h"
#include "mainwindow/Logo.h"
#include "platform/grid/DataGrid.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/TextBox.h"
#include "platform/runtime/Variant.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabBar>
#include <QTimer>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>

namespace {
// What lies between the window's outer edges and its client area below the
// menu bar, as the layout's numbers allow for it.
constexpr int kFrameWidthTwips = 120;
constexpr int kFrameHeightTwips = 695;

// Both axes convert with the horizontal dpi. A twip is 1/1440 inch, so at 96 dpi 15 twips make one
// pixel.
double dpi() { return vb::Screen::logicalDpiX(); }
int px(int twips) { return vb::twipsToPixels(twips, dpi()); }
int tw(int pixels) { return vb::pixelsToTwips(pixels, dpi()); }

void place(QWidget *w, const mainlayout::Rect &r)
{
    // Left and top may be negative, but a size below zero is cut to 0, so a pane squeezed to -60
    // twips gets no width rather than a negative one.
    w->setGeometry(px(r.left), px(r.top), qMax(0, px(r.width)), qMax(0, px(r.height)));
}

// A control whose caption must show whole: as wide as its text needs, and
// never narrower than its designed width.
void growToText(QWidget *w, mainlayout::Rect &r)
{
    // The rectangle can only grow here, so calling this again never shrinks a control below an
    // earlier measure.
    r.width = qMax(r.width, tw(w->sizeHint().width()));
    r.height = qMax(r.height, tw(w->sizeHint().height()));
}
} // namespace

// Measured from the central widget plus the fixed allowance, not from the real frame: 800 pixels
// at 96 dpi give 12000 + 120 = 12120 twips.
int frmMain::windowWidthTwips() const { return tw(centralWidget()->width()) + kFrameWidthTwips; }
int frmMain::windowHeightTwips() const { return tw(centralWidget()->height()) + kFrameHeightTwips; }

// Copies the numbers in m_geo to the widgets without working out a new layout, so callers must
// bring m_geo up to date first. Each rectangle is in the coordinates of the widget's own parent,
// which is why some of them are shifted on the way.
void frmMain::applyGeometry()
{
    mainlayout::Geometry &g = m_geo;
    place(TopToolbar, {0, 0, tw(centralWidget()->width()), g.TopToolbar.height});
    place(TopToolbarFrame, {g.TopToolbarFrame.left, 0, g.TopToolbarFrame.width, g.TopToolbar.height});
    // The frame sits 90 twips above the strip; the toolbar inside it is
    // placed as the strip sees it.
    place(BigToolBar, {g.BigToolBar.left - g.TopToolbarFrame.left, g.BigToolBar.top + g.TopToolbarFrame.top,
                       qMax(g.BigToolBar.width, tw(BigToolBar->sizeHint().width())), g.BigToolBar.height});
    // The logo shares the toolbar's top, and its left is likewise counted from the frame's left
    // edge.
    place(Logo, {g.Logo.left - g.TopToolbarFrame.left, g.BigToolBar.top + g.TopToolbarFrame.top, g.Logo.width,
                 g.Logo.height});

    place(TopLeftPane, g.TopLeftPane);
    place(TopRightPane, g.TopRightPane);
    place(BottomPane, g.BottomPane);
    // The grab strip is 90 twips wide and centred on the stored position: a left of 3000 covers
    // 2955 to 3045. The drag code in eventFilter takes off the same 45.
    place(imgVertSplitter, {g.imgVertSplitter.left - 45, g.imgVertSplitter.top, 90, g.imgVertSplitter.height});
    place(imgHorzSplitter, {g.imgHorzSplitter.left, g.imgHorzSplitter.top + 25, g.imgHorzSplitter.width, 50});
    // The strips overlap the panes beside them, so they must lie on top to receive the mouse.
    imgVertSplitter->raise();
    imgHorzSplitter->raise();

    place(Label1, g.Label1);
    place(SiteList, g.SiteList);
    place(SiteCoolBar, {g.SiteCoolBar.left, g.SiteCoolBar.top, g.TopLeftPane.width, g.SiteCoolBar.height});
    place(SiteButtons, {0, 0, g.TopLeftPane.width, g.SiteCoolBar.height});

    place(Label3, g.Label3);
    place(lblLinksInView, g.lblLinksInView);
    place(HideInactiveDeclined, g.HideInactiveDeclined);
    // The tab bar's height comes from its size hint, not from m_geo.
    place(LinksTab, {g.LinksTab.left, g.LinksTab.top, g.LinksTab.width, tw(LinksTab->sizeHint().height())});
    // The grid's left and top are offsets from LinksTab, so they are added to it: a tab top of 400
    // and a grid top of 300 place the grid at 700.
    place(gridLinkList, {g.LinksTab.left + g.gridLinkList.left, g.LinksTab.top + g.gridLinkList.top,
                         g.gridLinkList.width, g.gridLinkList.height});
    // The bar is drawn as wide as LinksTab. Its own width field is given the buttons' minimum in
    // InitializeSplitter and is not used here.
    place(LinkButtonContainer, {g.LinkButtonContainer.left, g.LinkButtonContainer.top, g.LinksTab.width,
                                g.LinkButtonContainer.height});

    place(Label2, g.Label2);
    place(chkShowURL, g.chkShowURL);
    for (size_t i = 0; i < ResultButtons.size(); ++i)
        place(ResultButtons[i], g.ResultButtons[i]);
    place(txtResults, g.txtResults);
}

// Prepares the layout once before resizes are followed. Captions are measured first, then the
// stored splitter positions are read and copied to the ghost bars, and from those SizePanes makes
// the first full layout.
void frmMain::InitializeSplitter()
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [this] {
        // Captions decide their controls' widths, so that none is cut off.
        growToText(Label1, m_geo.Label1);
        growToText(Label2, m_geo.Label2);
        growToText(Label3, m_geo.Label3);
        growToText(chkShowURL, m_geo.chkShowURL);
        growToText(HideInactiveDeclined, m_geo.HideInactiveDeclined);
        // This needs Label2's grown width, so it must follow growToText: a right edge of 1900
        // pushes the check box to at least 2050.
        m_geo.chkShowURL.left = qMax(m_geo.chkShowURL.left, m_geo.Label2.right() + 150);
        m_geo.lblLinksInView.left = m_geo.Label3.right() + 90;
        // Room for the count of a large view.
        m_geo.lblLinksInView.width = tw(lblLinksInView->fontMetrics().horizontalAdvance(
                                         QStringLiteral("[ 999999 link(s) in current view ]")))
                                     + 30;
        // The button bar's buttons show their whole captions.
        m_geo.LinkButtonContainer.width = tw(LinkButtonContainer->layout()
                                                 ? LinkButtonContainer->layout()->minimumSize().width()
                                                 : 0);
        const int minWidth = mainlayout::minimumWidth(m_geo);
        // The layout's minimum includes the frame allowance, while Qt's minimum leaves the window
        // frame out, so the allowance comes off again: 9120 twips become 9000, or 600 pixels at 96
        // dpi.
        setMinimumWidth(px(minWidth - kFrameWidthTwips));
        for (size_t i = 0; i < ResultButtons.size(); ++i)
            growToText(ResultButtons[i], m_geo.ResultButtons[i]);
    });
    quiet(2, [this] {
        m_geo.imgHorzSplitter.top = vb::CInt(gSettings.PaneTop);
        m_geo.imgVertSplitter.left = vb::CInt(gSettings.PaneLeft);
    });
    quiet(3, [this] {
        // SizePanes is called with the ghost bars' positions, below and at the end of a drag, so
        // they must start out equal to the real splitters.
        m_geo.picVertSplitter.left = m_geo.imgVertSplitter.left;
        m_geo.picHorzSplitter.top = m_geo.imgHorzSplitter.top;
    });
    quiet(4, [this] {
        // The window is not shown yet: its client area takes its size now.
        if (layout())
            layout()->activate();
        SizePanes(m_geo.picVertSplitter.left, m_geo.picHorzSplitter.top);
    });
    // Set last: until now Form_Resize stores the window's place but leaves the panes alone.
    m_trackResize = true;
}

// Lays out everything for splitters wanted at x and y, in twips. What goes into the settings is
// the position mainlayout::sizePanes returns, not the one asked for.
void frmMain::SizePanes(int x, int y)
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [&] {
        // The window's current size must be in m_geo before the call below, which gets its
        // measures from there.
        m_geo.W = windowWidthTwips();
        m_geo.H = windowHeightTwips();
        m_geo.TopToolbar.width = tw(centralWidget()->width());
        const mainlayout::SplitterPlaces s = mainlayout::sizePanes(m_geo, x, y);
        gSettings.PaneTop = QString::number(s.paneTop);
        gSettings.PaneLeft = QString::number(s.paneLeft);
        applyGeometry();
    });
}

// Lays the controls out again without asking for new splitter positions and without touching the
// settings.
void frmMain::ArrangePaneControls()
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [this] {
        m_geo.TopToolbar.width = tw(centralWidget()->width());
        mainlayout::arrangePaneControls(m_geo);
        applyGeometry();
    });
}

void frmMain::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    Form_Resize();
}

void frmMain::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    // A change of state goes through Form_Resize too, whether or not a resize event comes with it.
    if (e->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void frmMain::Form_Resize()
{
    core::Trap quiet = core::Trap::quiet();
    const Qt::WindowStates state = windowState();
    const bool minimised = state & Qt::WindowMinimized;
    const bool maximised = state & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const QRect outer = frameGeometry();
    // Only the normal window's place is stored, so a maximised or minimised one does not overwrite
    // the size to restore.
    if (!minimised && !maximised) {
        quiet(1, [&] {
            gSettings.WindowLeft = QString::number(tw(outer.left()));
            gSettings.WindowTop = QString::number(tw(outer.top()));
            gSettings.WindowWidth = QString::number(tw(outer.width()));
            gSettings.WindowHeight = QString::number(tw(outer.height()));
        });
    }
    // gbLoading also stops the nested call that the resize() below can cause.
    if (gbLoading || !m_trackResize)
        return;
    int height = tw(outer.height());
    // The first tracked call has no earlier height, so it compares the height with itself.
    if (m_lastHeight == 0)
        m_lastHeight = height;
    if (!minimised) {
        quiet(2, [&] {
            const int enforced = mainlayout::enforcedHeight(height, m_lastHeight);
            if (enforced != height) {
                gbLoading = true;
                // resize() takes the size without the frame, so only the difference is added: 1500
                // twips missing at 96 dpi add 100 pixels.
                resize(width(), this->height() + px(enforced - height));
                gbLoading = false;
                // Read back, because rounding or the window system may give another height than
                // the one asked for.
                height = tw(frameGeometry().height());
            }
            // m_lastHeight must still hold the height before this resize here; it is renewed at
            // the very end.
            const int y = mainlayout::splitterAfterResize(m_geo.imgHorzSplitter.top, m_lastHeight, height);
            const int x = m_geo.imgVertSplitter.left;
            SizePanes(x, y);
        });
    }
    m_lastHeight = height;
}

void frmMain::ToolbarPopupMenuSub_Click(int Index)
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [&] { gSettings.IconSize = qint16(Index); });
    if (Index < 0 || Index > 2)
        return;
    quiet(2, [&] {
        // Exactly one of the three size entries stays checked.
        for (int i = 0; i < 3; ++i)
            ToolbarPopupMenuSub[size_t(i)]->setChecked(i == Index);
        const int pixels = mainlayout::iconPixels(Index);
        BigToolBar->setIconSize(QSize(pixels, pixels));
        // Every plain button gets its picture again at the new size.
        for (QAction *a : BigToolBar->actions())
            if (!a->isSeparator())
                a->setIcon(icons::icon(a->property("iconName").toString()));
    });
    quiet(4, [this] {
        // Pending events run now, so that the toolbar has settled before the next step reads its
        // size hint.
        BigToolBar->adjustSize();
        vb::DoEvents();
    });
    quiet(5, [this] {
        m_geo.TopToolbar.height = mainlayout::stripHeightFor(tw(BigToolBar->sizeHint().height()));
        TopToolbar_Resize();
    });
}

void frmMain::TopToolbar_Resize()
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [this] {
        m_geo.TopToolbar.width = tw(centralWidget()->width());
        mainlayout::toolbarStripResized(m_geo, tw(BigToolBar->sizeHint().height()));
        // The logo's side comes from m_geo.Logo.height, so it is drawn after the strip's numbers
        // are renewed.
        showLogoPicture(m_logoPicture);
        applyGeometry();
    });
}

// Remembers the picture, so that TopToolbar_Resize can draw it again at another size. The side is
// never under 16 pixels: 300 twips at 96 dpi give 20, but 150 give 10 and are raised to 16.
void frmMain::showLogoPicture(int picture)
{
    m_logoPicture = picture;
    const int side = qMax(16, px(m_geo.Logo.height));
    Logo->setPixmap(logo::frame(picture, side));
}

// Handles the mouse for the splitters, toolbar, logo and site tree. Returning true keeps the event
// from the widget; what is not handled goes on to the base class.
bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
                       || type == QEvent::MouseMove || type == QEvent::MouseButtonDblClick;
    // Null for anything but a mouse event, so each use below first tests the event's type.
    auto *me = mouse ? static_cast<QMouseEvent *>(event) : nullptr;

    if (watched == imgHorzSplitter || watched == imgVertSplitter) {
        const bool horz = watched == imgHorzSplitter;
        // During a drag only this ghost bar moves; the panes and the grab strip stay put until the
        // button is released.
        QFrame *ghost = horz ? picHorzSplitter : picVertSplitter;
        mainlayout::Rect &grab = horz ? m_geo.imgHorzSplitter : m_geo.imgVertSplitter;
        mainlayout::Rect &bar = horz ? m_geo.picHorzSplitter : m_geo.picVertSplitter;
        if (type == QEvent::MouseButtonPress) {
            bar = horz ? mainlayout::horzGhostAtDragStart(grab) : mainlayout::vertGhostAtDragStart(grab);
            place(ghost, horz ? mainlayout::Rect{bar.left, bar.top, bar.width, 75}
                              : mainlayout::Rect{bar.left, bar.top, qMax(bar.width, 45), bar.height});
            ghost->show();
            ghost->raise();
            // Moves and releases count only after a press on a splitter.
            mbMoving = true;
            return true;
        }
        if (type == QEvent::MouseMove && mbMoving) {
            // The mouse's place within the grab area, as the layout counts it.
            const QPoint p = me->position().toPoint();
            if (horz) {
                bar.top = mainlayout::dragSplitterY(grab.top + tw(p.y()) - 25, windowHeightTwips());
                place(ghost, {bar.left, bar.top, bar.width, 75});
            } else {
                // The grab strip does not move during the drag, so the mouse is always measured
                // from the same edge: left 3000 and a mouse 150 twips in give 3000 + 150 - 45 =
                // 3105, which dragSplitterX then turns into the bar's place.
                bar.left = mainlayout::dragSplitterX(grab.left + tw(p.x()) - 45, windowWidthTwips());
                place(ghost, {bar.left, bar.top, qMax(bar.width, 45), bar.height});
            }
            return true;
        }
        if (type == QEvent::MouseButtonRelease && mbMoving) {
            SizePanes(m_geo.picVertSplitter.left, m_geo.picHorzSplitter.top);
            ghost->hide();
            mbMoving = false;
            return true;
        }
        return false;
    }
    if ((watched == BigToolBar || watched == TopToolbarFrame) && type == QEvent::MouseButtonRelease
        && me->button() == Qt::RightButton) {
        ToolbarPopupMenu->popup(me->globalPosition().toPoint());
        return true;
    }
    if (watched == Logo && type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) {
        Logo_Click();
        return true;
    }
    // Mouse events reach the tree's viewport and keys reach the tree itself, so both are watched.
    if (watched == SiteList->viewport() || watched == SiteList) {
        const bool key = type == QEvent::KeyPress;
        // While a run works through its links it makes each link's site
        // current itself; a click in the tree would change the test rules
        // it reads, so the tree takes no input then.
        if ((mouse || key) && m_busy->running())
            return true;
        if (mouse && me->button() == Qt::RightButton) {
            // A right click never moves the selection away from the current
            // site; it only opens the Sites menu over the tree.
            if (type == QEvent::MouseButtonRelease) {
                // These two entries show only when the menu opens from the tree. exec() returns
                // once the menu has closed, so they can be hidden again right after it.
                SitesMenuElement[6]->setVisible(true);
                SitesMenuElement[7]->setVisible(true);
                SitesMenu->exec(me->globalPosition().toPoint());
                SitesMenuElement[6]->setVisible(false);
                SitesMenuElement[7]->setVisible(false);
            }
            return true;
        }
        // The flag must outlast the tree's own handling of the release, which comes after this
        // filter. The zero timer clears it once that event is done.
        if (type == QEvent::MouseButtonPress)
            m_mouseOnTree = true;
        else if (type == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, [this] { m_mouseOnTree = false; });
    }
    return QMainWindow::eventFilter(watched, event);
}
