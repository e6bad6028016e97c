#pragma once

#include <QString>
#include <QtGlobal>

// The codes and sentinels of the site, link and category records, and the
// program-wide values that describe the current site's test rules and the
// current link.

// tblLinkList.Status. The names live in gsStatusNames, indexed the same way.
enum LinkStatus : qint16 {
    lsOffer = 0,
    lsInProcess = 1,
    lsActive = 2,
    lsBroken = 3,
    lsInactive = 4,
    lsDeclined = 5,
};
constexpr qint16 kFirstLinkStatus = lsOffer;
constexpr qint16 kLastLinkStatus = lsDeclined;

// tblLinkList.EmailQueue.
enum EmailQueueState : qint16 {
    eqNotQueued = 0,
    eqQueued = 1,   // goes out with the next mail run
    eqSetAside = 2, // the user held it back during a preview run; never sent
};

// tblLinkList.TestQueue is a yes/no field: yes while the link waits for the
// next link test, which clears it.
namespace TestQueue {
constexpr bool Queued = true;
constexpr bool NotQueued = false;
} // namespace TestQueue

// tblLinkList.Message: the message type of the link's next e-mail. Types 1
// to 8 are the rows of tblMailType and, through the link's site, the
// template in tblSites.EMessage1 to EMessage8.
namespace MessageType {
constexpr qint16 None = 0;         // also what a Null field means
constexpr qint16 First = 1;
constexpr qint16 Last = 8;
constexpr qint16 NotChosen = -1;   // the link sheet's next-e-mail list had no selection
constexpr bool isType(qint16 m) { return m >= First && m <= Last; }
} // namespace MessageType

// The bounds of qryLinkList's status window (both exclusive).
struct StatusWindow {
    qint16 low;
    qint16 high;
};
constexpr StatusWindow kAllStatuses{-1, 99};
constexpr StatusWindow kActiveStatuses{-1, 4}; // Offer to Broken: Inactive and Declined hidden
constexpr StatusWindow statusWindowOf(qint16 status) { return StatusWindow{qint16(status - 1), qint16(status + 1)}; }

// gsCurrentSite while the site sheet creates a new site.
inline QString NewSiteID() { return QStringLiteral("*New"); }
// glCurrentLinkID while the link sheet creates a new link, and the text its
// key box keeps then (also after the new link has been saved).
constexpr qint32 kNewLinkID = -1;
inline QString NewLinkIDText() { return QStringLiteral("-1"); }

// The current site's test rules, in rule order 1 to 4. Set from the stored
// site whenever a site becomes current and by every save of the site sheet.
extern bool gbTestMyLinkAtRecipSite;   // rule 1: my link on the partner's link page
extern bool gbTestMyImageAtRecipSite;  // rule 2: my image there (only with rule 1)
extern bool gbTestRecipLinkAtMySite;   // rule 3: the partner's link on my link page
extern bool gbTestRecipImageAtMySite;  // rule 4: the partner's image there (only with rule 3)

// The ID of the link grid's current link; kNewLinkID while a new link is
// being created.
extern qint32 glCurrentLinkID;
