/*
 * Reads the chosen rows of one table over a database connection of its own and serves them to a
 * grid as an editable model. Refresh turns the table into a list of bookmarks, and the model uses
 * a row number as a position in that list, whether it reads a cell, writes a record or deletes
 * one. Typed values wait in the model until writePending stores them. Control and model share one
 * recordset and one bookmark list, so a Refresh must be followed by rebind.
 */
#include "records/CategoryData.h"

#include "core/Trap.h"
#include "platform/runtime/Variant.h"

namespace {
// The database's text comparison: ASCII letters fold, nothing else does.
bool sameText(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a.at(i);
        QChar y = b.at(i);
        // Subtracting 32 turns a to z into A to Z (97 becomes 65), so "abc" equals "ABC", while
        // "é" and "É" stay different.
        if (x >= QLatin1Char('a') && x <= QLatin1Char('z'))
            x = QChar(x.unicode() - 32);
        if (y >= QLatin1Char('a') && y <= QLatin1Char('z'))
            y = QChar(y.unicode() - 32);
        if (x != y)
            return false;
    }
    return true;
}
} // namespace

DataControl::~DataControl() { core::ignoreErrors([&] { Close(); }); }

void DataControl::Close()
{
    // Closed from the inside out: the recordset before its database, the database before its
    // workspace.
    if (m_rs.isOpen())
        m_rs.Close();
    m_rs = dao::Recordset();
    m_rows.clear();
    if (m_db.isOpen())
        m_db.Close();
    if (m_ws.isOpen())
        m_ws.Close();
    m_db = dao::Database();
    m_ws = dao::Workspace();
    m_openName.clear();
    m_openConnect.clear();
}

void DataControl::Refresh()
{
    if (!m_db.isOpen() || m_openName != DatabaseName || m_openConnect != Connect) {
        Close();
        m_ws = dao::DBEngine::CreateWorkspace();
        m_db = m_ws.OpenDatabase(DatabaseName, false, false, Connect);
        // Noted only after the open succeeded; when OpenDatabase throws, both names are still
        // empty from Close and the next Refresh opens anew.
        m_openName = DatabaseName;
        m_openConnect = Connect;
    }
    if (m_rs.isOpen())
        m_rs.Close();
    m_rows.clear();
    m_rs = m_db.OpenRecordset(RecordSource, dao::dbOpenDynaset);
    if (m_rs.RecordCount() == 0)
        return;
    for (m_rs.MoveFirst(); !m_rs.Eof(); m_rs.MoveNext())
        if (FilterField.isEmpty() || sameText(vb::NzText(m_rs.value(FilterField)), FilterValue))
            m_rows << m_rs.Bookmark();
}

BoundTableModel::BoundTableModel(DataControl &data, QStringList columns, QList<bool> editable, QObject *parent)
    : QAbstractTableModel(parent), m_data(data), m_columns(std::move(columns)), m_editable(std::move(editable))
{
}

void BoundTableModel::rebind()
{
    beginResetModel();
    m_pendingRow = -1;
    m_pending.clear();
    endResetModel();
}

void BoundTableModel::unbind()
{
    beginResetModel();
    m_pendingRow = -1;
    m_pending.clear();
    m_data.rows().clear();
    endResetModel();
}

int BoundTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_data.isOpen())
        return 0;
    // With 3 stored rows and nothing pending this gives 4, the last being the empty row. Typing in
    // row 3 makes a new pending row and gives 5. Writing it raises addRow to 4 and ends the
    // pending state, which is 5 again, so writePending announces no inserted row.
    return addRow() + (pendingIsNew() ? 2 : 1);
}

int BoundTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant BoundTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QString field = m_columns.value(index.column());
    if (index.row() == m_pendingRow && m_pending.contains(field))
        return m_pending.value(field);
    if (index.row() >= int(m_data.rows().size()))
        return {};
    QVariant v;
    core::ignoreErrors([&] {
        // Reading a cell moves the shared recordset's current record, which is why writePending
        // and deleteRows set the bookmark themselves before they act.
        m_data.Recordset().setBookmark(m_data.rows().at(index.row()));
        v = m_data.Recordset().value(field);
    });
    return vb::IsNull(v) ? QVariant(QString()) : v;
}

bool BoundTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    if (m_pendingRow >= 0 && m_pendingRow != index.row())
        writePending();
    // Asked only after the write above, which may have appended a stored row and so moved the add
    // row down by one.
    const bool newRow = index.row() == addRow();
    m_pendingRow = index.row();
    m_pending.insert(m_columns.value(index.column()), value);
    Q_EMIT dataChanged(index, index);
    if (newRow) {
        // The typed row becomes a row of its own; a fresh add row follows it.
        beginInsertRows({}, addRow() + 1, addRow() + 1);
        endInsertRows();
    }
    return true;
}

Qt::ItemFlags BoundTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_editable.value(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant BoundTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_columns.value(section);
    if (section == m_pendingRow)
        return QStringLiteral("\u270E"); // the row being edited
    if (section == rowCount() - 1)
        return QStringLiteral("*");
    return QString();
}

void BoundTableModel::writePending()
{
    if (m_pendingRow < 0)
        return;
    dao::Recordset &rs = m_data.Recordset();
    const bool adding = m_pendingRow >= int(m_data.rows().size());
    // beforeUpdate gets a copy, so its changes do not reach m_pending and a refused row still
    // shows what the user typed.
    QMap<QString, QVariant> values = m_pending;
    if (beforeUpdate)
        beforeUpdate(values);
    try {
        if (adding) {
            rs.AddNew();
        } else {
            rs.setBookmark(m_data.rows().at(m_pendingRow));
            rs.Edit();
        }
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            rs.setValue(it.key(), it.value());
        rs.Update();
    } catch (...) {
        // An AddNew or Edit still open is cancelled, so that the next attempt starts afresh.
        core::ignoreErrors([&] {
            if (rs.editMode() != 0)
                rs.CancelUpdate();
        });
        throw;
    }
    const int row = m_pendingRow;
    if (adding)
        m_data.rows() << rs.LastModified();
    m_pendingRow = -1;
    m_pending.clear();
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    Q_EMIT headerDataChanged(Qt::Vertical, row, row + 1);
    if (afterChange)
        afterChange();
}

void BoundTableModel::revertPending()
{
    if (m_pendingRow < 0)
        return;
    beginResetModel();
    m_pendingRow = -1;
    m_pending.clear();
    endResetModel();
}

void BoundTableModel::deleteRows(QList<int> rows)
{
    // Highest position first: removing row 3 leaves row 1 in place, while the other order would
    // shift row 3 to 2 before its turn.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    bool deleted = false;
    beginResetModel();
    for (int r : rows) {
        if (r == m_pendingRow) {
            m_pendingRow = -1;
            m_pending.clear();
        }
        if (r < 0 || r >= int(m_data.rows().size()))
            continue;
        try {
            m_data.Recordset().setBookmark(m_data.rows().at(r));
            m_data.Recordset().Delete();
        } catch (...) {
            // The reset must be ended before the exception leaves, or attached views would stay in
            // the middle of it.
            endResetModel();
            throw;
        }
        m_data.rows().removeAt(r);
        deleted = true;
    }
    endResetModel();
    if (deleted && afterChange)
        afterChange();
}
