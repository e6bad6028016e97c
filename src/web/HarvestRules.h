#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// What the Link Harvest wizard decides about addresses and what it tells the
// user, apart from the window, so that each rule can be tested as a table.
namespace harvest {

// The address asked of the server: the typed address, with a "/" added
// unless it ends in one of the page endings the wizard knows or in "/".
QString RequestAddress(const QString &address);

// True when the page lies on this computer, where no Internet connection
// is needed to fetch it.
bool IsLoopbackAddress(const QString &address);

struct Filters {
    bool baseURL = true;    // leave out addresses that contain the page's host
    bool duplicates = true; // leave out an address the list already holds
};

// The page's link targets as the wizard lists them, in page order: mail
// addresses left out, then the chosen filters applied. hostName is the
// page's host as the engine reported it; an empty one filters nothing.
QStringList ListedAddresses(const QStringList &anchors, const QString &hostName, const Filters &f);

// Why a ticked address is not stored.
enum class Refusal { None, NotWeb, TooLong, Duplicate };

// titleSize: the characters the link's title holds (0 = no limit).
// known: addresses the site already has as links when duplicates are
// filtered (empty otherwise).
Refusal Judge(const QString &address, int titleSize, const QSet<QString> &known);

bool IsWebAddress(const QString &address);

struct AddCounts {
    int added = 0;
    int tooLong = 0;
    int duplicate = 0;
    int notWeb = 0;
    int refusedByStore = 0; // the database refused the row itself
    int refused() const { return tooLong + duplicate + notWeb + refusedByStore; }
    void count(Refusal r);
};

// The summary of panel 2, for the site as listed and the address as typed.
QString SummaryText(const QString &site, const QString &address, const Filters &f);
// The text over the harvested list.
QString HarvestedText(int count);
// The finishing panel's account of what was stored and what was not.
QString FinishText(const QString &site, const AddCounts &c, int titleSize);

// The bullet of the summary lines (a middle dot).
inline constexpr char16_t kSummaryBullet = u'\u00B7';

} // namespace harvest
