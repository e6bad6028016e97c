/*
 * Lets the user choose which grid columns are shown, by moving captions between a list of
 * available fields and a list of current ones. LoadList fills both from the grid, and showChooser
 * snapshots them and runs the dialog modally. The code here never changes the grid's columns
 * itself: the outcome is left in Action (1 for Apply, 0 for Cancel) and in the Current list.
 * Cancel, Esc and the close box share one path that puts the snapshot back, since the lists live
 * on between showings.
 */
#include "mainwindow/frmCustomizeGrid.h"

#include "core/frmResources.h"
#include "core/Trap.h"
#include "mainwindow/LinkGridLayout.h"
#include "mainwindow/frmMain.h"
#include "platform/grid/DataGrid.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Screen.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QListWidget *list(QWidget *parent, const char *name)
{
    auto *l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return l;
}

// The rows of a list that are selected, top to bottom.
QList<int> selectedRows(const QListWidget *l)
{
    // Rows are collected by index because the callers need them ascending: they take the first as
    // the lowest and delete from the last backwards.
    QList<int> rows;
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->isSelected())
            rows.append(i);
    return rows;
}

// Only the captions are copied, in order; selection and current row are lost, so a restored list
// has nothing selected.
void copyList(const QListWidget *from, QListWidget *to)
{
    to->clear();
    for (int i = 0; i < from->count(); ++i)
        to->addItem(from->item(i)->text());
}

// Selects the row in addition to what is already selected, and ignores a row out of range, so it
// may be called on an empty list. The bare Current flag moves the current row without the clearing
// that a plain setCurrentRow would do in an extended-selection list.
void selectOnly(QListWidget *l, int row)
{
    if (row < 0 || row >= l->count())
        return;
    l->item(row)->setSelected(true);
    l->setCurrentRow(row, QItemSelectionModel::Current);
}
} // namespace

frmCustomizeGrid::frmCustomizeGrid(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCustomizeGrid"));
    setWindowTitle(QStringLiteral("Customize"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Available = list(this, "Available");
    Current = list(this, "Current");
    // The snapshot for Cancel is kept in two more list widgets. They belong to the dialog but to
    // no layout, so they must be hidden or they would show on top of the other controls.
    Backup_Available = list(this, "Backup_Available");
    Backup_Current = list(this, "Backup_Current");
    Backup_Available->hide();
    Backup_Current->hide();
    lblAvailable = new QLabel(QStringLiteral("Available Fields"), this);
    lblAvailable->setObjectName(QStringLiteral("lblAvailable"));
    lblAvailable->setBuddy(Available);
    lblCurrent = new QLabel(QStringLiteral("Current Fields"), this);
    lblCurrent->setObjectName(QStringLiteral("lblCurrent"));
    lblCurrent->setBuddy(Current);
    Available->setAccessibleName(QStringLiteral("Available Fields"));
    Current->setAccessibleName(QStringLiteral("Current Fields"));

    // The order here is the Index that MoveButton_Click switches on: 0 adds, 1 removes, 2 moves
    // up, 3 moves down.
    const char *moves[] = {">", "<", "&Up", "&Down"};
    const char *moveNames[] = {"Add the selected fields", "Remove the selected fields", "Up", "Down"};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(moves[i]), this);
        b->setObjectName(QStringLiteral("MoveButton_%1").arg(i));
        b->setAccessibleName(QString::fromLatin1(moveNames[i]));
        connect(b, &QPushButton::clicked, this, [this, i] { MoveButton_Click(i); });
        MoveButton[size_t(i)] = b;
    }
    // These positions are likewise the cases of CustomizeButtons_Click, and other code addresses
    // them by number, such as 1 for Apply.
    const char *buttons[] = {"&Default", "&Apply", "&Cancel", "&Help"};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(buttons[i]), this);
        b->setObjectName(QStringLiteral("CustomizeButtons_%1").arg(i));
        QString plain = b->text();
        plain.remove(u'&');
        b->setAccessibleName(plain);
        // Push buttons in a dialog are auto-default unless told otherwise; this keeps Enter from
        // pressing one of these four.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { CustomizeButtons_Click(i); });
        CustomizeButtons[size_t(i)] = b;
    }
    CustomizeButtons[3]->setIcon(icons::icon(QStringLiteral("help")));
    CustomizeButtons[1]->setEnabled(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(lblAvailable, 0, 0);
    grid->addWidget(lblCurrent, 0, 2);
    grid->addWidget(Available, 1, 0, 2, 1);
    auto *moveColumn = new QVBoxLayout;
    moveColumn->addStretch();
    moveColumn->addWidget(MoveButton[0]);
    moveColumn->addWidget(MoveButton[1]);
    moveColumn->addStretch();
    grid->addLayout(moveColumn, 1, 1);
    grid->addWidget(Current, 1, 2);
    auto *upDown = new QHBoxLayout;
    upDown->addWidget(MoveButton[2]);
    upDown->addWidget(MoveButton[3]);
    grid->addLayout(upDown, 2, 2);
    auto *row = new QHBoxLayout;
    row->addWidget(CustomizeButtons[3]);
    row->addStretch();
    row->addWidget(CustomizeButtons[0]);
    row->addWidget(CustomizeButtons[1]);
    row->addWidget(CustomizeButtons[2]);
    grid->addLayout(row, 3, 0, 1, 3);
    // The lists start at their designed size, the window at its own, grown
    // only where this platform's captions need more room.
    const QSize listSize = vb::twipsToPixels(QSize(kListWidth, kListHeight), logicalDpiX());
    Available->setMinimumSize(listSize);
    Current->setMinimumSize(listSize);
    resize(vb::clientSizeForOuter(*this, QSize(kWidth, kHeight)).expandedTo(minimumSizeHint()));
}

// A null argument keeps the grid or owner of an earlier call, so the lists can be reloaded without
// naming them again. With no grid at all both lists end up empty.
void frmCustomizeGrid::LoadList(grid::DataGrid *Grid, frmMain *Owner)
{
    core::Trap quiet = core::Trap::quiet();
    if (Grid)
        m_grid = Grid;
    if (Owner)
        m_owner = Owner;
    quiet(1, [this] {
        Current->clear();
        Available->clear();
        if (!m_grid)
            return;
        for (int i = 0; i < m_grid->columnCount(); ++i) {
            const grid::Column &c = m_grid->column(i);
            // Columns with a hidden key appear in neither list. A starred one is listed while it
            // is visible, but left out of Available when it is not.
            if (linkgrid::isHiddenKey(c.key()))
                continue;
            if (c.visible())
                Current->addItem(c.caption());
            else if (!linkgrid::isStarredKey(c.key()))
                Available->addItem(c.caption());
        }
        selectOnly(Current, 0);
        selectOnly(Available, 0);
    });
}

void frmCustomizeGrid::showChooser()
{
    if (!m_placed && m_owner) {
        // Centred over the main window when first shown; later showings
        // keep the place the user left it at.
        const QRect o = m_owner->frameGeometry();
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
        m_placed = true;
    }
    // The lists as they are now are what Cancel goes back to, however many
    // times the dialog is activated while it is up.
    Action = 0;
    Default = false;
    // The backup must be taken before the modal run, because the buttons already change the lists
    // while it lasts.
    takeBackup();
    vb::dialogs().runModal(*this);
}

void frmCustomizeGrid::takeBackup()
{
    copyList(Available, Backup_Available);
    copyList(Current, Backup_Current);
}

void frmCustomizeGrid::RestoreLists()
{
    copyList(Backup_Available, Available);
    copyList(Backup_Current, Current);
}

void frmCustomizeGrid::MoveButton_Click(int Index)
{
    core::Trap quiet = core::Trap::quiet();
    // Any press of a move button ends the "defaults just loaded" state, so a later Apply does not
    // report the layout as the default one.
    Default = false;
    CustomizeButtons[1]->setEnabled(true);
    quiet(1, [&] {
        switch (Index) {
        case 0: {
            const int currentRow = Current->currentRow();
            // New fields go below the current row: with row 2 current they are inserted at 3.
            // Without a current row they go to the end.
            int insertAt = currentRow >= 0 ? currentRow + 1 : Current->count();
            if (currentRow >= 0 && Current->item(currentRow))
                Current->item(currentRow)->setSelected(false);
            const QList<int> rows = selectedRows(Available);
            for (int r : rows) {
                auto *item = new QListWidgetItem(Available->item(r)->text());
                Current->insertItem(insertAt, item);
                item->setSelected(true);
            }
            // Removing from the bottom up keeps the remaining indexes valid: for rows 1 and 3,
            // taking 1 first would turn 3 into 2. takeItem gives up ownership, hence the delete.
            for (auto it = rows.rbegin(); it != rows.rend(); ++it)
                delete Available->takeItem(*it);
            const int lowest = rows.isEmpty() ? 0 : rows.first();
            if (Available->count() > 0) {
                // The selection lands just above the lowest index moved: after moving rows 3 and
                // 4, row 2 is selected; after moving row 0, the new row 0.
                selectOnly(Available, lowest > 0 ? qMin(lowest - 1, Available->count() - 1) : 0);
                MoveButton[1]->setEnabled(true);
            } else {
                MoveButton[0]->setEnabled(false);
            }
            break;
        }
        case 1: {
            const int availableRow = Available->currentRow();
            if (availableRow >= 0 && Available->item(availableRow))
                Available->item(availableRow)->setSelected(false);
            const QList<int> rows = selectedRows(Current);
            for (int r : rows) {
                auto *item = new QListWidgetItem(Current->item(r)->text());
                Available->addItem(item);
                item->setSelected(true);
            }
            for (auto it = rows.rbegin(); it != rows.rend(); ++it)
                delete Current->takeItem(*it);
            const int lowest = rows.isEmpty() ? 0 : rows.first();
            if (Current->count() > 0) {
                selectOnly(Current, lowest > 0 ? qMin(lowest - 1, Current->count() - 1) : 0);
                MoveButton[0]->setEnabled(true);
            } else {
                // An empty Current list cannot be applied, as that would leave no field chosen;
                // adding a field enables Apply again.
                CustomizeButtons[1]->setEnabled(false);
                MoveButton[1]->setEnabled(false);
            }
            break;
        }
        case 2:
        case 3: {
            const int r = Current->currentRow();
            const int to = Index == 2 ? r - 1 : r + 1;
            // Only the current row moves, even when several are selected. Moving row 0 up gives -1
            // and moving the last row down gives the count, and both leave the list as it is.
            if (r < 0 || to < 0 || to >= Current->count())
                break;
            QListWidgetItem *item = Current->takeItem(r);
            // The target needs no correction for the row taken out: moving row 1 down, the old row
            // 2 slides up to 1 and the item goes in at 2, right below it. The same item is
            // reinserted, so nothing is deleted.
            Current->insertItem(to, item);
            item->setSelected(true);
            Current->setCurrentRow(to, QItemSelectionModel::Current);
            break;
        }
        default: break;
        }
    });
}

void frmCustomizeGrid::CustomizeButtons_Click(int Index)
{
    core::Trap quiet = core::Trap::quiet();
    CustomizeButtons[1]->setEnabled(false);
    switch (Index) {
    case 0:
        MoveButton[0]->setEnabled(true);
        MoveButton[1]->setEnabled(true);
        quiet(1, [this] {
            if (m_owner)
                m_owner->SetDefault(false);
        });
        // Apply was switched off at the top of this method, so it has to be enabled again here for
        // the defaults to be accepted.
        CustomizeButtons[1]->setEnabled(true);
        Default = true;
        break;
    case 1:
        Action = 1;
        // The owner is told with true only if Default was pressed and no move button since;
        // pressing Default itself passes false.
        if (Default)
            quiet(2, [this] {
                if (m_owner)
                    m_owner->SetDefault(true);
            });
        CustomizeButtons[1]->setEnabled(false);
        hide();
        done(QDialog::Accepted);
        break;
    case 2:
        Action = 0;
        RestoreLists();
        hide();
        done(QDialog::Rejected);
        break;
    case 3:
        quiet(3, [] { frmResources::instance().ShowHelpContext(103); });
        break;
    default: break;
    }
}

// QDialog's own reject would close the box without restoring the lists.
void frmCustomizeGrid::reject()
{
    // Esc and the close box are Cancel: the lists stay for the next showing.
    CustomizeButtons_Click(2);
}

void frmCustomizeGrid::closeEvent(QCloseEvent *e)
{
    // The event is refused and the Cancel path hides the dialog instead, so closing by the frame
    // also ends with Action 0 and a Rejected result.
    e->ignore();
    CustomizeButtons_Click(2);
}
