#pragma once

#include "records/Records.h"

#include <QtGlobal>

// The link pane's status tab: -1 for the tab of all links, 0 to 5 for the
// tab of one status.
extern qint16 giStatusFilter;

// The bounds (both exclusive) of the link view's status window for a tab
// and the state of the box that hides the Inactive and Declined tabs.
constexpr StatusWindow statusWindowFor(qint16 filter, bool hideInactiveDeclined)
{
    if (filter >= kFirstLinkStatus && filter <= kLastLinkStatus)
        return statusWindowOf(filter);
    return hideInactiveDeclined ? kActiveStatuses : kAllStatuses;
}
