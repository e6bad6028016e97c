#include "GumboPageLinks.h"

#include <gumbo.h>

#include <algorithm>
#include <vector>

namespace http::reference {

namespace {

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

QString trimHtmlSpace(const char *value)
{
    QString s = QString::fromUtf8(value);
    qsizetype b = 0, e = s.size();
    while (b < e && isHtmlSpace(s.at(b)))
        ++b;
    while (e > b && isHtmlSpace(s.at(e - 1)))
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

bool hasScheme(const QString &s)
{
    if (s.isEmpty() || !s.at(0).isLetter() || s.at(0).unicode() > 127)
        return false;
    for (qsizetype i = 1; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u':')
            return true;
        if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            return false;
    }
    return false;
}

const char *attr(const GumboElement &el, const char *name)
{
    const GumboAttribute *a = gumbo_get_attribute(&el.attributes, name);
    return a ? a->value : nullptr;
}

enum class Kind { Anchor, Image, Base };
struct Raw {
    size_t offset;
    Kind kind;
    QString value;
};

} // namespace

PageLinks gumboPageLinks(const QByteArray &utf8Html, const QUrl &pageUrl, bool expand)
{
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput *out = gumbo_parse_with_options(&options, utf8Html.constData(), size_t(utf8Html.size()));

    std::vector<Raw> raw;
    std::vector<const GumboNode *> stack;
    stack.push_back(out->root);
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement &el = node->v.element;
        // The lists are of tags as the page wrote them, in the order written.
        // The tree builder clones formatting elements (an <a> left open
        // across a block is copied into each later block) and moves
        // misplaced table content before the table; clones are marked as
        // made by the parser, and every element keeps its source offset.
        // Only <a> counts in any namespace: <area>, <img> and <base> are the
        // HTML elements alone.
        const bool html = el.tag_namespace == GUMBO_NAMESPACE_HTML;
        if (!(node->parse_flags & GUMBO_INSERTION_BY_PARSER) && (html || el.tag == GUMBO_TAG_A)) {
            switch (el.tag) {
            case GUMBO_TAG_A:
            case GUMBO_TAG_AREA:
                if (const char *v = attr(el, "href"))
                    raw.push_back({el.start_pos.offset, Kind::Anchor, trimHtmlSpace(v)});
                break;
            case GUMBO_TAG_IMG:
                if (const char *v = attr(el, "src"))
                    raw.push_back({el.start_pos.offset, Kind::Image, trimHtmlSpace(v)});
                break;
            case GUMBO_TAG_BASE:
                if (const char *v = attr(el, "href"))
                    raw.push_back({el.start_pos.offset, Kind::Base, trimHtmlSpace(v)});
                break;
            default:
                break;
            }
        }
        for (unsigned i = el.children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode *>(el.children.data[i - 1]));
    }
    gumbo_destroy_output(&options, out);
    std::stable_sort(raw.begin(), raw.end(), [](const Raw &a, const Raw &b) { return a.offset < b.offset; });

    QUrl base = pageUrl;
    const auto firstBase = std::find_if(raw.begin(), raw.end(), [](const Raw &r) { return r.kind == Kind::Base; });
    if (expand && firstBase != raw.end())
        base = pageUrl.resolved(QUrl(firstBase->value, QUrl::TolerantMode));

    PageLinks result;
    for (const Raw &r : raw) {
        if (r.kind == Kind::Base)
            continue;
        QString v = r.value;
        if (expand && !hasScheme(v))
            v = base.resolved(QUrl(v, QUrl::TolerantMode)).toString();
        (r.kind == Kind::Anchor ? result.anchors : result.images).append(v);
    }
    return result;
}

} // namespace http::reference
