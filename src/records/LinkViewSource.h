#pragma once

#include <QtGlobal>

// What the link sheet reads of the main window's link view: the status tab
// chosen and the state of the box that hides the Inactive and Declined tabs.
// The main window sits above the records and installs its own; until it
// does, the sheet sees the tab of all links with nothing hidden.
class LinkViewSource {
public:
    virtual ~LinkViewSource() = default;
    // -1 for the tab of all links, 0 to 5 for the tab of one status.
    virtual qint16 statusFilter() const = 0;
    // The hide box's value: 0 unchecked, anything else checked.
    virtual int hideInactiveDeclined() const = 0;
};

// Not owned; nullptr puts the default back.
void setLinkViewSource(LinkViewSource *source);
LinkViewSource *linkViewSource();
