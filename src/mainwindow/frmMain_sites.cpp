// The site tree, the current site, and what the link pane and the runs ask
// of the main window.
#include "mainwindow/frmMain.h"

#include "core/clsDAO.h"
#include "core/modPairweave.h"
#include "core/Trap.h"
#include "mainwindow/LinkViewState.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Variant.h"
#include "records/Records.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QTreeWidget>

// Fills the site tree from a recordset and keeps the current site in step with the selected node.
// A click reaches SelectSite, which finds the site in rsSites, sets gsCurrentSite, reads its test
// flags from the found record, then refreshes title, links and categories. cSites_RecordChanged
// selects the node by code and calls SelectSite itself, because gbLoading makes the click handler
// ignore selections made by code. LoadSites must have stored each key before nodeByKey can find a
// node.
qint16 giStatusFilter = -1;

namespace {
const QString kModule = QStringLiteral("frmMain");

QString siteNotFoundText(const QString &site)
{
    return QStringLiteral("Settings for site \"") + site + QStringLiteral("\" could not be retrieved.\r\n\r\n")
           + QStringLiteral("If this problem persists, exit Pairweave and restart \r\n")
           + QStringLiteral("the program.  If it still persists, try repairing the \r\n")
           + QStringLiteral("database by selecting the Repair Database option in \r\n") + QStringLiteral("the Tools menu.");
}
} // namespace

QIcon frmMain::siteNodeIcon()
{
    QIcon i = icons::icon(QStringLiteral("site"));
    const QIcon selected = icons::icon(QStringLiteral("site-selected"));
    // The selected picture is added under the Selected mode, so the tree swaps it in by itself;
    // each size needs its own pixmap.
    for (int px : {16, 24, 32})
        i.addPixmap(selected.pixmap(px), QIcon::Selected);
    return i;
}

void frmMain::noSitesMessage()
{
    vb::MsgBox(QStringLiteral("There are no sites available."), vb::vbInformation);
}

// Compares the key LoadSites stored under UserRole, not the visible text, which the user can edit.
// The match is exact in case and covers top-level nodes only; null when there is none.
QTreeWidgetItem *frmMain::nodeByKey(const QString &key) const
{
    for (int i = 0; i < SiteList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = SiteList->topLevelItem(i);
        if (node->data(0, Qt::UserRole).toString() == key)
            return node;
    }
    return nullptr;
}

QTreeWidgetItem *frmMain::selectedNode() const
{
    const QList<QTreeWidgetItem *> sel = SiteList->selectedItems();
    return sel.isEmpty() ? nullptr : sel.first();
}

void frmMain::selectNode(QTreeWidgetItem *node)
{
    // Null is accepted, so the result of nodeByKey can be passed in unchecked.
    if (!node)
        return;
    // The old value is put back rather than false, so a call made during a longer load does not
    // end that load's guard.
    const bool was = gbLoading;
    gbLoading = true; // a selection made by code is no click
    SiteList->setCurrentItem(node);
    node->setSelected(true);
    SiteList->scrollToItem(node);
    gbLoading = was;
}

void frmMain::LoadSites(dao::Recordset &rs)
{
    core::Trap trap(kModule, QStringLiteral("LoadSites"));
    // Built on the first call only and shared by the nodes of later loads.
    static const QIcon icon = siteNodeIcon();
    trap(1, [&] {
        if (rs.RecordCount() > 0)
            rs.MoveFirst();
    });
    trap(2, [&] {
        while (!rs.Eof()) {
            const QString id = rs.value(QStringLiteral("SiteID")).toString();
            // Passing SiteList as parent appends the node and gives the tree ownership. Nothing is
            // cleared here: nodes already in the tree stay.
            auto *node = new QTreeWidgetItem(SiteList, QStringList{id});
            node->setData(0, Qt::UserRole, id);
            node->setIcon(0, icon);
            node->setToolTip(0, id);
            node->setFlags(node->flags() | Qt::ItemIsEditable);
            rs.MoveNext();
        }
    });
}

void frmMain::SelectSite(const QString &Site)
{
    core::Trap trap(kModule, QStringLiteral("SelectSite"));
    const QString previous = gsCurrentSite;
    bool found = false;
    trap(2, [&] {
        if (!objDAO)
            objDAO = std::make_unique<clsDAO>();
        // A closed rsSites counts as not found. A successful search must leave rsSites on the
        // site's record, since the flags below are read from there.
        found = rsSites.isOpen() && objDAO->Search(rsSites, dao::Criterion::equals(QStringLiteral("SiteID"), Site));
    });
    // Leaves before the current site or the selection is touched, and without the not-found
    // message.
    if (trap.leaving())
        return;
    if (!found) {
        vb::MsgBox(siteNotFoundText(Site), vb::vbExclamation);
        // The site that was current stays current, and its node stays
        // the selected one, so no current site is ever without a row.
        gsCurrentSite = previous;
        if (QTreeWidgetItem *node = nodeByKey(previous))
            selectNode(node);
        return;
    }
    trap(1, [&] { gsCurrentSite = Site; });
    trap(3, [&] {
        gbTestMyLinkAtRecipSite = vb::CBool(rsSites.value(QStringLiteral("TestForMyLinkAtRecipSite")));
        gbTestMyImageAtRecipSite = vb::CBool(rsSites.value(QStringLiteral("TestForMyImageAtRecipSite")));
        gbTestRecipLinkAtMySite = vb::CBool(rsSites.value(QStringLiteral("TestForRecipLinkAtMySite")));
        gbTestRecipImageAtMySite = vb::CBool(rsSites.value(QStringLiteral("TestForRecipImageAtMySite")));
    });
    trap(4, [&] { setWindowTitle(gsProgramTitle + QStringLiteral("    [Site: ") + Site + u']'); });
    trap(5, [&] { openLinkView(true); });
    trap(7, [&] { LoadCategories(); });
    trap(9, [&] { reSortLinkView(true); });
}

void frmMain::SiteList_NodeClick(QTreeWidgetItem *Node)
{
    // Ignored while code is selecting, or while a run is busy, so the current site cannot change
    // under it.
    if (gbLoading || !Node || m_busy->running())
        return;
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [&] { SelectSite(Node->text(0)); });
}

void frmMain::cSites_RecordChanged(const QString &ID)
{
    core::Trap quiet = core::Trap::quiet();
    // An ID without a node leaves the earlier selection in place, and the second step then loads
    // that site again.
    quiet(1, [&] {
        if (SiteList->topLevelItemCount() > 0)
            selectNode(nodeByKey(ID));
    });
    quiet(2, [&] {
        if (QTreeWidgetItem *node = selectedNode())
            SelectSite(node->text(0));
    });
}

