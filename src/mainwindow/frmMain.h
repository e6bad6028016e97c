#pragma once

#include "mainwindow/BusyState.h"
#include "mainwindow/CommandTable.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/StatusTabBar.h"
#include "platform/dao/Dao.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/Variant.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class clsDAO;
class frmCustomizeGrid;
class clsLinks;
class clsSites;
class LinkTestRun;
class LinkViewSource;
class MailRun;
class SheetFactory;
namespace core {
class Trap;
}
namespace vb {
class TextBox;
}
namespace core {
class Trap;
}
namespace grid {
class DataGrid;
class RowBuffer;
class Bookmark;
}

// The program's main window: the toolbar strip with the logo, the site
// tree on the left, the link pane on the right, the results log below, the
// menus, and the busy state of a link test or a mail run.
class frmMain : public QMainWindow, public vb::FormHooks {
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // Creates, registers and loads the main window (what Main calls).
    static void load();

    // ---- the controls -------------------------------------------------
    QWidget *TopToolbar;
    QWidget *TopToolbarFrame;
    QToolBar *BigToolBar;
    // Buttons 1 to 11 (separators at 3, 5, 7 and 10); index 0 unused.
    std::array<QAction *, 12> BigToolBarButtons{};
    QLabel *Logo;

    QWidget *TopLeftPane;
    QLabel *Label1;
    QTreeWidget *SiteList;
    QWidget *SiteCoolBar;
    QToolBar *SiteButtons;
    // Buttons 1 to 5 (4 a separator); index 0 unused.
    std::array<QAction *, 6> SiteButtonsButtons{};

    QWidget *TopRightPane;
    QLabel *Label3;
    QLabel *lblLinksInView;
    QCheckBox *HideInactiveDeclined;
    StatusTabBar *LinksTab;
    grid::DataGrid *gridLinkList;
    QWidget *LinkButtonContainer;
    std::array<QPushButton *, 8> LinkButtons{};

    QWidget *BottomPane;
    QLabel *Label2;
    QCheckBox *chkShowURL;
    std::array<QPushButton *, 3> ResultButtons{};
    vb::TextBox *txtResults;

    QWidget *imgVertSplitter;
    QWidget *imgHorzSplitter;
    QFrame *picVertSplitter;
    QFrame *picHorzSplitter;

    QListWidget *lstCategory;
    QTimer *LogoTimer;

    QMenu *ServicesMenu;
    QMenu *SitesMenu;
    QMenu *LinkMenu;
    QMenu *ToolsMenu;
    QMenu *HelpMenu;
    QMenu *ToolbarPopupMenu;
    std::array<QAction *, 11> ServicesMenuElement{};
    std::array<QAction *, 8> SitesMenuElement{};
    std::array<QAction *, 16> LinkMenuElement{};
    std::array<QAction *, 15> LinkMenuElementSub{};
    std::array<QAction *, 9> ToolsMenuElement{};
    std::array<QAction *, 12> HelpMenuElement{};
    std::array<QAction *, 3> PWVOnline{};
    std::array<QAction *, 3> ToolbarPopupMenuSub{};

    // ---- what the window keeps ----------------------------------------
    std::unique_ptr<clsSites> cSites;
    std::unique_ptr<clsLinks> cLinks;
    std::unique_ptr<clsDAO> objDAO;
    dao::Recordset rsSites;
    dao::QueryDef qdfLinkList;
    dao::Recordset rsLinkList;
    qint16 LastSortColumn = -1;
    int SiteCount = 0;
    std::unique_ptr<LinkTestRun> objHTTP;
    std::unique_ptr<MailRun> objMail;
    bool mbMoving = false;
    // Where the last mouse press on the grid was, in twips.
    float GridMouseX = 0;
    float GridMouseY = 0;
    // The column chooser, loaded hidden with the window.
    QPointer<frmCustomizeGrid> frmCustomize;

    // ---- start-up and close -------------------------------------------
    void Form_Load();
    bool closeOtherWindows();
    void Form_QueryUnload(bool &cancel, int unloadMode) override;
    void Form_Resize();
    // True once the load has shown the window.
    bool loadFinished() const { return m_loadFinished; }

    // ---- the site list ------------------------------------------------
    void LoadSites(dao::Recordset &rs);
    void SelectSite(const QString &Site);
    void SiteList_NodeClick(QTreeWidgetItem *Node);
    void cSites_RecordChanged(const QString &ID);
    // The node whose key is a site's name; nullptr when none.
    QTreeWidgetItem *nodeByKey(const QString &key) const;
    QTreeWidgetItem *selectedNode() const;
    // The picture of a site's node (another when selected), and the notice
    // for commands that need a site when there is none.
    static QIcon siteNodeIcon();
    static void noSitesMessage();
    void selectNode(QTreeWidgetItem *node);

    // ---- the link pane -------------------------------------------------
    void HighLightLink(const QString &sSiteID, qint32 lLinkID);
    void SortLinkGrid(qint16 code);
    void ClearSortMenuChecks();
    void LoadCategories();
    // Rebinds the grid to the link view and writes the count label.
    void rebindLinkGrid();
    int linkGridRowCount() const;
    void LinksTab_Click(int tab);
    void showFilterTab();
    void HideInactiveDeclined_Click();
    void LinkMenuElement_Click(int Index);
    void LinkMenuElementSub_Click(int Index);
    void LinkButtons_Click(int Index);
    // Deletes the current link, or every selected one, after the question
    // when the setting asks for it; true when links were deleted.
    bool DeleteLink();
    void SetMultipleTests();
    void SelectAllLinks();
    static QString deleteQuestionText();
    void cLinks_RecordChanged(qint32 ID);
    void cLinks_NewRecord();
    void gridLinkList_UnboundReadData(grid::RowBuffer &RowBuf, const QByteArray &StartLocation, bool ReadPriorRows);
    void gridLinkList_RowLoaded(const grid::Bookmark &Bookmark);
    void gridLinkList_DblClick();
    void gridLinkList_KeyDown(int KeyCode, int Shift);
    void gridLinkList_MouseUp(int Button, int Shift, float X, float Y);
    void gridLinkList_HeadClick(int ColIndex);
    void gridLinkList_RowColChange();
    void gridLinkList_GotFocus(Qt::FocusReason reason);
    void gridLinkList_LostFocus(Qt::FocusReason reason);
    void LoadLinkGridLayout();
    void SaveLinkGridLayout(bool FromDialog);
    void CustomizeLinkGrid();
    void SetDefault(bool Save = false);
    // The cell style sets of a row's icon columns, from their raw values
    // ("?" leaves the cell as it is).
    static QString emailQueueStyle(const QString &value);
    static QString statusStyle(const QString &value);
    static QString resultsStyle(const QString &value);

    // ---- layout ------------------------------------------------------
    void InitializeSplitter();
    void SizePanes(int x, int y);
    void ArrangePaneControls();
    void TopToolbar_Resize();
    void ToolbarPopupMenuSub_Click(int Index);
    const mainlayout::Geometry &geometryTwips() const { return m_geo; }
    // The window's outer size in twips, as the layout counts it.
    int windowWidthTwips() const;
    int windowHeightTwips() const;

    // ---- commands ----------------------------------------------------
    void BigToolBar_ButtonClick(int Button);
    void ServicesMenuElement_Click(int Index);
    void SitesMenuElement_Click(int Index);
    void ToolsMenuElement_Click(int Index);
    void HelpMenuElement_Click(int Index);
    void PWVOnline_Click(int Index);
    void Logo_Click();
    void LogoTimer_Timer();
    void ResultButtons_Click(int Index);
    void chkShowURL_Click();
    BusyState &busy() { return *m_busy; }
    // True while a run is under way and refuses the command of that menu
    // item (the one table the items' enabled state follows too).
    bool refusedWhileRunning(commandtable::Menu menu, int item) const;
    QAction *menuItem(commandtable::Menu menu, int item) const;
    int logoFrame() const { return m_logoFrame; }
    // The logo picture shown now (1 to 16).
    int logoPicture() const { return m_logoPicture; }

    // ---- printouts (frmMain_report.cpp, frmMain_log.cpp) ----
    // One site's report, or every site's when site is empty.
    void SiteReport(const QString &site = QString());
    void PrintTextbox(const QString &sTitle, QPlainTextEdit *txtSource);
    void SaveTextbox(const QString &sTitle, QPlainTextEdit *txtSource);
    // The box's text wrapped at 110 columns, one entry per line.
    static QStringList wrappedLog(QPlainTextEdit *txtSource);

    // ---- site operations (frmMain_siteops.cpp) --------------------------
    void SiteButtons_ButtonClick(int Button);
    void SiteList_KeyDown(int KeyCode, int Shift);
    void SiteList_DblClick();
    void SiteList_AfterLabelEdit(bool &Cancel, const QString &NewString);
    void cSites_NewRecord(const QString &ID);
    void NewSite();
    bool CopySite();
    // False when nothing was renamed (the transaction was rolled back).
    bool RenameSite(const QString &NewName);
    void DeleteSite();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildStrip();
    void buildSitePane();
    void buildLinkPane();
    void buildResultsPane();
    void buildSplitters();
    void buildMenus();
    void buildLinkGrid();
    void buildLinkMenu();
    void buildLinkButtons();
    // The commands of the Links menu, inside the dispatcher's error trap.
    void NewLink(core::Trap &trap);
    void EditLink(core::Trap &trap);
    void SetEmail(core::Trap &trap);
    void SetForTest(core::Trap &trap);
    void ChangeStatus(core::Trap &trap);
    // The rows a command acts on: the current row, or every selected row
    // when two or more are selected, as bookmarks of the view.
    QList<QByteArray> linkTargets() const;
    // Runs the writes of a command as one transaction: all are stored or
    // none is, and a failure is reported once through the trap's step.
    bool inOneTransaction(core::Trap &trap, int step, const std::function<void()> &writes);
    void refreshLinkGrid();
    static vb::Variant NullToDefaultBool(const vb::Variant &v);
    void enableLinkCommands();
    // Reopens the view for the current site in the status window, and
    // sorts it again as it was sorted.
    void openLinkView(bool sorted);
    void reSortLinkView(bool alreadySorted);
    // Opens the view anew and sorts it as it was sorted.
    void reopenLinkView();
    // What a sort leaves behind: the code in force, the grid rebound, the
    // menu's check mark.
    void finishSort(qint16 code);
    // Makes a link of the view the grid's current and only selected row.
    void selectGridLink(qint32 id);
    // Makes a link just stored the grid's current row, when the view holds it.
    void highlightNewLink(qint32 id);
    qint32 currentGridLinkID() const;
    void enableInstalledCommands();
    void applyGeometry();
    void showLogoPicture(int picture);
    // Runs the menu item a button stands for.
    void runMenuItem(const commandtable::Command &command);
    void runLinkTest();
    void runMail(bool preview);
    void placeOnScreen();
    void setWindowStateSetting();

    // Site operations: the real sheets, what the link sheet reads of the
    // link view, and the helpers of the commands.
    void installSiteOperations();
    bool noSiteStored() const;
    void startLabelEdit();
    void newSiteCommand();
    int storedSiteCount() const;
    QTreeWidgetItem *addSiteNode(const QString &site);
    void reopenLinkView(const QString &site);
    bool findCurrentSiteRow();
    bool runSiteTransaction(const QString &procedure, const std::function<void(core::Trap &)> &steps);
    std::unique_ptr<SheetFactory> m_siteSheets;
    std::unique_ptr<SheetFactory> m_linkSheets;
    std::unique_ptr<LinkViewSource> m_linkViewSource;
    bool m_siteInputInstalled = false;

    mainlayout::Geometry m_geo;
    std::unique_ptr<BusyState> m_busy;
    int m_lastHeight = 0;
    int m_logoFrame = 0;
    int m_logoPicture = 1;
    bool m_loadFinished = false;
    bool m_minimisedAtStart = false;
    bool m_mouseOnTree = false;
    bool m_trackResize = false;
    bool m_tabsChanging = false;
};
