/*
 * Turns a typed page address and the page's anchors into a list of links, judges the chosen ones
 * and words the messages around these steps. The functions keep no state between calls; AddCounts,
 * held by the caller, carries the tally of Judge's verdicts to FinishText. ListedAddresses decides
 * by the user's filters what is listed, Judge decides per address what may be stored, so a listed
 * address can still be refused.
 */
#include "web/HarvestRules.h"

#include <QHostAddress>
#include <QStringMatcher>
#include <QUrl>

namespace harvest {

QString RequestAddress(const QString &address)
{
    static const char *const endings[] = {".htm", "html", ".asp", ".cfm", ".exe", ".cgi", ".txt", ".doc"};
    // For "index.html" the last four characters are "html", which is why that entry has no dot.
    // "site/links" ends in "inks", matches nothing and gets the slash.
    const QString last4 = address.right(4);
    for (const char *e : endings)
        if (last4 == QLatin1String(e))
            return address;
    if (address.endsWith(u'/'))
        return address;
    return address + u'/';
}

bool IsLoopbackAddress(const QString &address)
{
    const QUrl url(address.trimmed());
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

QStringList ListedAddresses(const QStringList &anchors, const QString &hostName, const Filters &f)
{
    QStringList out;
    out.reserve(anchors.size());
    QSet<QString> seen;
    seen.reserve(anchors.size());
    // Searched for in every anchor of a page: each prepared once.
    const QStringMatcher mailto(QStringLiteral("mailto"));
    const QStringMatcher host(hostName);
    for (const QString &a : anchors) {
        if (mailto.indexIn(a) >= 0)
            continue;
        // With the duplicates filter on, the anchors a, b, a are listed as a, b; with it off, all
        // three are.
        const bool duplicate = seen.contains(a);
        if (duplicate && f.duplicates)
            continue;
        // An empty text is found in any string, so without the isEmpty test an unknown host would
        // filter out the whole page.
        if (f.baseURL && !hostName.isEmpty() && host.indexIn(a) >= 0)
            continue;
        out << a;
        seen.insert(a);
    }
    return out;
}

bool IsWebAddress(const QString &address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

Refusal Judge(const QString &address, int titleSize, const QSet<QString> &known)
{
    if (!IsWebAddress(address))
        return Refusal::NotWeb;
    // The first test that fails gives the reason, so an address both too long and known is
    // TooLong. One of exactly titleSize characters passes.
    if (titleSize > 0 && address.size() > titleSize)
        return Refusal::TooLong;
    if (known.contains(address))
        return Refusal::Duplicate;
    return Refusal::None;
}

// refusedByStore has no case here because it is no verdict of Judge; the code that stores the row
// has to count it.
void AddCounts::count(Refusal r)
{
    switch (r) {
    case Refusal::None: ++added; break;
    case Refusal::NotWeb: ++notWeb; break;
    case Refusal::TooLong: ++tooLong; break;
    case Refusal::Duplicate: ++duplicate; break;
    }
}

QString SummaryText(const QString &site, const QString &address, const Filters &f)
{
    const QString b(kSummaryBullet);
    const QString crlf = QStringLiteral("\r\n");
    QString s = QStringLiteral("The Wizard is now ready to harvest links based on the following information provided:") + crlf;
    s += crlf;
    s += b + QStringLiteral(" Links will be added to the \"") + site + QStringLiteral("\" site") + crlf;
    s += b + QStringLiteral(" Links will be harvested from:") + crlf;
    s += QStringLiteral("      ") + address + crlf;
    s += b + (f.baseURL ? QStringLiteral(" Links containing the same base URL will be filtered out")
                        : QStringLiteral(" Links containing the same base URL will be included"))
        + crlf;
    s += b + (f.duplicates ? QStringLiteral(" Links that are duplicated will be filtered out")
                           : QStringLiteral(" Links that are duplicated will be included"));
    return s;
}

QString HarvestedText(int count)
{
    return QString::number(count) + QStringLiteral(" links were harvested from this web page.") + QStringLiteral("\r\n\r\n")
        + QStringLiteral("Select the links you wish to add to your site's link list and click the Next button to complete the import.");
}

QString FinishText(const QString &site, const AddCounts &c, int titleSize)
{
    const QString quoted = u'"' + site + u'"';
    const QString crlf = QStringLiteral("\r\n");
    if (c.refused() == 0)
        return QStringLiteral("The harvested links have been added as reciprocal links of the ") + quoted
            + QStringLiteral(" site.") + crlf + QStringLiteral("Links added: %1.").arg(c.added);
    // arg() applies to the last literal alone, so a "%1" inside a site name stays as it is.
    QString s = QStringLiteral("Links added as reciprocal links of the ") + quoted + QStringLiteral(" site: %1.").arg(c.added);
    s += crlf + QStringLiteral("Links not added: %1.").arg(c.refused());
    // Starts each reason line. With tooLong 2 and duplicate 1 the text says 3 not added, followed
    // by two such lines.
    const QString item = crlf + QStringLiteral("      ") + QChar(kSummaryBullet) + u' ';
    if (c.tooLong)
        s += item + QStringLiteral("%1 longer than the %2 characters a title holds").arg(c.tooLong).arg(titleSize);
    if (c.duplicate)
        s += item + QStringLiteral("%1 already among the site's links").arg(c.duplicate);
    if (c.notWeb)
        s += item + QStringLiteral("%1 not http or https").arg(c.notWeb);
    if (c.refusedByStore)
        s += item + QStringLiteral("%1 refused by the database").arg(c.refusedByStore);
    return s;
}

} // namespace harvest
