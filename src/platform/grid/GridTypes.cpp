/*
 * Holds the rows of one read in a buffer of rows by columns, and turns Qt's mouse buttons,
 * modifiers and keys into plain numeric codes. A reset gives the buffer its shape; values and
 * bookmarks are then written by row, and rowsRead tells how many rows count. A row has no cells
 * until its first value is written, so reading or taking an unwritten row has to supply blanks.
 * Row and column indexes out of range throw, while a row count out of range is clamped.
 */
#include "platform/grid/GridTypes.h"

#include "platform/runtime/VbError.h"

#include <algorithm>
#include <utility>

namespace grid {

RowBuffer::RowBuffer(int requestedRows, int columnCount)
    : m_requested(std::max(0, requestedRows)), m_columns(std::max(0, columnCount)), m_rows(m_requested),
      m_bookmarks(m_requested)
{
}

void RowBuffer::reset(int requestedRows, int columnCount)
{
    m_requested = std::max(0, requestedRows);
    m_columns = std::max(0, columnCount);
    m_rowsRead = -1;
    // Used rows are emptied, not just blanked, because cell() sizes a row only when it is empty: a
    // row left at 3 columns would be indexed past its end by column 3 of a 5-column read.
    if (m_rows.size() == m_requested) {
        for (QVector<QVariant> &r : m_rows)
            if (!r.isEmpty())
                r = QVector<QVariant>();
    } else {
        m_rows = QVector<QVector<QVariant>>(m_requested);
    }
    if (m_bookmarks.size() == m_requested)
        std::fill(m_bookmarks.begin(), m_bookmarks.end(), QByteArray());
    else
        m_bookmarks = QVector<QByteArray>(m_requested);
}

void RowBuffer::check(int row, int column) const
{
    if (row < 0 || row >= m_requested || column < 0 || column >= m_columns)
        throw vb::VbError(vb::err::SubscriptOutOfRange);
}

QVariant &RowBuffer::cell(int row, int column)
{
    check(row, column);
    QVector<QVariant> &r = m_rows[row];
    if (r.isEmpty())
        r.resize(m_columns);
    return r[column];
}

void RowBuffer::setValue(int row, int column, const QVariant &value) { cell(row, column) = value; }

void RowBuffer::setValue(int row, int column, QVariant &&value) { cell(row, column) = std::move(value); }

QVariant RowBuffer::value(int row, int column) const
{
    check(row, column);
    // An unwritten row is an empty vector, for which value() gives an invalid QVariant where
    // indexing would run past the end.
    return m_rows[row].value(column);
}

QVector<QVariant> RowBuffer::takeRow(int row)
{
    if (row < 0 || row >= m_requested)
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    // The row's bookmark stays, so taking rows does not change what rowsRead counts.
    QVector<QVariant> values = std::exchange(m_rows[row], QVector<QVariant>());
    if (values.size() != m_columns)
        values.resize(m_columns);
    return values;
}

void RowBuffer::setBookmark(int row, const QByteArray &bookmark)
{
    if (row < 0 || row >= m_requested)
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    m_bookmarks[row] = bookmark;
}

QByteArray RowBuffer::bookmark(int row) const
{
    if (row < 0 || row >= m_requested)
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    return m_bookmarks[row];
}

// Clamping at 0 keeps a negative count from bringing back the -1 that means "not set"; only reset
// does that.
void RowBuffer::setRowsRead(int rows) { m_rowsRead = std::clamp(rows, 0, m_requested); }

int RowBuffer::rowsRead() const
{
    if (m_rowsRead >= 0)
        return m_rowsRead;
    // Counting stops at the first gap: bookmarks on rows 0, 1 and 3 give 2.
    int n = 0;
    while (n < m_requested && !m_bookmarks[n].isEmpty())
        ++n;
    return n;
}

int buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return vbLeftButton;
    case Qt::RightButton: return vbRightButton;
    case Qt::MiddleButton: return vbMiddleButton;
    default: return 0;
    }
}

int buttonCodes(Qt::MouseButtons buttons)
{
    // Held buttons combine as bits: left and middle give 1 | 4 = 5.
    return (buttons & Qt::LeftButton ? vbLeftButton : 0) | (buttons & Qt::RightButton ? vbRightButton : 0)
        | (buttons & Qt::MiddleButton ? vbMiddleButton : 0);
}

int shiftCode(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? vbShiftMask : 0) | (m & Qt::ControlModifier ? vbCtrlMask : 0)
        | (m & Qt::AltModifier ? vbAltMask : 0);
}

int keyCode(int k)
{
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 65 + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return 48 + (k - Qt::Key_0);
    // Relies on Qt numbering these keys consecutively: F5 gives 112 + 4 = 116.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return 112 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return 8;
    // Qt reports Shift+Tab as Key_Backtab, so both share a code and shiftCode tells them apart.
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

} // namespace grid
