#include "platform/http/LinkResolver.h"

#include "platform/http/HtmlBytes.h"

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
    return s.substr(b, e - b);
}

QString toQString(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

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
    std::string_view in(path);
    std::string out;
    out.reserve(path.size());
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
            in.remove_prefix(3);
            dropLastSegment();
        } else if (in == "/..") {
            in = "/";
            dropLastSegment();
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            const size_t next = in.find('/', 1);
            const size_t n = next == std::string_view::npos ? in.size() : next;
            out.append(in.substr(0, n));
            in.remove_prefix(n);
        }
    }
    path.swap(out);
}

} // namespace http::detail
