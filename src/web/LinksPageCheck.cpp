/*
 * Checks whether one party's links page refers to the other party's home page and, if asked, to
 * its image file. RunLinksPageCheck builds three spellings of the home address, has the engine
 * fetch the page, waits for it and then searches the engine's two list boxes. Results go into res,
 * at the rule's index for the link and at the next index for the image, while the returned
 * CheckEnd says how the check ended. The small functions above it hold the address and matching
 * rules, and two of them change their argument.
 */
#include "web/LinksPageCheck.h"

#include "core/clsStatusLog.h"
#include "core/modErrorHandler.h"
#include "core/modPairweave.h"
#include "web/FetchWait.h"
#include "web/clsHTTPEngine.h"

#include <QListWidget>

QString StripWWW(QString &address)
{
    address = address.toLower();
    const qsizetype at = address.indexOf(QLatin1String("www."));
    if (at < 0)
        return address;
    return address.left(at) + address.mid(at + 4);
}

QString URLWithIPAddress(QString &address, const QString &ip)
{
    if (ip.isEmpty())
        return address;
    address = address.toLower();
    const qsizetype at = address.indexOf(QLatin1String("www."));
    if (at < 0)
        return address;
    // The text after the third "/", nothing when there are fewer.
    qsizetype slash = -1;
    // The first two slashes belong to the scheme, the third ends the host.
    for (int i = 0; i < 3; ++i) {
        slash = address.indexOf(u'/', slash + 1);
        if (slash < 0)
            break;
    }
    const QString path = slash < 0 ? QString() : address.mid(slash + 1);
    return address.left(at) + ip + u'/' + path;
}

QString LinksPageRequestAddress(const QString &page)
{
    static const char *const endings4[] = {".htm", "html", ".asp", ".cfm", ".exe", ".cgi", ".txt", ".doc"};
    for (const char *e : endings4)
        if (page.endsWith(QLatin1String(e)))
            return page;
    if (page.endsWith(QLatin1String(".pl")) || page.endsWith(u'/'))
        return page;
    // A query, or a last path segment that names a file, must not get a
    // "/": the server would be asked for another address.
    if (page.contains(u'?'))
        return page;
    const qsizetype scheme = page.indexOf(QLatin1String("://"));
    // The search starts behind "://" so that the scheme's slashes do not pass for the start of a
    // path. A bare host has no path start, so the dots in its name are not taken for a file name
    // and it gets its "/".
    const qsizetype pathStart = page.indexOf(u'/', scheme < 0 ? 0 : scheme + 3);
    if (pathStart >= 0 && page.mid(page.lastIndexOf(u'/') + 1).contains(u'.'))
        return page;
    return page + u'/';
}

bool AnchorMatches(const QString &entry, const QString &form)
{
    const QString e = entry.toUpper();
    const QString f = form.toUpper();
    // An entry may have one more "/" at its end than the form, but not the other way round.
    return e == f || e == f + u'/';
}

bool ImageMatches(const QString &entry, const QString &imageFile)
{
    // Without a "/" lastIndexOf gives -1 and the whole entry is the name. The folder is ignored,
    // so imageFile must be a bare file name: one with a "/" in it matches nothing.
    const QString name = entry.mid(entry.lastIndexOf(u'/') + 1);
    return name.toUpper() == imageFile.toUpper();
}

namespace {

bool prepare(clsHTTPEngine &engine, const QString &page)
{
    // The search reads these lists, so entries left from an earlier page could be found as if they
    // were on this one.
    engine.AnchorListBox->clear();
    engine.ImageFileListBox->clear();
    // A late flag of an earlier fetch must not end this fetch's wait.
    engine.GetComplete = false;
    engine.setURL(LinksPageRequestAddress(page));
    return gbStopRequested;
}

} // namespace

CheckEnd RunLinksPageCheck(const LinksPageCheck &c, QString &home, clsHTTPEngine &engine, clsStatusLog &log,
                           RuleResults &res)
{
    const int r = c.rule;
    const bool partner = r == 1;
    const bool showUrl = gSettings.ShowURL == 1;
    // The log's names of the two pages' owners.
    const QString &A = partner ? c.title : c.siteName;
    // A owns the page searched, B is the party it should link to. X is the same as B, and Y and Z
    // are the same as A.
    const QString &B = partner ? c.siteName : c.title;
    const QString &X = partner ? c.siteName : c.title;
    const QString &Y = partner ? c.title : c.siteName;
    const QString &Z = Y;

    // Both calls take home by reference, so the caller's text is lower-cased too. They must run
    // before forms copies it.
    const QString form2 = StripWWW(home);
    const QString form3 = URLWithIPAddress(home, c.ip);
    // Form 1 is home itself, lower-cased by the two calls above.
    const QString forms[3] = {home, form2, form3};

    // For rule 1 the engine is given the page before the early returns below; for the other rule
    // this happens after them.
    if (partner && prepare(engine, c.page))
        return CheckEnd::Stop;

    // With the link rule off the image rule passes as well, whatever imageRuleOn says.
    if (!c.linkRuleOn) {
        res.RulePassed[r] = res.RulePassed[r + 1] = true;
        return CheckEnd::Done;
    }
    // No page to look in: the link cannot be confirmed, and the log says
    // so, since no fetch failure explains the code.
    if (c.page.isEmpty()) {
        res.RuleCode[r] = c.fetchFailedCode();
        log.LogItem(QStringLiteral("No links page to search for a reference to ") + (showUrl ? home : B)
                        + QStringLiteral(" on ") + A,
                    2, true);
        return CheckEnd::Done;
    }
    // Nothing to look for: nothing can be missing.
    if (home.isEmpty()) {
        res.RulePassed[r] = res.RulePassed[r + 1] = true;
        return CheckEnd::Done;
    }

    if (!partner && prepare(engine, c.page))
        return CheckEnd::Stop;

    log.LogItem(showUrl ? QStringLiteral("Searching ") + engine.URL() + QStringLiteral(" for a reference to ") + home
                        : QStringLiteral("Searching ") + A + QStringLiteral(" for a reference to ") + B,
                2, true);

    const bool connected = engine.ConnectToServer();
    // Stop pressed while connecting: leave the link as it was.
    if (gbStopRequested)
        return CheckEnd::Stop;
    // No connection and no error number gives no code to record, so the check ends as Stop. With
    // an error number the page fails through fetchFailed instead.
    if (!connected && engine.ErrNumber == 0) {
        log.LogItem(showUrl ? QStringLiteral("Could not connect to ") + engine.URL() + QStringLiteral(".  Process aborted.")
                            : QStringLiteral("Could not connect to the web server of ") + Z
                                  + QStringLiteral(".  Process aborted."),
                    2, true);
        return CheckEnd::Stop;
    }

    // Records the failure for the link rule alone; the image entry at r + 1 stays as the caller
    // passed it.
    auto fetchFailed = [&] {
        res.RuleCode[r] = engine.ErrNumber == 49 ? c.hostNotFoundCode() : c.fetchFailedCode();
        log.LogItem(SocketErrorText(qint16(engine.ErrNumber)), 2, true);
        engine.EndConnectToServer();
        return CheckEnd::Done;
    };
    if (engine.ErrNumber != 0)
        return fetchFailed();

    // A failure reported after the connection came up (an error status, a
    // reset) ends the wait too and fails the page like any other.
    web::FetchWait([&] { return engine.GetComplete || engine.ErrNumber != 0; });
    // FetchWait does not tell why it ended, so the flags are tested again. A completed page counts
    // even if an error number is also set.
    if (gbStopRequested)
        return CheckEnd::Stop;
    if (!engine.GetComplete && engine.ErrNumber != 0)
        return fetchFailed();
    // What remains is the 60 seconds running out. Neither a pass nor a code is set, and WriteBack
    // rather than Done tells the caller so.
    if (!engine.GetComplete) {
        log.LogItem(showUrl ? QStringLiteral("Could not download web page at ") + engine.URL()
                            : QStringLiteral("Could not download web page from ") + Z,
                    4, false);
        return CheckEnd::WriteBack;
    }

    bool found = false;
    const QListWidget *anchors = engine.AnchorListBox;
    for (int i = 0; i < anchors->count() && !found; ++i) {
        const QString entry = anchors->item(i)->text();
        for (const QString &f : forms)
            if (AnchorMatches(entry, f)) {
                found = true;
                break;
            }
    }
    if (found) {
        res.RulePassed[r] = true;
        log.LogItem(showUrl ? QStringLiteral("Located link ") + home + QStringLiteral(" at ") + engine.URL()
                            : QStringLiteral("Located a link to ") + X + QStringLiteral(" on ") + Y,
                    4, false);
    } else {
        res.RuleCode[r] = c.linkNotFoundCode();
        log.LogItem(showUrl ? QStringLiteral("Could not locate link ") + home + QStringLiteral(" at ") + engine.URL()
                            : QStringLiteral("Could not locate a link to ") + X + QStringLiteral(" on ") + Y,
                    4, false);
    }

    // The image is looked for even when the link was missing, so each of the two rules gets its
    // own result.
    if (!c.imageRuleOn || c.image.isEmpty()) {
        res.RulePassed[r + 1] = true;
    } else {
        bool imageFound = false;
        const QListWidget *images = engine.ImageFileListBox;
        for (int i = 0; i < images->count() && !imageFound; ++i)
            imageFound = ImageMatches(images->item(i)->text(), c.image);
        // The link result is already in res here, so a caller has to look at the returned Stop
        // before using res.
        if (gbStopRequested)
            return CheckEnd::Stop;
        const QString where = showUrl ? QStringLiteral(" at ") + engine.URL() : QStringLiteral(" on ") + Y;
        if (imageFound) {
            res.RulePassed[r + 1] = true;
            log.LogItem(QStringLiteral("Located reference to image file ") + c.image + where, 4, false);
        } else {
            res.RuleCode[r + 1] = c.imageNotFoundCode();
            log.LogItem(QStringLiteral("Could not locate reference to image file ") + c.image + where, 4, false);
        }
    }

    engine.GetComplete = false;
    engine.EndConnectToServer();
    return CheckEnd::Done;
}
