// The printed site report: for one site or every site, the site's own data
// and the table of its partner links; a run is one print document.
#include "mainwindow/frmMain.h"

#include "core/Trap.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "platform/printer/Printer.h"
#include "platform/runtime/DateFormats.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Screen.h"

#include <QDateTime>

namespace {

// Takes a private, sorted copy of the site records and, for each site on it, opens the links of
// that site, draws the page top, field rows, link table and footer, and ends the print document.
// Everything drawn moves one shared print position on the printer object, so the order of the
// calls is the layout, and the helpers set that position or put it back for the next one.
// Positions are in twips, 1440 to the inch. The work runs in numbered trap steps, and every way
// out goes through one closing routine.
const QString kModule = QStringLiteral("frmMain");

// Where continued pages start: the height of the report's title line.
constexpr int kContinuedTop = 1080;
// Room kept between a cut text and the column to its right.
constexpr int kColumnGap = 90;

// One line of the site data. A row with wrapped set is broken at 60 characters; the others keep
// only the line breaks of the stored value.
struct FieldRow {
    const char *label;
    const char *field;
    bool wrapped;
};
// The rows take trap steps 15 to 26, one each in this order. Up to fifteen rows fit before the
// numbers would meet step 30.
constexpr FieldRow kFieldRows[] = {
    {"Site Title: ", "SiteName", false},
    {"Site Description: ", "SiteDescription", false},
    {"Home Page URL: ", "HomePage", false},
    {"Link Page URL: ", "LinkPage", false},
    {"Image File: ", "ImageFile", false},
    {"Webmaster: ", "FullName", false},
    {"E-mail Address: ", "Email", false},
    {"E-mail Sender: ", "Sender", false},
    {"E-mail Signature: ", "SignatureBlock", true},
    {"Text Link HTML: ", "LinkHTML", true},
    {"Image Link HTML: ", "GraphicHTML", true},
    {"Special Instructions: ", "SpecialText", true},
};

// position and rule are twips: where the column starts and how long the line under its heading is.
// chars cuts the text before it is fitted to the width.
struct LinkColumn {
    const char *heading;
    const char *field;
    int position;
    int rule;
    int chars;
};
// Must stay in order from left to right, because columnRoom takes the start of the next entry as
// the limit of this one. The first column has 2880 - 720 - 90 = 2070 twips for its text.
constexpr LinkColumn kLinkColumns[] = {
    {"Title", "Title", 720, 1944, 28},
    {"Home Page URL", "HomePage", 2880, 2880, 38},
    {"Link Page URL", "LinkPage", 5904, 2880, 38},
    {"Email", "Email", 9000, 1800, 28},
};

// A Null field comes back as an empty string, so callers can split or cut the result without a
// check.
QString text(const dao::Recordset &rs, const char *field)
{
    return NullToDefault(rs.value(QString::fromLatin1(field)), QString()).toString();
}

// The gap is measured in the font set at the moment, so it shrinks with the 8 point link table.
void thirdOfALine(prn::PrintSurface &p)
{
    p.setCurrentY(p.CurrentY() + p.TextHeight(QStringLiteral("X")) / 3.0);
}

// ---- the print helpers: each skips a step that fails ----

void SetPrintColumn(prn::PrintSurface &p, double inches)
{
    // 1.5 inches gives 2160, the same left edge that step 14 of SiteReport uses for its line and
    // its width.
    core::ignoreErrors([&] { p.setCurrentX(qRound(inches * 1440)); });
}

// Centres the title by its measured width and leaves the font at size 10, not bold, whatever it
// was before. The size is set first because the width depends on it.
void PrintReportTitle(prn::PrintSurface &p, const QString &title, double size)
{
    int half = 0;
    core::ignoreErrors([&] {
        p.setFontSize(size);
        p.setCurrentY(1080);
    });
    core::ignoreErrors([&] {
        half = qRound(p.TextWidth(title) / 2.0);
        p.setCurrentX(p.ScaleWidth() / 2.0 - half);
    });
    core::ignoreErrors([&] { p.setFontBold(true); });
    core::ignoreErrors([&] { p.Print(title); });
    core::ignoreErrors([&] {
        p.Print();
        p.Print();
    });
    core::ignoreErrors([&] { p.setFontBold(false); });
    core::ignoreErrors([&] { p.setFontSize(10); });
}

// Right-aligns the label so that it ends at 3600, where printValue starts: a label 900 wide begins
// at 2700. The print position then returns to the label's line, so the value lands beside it.
void PrintFieldLabel(prn::PrintSurface &p, const QString &label)
{
    int y = 0;
    core::ignoreErrors([&] { p.setFontBold(true); });
    core::ignoreErrors([&] {
        // Label and value share a line: the line must fit as a whole.
        p.ensureRoom(p.TextHeight());
        // Read only after ensureRoom, which may have gone to a new page; an earlier reading would
        // belong to the page before.
        y = p.CurrentY();
    });
    core::ignoreErrors([&] { p.setCurrentX(3600 - p.TextWidth(label)); });
    core::ignoreErrors([&] { p.Print(label); });
    core::ignoreErrors([&] { p.setCurrentY(y); });
    core::ignoreErrors([&] { p.setFontBold(false); });
}

void PrintLinkColumnHeadings(prn::PrintSurface &p)
{
    int y = 0;
    core::ignoreErrors([&] { p.setFontBold(true); });
    core::ignoreErrors([&] {
        // Asks for two line heights, so the headings do not start on the last line of a page.
        p.ensureRoom(p.TextHeight() * 2);
        y = p.CurrentY();
    });
    const int last = int(std::size(kLinkColumns)) - 1;
    for (int i = 0; i <= last; ++i) {
        const LinkColumn &c = kLinkColumns[i];
        core::ignoreErrors([&] {
            p.setCurrentX(c.position);
            p.Print(QString::fromLatin1(c.heading));
        });
        core::ignoreErrors([&] {
            p.setCurrentX(c.position);
            p.Line(c.position, p.CurrentY(), c.position + c.rule, p.CurrentY());
        });
        // All but the last heading go back to the common top line. The last one leaves the
        // position below the headings, where the first row follows.
        if (i < last)
            core::ignoreErrors([&] { p.setCurrentY(y); });
    }
    core::ignoreErrors([&] { p.setFontBold(false); });
    core::ignoreErrors([&] { thirdOfALine(p); });
}

// The lines of a value, each at x = 3600 and a third of a line apart. A
// line that would pass the right edge of the page goes on below.
void printValue(prn::PrintSurface &p, const QStringList &lines)
{
    // Taken once for all lines: what is left of the paper to the right of the value column.
    const int width = p.ScaleWidth() - 3600;
    for (const QString &line : lines) {
        for (const QString &part : p.breakToWidth(line, width)) {
            p.ensureRoom(p.TextHeight());
            p.setCurrentX(3600);
            p.Print(part);
            thirdOfALine(p);
        }
    }
}

// The width a link column's text may take before it would reach the next.
int columnRoom(const prn::PrintSurface &p, int index)
{
    // The last column has no neighbour, so the page's right edge stands in. The gap is added here
    // because the next line takes it off again: the room is the page width less 9000.
    const int next = index + 1 < int(std::size(kLinkColumns)) ? kLinkColumns[index + 1].position : p.ScaleWidth() + kColumnGap;
    return next - kLinkColumns[index].position - kColumnGap;
}

} // namespace

void frmMain::SiteReport(const QString &site)
{
    prn::PrintSurface &p = prn::Printer();
    core::Trap trap(kModule, QStringLiteral("SiteReport"));
    dao::Recordset sites;
    dao::QueryDef links;
    dao::Recordset rsLinks;
    const bool single = !site.isEmpty();
    qint16 pageNo = 0;
    bool pointerSet = false;

    // Whatever way the report leaves, no half-done job stays open and the
    // pointer comes back.
    auto finish = [&] {
        // Also puts back a print position that a failed first drawing left.
        core::ignoreErrors([&] { p.KillDoc(); });
        if (pointerSet)
            core::ignoreErrors([] { vb::Screen::setMousePointer(vb::vbDefault); });
        core::ignoreErrors([&] { rsLinks.Close(); });
        core::ignoreErrors([&] { links.Close(); });
        core::ignoreErrors([&] { sites.Close(); });
    };

    trap(1, [&] {
        // A recordset of the report's own: the main window's current site
        // record does not move.
        dao::Recordset copy = rsSites.Clone();
        copy.setSort(QStringLiteral("SiteID"));
        sites = copy.OpenRecordset();
        copy.Close();
    });
    if (trap.leaving())
        return finish();
    bool found = true;
    trap(2, [&] {
        if (single) {
            sites.FindFirst(dao::Criterion::equals(QStringLiteral("SiteID"), site));
            found = !sites.NoMatch();
        } else if (sites.RecordCount() > 0) {
            sites.MoveFirst();
        }
    });
    if (trap.leaving())
        return finish();
    if (!found) {
        vb::MsgBox(QStringLiteral("An error occured.  Could not find site ") + site, vb::vbExclamation);
        return finish();
    }
    trap(3, [&] {
        vb::Screen::setMousePointer(vb::vbHourglass);
        pointerSet = true;
        pageNo = 0;
        // The link view of the main window keeps its own query and row.
        links = gDB.QueryDefs(QStringLiteral("qryLinkList"));
    });
    if (trap.leaving())
        return finish();

    bool more = true;
    trap(4, [&] { more = sites.RecordCount() > 0 && !sites.Eof(); });
    while (more && !trap.leaving()) {
        QString name;
        trap(10, [&] {
            ++pageNo;
            name = single ? site : text(sites, "SiteID");
        });
        trap(11, [&] {
            rsLinks.Close();
            links.Parameters(QStringLiteral("Site")).setValue(text(sites, "SiteID"));
            links.Parameters(QStringLiteral("StatusLow")).setValue(-1);
            links.Parameters(QStringLiteral("StatusHigh")).setValue(99);
            dao::Recordset unsorted = links.OpenRecordset();
            unsorted.setSort(QStringLiteral("Title"));
            rsLinks = unsorted.OpenRecordset();
            unsorted.Close();
        });
        trap(12, [&] {
            p.setFontName(QStringLiteral("Arial"));
            p.setPageTop(kContinuedTop);
        });
        trap(13, [&] {
            if (p.CurrentY() > 14400)
                p.NewPage();
            if (p.CurrentY() == 0)
                PrintReportTitle(p, QStringLiteral("Site Report"), 14);
        });
        trap(14, [&] {
            p.setFontSize(12);
            p.setFontBold(true);
            p.setFontItalic(true);
            SetPrintColumn(p, 1.5);
            p.PrintFitted(name, p.ScaleWidth() - 2160);
            SetPrintColumn(p, 1.5);
            p.Line(2160, p.CurrentY(), 9360, p.CurrentY());
            p.Print();
            p.setFontItalic(false);
            p.setFontBold(false);
            p.setFontSize(9);
        });
        int step = 15;
        for (const FieldRow &row : kFieldRows) {
            trap(step++, [&] {
                PrintFieldLabel(p, QString::fromLatin1(row.label));
                const QString value = text(sites, row.field);
                QStringList lines;
                if (row.wrapped) {
                    lines = WrapText(value, 60).split(u'\n');
                    lines.removeLast(); // every line ends with a line feed
                } else {
                    lines = prn::printableText(value).split(u'\n');
                }
                printValue(p, lines);
            });
        }
        trap(30, [&] {
            p.Print();
            SetPrintColumn(p, 0.5);
            p.Line(720, p.CurrentY(), 10800, p.CurrentY());
            p.Print();
            thirdOfALine(p);
        });
        bool anyLinks = false;
        trap(31, [&] { anyLinks = rsLinks.isOpen() && rsLinks.RecordCount() > 0; });
        if (anyLinks) {
            trap(32, [&] {
                p.setFontSize(8);
                PrintLinkColumnHeadings(p);
                rsLinks.MoveFirst();
            });
            trap(33, [&] {
                int room[std::size(kLinkColumns)];
                for (int i = 0; i < int(std::size(kLinkColumns)); ++i)
                    room[i] = columnRoom(p, i);
                for (; !rsLinks.Eof(); rsLinks.MoveNext()) {
                    // A row that does not fit goes on a new page, under the
                    // headings again.
                    if (p.ensureRoom(p.TextHeight()))
                        PrintLinkColumnHeadings(p);
                    const int y = p.CurrentY();
                    for (int i = 0; i < int(std::size(kLinkColumns)); ++i) {
                        const LinkColumn &c = kLinkColumns[i];
                        p.setCurrentY(y);
                        p.setCurrentX(c.position);
                        p.PrintFitted(prn::printableText(text(rsLinks, c.field).left(c.chars)).replace(u'\n', u' '), room[i]);
                    }
                }
            });
        }
        trap(40, [&] {
            if (p.CurrentY() < 13680) {
                p.setCurrentY(14400);
                SetPrintColumn(p, 0.5);
                p.Print(vb::FormatDate(QDateTime::currentDateTime(), QStringLiteral("Long Date")));
                const QString page = QStringLiteral("Page No: ") + QString::number(pageNo);
                p.setCurrentY(14400);
                p.setCurrentX(10800 - p.TextWidth(page));
                p.Print(page);
            }
        });
        trap(41, [&] {
            if (single)
                more = false;
            else {
                sites.MoveNext();
                more = !sites.Eof();
            }
        });
        if (trap.failedStep() == 41)
            more = false;
        // A run is one document, so that a file keeps every site; each
        // site starts on a page of its own.
        if (more)
            trap(42, [&] { p.NewPage(); });
    }
    if (!trap.leaving())
        trap(43, [&] { p.EndDoc(); });
    finish();
}
