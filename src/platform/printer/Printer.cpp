/*
 * Holds the one QPrinter and the one PrintSurface over it, both created on first use. The set-up
 * form and the PDF switch change that same printer in place, so the surface draws with the new
 * settings without being replaced.
 */
#include "platform/printer/Printer.h"

#include "platform/runtime/Dialogs.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

namespace prn {

namespace {
QPrinter &device()
{
    static QPrinter printer(QPrinter::HighResolution);
    // The static makes the margins be set once, on the first call; later calls leave the printer
    // as it is.
    static const bool prepared = (prepareDefaultPrinter(printer), true);
    Q_UNUSED(prepared);
    return printer;
}
} // namespace

void prepareDefaultPrinter(QPrinter &printer)
{
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
}

PrintSurface &Printer()
{
    // device() finishes building the printer before the surface exists, so at exit the surface is
    // destroyed first, as its reference needs.
    static PrintSurface surface(device());
    return surface;
}

bool PrinterSetup(const std::function<void()> &help)
{
    QPrinter &p = device();
    if (!vb::dialogs().printerSetupForm(p, help))
        return false;
    // Another printer or paper brings its own margins; the pages keep ours.
    prepareDefaultPrinter(p);
    return true;
}

void PrintToPdf(const QString &pattern)
{
    PrintSurface &s = Printer();
    QPrinter &p = s.printer();
    if (pattern.isEmpty()) {
        s.setDocumentStarting({});
        p.setOutputFileName(QString());
        p.setOutputFormat(QPrinter::NativeFormat);
        prepareDefaultPrinter(p);
        return;
    }
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setPageSize(QPageSize(QPageSize::Letter));
    p.setPageOrientation(QPageLayout::Portrait);
    prepareDefaultPrinter(p);
    // Numbered from 1 for each pattern, however many documents went before.
    s.setDocumentStarting([pattern, n = 0](QPrinter &printer, int) mutable {
        // The count lives in the stored function and ignores the surface's own number: "out%1.pdf"
        // gives out1.pdf, then out2.pdf. A pattern without "%1" names the same file each time.
        ++n;
        printer.setOutputFileName(pattern.contains(QLatin1String("%1")) ? pattern.arg(n) : pattern);
    });
}

} // namespace prn
