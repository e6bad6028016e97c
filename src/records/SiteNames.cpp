/*
 * Compares, looks up and builds site names. Both isReserved and findSite rest on sameName, which
 * drops trailing blanks and folds ASCII case, so a change there shifts what counts as reserved and
 * as already stored.
 */
#include "records/SiteNames.h"

#include "platform/dao/Recordset.h"
#include "platform/runtime/Variant.h"

namespace sitenames {

QString withoutTrailingBlanks(const QString &name)
{
    qsizetype n = name.size();
    while (n > 0 && name.at(n - 1) == QLatin1Char(' '))
        --n;
    return name.left(n);
}

namespace {
QChar foldAscii(QChar c)
{
    // Lower-case ASCII letters lie 32 above their capitals: 'a' (97) becomes 'A' (65). Other
    // characters, such as an accented letter, pass unchanged.
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
}
} // namespace

bool sameName(const QString &a, const QString &b)
{
    const QString x = withoutTrailingBlanks(a);
    const QString y = withoutTrailingBlanks(b);
    if (x.size() != y.size())
        return false;
    for (qsizetype i = 0; i < x.size(); ++i)
        if (foldAscii(x.at(i)) != foldAscii(y.at(i)))
            return false;
    return true;
}

bool isReserved(const QString &name)
{
    return sameName(name, QStringLiteral("*NEW"));
}

std::optional<QByteArray> findSite(const dao::Recordset &rs, const QString &name)
{
    if (!rs.isOpen() || rs.RecordCount() == 0)
        return std::nullopt;
    // The search moves through a clone, which keeps rs on its row; bookmarks are shared between a
    // recordset and its clone, so the result can be used on rs.
    dao::Recordset scan = rs.Clone();
    std::optional<QByteArray> found;
    for (scan.MoveFirst(); !scan.Eof(); scan.MoveNext()) {
        if (sameName(vb::NzText(scan.value(QStringLiteral("SiteID"))), name)) {
            found = scan.Bookmark();
            break;
        }
    }
    scan.Close();
    return found;
}

QString copyName(const QString &site, const std::function<bool(const QString &)> &taken)
{
    QString name = QStringLiteral("Copy of ") + site;
    // With "Copy of Shop" and "Copy (2) of Shop" taken, the result is "Copy (3) of Shop". The loop
    // ends when taken returns false, and the result is not cut to kMaxLength.
    for (int counter = 2; taken(name); ++counter)
        name = QStringLiteral("Copy (%1) of ").arg(counter) + site;
    return name;
}

QString tooLongText() { return QStringLiteral("The site name must be 50 characters or less."); }
QString reservedText() { return QStringLiteral("This name is reserved for system use.  Please choose another name."); }
QString inUseText() { return QStringLiteral("This site name is already in use."); }

} // namespace sitenames
