// Printing a template, the printer set-up and the spelling check.
#include "mail/frmMailEditor.h"

#include "core/Trap.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "platform/printer/Printer.h"
#include "platform/runtime/DateFormats.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/TextBox.h"
#include "platform/runtime/Variant.h"
#include "records/clsMailTemplate.h"

namespace {
const QString kModule = QStringLiteral("frmMailEditor");

// Gives an empty string for a missing, null or unconvertible date, so the "Last Modified:" row
// still prints, with nothing after its label.
QString lastModifiedText(const clsMailTemplate &t)
{
    if (!t.LastModified || t.LastModified->isNull())
        return QString();
    const QDateTime when = t.LastModified->toDateTime();
    return when.isValid() ? vb::FormatDate(when, QStringLiteral("Long Date")) : QString();
}
} // namespace

void frmMailEditor::PrintTemplate()
{
    prn::PrintSurface &p = prn::Printer();
    clsMailTemplate &t = store();
    core::Trap trap(kModule, QStringLiteral("PrintTemplate"));
    // Prints one label and value side by side. The y position is read before the label prints and
    // put back afterwards, so the value at 2880 starts level with the label at 1080. Line feeds in
    // the value become spaces, which keeps it to one row.
    auto row = [&](const QString &label, const QString &value) {
        const int y = p.CurrentY();
        p.setCurrentX(1080);
        p.setFontBold(true);
        p.Print(label);
        p.setFontBold(false);
        p.setCurrentY(y);
        p.setCurrentX(2880);
        p.Print(prn::printableText(value).replace(u'\n', u' '));
    };
    trap(1, [&] {
        vb::Screen::setMousePointer(vb::vbHourglass);
        p.setFont(prn::PrintFont{QStringLiteral("Arial"), 10.0, false, false, false});
        p.setPageTop(1080);
        p.setCurrentY(1080);
    });
    trap(2, [&] { row(QStringLiteral("Template Name: "), t.Template); });
    trap(3, [&] { row(QStringLiteral("Last Modified:"), lastModifiedText(t)); });
    trap(4, [&] { p.Print(QStringLiteral("\n")); });
    trap(5, [&] { row(QStringLiteral("Subject:"), t.Subject); });
    trap(6, [&] { p.Print(); });
    trap(7, [&] {
        // Takes one line off the front per pass until nothing is left. "a\n\nb" prints "a", an
        // empty line and "b"; "a\n" prints only "a", because the rest after the last line feed is
        // empty and ends the loop.
        QString wrapped = WrapText(t.Body, 80);
        while (!wrapped.isEmpty()) {
            const qsizetype lf = wrapped.indexOf(u'\n');
            const QString line = lf < 0 ? wrapped : wrapped.left(lf);
            p.setCurrentX(1080);
            p.Print(prn::printableText(line));
            wrapped = lf < 0 ? QString() : wrapped.mid(lf + 1);
        }
    });
    if (!trap.leaving())
        trap(8, [&] {
            p.NewPage();
            p.EndDoc();
        });
    // A printout its trap left is thrown away, never left half open.
    core::ignoreErrors([&] { p.KillDoc(); });
    // Has its own error guard, so a failing KillDoc cannot leave the hourglass showing.
    core::ignoreErrors([] { vb::Screen::setMousePointer(vb::vbDefault); });
}

void frmMailEditor::CheckSpellingCommand()
{
    clsMailTemplate &t = store();
    // The check writes into the boxes; whether that is a change is decided
    // below, from what the check reports.
    const bool wasDirty = t.Dirty;
    m_filling = true;
    // Both results are stored before they are combined. Calling the checks inside the || below
    // would skip the body whenever the subject had changed.
    const bool subjectChanged = CheckSpelling(tSubject);
    const bool bodyChanged = CheckSpelling(tBody);
    m_filling = false;
    // The check leaves both carets at the start of the checked texts.
    forgetSavedCaret();
    // Dirty is only ever raised here: a check that changes nothing leaves earlier unsaved edits
    // marked.
    if (!wasDirty && (subjectChanged || bodyChanged))
        t.Dirty = true;
    vb::MsgBox(QStringLiteral("Spell checking complete."), vb::vbInformation);
}
