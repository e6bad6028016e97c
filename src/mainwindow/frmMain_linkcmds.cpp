// The link commands: the Links menu's dispatcher and the link button bar,
// New, Edit, Delete, Select All, the queue and status commands and Set
// Multiple Tests.
#include "mainwindow/frmMain.h"

#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/modPairweave.h"
#include "core/Trap.h"
#include "linklist/clsSelectionDialog.h"
#include "linklist/frmSelectionDialog.h"
#include "linklist/frmSetTest.h"
#include "mainwindow/CommandTable.h"
#include "mainwindow/LinkGridLayout.h"
#include "platform/grid/DataGrid.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Variant.h"
#include "records/Records.h"
#include "records/clsLinks.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace linkgrid;

namespace {
const QString kModule = QStringLiteral("frmMain");

void noLinks()
{
    vb::MsgBox(QStringLiteral("There are no links available."), vb::vbInformation);
}

// The index serves only the object name; the parent widget owns the line.
QFrame *etchedLine(QWidget *parent, int index)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("Line1_%1").arg(index));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
} // namespace

// Builds the buttons in number order and then lays them out in a different order. The number, not
// the place on screen, is what LinkButtons_Click receives, so buttons can be moved in the layout
// without touching the handler. The container takes its layout here, so this must run only once.
void frmMain::buildLinkButtons()
{
    struct Button {
        const char *caption;
        const char *tip;
        const char *icon;
    };
    const Button buttons[] = {
        {"", "New Link", "new-link"},
        {"", "Edit Link", "edit-link"},
        {"", "Delete Link", "delete-link"},
        {"Set E-mail", "Select e-mail message to send", nullptr},
        {"Set for Test", "Test for the presence of each specified link and image", nullptr},
        {"Change Status", "Reassign status of link", nullptr},
        {"Set Multiple Tests", "Select or unselect for testing all links of specified status", nullptr},
        {"Le&gend", nullptr, nullptr},
    };
    for (int i = 0; i < 8; ++i) {
        const Button &b = buttons[i];
        auto *button = new QPushButton(QString::fromLatin1(b.caption), LinkButtonContainer);
        button->setObjectName(QStringLiteral("LinkButtons_%1").arg(i));
        if (b.icon)
            button->setIcon(icons::icon(QString::fromLatin1(b.icon)));
        if (b.tip)
            button->setToolTip(QString::fromLatin1(b.tip));
        // Icon buttons have no caption, so a screen reader gets their tip instead: button 0 is
        // read as "New Link", button 7 as "Legend". A new button therefore needs a caption or a
        // tip.
        QString name = button->text().isEmpty() ? QString::fromLatin1(b.tip) : button->text();
        name.remove(u'&');
        button->setAccessibleName(name);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { LinkButtons_Click(i); });
        LinkButtons[size_t(i)] = button;
    }
    // Left to right 0 1 2 | 3 | 4 6 | 5 | 7, each group parted by an etched line.
    auto *row = new QHBoxLayout(LinkButtonContainer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    int line = 0;
    // Each -1 stands for an etched line. There are four, named Line1_0 to Line1_3 from left to
    // right.
    for (int i : {0, 1, 2, -1, 3, -1, 4, 6, -1, 5, -1, 7}) {
        if (i < 0)
            row->addWidget(etchedLine(LinkButtonContainer, line++));
        else
            row->addWidget(LinkButtons[size_t(i)]);
    }
    // The stretch takes up spare width, keeping the buttons together at the left.
    row->addStretch();
}

void frmMain::enableLinkCommands()
{
    // Every command is there; each one says so when it has nothing to act on.
}

// Buttons with a menu item go through runMenuItem and so get the checks in LinkMenuElement_Click.
// Only the legend (7) is handled here, by opening its help page.
void frmMain::LinkButtons_Click(int Index)
{
    core::Trap quiet = core::Trap::quiet();
    commandtable::Command runs{};
    if (commandtable::itemOf(commandtable::kLinkButtons, Index, runs))
        quiet(1, [&] { runMenuItem(runs); });
    else if (Index == 7)
        quiet(2, [] { frmResources::instance().ShowHelpContext(313); });
}

// Lists the links a command acts on. With fewer than two rows selected it is the current row, even
// if the one selected row is another; with two or more it is the selection. The list is empty when
// there is no current row. It holds the bookmarks' bytes, so callers can move the recordset while
// they walk it.
QList<QByteArray> frmMain::linkTargets() const
{
    QList<QByteArray> rows;
    if (gridLinkList->selectedCount() < 2) {
        const grid::Bookmark current = gridLinkList->bookmark();
        if (!current.isNull())
            rows << current.bytes();
    } else {
        for (const grid::Bookmark &b : gridLinkList->selectedRows())
            rows << b.bytes();
    }
    return rows;
}

// Runs the writes so that all of them are stored or none: if the third of five rows fails, the
// first two are undone as well. The writes report failure by throwing; returning normally commits.
// On failure the view and grid are already read again, so the caller need not do it.
bool frmMain::inOneTransaction(core::Trap &trap, int step, const std::function<void()> &writes)
{
    bool stored = false;
    trap(step, [&] {
        // This stands outside the try block, so a transaction that could not be started is not
        // rolled back.
        gWorkspace.BeginTrans();
        try {
            writes();
            gWorkspace.CommitTrans();
            // Set only after the commit has succeeded, so a commit that fails is reported as not
            // stored.
            stored = true;
        } catch (...) {
            // An error in the rollback is swallowed, so that the trap gets the first error, the
            // one that explains the failure.
            core::ignoreErrors([] { gWorkspace.Rollback(); });
            throw;
        }
    });
    if (!stored) {
        // Nothing was stored: the view and the grid show what is.
        core::ignoreErrors([this] {
            if (rsLinkList.isOpen())
                rsLinkList.Requery();
        });
        rebindLinkGrid();
    }
    return stored;
}

void frmMain::LinkMenuElement_Click(int Index)
{
    if (refusedWhileRunning(commandtable::Menu::Links, Index))
        return;
    // This trap is handed on to most commands, which is why their step numbers do not overlap: 1
    // to 3 for a new link, 11 to 13 for editing, 61 to 65 for e-mail, and so on. DeleteLink and
    // SetMultipleTests have a trap of their own and count from 1 again.
    core::Trap trap(kModule, QStringLiteral("LinkMenuElement_Click"));
    switch (Index) {
    case 0: NewLink(trap); break;
    case 1: EditLink(trap); break;
    case 2: {
        if (gridLinkList->rowCount() == 0) {
            noLinks();
            gridLinkList->setFocus();
            break;
        }
        const int row = gridLinkList->row();
        // The row is noted before the delete, because the grid is bound again by it. From row 5
        // the grid goes to row 4, or to row 2 if only three rows are left. From rows 0 and 1 no
        // move is made.
        const int place = row > 1 ? row : 0;
        if (DeleteLink() && place > 1)
            trap(22, [&] {
                // The row above the one deleted, or the last row still there.
                const int rows = gridLinkList->visibleRows();
                if (rows > 0)
                    gridLinkList->setRow(qMin(place - 1, rows - 1));
            });
        gridLinkList->setFocus();
        break;
    }
    case 4: SelectAllLinks(); break;
    case 6: SetEmail(trap); break;
    case 7: SetForTest(trap); break;
    case 8: SetMultipleTests(); break;
    case 9: ChangeStatus(trap); break;
    case 13: CustomizeLinkGrid(); break;
    default: break;
    }
}

// The global link number tells whether a link was stored. It is set to kNewLinkID before the
// properties are shown; if it still has that value afterwards, nothing was added and the old
// number is put back.
void frmMain::NewLink(core::Trap &trap)
{
    if (gsCurrentSite.isEmpty()) {
        vb::MsgBox(QStringLiteral("You must create a site before adding a new link."), vb::vbInformation);
        return;
    }
    const qint32 remembered = glCurrentLinkID;
    glCurrentLinkID = kNewLinkID;
    trap(1, [&] {
        gridLinkList->setSelectType(grid::SelectSingleRow);
        cLinks->LinkProperties(glCurrentLinkID);
    });
    // Outside the trapped step on purpose: multiple selection must come back even when
    // LinkProperties fails. EditLink does the same.
    gridLinkList->setSelectType(grid::SelectMultiRow);
    if (glCurrentLinkID == kNewLinkID) {
        glCurrentLinkID = remembered;
    } else {
        // The rebind moves the current link to the view's first row.
        const qint32 saved = glCurrentLinkID;
        trap(2, [&] { reopenLinkView(); });
        trap(3, [&] {
            gridLinkList->setRedraw(false);
            highlightNewLink(saved);
        });
        // Also outside the trap, since a failure in the step before would otherwise leave the grid
        // frozen.
        gridLinkList->setRedraw(true);
    }
    gridLinkList->setFocus();
    vb::DoEvents();
}

void frmMain::EditLink(core::Trap &trap)
{
    if (gridLinkList->rowCount() == 0) {
        noLinks();
        gridLinkList->setFocus();
        return;
    }
    // Count and row are taken before the link is edited, to be compared with the grid afterwards.
    const int count = gridLinkList->rowCount();
    const int row = gridLinkList->row();
    trap(11, [&] {
        gridLinkList->setSelectType(grid::SelectSingleRow);
        cLinks->LinkProperties(glCurrentLinkID);
    });
    gridLinkList->setSelectType(grid::SelectMultiRow);
    gridLinkList->setRedraw(false);
    // The rows on screen are read again from the view, each by its own
    // bookmark, so the edited link shows what was stored for it whatever
    // record the view's cursor stands on.
    trap(12, [&] { gridLinkList->refresh(); });
    trap(13, [&] {
        lblLinksInView->setText(QStringLiteral("[ %1 link(s) in current view ]").arg(linkGridRowCount()));
        // Only a changed row count calls for a move. The grid then stands at the same place as
        // before, provided that place still exists: row 4 of 10 stays row 4 when 9 are left.
        if (gridLinkList->rowCount() != count && row >= 0 && row < gridLinkList->visibleRows())
            gridLinkList->setBookmark(gridLinkList->rowBookmark(row));
    });
    gridLinkList->setRedraw(true);
    gridLinkList->setFocus();
}

QString frmMain::deleteQuestionText()
{
    return QStringLiteral("This will permanently remove all selected reciprocal links.\r\n"
                          "(Alternately, you may wish to change its status to inactive.)\r\n\r\n"
                          "Do you wish to continue?");
}

// Returns true only if the deletion was agreed to, stored and the view read again. A refusal or an
// error gives false, and the caller then leaves the current row alone.
bool frmMain::DeleteLink()
{
    core::Trap trap(kModule, QStringLiteral("DeleteLink"));
    // Starts as No, so an error before the question is answered never deletes anything.
    int answer = vb::vbNo;
    trap(1, [&] {
        // Just the text "Yes" asks first; with any other value the links are deleted without a
        // question.
        if (gSettings.ConfirmDelete == QLatin1String("Yes")) {
            const QString title = QStringLiteral("Delete Link \"") + gridLinkList->column(colTitle).text() + u'"';
            answer = vb::MsgBox(deleteQuestionText(), vb::vbYesNo + vb::vbQuestion, title);
        } else {
            answer = vb::vbYes;
        }
    });
    if (trap.leaving() || answer != vb::vbYes)
        return false;
    const QList<QByteArray> rows = linkTargets();
    if (!inOneTransaction(trap, 3, [&] {
            for (const QByteArray &b : rows) {
                rsLinkList.setBookmark(b);
                rsLinkList.Delete();
            }
        }))
        return false;
    // The view is read again only after the commit. If the deletion failed, inOneTransaction has
    // done this already.
    trap(4, [&] {
        rsLinkList.Requery();
        rebindLinkGrid();
    });
    return !trap.leaving();
}

void frmMain::SelectAllLinks()
{
    core::Trap quiet = core::Trap::quiet();
    gridLinkList->setFocus();
    // Pending events are handled before drawing is turned off, so that they do not run while the
    // grid is frozen.
    vb::DoEvents();
    gridLinkList->setRedraw(false);
    quiet(1, [&] {
        // This return leaves only the step; the lines that follow still turn drawing on again.
        if (!rsLinkList.isOpen() || rsLinkList.RecordCount() == 0)
            return;
        // Every row of the view, in the view's order; the grid need not
        // walk its rows on screen to learn their bookmarks.
        dao::Recordset all = rsLinkList.Clone();
        // The clone has a cursor of its own, so walking it does not move rsLinkList off its
        // record, yet its bookmarks are valid for the grid's view. Closing it leaves the original
        // open.
        for (all.MoveFirst(); !all.Eof(); all.MoveNext())
            gridLinkList->addSelected(all.Bookmark());
        all.Close();
    });
    quiet(2, [&] { gridLinkList->moveFirst(); });
    gridLinkList->setRedraw(true);
}

// Enough when only values in the rows have changed, as after SetEmail and SetForTest. DeleteLink
// and ChangeStatus can change which links are in view and query again instead.
void frmMain::refreshLinkGrid()
{
    gridLinkList->setRedraw(false);
    gridLinkList->refresh();
    gridLinkList->setRedraw(true);
}

// The current link decides the direction for all targets: if it is not queued, they are all queued
// with one message; otherwise they are all taken off. A mixed selection therefore ends up alike.
void frmMain::SetEmail(core::Trap &trap)
{
    if (gridLinkList->rowCount() == 0) {
        noLinks();
        return;
    }
    const vb::Variant queued = gridLinkList->column(colEmailQueueValue).value();
    // Only a stored 0 means not queued. A null leads to the branch that takes links off the queue.
    const bool putOn = !queued.isNull() && queued.toString() == QLatin1String("0");
    const QList<QByteArray> rows = linkTargets();
    if (putOn) {
        long preselect = -1;
        trap(61, [&] {
            rsLinkList.setBookmark(gridLinkList->bookmark().bytes());
            const vb::Variant message = rsLinkList.value(QStringLiteral("Message"));
            // Messages are stored from 1 but listed from 0: message 3 preselects entry 2. A null
            // counts as 0 and gives -1, which is no entry.
            preselect = (message.isNull() ? 0 : vb::CLng(message)) - 1;
        });
        QString answer;
        trap(62, [&] {
            clsSelectionDialog dlg;
            dlg.setParent(this);
            dlg.setCaption(QStringLiteral("Select E-mail"));
            QStringList titles;
            for (int t = MessageType::First; t <= MessageType::Last; ++t)
                titles << gsMessageTypes[size_t(t)];
            answer = dlg.GetSelection(titles, preselect);
        });
        // The answer is empty when no choice was made or the dialog failed. Nothing has been
        // written at this point.
        if (answer.isEmpty())
            return;
        // Turns the list position back into the stored number, so entry 2 is message 3. This and
        // the preselection above hold only while MessageType::First is 1.
        const int message = answer.toInt() + 1;
        inOneTransaction(trap, 63, [&] {
            for (const QByteArray &b : rows) {
                rsLinkList.setBookmark(b);
                rsLinkList.Edit();
                rsLinkList.setValue(QStringLiteral("Message"), message);
                rsLinkList.setValue(QStringLiteral("EmailQueue"), int(eqQueued));
                rsLinkList.Update();
            }
        });
    } else {
        // Only the queue mark is changed; the message chosen earlier stays with the link.
        inOneTransaction(trap, 64, [&] {
            for (const QByteArray &b : rows) {
                rsLinkList.setBookmark(b);
                rsLinkList.Edit();
                rsLinkList.setValue(QStringLiteral("EmailQueue"), int(eqNotQueued));
                rsLinkList.Update();
            }
        });
    }
    trap(65, [&] { refreshLinkGrid(); });
}

// Flips the test mark of the current link and gives the new value to every target, so they all end
// up alike rather than each being flipped.
void frmMain::SetForTest(core::Trap &trap)
{
    if (gridLinkList->rowCount() == 0) {
        noLinks();
        return;
    }
    const bool queue = !vb::CBool(NullToDefaultBool(gridLinkList->column(colTestQueueValue).value()));
    const QList<QByteArray> rows = linkTargets();
    inOneTransaction(trap, 71, [&] {
        for (const QByteArray &b : rows) {
            rsLinkList.setBookmark(b);
            rsLinkList.Edit();
            rsLinkList.setValue(QStringLiteral("TestQueue"), queue);
            rsLinkList.Update();
        }
    });
    trap(72, [&] { refreshLinkGrid(); });
}

// Lets a link whose mark was never set count as not queued, so that SetForTest puts it on the
// queue.
vb::Variant frmMain::NullToDefaultBool(const vb::Variant &v)
{
    return v.isNull() ? vb::Variant(false) : v;
}

void frmMain::ChangeStatus(core::Trap &trap)
{
    if (gridLinkList->rowCount() == 0) {
        gridLinkList->setFocus();
        return;
    }
    QString answer;
    trap(91, [&] {
        clsSelectionDialog dlg;
        dlg.setParent(this);
        dlg.setCaption(QStringLiteral("Change Status"));
        QStringList names;
        for (const QString &n : gsStatusNames)
            names << n;
        // The position in gsStatusNames is the stored status itself, so unlike the message number
        // it needs no shift in either direction.
        answer = dlg.GetSelection(names, gridLinkList->column(colStatusValue).value().toInt());
    });
    if (answer.isEmpty()) {
        gridLinkList->setFocus();
        return;
    }
    const int status = answer.toInt();
    const int count = gridLinkList->rowCount();
    const int row = gridLinkList->row();
    const QList<QByteArray> rows = linkTargets();
    // After a failure the grid already shows the stored state, so only the focus is left to
    // restore.
    if (!inOneTransaction(trap, 94, [&] {
            for (const QByteArray &b : rows) {
                rsLinkList.setBookmark(b);
                rsLinkList.Edit();
                rsLinkList.setValue(QStringLiteral("Status"), status);
                rsLinkList.Update();
            }
        })) {
        gridLinkList->setFocus();
        return;
    }
    gridLinkList->setRedraw(false);
    trap(95, [&] {
        // Links may leave the view with their new status; the view is read
        // again in the order the user chose.
        if (HideInactiveDeclined->isChecked())
            reopenLinkView();
        else {
            rsLinkList.Requery();
            rebindLinkGrid();
        }
    });
    // The old place is taken up again only if no link left the view. With 20 links before and 19
    // after, the row chosen by the rebind stands. The place is kept, not the link, which may have
    // moved if the view is sorted by status.
    trap(97, [&] {
        if (gridLinkList->rowCount() == count && row >= 0 && row < gridLinkList->visibleRows())
            gridLinkList->setBookmark(gridLinkList->rowBookmark(row));
    });
    gridLinkList->setRedraw(true);
    gridLinkList->setFocus();
}

// Works on the link table itself, not on the grid's view, so it also reaches links that the view
// hides and, if asked, those of other sites.
void frmMain::SetMultipleTests()
{
    core::Trap trap(kModule, QStringLiteral("SetMultipleTests"));
    frmSetTest *dlg = nullptr;
    trap(1, [&] {
        dlg = &frmSetTest::instance(this);
        dlg->showDialog();
    });
    if (!dlg || trap.leaving())
        return;
    // 0 ends the command, and so does text that is not a number, since toInt gives 0 for it. 1
    // queues the links and any other number takes them off.
    const int choice = dlg->UserChoice->text().toInt();
    if (choice == 0)
        return;
    const bool queue = choice == 1;
    dao::Recordset rs;
    trap(4, [&] {
        if (!objDAO)
            objDAO = std::make_unique<clsDAO>();
        // A table that could not be opened leaves rs closed, which the test after this step
        // catches.
        if (auto table = objDAO->OpenTable(gDB, QStringLiteral("tblLinkList")))
            rs = *table;
    });
    if (trap.leaving() || !rs.isOpen())
        return;
    if (rs.RecordCount() == 0) {
        noLinks();
    } else {
        // One entry for each status from 0 to 5, at the same index as its check box.
        std::array<bool, 6> chosen{};
        for (size_t i = 0; i < chosen.size(); ++i)
            chosen[i] = dlg->StatusToTest[i]->isChecked();
        const bool allSites = dlg->SelectAllSites->isChecked();
        inOneTransaction(trap, 6, [&] {
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
                if (!allSites && rs.value(QStringLiteral("SiteName")).toString() != gsCurrentSite)
                    continue;
                const vb::Variant status = rs.value(QStringLiteral("Status"));
                // A link without a status belongs to none of the check boxes and is left
                // unchanged.
                if (status.isNull())
                    continue;
                const int s = status.toInt();
                // The range is tested before the array is read, so a stored status beyond 5 is
                // skipped instead of indexing outside it. The limit has to follow the size of the
                // array.
                if (s < 0 || s > 5 || !chosen[size_t(s)])
                    continue;
                rs.Edit();
                rs.setValue(QStringLiteral("TestQueue"), queue);
                rs.Update();
            }
        });
    }
    trap(7, [&] { rebindLinkGrid(); });
    // The table is closed whether or not the marks were stored, and an error in closing it is not
    // worth a message.
    core::ignoreErrors([&] { rs.Close(); });
}
