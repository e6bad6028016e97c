#pragma once

#include "platform/runtime/Variant.h"

#include <QString>

namespace dao {

// A search condition of FindFirst and its kin: one field compared with one
// value. The value travels as a value; it is never written into SQL text.
struct Criterion {
    enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, IsNull, IsNotNull };

    QString field;
    Op op = Op::Equal;
    vb::Variant value;

    static Criterion equals(const QString &field, const vb::Variant &value)
    {
        return Criterion{field, Op::Equal, value};
    }

    // Reads the simple criterion texts callers write: a field name (bare or
    // in brackets), an operator (=, <>, <, <=, >, >=, Is Null, Is Not Null)
    // and a literal: a number, True/False, Null, #date#, or a text in double
    // or single quotes with the quote doubled inside ("a""b"). Anything else
    // raises 3077.
    static Criterion parse(const QString &text);
};

// Compares two texts as the database compares its text columns: the
// letters A to Z without regard to case, every other character as it is.
int compareText(const QString &a, const QString &b);

} // namespace dao
