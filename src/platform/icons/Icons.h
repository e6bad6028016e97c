#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's pictures by name (see icons.txt): one icon holding the 16,
// 24 and 32 pixel pictures. An unknown name gives a null icon.
namespace icons {

QIcon icon(const QString &name);
// The picture at one of the three sizes (16, 24 or 32 pixels).
QPixmap pixmap(const QString &name, int pixels);
bool exists(const QString &name);

} // namespace icons
