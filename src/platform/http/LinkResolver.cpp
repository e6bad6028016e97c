/*
 * Parses link addresses against an http or https base and writes the absolute form as ASCII, with
 * byte helpers that repair UTF-8 and trim or clean an address beforehand. setBase runs from the
 * constructor and splits the base into the m_ fields; standard reads them for each reference that
 * quick has declined, gathers path segments as views and writes m_out. A false return from
 * standard sends the reference to QUrl. The parse drops no tabs or line ends itself, so an address
 * has to pass through urlCleaned first, or a tab comes out as %09.
 */
#include "platform/http/LinkResolver.h"

#include "platform/http/HtmlBytes.h"

#include <algorithm>
#include <vector>

namespace http::detail {

// A scheme followed by ":" makes an address absolute; such addresses are
// passed on exactly as the page wrote them.
bool hasScheme(std::string_view s)
{
    if (s.empty() || !isAlpha(static_cast<unsigned char>(s[0])))
        return false;
    for (size_t i = 1; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ':')
            return true;
        // A "/", "?" or "#" before the first colon ends the search, which keeps "a/b:c" relative.
        if (!(isAlnum(c) || c == '+' || c == '-' || c == '.'))
            return false;
    }
    return false;
}

std::string_view trimmed(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && isSpace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isSpace(static_cast<unsigned char>(s[e - 1])))
        --e;
    // Scanner::entry works out a value's offset from this view's data pointer, so the view has to
    // lie inside s even when all was blank and it is empty.
    return s.substr(b, e - b);
}

// Qt's decoder gives a U+FFFD per byte of a broken-off sequence; the
// page's own decoder gives one per maximal invalid subsequence.
QString toQString(std::string_view s)
{
    if (isValidUtf8(s))
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    const std::string v = validUtf8(s);
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

// Characters that QUrl, in tolerant mode and shown pretty-decoded, keeps
// exactly as written in a path, query or fragment.
struct PlainTable {
    bool c[256] = {};
    constexpr PlainTable()
    {
        for (int i = '0'; i <= '9'; ++i)
            c[i] = true;
        for (int i = 'a'; i <= 'z'; ++i)
            c[i] = c[i - 32] = true;
        // "%", the backslash, the space, the double quote and bytes from 0x80 up stay false; one
        // of them in a reference makes quick give up and standard take over.
        for (const char *p = "-._~!$&'()*+,;=:@/?#"; *p; ++p)
            c[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr PlainTable kPlain;

bool allPlain(std::string_view s)
{
    for (const char ch : s)
        if (!kPlain.c[static_cast<unsigned char>(ch)])
            return false;
    return true;
}

// RFC 3986 5.2.4, over the path in place.
void removeDotSegments(std::string &path)
{
    if (path.find('.') == std::string::npos)
        return;
    // This view reads path's own bytes, so path stays unchanged until the swap at the end.
    std::string_view in(path);
    std::string out;
    out.reserve(path.size());
    // "/a/b" shrinks to "/a"; with no slash left the output becomes empty, so surplus ".."
    // segments stop at the root.
    auto dropLastSegment = [&] {
        const size_t slash = out.rfind('/');
        out.resize(slash == std::string::npos ? 0 : slash);
    };
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.remove_prefix(3);
        } else if (in.starts_with("./")) {
            in.remove_prefix(2);
        } else if (in.starts_with("/./")) {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../")) {
            // The last "/" of the four characters stays to open the next segment. With
            // "/a/b/../c", "/a" and "/b" are moved out first, then "/../c" turns into "/c" and
            // "/b" is dropped, which gives "/a/c".
            in.remove_prefix(3);
            dropLastSegment();
        } else if (in == "/..") {
            in = "/";
            dropLastSegment();
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // Searching from 1 steps over the segment's own leading slash, so at least one
            // character moves each round and the loop ends.
            const size_t next = in.find('/', 1);
            const size_t n = next == std::string_view::npos ? in.size() : next;
            out.append(in.substr(0, n));
            in.remove_prefix(n);
        }
    }
    path.swap(out);
}


namespace {

// The URL Standard's percent-encode sets for special URLs, as bits.
enum : unsigned char { kEncPath = 1, kEncQuery = 2, kEncFragment = 4, kEncUserinfo = 8 };
struct EncodeTable {
    unsigned char c[256] = {};
    constexpr EncodeTable()
    {
        for (int i = 0; i < 0x21; ++i)
            c[i] = kEncPath | kEncQuery | kEncFragment | kEncUserinfo;
        for (int i = 0x7F; i < 256; ++i)
            c[i] = kEncPath | kEncQuery | kEncFragment | kEncUserinfo;
        // The lists add bits with |= because a character such as the double quote belongs to
        // several sets. "%" is in none of them, so an escape the page already wrote stays %20 and
        // does not become %2520.
        for (const char *p = "\"<>`"; *p; ++p)
            c[static_cast<unsigned char>(*p)] |= kEncFragment;
        for (const char *p = "\"#<>'"; *p; ++p)
            c[static_cast<unsigned char>(*p)] |= kEncQuery;
        for (const char *p = "\"#<>?`{}"; *p; ++p)
            c[static_cast<unsigned char>(*p)] |= kEncPath | kEncUserinfo;
        for (const char *p = "/:;=@[\\]^|"; *p; ++p)
            c[static_cast<unsigned char>(*p)] |= kEncUserinfo;
    }
};
constexpr EncodeTable kEncode;

void appendEncoded(std::string &out, std::string_view s, unsigned char set)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (kEncode.c[c] & set) {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 15];
        } else {
            out += ch;
        }
    }
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isSingleDot(std::string_view s) { return s == "." || equalsNoCase(s, "%2e"); }
bool isDoubleDot(std::string_view s)
{
    return s == ".." || equalsNoCase(s, ".%2e") || equalsNoCase(s, "%2e.") || equalsNoCase(s, "%2e%2e");
}

// The path of a special URL from its segments, with "." and ".." (also
// written with %2e) taken out: base segments first, then the reference's.
void appendPath(std::vector<std::string_view> &segs, std::string_view path)
{
    // path begins after a "/"; every "/" ends a segment
    size_t b = 0;
    // The loop runs once even for an empty path and adds one empty segment, so a base without a
    // path gets "/" as m_path.
    while (true) {
        const size_t e = path.find('/', b);
        const std::string_view seg = path.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
        const bool last = e == std::string_view::npos;
        if (isDoubleDot(seg)) {
            if (!segs.empty())
                segs.pop_back();
            // A final ".." or "." leaves an empty segment, later written as a closing slash:
            // "a/b/.." becomes "a" and "", so "/a/".
            if (last)
                segs.emplace_back();
        } else if (isSingleDot(seg)) {
            if (last)
                segs.emplace_back();
        } else {
            // The segment is a view, so the string behind path must not change until the segments
            // are written out.
            segs.push_back(seg);
        }
        if (last)
            return;
        b = e + 1;
    }
}

} // namespace

std::string validUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        // The WHATWG decoder: the bytes that can still start a valid
        // sequence are taken; a sequence broken off gives one U+FFFD for
        // all its bytes so far.
        int need = 0;
        // The range allowed for the next byte. Four lead bytes narrow it for the second byte only:
        // E0 and F0 shut out overlong forms, ED the surrogates, F4 code points above U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= s.size()) {
                ok = false;
                break;
            }
            const auto d = static_cast<unsigned char>(s[j]);
            if (d < lo || d > hi) {
                ok = false;
                break;
            }
            lo = 0x80;
            hi = 0xBF;
        }
        if (ok)
            out.append(s.substr(i, j - i));
        else
            out += "\xEF\xBF\xBD";
        // After a break j stands on the byte that did not fit, which is read again as a possible
        // start: E2 82 41 gives one U+FFFD and then "A".
        i = j;
    }
    return out;
}

bool isValidUtf8(std::string_view s)
{
    // Pure ASCII is settled without a copy. Other text is valid just when the repair changes
    // nothing; a U+FFFD written by the page itself comes through unchanged.
    for (const char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80)
            return validUtf8(s) == s;
    return true;
}

std::string_view urlTrimmed(std::string_view s)
{
    size_t b = 0, e = s.size();
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be trimmed
    // like controls.
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20)
        --e;
    return s.substr(b, e - b);
}

bool needsCleaning(std::string_view s)
{
    // Has to agree with urlCleaned, since extractPageLinks uses the address as it is when this
    // gives false. A space inside does not count; standard writes it as %20.
    if (!s.empty() && (static_cast<unsigned char>(s.front()) <= 0x20 || static_cast<unsigned char>(s.back()) <= 0x20))
        return true;
    for (const char ch : s)
        if (ch == '\t' || ch == '\n' || ch == '\r')
            return true;
    return false;
}

std::string urlCleaned(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (const char ch : urlTrimmed(s))
        if (ch != '\t' && ch != '\n' && ch != '\r')
            out += ch;
    return out;
}

bool Resolver::setBase(std::string_view s)
{
    // An early return leaves this false, and quick and standard then decline every reference.
    m_ok = false;
    const size_t sep = s.find("://");
    if (sep == std::string_view::npos)
        return false;
    // The prefix and the query are later copied into m_out without encoding, so only printable
    // ASCII may get in.
    for (const char ch : s)
        if (static_cast<unsigned char>(ch) <= 0x20 || static_cast<unsigned char>(ch) >= 0x7F || ch == '\\')
            return false;
    const std::string_view scheme = s.substr(0, sep);
    if (scheme != "http" && scheme != "https")
        return false;
    const size_t authEnd = s.find_first_of("/?#", sep + 3);
    const size_t pathBegin = authEnd == std::string_view::npos ? s.size() : authEnd;
    if (pathBegin == sep + 3)
        return false; // no host
    m_scheme = scheme;
    m_prefix = s.substr(0, pathBegin);
    const std::string_view rest = s.substr(pathBegin);
    // The fragment is cut first, so that a "?" inside it is not taken for a query: "/a/b#c?d" has
    // none.
    const std::string_view beforeFragment = rest.substr(0, rest.find('#'));
    const size_t q = beforeFragment.find('?');
    // The base path as the URL parser keeps it, without "." and "..".
    std::vector<std::string_view> segs;
    const std::string_view path = beforeFragment.substr(0, q);
    appendPath(segs, path.empty() ? path : path.substr(1));
    m_path.clear();
    for (const std::string_view seg : segs) {
        m_path += '/';
        m_path += seg;
    }
    // Kept apart from m_query because a base ending in a bare "?" has an empty query that still
    // has to be written.
    m_hasQuery = q != std::string_view::npos;
    m_query = m_hasQuery ? beforeFragment.substr(q + 1) : std::string_view();
    m_ok = true;
    return true;
}

// The URL Standard's parse of ref against an http or https base, with the
// result serialised: backslashes in the path read as slashes, a scheme
// equal to the base's without "//" makes the rest relative, characters
// outside the encode sets' reach and every "%" stay as written, the others
// (non-ASCII as UTF-8) are percent-encoded. Gives false for what it does
// not take on (another scheme, an address with an authority whose host is
// not plain); those are left to QUrl.
bool Resolver::standard(std::string_view ref)
{
    if (!m_ok)
        return false;
    // Owns the bytes that r, query and fragment look into for the rest of the method.
    const std::string clean = validUtf8(ref);
    std::string_view r(clean);
    if (hasScheme(r)) {
        const size_t colon = r.find(':');
        if (!equalsNoCase(r.substr(0, colon), m_scheme))
            return false;
        r.remove_prefix(colon + 1);
        // Only slashes are tested: two backslashes after the colon go on and are read as a new
        // authority below.
        if (r.size() >= 2 && r[0] == '/' && r[1] == '/')
            return false; // absolute after all
    }
    const size_t fragAt = r.find('#');
    const std::string_view fragment = fragAt == std::string_view::npos ? std::string_view() : r.substr(fragAt + 1);
    const std::string_view beforeFragment = r.substr(0, fragAt);
    const size_t queryAt = beforeFragment.find('?');
    const bool hasQuery = queryAt != std::string_view::npos;
    const std::string_view query = hasQuery ? beforeFragment.substr(queryAt + 1) : std::string_view();
    // Only this copy of the path is changed, so backslashes in the query and fragment stay as
    // written.
    std::string path(beforeFragment.substr(0, queryAt));
    std::replace(path.begin(), path.end(), '\\', '/');

    m_out.clear();
    std::vector<std::string_view> segs;
    std::string hostPart;
    bool pathGiven = true;
    if (path.starts_with("//")) {
        // A new authority: only a plain one is taken here.
        const size_t end = path.find('/', 2);
        const std::string_view auth = std::string_view(path).substr(2, end == std::string::npos ? std::string::npos : end - 2);
        if (auth.empty())
            return false;
        for (const char ch : auth)
            if (!(isAlnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '.' || ch == ':'))
                return false;
        std::string host(auth.substr(0, auth.find(':')));
        for (char &ch : host)
            ch = char(lower(static_cast<unsigned char>(ch)));
        if (host.empty())
            return false;
        std::string_view port = auth.find(':') == std::string_view::npos ? std::string_view() : auth.substr(auth.find(':') + 1);
        // One digit always stays: "0080" becomes "80", which is then dropped for an http base,
        // while "0" stays "0".
        while (port.size() > 1 && port[0] == '0')
            port.remove_prefix(1);
        if ((m_scheme == "http" && port == "80") || (m_scheme == "https" && port == "443"))
            port = {};
        hostPart = m_scheme + "://" + host;
        if (!port.empty()) {
            hostPart += ':';
            hostPart += port;
        }
        // auth and port are views of path, so it may be cut only now that hostPart holds their
        // text.
        if (end == std::string::npos)
            path.clear();
        else
            path.erase(0, end);
        m_out = hostPart;
        appendPath(segs, path.empty() ? std::string_view() : std::string_view(path).substr(1));
    } else {
        m_out = m_prefix;
        // A reference with no path takes the whole base path. pathGiven then lets the base's query
        // through if the reference has none of its own, so "#top" keeps it.
        if (path.empty()) {
            pathGiven = false;
            appendPath(segs, m_path.empty() ? std::string_view() : std::string_view(m_path).substr(1));
        } else if (path[0] == '/') {
            appendPath(segs, std::string_view(path).substr(1));
        } else {
            // the base path without its last segment, then the reference's
            const std::string_view bp = m_path.empty() ? std::string_view() : std::string_view(m_path).substr(1);
            // With base path "/a/b/c" and reference "../d", bp is "a/b/c" and "a/b" goes in first;
            // ".." then removes "b" and "d" is added, giving "/a/d". For base path "/c" there is
            // no slash in bp and nothing of it is kept.
            const size_t slash = bp.rfind('/');
            if (slash != std::string_view::npos)
                appendPath(segs, bp.substr(0, slash));
            appendPath(segs, path);
        }
    }
    if (segs.empty()) {
        m_out += '/';
    } else {
        for (const std::string_view seg : segs) {
            m_out += '/';
            appendEncoded(m_out, seg, kEncPath);
        }
    }
    if (hasQuery) {
        m_out += '?';
        appendEncoded(m_out, query, kEncQuery);
    } else if (!pathGiven && hostPart.empty() && m_hasQuery) {
        m_out += '?';
        m_out += m_query;
    }
    // Tested by position and not by an empty fragment, so that a bare "#" is kept.
    if (fragAt != std::string_view::npos) {
        m_out += '#';
        appendEncoded(m_out, fragment, kEncFragment);
    }
    return true;
}

} // namespace http::detail
