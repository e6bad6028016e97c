#include "platform/http/PageLinks.h"

#include "platform/http/HtmlBytes.h"
#include "platform/http/HtmlCharRefs.h"
#include "platform/http/LinkResolver.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>


// The lists come from one pass of an HTML tokenizer of our own over the
// page's bytes. It follows the browsers' tokenization rules wherever they
// decide what is a tag: comments in all their odd forms, bogus comments,
// DOCTYPE, raw text and RCDATA elements, script data with its escaped
// sections, plaintext. Attribute values are decoded (character references,
// line ends, NUL) only for the few attributes the lists need.
//
// The tree builder's influence on tokenizing is followed as far as it
// matters for these lists:
// - raw text, RCDATA, script and plaintext elements switch the tokenizer
//   only when inserted as HTML; inside <svg> and <math> they are ordinary
//   elements, and CDATA sections are recognised there. A small stack of
//   the open foreign elements (with HTML inside their integration points)
//   tells which applies; start tags that break out of foreign content
//   (<p>, <div>, <img>, <font color> and the rest) close it.
// - inside <select>, tags other than those that end the select (and
//   <script>) are dropped, so links and images there do not count.
// - <image> outside foreign content is an <img>.
// What the tokenizer cannot know without building the whole tree is left
// out on purpose: a page that turns into a frameset has everything but
// <frameset>, <frame> and <noframes> after that point dropped by a browser,
// while the lists here still hold the links written there. Formatting
// elements that a tree builder copies into later blocks are listed once,
// as written, and elements it moves out of a table keep their place in
// the order written.

namespace http {

namespace {

using namespace detail;

// The tags the scanner tells apart; all others are Other.
enum class Tag : unsigned char {
    Other,
    A,
    Area,
    Img,
    Image,
    Base,
    // switch the tokenizer when inserted as HTML
    Title,
    Textarea,
    Style,
    Xmp,
    Iframe,
    Noembed,
    Noframes,
    Script,
    Plaintext,
    // foreign content
    Svg,
    Math,
    ForeignObject,
    Desc,
    AnnotationXml,
    MathText, // mi mo mn ms mtext
    Mglyph,
    Malignmark,
    Font,
    Breakout, // leaves foreign content when it starts
    // select and tables
    Select,
    Input,
    Keygen,
    Table,
    TablePart, // caption tbody tfoot thead tr td th
    Template,
};

// A tag name of up to eight letters as one number, the first letter in the
// low byte, so that names are told apart by integer compares.
constexpr std::uint64_t nameKey(std::string_view w)
{
    std::uint64_t k = 0;
    for (size_t i = 0; i < w.size() && i < 8; ++i)
        k |= std::uint64_t(static_cast<unsigned char>(w[i])) << (8 * i);
    return k;
}

inline std::uint64_t load8(const char *p)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t k;
        std::memcpy(&k, p, 8);
        return k;
    } else {
        return nameKey(std::string_view(p, 8));
    }
}

// lo and hi: the name's first and next eight bytes, zero past its end.
Tag classify(std::uint64_t lo, std::uint64_t hi, size_t len)
{
    auto is = [&](std::string_view w) { return lo == nameKey(w); };
    switch (len) {
    case 1:
        switch (char(lo)) {
        case 'a':
            return Tag::A;
        case 'b':
        case 'i':
        case 'p':
        case 's':
        case 'u':
            return Tag::Breakout;
        default:
            return Tag::Other;
        }
    case 2:
        if (is("mi") || is("mo") || is("mn") || is("ms"))
            return Tag::MathText;
        if (is("td") || is("th") || is("tr"))
            return Tag::TablePart;
        if (is("br") || is("dd") || is("dl") || is("dt") || is("em") || is("hr") || is("li") || is("ol") || is("tt")
            || is("ul") || (char(lo) == 'h' && char(lo >> 8) >= '1' && char(lo >> 8) <= '6'))
            return Tag::Breakout;
        return Tag::Other;
    case 3:
        if (is("img"))
            return Tag::Img;
        if (is("svg"))
            return Tag::Svg;
        if (is("xmp"))
            return Tag::Xmp;
        if (is("big") || is("div") || is("pre") || is("sub") || is("sup") || is("var"))
            return Tag::Breakout;
        return Tag::Other;
    case 4:
        if (is("area"))
            return Tag::Area;
        if (is("base"))
            return Tag::Base;
        if (is("math"))
            return Tag::Math;
        if (is("desc"))
            return Tag::Desc;
        if (is("font"))
            return Tag::Font;
        if (is("body") || is("code") || is("head") || is("menu") || is("meta") || is("nobr") || is("ruby")
            || is("span"))
            return Tag::Breakout;
        return Tag::Other;
    case 5:
        if (is("image"))
            return Tag::Image;
        if (is("title"))
            return Tag::Title;
        if (is("style"))
            return Tag::Style;
        if (is("mtext"))
            return Tag::MathText;
        if (is("input"))
            return Tag::Input;
        if (is("table"))
            return Tag::Table;
        if (is("tbody") || is("tfoot") || is("thead"))
            return Tag::TablePart;
        if (is("embed") || is("small"))
            return Tag::Breakout;
        return Tag::Other;
    case 6:
        if (is("iframe"))
            return Tag::Iframe;
        if (is("script"))
            return Tag::Script;
        if (is("select"))
            return Tag::Select;
        if (is("keygen"))
            return Tag::Keygen;
        if (is("mglyph"))
            return Tag::Mglyph;
        if (is("center") || is("strong") || is("strike"))
            return Tag::Breakout;
        return Tag::Other;
    case 7:
        if (is("noembed"))
            return Tag::Noembed;
        if (is("caption"))
            return Tag::TablePart;
        if (is("listing"))
            return Tag::Breakout;
        return Tag::Other;
    case 8:
        if (is("template"))
            return Tag::Template;
        if (is("textarea"))
            return Tag::Textarea;
        if (is("noframes"))
            return Tag::Noframes;
        return Tag::Other;
    case 9:
        return is("plaintex") && hi == nameKey("t") ? Tag::Plaintext : Tag::Other;
    case 10:
        if (is("blockquo") && hi == nameKey("te"))
            return Tag::Breakout;
        if (is("malignma") && hi == nameKey("rk"))
            return Tag::Malignmark;
        return Tag::Other;
    case 13:
        return is("foreigno") && hi == nameKey("bject") ? Tag::ForeignObject : Tag::Other;
    case 14:
        return is("annotati") && hi == nameKey("on-xml") ? Tag::AnnotationXml : Tag::Other;
    default:
        return Tag::Other;
    }
}

// Elements that no end tag closes, with html, head and body, which no tag
// opens again: neither is counted as open. lo is the name as nameKey().
bool neverOpen(std::uint64_t lo, size_t len)
{
    auto is = [&](std::string_view w) { return lo == nameKey(w); };
    switch (len) {
    case 2:
        return is("br") || is("hr");
    case 3:
        return is("col") || is("img") || is("wbr");
    case 4:
        return is("area") || is("base") || is("link") || is("meta") || is("html") || is("head") || is("body");
    case 5:
        return is("embed") || is("frame") || is("image") || is("input") || is("param") || is("track");
    case 6:
        return is("keygen") || is("source");
    case 7:
        return is("bgsound");
    case 8:
        return is("basefont");
    default:
        return false;
    }
}

enum class Ns : unsigned char { Html, Svg, MathMl };

// An element open inside foreign content.
struct Open {
    Ns ns;
    Tag tag;
    bool htmlIntegration; // foreignObject, desc, title in SVG; annotation-xml for HTML
    std::string name;
};

// Start tags that end foreign content (with <font> when it has a color,
// face or size).
bool breaksOut(Tag t) { return t == Tag::Breakout || t == Tag::Img || t == Tag::Table; }

bool isMathText(const Open &o) { return o.ns == Ns::MathMl && o.tag == Tag::MathText; }

enum class Kind : unsigned char { Anchor, Image, Base };
// A list entry, trimmed: a piece of the page itself or, where the value
// needed decoding, of the scanner's store of decoded values.
struct Raw {
    Kind kind;
    bool decoded;
    size_t offset;
    size_t length;
};

constexpr unsigned kOpenCounts = 1024;

// What the tag scanner keeps of one tag.
struct TagToken {
    bool end = false;
    bool selfClosing = false;
    Tag tag = Tag::Other;
    char name[16];
    size_t nameLen = 0; // 16 and up: longer than any name of interest
    // the attribute asked for (the first of either name), decoded
    const char *want1 = nullptr;
    const char *want2 = nullptr;
    bool wantFontAttrs = false;
    unsigned hash = 0; // of the name, for the open element counts
    bool found = false;
    bool fontAttr = false;
    // the value as written; valueBegin is null for an attribute without one
    const char *valueBegin = nullptr;
    const char *valueEnd = nullptr;
};

class Scanner {
public:
    Scanner(const char *b, const char *e)
        : m_begin(b)
        , m_p(b)
        , m_end(e)
    {
    }

    void run();

    std::string_view text(const Raw &r) const
    {
        return r.decoded ? std::string_view(m_decoded).substr(r.offset, r.length)
                         : std::string_view(m_begin + r.offset, r.length);
    }

    std::vector<Raw> raw;
    Raw base{};
    bool haveBase = false;

private:
    // The tokenizer states after a start tag other than data.
    enum class Text { Data, RcData, RawText, ScriptData, PlainText };

    bool readTag(TagToken &t);
    void startTag(TagToken &t);
    void endTag(const TagToken &t);
    void htmlStartTag(TagToken &t);
    void foreignEndTag(const TagToken &t);
    void htmlEndTagInForeign(const TagToken &t);
    void markupDeclaration();
    void skipPast(char c);
    void rawText(const char *name, size_t len, bool script);
    bool appropriateEndTag(const char *p, const char *name, size_t len) const;
    void tagAt(const char *p);
    void nameAttributes(TagToken &t, bool foreign) const;
    void record(TagToken &t);

    bool inForeign() const { return !m_open.empty() && m_open.back().ns != Ns::Html; }

    Raw entry(Kind kind, const TagToken &t);

    TagToken m_token; // the tag being read, kept to save setting it up per tag
    const char *m_begin;
    const char *m_p;
    const char *m_end;
    std::string m_decoded;
    Text m_text = Text::Data;
    char m_rawName[16]; // the element whose end tag ends its text
    size_t m_rawLen = 0;
    std::vector<Open> m_open; // empty outside <svg> and <math>
    bool m_inSelect = false;
    int m_templatesInSelect = 0;
    bool m_selectInTable = false;
    int m_tables = 0;
    // Open HTML elements outside foreign content, counted by name hash;
    // approximate, as elements closed implicitly are not taken off.
    unsigned short m_htmlOpen[kOpenCounts] = {};
};

// Reads one tag from just after "<" or "</". Gives false when the page ends
// inside it: such a tag is dropped.
bool Scanner::readTag(TagToken &t)
{
    const char *p = m_p;
    const char *e = m_end;
    t.nameLen = 0;
    t.found = false;
    t.fontAttr = false;
    t.selfClosing = false;
    t.valueBegin = t.valueEnd = nullptr;
    std::memset(t.name, 0, sizeof t.name); // the classifier reads all of it
    unsigned h = 2166136261u;
    while (p < e) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (kChars.c[c] & kEndsTagName)
            break;
        const unsigned char l = c == 0 ? 0xFF : lower(c); // NUL is U+FFFD: never a name of ours
        if (t.nameLen < sizeof t.name)
            t.name[t.nameLen] = char(l);
        h = (h ^ l) * 16777619u;
        ++t.nameLen;
        ++p;
    }
    if (t.nameLen < sizeof t.name) {
        t.tag = classify(load8(t.name), load8(t.name + 8), t.nameLen);
    } else {
        t.tag = Tag::Other;
    }
    t.hash = h % kOpenCounts;
    m_p = p;
    // The caller decides from the name which attribute it needs.
    return p < e;
}

void Scanner::nameAttributes(TagToken &t, bool foreign) const
{
    t.want1 = t.want2 = nullptr;
    t.wantFontAttrs = false;
    if (t.end)
        return;
    switch (t.tag) {
    case Tag::A:
    case Tag::Area:
    case Tag::Base:
        t.want1 = "href";
        // Foreign elements carry the XLink form of the attribute as well.
        if (foreign)
            t.want2 = "xlink:href";
        break;
    case Tag::Img:
    case Tag::Image:
        t.want1 = "src";
        break;
    case Tag::AnnotationXml:
        t.want1 = "encoding";
        break;
    case Tag::Font:
        t.wantFontAttrs = foreign;
        break;
    default:
        break;
    }
}

void Scanner::run()
{
    while (m_p < m_end) {
        if (m_text != Text::Data) {
            if (m_text == Text::PlainText)
                return;
            rawText(m_rawName, m_rawLen, m_text == Text::ScriptData);
            m_text = Text::Data;
            continue;
        }
        const char *lt = find(m_p, m_end, '<');
        if (!lt)
            return;
        m_p = lt + 1;
        if (m_p >= m_end)
            return;
        const unsigned char c = static_cast<unsigned char>(*m_p);
        if (isAlpha(c)) {
            tagAt(m_p);
            if (m_p >= m_end)
                return;
        } else if (c == '/') {
            ++m_p;
            if (m_p >= m_end)
                return;
            const unsigned char d = static_cast<unsigned char>(*m_p);
            if (isAlpha(d)) {
                tagAt(m_p - 2);
            } else if (d == '>') {
                ++m_p;
            } else {
                skipPast('>'); // "</ ...>" and the like are bogus comments
            }
        } else if (c == '!') {
            ++m_p;
            markupDeclaration();
        } else if (c == '?') {
            skipPast('>');
        }
    }
}

// A tag starting at p: the character after "<" for a start tag, the "<" of
// "</" for an end tag.
void Scanner::tagAt(const char *p)
{
    TagToken &t = m_token;
    t.end = *p == '<';
    m_p = t.end ? p + 2 : p;
    if (!readTag(t)) {
        m_p = m_end;
        return;
    }
    if (t.end && *m_p == '>') {
        // The common end tag without attributes.
        ++m_p;
        endTag(t);
        return;
    }
    // Whether this start tag makes a foreign element decides how its
    // attributes read; it can only be one when foreign content is open.
    bool foreign = false;
    if (!t.end && !m_open.empty()) {
        const Open &cur = m_open.back();
        foreign = cur.ns != Ns::Html && !cur.htmlIntegration
                  && !(isMathText(cur) && t.tag != Tag::Mglyph && t.tag != Tag::Malignmark)
                  && !breaksOut(t.tag);
    }
    nameAttributes(t, foreign);

    // Attributes, from the state after the tag name.
    const char *e = m_end;
    const char *q = m_p;
    enum { BeforeName, SelfClosing } st = BeforeName;
    while (true) {
        if (q >= e) {
            m_p = e;
            return;
        }
        unsigned char c = static_cast<unsigned char>(*q);
        if (st == SelfClosing) {
            if (c == '>') {
                t.selfClosing = true;
                ++q;
                break;
            }
            st = BeforeName;
            continue;
        }
        if (isSpace(c)) {
            ++q;
            continue;
        }
        if (c == '/') {
            st = SelfClosing;
            ++q;
            continue;
        }
        if (c == '>') {
            ++q;
            break;
        }
        // An attribute name; a leading "=" belongs to it.
        const char *n = q;
        ++q;
        while (q < e && !(kChars.c[static_cast<unsigned char>(*q)] & kEndsAttributeName))
            ++q;
        const char *nEnd = q;
        while (q < e && isSpace(static_cast<unsigned char>(*q)))
            ++q;
        const char *vBegin = nullptr;
        const char *vEnd = nullptr;
        if (q < e && *q == '=') {
            ++q;
            while (q < e && isSpace(static_cast<unsigned char>(*q)))
                ++q;
            if (q >= e) {
                m_p = e;
                return;
            }
            const char quote = *q;
            if (quote == '"' || quote == '\'') {
                vBegin = q + 1;
                vEnd = find(vBegin, e, quote);
                if (!vEnd) {
                    m_p = e;
                    return;
                }
                q = vEnd + 1;
                // After a quoted value anything but a blank, "/" or ">"
                // starts the next attribute at once.
            } else if (quote == '>') {
                vBegin = vEnd = q; // empty value; the ">" ends the tag
            } else {
                vBegin = q;
                while (q < e && !isSpace(static_cast<unsigned char>(*q)) && *q != '>')
                    ++q;
                vEnd = q;
            }
        }
        if (!t.found && (t.want1 || t.wantFontAttrs)) {
            const size_t len = size_t(nEnd - n);
            auto nameIs = [&](const char *w) {
                if (!w || std::strlen(w) != len)
                    return false;
                for (size_t i = 0; i < len; ++i)
                    if (lower(static_cast<unsigned char>(n[i])) != static_cast<unsigned char>(w[i]))
                        return false;
                return true;
            };
            if (nameIs(t.want1) || nameIs(t.want2)) {
                t.found = true;
                t.valueBegin = vBegin;
                t.valueEnd = vEnd;
            }
            if (t.wantFontAttrs && (nameIs("color") || nameIs("face") || nameIs("size")))
                t.fontAttr = true;
        }
    }
    m_p = q;
    if (t.end)
        endTag(t);
    else
        startTag(t);
}

Raw Scanner::entry(Kind kind, const TagToken &t)
{
    const char *b = t.valueBegin;
    const char *e = t.valueEnd;
    if (!b)
        return {kind, false, 0, 0};
    // Most values hold nothing to decode and are taken from the page as
    // they are.
    bool plain = true;
    for (const char *p = b; p < e && plain; ++p)
        plain = *p != '&' && *p != '\r' && *p != '\0';
    if (plain) {
        const std::string_view v = trimmed(std::string_view(b, size_t(e - b)));
        return {kind, false, size_t(v.data() - m_begin), v.size()};
    }
    const std::string value = decodeAttributeValue(b, e);
    const std::string_view v = trimmed(value);
    const size_t at = m_decoded.size();
    m_decoded.append(v);
    return {kind, true, at, v.size()};
}

void Scanner::record(TagToken &t)
{
    if (!t.found)
        return;
    switch (t.tag) {
    case Tag::A:
    case Tag::Area:
        raw.push_back(entry(Kind::Anchor, t));
        break;
    case Tag::Img:
    case Tag::Image:
        raw.push_back(entry(Kind::Image, t));
        break;
    case Tag::Base:
        // Only the first base element with an address counts.
        if (!haveBase) {
            base = entry(Kind::Base, t);
            haveBase = true;
        }
        break;
    default:
        break;
    }
}

void Scanner::startTag(TagToken &t)
{
    if (m_open.empty()) {
        htmlStartTag(t);
        return;
    }
    const Open &cur = m_open.back();
    const bool asHtml = cur.ns == Ns::Html || cur.htmlIntegration
                        || (isMathText(cur) && t.tag != Tag::Mglyph && t.tag != Tag::Malignmark)
                        || (cur.ns == Ns::MathMl && cur.tag == Tag::AnnotationXml && t.tag == Tag::Svg);
    if (asHtml) {
        htmlStartTag(t);
        return;
    }
    if (breaksOut(t.tag) || (t.tag == Tag::Font && t.fontAttr)) {
        // Back to the nearest HTML element or integration point, and the tag
        // is read again as HTML there.
        while (!m_open.empty()) {
            const Open &o = m_open.back();
            if (o.ns == Ns::Html || o.htmlIntegration || isMathText(o))
                break;
            m_open.pop_back();
        }
        htmlStartTag(t);
        return;
    }
    if (t.tag == Tag::Image)
        t.tag = Tag::Other; // an SVG image, not an HTML one
    else
        record(t);
    if (!t.selfClosing) {
        const Ns ns = cur.ns;
        bool integration = false;
        if (ns == Ns::Svg)
            integration = t.tag == Tag::ForeignObject || t.tag == Tag::Desc || t.tag == Tag::Title;
        else if (t.tag == Tag::AnnotationXml && t.found) {
            std::string enc = t.valueBegin ? decodeAttributeValue(t.valueBegin, t.valueEnd) : std::string();
            for (char &ch : enc)
                ch = char(lower(static_cast<unsigned char>(ch)));
            integration = enc == "text/html" || enc == "application/xhtml+xml";
        }
        m_open.push_back({ns, t.tag, integration, std::string(t.name, std::min(t.nameLen, sizeof t.name))});
    }
}

void Scanner::htmlStartTag(TagToken &t)
{
    if (m_inSelect && m_templatesInSelect > 0) {
        // Template content inside a select is read as body content.
        if (t.tag == Tag::Template)
            ++m_templatesInSelect;
    } else if (m_inSelect) {
        switch (t.tag) {
        case Tag::Template:
            ++m_templatesInSelect;
            return;
        case Tag::Select:
            m_inSelect = false; // a select inside a select ends it
            return;
        case Tag::Input:
        case Tag::Keygen:
        case Tag::Textarea:
            m_inSelect = false;
            break;
        case Tag::Table:
        case Tag::TablePart:
            if (!m_selectInTable)
                return;
            m_inSelect = false;
            break;
        case Tag::Script:
            break;
        default:
            return; // dropped by a browser
        }
    }
    if (t.tag == Tag::Image)
        t.tag = Tag::Img;
    const bool tracked = !m_open.empty();
    switch (t.tag) {
    case Tag::A:
    case Tag::Area:
    case Tag::Img:
    case Tag::Base:
        record(t);
        break;
    case Tag::Title:
    case Tag::Textarea:
        m_text = Text::RcData;
        break;
    case Tag::Style:
    case Tag::Xmp:
    case Tag::Iframe:
    case Tag::Noembed:
    case Tag::Noframes:
        m_text = Text::RawText;
        break;
    case Tag::Script:
        m_text = Text::ScriptData;
        break;
    case Tag::Plaintext:
        m_text = Text::PlainText;
        break;
    case Tag::Svg:
    case Tag::Math:
        if (!t.selfClosing)
            m_open.push_back({t.tag == Tag::Svg ? Ns::Svg : Ns::MathMl, t.tag, false,
                              std::string(t.name, std::min(t.nameLen, sizeof t.name))});
        return;
    case Tag::Select:
        m_inSelect = true;
        m_selectInTable = m_tables > 0;
        break;
    case Tag::Table:
        ++m_tables;
        break;
    default:
        break;
    }
    if (m_text != Text::Data) {
        m_rawLen = t.nameLen;
        std::memcpy(m_rawName, t.name, t.nameLen);
    }
    // HTML elements inside an integration point are tracked until they end,
    // so that the foreign element around them is known again afterwards.
    if (t.nameLen >= sizeof t.name || neverOpen(load8(t.name), t.nameLen))
        return;
    const std::string_view name(t.name, t.nameLen);
    if (tracked) {
        // Table parts outside a table are dropped.
        static constexpr std::string_view kDropped[] = {"caption", "col", "colgroup", "frame", "tbody",
                                                        "td",      "tfoot", "th",     "thead", "tr"};
        if (std::find(std::begin(kDropped), std::end(kDropped), name) == std::end(kDropped))
            m_open.push_back({Ns::Html, t.tag, false, std::string(name)});
    }
    else if (m_htmlOpen[t.hash] < 0xFFFF)
        ++m_htmlOpen[t.hash];
}

void Scanner::endTag(const TagToken &t)
{
    if (t.tag == Tag::Template && m_templatesInSelect > 0) {
        --m_templatesInSelect;
        return;
    }
    if (t.tag == Tag::Select && m_templatesInSelect == 0)
        m_inSelect = false;
    if (!m_open.empty()) {
        if (m_open.back().ns == Ns::Html)
            htmlEndTagInForeign(t);
        else
            foreignEndTag(t);
        return;
    }
    if (m_htmlOpen[t.hash] > 0)
        --m_htmlOpen[t.hash];
    switch (t.tag) {
    case Tag::Table:
        if (m_inSelect && m_selectInTable)
            m_inSelect = false;
        if (m_tables > 0)
            --m_tables;
        break;
    case Tag::TablePart:
        if (m_inSelect && m_selectInTable)
            m_inSelect = false;
        break;
    default:
        break;
    }
}

void Scanner::foreignEndTag(const TagToken &t)
{
    const std::string_view name(t.name, std::min(t.nameLen, sizeof t.name));
    for (size_t i = m_open.size(); i > 0; --i) {
        const Open &o = m_open[i - 1];
        if (o.ns == Ns::Html)
            break;
        if (t.nameLen < sizeof t.name && o.name == name) {
            m_open.resize(i - 1);
            return;
        }
    }
    htmlEndTagInForeign(t);
}

// An end tag read by the HTML rules while foreign content is open: it
// closes the nearest open element of its name, but not across an
// integration point, which bounds the scope of HTML end tags.
void Scanner::htmlEndTagInForeign(const TagToken &t)
{
    const std::string_view name(t.name, std::min(t.nameLen, sizeof t.name));
    for (size_t i = m_open.size(); i > 0; --i) {
        const Open &o = m_open[i - 1];
        if (o.ns == Ns::Html) {
            if (t.nameLen < sizeof t.name && o.name == name) {
                m_open.resize(i - 1);
                return;
            }
        } else if (o.htmlIntegration || isMathText(o) || (o.ns == Ns::MathMl && o.tag == Tag::AnnotationXml)) {
            return;
        }
    }
    // An HTML element of that name open around the foreign content closes
    // it; which elements are open there is kept as a count per name, since
    // the lists need no more of the tree than that.
    if (m_htmlOpen[t.hash] > 0) {
        m_open.clear();
        endTag(t);
    }
}

void Scanner::skipPast(char c)
{
    const char *hit = static_cast<const char *>(std::memchr(m_p, c, size_t(m_end - m_p)));
    m_p = hit ? hit + 1 : m_end;
}

// After "<!".
void Scanner::markupDeclaration()
{
    const char *p = m_p;
    const char *e = m_end;
    if (e - p >= 2 && p[0] == '-' && p[1] == '-') {
        p += 2;
        // "<!-->" and "<!--->" end at once.
        if (p < e && *p == '>') {
            m_p = p + 1;
            return;
        }
        if (e - p >= 2 && p[0] == '-' && p[1] == '>') {
            m_p = p + 2;
            return;
        }
        // Otherwise the first "--" followed (after more dashes) by ">" or
        // "!>" ends it.
        while (p < e) {
            const char *d = static_cast<const char *>(std::memchr(p, '-', size_t(e - p)));
            if (!d || e - d < 2) {
                m_p = e;
                return;
            }
            if (d[1] != '-') {
                p = d + 1;
                continue;
            }
            p = d + 2;
            while (p < e && *p == '-')
                ++p;
            if (p < e && *p == '>') {
                m_p = p + 1;
                return;
            }
            if (e - p >= 2 && p[0] == '!' && p[1] == '>') {
                m_p = p + 2;
                return;
            }
        }
        m_p = e;
        return;
    }
    if (e - p >= 7) {
        static constexpr char kDoctype[] = "doctype";
        bool doctype = true;
        for (int i = 0; i < 7 && doctype; ++i)
            doctype = lower(static_cast<unsigned char>(p[i])) == kDoctype[i];
        if (doctype) {
            // Every DOCTYPE state, quoted identifiers included, ends at ">".
            m_p = p + 7;
            skipPast('>');
            return;
        }
        if (std::memcmp(p, "[CDATA[", 7) == 0 && inForeign()) {
            const char *hit = std::search(p + 7, e, "]]>", "]]>" + 3);
            m_p = hit == e ? e : hit + 3;
            return;
        }
    }
    skipPast('>');
}

// Whether "</" + name at p (pointing at the name) is the end tag of the
// element whose text this is.
bool Scanner::appropriateEndTag(const char *p, const char *name, size_t len) const
{
    if (size_t(m_end - p) < len + 1)
        return false;
    for (size_t i = 0; i < len; ++i)
        if (lower(static_cast<unsigned char>(p[i])) != static_cast<unsigned char>(name[i]))
            return false;
    const unsigned char c = static_cast<unsigned char>(p[len]);
    return isSpace(c) || c == '/' || c == '>';
}

// The text of a raw text, RCDATA or script element, up to its end tag,
// which is then read as a tag. In script data, "<!--" starts an escaped
// section where "<script" opens a double-escaped one that only "</script"
// closes again; inside that, "</script>" does not end the element.
void Scanner::rawText(const char *name, size_t len, bool script)
{
    const char *p = m_p;
    const char *e = m_end;
    if (!script) {
        while (p < e) {
            const char *lt = static_cast<const char *>(std::memchr(p, '<', size_t(e - p)));
            if (!lt || e - lt < 2) {
                m_p = e;
                return;
            }
            if (lt[1] == '/' && appropriateEndTag(lt + 2, name, len)) {
                tagAt(lt);
                return;
            }
            p = lt + 1;
        }
        m_p = e;
        return;
    }

    enum { Data, Escaped, DoubleEscaped } st = Data;
    // Dashes seen just before: 2 means "--" (a ">" now leaves the escape).
    int dashes = 0;
    auto nameAt = [&](const char *q, const char *w, size_t n) {
        if (size_t(e - q) < n + 1)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (lower(static_cast<unsigned char>(q[i])) != static_cast<unsigned char>(w[i]))
                return false;
        const unsigned char c = static_cast<unsigned char>(q[n]);
        return isSpace(c) || c == '/' || c == '>';
    };
    while (p < e) {
        if (st == Data) {
            const char *lt = static_cast<const char *>(std::memchr(p, '<', size_t(e - p)));
            if (!lt || e - lt < 2) {
                m_p = e;
                return;
            }
            p = lt + 1;
            if (*p == '/') {
                if (appropriateEndTag(p + 1, name, len)) {
                    tagAt(lt);
                    return;
                }
            } else if (*p == '!' && e - p >= 3 && p[1] == '-' && p[2] == '-') {
                // "<!--": the dashes also count towards a closing "-->", so
                // "<!-->" leaves the escape again at once.
                st = Escaped;
                p += 3;
                dashes = 2;
            }
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '-') {
            ++dashes;
            ++p;
            continue;
        }
        if (c == '>' && dashes >= 2) {
            st = Data;
            dashes = 0;
            ++p;
            continue;
        }
        dashes = 0;
        if (c != '<') {
            ++p;
            continue;
        }
        const char *lt = p;
        ++p;
        if (p >= e)
            break;
        if (st == Escaped) {
            if (*p == '/') {
                if (appropriateEndTag(p + 1, name, len)) {
                    tagAt(lt);
                    return;
                }
            } else if (nameAt(p, "script", 6)) {
                st = DoubleEscaped;
                p += 6;
            }
        } else if (*p == '/' && nameAt(p + 1, "script", 6)) {
            st = Escaped;
            p += 7;
        }
    }
    m_p = e;
}

} // namespace

PageLinks extractPageLinks(const QByteArray &utf8Html, const QUrl &pageUrl, bool expand)
{
    Scanner scanner(utf8Html.constData(), utf8Html.constData() + utf8Html.size());
    scanner.run();

    PageLinks result;
    qsizetype images = 0;
    for (const Raw &r : scanner.raw)
        images += r.kind == Kind::Image;
    result.anchors.reserve(qsizetype(scanner.raw.size()) - images);
    result.images.reserve(images);
    if (!expand) {
        for (const Raw &r : scanner.raw)
            (r.kind == Kind::Anchor ? result.anchors : result.images).append(toQString(scanner.text(r)));
        return result;
    }

    QUrl base = pageUrl;
    if (scanner.haveBase)
        base = pageUrl.resolved(QUrl(toQString(scanner.text(scanner.base)), QUrl::TolerantMode));
    Resolver resolver(base);
    for (const Raw &r : scanner.raw) {
        const std::string_view v = scanner.text(r);
        (r.kind == Kind::Anchor ? result.anchors : result.images)
            .append(hasScheme(v) ? toQString(v) : resolver.resolve(v));
    }
    return result;
}

} // namespace http
