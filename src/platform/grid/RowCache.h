#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <list>
#include <optional>

namespace grid {

// One row as the read handler delivered it, with what the reads told about
// its neighbours: a known neighbour that is empty means the row is the
// first (prev) or the last (next) row of the view.
struct CachedRow {
    QVector<QVariant> values;
    QVector<QString> styles; // cell style set by column, empty = none
    QByteArray prev, next;
    bool prevKnown = false;
    bool nextKnown = false;
};

// Rows by bookmark, least recently used first out. The bound keeps a long
// scroll through a large view from growing the grid without limit; a few
// hundred rows are several screens of a tall window, and a row read again
// costs far less than keeping thousands: a long scroll frees the rows it
// leaves behind while they are still in the processor's cache.
class RowCache {
public:
    explicit RowCache(int limit = 500) : m_limit(limit) {}
    RowCache(const RowCache &) = delete;
    RowCache &operator=(const RowCache &) = delete;

    void clear();
    int size() const { return int(m_rows.size()); }
    int limit() const { return m_limit; }
    void setLimit(int rows) { m_limit = std::max(1, rows); }

    bool contains(const QByteArray &bookmark) const { return lookup(bookmark) != nullptr; }
    // Marks the row as just used.
    CachedRow *find(const QByteArray &bookmark);
    const CachedRow *peek(const QByteArray &bookmark) const;
    // Adds the row or, for a row already held, replaces its values and keeps
    // its style sets and neighbours.
    CachedRow &put(const QByteArray &bookmark, QVector<QVariant> values);
    void remove(const QByteArray &bookmark);
    // Drops the least recently used rows beyond the bound, never a pinned one.
    void trim(const std::function<bool(const QByteArray &)> &pinned);

private:
    struct Entry {
        CachedRow row;
        std::list<QByteArray>::iterator use;
    };
    Entry *lookup(const QByteArray &bookmark) const;
    void remember(const QByteArray *key, Entry *entry) const;
    void forget() const { m_memo[0] = m_memo[1] = Memo(); }

    int m_limit;
    QHash<QByteArray, Entry> m_rows;
    std::list<QByteArray> m_use; // most recent at the back
    // The two rows asked for last: a row coming in is asked for several
    // times in a row (linked to the one before it, its values, its style
    // sets). Valid until the hash changes.
    struct Memo {
        const QByteArray *key = nullptr;
        Entry *entry = nullptr;
    };
    mutable Memo m_memo[2];
};

} // namespace grid
