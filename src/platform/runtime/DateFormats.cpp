/*
 * Turns dates into text and text into dates. FormatDate handles the named formats through the
 * system's locale, apart from Medium Time, and sends other patterns through toQtPattern to Qt's C
 * locale. ParseDateTime tries ISO 8601 first, then pairs of date and time formats, and returns the
 * first reading that is valid.
 */
#include "platform/runtime/DateFormats.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace vb {

namespace {

// Converts the runtime's pattern letters to Qt's: n = minutes, m = month
// unless it follows an hour, AM/PM markers.
QString toQtPattern(const QString &f)
{
    QString out;
    // Tells minutes from months. In "mm/dd/yyyy hh:mm" the first run comes before an hour and
    // becomes "MM", while the last follows "hh" and stays "mm".
    bool afterHour = false;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f.at(i);
        qsizetype run = 1;
        // Letters are grouped whatever their case, so "Mm" is one run of two.
        while (i + run < f.size() && f.at(i + run).toLower() == c.toLower())
            ++run;
        const QChar lc = c.toLower();
        if (lc == u'h') {
            out += QString(run, u'h');
            afterHour = true;
        } else if (lc == u'n') {
            out += QString(run, u'm');
        } else if (lc == u'm') {
            out += afterHour ? QString(run, u'm') : QString(run, u'M');
            // One run of minutes uses up the hour: a further "mm" means months again unless
            // another hour comes before it.
            afterHour = false;
        } else if (lc == u'd' || lc == u'y') {
            out += QString(run, lc);
            afterHour = false;
        } else if (lc == u's') {
            out += QString(run, u's');
        } else if (f.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            out += QStringLiteral("AP");
            i += 5;
            continue;
        } else if (c.isLetter()) {
            // Other letters are quoted, so that Qt prints them instead of reading them as pattern
            // letters.
            out += u'\'' + QString(run, c) + u'\'';
        } else {
            out += QString(run, c);
        }
        i += run;
    }
    return out;
}

} // namespace

QString FormatDate(const QDateTime &dt, const QString &format)
{
    const QLocale loc = QLocale::system();
    if (format.compare(QLatin1String("Long Date"), Qt::CaseInsensitive) == 0)
        return loc.toString(dt.date(), QLocale::LongFormat);
    if (format.compare(QLatin1String("Short Date"), Qt::CaseInsensitive) == 0)
        return loc.toString(dt.date(), QLocale::ShortFormat);
    if (format.compare(QLatin1String("Medium Time"), Qt::CaseInsensitive) == 0)
        return QLocale::c().toString(dt.time(), QStringLiteral("hh:mm AP"));
    if (format.compare(QLatin1String("Long Time"), Qt::CaseInsensitive) == 0)
        return loc.toString(dt.time(), QLocale::LongFormat).remove(QRegularExpression(QStringLiteral("\\s*[A-Z]{2,5}$")));
    if (format.compare(QLatin1String("General Date"), Qt::CaseInsensitive) == 0) {
        QString s = loc.toString(dt.date(), QLocale::ShortFormat);
        // Midnight stands for a date without a time, so just the date is written, and
        // ParseDateTime reads such a text as the start of that day.
        if (dt.time() != QTime(0, 0))
            s += u' ' + FormatDate(dt, QStringLiteral("Long Time"));
        return s;
    }
    // The C locale keeps month and day names in English whatever the system's language.
    return QLocale::c().toString(dt, toQtPattern(format));
}

QDateTime ParseDateTime(const QString &text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
    if (dt.isValid())
        return dt;
    const QDate isoDate = QDate::fromString(s, Qt::ISODate);
    if (isoDate.isValid())
        return isoDate.startOfDay();

    const QLocale loc = QLocale::system();
    // The order decides ambiguous dates: where the system's short format is dd/MM/yyyy,
    // "03/04/2024" is 3 April, because that format is tried before the month-first ones.
    const QStringList dateFormats = {loc.dateFormat(QLocale::ShortFormat), QStringLiteral("M/d/yyyy"),
                                     QStringLiteral("MM/dd/yyyy"), QStringLiteral("M/d/yy"),
                                     loc.dateFormat(QLocale::LongFormat)};
    const QStringList timeFormats = {loc.timeFormat(QLocale::LongFormat), loc.timeFormat(QLocale::ShortFormat),
                                     QStringLiteral("h:mm:ss AP"), QStringLiteral("h:mm AP"),
                                     QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")};
    for (const QString &df : dateFormats) {
        QDate d = loc.toDate(s, df);
        if (d.isValid())
            return d.startOfDay();
        for (const QString &tf : timeFormats) {
            dt = loc.toDateTime(s, df + u' ' + tf);
            if (dt.isValid())
                return dt;
            // The C locale gets a try as well, since the system's locale may write its AM and PM
            // markers differently.
            dt = QLocale::c().toDateTime(s, df + u' ' + tf);
            if (dt.isValid())
                return dt;
        }
    }
    // A trailing time zone name written by the long time format.
    static const QRegularExpression zone(QStringLiteral("\\s+[A-Z]{2,5}$"));
    // Each call removes the name that matched, so the text gets shorter and the recursion ends.
    if (zone.match(s).hasMatch())
        return ParseDateTime(QString(s).remove(zone));
    return {};
}

qint64 DaysBetween(const QDateTime &from, const QDateTime &to)
{
    // From 23:59 to 00:01 on the next day is 1; the result is negative when to is the earlier
    // date.
    return from.date().daysTo(to.date());
}

} // namespace vb
