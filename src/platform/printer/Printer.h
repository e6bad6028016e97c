#pragma once

#include "platform/printer/PrintSurface.h"

#include <QString>
#include <functional>

class QPrinter;

// The program's one printer: the surface every printout draws on, over the
// printer the user last chose in the printer set-up (the system's default
// until then).
namespace prn {

PrintSurface &Printer();

// The printer set-up form through the dialog service; the choice is kept
// for the printouts that follow. help serves the form's Help button. True
// when the user confirmed it.
bool PrinterSetup(const std::function<void()> &help = {});

// Sends every later document into PDF files instead of the printer: the
// n-th document from now on goes to pattern with "%1" replaced by n (or to pattern
// itself when it holds no "%1"), on US Letter paper. Used by tests and by
// whoever wants files; an empty pattern goes back to the printer.
void PrintToPdf(const QString &pattern);

// How the program's printer starts out: the system's default printer with
// quarter-inch margins, so that a page keeps its printable area of
// 8 by 10.5 inches on Letter paper.
void prepareDefaultPrinter(QPrinter &printer);

} // namespace prn
