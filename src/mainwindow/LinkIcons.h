#pragma once

#include <QIcon>
#include <QString>

// The pictures of the link grid's icon cells and status tabs: queue checks,
// the set-aside flag and the result balls are drawn here; the status and
// note pictures come from the icon theme.
namespace linkicons {

// By style-set name: "Checked", "YellowFlag", "GreenBall", "RedBall",
// "YellowBall", "Offer", "Pending", "Active", "Broken", "Inactive",
// "Declined", "Notes". A null icon for any other name.
QIcon forStyleSet(const QString &name);

} // namespace linkicons
