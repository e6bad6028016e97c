// The link pane: the link view of the current site, its status tabs and
// sorting, the link grid's columns, rows and events, and the column layout.
#include "mainwindow/frmMain.h"

#include "core/clsDAO.h"
#include "core/modPairweave.h"
#include "core/Trap.h"
#include "mainwindow/LinkGridLayout.h"
#include "mainwindow/LinkIcons.h"
#include "mainwindow/LinkViewState.h"
#include "mainwindow/frmCustomizeGrid.h"
#include "platform/grid/DataGrid.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Variant.h"
#include "platform/settings/SettingsStore.h"
#include "records/Records.h"
#include "records/clsLinks.h"
#include "records/frmLinks.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>

namespace {
const QString kModule = QStringLiteral("frmMain");

// One tab of the strip. The icon is a name that addTab hands to icons::icon.
struct TabDesign {
    const char *caption;
    const char *tip;
    const char *icon;
};
// Tab index = status filter + 2 (1-based, as the strip counts them).
const TabDesign kTabs[] = {
    {"", "Show all links for selected site", "status-all"},
    {"Offer", "Show links in Offer status", "status-offer"},
    {"In-Process", "Show links in Pending status", "status-pending"},
    {"Active", "Show links in Active status", "status-active"},
    {"Broken", "Show links in Broken status", "status-broken"},
    {"Inactive", "Show links in Inactive status", "status-inactive"},
    {"Declined", "Show links in Declined status", "status-declined"},
};

// The position in this list is the sort code that LinkMenuElementSub_Click passes on, with one
// exception: item 12, "by Category", stands for code 20. Item 13 is the separator, and item 14 is
// the natural order. Moving an entry changes which sort it starts.
const char *kSortItems[] = {"by Email Queue", "by Test Queue", "by Website Title", "by Website Description",
                            "by Home Page", "by Link Page", "by Image File", "by Webmaster", "by E-mail Address",
                            "by Offers", "by Status", "by Results", "by Category", "-", "Natural Order [No Sort]"};

// Takes the 1-based tab number, so tab 1 reads kTabs[0]. It appends at the end of the strip, so
// tabs must be added in ascending order for the strip index to stay tab - 1.
void addTab(QTabBar *bar, int tab)
{
    const TabDesign &t = kTabs[tab - 1];
    const int i = bar->addTab(icons::icon(QString::fromLatin1(t.icon)), QString::fromLatin1(t.caption));
    bar->setTabToolTip(i, QString::fromLatin1(t.tip));
    // The first tab has an empty caption and shows only its icon, so it needs a spoken name of its
    // own.
    bar->setAccessibleTabName(i, tab == 1 ? QStringLiteral("All links") : QString::fromLatin1(t.caption));
}

// Turns a Null field into an empty string, so a grid cell or list item gets plain text either way.
QString text(const vb::Variant &v) { return v.isNull() ? QString() : v.toString(); }
} // namespace

// Runs once to fill the tab strip, create the grid and connect its events. The tabs are added
// before the signals are connected, because Qt makes the first added tab current and would
// otherwise report that as a change.
void frmMain::buildLinkGrid()
{
    for (int tab = 1; tab <= 7; ++tab)
        addTab(LinksTab, tab);
    // A click on the tab that is already current raises tabBarClicked but not currentChanged; a
    // move by keyboard raises only currentChanged. Both are connected, and when one click raises
    // both, LinksTab_Click drops the second because the filter already matches.
    connect(LinksTab, &QTabBar::tabBarClicked, this, [this](int index) { LinksTab_Click(index + 1); });
    connect(LinksTab, &QTabBar::currentChanged, this, [this](int index) {
        // Qt reports -1 when the strip has no current tab.
        if (index >= 0)
            LinksTab_Click(index + 1);
    });
    connect(HideInactiveDeclined, &QCheckBox::toggled, this, &frmMain::HideInactiveDeclined_Click);

    gridLinkList = new grid::DataGrid(TopRightPane);
    gridLinkList->setObjectName(QStringLiteral("gridLinkList"));
    gridLinkList->setAccessibleName(QStringLiteral("Reciprocal Links"));
    for (const linkgrid::ColumnDesign &c : linkgrid::columns()) {
        // Every column is added, also those whose key is a hidden one. A hidden column still holds
        // its cell values, so code can read them by index although the user doesn't see them.
        grid::Column &col = gridLinkList->addColumn(QString::fromUtf8(c.caption), QString::fromLatin1(c.key), c.width);
        if (linkgrid::isHiddenKey(col.key()))
            col.setVisible(false);
    }
    const char *styleSets[] = {"Pending", "Unknown", "YellowFlag", "Broken", "Checked", "Offer", "YellowBall",
                               "GreenBall", "ActiveRow", "Active", "RedBall", "Inactive", "Notes", "Declined",
                               "ActiveRowWithoutFocus"};
    // The two active-row sets carry colours, and the others carry a picture.
    // gridLinkList_RowLoaded picks picture sets by name, so a name changed here must change there
    // and in the style functions too.
    for (const char *name : styleSets) {
        grid::StyleSet s;
        s.name = QString::fromLatin1(name);
        if (s.name == QLatin1String("ActiveRow")) {
            s.foreColor = palette().color(QPalette::HighlightedText);
            s.backColor = palette().color(QPalette::Highlight);
        } else if (s.name == QLatin1String("ActiveRowWithoutFocus")) {
            s.foreColor = Qt::black;
            s.backColor = QColor(0xC0, 0xC0, 0xC0);
        } else {
            s.picture = linkicons::forStyleSet(s.name);
        }
        gridLinkList->addStyleSet(s);
    }
    // The grid starts without focus; gridLinkList_GotFocus switches to "ActiveRow" and
    // gridLinkList_LostFocus switches back.
    gridLinkList->setActiveRowStyleSet(QStringLiteral("ActiveRowWithoutFocus"));
    gridLinkList->setSelectType(grid::SelectMultiRow);
    // Tab leaves the grid for the next control, as from every other control
    // of the window; the arrow keys move between cells.
    gridLinkList->view()->setTabKeyNavigation(false);
    // The status and results cells show only a picture; a screen reader
    // reads the status's name and the result as the link sheet gives it.
    gridLinkList->model()->setAccessibleText(linkgrid::colStatus, [](const QVector<QVariant> &row) {
        // QVector::value gives an empty variant when the row is too short, which reads as 0. The
        // range check returns no text for a status outside gsStatusNames.
        const int status = row.value(linkgrid::colStatusValue).toInt();
        return status >= 0 && status < int(gsStatusNames.size()) ? gsStatusNames[size_t(status)] : QString();
    });
    gridLinkList->model()->setAccessibleText(linkgrid::colResults, [](const QVector<QVariant> &row) {
        return frmLinks::resultsText(row.value(linkgrid::colResultsValue).toInt());
    });
    connect(gridLinkList, &grid::DataGrid::unboundReadData, this, &frmMain::gridLinkList_UnboundReadData);
    connect(gridLinkList, &grid::DataGrid::rowLoaded, this, &frmMain::gridLinkList_RowLoaded);
    // The double-click event brings no position, so the last press is kept here for the hit test
    // in gridLinkList_DblClick.
    connect(gridLinkList, &grid::DataGrid::mouseDown, this, [this](int, int, float x, float y) {
        GridMouseX = x;
        GridMouseY = y;
    });
    connect(gridLinkList, &grid::DataGrid::dblClick, this, &frmMain::gridLinkList_DblClick);
    connect(gridLinkList, &grid::DataGrid::keyDown, this, &frmMain::gridLinkList_KeyDown);
    connect(gridLinkList, &grid::DataGrid::mouseUp, this, &frmMain::gridLinkList_MouseUp);
    connect(gridLinkList, &grid::DataGrid::headClick, this, &frmMain::gridLinkList_HeadClick);
    connect(gridLinkList, &grid::DataGrid::rowColChange, this, [this] { gridLinkList_RowColChange(); });
    connect(gridLinkList, &grid::DataGrid::gotFocus, this, &frmMain::gridLinkList_GotFocus);
    connect(gridLinkList, &grid::DataGrid::lostFocus, this, &frmMain::gridLinkList_LostFocus);
}

// Fills the link menu and its sort submenu. The position of an entry is its command number:
// LinkMenuElement_Click(1) is "Edit", and the grid's key and double-click handlers use the same
// numbers. Inserting an entry in the middle shifts the numbers after it.
void frmMain::buildLinkMenu()
{
    const char *links[] = {"&New...", "&Edit...", "&Delete", "-", "Select &All", "-", "Set E&mail", "Set for &Test",
                           "Set M&ultiple Tests", "&Change Status", "-", "&Sort Links", "-",
                           "Customize Link &List...", "-", "<Ca&ncel>"};
    for (int i = 0; i < 16; ++i) {
        QAction *a = nullptr;
        // Entry 11 is "Sort Links". It opens a submenu and has no command of its own, so its slot
        // in LinkMenuElement holds the submenu's action.
        if (i == 11) {
            QMenu *sort = LinkMenu->addMenu(QString::fromLatin1(links[i]));
            sort->setObjectName(QStringLiteral("SortLinksMenu"));
            a = sort->menuAction();
            for (int k = 0; k < 15; ++k) {
                QAction *s = qstrcmp(kSortItems[k], "-") == 0 ? sort->addSeparator()
                                                              : sort->addAction(QString::fromLatin1(kSortItems[k]));
                s->setObjectName(QStringLiteral("LinkMenuElementSub_%1").arg(k));
                s->setCheckable(!s->isSeparator());
                connect(s, &QAction::triggered, this, [this, k, s](bool checked) {
                    // The menu has already moved the mark on the item; only
                    // a sort that is applied moves it.
                    s->setChecked(!checked);
                    // If the sort goes through, finishSort sets the mark again. If the column is
                    // already sorted, SortLinkGrid returns early and the mark stays where it was.
                    LinkMenuElementSub_Click(k);
                });
                LinkMenuElementSub[size_t(k)] = s;
            }
        } else if (qstrcmp(links[i], "-") == 0) {
            a = LinkMenu->addSeparator();
        } else {
            a = LinkMenu->addAction(QString::fromLatin1(links[i]));
            connect(a, &QAction::triggered, this, [this, i] { LinkMenuElement_Click(i); });
        }
        a->setObjectName(QStringLiteral("LinkMenuElement_%1").arg(i));
        LinkMenuElement[size_t(i)] = a;
    }
    // The last separator and "Cancel" appear only while gridLinkList_MouseUp shows the menu as a
    // popup.
    LinkMenuElement[14]->setVisible(false);
    LinkMenuElement[15]->setVisible(false);
}

// ---- the view --------------------------------------------------------

void frmMain::openLinkView(bool sorted)
{
    // The window is a low and a high status made from the filter and the hide box, so both must
    // have their new values before this call.
    const StatusWindow w = statusWindowFor(giStatusFilter, HideInactiveDeclined->isChecked());
    qdfLinkList.Parameters(QStringLiteral("Site")).setValue(gsCurrentSite);
    qdfLinkList.Parameters(QStringLiteral("StatusLow")).setValue(w.low);
    qdfLinkList.Parameters(QStringLiteral("StatusHigh")).setValue(w.high);
    // A view that is sorted straight away is opened sorted: the rows and
    // their order are what the sort that follows would give, for one
    // opening instead of two.
    QString field;
    if (sorted) {
        // Code 13 sorts as 14, the natural order.
        const qint16 code = giSortColumn;
        if (code == 13)
            giSortColumn = 14;
        field = SortFieldName();
        giSortColumn = code;
    }
    // An empty sort field opens the query without an added sort.
    dao::Recordset view = field.isEmpty() ? qdfLinkList.OpenRecordset(dao::dbOpenDynaset)
                                          : qdfLinkList.OpenRecordset(dao::dbOpenDynaset, field);
    // The old view is closed only after the new one has opened. If OpenRecordset throws,
    // rsLinkList is still the old, open view.
    if (rsLinkList.isOpen())
        rsLinkList.Close();
    rsLinkList = view;
}

// Brings the grid in line with a view that has just been opened. Pass true only after
// openLinkView(true): the rows are then taken as sorted, and only the bookkeeping in finishSort
// runs.
void frmMain::reSortLinkView(bool alreadySorted)
{
    // Without this reset SortLinkGrid would see the same code as last time and return, leaving the
    // new view unsorted and the grid unbound.
    LastSortColumn = -1;
    if (rsLinkList.isOpen() && rsLinkList.RecordCount() > 0) {
        if (alreadySorted)
            finishSort(giSortColumn);
        else
            SortLinkGrid(giSortColumn);
    } else {
        // With no rows there is nothing to sort, but the grid must still drop its old rows and the
        // count label must show 0.
        rebindLinkGrid();
    }
}

void frmMain::reopenLinkView()
{
    openLinkView(true);
    reSortLinkView(true);
}

// The strip shows the tab of the current filter; when the hide box has taken
// that tab away the filter stays, and so does the view, so no tab is shown
// as chosen until the user picks one.
void frmMain::showFilterTab()
{
    // Filter -1 (all) is index 0 and filter 5 (Declined) is index 6. With the hide box ticked only
    // five tabs remain, so filter 4 gives index 5, which is past the end.
    const int index = giStatusFilter + 1;
    const bool gone = index < 0 || index >= LinksTab->count();
    if (!gone && LinksTab->currentIndex() != index) {
        // The old value is put back instead of false, because HideInactiveDeclined_Click calls
        // this with the flag already set and still needs it afterwards.
        const bool changing = m_tabsChanging;
        m_tabsChanging = true;
        LinksTab->setCurrentIndex(index);
        m_tabsChanging = changing;
    }
    LinksTab->setNoTabShown(gone);
}

// Takes the 1-based tab number and makes it the status filter: tab 1 gives -1 for all links, tab 4
// gives 2 for Active. Nothing happens during loading, while code is changing the tabs, or when the
// filter is already the chosen one.
void frmMain::LinksTab_Click(int tab)
{
    if (gbLoading || m_tabsChanging || tab < 1)
        return;
    const qint16 filter = qint16(tab - 2);
    if (filter == giStatusFilter)
        return;
    // With no site or no open view only the filter is kept; the next openLinkView reads it.
    if (gsCurrentSite.isEmpty() || !rsLinkList.isOpen()) {
        giStatusFilter = filter;
        return;
    }
    // A failure while reopening reports and keeps the view it had.
    core::Trap trap(kModule, QStringLiteral("LinksTab_Click"));
    trap(1, [&] {
        // Set first, because showFilterTab and openLinkView both read it.
        giStatusFilter = filter;
        showFilterTab();
        openLinkView(true);
    });
    trap(2, [&] { reSortLinkView(true); });
}

// Adds or removes the Inactive and Declined tabs, then reopens the view, whose status window
// depends on the box, and stores the setting.
void frmMain::HideInactiveDeclined_Click()
{
    core::Trap trap(kModule, QStringLiteral("HideInactiveDeclined_Click"));
    trap(1, [&] {
        // The two tabs go and come without raising a tab click; the filter
        // stays as it was, also when it pointed at a tab just removed.
        m_tabsChanging = true;
        // Clears the flag however the step ends. If an exception left it set, LinksTab_Click would
        // ignore every later click.
        struct Done {
            bool &flag;
            ~Done() { flag = false; }
        } done{m_tabsChanging};
        // The count tells which state the strip is in, so a call that finds it already right adds
        // and removes nothing.
        const int n = LinksTab->count();
        if (!HideInactiveDeclined->isChecked()) {
            if (n == 5) {
                addTab(LinksTab, 6);
                addTab(LinksTab, 7);
            }
        } else if (n == 7) {
            // The last tab goes first. Both indexes come from the old count of 7, so 6 and then 5
            // are removed and neither shifts the other.
            LinksTab->removeTab(n - 1);
            LinksTab->removeTab(n - 2);
        }
        showFilterTab();
    });
    // While the window is loading only the tabs are adjusted; the view isn't reopened and the
    // setting isn't written.
    if (gbLoading || trap.leaving())
        return;
    if (!gsCurrentSite.isEmpty() && rsLinkList.isOpen()) {
        trap(2, [&] { openLinkView(true); });
        trap(3, [&] { reSortLinkView(true); });
    }
    trap(4, [&] { gSettings.HideInactiveDeclined = HideInactiveDeclined->isChecked() ? 1 : 0; });
}

// Unmarks the whole submenu before one item is marked. The null test covers slots that have no
// action yet.
void frmMain::ClearSortMenuChecks()
{
    for (QAction *a : LinkMenuElementSub)
        if (a)
            a->setChecked(false);
}

void frmMain::LinkMenuElementSub_Click(int Index)
{
    core::Trap quiet = core::Trap::quiet();
    // Item 12 becomes code 20; finishSort turns 20 back into item 12 when it sets the mark.
    const qint16 code = Index == 12 ? 20 : qint16(Index);
    quiet(1, [&] {
        // An empty view is passed over in silence here, where SortLinkGrid itself would show a
        // message.
        if (rsLinkList.isOpen() && rsLinkList.RecordCount() > 0)
            SortLinkGrid(code);
    });
}

// Sorts the open view by a sort code: it sets the sort on a clone, opens a new recordset from that
// clone, puts it in place of rsLinkList and leaves the rest to finishSort. A repeated code returns
// at once, so choosing the same column again doesn't reverse the order.
void frmMain::SortLinkGrid(qint16 code)
{
    if (!rsLinkList.isOpen() || rsLinkList.RecordCount() == 0) {
        vb::MsgBox(QStringLiteral("There are no links available."), vb::vbInformation);
        return;
    }
    if (code == LastSortColumn)
        return;
    core::Trap trap(kModule, QStringLiteral("SortLinkGrid"));
    dao::Recordset clone;
    trap(3, [&] { ClearSortMenuChecks(); });
    trap(4, [&] { clone = rsLinkList.Clone(); });
    // Must come before SortFieldName, which works from giSortColumn. Code 13 is the separator's
    // position and counts as 14, the natural order.
    trap(5, [&] { giSortColumn = code == 13 ? 14 : code; });
    trap(6, [&] {
        const QString field = SortFieldName();
        // In DAO a Sort setting doesn't reorder the recordset it is set on; it applies to a
        // recordset opened from that one afterwards.
        clone.setSort(field);
    });
    trap(8, [&] {
        // The sorted recordset is opened before the old one is closed, so a failure to open leaves
        // rsLinkList usable.
        dao::Recordset sorted = clone.OpenRecordset(dao::dbOpenDynaset);
        rsLinkList.Close();
        rsLinkList = sorted;
    });
    // After a failure LastSortColumn keeps its old value, so choosing the same column again tries
    // the sort once more.
    if (!trap.leaving())
        finishSort(code);
    // Runs after success and failure alike. An error while closing the clone must not hide the
    // outcome of the sort.
    core::ignoreErrors([&] {
        if (clone.isOpen())
            clone.Close();
    });
}

// The part of a sort that follows once rsLinkList is in order: it records the code, rebinds the
// grid and marks the menu item. It reports under the name SortLinkGrid, and its step numbers fit
// between those used there.
void frmMain::finishSort(qint16 code)
{
    core::Trap trap(kModule, QStringLiteral("SortLinkGrid"));
    trap(5, [&] { giSortColumn = code == 13 ? 14 : code; });
    trap(7, [&] { LastSortColumn = code; });
    trap(9, [&] { rebindLinkGrid(); });
    trap(10, [&] {
        ClearSortMenuChecks();
        // Code 20 marks item 12, and the other codes mark the item with their own number. A code
        // outside the array marks nothing.
        const int item = code == 20 ? 12 : code;
        if (item >= 0 && item < int(LinkMenuElementSub.size()) && LinkMenuElementSub[size_t(item)])
            LinkMenuElementSub[size_t(item)]->setChecked(true);
    });
}

// Fills lstCategory with the current site's categories. gridLinkList_UnboundReadData takes its
// category names from this list, so the list must be loaded before the grid reads its rows, or the
// names come out empty or belong to another site.
void frmMain::LoadCategories()
{
    core::Trap trap(kModule, QStringLiteral("LoadCategories"));
    trap(1, [&] {
        dao::QueryDef q = gDB.QueryDefs(QStringLiteral("qryCategories"));
        q.Parameters(QStringLiteral("Site")).setValue(gsCurrentSite);
        dao::Recordset rs = q.OpenRecordset(dao::dbOpenDynaset);
        dao::Recordset clone = rs.Clone();
        lstCategory->clear();
        if (clone.RecordCount() > 0)
            for (clone.MoveFirst(); !clone.Eof(); clone.MoveNext()) {
                auto *item = new QListWidgetItem(text(clone.value(QStringLiteral("Category"))), lstCategory);
                // The ID travels with the item, because links refer to a category by ID and the
                // list shows only its text.
                item->setData(Qt::UserRole, clone.value(QStringLiteral("ID")).toInt());
            }
        clone.Close();
        q.Close();
        rs.Close();
    });
    // The program shuts down only when a step failed and the answer given was 2.
    if (trap.leaving() && trap.answer() == 2)
        ShutdownProgram(true);
}

int frmMain::linkGridRowCount() const
{
    return gridLinkList->rowCount();
}

// Makes the grid read its rows again from rsLinkList, through gridLinkList_UnboundReadData. It
// must run after each change of rsLinkList, since the bookmarks the grid holds come from the
// recordset it last read.
void frmMain::rebindLinkGrid()
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [this] {
        if (rsLinkList.isOpen())
            gridLinkList->rebind(rsLinkList.RecordCount());
        else
            gridLinkList->rebind(0);
    });
    // The rebind makes its first row current without the grid's row-change
    // event: the current link follows it as it follows every other move.
    quiet(2, [this] { gridLinkList_RowColChange(); });
    quiet(3, [this] {
        // Set after the rebind, so the count is that of the new rows.
        lblLinksInView->setText(QStringLiteral("[ %1 link(s) in current view ]").arg(linkGridRowCount()));
        lblLinksInView->setAccessibleName(lblLinksInView->text());
    });
}

// Reads the ID from the current row of the grid, where it is kept as text. It needs a current row,
// so gridLinkList_DblClick and gridLinkList_RowColChange check the row count first.
qint32 frmMain::currentGridLinkID() const
{
    return vb::CLng(gridLinkList->column(linkgrid::colLinkID).value());
}

// Makes the link with this ID the current and only selected row. If the view is empty or the link
// isn't in it, for instance because the status filter leaves it out, the grid stays as it is.
void frmMain::selectGridLink(qint32 id)
{
    if (!rsLinkList.isOpen() || rsLinkList.RecordCount() == 0)
        return;
    rsLinkList.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), id));
    if (rsLinkList.NoMatch())
        return;
    // The grid got its row bookmarks from this same recordset, so the bookmark found here also
    // names the grid's row.
    const QByteArray mark = rsLinkList.Bookmark();
    gridLinkList->setBookmark(mark);
    // The link being worked on is the one selected row: selections never
    // pile up over a run.
    gridLinkList->clearSelected();
    gridLinkList->addSelected(gridLinkList->bookmark());
}

// Shows a link that may belong to another site. The site comes first, because selectGridLink
// searches only the view that is open now.
void frmMain::HighLightLink(const QString &sSiteID, qint32 lLinkID)
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [&] {
        QTreeWidgetItem *sel = selectedNode();
        if (SiteList->topLevelItemCount() > 0 && (!sel || sel->text(0) != sSiteID)) {
            if (QTreeWidgetItem *node = nodeByKey(sSiteID))
                selectNode(node);
            if (QTreeWidgetItem *now = selectedNode())
                SelectSite(now->text(0));
        }
    });
    quiet(2, [&] { selectGridLink(lLinkID); });
}

void frmMain::cLinks_RecordChanged(qint32 ID)
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [&] { selectGridLink(ID); });
}

void frmMain::cLinks_NewRecord()
{
    core::Trap quiet = core::Trap::quiet();
    // The rebind moves the current link to the view's first row.
    const qint32 saved = glCurrentLinkID;
    quiet(1, [&] { openLinkView(true); });
    quiet(2, [&] { reSortLinkView(true); });
    quiet(3, [&] { gridLinkList->setRedraw(false); });
    quiet(4, [&] { highlightNewLink(saved); });
    // Outside the quiet steps, so painting comes back on even if one of them fails.
    gridLinkList->setRedraw(true);
    vb::DoEvents();
}

// Moves the grid to the link and leaves the selection alone, unlike selectGridLink. The search
// object is created on first use and kept.
void frmMain::highlightNewLink(qint32 id)
{
    if (!objDAO)
        objDAO = std::make_unique<clsDAO>();
    if (objDAO->Search(rsLinkList, dao::Criterion::equals(QStringLiteral("ID"), id)))
        gridLinkList->setBookmark(rsLinkList.Bookmark());
}

// ---- the grid's events -------------------------------------------------

void frmMain::gridLinkList_UnboundReadData(grid::RowBuffer &RowBuf, const QByteArray &StartLocation, bool ReadPriorRows)
{
    core::Trap trap(kModule, QStringLiteral("gridLinkList_UnboundReadData"));
    int rows = 0;
    if (!rsLinkList.isOpen() || rsLinkList.RecordCount() == 0) {
        RowBuf.setRowsRead(0);
        return;
    }
    trap(1, [&] {
        // An empty start means from the end of the view being read: the first row forwards, the
        // last row backwards. Otherwise reading begins next to the start row, which isn't
        // repeated: with rows A, B, C and start B, forwards gives C and backwards gives A.
        if (StartLocation.isEmpty()) {
            if (ReadPriorRows)
                rsLinkList.MoveLast();
            else
                rsLinkList.MoveFirst();
        } else {
            rsLinkList.setBookmark(StartLocation);
            if (ReadPriorRows)
                rsLinkList.MovePrevious();
            else
                rsLinkList.MoveNext();
        }
    });
    if (trap.leaving()) {
        RowBuf.setRowsRead(0);
        return;
    }
    trap(2, [&] {
        using namespace linkgrid;
        // The view's columns by position, looked up once per read.
        const auto col = [this](const char *name) { return rsLinkList.Fields(QLatin1String(name)); };
        const dao::FieldValue fEmailQueue = col("EmailQueue"), fTestQueue = col("TestQueue"), fTitle = col("Title"),
                              fDescription = col("Description"), fHomePage = col("HomePage"),
                              fLinkPage = col("LinkPage"), fImageFile = col("ImageFile"), fFullName = col("FullName"),
                              fEmail = col("Email"), fStatus = col("Status"), fOffers = col("Offers"),
                              fSiteName = col("SiteName"), fID = col("ID"), fComments = col("Comments"),
                              fResults = col("Results"), fCategoryID = col("CategoryID");
        const int categories = lstCategory->count();
        for (int i = 0; i < RowBuf.requestedRows(); ++i) {
            // The view can end before the block is full; the rows counted so far are then
            // reported.
            if (rsLinkList.Bof() || rsLinkList.Eof())
                break;
            // Both queue values go in as they are, Null included; gridLinkList_RowLoaded deals
            // with Null when it picks the pictures.
            RowBuf.setValue(i, colEmailQueueValue, fEmailQueue.Value());
            RowBuf.setValue(i, colTestQueueValue, fTestQueue.Value());
            RowBuf.setValue(i, colTitle, text(fTitle.Value()));
            RowBuf.setValue(i, colDescription, text(fDescription.Value()));
            RowBuf.setValue(i, colHomePage, text(fHomePage.Value()));
            RowBuf.setValue(i, colLinkPage, text(fLinkPage.Value()));
            RowBuf.setValue(i, colImageFile, text(fImageFile.Value()));
            RowBuf.setValue(i, colFullName, text(fFullName.Value()));
            RowBuf.setValue(i, colEmail, text(fEmail.Value()));
            const vb::Variant status = fStatus.Value();
            // A Null status counts as 0, which statusStyle shows as Offer.
            RowBuf.setValue(i, colStatusValue, status.isNull() ? 0 : status.toInt());
            const vb::Variant offers = fOffers.Value();
            RowBuf.setValue(i, colOffers, offers.isNull() ? 0 : offers.toInt());
            RowBuf.setValue(i, colSiteName, text(fSiteName.Value()));
            RowBuf.setValue(i, colLinkID, text(fID.Value()));
            const vb::Variant comments = fComments.Value();
            // Only whether there is a comment is stored; gridLinkList_RowLoaded picks the notes
            // style from it.
            RowBuf.setValue(i, colCommentsValue, !comments.isNull() && !comments.toString().isEmpty());
            RowBuf.setValue(i, colResultsValue, text(fResults.Value()));
            const vb::Variant category = fCategoryID.Value();
            QString name;
            // The name is looked up by ID in lstCategory. A link without a category, or with one
            // that isn't in the list, gets an empty cell.
            if (!category.isNull()) {
                const int id = category.toInt();
                for (int k = 0; k < categories; ++k)
                    if (lstCategory->item(k)->data(Qt::UserRole).toInt() == id) {
                        name = lstCategory->item(k)->text();
                        break;
                    }
            }
            RowBuf.setValue(i, colCategory, name);
            RowBuf.setBookmark(i, rsLinkList.Bookmark());
            if (ReadPriorRows)
                rsLinkList.MovePrevious();
            else
                rsLinkList.MoveNext();
            // Counted last, so a row that fails halfway isn't reported as read.
            ++rows;
        }
    });
    RowBuf.setRowsRead(rows);
}

// Picks the style set for the email queue cell. An empty name is set on the cell, while "?" tells
// the caller not to set anything; a Null queue, which doesn't read as 0, 1 or 2, ends up there.
QString frmMain::emailQueueStyle(const QString &value)
{
    if (value == QLatin1String("0"))
        return QString();
    if (value == QLatin1String("1"))
        return QStringLiteral("Checked");
    if (value == QLatin1String("2"))
        return QStringLiteral("YellowFlag");
    return QStringLiteral("?");
}

// The position in the list is the status number: "3" gives Broken. Text of another length, such as
// "12" or "-1", and other characters give an empty name.
QString frmMain::statusStyle(const QString &value)
{
    // Asked for every row that comes into the grid: one digit, no number
    // texts built for the comparison.
    static const QString names[] = {QStringLiteral("Offer"), QStringLiteral("Pending"), QStringLiteral("Active"),
                                    QStringLiteral("Broken"), QStringLiteral("Inactive"), QStringLiteral("Declined")};
    if (value.size() == 1 && value[0] >= u'0' && value[0] <= u'5')
        return names[value[0].unicode() - u'0'];
    return QString();
}

// Picks the results picture: "1" gives GreenBall, "45" gives RedBall, and "300" gives YellowBall,
// since 256 and above are tested before the range from 2 to 256. For 2 the "?" leaves the cell
// alone. Blank, zero, negative and unreadable values get no picture.
QString frmMain::resultsStyle(const QString &value)
{
    // Results are mostly a short whole number: read it digit by digit and
    // leave anything else to the full number parse.
    double n = 0;
    bool digits = !value.isEmpty() && value.size() <= 9;
    int whole = 0;
    for (const QChar ch : value) {
        if (ch < u'0' || ch > u'9') {
            digits = false;
            break;
        }
        whole = whole * 10 + (ch.unicode() - u'0');
    }
    if (digits)
        n = whole;
    else
        n = value.trimmed().isEmpty() ? 0 : value.toDouble();
    if (n == 1)
        return QStringLiteral("GreenBall");
    if (n == 2)
        return QStringLiteral("?");
    if (n >= 256)
        return QStringLiteral("YellowBall");
    if (n > 2 && n < 256)
        return QStringLiteral("RedBall");
    return QString();
}

// Sets the pictures of a row just loaded. The picture columns hold no value of their own; each one
// is derived from a separate value column of the same row, found through the row's bookmark.
void frmMain::gridLinkList_RowLoaded(const grid::Bookmark &Bookmark)
{
    using namespace linkgrid;
    core::Trap quiet = core::Trap::quiet();
    grid::DataGrid &g = *gridLinkList;
    quiet(1, [&] {
        // "?" leaves the cell's style set as it is.
        const QString queue = emailQueueStyle(g.column(colEmailQueueValue).cellText(Bookmark));
        if (queue != QLatin1String("?"))
            g.column(colEmailQueue).setCellStyleSet(queue);
    });
    // Each cell in a step of its own: a value one of them cannot read costs
    // that cell only. A test queue that is not true (Null too) is not queued.
    quiet(2, [&] {
        g.column(colTestQueue).setCellStyleSet(
            vb::CBool(NullToDefaultBool(g.column(colTestQueueValue).cellValue(Bookmark))) ? QStringLiteral("Checked")
                                                                                          : QString());
    });
    quiet(3, [&] {
        g.column(colNotes).setCellStyleSet(g.column(colCommentsValue).cellValue(Bookmark).toBool()
                                               ? QStringLiteral("Notes")
                                               : QStringLiteral("NoNotes"));
    });
    quiet(4, [&] {
        const QString results = resultsStyle(g.column(colResultsValue).cellText(Bookmark));
        if (results != QLatin1String("?"))
            g.column(colResults).setCellStyleSet(results);
    });
    quiet(5, [&] {
        g.column(colStatus).setCellStyleSet(statusStyle(g.column(colStatusValue).cellText(Bookmark)));
    });
}

void frmMain::gridLinkList_DblClick()
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [&] {
        // Only a double-click on a data cell opens the link; one on a heading, for example, does
        // nothing.
        if (gridLinkList->hitTest(GridMouseX, GridMouseY) != grid::HitDataCell)
            return;
        // The current link is set before the edit command runs, so the command works on the row
        // that was clicked.
        if (gridLinkList->rowCount() > 0)
            glCurrentLinkID = currentGridLinkID();
        LinkMenuElement_Click(1);
    });
}

// Insert (45) starts a new link, Enter (13) edits, and Delete (46) deletes, through the same
// commands as the menu.
void frmMain::gridLinkList_KeyDown(int KeyCode, int)
{
    switch (KeyCode) {
    case 45: LinkMenuElement_Click(0); break;
    case 13: LinkMenuElement_Click(1); break;
    case 46: LinkMenuElement_Click(2); break;
    default: break;
    }
}

void frmMain::gridLinkList_MouseUp(int Button, int, float, float)
{
    if (Button != grid::vbRightButton)
        return;
    LinkMenuElement[14]->setVisible(true);
    LinkMenuElement[15]->setVisible(true);
    // exec returns only when the popup has closed, so the two extra entries are visible just for
    // that time.
    LinkMenu->exec(QCursor::pos());
    LinkMenuElement[14]->setVisible(false);
    LinkMenuElement[15]->setVisible(false);
}

void frmMain::gridLinkList_HeadClick(int ColIndex)
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [&] {
        // The column's index serves as the sort code, so the grid's column order and the codes
        // have to agree. An empty view is passed over without a message.
        if (rsLinkList.isOpen() && rsLinkList.RecordCount() > 0)
            SortLinkGrid(qint16(ColIndex));
    });
}

// Keeps glCurrentLinkID equal to the grid's current row. When the grid is empty the old value
// stays.
void frmMain::gridLinkList_RowColChange()
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [&] {
        if (gridLinkList->rowCount() > 0)
            glCurrentLinkID = currentGridLinkID();
    });
}

void frmMain::gridLinkList_GotFocus(Qt::FocusReason reason)
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [&] {
        gridLinkList->setRedraw(false);
        gridLinkList->setActiveRowStyleSet(QStringLiteral("ActiveRow"));
        // Only a focus the user brought clears the selection; a dialog
        // closing over the grid leaves the chosen rows alone.
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            gridLinkList->clearSelected();
    });
    // Outside the step, so the grid paints again even if the step failed.
    gridLinkList->setRedraw(true);
}

void frmMain::gridLinkList_LostFocus(Qt::FocusReason)
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [&] {
        // With several rows selected the focused look stays. This return leaves only the step;
        // painting is still switched back on below.
        if (gridLinkList->selectedCount() > 1)
            return;
        gridLinkList->setRedraw(false);
        gridLinkList->setActiveRowStyleSet(QStringLiteral("ActiveRowWithoutFocus"));
    });
    gridLinkList->setRedraw(true);
}

// ---- the column layout -------------------------------------------------

void frmMain::LoadLinkGridLayout()
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [&] {
        const linkgrid::Layout stored = linkgrid::storedLayout();
        linkgrid::applyLayout(*gridLinkList, stored.isEmpty() ? linkgrid::defaultLayout() : stored);
        // The default widths were chosen for the captions in another font:
        // each default column is made as wide as its heading needs. Widths
        // the user set stay as they were saved.
        if (stored.isEmpty())
            linkgrid::fitHeadings(*gridLinkList);
    });
}

// Stores the column layout and then hides every column. A caller that keeps using the grid must
// load the layout again, as CustomizeLinkGrid does.
void frmMain::SaveLinkGridLayout(bool FromDialog)
{
    core::Trap quiet = core::Trap::quiet();
    linkgrid::Layout layout;
    quiet(1, [&] {
        // From the dialog, the order of its Current list becomes the column order. The list holds
        // only captions, so each is matched to the first column with that caption, which gives the
        // key and the present width; a caption that matches no column is left out.
        if (FromDialog && frmCustomize) {
            for (int i = 0; i < frmCustomize->Current->count(); ++i) {
                const QString caption = frmCustomize->Current->item(i)->text();
                for (int c = 0; c < gridLinkList->columnCount(); ++c)
                    if (gridLinkList->column(c).caption() == caption) {
                        layout.append({gridLinkList->column(c).key(), gridLinkList->column(c).width()});
                        break;
                    }
            }
        } else {
            layout = linkgrid::currentLayout(*gridLinkList);
        }
    });
    quiet(2, [&] { linkgrid::saveStored(layout); });
    quiet(3, [&] {
        for (int c = 0; c < gridLinkList->columnCount(); ++c)
            gridLinkList->column(c).setVisible(false);
    });
}

// Lets the user choose the columns and applies the choice. Any Action other than 1 changes
// nothing.
void frmMain::CustomizeLinkGrid()
{
    core::Trap quiet = core::Trap::quiet();
    if (!frmCustomize)
        return;
    quiet(1, [&] { frmCustomize->showChooser(); });
    if (frmCustomize->Action != 1)
        return;
    // When the default was chosen nothing is saved, since saving would store a layout and
    // LoadLinkGridLayout uses the default only when none is stored.
    if (!frmCustomize->Default)
        SaveLinkGridLayout(true);
    LoadLinkGridLayout();
}

// With Save it removes the stored layout, so the next load uses the default. Without Save it only
// fills the dialog's two lists with the default division of columns.
void frmMain::SetDefault(bool Save)
{
    core::Trap trap = core::Trap::silent(kModule, QStringLiteral("SetDefault"));
    if (Save) {
        // Deleting a section that was never saved raises an error in the VB runtime, and here that
        // means there is nothing to remove.
        core::ignoreErrors([] { vb::DeleteSetting(vb::App::ProductName(), linkgrid::sectionName()); });
        return;
    }
    trap(1, [&] {
        frmCustomize->Current->clear();
        frmCustomize->Available->clear();
        for (int c = 0; c < gridLinkList->columnCount(); ++c) {
            const grid::Column &col = gridLinkList->column(c);
            // Hidden columns are offered in neither list, so the user can't choose them.
            if (linkgrid::isHiddenKey(col.key()))
                continue;
            (linkgrid::isDefaultKey(col.key()) ? frmCustomize->Current : frmCustomize->Available)->addItem(col.caption());
        }
        if (frmCustomize->Current->count() > 0) {
            frmCustomize->Current->item(0)->setSelected(true);
            frmCustomize->Current->setCurrentRow(0, QItemSelectionModel::Current);
        }
        if (frmCustomize->Available->count() > 0) {
            frmCustomize->Available->item(0)->setSelected(true);
            frmCustomize->Available->setCurrentRow(0, QItemSelectionModel::Current);
        }
    });
    // If the lists could not be filled, the stored layout is dropped, so the next load falls back
    // to the default.
    if (trap.failedStep() != 0)
        core::ignoreErrors([] { vb::DeleteSetting(vb::App::ProductName(), linkgrid::sectionName()); });
}
