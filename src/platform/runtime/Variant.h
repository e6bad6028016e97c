#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// Values as the original runtime has them: a Variant that may be Null.
// A QVariant that is invalid or holds a null std::nullptr_t counts as Null.
namespace vb {

using Variant = QVariant;

inline Variant Null() { return QVariant(); }
bool IsNull(const Variant &v);

// Conversions with the runtime's errors: Null raises 94, text that is not a
// number (or date, or truth value) raises 13, a value outside the target
// range raises 6. Numbers are rounded half to even, as the runtime does.
qint16 CInt(const Variant &v);
qint32 CLng(const Variant &v);
QString CStr(const Variant &v);
bool CBool(const Variant &v);
QDateTime CDate(const Variant &v);
double CDbl(const Variant &v);

// True when CDbl would succeed.
bool IsNumeric(const Variant &v);
// True when CDate would succeed.
bool IsDate(const Variant &v);

// Like NullToDefault: Null gives the empty text, anything else its text.
QString NzText(const Variant &v);

} // namespace vb
