#include "platform/grid/RowCache.h"

namespace grid {

void RowCache::clear()
{
    m_rows.clear();
    m_use.clear();
}

CachedRow *RowCache::find(const QByteArray &bookmark)
{
    auto it = m_rows.find(bookmark);
    if (it == m_rows.end())
        return nullptr;
    m_use.splice(m_use.end(), m_use, it->use);
    return &it->row;
}

const CachedRow *RowCache::peek(const QByteArray &bookmark) const
{
    auto it = m_rows.constFind(bookmark);
    return it == m_rows.constEnd() ? nullptr : &it->row;
}

CachedRow &RowCache::put(const QByteArray &bookmark, QVector<QVariant> values)
{
    auto it = m_rows.find(bookmark);
    if (it != m_rows.end()) {
        m_use.splice(m_use.end(), m_use, it->use);
        it->row.values = std::move(values);
        it->row.styles.resize(it->row.values.size());
        return it->row;
    }
    m_use.push_back(bookmark);
    Entry e;
    e.row.values = std::move(values);
    e.row.styles.resize(e.row.values.size());
    e.use = std::prev(m_use.end());
    return m_rows.insert(bookmark, std::move(e))->row;
}

void RowCache::remove(const QByteArray &bookmark)
{
    auto it = m_rows.find(bookmark);
    if (it == m_rows.end())
        return;
    m_use.erase(it->use);
    m_rows.erase(it);
}

void RowCache::trim(const std::function<bool(const QByteArray &)> &pinned)
{
    auto it = m_use.begin();
    while (int(m_rows.size()) > m_limit && it != m_use.end()) {
        if (pinned && pinned(*it)) {
            ++it;
            continue;
        }
        m_rows.remove(*it);
        it = m_use.erase(it);
    }
}

} // namespace grid
