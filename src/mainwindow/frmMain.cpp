// The main window: its controls, its load and its close.
#include "mainwindow/frmMain.h"

#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "core/Trap.h"
#include "mainwindow/CommandTable.h"
#include "mainwindow/LinkViewState.h"
#include "mainwindow/frmCustomizeGrid.h"
#include "platform/grid/DataGrid.h"
#include "mainwindow/Logo.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/frmTips.h"
#include "platform/runtime/App.h"
#include "platform/runtime/DateFormats.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/SingleInstance.h"
#include "platform/runtime/TextBox.h"
#include "platform/system/Help.h"
#include "records/Records.h"
#include "records/clsLinks.h"
#include "records/clsSites.h"
#include "records/LinkViewSource.h"
#include "records/SheetFactory.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace {
// Handed to the error trap as the module part of a report; Form_Load adds its own procedure name.
const QString kModule = QStringLiteral("frmMain");

// Makes a bare container widget. The parent owns it, so callers keep only a plain pointer and do
// not delete it.
QWidget *pane(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
// The bold caption over a pane.
QLabel *headingLabel(QWidget *parent, const char *name, const char *text)
{
    auto *l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    return l;
}
} // namespace

// Builds the controls and the busy state without reading saved settings or the database; Form_Load
// does that afterwards. The build calls come first because the code below copies pointers out of
// the arrays they fill, and a button not yet created would be passed on as null.
frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(logo::windowIcon());
    setWindowTitle(gsProgramTitle);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(client);

    buildStrip();
    buildSitePane();
    buildLinkPane();
    buildResultsPane();
    buildSplitters();

    lstCategory = new QListWidget(client);
    lstCategory->setObjectName(QStringLiteral("lstCategory"));
    lstCategory->hide();
    LogoTimer = new QTimer(this);
    LogoTimer->setObjectName(QStringLiteral("LogoTimer"));
    LogoTimer->setInterval(mainlayout::kLogoIntervalMs);
    connect(LogoTimer, &QTimer::timeout, this, &frmMain::LogoTimer_Timer);

    // The loop below asks menuItem for the actions of the refused commands, so the menus have to
    // exist by then.
    buildMenus();

    BusyState::Controls c;
    // The same action buildStrip creates for slot 6 and leaves disabled.
    c.stop = BigToolBarButtons[6];
    // Every item and button of a command a run refuses.
    for (const commandtable::Command &refused : commandtable::kRefusedWhileRunning) {
        c.refusedActions.append(menuItem(refused.menu, refused.item));
        // Finds the buttons of a bar that run the refused command, matching on both menu and item,
        // and appends each match, so one command may add several buttons or none. The target list
        // is a generic parameter because the toolbars hold QAction pointers while the link pane's
        // buttons are QPushButton widgets, which go into a separate list. The table's index is
        // used directly as the array index, so the two have to agree.
        const auto addButtons = [&refused](const auto &bar, const auto &buttons, auto &into) {
            for (const commandtable::Button &b : bar)
                if (b.runs.menu == refused.menu && b.runs.item == refused.item)
                    into.append(buttons[size_t(b.index)]);
        };
        addButtons(commandtable::kToolbarButtons, BigToolBarButtons, c.refusedActions);
        addButtons(commandtable::kSiteButtons, SiteButtonsButtons, c.refusedActions);
        addButtons(commandtable::kLinkButtons, LinkButtons, c.refusedWidgets);
    }
    c.widgets = {TopRightPane};
    // These callbacks capture this window and read its controls when they are called, so the busy
    // state can switch the grid and the logo without knowing the window.
    c.singleRowSelection = [this](bool single) {
        gridLinkList->setSelectType(single ? grid::SelectSingleRow : grid::SelectMultiRow);
    };
    c.startLogo = [this] { LogoTimer->start(); };
    c.stopLogo = [this] {
        LogoTimer->stop();
        // Stopping the timer alone would leave the logo on whatever picture the animation had
        // reached, so the first one is put back.
        showLogoPicture(1);
    };
    c.afterRun = [this] {
        // The grid shows the view as the run left it, on the link the run
        // worked on last.
        const qint32 last = glCurrentLinkID;
        // The link's ID is copied before the rebind, so the selection that follows does not depend
        // on what the rebind does to the global current link.
        rebindLinkGrid();
        selectGridLink(last);
    };
    // The controls are moved into the busy state, so the local structure must not be used after
    // this line. Form_QueryUnload and busy() dereference m_busy without a check and rely on it
    // being set here.
    m_busy = std::make_unique<BusyState>(std::move(c));

    // Both the viewport and the tree are watched because Qt delivers an item view's mouse events
    // to its viewport, but its key events to the view itself.
    SiteList->viewport()->installEventFilter(this);
    SiteList->installEventFilter(this);
    Logo->installEventFilter(this);
    TopToolbarFrame->installEventFilter(this);
    BigToolBar->installEventFilter(this);
    imgVertSplitter->installEventFilter(this);
    imgHorzSplitter->installEventFilter(this);

    enableInstalledCommands();
    // Sizes in the layout are in twips, 1440 to the inch, so at 96 dpi 15 twips make one pixel.
    // This designed size holds until step 4 of Form_Load applies the saved one.
    resize(vb::twipsToPixels(QSize(mainlayout::kDesignedWidth, mainlayout::kDesignedHeight),
                             vb::Screen::logicalDpiX()));
}

// Defaulted here and not in the header, because several unique_ptr members point to classes the
// header only declares, and destroying them needs the complete types.
frmMain::~frmMain() = default;

// Creates the toolbar and the logo label. Toolbar slots run from 1 to 11, and the separator slots
// 3, 5, 7 and 10 stay null in BigToolBarButtons, as does index 0, so code that walks the array has
// to test for null.
void frmMain::buildStrip()
{
    TopToolbar = pane(centralWidget(), "TopToolbar");
    TopToolbarFrame = pane(TopToolbar, "TopToolbarFrame");
    BigToolBar = new QToolBar(TopToolbarFrame);
    BigToolBar->setObjectName(QStringLiteral("BigToolBar"));
    BigToolBar->setAccessibleName(QStringLiteral("Toolbar"));
    BigToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    BigToolBar->setMovable(false);
    BigToolBar->setFloatable(false);
    struct Button {
        int index;
        const char *tip;
        const char *icon;
    };
    const Button buttons[] = {
        {1, "Preview E-Mail", "preview-mail"},
        {2, "Send E-mail", "send-mail"},
        {4, "Test Links", "test-links"},
        {6, "Stop sending e-mails or testing links", "stop"},
        {8, "E-mail Templates", "templates"},
        {9, "Program Options", "options"},
        {11, "Help for main screen", "help"},
    };
    // The loop counts slots while next counts table entries, so the table must stay in slot order
    // and hold one entry for each slot that is not a separator, here 11 - 4 = 7. At slot 4, for
    // example, slots 1 and 2 have used two entries and the separator none, so next is 2 and picks
    // Test Links.
    int next = 0;
    for (int i = 1; i <= 11; ++i) {
        if (i == 3 || i == 5 || i == 7 || i == 10) {
            BigToolBar->addSeparator();
            continue;
        }
        const Button &b = buttons[next++];
        QAction *a = BigToolBar->addAction(QString::fromLatin1(b.tip));
        a->setObjectName(QStringLiteral("BigToolBar_%1").arg(i));
        a->setToolTip(QString::fromLatin1(b.tip));
        // Only the icon's name is kept here, as a dynamic property; this method sets no picture.
        a->setProperty("iconName", QString::fromLatin1(b.icon));
        // The slot number is captured by value, so each button reports its own number after the
        // loop has ended.
        connect(a, &QAction::triggered, this, [this, i] { BigToolBar_ButtonClick(i); });
        BigToolBarButtons[size_t(i)] = a;
    }
    // The tool buttons are widgets QToolBar makes itself, so they are named through their actions.
    // As the bar shows icons without text, the tip also serves as the accessible name.
    for (QAction *a : BigToolBar->actions())
        if (QWidget *w = BigToolBar->widgetForAction(a)) {
            w->setObjectName(a->objectName() + QStringLiteral("_button"));
            w->setAccessibleName(a->toolTip());
        }
    // No run is under way while the window is being built, so there is nothing to stop yet.
    BigToolBarButtons[6]->setEnabled(false);

    // A QLabel has no click signal; mouse events on the logo reach the window through the event
    // filter the constructor installs.
    Logo = new QLabel(TopToolbarFrame);
    Logo->setObjectName(QStringLiteral("Logo"));
    Logo->setAccessibleName(QStringLiteral("Pairweave Home Page"));
    Logo->setToolTip(QStringLiteral("Pairweave Home Page"));
    Logo->setFrameShape(QFrame::Box);
    Logo->setScaledContents(true);
    Logo->setCursor(Qt::PointingHandCursor);
}

void frmMain::buildSitePane()
{
    TopLeftPane = pane(centralWidget(), "TopLeftPane");
    Label1 = headingLabel(TopLeftPane, "Label1", "My Sites");

    SiteList = new QTreeWidget(TopLeftPane);
    SiteList->setObjectName(QStringLiteral("SiteList"));
    SiteList->setAccessibleName(QStringLiteral("My Sites"));
    SiteList->setHeaderHidden(true);
    SiteList->setRootIsDecorated(false);
    SiteList->setColumnCount(1);
    SiteList->setSelectionMode(QAbstractItemView::SingleSelection);
    SiteList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Label1->setBuddy(SiteList);
    connect(SiteList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        SiteList_NodeClick(item);
    });
    // The item is null when the tree loses its current node, for instance when it is cleared. The
    // focus test leaves out changes made by code while another control has the focus, the mouse
    // flag those that belong to a click, which itemClicked handles, and gbLoading those made
    // during loading.
    connect(SiteList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // Moving through the tree with the keys chooses a site as a click does.
        if (item && !m_mouseOnTree && SiteList->hasFocus() && !gbLoading)
            SiteList_NodeClick(item);
    });

    SiteCoolBar = pane(TopLeftPane, "SiteCoolBar");
    SiteButtons = new QToolBar(SiteCoolBar);
    SiteButtons->setObjectName(QStringLiteral("SiteButtons"));
    SiteButtons->setAccessibleName(QStringLiteral("Site commands"));
    SiteButtons->setIconSize(QSize(16, 16));
    // Four buttons have to fit the narrowest site pane.
    SiteButtons->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 0px; } QToolButton { padding: 1px; }"));
    struct Button {
        int index;
        const char *tip;
        const char *icon;
    };
    const Button buttons[] = {{1, "New Site", "new-site"},
                              {2, "Edit Site", "edit-site"},
                              {3, "Copy Site", "copy-site"},
                              {5, "Delete Site", "delete-site"}};
    // As in buildStrip, entries are taken in slot order: slot 4 is the separator, so slot 5 takes
    // the fourth entry, Delete Site. A new button needs its entry at the matching place, a larger
    // loop limit and room in SiteButtonsButtons.
    int next = 0;
    for (int i = 1; i <= 5; ++i) {
        if (i == 4) {
            SiteButtons->addSeparator();
            continue;
        }
        const Button &b = buttons[next++];
        QAction *a = SiteButtons->addAction(QString::fromLatin1(b.tip));
        a->setObjectName(QStringLiteral("SiteButtons_%1").arg(i));
        a->setToolTip(QString::fromLatin1(b.tip));
        a->setProperty("iconName", QString::fromLatin1(b.icon));
        connect(a, &QAction::triggered, this, [this, i] { SiteButtons_ButtonClick(i); });
        SiteButtonsButtons[size_t(i)] = a;
        if (QWidget *w = SiteButtons->widgetForAction(a)) {
            w->setObjectName(a->objectName() + QStringLiteral("_button"));
            w->setAccessibleName(a->toolTip());
        }
    }
}

void frmMain::buildLinkPane()
{
    TopRightPane = pane(centralWidget(), "TopRightPane");
    Label3 = headingLabel(TopRightPane, "Label3", "Reciprocal Links");

    lblLinksInView = new QLabel(TopRightPane);
    lblLinksInView->setObjectName(QStringLiteral("lblLinksInView"));
    QPalette red = lblLinksInView->palette();
    red.setColor(QPalette::WindowText, QColor(128, 0, 0));
    lblLinksInView->setPalette(red);

    // A single ampersand in a Qt caption marks the shortcut letter, so it is doubled here to show
    // one. The accessible name is plain text and has just one.
    HideInactiveDeclined = new QCheckBox(QStringLiteral("Hide Inactive && Declined Tabs"), TopRightPane);
    HideInactiveDeclined->setObjectName(QStringLiteral("HideInactiveDeclined"));
    HideInactiveDeclined->setAccessibleName(QStringLiteral("Hide Inactive & Declined Tabs"));

    LinksTab = new StatusTabBar(TopRightPane);
    LinksTab->setObjectName(QStringLiteral("LinksTab"));
    LinksTab->setAccessibleName(QStringLiteral("Link status"));
    LinksTab->setDrawBase(true);
    LinksTab->setExpanding(false);

    buildLinkGrid();
    // Has to follow buildLinkGrid, as the grid pointer has no value before that.
    Label3->setBuddy(gridLinkList);

    LinkButtonContainer = pane(TopRightPane, "LinkButtonContainer");
    buildLinkButtons();
}

void frmMain::buildResultsPane()
{
    BottomPane = pane(centralWidget(), "BottomPane");
    Label2 = headingLabel(BottomPane, "Label2", "Results Log");

    chkShowURL = new QCheckBox(QStringLiteral("Include URL in results when testing links"), BottomPane);
    chkShowURL->setObjectName(QStringLiteral("chkShowURL"));
    chkShowURL->setAccessibleName(chkShowURL->text());
    // Unlike toggled, clicked is not emitted by setChecked, so Form_Load can set the box from the
    // settings without running this handler.
    connect(chkShowURL, &QCheckBox::clicked, this, &frmMain::chkShowURL_Click);

    struct Button {
        const char *caption;
        const char *tip;
        const char *icon;
    };
    const Button buttons[] = {{"Save", "Save log", "save"}, {"Print", "Print log", "print"}, {"Clear", "Clear log", "clear"}};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(buttons[i].caption), BottomPane);
        b->setObjectName(QStringLiteral("ResultButtons_%1").arg(i));
        b->setToolTip(QString::fromLatin1(buttons[i].tip));
        b->setAccessibleName(b->text());
        b->setProperty("iconName", QString::fromLatin1(buttons[i].icon));
        // The button's index, 0 for Save, 1 for Print and 2 for Clear, is what the handler
        // receives, so the order of the table decides which command a button runs.
        connect(b, &QPushButton::clicked, this, [this, i] { ResultButtons_Click(i); });
        ResultButtons[size_t(i)] = b;
    }

    txtResults = new vb::TextBox(BottomPane);
    txtResults->setObjectName(QStringLiteral("txtResults"));
    txtResults->setAccessibleName(QStringLiteral("Results Log"));
    txtResults->setReadOnly(true);
    // Long result lines are not folded but reached by scrolling. With both scroll bars permanently
    // visible, the text area does not change size as the log grows.
    txtResults->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtResults->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Liberation Mono"));
    // Lets Qt choose another fixed-pitch font where the named one is not installed, so columns in
    // the log still line up.
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(8.25);
    txtResults->setFont(mono);
    QPalette face = txtResults->palette();
    // Gives the read-only log the colour of a button face in place of the white of an editable
    // field.
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    txtResults->setPalette(face);
    Label2->setBuddy(txtResults);
}

void frmMain::buildSplitters()
{
    imgVertSplitter = pane(centralWidget(), "imgVertSplitter");
    imgVertSplitter->setCursor(Qt::SizeHorCursor);
    imgHorzSplitter = pane(centralWidget(), "imgHorzSplitter");
    imgHorzSplitter->setCursor(Qt::SizeVerCursor);
    // Loops over the addresses of the two members, so that the assignment inside sets the members
    // themselves and not copies of their pointers.
    for (QFrame **bar : {&picVertSplitter, &picHorzSplitter}) {
        *bar = new QFrame(centralWidget());
        (*bar)->setAutoFillBackground(true);
        // The grey is set as the Window role, which a child widget paints only because
        // autoFillBackground is switched on above.
        QPalette grey = (*bar)->palette();
        grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        (*bar)->setPalette(grey);
        (*bar)->hide();
    }
    picVertSplitter->setObjectName(QStringLiteral("picVertSplitter"));
    picHorzSplitter->setObjectName(QStringLiteral("picHorzSplitter"));
}

// The window is registered with vb::Forms before its own load starts, because that load can
// already call ShutdownProgram when a step fails.
void frmMain::load()
{
    auto *w = new frmMain;
    vb::Forms::Load(w);
    w->Form_Load();
}

// Runs the start-up as numbered steps inside one error trap. The order carries the dependencies:
// record objects, window placement, database, tables, site list, grid columns, and only then the
// window itself. After a group of steps that later ones rely on, trap.leaving() is asked and the
// load ends early if it is true. The step numbers identify a failure, and the end of the method
// tests for step 25, so renumbering has to be done in both places.
void frmMain::Form_Load()
{
    using mainlayout::Placement;
    core::Trap trap(kModule, QStringLiteral("Form_Load"));
    // Shared by the early exits. Answer 2 is the choice to end the program; with another answer
    // the load just stops. The gbExiting test avoids a second shutdown when one has already begun.
    auto afterLeaving = [&trap] {
        if (trap.answer() == 2 && !gbExiting)
            ShutdownProgram(true);
    };

    trap(1, [this] {
        cSites = std::make_unique<clsSites>(this);
        cLinks = std::make_unique<clsLinks>(this);
        connect(cSites.get(), &clsSites::RecordChanged, this, &frmMain::cSites_RecordChanged);
        connect(cLinks.get(), &clsLinks::RecordChanged, this, &frmMain::cLinks_RecordChanged);
        connect(cLinks.get(), &clsLinks::NewRecord, this, &frmMain::cLinks_NewRecord);
        installSiteOperations();
    });
    if (trap.leaving())
        return afterLeaving();
    trap(2, [this] { setWindowTitle(gsProgramTitle); });
    // Must come before step 4, which reads back the window settings this step has adjusted to the
    // screen.
    trap(3, [this] { placeOnScreen(); });
    trap(4, [this] {
        gbLoading = true;
        // The destructor clears gbLoading however the step is left, also when one of the
        // conversions below throws. Otherwise the window would go on ignoring the selections that
        // are skipped during loading.
        struct Clear {
            ~Clear() { gbLoading = false; }
        } clear;
        const double dpi = vb::Screen::logicalDpiX();
        const int left = vb::CInt(gSettings.WindowLeft);
        const int top = vb::CInt(gSettings.WindowTop);
        const int width = vb::CInt(gSettings.WindowWidth);
        const int height = vb::CInt(gSettings.WindowHeight);
        move(vb::twipsToPixels(left, dpi), vb::twipsToPixels(top, dpi));
        resize(vb::twipsToPixels(width, dpi), vb::twipsToPixels(height, dpi));
        HideInactiveDeclined->setChecked(gSettings.HideInactiveDeclined != 0);
    });
    if (trap.leaving())
        return afterLeaving();
    trap(5, [this] {
        gbLoading = true;
        chkShowURL->setChecked(gSettings.ShowURL != 0);
        gbLoading = false;
    });
    trap(6, [this] { InitializeSplitter(); });
    trap(7, [this] { ToolbarPopupMenuSub_Click(gSettings.IconSize); });
    if (trap.leaving())
        return afterLeaving();
    // Tells an open that returned no database from one that failed with an error: the first clears
    // this flag, the second shows in trap.leaving().
    bool opened = true;
    trap(8, [this, &trap, &opened] {
        if (!objDAO)
            objDAO = std::make_unique<clsDAO>();
        // Path and file name are joined as they are, with no separator added between them.
        if (auto db = objDAO->OpenDB(gSettings.DataPath + MainDatabaseFileName())) {
            gDB = *db;
        } else {
            // Already reported; an answer to end the program has ended it.
            opened = false;
            trap.leave();
        }
    });
    // Stricter than the other exits: without a database the program is shut down whatever the
    // answer was, since the steps below all build on an open one.
    if (!opened || trap.leaving()) {
        if (!gbExiting)
            ShutdownProgram(true);
        return;
    }
    // Runs at every start, and before step 14 opens the sites table and the link query, so both
    // are opened with the column in place.
    trap(9, [this] {
        objDAO->AddField(gDB, QStringLiteral("tblSites"), QStringLiteral("IPAddress"), dao::dbText, 25);
        objDAO->AddField(gDB, QStringLiteral("tblLinkList"), QStringLiteral("IPAddress"), dao::dbText, 25);
    });
    trap(10, [] {
        LoadMessageTypes();
        InitStatusNames();
    });
    trap(11, [] {
        frmResources &res = frmResources::instance();
        res.HelpFile = vb::App::PathOf(QStringLiteral("Tandrel.hlp"));
        // Each of the two lexicon settings holds a pair of full paths joined by a comma.
        res.MainLexicons = vb::App::PathOf(QStringLiteral("ssceam.tlx")) + u',' + vb::App::PathOf(QStringLiteral("ssceam2.clx"));
        res.UserLexicons = vb::App::PathOf(QStringLiteral("tandrel.tlx")) + u',' + vb::App::PathOf(QStringLiteral("correct.tlx"));
    });
    trap(12, [this] { HelpMenuElement[4]->setChecked(gSettings.ShowTips == QLatin1String("Yes")); });
    trap(13, [] { giStatusFilter = -1; });
    trap(14, [this] {
        if (auto rs = objDAO->OpenTable(gDB, QStringLiteral("tblSites")))
            rsSites = *rs;
        qdfLinkList = gDB.QueryDefs(QStringLiteral("qryLinkList"));
    });
    if (trap.leaving())
        return afterLeaving();
    trap(15, [this] { LoadSites(rsSites); });
    // Chooses the site used last, or the first in the tree when that name is empty or no longer
    // listed. With Alpha and Beta in the tree, a current site of Beta selects Beta, while Gamma
    // matches nothing and selects Alpha. The comparison is case-sensitive. With no sites at all
    // the step ends without selecting.
    trap(16, [this] {
        if (SiteList->topLevelItemCount() == 0)
            return;
        QTreeWidgetItem *chosen = nullptr;
        if (!gsCurrentSite.isEmpty()) {
            for (int i = 0; i < SiteList->topLevelItemCount() && !chosen; ++i)
                if (SiteList->topLevelItem(i)->text(0) == gsCurrentSite)
                    chosen = nodeByKey(gsCurrentSite);
        }
        if (!chosen)
            chosen = SiteList->topLevelItem(0);
        selectNode(chosen);
        SelectSite(chosen->text(0));
    });
    if (trap.leaving())
        return afterLeaving();
    trap(17, [this] {
        frmCustomize = new frmCustomizeGrid(this);
        vb::Forms::Load(frmCustomize);
        // The saved layout is applied to the grid before LoadList, because the chooser fills its
        // two lists from the grid's columns as they stand at that moment.
        LoadLinkGridLayout();
        frmCustomize->LoadList(gridLinkList, this);
    });
    trap(18, [] { vb::DoEvents(); });
    trap(19, [this] {
        gbLoading = true;
        // Taken before show(), so the correction below starts from the saved size even if showing
        // the window changes it.
        const QSize intended = size();
        show();
        // The saved size is the outer size; the frame is known only now.
        const QRect outer = frameGeometry();
        // Before the window was shown, the saved outer size was applied to the inside, so the
        // frame came on top of it. If 800 by 600 was intended and the frame adds 16 and 39 pixels,
        // the inside becomes 784 by 561 and the whole window measures 800 by 600 again.
        const int dw = outer.width() - width();
        const int dh = outer.height() - height();
        if (dw > 0 || dh > 0)
            resize(intended.width() - dw, intended.height() - dh);
        gbLoading = false;
        // The panes are laid out again now that the window has its final size, with the splitters
        // where step 6 left them.
        SizePanes(m_geo.imgVertSplitter.left, m_geo.imgHorzSplitter.top);
        // The next resize is measured against the height the window was
        // shown with.
        m_lastHeight = vb::pixelsToTwips(frameGeometry().height(), vb::Screen::logicalDpiY());
        m_loadFinished = true;
        setProperty(vb::kLoadFinishedProperty, true);
    });
    trap(20, [this] {
        // A minimised start waits until the start-up's modal windows are
        // gone, so that none of them sits over a window the user cannot see.
        const int state = vb::CInt(gSettings.WindowState);
        // The values match those setWindowStateSetting writes: 2 maximised, 1 minimised, 0 normal.
        // A maximised start happens now, a minimised one is only remembered for step 24.
        if (state == 2)
            showMaximized();
        m_minimisedAtStart = state == 1;
    });
    trap(21, [] {
        if (QWidget *splash = vb::Forms::byName(QStringLiteral("frmSplash")))
            vb::Forms::Unload(splash);
    });
    // An empty LastEntry means no earlier start has been recorded. This has to run before step 23,
    // which fills in the value; the other way round the help page would not open even on a first
    // start.
    trap(22, [] {
        if (gSettings.LastEntry.isEmpty())
            frmResources::instance().ShowHelpContext(202);
    });
    trap(23, [] { gSettings.LastEntry = vb::FormatDate(QDateTime::currentDateTime(), QStringLiteral("General Date")); });
    trap(24, [this] {
        // The tips come before a minimised start hides the window they sit over.
        if (gSettings.ShowTips == QLatin1String("Yes"))
            core::ignoreErrors([this] { frmTips::showAtStartup(this); });
        if (m_minimisedAtStart)
            showMinimized();
    });
    trap(25, [this] { LoadCategories(); });
    if (trap.leaving() && trap.failedStep() == 25 && trap.answer() == 2 && !gbExiting)
        ShutdownProgram(true);
    else if (trap.leaving())
        afterLeaving();
}

// Passes the saved rectangle and the screen size to placeWindow and stores the result back in the
// settings as text. The window itself does not move here; step 4 of Form_Load does that from the
// same settings.
void frmMain::placeOnScreen()
{
    mainlayout::Placement saved{vb::CInt(gSettings.WindowLeft), vb::CInt(gSettings.WindowTop),
                                vb::CInt(gSettings.WindowWidth), vb::CInt(gSettings.WindowHeight)};
    const mainlayout::Placement p = mainlayout::placeWindow(saved, vb::Screen::Width(), vb::Screen::Height());
    gSettings.WindowLeft = QString::number(p.left);
    gSettings.WindowTop = QString::number(p.top);
    gSettings.WindowWidth = QString::number(p.width);
    gSettings.WindowHeight = QString::number(p.height);
}

void frmMain::setWindowStateSetting()
{
    const Qt::WindowStates s = windowState();
    // Minimised is tested first because Qt can report both flags at once: a maximised window that
    // was then minimised is stored as 1, not 2.
    gSettings.WindowState = s & Qt::WindowMinimized ? QStringLiteral("1")
                            : s & Qt::WindowMaximized ? QStringLiteral("2")
                                                      : QStringLiteral("0");
}

// Closes the windows the user has open besides this one, last opened first,
// each with its own close question; false when one of them stays open.
bool frmMain::closeOtherWindows()
{
    const QList<QWidget *> loaded = vb::Forms::all();
    for (auto it = loaded.crbegin(); it != loaded.crend(); ++it) {
        QWidget *w = *it;
        // Forms that are loaded but hidden, such as the column chooser between showings, are
        // passed over and do not hold up the close.
        if (w == this || !w->isVisible() || !vb::Forms::isLoaded(w))
            continue;
        // A false from Unload counts as a refusal only if the form is still loaded afterwards; a
        // form that went away all the same does not stop the close.
        if (!vb::Forms::Unload(w, vb::vbFormCode) && vb::Forms::isLoaded(w))
            return false;
    }
    return true;
}

// Decides whether the window may close and, if so, releases what it holds. There are three
// outcomes: a command under way postpones the close, another window that stays open cancels it,
// and otherwise the layout is saved, the data objects are released and the program is shut down.
// When gbExiting is already set, the other windows are not asked and the layout is not saved.
void frmMain::Form_QueryUnload(bool &cancel, int unloadMode)
{
    if (m_busy->running() || !vb::AtRest()) {
        // A command is under way: a run, a sheet, a dialog, or a handler
        // waiting on events. The close would release what it works on (the
        // record objects, the recordsets, the database, this window) while
        // it still runs, so the window closes once it has returned; a run is
        // asked to stop first.
        if (m_busy->running())
            gbStopRequested = true;
        cancel = true;
        // This close is refused, but a new one is requested with the same mode, so the user does
        // not have to close the window again.
        vb::Forms::unloadAtRest(this, unloadMode);
        return;
    }
    if (!gbExiting && !closeOtherWindows()) {
        // A window of the program's own kept itself open (the template
        // editor's changes question answered Cancel): the program stays, so
        // that window never works on a closed database.
        cancel = true;
        return;
    }
    // Unlike in Form_Load, leaving() is not asked between these steps, so no failure leads to an
    // early return and the method goes on to ShutdownProgram.
    core::Trap quiet = core::Trap::quiet();
    if (!gbExiting) {
        // There is no dial-up here: the program never dials, so there is
        // never a connection of its own to offer to hang up.
        quiet(2, [] { vb::Screen::setMousePointer(vb::vbHourglass); });
        // Comes before the releases below, while the grid's view and the database objects are
        // still there.
        quiet(3, [this] { SaveLinkGridLayout(false); });
    }
    // Recordsets and the query are closed first, then the members are replaced by empty ones, and
    // only after that is the database object released. The window therefore keeps no handle to a
    // database whose owner is gone.
    quiet(4, [this] { rsLinkList.Close(); });
    quiet(5, [this] { rsSites.Close(); });
    quiet(6, [this] { qdfLinkList.Close(); });
    rsLinkList = dao::Recordset();
    rsSites = dao::Recordset();
    qdfLinkList = dao::QueryDef();
    quiet(7, [this] {
        objDAO.reset();
        objMail.reset();
        objHTTP.reset();
        cSites.reset();
        cLinks.reset();
    });
    // Read while the window still exists, and before ShutdownProgram, so the state the user left
    // it in is in the settings by the time the shutdown starts.
    quiet(8, [this] { setWindowStateSetting(); });
    // Last, as everything above needs a running program. On an ordinary close the argument is
    // false, whereas the failures in Form_Load pass true.
    quiet(9, [] { ShutdownProgram(gbExiting); });
}
