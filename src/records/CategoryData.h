#pragma once

#include "platform/dao/Dao.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The data control of the categories editor: a connection of its own to the
// main database file (not the program's workspace), opened with the
// database password, and the rows of one table whose key field equals a
// value, found by value so that no site name can change what is read.
class DataControl {
public:
    DataControl() = default;
    ~DataControl();
    DataControl(const DataControl &) = delete;
    DataControl &operator=(const DataControl &) = delete;

    QString DatabaseName;
    QString Connect;
    // The table and the field/value its rows are chosen by.
    QString RecordSource;
    QString FilterField;
    QString FilterValue;

    // Opens the connection when needed (again when the file or the connect
    // string changed) and reads the chosen rows anew.
    void Refresh();
    void Close();
    bool isOpen() const { return m_rs.isOpen(); }
    dao::Recordset &Recordset() { return m_rs; }
    // Bookmarks of the chosen rows, in the table's order.
    const QList<QByteArray> &rows() const { return m_rows; }
    QList<QByteArray> &rows() { return m_rows; }

private:
    dao::Workspace m_ws;
    dao::Database m_db;
    QString m_openName;
    QString m_openConnect;
    dao::Recordset m_rs;
    QList<QByteArray> m_rows;
};

// The bound grid's model: the rows of the data control and, after them, the
// empty row in which the user types a new record. An edited row is held as
// pending until the grid writes it (when the user leaves the row, the grid
// is rebound or the editor closes); writing runs the owner's BeforeUpdate,
// stores the row through the data control's recordset and runs AfterChange.
class BoundTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // columns: the fields shown, in order; editable: which of them the user
    // may type into.
    BoundTableModel(DataControl &data, QStringList columns, QList<bool> editable, QObject *parent = nullptr);

    // Re-reads the rows after the data control was refreshed; a pending row
    // must have been written or reverted before.
    void rebind();
    // Forgets every row (the control has no record source).
    void unbind();

    bool hasPending() const { return m_pendingRow >= 0; }
    int pendingRow() const { return m_pendingRow; }
    // Writes the pending row; throws the engine's error and keeps the row
    // pending when the database refuses it.
    void writePending();
    void revertPending();
    // Deletes rows (positions in the model, the add row ignored).
    void deleteRows(QList<int> rows);

    // Where a new record is typed: the row after the stored ones. While a
    // typed new row waits to be written, the empty row follows it.
    int addRow() const { return int(m_data.rows().size()); }

    // Runs before a row is stored with the values to store (which it may
    // change), and after a row was written, added or deleted.
    std::function<void(QMap<QString, QVariant> &values)> beforeUpdate;
    std::function<void()> afterChange;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    bool pendingIsNew() const { return m_pendingRow >= addRow(); }

    DataControl &m_data;
    QStringList m_columns;
    QList<bool> m_editable;
    int m_pendingRow = -1;
    QMap<QString, QVariant> m_pending;
};

// The bound grid: a table view over a BoundTableModel that can hand an open
// cell editor's text to the model on demand (before the grid is rebound).
class BoundGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    bool isEditing() const { return state() == EditingState; }
    // Hands the open editor's text to the model and closes the editor.
    void commitEdit()
    {
        if (isEditing())
            currentChanged(QModelIndex(), currentIndex());
    }

protected:
    // Return ends the row, as in a datasheet: the cursor goes on to the row
    // below (after the last row, the new one), so the next thing typed
    // starts a row of its own instead of replacing this one.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        QTableView::closeEditor(editor, hint);
        if (hint != QAbstractItemDelegate::SubmitModelCache)
            return;
        const QModelIndex next = model()->index(currentIndex().row() + 1, currentIndex().column());
        if (next.isValid())
            setCurrentIndex(next);
    }
};
