#pragma once

#include <QPixmap>

// The program's logo: two linked rings, drawn by the program itself. The
// animation turns a bright arc once around them in 16 frames.
namespace logo {

// Frame 1 to 16 (anything else draws frame 1) at a square size in pixels.
QPixmap frame(int frame, int pixels);
// The window icon: frame 1 at the usual icon sizes.
QIcon windowIcon();

} // namespace logo
