#include "platform/runtime/Variant.h"

#include "platform/runtime/DateFormats.h"
#include "platform/runtime/VbError.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace vb {

bool IsNull(const Variant &v)
{
    // In Qt 6 isNull() is false for a variant holding a null QString, so empty text is not Null
    // here. CDbl() therefore raises a type mismatch for it, not an invalid use of Null.
    return !v.isValid() || v.isNull() || v.typeId() == QMetaType::Nullptr;
}

namespace {

bool parseNumber(const QString &raw, double &out)
{
    const QString s = raw.trimmed();
    if (s.isEmpty())
        return false;
    bool ok = false;
    // The C format is tried before the system locale, so "1.234" reads as 1.234 even where the
    // point groups thousands. "1,5" fails here and gives 1.5 only under a locale with a decimal
    // comma.
    out = s.toDouble(&ok);
    if (ok)
        return true;
    out = QLocale::system().toDouble(s, &ok);
    if (ok)
        return true;
    if (s.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        // "&H1F" loses its prefix and is read in base 16 as 31.
        const qlonglong h = s.mid(2).toLongLong(&ok, 16);
        out = double(h);
        return ok;
    }
    return false;
}

// Serial day numbers as the runtime counts them: day 0 is 30 December 1899.
const QDate kEpoch(1899, 12, 30);

double toDouble(const Variant &v)
{
    if (IsNull(v))
        raise(err::InvalidUseOfNull);
    switch (v.typeId()) {
    case QMetaType::Bool:
        // True counts as -1, so CInt() of True gives -1, matching the text "True" below.
        return v.toBool() ? -1.0 : 0.0;
    case QMetaType::QString: {
        const QString s = v.toString();
        double d = 0;
        if (parseNumber(s, d))
            return d;
        const QString t = s.trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return -1.0;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return 0.0;
        raise(err::TypeMismatch);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        const double days = double(kEpoch.daysTo(dt.date()));
        const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
        // The whole part names the day and the fraction's size is the time, also before day 0:
        // 06:00 on 31 December 1899 is 1.25, and 06:00 on 29 December 1899 is -1.25.
        return days + (days < 0 ? -frac : frac);
    }
    case QMetaType::QDate:
        return double(kEpoch.daysTo(v.toDate()));
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            raise(err::TypeMismatch);
        return d;
    }
    }
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double roundHalfEven(double d)
{
    return std::nearbyint(d); // default rounding mode is to nearest, ties to even
}

} // namespace

double CDbl(const Variant &v)
{
    return toDouble(v);
}

qint16 CInt(const Variant &v)
{
    const double d = roundHalfEven(toDouble(v));
    // Checked after rounding, so 32767.4 fits but 32767.5 becomes 32768 and overflows. The negated
    // form also catches NaN, for which both comparisons are false.
    if (!(d >= std::numeric_limits<qint16>::min() && d <= std::numeric_limits<qint16>::max()))
        raise(err::Overflow);
    return qint16(d);
}

qint32 CLng(const Variant &v)
{
    const double d = roundHalfEven(toDouble(v));
    if (!(d >= std::numeric_limits<qint32>::min() && d <= std::numeric_limits<qint32>::max()))
        raise(err::Overflow);
    return qint32(d);
}

QString CStr(const Variant &v)
{
    if (IsNull(v))
        raise(err::InvalidUseOfNull);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return FormatDate(v.toDateTime(), QStringLiteral("General Date"));
    case QMetaType::QDate:
        return FormatDate(v.toDate().startOfDay(), QStringLiteral("Short Date"));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Whole values below the bound print as plain integers and fit qint64 easily. Others get
        // 15 significant digits, which hides binary noise: 0.1 + 0.2 prints as 0.3.
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    default:
        return v.toString();
    }
}

bool CBool(const Variant &v)
{
    if (IsNull(v))
        raise(err::InvalidUseOfNull);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return toDouble(v) != 0.0;
}

QDateTime CDate(const Variant &v)
{
    if (IsNull(v))
        raise(err::InvalidUseOfNull);
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QString: {
        const QDateTime dt = ParseDateTime(v.toString());
        if (!dt.isValid())
            raise(err::TypeMismatch);
        return dt;
    }
    case QMetaType::Bool:
        raise(err::TypeMismatch);
    default: {
        const double d = toDouble(v);
        // Both bounds are exclusive, so a time on the last day, such as 2958465.75, still passes.
        // NaN is refused too.
        if (!(d > -657435.0 && d < 2958466.0))
            raise(err::Overflow);
        const double whole = std::trunc(d);
        const double frac = std::fabs(d - whole);
        QDateTime dt(kEpoch.addDays(qint64(whole)), QTime(0, 0));
        return dt.addMSecs(qint64(std::llround(frac * 86400000.0)));
    }
    }
}

bool IsNumeric(const Variant &v)
{
    if (IsNull(v))
        return false;
    try {
        toDouble(v);
        return v.typeId() != QMetaType::QDateTime && v.typeId() != QMetaType::QDate;
    } catch (const VbError &) {
        return false;
    }
}

bool IsDate(const Variant &v)
{
    if (IsNull(v))
        return false;
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
        return true;
    if (v.typeId() == QMetaType::QString)
        return ParseDateTime(v.toString()).isValid();
    // Plain numbers answer false, although CDate() takes them as serial days.
    return false;
}

QString NzText(const Variant &v)
{
    return IsNull(v) ? QString() : CStr(v);
}

} // namespace vb
