// The site operations: the Sites menu, the site toolbar, the tree's keys,
// double click and label editing, and new, copy, rename and delete of a
// site. Rename and delete change the site, its links and its categories in
// one transaction, so a failure part way leaves every row as it was.
#include "mainwindow/frmMain.h"

#include "core/clsDAO.h"
#include "core/modPairweave.h"
#include "core/Trap.h"
#include "mainwindow/CommandTable.h"
#include "mainwindow/LinkViewState.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Variant.h"
#include "platform/runtime/VbError.h"
#include "records/LinkViewSource.h"
#include "records/Records.h"
#include "records/SiteNames.h"
#include "records/clsLinks.h"
#include "records/clsSites.h"
#include "records/frmLinks.h"
#include "records/frmSites.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

namespace {
const QString kModule = QStringLiteral("frmMain");

// What the link sheet reads of the link view: the tab and the hide box.
class MainLinkView : public LinkViewSource {
public:
    explicit MainLinkView(frmMain *w) : m_w(w) {}
    // Unregisters this view if it is still the registered one, so a source set later by someone
    // else stays in place. When installSiteOperations replaces the object, the old one is
    // destroyed first and clears the registration, and the new one is registered after that.
    ~MainLinkView() override
    {
        if (linkViewSource() == this)
            setLinkViewSource(nullptr);
    }
    // Read from the global at each call, so the answer follows the tab chosen at that moment and
    // not the one shown when the sheet opened.
    qint16 statusFilter() const override { return giStatusFilter; }
    // Gives 1 for a ticked hide box and 0 otherwise; a window that has already gone counts as not
    // ticked.
    int hideInactiveDeclined() const override
    {
        return m_w && m_w->HideInactiveDeclined->isChecked() ? 1 : 0;
    }

private:
    QPointer<frmMain> m_w;
};

// Name of a dynamic property on SiteList. SiteLabelDelegate sets and clears it around an edit, and
// SiteListInput reads it to tell the tree's own keys from those of an editor.
constexpr char kEditingLabel[] = "pwEditingLabel";

// Ends a node's label edit through SiteList_AfterLabelEdit. The check runs
// after the editor has gone, so its message boxes cannot take the focus
// from an editor that is still closing; the label changes only when the
// handler accepts the text.
class SiteLabelDelegate : public QStyledItemDelegate {
public:
    // The window is the parent because setItemDelegate takes no ownership. The pointer back is a
    // QPointer, since an editor can be destroyed while the window itself is being torn down.
    SiteLabelDelegate(frmMain *w) : QStyledItemDelegate(w), m_w(w) {}
    // While a label is edited, the keys the editor lets through are no
    // commands of the tree.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_w->SiteList->setProperty(kEditingLabel, true);
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (m_w)
            m_w->SiteList->setProperty(kEditingLabel, false);
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        // An edit can be committed more than once, for example by Enter and then by the loss of
        // focus. While a check is queued, m_pending drops further commits, so the handler and its
        // messages run once for them. The flag is mutable because Qt declares this method const.
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line || m_pending)
            return;
        m_pending = true;
        // The check runs later, when rows may have moved or gone. A persistent index follows its
        // row and turns invalid if the row is removed.
        const QPersistentModelIndex at(index);
        const QString text = line->text();
        // A zero timer fires once control is back in the event loop. With m_w as the context
        // object, the call is dropped if the window is destroyed first; the delegate is the
        // window's child, so the captured this lives as long.
        QTimer::singleShot(0, m_w, [this, at, text] {
            // Cleared before the handler runs, because its message boxes spin an event loop of
            // their own and the early return below must not leave the delegate deaf to later
            // edits.
            m_pending = false;
            if (!m_w || !at.isValid())
                return;
            // The base class's write to the model is never called, so a refused text needs no
            // undoing: the node still shows the old name. The row number is enough to find the
            // node, as sites are added as top-level items.
            bool cancel = false;
            m_w->SiteList_AfterLabelEdit(cancel, text);
            if (!cancel)
                if (QTreeWidgetItem *node = m_w->SiteList->topLevelItem(at.row()))
                    node->setText(0, text);
        });
    }

private:
    QPointer<frmMain> m_w;
    mutable bool m_pending = false;
};

// The tree's keys and double click as the site commands take them.
class SiteListInput : public QObject {
public:
    explicit SiteListInput(frmMain *w) : QObject(w), m_w(w) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key that a label editor let through reaches the tree too; only
        // the tree's own keys are commands.
        if (event->type() == QEvent::KeyPress && watched == m_w->SiteList && !fromEditor()) {
            // Translates Qt's keys to the numbers SiteList_KeyDown switches on: Insert to 45, both
            // Enter keys to 13, Delete to 46. With code still 0 the event passes on to the tree,
            // so arrows and type-ahead keep working.
            auto *k = static_cast<QKeyEvent *>(event);
            int code = 0;
            switch (k->key()) {
            case Qt::Key_Insert: code = 45; break;
            case Qt::Key_Return:
            case Qt::Key_Enter: code = 13; break;
            case Qt::Key_Delete: code = 46; break;
            default: break;
            }
            if (code != 0) {
                // While a run is in progress the key does nothing, yet it is still swallowed
                // below, so the tree does not act on it in its own way either.
                if (!m_w->busy().running())
                    m_w->SiteList_KeyDown(code, int(k->modifiers()));
                return true;
            }
        }
        return false;
    }

private:
    bool fromEditor() const { return m_w->SiteList->property(kEditingLabel).toBool(); }
    frmMain *m_w;
};
} // namespace

// Connects the site and link objects to the window. cSites and cLinks receive plain pointers to
// factories that the window owns, so those members must outlive their use. The factories and the
// link view source are made anew on each call, while the delegate, key filter and double-click
// connection go in once: a second connection would open the site sheet twice per double click.
void frmMain::installSiteOperations()
{
    m_siteSheets = std::make_unique<SiteSheetFactory>();
    m_linkSheets = std::make_unique<LinkSheetFactory>();
    cSites->setSheetFactory(m_siteSheets.get());
    cLinks->setSheetFactory(m_linkSheets.get());
    connect(cSites.get(), &clsSites::NewRecord, this, &frmMain::cSites_NewRecord);
    m_linkViewSource = std::make_unique<MainLinkView>(this);
    setLinkViewSource(m_linkViewSource.get());
    if (!m_siteInputInstalled) {
        m_siteInputInstalled = true;
        SiteList->setItemDelegate(new SiteLabelDelegate(this));
        SiteList->installEventFilter(new SiteListInput(this));
        connect(SiteList, &QTreeWidget::itemDoubleClicked, this, [this] { SiteList_DblClick(); });
    }
}

// A recordset that is not open counts as having no sites, which also keeps RecordCount from being
// asked of a closed one.
bool frmMain::noSiteStored() const
{
    return !rsSites.isOpen() || rsSites.RecordCount() == 0;
}

// Opens the editor of SiteLabelDelegate on the selected node; with no node selected nothing
// happens. The rename itself follows later, through SiteList_AfterLabelEdit.
void frmMain::startLabelEdit()
{
    if (QTreeWidgetItem *node = selectedNode())
        SiteList->editItem(node, 0);
}

// Runs a Sites menu entry by its position: 0 new, 1 edit, 2 copy, 3 rename, 5 delete. The toolbar
// table and SiteList_KeyDown rely on these numbers or the commands behind them, so a reordered
// menu must change them too. Entries that need an existing site stop with a message when none is
// stored; entry 0 stays open, as it is the way to get the first one.
void frmMain::SitesMenuElement_Click(int Index)
{
    if (refusedWhileRunning(commandtable::Menu::Sites, Index))
        return;
    core::Trap quiet = core::Trap::quiet();
    if ((Index == 1 || Index == 2 || Index == 3 || Index == 5) && noSiteStored()) {
        frmMain::noSitesMessage();
        return;
    }
    switch (Index) {
    case 0:
        quiet(1, [this] { newSiteCommand(); });
        break;
    case 1:
        quiet(2, [this] { cSites->SiteProperties(gsCurrentSite); });
        break;
    case 2:
        // CopySite leaves the new node selected, so the label editor opens on the copy and the
        // user can replace the generated name at once. A copy that failed opens no editor.
        quiet(3, [this] {
            if (CopySite())
                startLabelEdit();
        });
        break;
    case 3:
        quiet(4, [this] { startLabelEdit(); });
        break;
    case 5:
        quiet(5, [this] { DeleteSite(); });
        break;
    default:
        break; // <Cancel> and the separators
    }
}

// A button has no action of its own: the table turns it into a menu command, which then runs as if
// picked from the menu. A button without an entry does nothing.
void frmMain::SiteButtons_ButtonClick(int Button)
{
    commandtable::Command runs{};
    if (commandtable::itemOf(commandtable::kSiteButtons, Button, runs))
        runMenuItem(runs);
}

// Goes through the menu handler, so a key meets the same refusals as the menu entry. The second
// argument, the modifiers, is ignored: Shift+Delete acts like Delete.
void frmMain::SiteList_KeyDown(int KeyCode, int)
{
    switch (KeyCode) {
    case 45: SitesMenuElement_Click(0); break;
    case 13: SitesMenuElement_Click(1); break;
    case 46: SitesMenuElement_Click(5); break;
    default: break;
    }
}

void frmMain::SiteList_DblClick()
{
    // The site sheet, as Sites > Edit opens it.
    if (refusedWhileRunning(commandtable::Menu::Sites, 1))
        return;
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [this] { cSites->SiteProperties(gsCurrentSite); });
}

// Counts through a recordset of its own, so the current row of rsSites does not move. A table that
// cannot be opened gives 0.
int frmMain::storedSiteCount() const
{
    clsDAO dao;
    auto rs = dao.OpenTable(gDB, QStringLiteral("tblSites"));
    if (!rs)
        return 0;
    const int n = rs->RecordCount();
    rs->Close();
    return n;
}

// Tells whether the sheet stored a site by counting rows before and after it, as SiteProperties
// reports nothing here. gsCurrentSite holds the placeholder from NewSiteID() meanwhile, and the
// stored name is expected to replace it. With 3 sites before and 4 after, NewSite shows the added
// one; with 3 and 3, the former site becomes current again.
void frmMain::newSiteCommand()
{
    SiteCount = storedSiteCount();
    const QString remembered = gsCurrentSite;
    gsCurrentSite = NewSiteID();
    cSites->SiteProperties(gsCurrentSite);
    const int now = storedSiteCount();
    if (now > SiteCount) {
        // A row was added but the placeholder is still current, so the name of the new site is
        // unknown here and no node can be made for it.
        if (gsCurrentSite == NewSiteID()) {
            vb::MsgBox(QStringLiteral("An error was encountered while adding a new site.  ") + gsProgramTitle
                    + QStringLiteral("\r\nwill restart in an attempt to resolve this problem."),
                vb::vbExclamation);
            RestartProgram(gsProgramTitle);
            return;
        }
        NewSite();
        return;
    }
    // Nothing was added. The former site comes back only if the placeholder is still there; a name
    // set in the meantime is kept.
    if (gsCurrentSite == NewSiteID())
        gsCurrentSite = remembered;
}

// Appends a top-level node for a site. The name is stored three times, as text, as UserRole data
// and as tooltip, and RenameSite updates all three together. Without ItemIsEditable,
// startLabelEdit could not open an editor on the node.
QTreeWidgetItem *frmMain::addSiteNode(const QString &site)
{
    static const QIcon icon = frmMain::siteNodeIcon();
    auto *node = new QTreeWidgetItem(SiteList, QStringList{site});
    node->setData(0, Qt::UserRole, site);
    node->setIcon(0, icon);
    node->setToolTip(0, site);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}

// Brings the window in line with a site just stored, whose name must already be in gsCurrentSite.
// It can run twice for one site, from newSiteCommand and from cSites_NewRecord, so its steps have
// to stand repetition.
void frmMain::NewSite()
{
    core::Trap trap(kModule, QStringLiteral("NewSite"));
    trap(1, [this] {
        // Reopened so that the recordset includes the new row. If the table does not open, rsSites
        // stays closed and noSiteStored() reports no sites.
        if (rsSites.isOpen())
            rsSites.Close();
        if (!objDAO)
            objDAO = std::make_unique<clsDAO>();
        if (auto rs = objDAO->OpenTable(gDB, QStringLiteral("tblSites")))
            rsSites = *rs;
    });
    if (trap.leaving())
        return;
    // The node may be there already (the sheet stored the site and stayed
    // open); a second one would show the site twice.
    trap(2, [this] {
        if (!nodeByKey(gsCurrentSite))
            addSiteNode(gsCurrentSite);
    });
    trap(3, [this] {
        if (QTreeWidgetItem *node = nodeByKey(gsCurrentSite)) {
            selectNode(node);
            SelectSite(node->text(0));
        }
    });
    trap(4, [this] { SiteCount = SiteList->topLevelItemCount(); });
    trap(5, [this] { setWindowTitle(gsProgramTitle + QStringLiteral("    [Site: ") + gsCurrentSite + u']'); });
}

// NewSite works on gsCurrentSite, while the signal names its site in ID. The second step therefore
// selects the node of ID, so the reported site ends up selected even where the two differ.
void frmMain::cSites_NewRecord(const QString &ID)
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [this] { NewSite(); });
    quiet(2, [&] {
        if (SiteList->topLevelItemCount() == 0)
            return;
        if (QTreeWidgetItem *node = nodeByKey(ID)) {
            selectNode(node);
            SelectSite(node->text(0));
        }
    });
}

// Copies the current site under a free name and selects the copy. True means that the new row was
// found in the table; a failure while its node is added afterwards no longer changes the result.
bool frmMain::CopySite()
{
    core::Trap trap(kModule, QStringLiteral("CopySite"));
    QString name;
    bool tooLong = false;
    trap(1, [&] {
        // copyName gets a test for names already taken and picks one that passes. The result can
        // still exceed the length limit, which is checked apart from it.
        name = sitenames::copyName(gsCurrentSite, [this](const QString &n) {
            return sitenames::findSite(rsSites, n).has_value();
        });
        tooLong = name.size() > sitenames::kMaxLength;
    });
    if (trap.leaving())
        return false;
    if (tooLong) {
        // The name would not fit the site's key: nothing is written.
        vb::MsgBox(QStringLiteral("Could not copy site."), vb::vbOKOnly);
        return false;
    }
    // True exactly while a transaction is open, so that the code after the trap knows whether to
    // roll back. The query is fetched before BeginTrans, so a failure there leaves nothing to
    // undo, and the flag falls before q.Close(), so a failing close does not roll back a finished
    // copy.
    bool began = false;
    trap(2, [&] {
        dao::QueryDef q = gDB.QueryDefs(QStringLiteral("qryCopySite"));
        gWorkspace.BeginTrans();
        began = true;
        q.Parameters(QStringLiteral("SiteID")).setValue(gsCurrentSite);
        q.Parameters(QStringLiteral("NewSiteID")).setValue(name);
        q.Execute();
        gWorkspace.CommitTrans();
        began = false;
        q.Close();
    });
    if (began)
        core::ignoreErrors([] { gWorkspace.Rollback(); });
    if (trap.leaving())
        return false;
    bool found = false;
    // The table is reopened and searched for the new name, since a query that ran without an error
    // may still have added no row. A successful search also leaves rsSites on the copy.
    trap(3, [&] {
        if (rsSites.isOpen())
            rsSites.Close();
        if (auto rs = objDAO->OpenTable(gDB, QStringLiteral("tblSites")))
            rsSites = *rs;
        if (rsSites.RecordCount() > 0)
            rsSites.MoveLast();
        found = objDAO->Search(rsSites, dao::Criterion::equals(QStringLiteral("SiteID"), name));
    });
    if (trap.leaving())
        return false;
    if (!found) {
        vb::MsgBox(QStringLiteral("Could not copy site."), vb::vbOKOnly);
        return false;
    }
    trap(4, [&] {
        QTreeWidgetItem *node = addSiteNode(name);
        selectNode(node);
        SelectSite(node->text(0));
        setWindowTitle(gsProgramTitle + QStringLiteral("    [Site: ") + name + u']');
    });
    return true;
}

// Decides whether an edited label becomes the site's name, and renames the site if so. An empty
// text is refused without a message; a text that is too long, reserved or in use is refused with
// one. Cancel is the answer to the delegate: true keeps the old label.
void frmMain::SiteList_AfterLabelEdit(bool &Cancel, const QString &NewString)
{
    core::Trap trap(kModule, QStringLiteral("SiteList_AfterLabelEdit"));
    trap(1, [&] {
        if (NewString.isEmpty()) {
            Cancel = true;
        } else if (NewString.size() > sitenames::kMaxLength) {
            vb::MsgBox(sitenames::tooLongText(), vb::vbExclamation);
            Cancel = true;
        } else if (sitenames::isReserved(NewString)) {
            vb::MsgBox(sitenames::reservedText(), vb::vbExclamation);
            Cancel = true;
        } else if (sitenames::findSite(rsSites, NewString)) {
            vb::MsgBox(sitenames::inUseText(), vb::vbExclamation);
            Cancel = true;
        }
    });
    // A check that could not be completed counts as a refusal, so no rename starts on an
    // unverified name.
    if (trap.leaving()) {
        Cancel = true;
        return;
    }
    if (Cancel)
        return;
    trap(2, [&] {
        if (!RenameSite(NewString))
            Cancel = true;
    });
    if (trap.leaving())
        Cancel = true;
}

// Shows the links of a site under the current tab and hide box. It has no trap of its own, so
// errors reach the trap of the caller.
void frmMain::reopenLinkView(const QString &site)
{
    const StatusWindow w = statusWindowFor(giStatusFilter, HideInactiveDeclined->isChecked());
    qdfLinkList.Parameters(QStringLiteral("Site")).setValue(site);
    qdfLinkList.Parameters(QStringLiteral("StatusLow")).setValue(w.low);
    qdfLinkList.Parameters(QStringLiteral("StatusHigh")).setValue(w.high);
    // The new view is opened before the old one is closed: if opening fails, rsLinkList still
    // holds the old view. The grid is bound again last, once rsLinkList is the new view.
    dao::Recordset view = qdfLinkList.OpenRecordset(dao::dbOpenDynaset);
    if (rsLinkList.isOpen())
        rsLinkList.Close();
    rsLinkList = view;
    rebindLinkGrid();
}

// Runs the steps between BeginTrans and CommitTrans and returns true only after the commit. The
// steps share the trap passed to them, which is how a failure inside them is seen here. Numbers 1
// and 99 are taken by the begin and the commit, so callers number their steps from 2.
bool frmMain::runSiteTransaction(const QString &procedure, const std::function<void(core::Trap &)> &steps)
{
    core::Trap trap(kModule, procedure);
    bool began = false;
    trap(1, [&] {
        gWorkspace.BeginTrans();
        began = true;
    });
    if (!began)
        return false;
    steps(trap);
    // began falls only after CommitTrans has returned. A failed step skips the commit and a failed
    // commit leaves the flag set, so both end in the rollback below.
    if (trap.failedStep() == 0 && !trap.leaving())
        trap(99, [&] {
            gWorkspace.CommitTrans();
            began = false;
        });
    if (began) {
        // Something failed on the way: every row goes back as it was.
        core::ignoreErrors([] { gWorkspace.Rollback(); });
        return false;
    }
    return true;
}

namespace {
// Runs one step unless an earlier one failed (a transaction goes no further
// after a failure, whatever the answer to its report).
void step(core::Trap &trap, int n, const std::function<void()> &fn)
{
    if (trap.failedStep() == 0 && !trap.leaving())
        trap(n, fn);
}

// Every link of a site, of every status, through a view of its own.
dao::Recordset allLinksOf(const QString &site)
{
    // A separate query object, because qdfLinkList carries the status limits of the current tab.
    // With those limits, links on other tabs would be missed and keep a site name that no longer
    // exists.
    dao::QueryDef q = gDB.QueryDefs(QStringLiteral("qryLinkList"));
    q.Parameters(QStringLiteral("Site")).setValue(site);
    q.Parameters(QStringLiteral("StatusLow")).setValue(kAllStatuses.low);
    q.Parameters(QStringLiteral("StatusHigh")).setValue(kAllStatuses.high);
    return q.OpenRecordset(dao::dbOpenDynaset);
}
} // namespace

// Puts rsSites on the row of gsCurrentSite and tells whether it is there. A row that is already
// current is used without a search; Bof and Eof are tested first, as there is no value to read at
// either end.
bool frmMain::findCurrentSiteRow()
{
    if (!rsSites.isOpen() || rsSites.RecordCount() == 0)
        return false;
    if (!rsSites.Bof() && !rsSites.Eof()
        && vb::NzText(rsSites.value(QStringLiteral("SiteID"))) == gsCurrentSite)
        return true;
    return objDAO->Search(rsSites, dao::Criterion::equals(QStringLiteral("SiteID"), gsCurrentSite));
}

// Changes the stored rows first, and gsCurrentSite, the tree and the title only after the commit,
// so a failed rename leaves the window and the data both on the old name. The old name is copied
// at the start because gsCurrentSite is overwritten before the node is looked up by it.
bool frmMain::RenameSite(const QString &NewName)
{
    const QString old = gsCurrentSite;
    const bool done = runSiteTransaction(QStringLiteral("RenameSite"), [&](core::Trap &trap) {
        step(trap, 2, [&] {
            dao::Recordset links = allLinksOf(old);
            if (links.RecordCount() > 0)
                for (links.MoveFirst(); !links.Eof(); links.MoveNext()) {
                    links.Edit();
                    links.setValue(QStringLiteral("SiteName"), NewName);
                    links.Update();
                }
            links.Close();
        });
        step(trap, 3, [&] {
            dao::Recordset cats = gDB.OpenRecordset(QStringLiteral("tblCategory"));
            const dao::Criterion mine = dao::Criterion::equals(QStringLiteral("SiteID"), old);
            // An edited row remains the current one, so FindNext can go on from it. DeleteSite has
            // to search from the top instead.
            if (cats.RecordCount() > 0)
                for (cats.FindFirst(mine); !cats.NoMatch(); cats.FindNext(mine)) {
                    cats.Edit();
                    cats.setValue(QStringLiteral("SiteID"), NewName);
                    cats.Update();
                }
            cats.Close();
        });
        step(trap, 4, [&] {
            // Raised as an error so that a missing site row fails the step; the links and
            // categories already changed then roll back with it.
            if (!findCurrentSiteRow())
                vb::raise(vb::err::NoCurrentRecord);
            rsSites.Edit();
            rsSites.setValue(QStringLiteral("SiteID"), NewName);
            rsSites.Update();
        });
    });
    if (!done)
        return false;
    // The rename is stored by now. Trouble in these steps affects what the window shows, and the
    // result stays true.
    core::Trap trap(kModule, QStringLiteral("RenameSite"));
    trap(5, [&] { gsCurrentSite = NewName; });
    trap(6, [&] {
        if (QTreeWidgetItem *node = nodeByKey(old)) {
            node->setData(0, Qt::UserRole, NewName);
            node->setText(0, NewName);
            node->setToolTip(0, NewName);
        }
    });
    // The open link view still asks for the old name, which no longer has any links.
    trap(7, [&] { reopenLinkView(NewName); });
    trap(8, [&] { setWindowTitle(gsProgramTitle + QStringLiteral("    [Site: ") + NewName + u']'); });
    return true;
}

// Deletes the current site with its links and categories after a Yes; any other answer changes
// nothing. The name is copied first, since the selection moves to another site at the end while
// the old name is still needed.
void frmMain::DeleteSite()
{
    const QString site = gsCurrentSite;
    const int answer = vb::MsgBox(QStringLiteral("By deleting this site, all corresponding links in your ")
            + QStringLiteral("reciprocal link list will be removed.\r\n\r\nDo you wish to continue?"),
        vb::vbYesNo + vb::vbQuestion, QStringLiteral("Delete Site \"") + site + u'"');
    if (answer != vb::vbYes)
        return;
    const bool done = runSiteTransaction(QStringLiteral("DeleteSite"), [&](core::Trap &trap) {
        step(trap, 2, [&] {
            dao::Recordset links = allLinksOf(site);
            // Each pass removes the first remaining link, and the loop ends when the count reaches
            // 0: three links take three passes.
            while (links.RecordCount() > 0) {
                links.MoveFirst();
                links.Delete();
            }
            links.Close();
        });
        step(trap, 3, [&] {
            dao::Recordset cats = gDB.OpenRecordset(QStringLiteral("tblCategory"));
            const dao::Criterion mine = dao::Criterion::equals(QStringLiteral("SiteID"), site);
            // A deleted row is no place to continue from, so each search starts at the top. With
            // two matching rows, two are deleted and the third search ends the loop.
            if (cats.RecordCount() > 0)
                for (cats.FindFirst(mine); !cats.NoMatch(); cats.FindFirst(mine))
                    cats.Delete();
            cats.Close();
        });
        step(trap, 4, [&] {
            // As in RenameSite, a missing site row fails the step and brings the deleted links and
            // categories back.
            if (!findCurrentSiteRow())
                vb::raise(vb::err::NoCurrentRecord);
            rsSites.Delete();
            // The deleted row is no current record to search from.
            if (rsSites.RecordCount() > 0)
                rsSites.MoveFirst();
        });
    });
    if (!done)
        return;
    core::Trap trap(kModule, QStringLiteral("DeleteSite"));
    trap(5, [&] {
        QTreeWidgetItem *node = nodeByKey(site);
        if (!node)
            return;
        // The position is read before the node leaves the tree. takeTopLevelItem hands the node
        // over to the caller, hence the delete.
        const int at = SiteList->indexOfTopLevelItem(node);
        delete SiteList->takeTopLevelItem(at);
        const int count = SiteList->topLevelItemCount();
        if (count == 0)
            return;
        // Selects the node above the deleted one, or the new first node if the first was deleted:
        // position 3 gives 2, position 0 gives 0.
        QTreeWidgetItem *next = SiteList->topLevelItem(at > 0 ? at - 1 : 0);
        selectNode(next);
        SelectSite(next->text(0));
    });
    // With the last site gone there is no node to select, so the title loses its site part. The
    // link view is opened again so that the grid no longer holds the deleted rows.
    trap(6, [&] {
        if (SiteList->topLevelItemCount() > 0)
            return;
        setWindowTitle(gsProgramTitle);
        reopenLinkView(gsCurrentSite);
    });
}
