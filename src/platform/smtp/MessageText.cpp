#include "platform/smtp/MessageText.h"

#include <QList>

namespace smtp::text {

namespace {

constexpr qsizetype kMaxLine = 998;
// Lines we fold or encode ourselves aim for the customary 76 columns.
constexpr qsizetype kFoldAt = 76;

const char kHex[] = "0123456789ABCDEF";

bool isAsciiPrintable(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

bool isAtext(char16_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '/':
    case '=': case '?': case '^': case '_': case '`': case '{': case '|': case '}': case '~':
        return true;
    default:
        return false;
    }
}

// RFC 2047 "B" encoded words for the UTF-8 of a text, never splitting a
// character between two words. firstBudget is the room on the first line.
QList<QByteArray> encodedWords(const QString &value, qsizetype firstBudget)
{
    static const QByteArray head = "=?UTF-8?B?";
    static const QByteArray tail = "?=";
    const QByteArray utf8 = value.toUtf8();
    QList<QByteArray> words;
    qsizetype pos = 0;
    qsizetype budget = firstBudget;
    do {
        const qsizetype room = qMax<qsizetype>(budget - head.size() - tail.size(), 8);
        qsizetype take = qMin<qsizetype>(room / 4 * 3, utf8.size() - pos);
        // Back off to the start of a character.
        while (take > 0 && pos + take < utf8.size() && (uchar(utf8[pos + take]) & 0xC0) == 0x80)
            --take;
        if (take == 0 && pos < utf8.size())
            take = 1;
        words.append(head + utf8.mid(pos, take).toBase64() + tail);
        pos += take;
        budget = kFoldAt - 1;
    } while (pos < utf8.size());
    return words;
}

// Joins tokens onto a line that starts with start, folding before a token
// that would take the line past 76 columns.
QByteArray foldTokens(QByteArray line, const QList<QByteArray> &tokens, const QByteArray &separator)
{
    qsizetype lineStart = 0;
    bool first = true;
    for (const QByteArray &t : tokens) {
        if (!first) {
            if (line.size() - lineStart + separator.size() + t.size() > kFoldAt) {
                line += "\r\n";
                lineStart = line.size();
            }
            line += separator;
        }
        line += t;
        first = false;
    }
    return line;
}

} // namespace

bool isSafeValue(QStringView value)
{
    for (QChar c : value)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return false;
    return true;
}

bool isValidAddress(QStringView address)
{
    if (address.size() > 254)
        return false;
    const qsizetype at = address.indexOf(u'@');
    if (at <= 0 || at > 64 || address.indexOf(u'@', at + 1) >= 0)
        return false;
    // The local part: a dot-atom, the form every mail program reads alike.
    const QStringView local = address.first(at);
    if (local.startsWith(u'.') || local.endsWith(u'.') || local.contains(u".."))
        return false;
    for (QChar c : local)
        if (c != u'.' && !isAtext(c.unicode()))
            return false;
    // The domain: at least two labels of letters, digits and hyphens.
    const QStringView domain = address.sliced(at + 1);
    const QList<QStringView> labels = domain.split(u'.');
    if (labels.size() < 2)
        return false;
    for (QStringView label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (QChar ch : label) {
            const char16_t c = ch.unicode();
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
                return false;
        }
    }
    return true;
}

QByteArray unstructuredField(const QByteArray &name, const QString &value)
{
    const QByteArray start = name + ": ";
    bool plain = isAsciiPrintable(value) && !value.contains(QLatin1String("=?"));
    QList<QByteArray> words;
    if (plain) {
        // Words keep the blank in front of them, so that unfolding gives back
        // the text exactly.
        const QByteArray ascii = value.toLatin1();
        qsizetype i = 0;
        while (i < ascii.size()) {
            qsizetype j = i;
            while (j < ascii.size() && ascii[j] == ' ')
                ++j;
            while (j < ascii.size() && ascii[j] != ' ')
                ++j;
            // Blanks at the end belong to the last word: on a line of their
            // own they would make a line that holds nothing but blanks.
            if (j > i && ascii.at(j - 1) == ' ' && !words.isEmpty())
                words.last() += ascii.mid(i, j - i);
            else
                words.append(ascii.mid(i, j - i));
            if (start.size() + words.last().size() > kMaxLine)
                plain = false;
            i = j;
        }
    }
    if (plain) {
        QByteArray line = start;
        qsizetype lineStart = 0;
        for (const QByteArray &w : words) {
            // Only a word that begins with a blank may start a new line.
            if (line.size() - lineStart + w.size() > kFoldAt && w.startsWith(' ') && line.size() > start.size()) {
                line += "\r\n";
                lineStart = line.size();
            }
            line += w;
        }
        return line;
    }
    return foldTokens(start, encodedWords(value, kFoldAt - start.size()), " ");
}

namespace {

// The display name as the tokens of a phrase, folded between them: atoms as
// they are, one quoted string when the name holds specials, RFC 2047 words
// when it is not ASCII, looks like an encoded word itself (readers would
// decode it into another name) or does not fit a line as it is.
QList<QByteArray> phraseTokens(const QString &name, qsizetype firstBudget)
{
    if (isAsciiPrintable(name) && !name.contains(QLatin1String("=?"))) {
        bool atoms = !name.startsWith(u' ') && !name.endsWith(u' ') && !name.contains(QLatin1String("  "));
        for (QChar c : name)
            if (c != u' ' && !isAtext(c.unicode()))
                atoms = false;
        if (atoms) {
            const QList<QByteArray> tokens = name.toLatin1().split(' ');
            bool fits = true;
            for (const QByteArray &t : tokens)
                fits = fits && t.size() <= firstBudget && t.size() < kFoldAt;
            if (fits)
                return tokens;
        } else {
            QByteArray q = "\"";
            for (QChar c : name) {
                if (c == u'"' || c == u'\\')
                    q += '\\';
                q += char(c.unicode());
            }
            q += '"';
            if (q.size() <= firstBudget)
                return {q};
        }
    }
    return encodedWords(name, firstBudget);
}

} // namespace

void splitMailbox(const QString &fromText, QString *name, QString *address)
{
    const QString t = fromText.trimmed();
    const qsizetype lt = t.lastIndexOf(u'<');
    if (lt >= 0 && t.endsWith(u'>')) {
        *name = t.left(lt).trimmed();
        *address = t.mid(lt + 1, t.size() - lt - 2).trimmed();
    } else {
        name->clear();
        *address = t;
    }
}

QByteArray mailboxField(const QByteArray &fieldName, const QString &name, const QString &address)
{
    const QByteArray start = fieldName + ": ";
    const QByteArray addr = address.toLatin1();
    if (name.isEmpty())
        return start + addr;
    QList<QByteArray> tokens = phraseTokens(name, kFoldAt - start.size());
    tokens.append('<' + addr + '>');
    return foldTokens(start, tokens, " ");
}

QByteArray rfc5322Date(const QDateTime &when)
{
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = when.date();
    const QTime t = when.time();
    const int offset = when.offsetFromUtc() / 60;
    const int absOffset = offset < 0 ? -offset : offset;
    return QString::asprintf("%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d", days[d.dayOfWeek() - 1], d.day(),
                             months[d.month() - 1], d.year(), t.hour(), t.minute(), t.second(),
                             offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60)
        .toLatin1();
}

QByteArray quotedPrintable(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 8 + 8);
    qsizetype col = 0;
    auto put = [&](const char *s, qsizetype n) {
        // Leave room for the "=" of a soft break.
        if (col + n > kFoldAt - 1) {
            out += "=\r\n";
            col = 0;
        }
        out.append(s, n);
        col += n;
    };
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const uchar c = uchar(bytes[i]);
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
            out += "\r\n";
            col = 0;
            ++i;
            continue;
        }
        const bool lineEndsHere = i + 1 == n || (bytes[i + 1] == '\r' && i + 2 < n && bytes[i + 2] == '\n');
        const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEndsHere);
        if (literal) {
            const char ch = char(c);
            put(&ch, 1);
        } else {
            const char enc[3] = {'=', kHex[c >> 4], kHex[c & 15]};
            put(enc, 3);
        }
    }
    if (!out.endsWith("\r\n"))
        out += "=\r\n";
    return out;
}

QByteArray dataStream(const QByteArray &content)
{
    QByteArray out;
    out.reserve(content.size() + content.size() / 64 + 8);
    const char *p = content.constData();
    const char *const end = p + content.size();
    while (p < end) {
        const char *e = p;
        while (e < end && *e != '\r' && *e != '\n')
            ++e;
        if (e - p > kMaxLine)
            return {};
        if (p < e && *p == '.')
            out += '.';
        out.append(p, e - p);
        out += "\r\n";
        if (e < end && *e == '\r' && e + 1 < end && e[1] == '\n')
            p = e + 2;
        else
            p = e < end ? e + 1 : e;
    }
    out += ".\r\n";
    return out;
}

qsizetype longestLine(const QByteArray &content)
{
    qsizetype longest = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= content.size(); ++i) {
        if (i == content.size() || content[i] == '\n') {
            qsizetype len = i - start;
            if (len > 0 && content[i - 1] == '\r')
                --len;
            longest = qMax(longest, len);
            start = i + 1;
        }
    }
    return longest;
}

} // namespace smtp::text
