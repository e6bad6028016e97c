#pragma once

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Byte-level helpers shared by the link extractor's parts.
namespace http::detail {

// The first c in [p, e), or null. The distances in markup are mostly
// short: the first block is looked at here rather than in a call.
inline const char *find(const char *p, const char *e, char c)
{
#if defined(__SSE2__)
    if (e - p >= 16) {
        const __m128i want = _mm_set1_epi8(c);
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), want));
        if (hits)
            return p + std::countr_zero(unsigned(hits));
        p += 16;
    }
#endif
    return static_cast<const char *>(std::memchr(p, c, size_t(e - p)));
}

inline bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// What ends a name inside a tag, as bits per character.
inline constexpr unsigned char kEndsTagName = 1;       // blank, "/" or ">"
inline constexpr unsigned char kEndsAttributeName = 2; // those and "="
struct CharTable {
    unsigned char c[256] = {};
    constexpr CharTable()
    {
        for (const char *p = " \t\n\f\r/>"; *p; ++p)
            c[static_cast<unsigned char>(*p)] = kEndsTagName | kEndsAttributeName;
        c[static_cast<unsigned char>('=')] = kEndsAttributeName;
    }
};
inline constexpr CharTable kChars;
inline bool isAlpha(unsigned char c) { return unsigned((c | 0x20) - 'a') < 26; }
inline bool isDigit(unsigned char c) { return unsigned(c - '0') < 10; }
inline bool isAlnum(unsigned char c) { return isAlpha(c) || isDigit(c); }
inline bool isHex(unsigned char c) { return isDigit(c) || unsigned((c | 0x20) - 'a') < 6; }
inline unsigned char lower(unsigned char c) { return unsigned(c - 'A') < 26 ? c | 0x20 : c; }

} // namespace http::detail
