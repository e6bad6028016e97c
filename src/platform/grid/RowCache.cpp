/*
 * Rows live in a hash and their bookmarks in a list ordered by use; each entry stores the iterator
 * of its own list node, so moving or dropping a row needs no list search. Lookups first try a
 * two-slot memo of raw pointers into the hash, which is emptied before the hash changes. Adding a
 * row never evicts: the limit takes effect only in trim.
 */
#include "platform/grid/RowCache.h"

namespace grid {

RowCache::Entry *RowCache::lookup(const QByteArray &bookmark) const
{
    for (const Memo &m : m_memo)
        if (m.entry && *m.key == bookmark)
            return m.entry;
    const auto it = m_rows.constFind(bookmark);
    if (it == m_rows.cend())
        return nullptr;
    Entry *e = const_cast<Entry *>(&it.value());
    remember(&it.key(), e);
    return e;
}

void RowCache::remember(const QByteArray *key, Entry *entry) const
{
    m_memo[1] = m_memo[0];
    m_memo[0] = Memo{key, entry};
}

void RowCache::clear()
{
    forget();
    m_rows.clear();
    m_use.clear();
}

CachedRow *RowCache::find(const QByteArray &bookmark)
{
    Entry *e = lookup(bookmark);
    if (!e)
        return nullptr;
    // Splicing relinks the node without copying it, so the stored iterator stays valid.
    if (std::next(e->use) != m_use.end())
        m_use.splice(m_use.end(), m_use, e->use);
    return &e->row;
}

const CachedRow *RowCache::peek(const QByteArray &bookmark) const
{
    const Entry *e = lookup(bookmark);
    return e ? &e->row : nullptr;
}

CachedRow &RowCache::put(const QByteArray &bookmark, QVector<QVariant> values)
{
    if (Entry *held = lookup(bookmark)) {
        if (std::next(held->use) != m_use.end())
            m_use.splice(m_use.end(), m_use, held->use);
        held->row.values = std::move(values);
        // Going from 3 values to 5 keeps three styles and adds two empty ones.
        held->row.styles.resize(held->row.values.size());
        return held->row;
    }
    m_use.push_back(bookmark);
    Entry e;
    e.row.values = std::move(values);
    e.row.styles.resize(e.row.values.size());
    e.use = std::prev(m_use.end());
    forget(); // an insert may move every entry
    auto it = m_rows.insert(bookmark, std::move(e));
    remember(&it.key(), &it.value());
    return it->row;
}

void RowCache::remove(const QByteArray &bookmark)
{
    forget();
    auto it = m_rows.find(bookmark);
    if (it == m_rows.end())
        return;
    // The iterator is stored in the hash entry, so the list node must go first.
    m_use.erase(it->use);
    m_rows.erase(it);
}

void RowCache::trim(const std::function<bool(const QByteArray &)> &pinned)
{
    if (int(m_rows.size()) <= m_limit)
        return;
    forget();
    auto it = m_use.begin();
    // With limit 500, 503 rows and only the oldest pinned, the next three go; too many pinned rows
    // leave the size above the limit.
    while (int(m_rows.size()) > m_limit && it != m_use.end()) {
        if (pinned && pinned(*it)) {
            ++it;
            continue;
        }
        // The key is read from the list node, so that node is erased afterwards.
        m_rows.remove(*it);
        it = m_use.erase(it);
    }
}

} // namespace grid
