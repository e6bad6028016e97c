#pragma once

#include "platform/grid/DataGrid.h"
#include "platform/runtime/Forms.h"

#include <QDialog>
#include <QPointer>
#include <array>

class QLabel;
class QListWidget;
class QPushButton;
class frmMain;
namespace grid {
class DataGrid;
}

// The column chooser: which of the link grid's columns are shown, and in
// which order. It is loaded hidden with the main window and keeps its lists
// from one showing to the next.
class frmCustomizeGrid : public QDialog, public vb::FormHooks {
    Q_OBJECT
public:
    explicit frmCustomizeGrid(QWidget *parent = nullptr);

    QListWidget *Available;
    QListWidget *Current;
    QListWidget *Backup_Available;
    QListWidget *Backup_Current;
    std::array<QPushButton *, 4> MoveButton{};
    std::array<QPushButton *, 4> CustomizeButtons{};
    QLabel *lblAvailable;
    QLabel *lblCurrent;

    // True after Default until the next move.
    bool Default = false;
    // 1 when the dialog was left with Apply, else 0.
    int Action = 0;

    // Keeps the grid and its owner (a null one keeps the one kept) and fills
    // both lists from the grid.
    void LoadList(grid::DataGrid *Grid = nullptr, frmMain *Owner = nullptr);
    // Shows the dialog modally until Apply or Cancel hides it.
    void showChooser();

    void MoveButton_Click(int Index);
    void CustomizeButtons_Click(int Index);

    grid::DataGrid *gridRef() const { return m_grid; }

    // The designed size in twips.
    static constexpr int kWidth = 5805;
    static constexpr int kHeight = 3030;
    static constexpr int kListWidth = 2400;
    static constexpr int kListHeight = 1620;

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void takeBackup();
    void RestoreLists();

    QPointer<grid::DataGrid> m_grid;
    QPointer<frmMain> m_owner;
    bool m_placed = false;
};
