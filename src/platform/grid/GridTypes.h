#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QString>
#include <QVariant>
#include <QVector>
#include <Qt>

// The data grid: an unbound grid whose rows come from its owner's read
// handler, each with a bookmark the owner chooses.
namespace grid {

// A row's bookmark as the grid hands it out: the owner's bytes, stamped with
// the binding that produced them. After a rebind the rows of the old binding
// are gone and so is the meaning of their bookmarks, so the grid refuses a
// stamped bookmark of an earlier binding. Plain bytes taken from the owner's
// view (binding 0) count as bookmarks of the binding in force.
class Bookmark {
public:
    Bookmark() = default;
    Bookmark(const QByteArray &bytes) : m_bytes(bytes) {} // NOLINT: plain bytes on purpose
    Bookmark(const QByteArray &bytes, quint64 binding) : m_bytes(bytes), m_binding(binding) {}

    const QByteArray &bytes() const { return m_bytes; }
    quint64 binding() const { return m_binding; }
    bool isNull() const { return m_bytes.isEmpty(); }
    bool operator==(const Bookmark &o) const = default;

private:
    QByteArray m_bytes;
    quint64 m_binding = 0;
};

// What the read handler fills: up to requestedRows() rows next to the start
// bookmark, each with its column values and its bookmark.
class RowBuffer {
public:
    RowBuffer(int requestedRows, int columnCount);
    // Empty again, for a read of this shape; keeps the storage.
    void reset(int requestedRows, int columnCount);

    int requestedRows() const { return m_requested; }
    int columnCount() const { return m_columns; }

    // Row and column out of range raise 9 (subscript out of range).
    void setValue(int row, int column, const QVariant &value);
    void setValue(int row, int column, QVariant &&value);
    QVariant value(int row, int column) const;
    // The row's values moved out, one per column; the row is empty after it.
    QVector<QVariant> takeRow(int row);
    void setBookmark(int row, const QByteArray &bookmark);
    QByteArray bookmark(int row) const;

    // The number of rows written. Until the handler sets it, the rows up to
    // the first one without a bookmark count.
    void setRowsRead(int rows);
    int rowsRead() const;

private:
    void check(int row, int column) const;
    int m_requested;
    int m_columns;
    int m_rowsRead = -1;
    QVariant &cell(int row, int column);
    // Each row's values, given their columns when the first one is set.
    QVector<QVector<QVariant>> m_rows;
    QVector<QByteArray> m_bookmarks;
};

// A named cell look: colours (invalid = the grid's own) and a picture shown
// in the cell.
struct StyleSet {
    QString name;
    QColor foreColor;
    QColor backColor;
    QIcon picture;
};

// Area codes of hitTest.
enum HitArea : int {
    HitNone = 0,          // outside the grid or below the last row
    HitColumnHead = 1,
    HitRowSelector = 2,
    HitCorner = 3,        // the corner between the heads and the row selectors
    HitScrollBar = 4,
    HitColumnDivider = 5, // the edge between two heads, where a column is sized
    HitDataCell = 7,
};

// Selection types.
enum SelectType : int {
    SelectSingleRow = 1,
    SelectMultiRow = 3,
};

// Mouse buttons and shift states as the owners' handlers compare them.
enum MouseButtonCode : int { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum ShiftMask : int { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };

int buttonCode(Qt::MouseButton button);
int buttonCodes(Qt::MouseButtons buttons);
int shiftCode(Qt::KeyboardModifiers modifiers);
// The key code of a key (Windows virtual-key numbering: 13 Enter, 45 Insert,
// 46 Delete, 65 'A'...); 0 for a key without one.
int keyCode(int qtKey);

} // namespace grid
