/*
 * Turns a criterion text into field, operator and typed value in one scan from left to right.
 * parse and its helpers share the index i, and each part moves it past what it has read. The text
 * must be used up completely; a part that does not fit ends in syntaxError, which does not return.
 * Text comparison is passed on to the engine's own case-insensitive routine.
 */
#include "platform/dao/Criterion.h"

#include "platform/dao/DaoTypes.h"
#include "platform/dao/Sqlite.h"
#include "platform/runtime/VbError.h"

namespace dao {

namespace {

[[noreturn]] void syntaxError(const QString &text)
{
    vb::raise(err::SyntaxInCriteria, QStringLiteral("Syntax error in criteria expression '%1'.").arg(text),
        QStringLiteral("DAO"));
}

void skipBlanks(const QString &s, qsizetype &i)
{
    while (i < s.size() && s[i].isSpace())
        ++i;
}

// Matches whole words only, in any case: "Null" is not taken from "Nullable". On failure i has
// still moved past leading blanks, but not into the word, so the next alternative can be tried at
// once.
bool takeWord(const QString &s, qsizetype &i, QLatin1String word)
{
    skipBlanks(s, i);
    if (s.mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype end = i + word.size();
    if (end < s.size() && (s[end].isLetterOrNumber() || s[end] == QLatin1Char('_')))
        return false;
    i = end;
    return true;
}

} // namespace

Criterion Criterion::parse(const QString &text)
{
    Criterion c;
    qsizetype i = 0;
    skipBlanks(text, i);
    // Field name.
    if (i < text.size() && text[i] == QLatin1Char('[')) {
        // Brackets allow blanks and signs in a name. There is no escape for a closing bracket, and
        // "[]" gives an empty name, refused below.
        const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
        if (close < 0)
            syntaxError(text);
        c.field = text.mid(i + 1, close - i - 1);
        i = close + 1;
    } else {
        const qsizetype start = i;
        while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('_')))
            ++i;
        c.field = text.mid(start, i - start);
    }
    if (c.field.isEmpty())
        syntaxError(text);

    // Operator.
    skipBlanks(text, i);
    // Null tests carry no literal, so they finish here and leave value at its default.
    if (takeWord(text, i, QLatin1String("Is"))) {
        const bool negated = takeWord(text, i, QLatin1String("Not"));
        if (!takeWord(text, i, QLatin1String("Null")))
            syntaxError(text);
        skipBlanks(text, i);
        if (i != text.size())
            syntaxError(text);
        c.op = negated ? Op::IsNotNull : Op::IsNull;
        return c;
    }
    // Longer symbols stand before their first character: with "<" tried first, "<=5" would leave
    // "=5" to be read as the literal.
    static const struct {
        const char *sym;
        Op op;
    } ops[] = {{"<>", Op::NotEqual}, {"<=", Op::LessEqual}, {">=", Op::GreaterEqual},
        {"=", Op::Equal}, {"<", Op::Less}, {">", Op::Greater}};
    bool found = false;
    for (const auto &o : ops) {
        const QLatin1String sym(o.sym);
        if (text.mid(i, sym.size()) == sym) {
            c.op = o.op;
            i += sym.size();
            found = true;
            break;
        }
    }
    if (!found)
        syntaxError(text);

    // Literal.
    skipBlanks(text, i);
    if (i >= text.size())
        syntaxError(text);
    const QChar q = text[i];
    if (q == QLatin1Char('"') || q == QLatin1Char('\'')) {
        QString value;
        ++i;
        bool closed = false;
        // Two quotes of the opening kind stand for one, so 'it''s' gives it's. The other kind of
        // quote is an ordinary character.
        while (i < text.size()) {
            if (text[i] == q) {
                if (i + 1 < text.size() && text[i + 1] == q) {
                    value += q;
                    i += 2;
                    continue;
                }
                ++i;
                closed = true;
                break;
            }
            value += text[i++];
        }
        if (!closed)
            syntaxError(text);
        c.value = value;
    } else if (q == QLatin1Char('#')) {
        const qsizetype close = text.indexOf(QLatin1Char('#'), i + 1);
        if (close < 0)
            syntaxError(text);
        try {
            // A date that cannot be converted is reported as a criteria error with the whole text,
            // not as a conversion error.
            c.value = vb::CDate(text.mid(i + 1, close - i - 1));
        } catch (const vb::VbError &) {
            syntaxError(text);
        }
        i = close + 1;
    } else if (takeWord(text, i, QLatin1String("True"))) {
        c.value = true;
    } else if (takeWord(text, i, QLatin1String("False"))) {
        c.value = false;
    } else if (takeWord(text, i, QLatin1String("Null"))) {
        // "= Null" keeps the operator Equal with a Null value; it is not turned into IsNull.
        c.value = vb::Null();
    } else {
        const qsizetype start = i;
        if (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))
            ++i;
        // Exponents are not read: "1e5" stops after the 1, and the rest fails the check at the
        // end.
        while (i < text.size() && (text[i].isDigit() || text[i] == QLatin1Char('.')))
            ++i;
        const QString num = text.mid(start, i - start);
        bool ok = false;
        // Whole numbers take the narrowest type: 42 becomes an int, 3000000000 a 64-bit value, 2.5
        // a double. "1.2.3", a lone sign or an unquoted word fails both conversions.
        const qlonglong whole = num.toLongLong(&ok);
        if (ok) {
            c.value = (whole >= INT_MIN && whole <= INT_MAX) ? vb::Variant(int(whole)) : vb::Variant(whole);
        } else {
            const double d = num.toDouble(&ok);
            if (!ok)
                syntaxError(text);
            c.value = d;
        }
    }
    skipBlanks(text, i);
    // Anything after the literal is refused, such as a second condition joined with And.
    if (i != text.size())
        syntaxError(text);
    return c;
}

int compareText(const QString &a, const QString &b) { return detail::compareNoCase(a, b); }

} // namespace dao
