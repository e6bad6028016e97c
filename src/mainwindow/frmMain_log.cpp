// The results log on paper and in a file: printed under a title, or
// appended to a log file the user picks, wrapped at 110 columns both ways.
#include "mainwindow/frmMain.h"

#include "core/Trap.h"
#include "core/modCommonFunctions.h"
#include "platform/printer/Printer.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/TextBox.h"

#include <QPlainTextEdit>

namespace {

const QString kModule = QStringLiteral("frmMain");
constexpr int kMargin = 1008;

// The box's text with CR LF line breaks, as the log keeps it.
QString boxText(QPlainTextEdit *box)
{
    if (!box)
        return QString();
    if (auto *tb = qobject_cast<vb::TextBox *>(box))
        return tb->Text();
    return vb::toCrLf(box->toPlainText());
}

} // namespace

QStringList frmMain::wrappedLog(QPlainTextEdit *txtSource)
{
    QStringList lines = WrapText(boxText(txtSource), 110).split(u'\n');
    // Every wrapped line ends with a line feed, the last one too.
    if (!lines.isEmpty())
        lines.removeLast();
    return lines;
}

void frmMain::PrintTextbox(const QString &sTitle, QPlainTextEdit *txtSource)
{
    prn::PrintSurface &p = prn::Printer();
    core::Trap trap(kModule, QStringLiteral("PrintTextbox"));
    QStringList lines;
    trap(1, [&] {
        vb::Screen::setMousePointer(vb::vbHourglass);
        p.setFontName(QStringLiteral("Arial"));
        p.setFontSize(12);
        p.setFontItalic(false);
        p.setFontUnderline(false);
        p.setPageTop(kMargin);
        p.setCurrentY(kMargin);
        p.setCurrentX(kMargin);
        p.setFontBold(true);
    });
    trap(2, [&] { p.Print(prn::printableText(sTitle).replace(u'\n', u' ') + QStringLiteral("\r\n")); });
    trap(3, [&] {
        p.setFontBold(false);
        p.setFontSize(10);
    });
    trap(4, [&] { lines = wrappedLog(txtSource); });
    trap(5, [&] {
        // A line that is wider than the paper goes on below rather than
        // off the edge.
        const int width = p.ScaleWidth() - kMargin;
        for (const QString &line : lines)
            for (const QString &part : p.breakToWidth(prn::printableText(line), width)) {
                p.setCurrentX(kMargin);
                p.Print(part);
            }
    });
    trap(6, [&] {
        p.NewPage();
        p.EndDoc();
    });
    // A printout left by its error trap is thrown away, never left open.
    core::ignoreErrors([&] { p.KillDoc(); });
    core::ignoreErrors([] { vb::Screen::setMousePointer(vb::vbDefault); });
}

void frmMain::SaveTextbox(const QString &sTitle, QPlainTextEdit *txtSource)
{
    Q_UNUSED(sTitle);
    core::Trap trap(kModule, QStringLiteral("SaveTextbox"));
    vb::FileDialogRequest request;
    std::optional<QString> chosen;
    trap(1, [&] {
        request.initialDir = vb::App::Path();
        request.title = QStringLiteral("Save To");
        request.filter = QStringLiteral("Log File (*.log)|*.log");
        request.fileName = QStringLiteral("Results.log");
        // The file is appended to, never replaced: no overwrite question,
        // but a file that cannot be written is refused.
        request.confirmOverwrite = false;
        request.mustBeWritable = true;
    });
    trap(2, [&] { chosen = vb::dialogs().saveFile(request); });
    if (trap.leaving() || !chosen || chosen->isEmpty())
        return;
    QString text;
    trap(4, [&] {
        for (const QString &line : wrappedLog(txtSource))
            text += line + QStringLiteral("\r\n");
    });
    // One open, one write and one close per save.
    trap(5, [&] { vb::AppendText(*chosen, text); });
    // The reporter shows a refused write only when it cannot log it; the
    // user must still learn that the log was not saved.
    if (trap.failedStep() == 5 && trap.answer() == 0)
        vb::MsgBox(QStringLiteral("The results log could not be saved to ") + *chosen + u'.', vb::vbCritical);
}
