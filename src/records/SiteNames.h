#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace dao {
class Recordset;
}

// The rules for a site's name (its SiteID). A name is stored exactly as
// typed; the checks count the characters as typed but compare the name with
// its trailing blanks removed, letter case ignored as the database ignores
// it, so that "Shop " and "SHOP" are the same site as "Shop".
namespace sitenames {

constexpr int kMaxLength = 50;

QString withoutTrailingBlanks(const QString &name);
// "*NEW" in any letter case after the trailing blanks: it would read as the
// marker of a site being created.
bool isReserved(const QString &name);
// The comparison of two site names by the rule above (ASCII letters fold,
// as the database's text comparison does).
bool sameName(const QString &a, const QString &b);

// The row of a site whose name is the same as name by the rule above, as a
// bookmark of rs; nullopt when none. rs's own current record stays.
std::optional<QByteArray> findSite(const dao::Recordset &rs, const QString &name);

// The first free name of a copy of site: "Copy of <site>", then
// "Copy (2) of <site>", "Copy (3) of <site>" and so on.
QString copyName(const QString &site, const std::function<bool(const QString &)> &taken);

QString tooLongText();
QString reservedText();
// The in-place rename's refusal of a taken name.
QString inUseText();

} // namespace sitenames
