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

// Makes relative addresses absolute as QUrl::resolved followed by toString
// would, without the two URL parses and the rendering per address, for
// the addresses (and base) made only of characters QUrl takes and shows as
// they are. Anything else is left to QUrl.
class Resolver {
public:
    explicit Resolver(const QUrl &base)
        : m_base(base)
    {
        const QByteArray text = base.toString().toUtf8();
        const std::string_view s(text.constData(), size_t(text.size()));
        const size_t sep = s.find("://");
        if (sep == std::string_view::npos || !allPlain(s))
            return;
        const std::string_view scheme = s.substr(0, sep);
        if (scheme != "http" && scheme != "https")
            return;
        const size_t authEnd = s.find_first_of("/?#", sep + 3);
        const size_t pathBegin = authEnd == std::string_view::npos ? s.size() : authEnd;
        if (pathBegin == sep + 3)
            return; // no host
        m_prefix = s.substr(0, pathBegin);
        const std::string_view rest = s.substr(pathBegin);
        const std::string_view beforeFragment = rest.substr(0, rest.find('#'));
        const size_t q = beforeFragment.find('?');
        m_path = beforeFragment.substr(0, q);
        if (q != std::string_view::npos) {
            m_hasQuery = true;
            m_query = beforeFragment.substr(q + 1);
        }
        m_ok = true;
    }

    QString resolve(std::string_view ref)
    {
        if (!quick(ref))
            return m_base.resolved(QUrl(toQString(ref), QUrl::TolerantMode)).toString();
        // Only plain ASCII gets here.
        return QString::fromLatin1(m_out.data(), qsizetype(m_out.size()));
    }

private:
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
    std::string m_prefix; // scheme://authority
    std::string m_path;
    std::string m_query;
    bool m_hasQuery = false;
    std::string m_work;
    std::string m_out;
};

} // namespace http::detail
