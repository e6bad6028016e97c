/*
 * Presents rows that an owner delivers on request as a Qt table model holding just the displayed
 * window of bookmarks. Scrolling and moving ask walk for neighbouring rows; walk follows the links
 * kept in the row cache, and read calls the owner where a link or a row is missing. Results come
 * back through setWindow, which fits row count, position and totals to the new rows and tells the
 * view. Owner code runs in the middle of this and may rebind, so the binding number is compared
 * after reading and outdated work is dropped.
 */
#include "platform/grid/GridModel.h"

#include "platform/runtime/VbError.h"

#include <QBrush>
#include <utility>

namespace grid {

namespace {
constexpr int kInvalidBookmark = 3159;

// Being noreturn, it lets callers use a row pointer right after testing it, as setCellValue does.
[[noreturn]] void invalidBookmark()
{
    throw vb::VbError(kInvalidBookmark, QStringLiteral("Not a valid bookmark."), QStringLiteral("DataGrid"));
}
} // namespace

// Every public operation that may read ends here: a rebind asked for while a
// read was running does its own fresh read once the outermost read is over.
class GridModel::Settle {
public:
    explicit Settle(GridModel *m) : m_model(m) {}
    // As a destructor it also runs on early returns and thrown errors, so those paths pick up a
    // pending fill too.
    ~Settle() { m_model->settle(); }

private:
    GridModel *m_model;
};

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}

// The new column goes last, so its index is the old count: with 3 columns it becomes 3. Qt needs
// the change to sit between the begin and end calls.
int GridModel::addColumn(const QString &caption)
{
    const int c = columns();
    beginInsertColumns({}, c, c);
    m_captions << caption;
    endInsertColumns();
    return c;
}

QString GridModel::caption(int column) const
{
    if (column < 0 || column >= columns())
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    return m_captions[column];
}

void GridModel::setCaption(int column, const QString &caption)
{
    if (column < 0 || column >= columns())
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    m_captions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// Names match regardless of case. A set with a known name replaces the old one in place, so
// styleSetNames keeps its order and lists no name twice.
void GridModel::addStyleSet(const StyleSet &set)
{
    for (StyleSet &s : m_styleSets) {
        if (s.name.compare(set.name, Qt::CaseInsensitive) == 0) {
            s = set;
            return;
        }
    }
    m_styleSets << set;
}

// The pointer leads into m_styleSets, so use it at once: a later addStyleSet may overwrite the set
// or move the storage. An empty or unknown name gives nullptr, which data takes as no style.
const StyleSet *GridModel::styleSet(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    for (const StyleSet &s : m_styleSets)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QStringList GridModel::styleSetNames() const
{
    QStringList names;
    for (const StyleSet &s : m_styleSets)
        names << s.name;
    return names;
}

void GridModel::setActiveRowStyleSet(const QString &name)
{
    m_activeRowStyle = name;
    // Only the current row is drawn with this style, so no other row needs a repaint.
    rowChanged(m_current);
}

// An invalid colour switches that half of the highlight off: data then goes on to the cell's own
// style set.
void GridModel::setHighlight(const QColor &fore, const QColor &back)
{
    m_highlightFore = fore;
    m_highlightBack = back;
}

void GridModel::setCapacity(int rows)
{
    // At least one row, because scrollBy steps by the capacity and a step of 0 would get nowhere.
    rows = std::max(1, rows);
    if (rows == m_capacity)
        return;
    Settle settle(this);
    m_capacity = rows;
    // Shrinking keeps the upper rows and reads nothing: from 20 rows to 15 the lowest 5 drop out
    // and the top position holds. Otherwise fill reads what is missing.
    if (m_window.size() > rows)
        setWindow(m_window.mid(0, rows), m_top);
    else
        fill();
}

// ---- reading ----

QByteArray GridModel::accept(const Bookmark &row) const
{
    // A binding of 0 fits whatever the grid is bound to now; any other number must equal the
    // current one. After a rebind from 3 to 4, a bookmark stamped 3 raises the error even if the
    // same bytes turn up again.
    if (row.isNull() || (row.binding() != 0 && row.binding() != m_binding))
        invalidBookmark();
    return row.bytes();
}

// There are three answers: no value means the neighbour is not known and must be read, an empty
// bookmark means the view ends here, anything else is the neighbour. An empty "at" stands for the
// place outside the rows, so forwards from it lies the first row and backwards the last.
std::optional<QByteArray> GridModel::neighbour(const QByteArray &at, bool backwards) const
{
    if (at.isEmpty())
        return backwards ? m_last : m_first;
    const CachedRow *r = m_cache.peek(at);
    if (!r)
        return std::nullopt;
    if (backwards)
        return r->prevKnown ? std::optional<QByteArray>(r->prev) : std::nullopt;
    return r->nextKnown ? std::optional<QByteArray>(r->next) : std::nullopt;
}

// Records the adjacency in both rows, so that rows read forwards can be walked backwards without
// asking the owner. An empty side is an end of the view and sets m_first or m_last; a side that is
// not cached is skipped. For example link(A, empty, false) makes A's next empty and m_last A.
void GridModel::link(const QByteArray &from, const QByteArray &to, bool backwards)
{
    // Forwards "from" comes just before "to"; backwards just after it.
    const QByteArray &before = backwards ? to : from;
    const QByteArray &after = backwards ? from : to;
    if (before.isEmpty())
        m_first = after;
    else if (CachedRow *r = m_cache.find(before)) {
        r->next = after;
        r->nextKnown = true;
    }
    if (after.isEmpty())
        m_last = before;
    else if (CachedRow *r = m_cache.find(after)) {
        r->prev = before;
        r->prevKnown = true;
    }
}

void GridModel::markEnd(const QByteArray &at, bool backwards)
{
    if (at.isEmpty()) {
        // Nothing from an end: the view is empty.
        m_first = QByteArray();
        m_last = QByteArray();
        // A total given at rebind or learnt earlier is kept.
        if (!m_total)
            m_total = 0;
        return;
    }
    link(at, QByteArray(), backwards);
}

// Asks the owner for up to m_capacity rows next to start and caches them. False means a rebind
// happened meanwhile and the caller must drop its work. A failing handler still gives true, with
// got empty and end false.
bool GridModel::read(const QByteArray &start, bool backwards, QList<QByteArray> &got, bool &end)
{
    got.clear();
    end = false;
    if (!m_reader || m_captions.isEmpty())
        return true;
    const quint64 binding = m_binding;
    // The outermost read reuses one buffer; a read started from within the
    // owner's handler has one of its own.
    std::optional<RowBuffer> nested;
    RowBuffer &buffer = m_reading > 0 ? nested.emplace(m_capacity, columns()) : m_buffer;
    if (!nested)
        buffer.reset(m_capacity, columns());
    // While this is above 0, fill and rebind only note that a fill is due, and refresh returns at
    // once.
    ++m_reading;
    ++m_reads;
    bool failed = false;
    try {
        m_reader(buffer, start, backwards);
    } catch (const std::exception &) {
        // The owner's handler reports its own errors; what it did not
        // deliver is simply not there, and the ends stay unknown.
        failed = true;
    }
    --m_reading;
    // Rows delivered for an older binding must not reach the cache, which rebind has emptied for
    // the new one.
    if (binding != m_binding)
        return false;
    if (failed)
        return true;

    const int n = buffer.rowsRead();
    // A screenful is looked through for a row delivered twice; only a
    // large read is worth a set.
    constexpr int kScanRows = 64;
    QSet<QByteArray> seen;
    const auto twice = [&](const QByteArray &bm) {
        if (n <= kScanRows)
            return got.contains(bm);
        if (seen.contains(bm))
            return true;
        seen.insert(bm);
        return false;
    };
    // The first row taken is linked to start itself; with an empty start that link sets m_first or
    // m_last.
    QByteArray previous = start;
    int taken = 0;
    for (; taken < n; ++taken) {
        const QByteArray bm = buffer.bookmark(taken);
        // A row without a bookmark, or one delivered twice, ends the rows.
        if (bm.isEmpty() || bm == start || twice(bm))
            break;
        // The row is cached before it is linked, because link writes only to rows it finds in the
        // cache.
        m_cache.put(bm, buffer.takeRow(taken));
        link(previous, bm, backwards);
        got << bm;
        previous = bm;
    }
    // Fewer rows than requested means the view ends after the last one taken: 12 good rows out of
    // 20 set end. A full 20 leave the question open until a later read brings less.
    end = taken < buffer.requestedRows();
    if (end)
        markEnd(previous, backwards);
    // A read that began at one end and met the other has counted the whole view.
    if (start.isEmpty() && end && !m_total)
        m_total = taken;

    // The handlers run only after the whole batch is cached and linked, so they can work with any
    // of the new rows.
    for (const QByteArray &bm : std::as_const(got)) {
        if (!m_rowLoaded)
            break;
        // The handler sets several style sets of the row; the view hears
        // of the row once, when it is done.
        const QByteArray outer = std::exchange(m_loading, bm);
        // A handler may itself cause a read that loads other rows, so the outer row and its flag
        // are saved here and put back afterwards.
        const bool outerChanged = std::exchange(m_loadingChanged, false);
        try {
            m_rowLoaded(stamp(bm));
        } catch (const std::exception &) {
            // The row keeps the looks it has.
        }
        const bool changed = m_loadingChanged;
        m_loading = outer;
        m_loadingChanged = outerChanged;
        if (binding != m_binding)
            return false;
        if (changed)
            rowChanged(bm);
    }
    return true;
}

// Appends to out up to need bookmarks next to start, nearest first and without start itself. With
// 4 rows cached ahead and a need of 10, it takes those 4, reads on from the fourth and takes 6
// more; the surplus of that read goes only to the cache. True with fewer rows means the view ended
// or a read brought nothing; false means a rebind.
bool GridModel::walk(const QByteArray &start, bool backwards, int need, QList<QByteArray> &out)
{
    // This has to be a copy: fill passes rows.last() as start and the same list as out, and
    // appending may move the element that start refers to.
    QByteArray at = start;
    int collected = 0;
    while (collected < need) {
        if (const auto next = neighbour(at, backwards)) {
            if (next->isEmpty())
                break; // the end of the view
            // A link can name a row that is not cached, as happens in ensureRow; such a row has to
            // be read.
            if (m_cache.contains(*next)) {
                out << *next;
                ++collected;
                at = *next;
                continue;
            }
        }
        QList<QByteArray> got;
        bool end = false;
        if (!read(at, backwards, got, end))
            return false;
        for (const QByteArray &bm : std::as_const(got)) {
            if (collected >= need)
                break;
            out << bm;
            ++collected;
            at = bm;
        }
        // An empty result also comes from a failed handler or a missing reader. Asking again from
        // the same place would loop without end.
        if (got.isEmpty() || (end && collected < need))
            break;
    }
    return true;
}

// For an uncached C, the backward read brings B and links it to C; the forward walk follows that
// link, finds C not cached and reads on from B. If nothing comes before C, it must prove to be the
// first row. False means either an unknown bookmark or a rebind, which the binding number tells
// apart.
bool GridModel::ensureRow(const QByteArray &row)
{
    if (m_cache.contains(row))
        return true;
    // The row before it, then the row after that: both checks that the
    // view knows the bookmark and brings the row in.
    QList<QByteArray> before;
    if (!walk(row, true, 1, before))
        return false;
    QList<QByteArray> again;
    if (!walk(before.isEmpty() ? QByteArray() : before.first(), false, 1, again))
        return false;
    return !again.isEmpty() && again.first() == row;
}

// Here top is the position of the first shown row in the whole view, without a value when unknown.
// Qt hears of rows added or removed only at the bottom, so the dataChanged over the full window is
// what repaints rows whose content shifted.
void GridModel::setWindow(QList<QByteArray> rows, std::optional<int> top)
{
    const int old = int(m_window.size());
    const int now = int(rows.size());
    if (now > old) {
        beginInsertRows({}, old, now - 1);
        m_window = std::move(rows);
        endInsertRows();
    } else if (now < old) {
        beginRemoveRows({}, now, old - 1);
        m_window = std::move(rows);
        endRemoveRows();
    } else {
        m_window = std::move(rows);
    }
    // An end in sight fixes the position. A first row with nothing before it is at 0; a window on
    // the last row is counted back from the total, so 100 rows with 20 shown give 80.
    if (!m_window.isEmpty()) {
        const CachedRow *first = m_cache.peek(m_window.first());
        if (first && first->prevKnown && first->prev.isEmpty())
            top = 0;
        else if (!top && showsLast() && m_total)
            top = *m_total - int(m_window.size());
    } else {
        top.reset();
    }
    m_top = top;
    // This is the count rowsHeld falls back on without a total: 20 rows from position 40 make 60.
    // It does not shrink when scrolling back up.
    if (m_top)
        m_knownRows = std::max(m_knownRows, *m_top + now);
    if (!m_total && showsFirst() && showsLast())
        m_total = int(m_window.size());
    if (now > 0 && columns() > 0)
        emit dataChanged(index(0, 0), index(now - 1, columns() - 1));
    // The current row is spared along with the shown ones, so it can stay cached after scrolling
    // out of sight.
    const QSet<QByteArray> shown(m_window.cbegin(), m_window.cend());
    m_cache.trim([&](const QByteArray &bm) { return shown.contains(bm) || bm == m_current; });
    emit windowChanged();
}

// Tops the window up to the capacity, first below, then above if the view ends too soon. With a
// capacity of 20 and 10 rows from position 85 of 100, it adds 5 below and 5 above, and the top
// becomes 80.
void GridModel::fill()
{
    if (!m_bound)
        return;
    // The window is not filled in the middle of a read; settle does it once the reading is over.
    if (m_reading > 0) {
        m_pendingFill = true;
        return;
    }
    const quint64 binding = m_binding;
    QList<QByteArray> rows = m_window;
    std::optional<int> top = m_top;
    if (rows.isEmpty()) {
        if (!walk(QByteArray(), false, m_capacity, rows))
            return;
        top = 0;
    } else if (rows.size() < m_capacity) {
        if (!walk(rows.last(), false, m_capacity - int(rows.size()), rows))
            return;
    }
    if (!rows.isEmpty() && rows.size() < m_capacity) {
        QList<QByteArray> before;
        if (!walk(rows.first(), true, m_capacity - int(rows.size()), before))
            return;
        // walk lists these nearest first, so prepending them one by one restores the view's order.
        for (const QByteArray &bm : std::as_const(before))
            rows.prepend(bm);
        if (top)
            top = std::max(0, *top - int(before.size()));
    }
    if (binding != m_binding)
        return;
    setWindow(rows, top);
}

void GridModel::settle()
{
    if (m_reading > 0 || !m_pendingFill)
        return;
    // Cleared before filling, because the fill runs owner code that may ask for yet another one.
    m_pendingFill = false;
    fill();
    if (!m_window.isEmpty() && m_current.isEmpty())
        setCurrentInternal(m_window.first(), m_currentColumn, false);
}

// Raising m_binding makes running reads and walks give up and turns bookmarks stamped earlier
// invalid. A total passed in is taken as it is; without one, reading finds it out. The first row
// becomes current without a currentChanged signal.
void GridModel::rebind(std::optional<int> totalRows)
{
    Settle settle(this);
    m_bound = true;
    ++m_binding;
    m_cache.clear();
    m_first.reset();
    m_last.reset();
    m_total = totalRows;
    m_knownRows = 0;
    m_current.clear();
    m_selected.clear();
    m_selectedSet.clear();
    // The old state is cleared before this call because setWindow emits signals, and their
    // listeners must not find old rows or selections.
    setWindow({}, std::nullopt);
    if (m_reading > 0) {
        m_pendingFill = true;
        return;
    }
    fill();
    if (!m_window.isEmpty())
        setCurrentInternal(m_window.first(), m_currentColumn, false);
}

void GridModel::refresh()
{
    Settle settle(this);
    if (m_reading > 0)
        return;
    const quint64 binding = m_binding;
    const QByteArray top = m_window.isEmpty() ? QByteArray() : m_window.first();
    const std::optional<int> topPos = m_top;
    // Ask again for what is shown: forget the values, keep the place.
    m_cache.clear();
    m_first.reset();
    m_last.reset();
    QList<QByteArray> rows;
    // The row before the top serves as an anchor: walking forwards from it brings the top row back
    // too, which a walk from the top itself would leave out.
    if (!top.isEmpty()) {
        QList<QByteArray> before;
        if (!walk(top, true, 1, before))
            return;
        if (!walk(before.isEmpty() ? QByteArray() : before.first(), false, m_capacity, rows))
            return;
    }
    if (binding != m_binding)
        return;
    setWindow(rows, topPos);
    // If fewer rows came back than fit, or nothing was shown, this brings in the rest.
    fill();
}

// ---- counts and places ----

std::optional<int> GridModel::totalRows() const { return m_total; }

int GridModel::rowsHeld() const
{
    if (m_total)
        return *m_total;
    return std::max(m_knownRows, displayedRows());
}

// For an empty window this holds only once the view is known to be empty; before that m_first has
// no value and the answer is false.
bool GridModel::showsFirst() const
{
    if (m_window.isEmpty())
        return m_first && m_first->isEmpty();
    return m_first && *m_first == m_window.first();
}

bool GridModel::showsLast() const
{
    if (m_window.isEmpty())
        return m_last && m_last->isEmpty();
    return m_last && *m_last == m_window.last();
}

Bookmark GridModel::rowBookmark(int displayRow) const
{
    if (displayRow < 0 || displayRow >= displayedRows())
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    return stamp(m_window[displayRow]);
}

// A null bookmark, one from another binding and a row outside the window all give -1, where accept
// would raise an error for the first two.
int GridModel::displayRowOf(const Bookmark &row) const
{
    if (row.isNull() || (row.binding() != 0 && row.binding() != m_binding))
        return -1;
    return int(m_window.indexOf(row.bytes()));
}

// ---- the current row ----

int GridModel::currentRow() const { return m_current.isEmpty() ? -1 : int(m_window.indexOf(m_current)); }

Bookmark GridModel::currentBookmark() const { return stamp(m_current); }

void GridModel::rowChanged(const QByteArray &row)
{
    if (!m_loading.isEmpty() && row == m_loading) {
        m_loadingChanged = true;
        return;
    }
    const int r = row.isEmpty() ? -1 : int(m_window.indexOf(row));
    if (r >= 0 && columns() > 0)
        emit dataChanged(index(r, 0), index(r, columns() - 1));
}

// Both members change before the repaints, so data already sees the new current row when the old
// one is redrawn. Setting the same cell again emits no currentChanged.
void GridModel::setCurrentInternal(const QByteArray &row, int column, bool report)
{
    const QByteArray lastRow = m_current;
    const int lastColumn = m_currentColumn;
    m_current = row;
    m_currentColumn = column;
    rowChanged(lastRow);
    rowChanged(row);
    if (report && (lastRow != row || lastColumn != column))
        emit currentChanged(stamp(lastRow), lastColumn);
}

void GridModel::setCurrentRow(int displayRow)
{
    if (displayRow < 0 || displayRow >= displayedRows())
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    setCurrentInternal(m_window[displayRow], m_currentColumn, true);
}

void GridModel::setCurrentColumn(int column)
{
    if (column < 0 || column >= columns())
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    setCurrentInternal(m_current, column, true);
}

void GridModel::setCurrentCell(int displayRow, int column)
{
    if (displayRow < 0 || displayRow >= displayedRows() || column < 0 || column >= columns())
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    setCurrentInternal(m_window[displayRow], column, true);
}

// A row already shown becomes current and the window stays. Otherwise a new window starts at that
// row, topped up from above near the end: with a capacity of 20, the third row from the end gets 2
// rows below it and 17 above.
void GridModel::setCurrentBookmark(const Bookmark &row)
{
    Settle settle(this);
    const QByteArray bm = accept(row);
    if (m_window.contains(bm)) {
        setCurrentInternal(bm, m_currentColumn, true);
        return;
    }
    const quint64 binding = m_binding;
    if (!ensureRow(bm)) {
        // A rebind during the search has set up its own window, so the failure says nothing about
        // the bookmark.
        if (binding != m_binding)
            return;
        invalidBookmark();
    }
    QList<QByteArray> rows{bm};
    if (!walk(bm, false, m_capacity - 1, rows))
        return;
    if (rows.size() < m_capacity) {
        QList<QByteArray> before;
        if (!walk(bm, true, m_capacity - int(rows.size()), before))
            return;
        for (const QByteArray &b : std::as_const(before))
            rows.prepend(b);
    }
    // The row's position is not known here; setWindow works it out only if the window touches an
    // end.
    setWindow(rows, std::nullopt);
    setCurrentInternal(bm, m_currentColumn, true);
}

// ---- scrolling ----

int GridModel::scrollBy(int delta)
{
    Settle settle(this);
    if (delta == 0 || m_window.isEmpty())
        return 0;
    const quint64 binding = m_binding;
    QList<QByteArray> more;
    const bool back = delta < 0;
    const int want = std::abs(delta);
    // Walk a screenful at a time so that a long jump never holds more than
    // the cache can keep.
    QByteArray from = back ? m_window.first() : m_window.last();
    QList<QByteArray> rows = m_window;
    int moved = 0;
    // With 20 rows shown, a jump of 50 goes in steps of 20, 20 and 10. If only 33 rows lie ahead,
    // it stops after 20 and 13, and the result is 33, negative when going back.
    while (moved < want) {
        more.clear();
        const int step = std::min(want - moved, m_capacity);
        if (!walk(from, back, step, more))
            return 0;
        if (binding != m_binding)
            return 0;
        if (more.isEmpty())
            break;
        // For each row added at one end one leaves at the other, so the window keeps its size.
        for (const QByteArray &bm : std::as_const(more)) {
            if (back) {
                rows.prepend(bm);
                rows.removeLast();
            } else {
                rows.append(bm);
                rows.removeFirst();
            }
        }
        moved += int(more.size());
        from = more.last();
        if (more.size() < step)
            break;
        if (moved < want && rows.size() >= m_capacity) {
            // Keep only the window while passing through.
            const QSet<QByteArray> keep(rows.cbegin(), rows.cend());
            m_cache.trim([&](const QByteArray &b) { return keep.contains(b) || b == m_current; });
        }
    }
    if (moved == 0)
        return 0;
    std::optional<int> top = m_top;
    if (top)
        top = *top + (back ? -moved : moved);
    setWindow(rows, top);
    return back ? -moved : moved;
}

// Scrolling leaves the current row alone, even when it ends up outside the window.
void GridModel::scrollToFirst()
{
    Settle settle(this);
    QList<QByteArray> rows;
    if (!walk(QByteArray(), false, m_capacity, rows))
        return;
    setWindow(rows, 0);
}

void GridModel::scrollToLast()
{
    Settle settle(this);
    QList<QByteArray> back;
    if (!walk(QByteArray(), true, m_capacity, back))
        return;
    QList<QByteArray> rows;
    // The rows were read from the last one backwards and are turned round here. With 1000 rows in
    // all and 20 shown, the top becomes 980.
    for (auto it = back.crbegin(); it != back.crend(); ++it)
        rows << *it;
    std::optional<int> top;
    if (m_total)
        top = *m_total - int(rows.size());
    setWindow(rows, top);
}

// Reads nothing when the first row is already shown. False means there is no row to go to.
bool GridModel::moveFirst()
{
    Settle settle(this);
    if (!showsFirst())
        scrollToFirst();
    if (m_window.isEmpty())
        return false;
    setCurrentInternal(m_window.first(), m_currentColumn, true);
    return true;
}

bool GridModel::moveLast()
{
    Settle settle(this);
    if (!showsLast())
        scrollToLast();
    if (m_window.isEmpty())
        return false;
    setCurrentInternal(m_window.last(), m_currentColumn, true);
    return true;
}

// A current row that was scrolled away is first brought back by setCurrentBookmark, which signals
// nothing as the cell stays the same. From the lowest shown row the window moves on by one; at the
// end of the view scrollBy gives 0, the current row stays and the result is false.
bool GridModel::moveNext()
{
    Settle settle(this);
    int r = currentRow();
    if (r < 0) {
        if (m_current.isEmpty())
            return moveFirst();
        setCurrentBookmark(stamp(m_current));
        r = currentRow();
        if (r < 0)
            return false;
    }
    if (r + 1 < displayedRows()) {
        setCurrentInternal(m_window[r + 1], m_currentColumn, true);
        return true;
    }
    if (scrollBy(1) != 1)
        return false;
    setCurrentInternal(m_window.last(), m_currentColumn, true);
    return true;
}

bool GridModel::movePrevious()
{
    Settle settle(this);
    int r = currentRow();
    if (r < 0) {
        // Without a current row, going back starts at the first row as well.
        if (m_current.isEmpty())
            return moveFirst();
        setCurrentBookmark(stamp(m_current));
        r = currentRow();
        if (r < 0)
            return false;
    }
    if (r > 0) {
        setCurrentInternal(m_window[r - 1], m_currentColumn, true);
        return true;
    }
    if (scrollBy(-1) != -1)
        return false;
    setCurrentInternal(m_window.first(), m_currentColumn, true);
    return true;
}

// ---- cells ----

QVariant GridModel::cellValue(const Bookmark &row, int column)
{
    Settle settle(this);
    if (column < 0 || column >= columns())
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    const QByteArray bm = accept(row);
    // A row that is not cached is fetched, so this call can run the owner's handlers. The setters
    // below accept cached rows only.
    if (!ensureRow(bm))
        invalidBookmark();
    return m_cache.find(bm)->values.value(column);
}

// The value goes into the cached row only: the owner is not told, and a refresh drops it.
void GridModel::setCellValue(const Bookmark &row, int column, const QVariant &value)
{
    if (column < 0 || column >= columns())
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    const QByteArray bm = accept(row);
    CachedRow *r = m_cache.find(bm);
    if (!r)
        invalidBookmark();
    r->values[column] = value;
    rowChanged(bm);
}

QString GridModel::cellStyleSet(const Bookmark &row, int column) const
{
    if (column < 0 || column >= columns())
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    const CachedRow *r = m_cache.peek(accept(row));
    return r ? r->styles.value(column) : QString();
}

// The name is not checked: one that matches no style set leaves the cell without a style of its
// own.
void GridModel::setCellStyleSet(const Bookmark &row, int column, const QString &name)
{
    if (column < 0 || column >= columns())
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    const QByteArray bm = accept(row);
    CachedRow *r = m_cache.find(bm);
    if (!r)
        invalidBookmark();
    r->styles[column] = name;
    rowChanged(bm);
}

// ---- selected rows ----

Bookmark GridModel::selected(int index) const
{
    if (index < 0 || index >= selectedCount())
        throw vb::VbError(vb::err::SubscriptOutOfRange);
    return stamp(m_selected[index]);
}

QList<Bookmark> GridModel::selectedRows() const
{
    QList<Bookmark> rows;
    for (const QByteArray &bm : m_selected)
        rows << stamp(bm);
    return rows;
}

// A bookmark from another binding counts as not selected instead of raising an error.
bool GridModel::isSelected(const Bookmark &row) const
{
    if (row.binding() != 0 && row.binding() != m_binding)
        return false;
    return m_selectedSet.contains(row.bytes());
}

// The list keeps the order of selection and the set gives data a quick lookup, so both must change
// together. The row need not be cached or shown.
bool GridModel::addSelected(const Bookmark &row)
{
    const QByteArray bm = accept(row);
    if (m_selectedSet.contains(bm))
        return false;
    m_selected << bm;
    m_selectedSet.insert(bm);
    rowChanged(bm);
    return true;
}

void GridModel::removeSelected(const Bookmark &row)
{
    const QByteArray bm = accept(row);
    if (!m_selectedSet.remove(bm))
        return;
    m_selected.removeOne(bm);
    rowChanged(bm);
}

void GridModel::clearSelected()
{
    // The copy is needed because the selection is emptied before the repaints, so that data
    // already sees the rows as unselected.
    const QList<QByteArray> was = m_selected;
    m_selected.clear();
    m_selectedSet.clear();
    for (const QByteArray &bm : was)
        rowChanged(bm);
}

// ---- the item model ----

int GridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : displayedRows(); }

int GridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : columns(); }

QString GridModel::cellText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // QVariant's own text for a boolean would be in lower case.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= displayedRows() || index.column() >= columns())
        return {};
    const QByteArray &bm = m_window[index.row()];
    // Painting does not ask the owner for rows: one missing from the cache shows empty cells.
    const CachedRow *row = m_cache.peek(bm);
    if (!row)
        return {};
    const StyleSet *cell = styleSet(row->styles.value(index.column()));
    const StyleSet *active = bm == m_current ? styleSet(m_activeRowStyle) : nullptr;
    const bool selected = m_selectedSet.contains(bm);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return cellText(row->values.value(index.column()));
    case Qt::EditRole:
        return row->values.value(index.column());
    case Qt::AccessibleTextRole:
        // The column's function gets the values of the whole row, so its text can draw on other
        // columns too.
        if (const auto it = m_accessibleText.constFind(index.column()); it != m_accessibleText.cend())
            return it.value()(row->values);
        return cellText(row->values.value(index.column()));
    case Qt::DecorationRole:
        if (cell && !cell->picture.isNull())
            return cell->picture;
        return {};
    // Each colour is settled separately, in the order active row, selection, cell. A selected
    // active row whose style has only a back colour takes its text colour from the highlight.
    case Qt::ForegroundRole:
        if (active && active->foreColor.isValid())
            return QBrush(active->foreColor);
        if (selected && m_highlightFore.isValid())
            return QBrush(m_highlightFore);
        if (cell && cell->foreColor.isValid())
            return QBrush(cell->foreColor);
        return {};
    case Qt::BackgroundRole:
        if (active && active->backColor.isValid())
            return QBrush(active->backColor);
        if (selected && m_highlightBack.isValid())
            return QBrush(m_highlightBack);
        if (cell && cell->backColor.isValid())
            return QBrush(cell->backColor);
        return {};
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The caption doubles as the head's tooltip, so a head narrower than
    // its caption can still be read.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columns() ? QVariant(m_captions[section]) : QVariant();
    // Row heads get an empty text, so no row numbers appear, and they have no tooltip.
    return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    // Cells are not editable through the view; values change through setCellValue.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace grid
