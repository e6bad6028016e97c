#pragma once

#include <QString>
#include <array>

class clsHTTPEngine;
class clsStatusLog;

// The two links-page checks of a link test and the address forms they
// compare. The partner-page check looks on the partner's links page for
// the user's home page and image (rules 1 and 2); the own-page check looks
// on the user's links page for the partner's (rules 3 and 4).

// Lower-cases address in place; the result leaves out its first "www.".
QString StripWWW(QString &address);
// With an IP: lower-cases address in place; the result puts the IP in place
// of the host of an address with "www.". Without an IP: address unchanged.
QString URLWithIPAddress(QString &address, const QString &ip);
// The address requested for a stored links-page address: a "/" is added
// unless the address already names a page, a folder or a query.
QString LinksPageRequestAddress(const QString &page);
// An anchor entry matches a form when equal to it, or to it followed by
// "/", letter case aside.
bool AnchorMatches(const QString &entry, const QString &form);
// An image entry matches when its text after the last "/" equals the file
// name, letter case aside.
bool ImageMatches(const QString &entry, const QString &imageFile);

// Results of one link's four rules (index 1 to 4; 0 unused).
struct RuleResults {
    std::array<bool, 5> RulePassed{};
    std::array<qint16, 5> RuleCode{};
};

// How a check ended: go on with the link, write the link back at once (the
// page download timed out), or leave the run without writing the link.
enum class CheckEnd { Done, WriteBack, Stop };

struct LinksPageCheck {
    int rule = 1;             // 1: partner-page check, 3: own-page check
    bool linkRuleOn = false;  // the site's flag for rule `rule`
    bool imageRuleOn = false; // the site's flag for rule `rule` + 1
    QString page;             // stored address of the links page
    QString ip;               // IP address belonging to home
    QString image;            // image file name to look for
    QString siteName;         // the test site, for the log
    QString title;            // the link's title, for the log

    // Codes recorded on the link rule (not found, page not fetched with
    // error 49, with any other error) and on the image rule.
    qint16 linkNotFoundCode() const { return rule == 1 ? 4 : 16; }
    qint16 imageNotFoundCode() const { return rule == 1 ? 8 : 32; }
    qint16 hostNotFoundCode() const { return rule == 1 ? 256 : 512; }
    qint16 fetchFailedCode() const { return rule == 1 ? 128 : 64; }
};

// Runs one check on the engine; home (the address to look for) is
// lower-cased in place. Errors are left to the caller's trap.
CheckEnd RunLinksPageCheck(const LinksPageCheck &check, QString &home, clsHTTPEngine &engine, clsStatusLog &log,
                           RuleResults &results);
