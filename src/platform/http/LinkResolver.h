#pragma once

#include <QString>
#include <QUrl>
#include <string>
#include <string_view>

namespace http::detail {

// A scheme followed by ":" makes an address absolute; such addresses are
// passed on exactly as the page wrote them.
bool hasScheme(std::string_view s);
std::string_view trimmed(std::string_view s);
QString toQString(std::string_view s);
// Made only of characters QUrl keeps exactly as written.
bool allPlain(std::string_view s);
// RFC 3986 5.2.4, over the path in place.
void removeDotSegments(std::string &path);

// A page's bytes with every invalid UTF-8 sequence replaced by U+FFFD,
// one per maximal invalid subsequence, as the WHATWG decoder does.
std::string validUtf8(std::string_view s);
bool isValidUtf8(std::string_view s);
// What the URL parser does first to an address: ASCII tab, LF and CR
// removed anywhere, C0 controls and spaces trimmed at both ends.
bool needsCleaning(std::string_view s);
std::string urlCleaned(std::string_view s);
std::string_view urlTrimmed(std::string_view s);

// Makes relative addresses absolute against an http or https base, with the
// result in the URL Standard's serialised form. Plain addresses (the most)
// take a short path of their own; anything the parse here does not take on
// (another base scheme, a new authority that is not a plain host) is left
// to QUrl.
class Resolver {
public:
    explicit Resolver(const QUrl &base)
        : m_base(base)
    {
        const QByteArray text = base.toString(QUrl::FullyEncoded).toUtf8();
        setBase(std::string_view(text.constData(), size_t(text.size())));
    }

    // Whether an address with a scheme is kept as written: all but those
    // whose scheme is the base's own and that go on without "//", which the
    // URL parser reads as relative.
    bool keptAsWritten(std::string_view v) const
    {
        if (!hasScheme(v))
            return false;
        if (!m_ok)
            return true;
        const size_t colon = v.find(':');
        if (colon != m_scheme.size())
            return true;
        for (size_t i = 0; i < colon; ++i)
            if ((static_cast<unsigned char>(v[i]) | 0x20) != static_cast<unsigned char>(m_scheme[i]))
                return true;
        const std::string_view rest = v.substr(colon + 1);
        return rest.size() >= 2 && rest[0] == '/' && rest[1] == '/';
    }

    QString resolve(std::string_view ref)
    {
        if (quick(ref) || standard(ref))
            return QString::fromUtf8(m_out.data(), qsizetype(m_out.size())); // ASCII by now
        return m_base.resolved(QUrl(toQString(ref), QUrl::TolerantMode)).toString(QUrl::FullyEncoded);
    }

private:
    bool setBase(std::string_view s);
    bool standard(std::string_view ref);
    bool quick(std::string_view ref)
    {
        if (!m_ok || !allPlain(ref) || ref.starts_with("//"))
            return false;
        const size_t fragAt = ref.find('#');
        if (fragAt != std::string_view::npos && ref.find('#', fragAt + 1) != std::string_view::npos)
            return false;
        const size_t pathEnd = std::min(ref.find_first_of("?#"), ref.size());
        const std::string_view path = ref.substr(0, pathEnd);
        // A colon in the first segment would make it read as a scheme.
        if (path.substr(0, path.find('/')).find(':') != std::string_view::npos)
            return false;
        const std::string_view beforeFragment = ref.substr(0, std::min(fragAt, ref.size()));
        const bool refHasQuery = pathEnd < beforeFragment.size();
        const std::string_view refQuery = refHasQuery ? beforeFragment.substr(pathEnd + 1) : std::string_view();
        if (refQuery.find('\'') != std::string_view::npos)
            return false; // percent-encoded in the query of a special URL

        m_work.clear();
        bool hasQuery = refHasQuery;
        std::string_view query = refQuery;
        if (path.empty()) {
            m_work = m_path;
            if (!refHasQuery) {
                hasQuery = m_hasQuery;
                query = m_query;
            }
        } else if (path[0] == '/') {
            m_work = path;
        } else if (m_path.empty()) {
            m_work = '/';
            m_work += path;
        } else {
            const size_t slash = m_path.rfind('/');
            if (slash != std::string::npos)
                m_work.assign(m_path, 0, slash + 1);
            m_work += path;
        }
        removeDotSegments(m_work);
        if (m_work.empty())
            m_work = '/';

        m_out.assign(m_prefix);
        m_out += m_work;
        if (hasQuery) {
            m_out += '?';
            m_out += query;
        }
        if (fragAt != std::string_view::npos)
            m_out += ref.substr(fragAt);
        return true;
    }

    QUrl m_base;
    bool m_ok = false;
    std::string m_scheme;
    std::string m_prefix; // scheme://authority
    std::string m_path;
    std::string m_query;
    bool m_hasQuery = false;
    std::string m_work;
    std::string m_out;
};

} // namespace http::detail
