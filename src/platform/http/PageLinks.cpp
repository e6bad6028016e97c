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
#include <unordered_map>
#include <vector>


// The lists come from one pass of an HTML tokenizer of our own over the
// page's bytes. It follows the browsers' tokenization rules wherever they
// decide what is a tag: comments in all their odd forms, bogus comments,
// DOCTYPE, raw text and RCDATA elements, script data with its escaped
// sections, plaintext. Attribute values are decoded (character references,
// line ends, NUL) only for the few attributes the lists need.
//
// The tree builder decides which tags count and how the tokenizer goes on,
// so the scanner keeps the tree builder's stack of open elements, names
// only (interned exactly, HTML and foreign namespaces apart), with the
// rules that push and pop it: elements closed implicitly (p by blocks, li,
// dd and dt, headings, options, table sections and cells), the scopes of
// end tags, the special elements that stop "any other end tag", the
// insertion modes of tables and select, and foreign content with its
// integration points, break-out start tags and the </p> and </br> that
// leave it. Every question asked of the stack (is an element of this name
// in scope, which is the nearest special element, ...) is answered in
// constant time from per-name and per-kind indexes, so that no page shape
// makes the scan slower than linear.
// - raw text, RCDATA, script and plaintext elements switch the tokenizer
//   only when inserted as HTML; inside <svg> and <math> they are ordinary
//   elements, and CDATA sections are recognised there.
// - only HTML <a>, <area>, <img> and <base> count. An <area> or <base>
//   inside <svg> or <math> is another element of that namespace; <a href>
//   and <a xlink:href> there stay in the link list, as they are links a
//   reader can follow like any other.
// - inside <select>, tags other than those that end the select (and
//   <script>) are dropped, so links and images there do not count.
// - <image> outside foreign content is an <img>.
// - a page that turns into a frameset (a <frameset> before any text or
//   element that keeps the body) loses its body and all after it: the
//   lists come out empty, as a browser shows no link of such a page.
// Left out, as they change no list but would need the whole tree: the
// list of active formatting elements (an end tag of a formatting element
// with a block inside takes only that element off the stack, and formatting
// elements are not opened again after a block closed them) and foster
// parenting (content misplaced in a table keeps its place in the order
// written).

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
    // the tree builder's own cases
    Html,
    Head,
    Body,
    Frameset,
    P,
    Li,
    DdDt,
    Heading,
    Button,
    Option, // option optgroup
    Form,
    Hr,
    Br,
    Nobr,
    Select,
    Input,
    Keygen,
    Table,
    Caption,
    Colgroup,
    Col,
    TBody, // tbody tfoot thead
    Tr,
    Td, // td th
    Template,
};

// What the rules say of an HTML element name.
enum : std::uint16_t {
    kSpecial = 1 << 0,    // stops "any other end tag"
    kScope = 1 << 1,      // bounds the default scope
    kButton = 1 << 2,     // bounds button scope too
    kList = 1 << 3,       // bounds list item scope too
    kTableScope = 1 << 4, // bounds table scope
    kContext = 1 << 5,    // decides the insertion mode of tables
    kClosesP = 1 << 6,    // a start tag closes a p in button scope
    kVoid = 1 << 7,       // never open
    kFormatting = 1 << 8,
    kBlockEnd = 1 << 9,   // the end tag closes the element when in scope
    kBreakout = 1 << 10,  // the start tag leaves foreign content
    kLiPasses = 1 << 11,  // special, but <li> and <dd> look past it
    kNoFrameset = 1 << 12, // the start tag in body content keeps the page from turning into a frameset
};

struct KnownName {
    const char *name;
    Tag tag;
    std::uint16_t props;
};

constexpr std::uint16_t kBlock = kSpecial | kClosesP | kBlockEnd;
constexpr KnownName kKnownNames[] = {
    {"a", Tag::A, kFormatting},
    {"address", Tag::Other, kBlock | kLiPasses},
    {"applet", Tag::Other, kSpecial | kScope | kBlockEnd | kNoFrameset},
    {"area", Tag::Area, kSpecial | kVoid | kNoFrameset},
    {"article", Tag::Other, kBlock},
    {"aside", Tag::Other, kBlock},
    {"b", Tag::Other, kFormatting | kBreakout},
    {"base", Tag::Base, kSpecial | kVoid},
    {"basefont", Tag::Other, kSpecial | kVoid},
    {"bgsound", Tag::Other, kSpecial | kVoid},
    {"big", Tag::Other, kFormatting | kBreakout},
    {"blockquote", Tag::Other, kBlock | kBreakout},
    {"body", Tag::Body, kSpecial | kBreakout},
    {"br", Tag::Br, kSpecial | kVoid | kBreakout | kNoFrameset},
    {"button", Tag::Button, kSpecial | kButton | kBlockEnd | kNoFrameset},
    {"caption", Tag::Caption, kSpecial | kScope | kContext},
    {"center", Tag::Other, kBlock | kBreakout},
    {"code", Tag::Other, kFormatting | kBreakout},
    {"col", Tag::Col, kSpecial | kVoid},
    {"colgroup", Tag::Colgroup, kSpecial | kContext},
    {"dd", Tag::DdDt, kSpecial | kBreakout | kNoFrameset},
    {"details", Tag::Other, kBlock},
    {"dialog", Tag::Other, kClosesP | kBlockEnd},
    {"dir", Tag::Other, kBlock},
    {"div", Tag::Other, kBlock | kBreakout | kLiPasses},
    {"dl", Tag::Other, kBlock | kBreakout},
    {"dt", Tag::DdDt, kSpecial | kBreakout | kNoFrameset},
    {"em", Tag::Other, kFormatting | kBreakout},
    {"embed", Tag::Other, kSpecial | kVoid | kBreakout | kNoFrameset},
    {"fieldset", Tag::Other, kBlock},
    {"figcaption", Tag::Other, kBlock},
    {"figure", Tag::Other, kBlock},
    {"font", Tag::Font, kFormatting},
    {"footer", Tag::Other, kBlock},
    {"form", Tag::Form, kBlock},
    {"frame", Tag::Other, kSpecial | kVoid},
    {"frameset", Tag::Frameset, kSpecial},
    {"h1", Tag::Heading, kSpecial | kClosesP | kBreakout},
    {"h2", Tag::Heading, kSpecial | kClosesP | kBreakout},
    {"h3", Tag::Heading, kSpecial | kClosesP | kBreakout},
    {"h4", Tag::Heading, kSpecial | kClosesP | kBreakout},
    {"h5", Tag::Heading, kSpecial | kClosesP | kBreakout},
    {"h6", Tag::Heading, kSpecial | kClosesP | kBreakout},
    {"head", Tag::Head, kSpecial | kBreakout},
    {"header", Tag::Other, kBlock},
    {"hgroup", Tag::Other, kBlock},
    {"hr", Tag::Hr, kSpecial | kVoid | kBreakout | kNoFrameset},
    {"html", Tag::Html, kSpecial | kScope | kTableScope | kContext},
    {"i", Tag::Other, kFormatting | kBreakout},
    {"iframe", Tag::Iframe, kSpecial | kNoFrameset},
    {"image", Tag::Image, 0},
    {"img", Tag::Img, kSpecial | kVoid | kBreakout | kNoFrameset},
    {"input", Tag::Input, kSpecial | kVoid},
    {"keygen", Tag::Keygen, kSpecial | kVoid | kNoFrameset},
    {"li", Tag::Li, kSpecial | kBreakout | kNoFrameset},
    {"link", Tag::Other, kSpecial | kVoid},
    {"listing", Tag::Other, kBlock | kBreakout | kNoFrameset},
    {"main", Tag::Other, kBlock},
    {"marquee", Tag::Other, kSpecial | kScope | kBlockEnd | kNoFrameset},
    {"menu", Tag::Other, kBlock | kBreakout},
    {"meta", Tag::Other, kSpecial | kVoid | kBreakout},
    {"nav", Tag::Other, kBlock},
    {"nobr", Tag::Nobr, kFormatting | kBreakout},
    {"noembed", Tag::Noembed, kSpecial},
    {"noframes", Tag::Noframes, kSpecial},
    {"noscript", Tag::Other, kSpecial},
    {"object", Tag::Other, kSpecial | kScope | kBlockEnd | kNoFrameset},
    {"ol", Tag::Other, kBlock | kList | kBreakout},
    {"optgroup", Tag::Option, 0},
    {"option", Tag::Option, 0},
    {"p", Tag::P, kSpecial | kClosesP | kBreakout | kLiPasses},
    {"param", Tag::Other, kSpecial | kVoid},
    {"plaintext", Tag::Plaintext, kSpecial | kClosesP},
    {"pre", Tag::Other, kBlock | kBreakout | kNoFrameset},
    {"ruby", Tag::Other, kBreakout},
    {"s", Tag::Other, kFormatting | kBreakout},
    {"script", Tag::Script, kSpecial},
    {"search", Tag::Other, kBlock},
    {"section", Tag::Other, kBlock},
    {"select", Tag::Select, kSpecial | kNoFrameset},
    {"small", Tag::Other, kFormatting | kBreakout},
    {"source", Tag::Other, kSpecial | kVoid},
    {"span", Tag::Other, kBreakout},
    {"strike", Tag::Other, kFormatting | kBreakout},
    {"strong", Tag::Other, kFormatting | kBreakout},
    {"style", Tag::Style, kSpecial},
    {"sub", Tag::Other, kBreakout},
    {"summary", Tag::Other, kBlock},
    {"sup", Tag::Other, kBreakout},
    {"table", Tag::Table, kSpecial | kScope | kTableScope | kContext | kBreakout | kNoFrameset},
    {"tbody", Tag::TBody, kSpecial | kContext},
    {"td", Tag::Td, kSpecial | kScope | kContext},
    {"template", Tag::Template, kSpecial | kScope | kTableScope | kContext},
    {"textarea", Tag::Textarea, kSpecial | kNoFrameset},
    {"tfoot", Tag::TBody, kSpecial | kContext},
    {"th", Tag::Td, kSpecial | kScope | kContext},
    {"thead", Tag::TBody, kSpecial | kContext},
    {"title", Tag::Title, kSpecial},
    {"tr", Tag::Tr, kSpecial | kContext},
    {"track", Tag::Other, kSpecial | kVoid},
    {"tt", Tag::Other, kFormatting | kBreakout},
    {"u", Tag::Other, kFormatting | kBreakout},
    {"ul", Tag::Other, kBlock | kList | kBreakout},
    {"var", Tag::Other, kBreakout},
    {"wbr", Tag::Other, kSpecial | kVoid | kNoFrameset},
    {"xmp", Tag::Xmp, kSpecial | kClosesP | kNoFrameset},
    // foreign content; what they are there is decided when they open
    {"svg", Tag::Svg, 0},
    {"math", Tag::Math, 0},
    {"foreignobject", Tag::ForeignObject, 0},
    {"desc", Tag::Desc, 0},
    {"annotation-xml", Tag::AnnotationXml, 0},
    {"mi", Tag::MathText, 0},
    {"mo", Tag::MathText, 0},
    {"mn", Tag::MathText, 0},
    {"ms", Tag::MathText, 0},
    {"mtext", Tag::MathText, 0},
    {"mglyph", Tag::Mglyph, 0},
    {"malignmark", Tag::Malignmark, 0},
};
// Name ids: 0 is none, 1.. the known names in table order, then the
// names a page brings, interned as they come.
constexpr std::uint32_t kKnownCount = std::size(kKnownNames) + 1;

// A tag name of up to eight bytes as one number, the first in the low byte,
// zero past the end; a name of up to fifteen bytes is two of them, exactly.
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

inline std::uint64_t keyHash(std::uint64_t lo, std::uint64_t hi)
{
    return (lo * 0x9E3779B97F4A7C15ull) ^ ((hi + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full);
}

// Names of up to fifteen bytes to ids, by open addressing; the known names
// are entered once for all pages, the page's own names per scan.
class NameTable {
public:
    explicit NameTable(unsigned bits)
        : m_bits(bits)
        , m_slots(size_t(1) << bits)
    {
    }
    std::uint32_t find(std::uint64_t lo, std::uint64_t hi) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = size_t(keyHash(lo, hi) >> (64 - m_bits));; i = (i + 1) & mask) {
            const Slot &s = m_slots[i];
            if (s.id == 0)
                return 0;
            if (s.lo == lo && s.hi == hi)
                return s.id;
        }
    }
    void add(std::uint64_t lo, std::uint64_t hi, std::uint32_t id)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        place({lo, hi, id});
        ++m_used;
    }

private:
    struct Slot {
        std::uint64_t lo = 0;
        std::uint64_t hi = 0;
        std::uint32_t id = 0;
    };
    void place(const Slot &n)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = size_t(keyHash(n.lo, n.hi) >> (64 - m_bits));
        while (m_slots[i].id != 0)
            i = (i + 1) & mask;
        m_slots[i] = n;
    }
    void grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        ++m_bits;
        m_slots.assign(size_t(1) << m_bits, Slot{});
        for (const Slot &s : old)
            if (s.id != 0)
                place(s);
    }
    unsigned m_bits;
    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

const NameTable &knownNames()
{
    static const NameTable table = [] {
        NameTable t(9);
        std::uint32_t id = 1;
        for (const KnownName &k : kKnownNames) {
            const std::string_view n(k.name);
            t.add(nameKey(n), n.size() > 8 ? nameKey(n.substr(8)) : 0, id++);
        }
        return t;
    }();
    return table;
}

enum class Ns : unsigned char { Html, Svg, MathMl };

// The kinds of open element the stack keeps an index of, innermost last.
enum : std::uint8_t {
    kInScope = 1 << 0,    // bounds the default scope
    kInButton = 1 << 1,   // bounds button scope
    kInList = 1 << 2,     // bounds list item scope
    kInTable = 1 << 3,    // bounds table scope
    kInSpecial = 1 << 4,  // special
    kInLiStop = 1 << 5,   // special, and not address, div or p
    kInHtml = 1 << 6,     // an HTML element
    kInContext = 1 << 7,  // decides the insertion mode of tables
};
constexpr int kKinds = 8;

// An open element.
struct Elem {
    std::uint32_t name;
    std::uint32_t below; // the next element of the same name and namespace family further down, or kNone
    Ns ns;
    Tag tag;
    std::uint8_t kinds;
    std::uint8_t flags;
};
enum : std::uint8_t {
    kHtmlIntegration = 1, // foreignObject, desc, title in SVG; annotation-xml for HTML
    kMathText = 2,        // mi mo mn ms mtext
    kGone = 4,            // taken off the stack from within, left as a placeholder
};
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

enum class Mode : unsigned char { Body, Table, TableBody, Row, Cell, Caption, ColumnGroup };

enum class Kind : unsigned char { Anchor, Image, Base };
// A list entry, trimmed: a piece of the page itself or, where the value
// needed decoding, of the scanner's store of decoded values.
struct Raw {
    Kind kind;
    bool decoded;
    size_t offset;
    size_t length;
};

// What the tag scanner keeps of one tag.
struct TagToken {
    bool end = false;
    bool selfClosing = false;
    Tag tag = Tag::Other;
    std::uint16_t props = 0;
    std::uint32_t id = 0;
    char name[16];
    size_t nameLen = 0;
    // the attribute asked for (the first of either name), decoded
    const char *want1 = nullptr;
    const char *want2 = nullptr;
    bool wantFontAttrs = false;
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
        , m_names(6)
    {
        m_topHtml.assign(kKnownCount, kNone);
        m_topForeign.assign(kKnownCount, kNone);
        m_stack.reserve(64);
        for (auto &k : m_kinds)
            k.reserve(16);
        // html and body, which no tag takes off
        pushHtml(idOf("html"), Tag::Html, kKnownNames[idOf("html") - 1].props);
        pushHtml(idOf("body"), Tag::Body, kKnownNames[idOf("body") - 1].props);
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

    static std::uint32_t idOf(std::string_view known)
    {
        return knownNames().find(nameKey(known), known.size() > 8 ? nameKey(known.substr(8)) : 0);
    }

    bool readTag(TagToken &t);
    std::uint32_t pageName(const char *nameBegin, const TagToken &t);
    void startTag(TagToken &t);
    void endTag(const TagToken &t);
    void htmlStartTag(TagToken &t);
    bool tableStartTag(const TagToken &t);
    void htmlEndTag(const TagToken &t);
    bool tableEndTag(const TagToken &t);
    void foreignEndTag(const TagToken &t);
    void markupDeclaration();
    void skipPast(char c);
    void rawText(const char *name, size_t len, bool script);
    bool appropriateEndTag(const char *p, const char *name, size_t len) const;
    void tagAt(const char *p);
    void textEndTagAt(const char *p)
    {
        m_closingText = true;
        tagAt(p);
    }
    void nameAttributes(TagToken &t, bool foreign) const;
    void noteText(const char *b, const char *e);
    bool hiddenInput(const TagToken &t) const;
    void turnIntoFrameset();
    void record(TagToken &t);
    Raw entry(Kind kind, const TagToken &t);

    // The stack of open elements.
    void push(std::uint32_t name, Ns ns, Tag tag, std::uint8_t kinds, std::uint8_t flags);
    void pushHtml(std::uint32_t name, Tag tag, std::uint16_t props);
    void pushForeign(const TagToken &t, Ns ns);
    void pop();
    void popTo(std::uint32_t at); // pops the element at and everything above it
    void takeOut(std::uint32_t at);
    void removeFromWithin(std::uint32_t at);
    void closeFormatting(std::uint32_t at);
    void closeP();
    void leaveSelect();
    const Elem &current() const { return m_stack.back(); }
    std::uint32_t nearest(int kind) const { return m_kinds[kind].empty() ? 0 : m_kinds[kind].back(); }
    std::uint32_t topHtml(std::uint32_t id) const { return id < m_topHtml.size() ? m_topHtml[id] : kNone; }
    std::uint32_t topHtml(std::string_view known) const { return topHtml(idOf(known)); }
    bool inScope(std::uint32_t at) const { return at != kNone && at >= nearest(0); }
    bool inButtonScope(std::uint32_t at) const { return inScope(at) && at >= nearest(1); }
    bool inListScope(std::uint32_t at) const { return inScope(at) && at >= nearest(2); }
    bool inTableScope(std::uint32_t at) const { return at != kNone && at >= nearest(3); }
    Mode mode() const;
    bool foreignCurrent() const { return current().ns != Ns::Html; }
    // Whether a start tag is read by the HTML rules where the stack is now.
    bool startsAsHtml(const TagToken &t) const
    {
        const Elem &cur = current();
        return cur.ns == Ns::Html || (cur.flags & kHtmlIntegration)
               || ((cur.flags & kMathText) && t.tag != Tag::Mglyph && t.tag != Tag::Malignmark)
               || (cur.ns == Ns::MathMl && cur.tag == Tag::AnnotationXml && t.tag == Tag::Svg);
    }
    bool breaksOut(const TagToken &t) const { return (t.props & kBreakout) || (t.tag == Tag::Font && t.fontAttr); }

    TagToken m_token; // the tag being read, kept to save setting it up per tag
    const char *m_begin;
    const char *m_p;
    const char *m_end;
    std::string m_decoded;
    Text m_text = Text::Data;
    char m_rawName[16]; // the element whose end tag ends its text
    size_t m_rawLen = 0;
    bool m_closingText = false; // the end tag being read ends raw text
    bool m_inSelect = false;
    int m_templatesInSelect = 0;
    bool m_selectInTable = false;
    std::uint32_t m_formAt = kNone; // the form element pointer
    // The tree builder's frameset-ok flag: till text or one of a few
    // elements comes, a <frameset> replaces the body with all it holds.
    bool m_framesetOk = true;

    std::vector<Elem> m_stack;
    std::vector<std::uint32_t> m_kinds[kKinds];
    // The innermost open element of each name, HTML and foreign apart.
    std::vector<std::uint32_t> m_topHtml;
    std::vector<std::uint32_t> m_topForeign;
    NameTable m_names; // the page's own names of up to fifteen bytes
    std::unordered_map<std::string, std::uint32_t> m_longNames;
    std::uint32_t m_nextId = kKnownCount;
    std::string m_longName;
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
    std::memset(t.name, 0, sizeof t.name); // the keys are read from all of it
    while (p < e) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (kChars.c[c] & kEndsTagName)
            break;
        const unsigned char l = c == 0 ? 0xFF : lower(c); // NUL is U+FFFD: never a name of ours
        if (t.nameLen < sizeof t.name)
            t.name[t.nameLen] = char(l);
        ++t.nameLen;
        ++p;
    }
    const char *nameBegin = m_p;
    m_p = p;
    if (p >= e)
        return false;
    if (t.nameLen < sizeof t.name) {
        const std::uint64_t lo = load8(t.name), hi = load8(t.name + 8);
        if (const std::uint32_t id = knownNames().find(lo, hi)) {
            t.id = id;
            t.tag = kKnownNames[id - 1].tag;
            t.props = kKnownNames[id - 1].props;
            return true;
        }
    }
    t.tag = Tag::Other;
    t.props = 0;
    t.id = pageName(nameBegin, t);
    // The caller decides from the name which attribute it needs.
    return true;
}

// The id of a name that is none of the known ones.
std::uint32_t Scanner::pageName(const char *nameBegin, const TagToken &t)
{
    std::uint32_t id;
    if (t.nameLen < sizeof t.name) {
        const std::uint64_t lo = load8(t.name), hi = load8(t.name + 8);
        id = m_names.find(lo, hi);
        if (id == 0) {
            id = m_nextId++;
            m_names.add(lo, hi, id);
        }
    } else {
        m_longName.clear();
        for (const char *q = nameBegin; q < nameBegin + t.nameLen; ++q) {
            const unsigned char c = static_cast<unsigned char>(*q);
            m_longName += char(c == 0 ? 0xFF : lower(c));
        }
        const auto [it, added] = m_longNames.try_emplace(m_longName, m_nextId);
        if (added)
            ++m_nextId;
        id = it->second;
    }
    if (id >= m_topHtml.size()) {
        m_topHtml.resize(id + 1, kNone);
        m_topForeign.resize(id + 1, kNone);
    }
    return id;
}

void Scanner::nameAttributes(TagToken &t, bool foreign) const
{
    t.want1 = t.want2 = nullptr;
    t.wantFontAttrs = false;
    if (t.end)
        return;
    switch (t.tag) {
    case Tag::A:
        t.want1 = "href";
        // Foreign elements carry the XLink form of the attribute as well.
        if (foreign)
            t.want2 = "xlink:href";
        break;
    case Tag::Area:
    case Tag::Base:
        if (!foreign)
            t.want1 = "href";
        break;
    case Tag::Img:
    case Tag::Image:
        t.want1 = "src";
        break;
    case Tag::Input:
        // Only a hidden input leaves the frameset-ok flag as it is.
        if (!foreign && m_framesetOk)
            t.want1 = "type";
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
        if (m_framesetOk)
            noteText(m_p, lt ? lt : m_end);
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
        } else {
            m_framesetOk = false; // the "<" is text
        }
    }
}

// Text other than blanks (NUL is dropped) ends the frameset-ok flag.
void Scanner::noteText(const char *b, const char *e)
{
    for (const char *p = b; p < e; ++p) {
        const char c = *p;
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r' && c != '\f' && c != '\0') {
            m_framesetOk = false;
            return;
        }
    }
}

bool Scanner::hiddenInput(const TagToken &t) const
{
    if (!t.found || !t.valueBegin || t.valueEnd - t.valueBegin != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        if (lower(static_cast<unsigned char>(t.valueBegin[i])) != static_cast<unsigned char>("hidden"[i]))
            return false;
    return true;
}

// A <frameset> while the flag is still ok: the body goes from the page with
// every link and image in it, and what follows the frameset is dropped
// (frames, noframes and the like, none of which lists anything).
void Scanner::turnIntoFrameset()
{
    raw.clear();
    m_p = m_end;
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
    const bool foreign = !t.end && !startsAsHtml(t) && !(t.props & kBreakout);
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

// Called for HTML <a>, <area>, <img> and <base>, and for foreign <a>.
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

void Scanner::push(std::uint32_t name, Ns ns, Tag tag, std::uint8_t kinds, std::uint8_t flags)
{
    const auto at = std::uint32_t(m_stack.size());
    std::uint32_t &top = ns == Ns::Html ? m_topHtml[name] : m_topForeign[name];
    m_stack.push_back({name, top, ns, tag, kinds, flags});
    top = at;
    for (unsigned k = kinds; k; k &= k - 1)
        m_kinds[std::countr_zero(k)].push_back(at);
}

void Scanner::pushHtml(std::uint32_t name, Tag tag, std::uint16_t props)
{
    std::uint8_t kinds = kInHtml;
    if (props & kScope)
        kinds |= kInScope;
    if (props & kButton)
        kinds |= kInButton;
    if (props & kList)
        kinds |= kInList;
    if (props & kTableScope)
        kinds |= kInTable;
    if (props & kSpecial)
        kinds |= (props & kLiPasses) ? kInSpecial : kInSpecial | kInLiStop;
    if (props & kContext)
        kinds |= kInContext;
    push(name, Ns::Html, tag, kinds, 0);
}

// A foreign element of the namespace given; the few that are integration
// points bound scopes and are special as well.
void Scanner::pushForeign(const TagToken &t, Ns ns)
{
    std::uint8_t flags = 0;
    bool special = false;
    if (ns == Ns::Svg) {
        special = t.tag == Tag::ForeignObject || t.tag == Tag::Desc || t.tag == Tag::Title;
        flags = special ? kHtmlIntegration : 0;
    } else if (t.tag == Tag::MathText) {
        special = true;
        flags = kMathText;
    } else if (t.tag == Tag::AnnotationXml) {
        special = true;
        if (t.found) {
            std::string enc = t.valueBegin ? decodeAttributeValue(t.valueBegin, t.valueEnd) : std::string();
            for (char &ch : enc)
                ch = char(lower(static_cast<unsigned char>(ch)));
            if (enc == "text/html" || enc == "application/xhtml+xml")
                flags = kHtmlIntegration;
        }
    }
    push(t.id, ns, t.tag, special ? kInScope | kInSpecial | kInLiStop : 0, flags);
}

void Scanner::pop()
{
    const Elem &e = m_stack.back();
    if (!(e.flags & kGone))
        (e.ns == Ns::Html ? m_topHtml : m_topForeign)[e.name] = e.below;
    for (unsigned k = e.kinds; k; k &= k - 1)
        m_kinds[std::countr_zero(k)].pop_back();
    m_stack.pop_back();
}

void Scanner::popTo(std::uint32_t at)
{
    at = std::max<std::uint32_t>(at, 2); // html and body stay
    while (m_stack.size() > at)
        pop();
    while (m_stack.size() > 2 && (current().flags & kGone))
        pop();
}

// Takes an element off the stack from within: it stays as a placeholder
// that no name finds, popped when it comes to the top.
void Scanner::takeOut(std::uint32_t at)
{
    Elem &e = m_stack[at];
    (e.ns == Ns::Html ? m_topHtml : m_topForeign)[e.name] = e.below;
    e.flags |= kGone;
}

// Takes a special element off the stack from within; the indexes of the
// kinds it is of lose it too. Only a form is taken off like this, and only
// what was opened inside it moves in those indexes.
void Scanner::removeFromWithin(std::uint32_t at)
{
    Elem &e = m_stack[at];
    for (unsigned k = e.kinds; k; k &= k - 1) {
        auto &v = m_kinds[std::countr_zero(k)];
        const auto it = std::find(v.rbegin(), v.rend(), at); // near the end
        if (it != v.rend())
            v.erase(std::next(it).base());
    }
    e.kinds = 0;
    takeOut(at);
}

// The end of a formatting element at, in scope: with no special element
// above it, it closes what is above it; otherwise the adoption agency keeps
// the elements above it open and only it is taken off.
void Scanner::closeFormatting(std::uint32_t at)
{
    if (nearest(4) < at)
        popTo(at);
    else
        takeOut(at);
}

void Scanner::closeP()
{
    const std::uint32_t p = topHtml("p");
    if (inButtonScope(p))
        popTo(p);
}

void Scanner::leaveSelect()
{
    m_inSelect = false;
    m_templatesInSelect = 0;
    const std::uint32_t s = topHtml("select");
    if (s != kNone)
        popTo(s);
}

Mode Scanner::mode() const
{
    switch (m_stack[nearest(7)].tag) {
    case Tag::Table:
        return Mode::Table;
    case Tag::TBody:
        return Mode::TableBody;
    case Tag::Tr:
        return Mode::Row;
    case Tag::Td:
        return Mode::Cell;
    case Tag::Caption:
        return Mode::Caption;
    case Tag::Colgroup:
        return Mode::ColumnGroup;
    default:
        return Mode::Body; // html, or template contents
    }
}

void Scanner::startTag(TagToken &t)
{
    if (startsAsHtml(t)) {
        htmlStartTag(t);
        return;
    }
    if (breaksOut(t)) {
        // Back to the nearest HTML element or integration point, and the tag
        // is read again as HTML there.
        while (foreignCurrent() && !(current().flags & (kHtmlIntegration | kMathText)))
            pop();
        htmlStartTag(t);
        return;
    }
    if (t.tag == Tag::A)
        record(t);
    if (!t.selfClosing)
        pushForeign(t, current().ns);
}

void Scanner::htmlStartTag(TagToken &t)
{
    if (m_inSelect && m_templatesInSelect == 0) {
        switch (t.tag) {
        case Tag::Template:
            ++m_templatesInSelect; // its content is read as body content
            pushHtml(t.id, t.tag, t.props);
            return;
        case Tag::Select:
            leaveSelect(); // a select inside a select ends it
            return;
        case Tag::Input:
        case Tag::Keygen:
        case Tag::Textarea:
            leaveSelect();
            break;
        case Tag::Table:
        case Tag::Caption:
        case Tag::TBody:
        case Tag::Tr:
        case Tag::Td:
            if (!m_selectInTable)
                return;
            leaveSelect();
            break;
        case Tag::Script:
            break;
        default:
            return; // dropped by a browser (options are left out: nothing in them counts)
        }
    } else if (m_inSelect && t.tag == Tag::Template) {
        ++m_templatesInSelect;
    }
    if (t.tag == Tag::Image)
        t.tag = Tag::Img;
    if (mode() != Mode::Body && tableStartTag(t))
        return;
    if (m_framesetOk && ((t.props & kNoFrameset) || t.tag == Tag::Img || (t.tag == Tag::Input && !hiddenInput(t))))
        m_framesetOk = false;
    switch (t.tag) {
    case Tag::Body:
        // A body tag outside a template: the body is there for good.
        if (topHtml(idOf("template")) == kNone)
            m_framesetOk = false;
        return;
    case Tag::Frameset:
        if (m_framesetOk && topHtml(idOf("template")) == kNone)
            turnIntoFrameset();
        return;
    case Tag::Html:
    case Tag::Head:
    case Tag::Caption:
    case Tag::Colgroup:
    case Tag::Col:
    case Tag::TBody:
    case Tag::Tr:
    case Tag::Td:
        return; // nothing opens: ignored in body content
    case Tag::A: {
        record(t);
        // An <a> still open ends before the next one starts.
        const std::uint32_t a = topHtml(t.id);
        if (inScope(a))
            closeFormatting(a);
        break;
    }
    case Tag::Area:
    case Tag::Img:
    case Tag::Base:
        record(t);
        return;
    case Tag::Hr:
        closeP();
        return;
    case Tag::Heading:
        closeP();
        if (current().tag == Tag::Heading)
            pop();
        break;
    case Tag::Li:
    case Tag::DdDt: {
        // The nearest special element other than address, div and p ends
        // the search for a list item to close.
        const std::uint32_t at = nearest(5);
        const Elem &e = m_stack[at];
        if (e.ns == Ns::Html && e.tag == t.tag && (t.tag == Tag::Li || e.tag == Tag::DdDt))
            popTo(at);
        closeP();
        break;
    }
    case Tag::Button: {
        const std::uint32_t b = topHtml(t.id);
        if (inScope(b))
            popTo(b);
        break;
    }
    case Tag::Nobr: {
        const std::uint32_t n = topHtml(t.id);
        if (inScope(n))
            closeFormatting(n);
        break;
    }
    case Tag::Option:
        if (current().ns == Ns::Html && current().name == idOf("option"))
            pop();
        break;
    case Tag::Form: {
        // One form at a time, outside templates: the tree builder keeps a
        // pointer to it, which only its end tag clears.
        const bool inTemplate = topHtml(idOf("template")) != kNone;
        if (m_formAt != kNone && !inTemplate)
            return;
        closeP();
        if (!inTemplate)
            m_formAt = std::uint32_t(m_stack.size());
        break;
    }
    case Tag::Table:
        closeP();
        break;
    case Tag::Select:
        m_inSelect = true;
        m_templatesInSelect = 0;
        m_selectInTable = m_stack[nearest(3)].tag == Tag::Table;
        break;
    case Tag::Svg:
    case Tag::Math:
        if (!t.selfClosing)
            pushForeign(t, t.tag == Tag::Svg ? Ns::Svg : Ns::MathMl);
        return;
    default:
        if (t.props & kVoid)
            return;
        if (t.props & kClosesP)
            closeP();
        break;
    }
    switch (t.tag) {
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
    default:
        break;
    }
    if (m_text != Text::Data) {
        m_rawLen = std::min(t.nameLen, sizeof m_rawName);
        std::memcpy(m_rawName, t.name, m_rawLen);
    }
    pushHtml(t.id, t.tag, t.props);
}

// The table parts and <table> in the table insertion modes; gives false for
// what the body rules take (with foster parenting, which changes nothing
// here).
bool Scanner::tableStartTag(const TagToken &t)
{
    const bool part = t.tag == Tag::Caption || t.tag == Tag::Colgroup || t.tag == Tag::Col || t.tag == Tag::TBody
                      || t.tag == Tag::Tr || t.tag == Tag::Td;
    // Back to the element that gives the mode: what was open above it
    // (foster-parented) goes.
    auto clearToContext = [this] { popTo(nearest(7) + 1); };
    while (true) {
        switch (mode()) {
        case Mode::Body:
            return false;
        case Mode::ColumnGroup:
            if (t.tag == Tag::Col)
                return true;
            if (t.tag == Tag::Template)
                return false;
            popTo(nearest(7)); // the column group ends; read the tag again
            continue;
        case Mode::Cell:
        case Mode::Caption:
            if (!part)
                return false;
            popTo(nearest(7)); // the cell or caption ends
            continue;
        case Mode::Row:
            if (t.tag == Tag::Td) {
                clearToContext();
                pushHtml(t.id, t.tag, t.props);
                return true;
            }
            if (t.tag == Tag::Table) {
                const std::uint32_t table = topHtml(t.id);
                if (!inTableScope(table))
                    return true;
                popTo(table);
                continue;
            }
            if (!part)
                return false;
            popTo(nearest(7)); // the row ends
            continue;
        case Mode::TableBody:
            if (t.tag == Tag::Tr) {
                clearToContext();
                pushHtml(t.id, t.tag, t.props);
                return true;
            }
            if (t.tag == Tag::Td) {
                clearToContext();
                pushHtml(idOf("tr"), Tag::Tr, kKnownNames[idOf("tr") - 1].props);
                continue;
            }
            if (t.tag == Tag::Table) {
                const std::uint32_t table = topHtml(t.id);
                if (!inTableScope(table))
                    return true;
                popTo(table);
                continue;
            }
            if (!part)
                return false;
            popTo(nearest(7)); // the body section ends
            continue;
        case Mode::Table:
            switch (t.tag) {
            case Tag::Caption:
            case Tag::Colgroup:
            case Tag::TBody:
                clearToContext();
                pushHtml(t.id, t.tag, t.props);
                return true;
            case Tag::Col:
                clearToContext();
                pushHtml(idOf("colgroup"), Tag::Colgroup, kKnownNames[idOf("colgroup") - 1].props);
                return true;
            case Tag::Tr:
            case Tag::Td:
                clearToContext();
                pushHtml(idOf("tbody"), Tag::TBody, kKnownNames[idOf("tbody") - 1].props);
                continue;
            case Tag::Table:
                // A table inside a table ends the first.
                popTo(nearest(7));
                continue;
            default:
                return false;
            }
        }
    }
}

void Scanner::endTag(const TagToken &t)
{
    if (m_closingText) {
        // The end of raw text or RCDATA closes the element that holds it.
        m_closingText = false;
        popTo(std::uint32_t(m_stack.size() - 1));
        return;
    }
    // Most end tags close the current element.
    const Elem &cur = current();
    if (cur.name == t.id && !m_inSelect && m_stack.size() > 2) {
        popTo(std::uint32_t(m_stack.size() - 1));
        return;
    }
    if (foreignCurrent())
        foreignEndTag(t);
    else
        htmlEndTag(t);
}

void Scanner::foreignEndTag(const TagToken &t)
{
    if (t.tag == Tag::P || t.tag == Tag::Br) {
        // These two leave foreign content first, as their start tags do.
        while (foreignCurrent() && !(current().flags & (kHtmlIntegration | kMathText)))
            pop();
        htmlEndTag(t);
        return;
    }
    // The innermost foreign element of that name closes, unless an HTML
    // element comes first; then the HTML rules read the tag.
    const std::uint32_t f = t.id < m_topForeign.size() ? m_topForeign[t.id] : kNone;
    if (f != kNone && f > nearest(6)) {
        popTo(f);
        return;
    }
    htmlEndTag(t);
}

void Scanner::htmlEndTag(const TagToken &t)
{
    if (m_inSelect && m_templatesInSelect == 0) {
        switch (t.tag) {
        case Tag::Select:
            leaveSelect();
            return;
        case Tag::Table:
        case Tag::Caption:
        case Tag::TBody:
        case Tag::Tr:
        case Tag::Td:
            if (!m_selectInTable || !inTableScope(topHtml(t.id)))
                return;
            leaveSelect();
            break;
        default:
            return; // ignored in a select
        }
    }
    if (t.tag == Tag::Template) {
        const std::uint32_t at = topHtml(t.id);
        if (at != kNone) {
            popTo(at);
            if (m_templatesInSelect > 0)
                --m_templatesInSelect;
        }
        return;
    }
    if (mode() != Mode::Body && tableEndTag(t))
        return;
    switch (t.tag) {
    case Tag::Br:
        m_framesetOk = false; // read as a <br>
        return;
    case Tag::Html:
    case Tag::Body:
        return; // closes nothing
    case Tag::P:
        closeP(); // without a p open, an empty one opens and closes
        return;
    case Tag::Li: {
        const std::uint32_t at = topHtml(t.id);
        if (inListScope(at))
            popTo(at);
        return;
    }
    case Tag::Form: {
        if (topHtml(idOf("template")) != kNone) {
            const std::uint32_t at = topHtml(t.id);
            if (inScope(at))
                popTo(at);
            return;
        }
        // The form the pointer names leaves the stack alone, from wherever
        // it is; what is open inside it stays open.
        const std::uint32_t at = m_formAt;
        m_formAt = kNone;
        if (at >= m_stack.size() || m_stack[at].name != t.id || (m_stack[at].flags & kGone) || !inScope(at))
            return;
        if (at + 1 == m_stack.size())
            popTo(at);
        else
            removeFromWithin(at);
        return;
    }
    case Tag::DdDt:
    case Tag::Button: {
        const std::uint32_t at = topHtml(t.id);
        if (inScope(at))
            popTo(at);
        return;
    }
    case Tag::Heading: {
        // Any heading closes the innermost open one.
        std::uint32_t at = kNone;
        for (const char *h : {"h1", "h2", "h3", "h4", "h5", "h6"}) {
            const std::uint32_t i = topHtml(h);
            if (i != kNone && (at == kNone || i > at))
                at = i;
        }
        if (inScope(at))
            popTo(at);
        return;
    }
    default:
        break;
    }
    const std::uint32_t at = topHtml(t.id);
    if (t.props & kBlockEnd) {
        if (inScope(at))
            popTo(at);
        return;
    }
    if (t.props & kFormatting) {
        if (inScope(at))
            closeFormatting(at);
        return;
    }
    // Any other end tag closes the innermost element of its name unless a
    // special element comes first.
    if (at != kNone && at >= nearest(4))
        popTo(at);
}

// End tags in the table insertion modes; gives false for what the body
// rules take.
bool Scanner::tableEndTag(const TagToken &t)
{
    const bool structural = t.tag == Tag::Table || t.tag == Tag::Caption || t.tag == Tag::Colgroup
                            || t.tag == Tag::Col || t.tag == Tag::TBody || t.tag == Tag::Tr || t.tag == Tag::Td
                            || t.tag == Tag::Body || t.tag == Tag::Html;
    while (true) {
        const Mode m = mode();
        if (m == Mode::Body)
            return false;
        if (m == Mode::ColumnGroup) {
            if (t.tag == Tag::Col)
                return true;
            popTo(nearest(7)); // </colgroup> and anything else end the column group
            if (t.tag == Tag::Colgroup)
                return true;
            continue;
        }
        if (!structural)
            return false;
        const std::uint32_t ctx = nearest(7);
        const std::uint32_t named = topHtml(t.id);
        // The element that gives the mode is itself what the tag names.
        if (m_stack[ctx].name == t.id && t.tag != Tag::Body && t.tag != Tag::Html) {
            popTo(ctx);
            return true;
        }
        switch (t.tag) {
        case Tag::Table:
        case Tag::TBody:
        case Tag::Tr:
            // Ends the cell, row or section it is in, if it names an
            // element in table scope, and is read again.
            if (m == Mode::Table || !inTableScope(named))
                return true;
            if (m == Mode::TableBody && t.tag == Tag::Tr)
                return true;
            popTo(ctx);
            continue;
        case Tag::Td:
            if (m == Mode::Cell && inTableScope(named))
                popTo(named);
            return true;
        case Tag::Caption:
            if (m == Mode::Caption)
                popTo(ctx);
            return true;
        default:
            return true; // ignored
        }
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
        if (std::memcmp(p, "[CDATA[", 7) == 0 && foreignCurrent()) {
            const char *hit = std::search(p + 7, e, "]]>", "]]>" + 3);
            if (m_framesetOk)
                noteText(p + 7, hit);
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
                textEndTagAt(lt);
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
                    textEndTagAt(lt);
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
                    textEndTagAt(lt);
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
    // Each address as the URL parser takes it in: tab, LF and CR removed,
    // controls and spaces trimmed.
    std::string cleaned;
    auto address = [&](const Raw &r) {
        const std::string_view v = scanner.text(r);
        if (!needsCleaning(v))
            return v;
        cleaned = urlCleaned(v);
        return std::string_view(cleaned);
    };
    if (!expand) {
        for (const Raw &r : scanner.raw)
            (r.kind == Kind::Anchor ? result.anchors : result.images).append(toQString(address(r)));
        return result;
    }

    QUrl base = pageUrl;
    if (scanner.haveBase) {
        Resolver page(pageUrl);
        const std::string_view b = address(scanner.base);
        base = QUrl(page.keptAsWritten(b) ? toQString(b) : page.resolve(b), QUrl::TolerantMode);
    }
    Resolver resolver(base);
    for (const Raw &r : scanner.raw) {
        const std::string_view v = address(r);
        (r.kind == Kind::Anchor ? result.anchors : result.images)
            .append(resolver.keptAsWritten(v) ? toQString(v) : resolver.resolve(v));
    }
    return result;
}

} // namespace http
