/*
 * Turns positions and sizes in twips into drawing on a QPrinter, through a QPainter that is held
 * exactly while a document is open. Print and Line go through beginPendingPage, which opens the
 * document or the requested page just before the first mark. NewPage leaves no more than a flag
 * behind, and EndDoc or KillDoc drops the painter and the page state. Measuring uses the same font
 * and printer as drawing, so it works with no document open. The recorder, when there is one,
 * hears of each line and rule after it is drawn.
 */
#include "platform/printer/PrintSurface.h"

#include "platform/runtime/VbError.h"

#include <QFile>
#include <QStringList>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

namespace prn {

namespace {
// Twips become device units as twips * dpi / 1440, and device units become twips the other way
// round: at 600 dpi, 720 twips are 300 units.
constexpr double kTwipsPerInch = 1440.0;
// Rules are half a point wide, whatever the printer's resolution.
constexpr double kRuleTwips = 10.0;

[[noreturn]] void printerError()
{
    throw vb::VbError(vb::err::PrinterError);
}
} // namespace

// CR LF counts as one break, so the LF after a CR is skipped: "a\r\nb\tc" becomes "a\nb c". The
// Unicode line and paragraph separators break lines too. The result is never longer than the
// input, so the reserved space is enough.
QString printableText(const QString &text)
{
    QString s;
    s.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == u'\r') {
            s += u'\n';
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (u == u'\n' || u == 0x2028 || u == 0x2029) {
            s += u'\n';
        } else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
            s += u' ';
        } else {
            s += c;
        }
    }
    return s;
}

PrintSurface::PrintSurface(QPrinter &printer) : m_printer(printer) {}

PrintSurface::~PrintSurface()
{
    // A surface that goes away with a document open never sends it.
    if (m_painter) {
        // The painter's own destructor would end the document in the normal way, so the job has to
        // be thrown away before the members go. An exception that left a destructor would end the
        // program, hence the catch.
        try {
            KillDoc();
        } catch (...) {
        }
    }
}

double PrintSurface::dpiX() const { return m_printer.logicalDpiX(); }
double PrintSurface::dpiY() const { return m_printer.logicalDpiY(); }

QFont PrintSurface::qfont() const
{
    QFont f(m_font.name);
    // Qt takes point sizes above zero only; zero or less is drawn at 1 point, while m_font keeps
    // the value that was set.
    f.setPointSizeF(m_font.size > 0 ? m_font.size : 1.0);
    f.setBold(m_font.bold);
    f.setItalic(m_font.italic);
    f.setUnderline(m_font.underline);
    // Printed text keeps its design widths, so measuring and drawing agree.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

// Every font setter ends here. The -1 marks make TextHeight measure again, and an open painter
// gets the new font at once; with no document open, beginDocument hands it over later.
void PrintSurface::fontChanged()
{
    m_lineHeight = -1;
    m_ascent = -1;
    if (m_painter)
        m_painter->setFont(qfont());
}

void PrintSurface::setFont(const PrintFont &f)
{
    m_font = f;
    fontChanged();
}
void PrintSurface::setFontName(const QString &name)
{
    m_font.name = name;
    fontChanged();
}
void PrintSurface::setFontSize(double points)
{
    m_font.size = points;
    fontChanged();
}
void PrintSurface::setFontBold(bool on)
{
    m_font.bold = on;
    fontChanged();
}
void PrintSurface::setFontItalic(bool on)
{
    m_font.italic = on;
    fontChanged();
}
void PrintSurface::setFontUnderline(bool on)
{
    m_font.underline = on;
    fontChanged();
}

// The width of the widest line, not the sum of them. The metrics are taken for the printer, so
// advances come in its device units and are turned into twips at the end.
int PrintSurface::TextWidth(const QString &text) const
{
    const QFontMetricsF fm(qfont(), &m_printer);
    double widest = 0;
    for (const QString &line : printableText(text).split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return qRound(widest * kTwipsPerInch / dpiX());
}

// Fills the cached line height and ascent together, which is why drawLine calls it before using
// m_ascent. Lines are breaks plus one, so an empty text has the height of one line. Rounding comes
// after the multiplication, so it does not add up over many lines.
int PrintSurface::TextHeight(const QString &text) const
{
    if (m_lineHeight < 0) {
        const QFontMetricsF fm(qfont(), &m_printer);
        m_lineHeight = fm.height() * kTwipsPerInch / dpiY();
        m_ascent = fm.ascent() * kTwipsPerInch / dpiY();
    }
    const qsizetype lines = printableText(text).count(u'\n') + 1;
    return qRound(m_lineHeight * double(lines));
}

int PrintSurface::ScaleWidth() const { return qRound(m_printer.width() * kTwipsPerInch / dpiX()); }
int PrintSurface::ScaleHeight() const { return qRound(m_printer.height() * kTwipsPerInch / dpiY()); }

namespace {
// How many characters of text from position from, at most, are no wider
// than limit (device units); never half a surrogate pair. The window that
// is measured doubles until it no longer fits and is then halved, so a cut
// costs about what the line it gives costs, however long the text goes on.
qsizetype fitLength(const QFontMetricsF &fm, const QString &text, qsizetype from, double limit)
{
    // With 200 characters of which 100 fit, the window of 64 fits and 128 does not, so the search
    // goes on between 64 and 127 and ends at 100. It relies on a longer start of the text being no
    // narrower than a shorter one.
    const qsizetype size = text.size() - from;
    qsizetype lo = 0, hi = size;
    for (qsizetype probe = 64;; probe *= 2) {
        const qsizetype k = std::min(probe, size);
        if (fm.horizontalAdvance(text.mid(from, k)) > limit) {
            hi = k - 1;
            break;
        }
        lo = k;
        if (k == size)
            return size;
    }
    while (lo < hi) {
        // Rounded up, because lo = mid must move forward: with lo 4 and hi 5, rounding down would
        // give 4 again and never end.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(text.mid(from, mid)) <= limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    // The cut would fall between the halves of a surrogate pair, so the whole pair is left out.
    if (lo > 0 && lo < size && text.at(from + lo).isLowSurrogate())
        --lo;
    return lo;
}
} // namespace

QString PrintSurface::fitText(const QString &text, int width) const
{
    const QFontMetricsF fm(qfont(), &m_printer);
    return text.left(fitLength(fm, text, 0, width * dpiX() / kTwipsPerInch));
}

// The blank at a break stays at the end of its line, so the lines joined together give the text
// back. When 9 characters of "aaa bbb ccc" fit, the last blank among them is at 7 and the lines
// are "aaa bbb " and "ccc". A blank at position 0 is passed over, as it would make a line of that
// blank alone. Each pass takes at least one character, so the loop ends even for a width of zero.
QStringList PrintSurface::breakToWidth(const QString &text, int width) const
{
    const QFontMetricsF fm(qfont(), &m_printer);
    const double limit = width * dpiX() / kTwipsPerInch;
    QStringList out;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = fitLength(fm, text, at, limit);
        if (n == text.size() - at) {
            out << text.mid(at);
            break;
        }
        // Back to the last blank inside the part, when there is one.
        const qsizetype blank = QStringView(text).mid(at, n).lastIndexOf(u' ');
        if (blank > 0)
            n = blank + 1;
        if (n == 0) // not even one character fits: print it anyway
            n = text.at(at).isHighSurrogate() && text.size() - at > 1 ? 2 : 1;
        out << text.mid(at, n);
        at += n;
    }
    if (out.isEmpty())
        out << QString();
    return out;
}

// The hook runs before the painter begins, while the printer can still be given another output
// file. The painter becomes a member only after begin has succeeded, so a failure leaves no
// document open, though its number is used up. The first page comes with begin, hence page 1 and
// no request pending.
void PrintSurface::beginDocument()
{
    ++m_documents;
    if (m_starting)
        m_starting(m_printer, m_documents);
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&m_printer))
        printerError();
    painter->setRenderHint(QPainter::TextAntialiasing);
    m_painter = std::move(painter);
    m_painter->setFont(qfont());
    m_page = 1;
    m_pagePending = false;
    m_drawnOnPage = false;
}

// Must run before anything touches m_painter. It throws a printer error when the document or the
// page cannot be begun.
void PrintSurface::beginPendingPage()
{
    if (!m_painter)
        beginDocument();
    if (m_pagePending) {
        m_pagePending = false;
        if (!m_printer.newPage())
            printerError();
        ++m_page;
        m_drawnOnPage = false;
    }
}

void PrintSurface::drawLine(const QString &line)
{
    beginPendingPage();
    TextHeight(); // measures the ascent
    // drawText places the baseline, while the print position is the top of the line, so the ascent
    // is added: at 600 dpi, y 1440 with an ascent of 150 gives 1590 * 600 / 1440 = 662.5 units.
    const double px = m_x * dpiX() / kTwipsPerInch;
    const double py = (m_y + m_ascent) * dpiY() / kTwipsPerInch;
    m_painter->drawText(QPointF(px, py), line);
    m_drawnOnPage = true;
    if (m_recorder)
        m_recorder->text({m_documents, m_page, CurrentX(), CurrentY(), TextWidth(line), line, m_font});
}

// The first line starts at the current x, the lines after it at 0. Empty lines move the position
// without drawing, so they open neither a document nor a page. A line already at the page top is
// printed even when it is too tall, since a new page would give it no more room.
void PrintSurface::Print(const QString &text)
{
    const QStringList lines = printableText(text).split(u'\n');
    const double height = TextHeight();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            m_x = 0;
        const QString &line = lines.at(i);
        if (!line.isEmpty()) {
            // A line that would run off the foot of the page goes on the next.
            if (m_y + height > ScaleHeight() && m_y > m_pageTop) {
                // NewPage sets x to 0, but a line moved to the next page keeps the column it was
                // to start in.
                const double x = m_x;
                NewPage();
                m_y = m_pageTop;
                m_x = x;
            }
            drawLine(line);
        }
        m_x = 0;
        m_y += height;
    }
}

void PrintSurface::PrintFitted(const QString &text, int maxWidth)
{
    // Cut each line of its own, so a break in the text cannot hide a cut.
    const QStringList lines = printableText(text).split(u'\n');
    QStringList cut;
    for (const QString &l : lines)
        cut << fitText(l, maxWidth);
    Print(cut.join(u'\n'));
}

void PrintSurface::Line(int x1, int y1, int x2, int y2)
{
    beginPendingPage();
    QPen pen(Qt::black);
    // Ten twips at 600 dpi are about 4.2 device units.
    pen.setWidthF(kRuleTwips * dpiY() / kTwipsPerInch);
    m_painter->setPen(pen);
    m_painter->drawLine(QPointF(x1 * dpiX() / kTwipsPerInch, y1 * dpiY() / kTwipsPerInch),
                        QPointF(x2 * dpiX() / kTwipsPerInch, y2 * dpiY() / kTwipsPerInch));
    m_drawnOnPage = true;
    if (m_recorder)
        m_recorder->rule({m_documents, m_page, x1, y1, x2, y2});
}

bool PrintSurface::ensureRoom(int height)
{
    // A block that ends exactly at the foot still fits: with a height of 15120, y 14900 has room
    // for 220 twips but not for 300. At the page top the answer is false whatever the height.
    // After true, x is 0 as well, unlike the page change inside Print.
    if (m_y + height <= ScaleHeight() || m_y <= m_pageTop)
        return false;
    NewPage();
    m_y = m_pageTop;
    return true;
}

void PrintSurface::NewPage()
{
    // On a page with nothing drawn the position moves but no page is asked for, and repeated calls
    // before the next drawing give one page.
    if (m_painter && m_drawnOnPage)
        m_pagePending = true;
    m_x = 0;
    m_y = 0;
}

void PrintSurface::EndDoc()
{
    m_x = 0;
    m_y = 0;
    if (!m_painter)
        return;
    const int pages = m_page;
    // The result is kept and thrown as an error last, so the surface is already closed and the
    // recorder told when the caller sees it. A page still pending is dropped here.
    const bool ended = m_painter->end();
    m_painter.reset();
    m_page = 0;
    m_pagePending = false;
    if (m_recorder)
        m_recorder->documentEnded(m_documents, pages, false);
    if (!ended)
        printerError();
}

void PrintSurface::KillDoc()
{
    m_x = 0;
    m_y = 0;
    if (!m_painter)
        return;
    const int pages = m_page;
    // The abort must come before the painter ends, since ending it finishes the job. The PDF file
    // is removed after that, once nothing is drawing into it.
    const bool aborted = m_printer.abort();
    m_painter->end();
    m_painter.reset();
    m_page = 0;
    m_pagePending = false;
    // A file that was being written is no document: it goes with the job.
    if (!aborted && m_printer.outputFormat() == QPrinter::PdfFormat && !m_printer.outputFileName().isEmpty())
        QFile::remove(m_printer.outputFileName());
    if (m_recorder)
        m_recorder->documentEnded(m_documents, pages, true);
}

} // namespace prn
