/*
 * Builds icons from picture files in the resources and keeps each result, null icons included, in
 * a table for later calls.
 */
#include "platform/icons/Icons.h"

#include <QFile>
#include <QHash>

namespace icons {

namespace {
QString resourcePath(const QString &name, int pixels)
{
    return QStringLiteral(":/icons/%1/%2.png").arg(pixels).arg(name);
}
} // namespace

bool exists(const QString &name)
{
    return QFile::exists(resourcePath(name, 16));
}

QIcon icon(const QString &name)
{
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    QIcon i;
    if (exists(name))
        for (int px : {16, 24, 32})
            i.addFile(resourcePath(name, px), QSize(px, px));
    cache.insert(name, i);
    return i;
}

QPixmap pixmap(const QString &name, int pixels)
{
    // Rounds up to a stored size, with 32 as the ceiling: 20 gives 24, 48 gives 32.
    const int px = pixels <= 16 ? 16 : pixels <= 24 ? 24 : 32;
    return QPixmap(resourcePath(name, px));
}

} // namespace icons
