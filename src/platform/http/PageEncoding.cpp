/*
 * Works out which encoding a page's bytes are in and converts them to UTF-8. pageAsUtf8 asks its
 * sources in turn and stops at the first that answers; labels from the header and from prescan are
 * normalised by lowerTrimmed and sorted by encodingOf into an Enc. The label travels on beside the
 * Enc, since decode needs it to open a Qt converter for an encoding that has no value of its own
 * here. No state is kept between calls.
 */
#include "platform/http/PageEncoding.h"

#include "platform/http/HtmlBytes.h"

#include <QStringDecoder>

#include <string>
#include <string_view>

namespace http {

namespace {

using namespace detail;

// Unknown means that the source gave no usable answer and the next one is asked; Other means that
// Qt has a converter, which only the label can name.
enum class Enc { Unknown, Utf8, Utf16Le, Utf16Be, Windows1252, Other };

std::string lowerTrimmed(QByteArrayView label)
{
    std::string s;
    for (const char ch : label)
        s += char(lower(static_cast<unsigned char>(ch)));
    const size_t b = s.find_first_not_of(" \t\n\f\r");
    if (b == std::string::npos)
        return {};
    // Both ends count, hence the + 1: in " UTF-8 " the first kept character is at 1 and the last
    // at 5, so five are taken. The second search cannot fail once b was found.
    return s.substr(b, s.find_last_not_of(" \t\n\f\r") - b + 1);
}

// The encoding a label names, by the Encoding Standard's labels for the
// encodings told apart here; other labels are left to the converter.
Enc encodingOf(const std::string &l)
{
    if (l.empty())
        return Enc::Unknown;
    static constexpr std::string_view kUtf8[] = {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8",
                                                 "unicode20utf8", "x-unicode20utf8"};
    static constexpr std::string_view kUtf16Le[] = {"utf-16", "utf-16le", "unicode", "ucs-2", "csunicode",
                                                    "iso-10646-ucs-2", "unicodefeff"};
    static constexpr std::string_view kUtf16Be[] = {"utf-16be", "unicodefffe"};
    static constexpr std::string_view k1252[] = {
        "windows-1252", "ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1",
        "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii",
        "x-cp1252", "x-user-defined"};
    for (const auto n : kUtf8)
        if (l == n)
            return Enc::Utf8;
    for (const auto n : kUtf16Le)
        if (l == n)
            return Enc::Utf16Le;
    for (const auto n : kUtf16Be)
        if (l == n)
            return Enc::Utf16Be;
    for (const auto n : k1252)
        if (l == n)
            return Enc::Windows1252;
    // A label that Qt does not know counts as no label, so a made-up charset in the header still
    // lets the page's meta element decide.
    return QStringDecoder(l.c_str()).isValid() ? Enc::Other : Enc::Unknown;
}

// The value of "charset=" in s (a content attribute or a header value).
std::string charsetIn(std::string_view s)
{
    size_t at = 0;
    while (true) {
        size_t c = std::string::npos;
        // Written as a sum because s.size() - 7 would wrap round for a shorter s.
        for (size_t i = at; i + 7 <= s.size(); ++i) {
            bool match = true;
            for (size_t k = 0; k < 7 && match; ++k)
                match = lower(static_cast<unsigned char>(s[i + k])) == "charset"[k];
            if (match) {
                c = i;
                break;
            }
        }
        if (c == std::string::npos)
            return {};
        size_t p = c + 7;
        while (p < s.size() && isSpace(static_cast<unsigned char>(s[p])))
            ++p;
        // "charset" without "=" is passed over and the search goes on behind it, so "charset;
        // charset=utf-8" still gives "utf-8".
        if (p >= s.size() || s[p] != '=') {
            at = c + 7;
            continue;
        }
        ++p;
        while (p < s.size() && isSpace(static_cast<unsigned char>(s[p])))
            ++p;
        if (p >= s.size())
            return {};
        // A quoted value needs its closing quote; without one the result is empty.
        if (s[p] == '"' || s[p] == '\'') {
            const size_t end = s.find(s[p], p + 1);
            return end == std::string_view::npos ? std::string() : std::string(s.substr(p + 1, end - p - 1));
        }
        size_t end = p;
        while (end < s.size() && !isSpace(static_cast<unsigned char>(s[end])) && s[end] != ';')
            ++end;
        return std::string(s.substr(p, end - p));
    }
}

// The prescan of the first 1,024 bytes for a meta element that names the
// encoding: comments skipped, other tags passed over with their attributes.
Enc prescan(const QByteArray &body, std::string &label)
{
    const std::string_view s(body.constData(), size_t(std::min<qsizetype>(body.size(), 1024)));
    size_t p = 0;
    auto attribute = [&](std::string &name, std::string &value) {
        // From p inside a tag; false at its end.
        while (p < s.size() && (isSpace(static_cast<unsigned char>(s[p])) || s[p] == '/'))
            ++p;
        if (p >= s.size() || s[p] == '>')
            return false;
        name.clear();
        value.clear();
        // A "=" with no name before it becomes the name's first character, so p moves on and the
        // loop over attributes ends.
        while (p < s.size() && !(s[p] == '=' && !name.empty()) && !isSpace(static_cast<unsigned char>(s[p]))
               && s[p] != '/' && s[p] != '>')
            name += char(lower(static_cast<unsigned char>(s[p++])));
        while (p < s.size() && isSpace(static_cast<unsigned char>(s[p])))
            ++p;
        if (p >= s.size() || s[p] != '=')
            return true;
        ++p;
        while (p < s.size() && isSpace(static_cast<unsigned char>(s[p])))
            ++p;
        if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
            const char q = s[p++];
            while (p < s.size() && s[p] != q)
                value += char(lower(static_cast<unsigned char>(s[p++])));
            // With the closing quote missing, p ends up one past the size of s, so every later
            // test has to compare with < or >= and come before s is read at p.
            ++p;
        } else {
            while (p < s.size() && !isSpace(static_cast<unsigned char>(s[p])) && s[p] != '>')
                value += char(lower(static_cast<unsigned char>(s[p++])));
        }
        return true;
    };
    while (p < s.size()) {
        if (s.compare(p, 4, "<!--") == 0) {
            // The search starts at the opening dashes, so "<!-->" is already a whole comment.
            const size_t end = s.find("-->", p + 2);
            if (end == std::string_view::npos)
                return Enc::Unknown;
            p = end + 3;
            continue;
        }
        if (s[p] == '<' && p + 6 <= s.size() && lowerTrimmed(s.substr(p + 1, 4)) == "meta"
            && (isSpace(static_cast<unsigned char>(s[p + 5])) || s[p + 5] == '/')) {
            p += 5;
            std::string name, value, charset, content;
            bool httpEquiv = false;
            // The tag is read to its end before anything is decided, because content may stand
            // before http-equiv.
            while (attribute(name, value)) {
                // The first content attribute counts; an empty one is stored as a blank so that a
                // later one cannot take its place.
                if (name == "http-equiv")
                    httpEquiv = httpEquiv || value == "content-type";
                else if (name == "content" && content.empty())
                    content = value.empty() ? std::string(" ") : value;
                else if (name == "charset" && charset.empty())
                    charset = value;
            }
            std::string found = !charset.empty() ? charset : (httpEquiv ? charsetIn(content) : std::string());
            const Enc e = encodingOf(lowerTrimmed(QByteArrayView(found.data(), qsizetype(found.size()))));
            // An unknown label does not end the scan: a later meta element may still name a usable
            // encoding.
            if (e != Enc::Unknown) {
                label = lowerTrimmed(QByteArrayView(found.data(), qsizetype(found.size())));
                // A page that reached here as ASCII bytes is no UTF-16 page.
                return (e == Enc::Utf16Le || e == Enc::Utf16Be) ? Enc::Utf8 : e;
            }
            continue;
        }
        // Attributes are read here too, so that "<meta" inside a quoted value is not taken for a
        // tag.
        if (s[p] == '<' && p + 1 < s.size() && (isAlpha(static_cast<unsigned char>(s[p + 1])) || s[p + 1] == '/')) {
            // Another tag: past its name and attributes.
            p += s[p + 1] == '/' ? 2 : 1;
            while (p < s.size() && !isSpace(static_cast<unsigned char>(s[p])) && s[p] != '>')
                ++p;
            std::string name, value;
            while (attribute(name, value)) {
            }
            ++p;
            continue;
        }
        if (s[p] == '<' && p + 1 < s.size() && (s[p + 1] == '!' || s[p + 1] == '?')) {
            const size_t end = s.find('>', p);
            if (end == std::string_view::npos)
                return Enc::Unknown;
            p = end + 1;
            continue;
        }
        ++p;
    }
    return Enc::Unknown;
}

bool allAscii(const QByteArray &b)
{
    for (const char ch : b)
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    return true;
}

QByteArray fromWindows1252(const QByteArray &b)
{
    // Only 0x80 to 0x9F need the table: 0x80 takes kHigh[0], which is U+20AC, while 0xE9 is
    // outside it and becomes U+00E9 directly.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(b.size());
    for (const char ch : b) {
        const auto c = static_cast<unsigned char>(ch);
        out += QChar(c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : char16_t(c));
    }
    return out.toUtf8();
}

QByteArray decode(const QByteArray &body, Enc e, const std::string &label)
{
    switch (e) {
    case Enc::Utf16Le:
    case Enc::Utf16Be: {
        // The whole page goes through in one call, so no state is carried over to another.
        QStringDecoder dec(e == Enc::Utf16Le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
        return QString(dec(body)).toUtf8();
    }
    case Enc::Utf8:
        // Invalid sequences are left in; toQString replaces them when a link becomes text.
        return body;
    case Enc::Other: {
        if (allAscii(body))
            return body; // most pages in a legacy encoding hold only ASCII
        QStringDecoder dec(label.c_str());
        if (dec.isValid())
            return QString(dec(body)).toUtf8();
        // Without a converter the page is read as windows-1252 below.
        break;
    }
    default:
        break;
    }
    return allAscii(body) ? body : fromWindows1252(body);
}

} // namespace

QByteArray charsetOfContentType(const QString &contentType)
{
    // Needs a name of its own, as the view passed on points into it.
    const QByteArray t = contentType.toLatin1();
    return QByteArray::fromStdString(charsetIn(std::string_view(t.constData(), size_t(t.size()))));
}

QByteArray pageAsUtf8(const QByteArray &body, QByteArrayView headerCharset)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return body.mid(3);
    if (body.startsWith("\xFE\xFF"))
        return decode(body.mid(2), Enc::Utf16Be, {});
    if (body.startsWith("\xFF\xFE"))
        return decode(body.mid(2), Enc::Utf16Le, {});
    std::string label = lowerTrimmed(headerCharset);
    Enc e = encodingOf(label);
    // A usable header label settles the matter and prescan is not run. UTF-16 from the header
    // therefore stands, while prescan turns the same label into UTF-8.
    if (e == Enc::Unknown)
        e = prescan(body, label);
    return decode(body, e == Enc::Unknown ? Enc::Windows1252 : e, label);
}

} // namespace http
