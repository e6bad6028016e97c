#include "platform/http/PageLinks.h"

#include <gumbo.h>

#include <vector>

namespace http {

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

// A scheme followed by ":" makes an address absolute; such addresses are
// passed on exactly as the page wrote them.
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

enum class Kind { Anchor, Image };
struct Raw {
    Kind kind;
    QString value;
};

} // namespace

PageLinks extractPageLinks(const QByteArray &utf8Html, const QUrl &pageUrl, bool expand)
{
    // Parse errors are of no interest here; not recording them saves an
    // allocation per error on sloppy pages.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput *out = gumbo_parse_with_options(&options, utf8Html.constData(), size_t(utf8Html.size()));

    std::vector<Raw> raw;
    QString baseHref;
    bool haveBase = false;

    // Pre-order walk without recursion: deeply nested pages must not
    // exhaust the stack.
    std::vector<const GumboNode *> stack;
    stack.push_back(out->root);
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement &el = node->v.element;
        switch (el.tag) {
        case GUMBO_TAG_A:
        case GUMBO_TAG_AREA:
            if (const char *v = attr(el, "href"))
                raw.push_back({Kind::Anchor, trimHtmlSpace(v)});
            break;
        case GUMBO_TAG_IMG:
            if (const char *v = attr(el, "src"))
                raw.push_back({Kind::Image, trimHtmlSpace(v)});
            break;
        case GUMBO_TAG_BASE:
            // Only the first base element with an address counts.
            if (!haveBase) {
                if (const char *v = attr(el, "href")) {
                    baseHref = trimHtmlSpace(v);
                    haveBase = true;
                }
            }
            break;
        default:
            break;
        }
        for (unsigned i = el.children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode *>(el.children.data[i - 1]));
    }
    gumbo_destroy_output(&options, out);

    QUrl base = pageUrl;
    if (expand && haveBase)
        base = pageUrl.resolved(QUrl(baseHref, QUrl::TolerantMode));

    PageLinks result;
    result.anchors.reserve(qsizetype(raw.size()));
    for (const Raw &r : raw) {
        QString v = r.value;
        if (expand && !hasScheme(v))
            v = base.resolved(QUrl(v, QUrl::TolerantMode)).toString();
        (r.kind == Kind::Anchor ? result.anchors : result.images).append(v);
    }
    return result;
}

} // namespace http
