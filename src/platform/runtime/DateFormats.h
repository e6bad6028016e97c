#pragma once

#include <QDateTime>
#include <QString>

namespace vb {

// Named formats of the runtime: "Long Date", "Short Date", "Medium Time",
// "Long Time", "General Date"; anything else is taken as a pattern in the
// runtime's notation ("mm/dd/yyyy", "hh:nn:ss", ...), where "mm" next to a
// day or year means months and after hours means minutes.
QString FormatDate(const QDateTime &dt, const QString &format);

// Reads a date, a time or both, written as ISO 8601 or in the system's
// short date and time formats (also the "General Date" text this program
// writes). Invalid QDateTime when the text is no date.
QDateTime ParseDateTime(const QString &text);

// Whole days between two dates, counting midnights passed (times ignored).
qint64 DaysBetween(const QDateTime &from, const QDateTime &to);

} // namespace vb
