/*
 * Finds the checkable words of a text in two passes. The first marks every character of a
 * bracketed tag or an address in a mask; the second collects runs of unmasked word characters,
 * trims quotes from their ends and drops runs holding a digit. Both passes cover the whole text
 * whatever the start position, so a tag or word that begins before it is still seen whole.
 */
#include "platform/spell/Words.h"

#include <QRegularExpression>
#include <vector>

namespace spell {

namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'\'' || c == QChar(0x2019); }

// A blank-separated chunk that is an address as a whole.
bool isAddress(const QString &chunk)
{
    static const QRegularExpression scheme(QStringLiteral("^[\\(\\[<\"']*([a-z][a-z0-9+.-]*://|www\\.|mailto:)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The pattern is not anchored, so a mail address wrapped in brackets or followed by a comma
    // still masks its whole chunk.
    static const QRegularExpression mail(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s]+"));
    return scheme.match(chunk).hasMatch() || mail.match(chunk).hasMatch();
}

} // namespace

QList<Word> wordsOf(const QString &text, int from)
{
    // Ranges no word may come from: field tags and addresses.
    std::vector<bool> masked(size_t(text.size()), false);
    static const QRegularExpression tag(QStringLiteral("\\[[^\\[\\]\\s]+\\]"));
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        for (qsizetype i = m.capturedStart(); i < m.capturedEnd(); ++i)
            masked[size_t(i)] = true;
    }
    for (qsizetype i = 0; i < text.size();) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && !text[j].isSpace())
            ++j;
        if (isAddress(text.mid(i, j - i)))
            for (qsizetype k = i; k < j; ++k)
                masked[size_t(k)] = true;
        i = j;
    }

    QList<Word> out;
    for (qsizetype i = 0; i < text.size();) {
        if (masked[size_t(i)] || !isWordChar(text[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        bool digit = false;
        while (j < text.size() && !masked[size_t(j)] && isWordChar(text[j])) {
            digit = digit || text[j].isDigit();
            ++j;
        }
        // Quotes around a word are not part of it.
        qsizetype s = i, e = j;
        // Only the ends are trimmed, so 'don't' in quotes gives don't with its inner apostrophe. A
        // run of nothing but apostrophes shrinks to s == e and is dropped below.
        while (s < e && !text[s].isLetterOrNumber())
            ++s;
        while (e > s && !text[e - 1].isLetterOrNumber())
            --e;
        // A word that from falls inside is left out: in "the cat" with from = 1, "the" starts at 0
        // and is skipped, while "cat" at 4 is kept.
        if (!digit && e > s && s >= from)
            out.append({int(s), int(e - s)});
        i = j;
    }
    return out;
}

} // namespace spell
