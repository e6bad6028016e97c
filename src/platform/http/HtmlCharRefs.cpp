#include "platform/http/HtmlCharRefs.h"

#include "platform/http/HtmlBytes.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace http::detail {

namespace {

// Generated from Python's html.entities.html5 by
// tools/entities/gen_html_entities.py; sorted bytewise by name.
struct Entity {
    const char *name;
    const char *value;
};
constexpr Entity kEntities[] = {
#include "platform/http/HtmlEntities.inc"
};
// The longest reference name without its "&".
constexpr size_t kMaxEntityName = 32;

const char *findEntity(std::string_view name)
{
    const Entity *end = std::end(kEntities);
    const Entity *it = std::lower_bound(std::begin(kEntities), end, name,
                                        [](const Entity &e, std::string_view n) { return std::string_view(e.name) < n; });
    return (it != end && std::string_view(it->name) == name) ? it->value : nullptr;
}

void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// What a numeric reference stands for: the windows-1252 meaning of the C1
// controls that have one, U+FFFD for NUL, surrogates and anything past
// Unicode, every other code point as it is.
char32_t numericReference(char32_t v)
{
    static constexpr char16_t c1[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0xFFFD;
    if (v >= 0x80 && v <= 0x9F)
        return c1[v - 0x80];
    return v;
}

} // namespace

std::string decodeAttributeValue(const char *p, const char *e)
{
    std::string out;
    out.reserve(size_t(e - p));
    while (p < e) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\r') {
            out += '\n';
            p += (p + 1 < e && p[1] == '\n') ? 2 : 1;
            continue;
        }
        if (c == 0) {
            out += "\xEF\xBF\xBD";
            ++p;
            continue;
        }
        if (c != '&') {
            out += char(c);
            ++p;
            continue;
        }
        const char *q = p + 1;
        if (q < e && *q == '#') {
            ++q;
            const bool hex = q < e && (*q | 0x20) == 'x';
            if (hex)
                ++q;
            const char *digits = q;
            char32_t v = 0;
            while (q < e && (hex ? isHex(static_cast<unsigned char>(*q)) : isDigit(static_cast<unsigned char>(*q)))) {
                const unsigned char d = static_cast<unsigned char>(*q);
                const unsigned n = isDigit(d) ? unsigned(d - '0') : unsigned((d | 0x20) - 'a' + 10);
                v = v > 0x10FFFF ? v : v * (hex ? 16 : 10) + n;
                ++q;
            }
            if (q == digits) {
                // "&#" or "&#x" with no digits stays as written.
                out.append(p, size_t(q - p));
                p = q;
                continue;
            }
            if (q < e && *q == ';')
                ++q;
            appendUtf8(out, numericReference(v));
            p = q;
            continue;
        }
        const char *nameEnd = q;
        while (nameEnd < e && size_t(nameEnd - q) < kMaxEntityName && isAlnum(static_cast<unsigned char>(*nameEnd)))
            ++nameEnd;
        const char *value = nullptr;
        const char *after = nullptr;
        if (nameEnd < e && *nameEnd == ';' && nameEnd > q) {
            value = findEntity(std::string_view(q, size_t(nameEnd - q + 1)));
            after = nameEnd + 1;
        }
        if (!value) {
            // Only the legacy names, all of them six letters or fewer, may
            // stand without ";"; the longest that fits wins.
            for (const char *k = std::min(nameEnd, q + 6); k > q + 1 && !value; --k) {
                value = findEntity(std::string_view(q, size_t(k - q)));
                after = k;
            }
            // In attributes a reference without ";" followed by "=" or a
            // letter or digit is part of a query string, not a reference.
            if (value && after < e && (*after == '=' || isAlnum(static_cast<unsigned char>(*after))))
                value = nullptr;
        }
        if (!value) {
            out += '&';
            ++p;
            continue;
        }
        out += value;
        p = after;
    }
    return out;
}

} // namespace http::detail
