/*
 * Shows the program's message, input, file, folder and printer dialogs through one replaceable
 * service. Callers reach it by dialogs(), MsgBox or InputBox, and get either QtDialogs, which
 * shows real windows, or the service last set, such as ScriptedDialogs, which answers from a queue
 * and records what was asked. Both report a cancelled text, file or folder dialog as nullopt. The
 * printer set-up form is built in the base class and run through the virtual runModal, so each
 * service decides how it is shown.
 */
#include "platform/runtime/Dialogs.h"

#include "platform/runtime/App.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/PrinterSetupDialog.h"

#include <QPointer>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>

namespace vb {

namespace {
// Not owned. Null means the real dialogs; it is read at each call of dialogs(), so a change takes
// effect from the next dialog.
DialogService *g_service = nullptr;

QString displayText(QString s)
{
    // The pairs go first: replacing single CRs first would turn each CR LF into two line breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(u'\r', u'\n');
    return s;
}
} // namespace

DialogService &dialogs()
{
    static QtDialogs real;
    return g_service ? *g_service : real;
}

void setDialogService(DialogService *service) { g_service = service; }

QWidget *dialogParent()
{
    // The widget calls below need a QApplication; without one a dialog gets no parent.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    // An active modal window comes before the active window, so that a box opened from a dialog
    // belongs to that dialog.
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    if (w)
        return w;
    // No window has the focus (none was activated yet, or another program
    // has it): the box still belongs to the program's window in front, the
    // last one loaded that is shown.
    const QList<QWidget *> loaded = Forms::all();
    for (auto it = loaded.crbegin(); it != loaded.crend(); ++it)
        if ((*it)->isVisible() && !(*it)->isMinimized())
            return *it;
    return nullptr;
}

bool DialogService::printerSetupForm(QPrinter &printer, const std::function<void()> &help)
{
    PrinterSetupDialog dlg(printer, help, dialogParent());
    return runModal(dlg) == QDialog::Accepted;
}

int MsgBox(const QString &prompt, int style, const QString &title)
{
    return dialogs().messageBox(prompt, style, title.isEmpty() ? App::Title() : title);
}

// Cancel gives a null string, which isEmpty() does not tell from an empty entry. Code that must
// know the difference has to ask dialogs().inputBox, where Cancel is nullopt.
QString InputBox(const QString &prompt, const QString &title, const QString &def)
{
    return dialogs().inputBox(prompt, title.isEmpty() ? App::Title() : title, def).value_or(QString());
}

// ---- scripted ----

ScriptedDialogs::ScriptedDialogs() { setDialogService(this); }
// Takes out only itself: a service set after this one stays in place. When it was the current one,
// the real dialogs come back, not a service that was set before it.
ScriptedDialogs::~ScriptedDialogs()
{
    if (g_service == this)
        setDialogService(nullptr);
}

void ScriptedDialogs::clear()
{
    m_answers.clear();
    m_shown.clear();
    m_unexpected.clear();
}

// Answers are used in the order they were queued, whatever the kind of dialog. Every request is
// recorded as shown; one that finds the queue empty is also recorded as unexpected, and the caller
// then falls back to a cancel-like result. The answer is copied out and removed before it is used,
// so a dialog opened while it is acted on takes the one after it.
std::optional<ScriptedDialogs::Answer> ScriptedDialogs::next(const ShownDialog &d)
{
    m_shown.append(d);
    if (m_answers.empty()) {
        m_unexpected.append(d);
        qWarning("Unexpected dialog with no scripted answer: %s", qPrintable(d.text.left(200)));
        return std::nullopt;
    }
    Answer a = m_answers.front();
    m_answers.pop_front();
    return a;
}

int ScriptedDialogs::messageBox(const QString &prompt, int style, const QString &title)
{
    const auto a = next({DialogKind::MessageBox, prompt, title, style, {}});
    // The scripted button is returned as it is, without a check that the style offers it.
    if (a)
        return a->button;
    switch (buttonsOf(style)) {
    case vbOKOnly: return vbOK;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNo: return vbNo;
    default: return vbCancel;
    }
}

std::optional<QString> ScriptedDialogs::inputBox(const QString &prompt, const QString &title, const QString &def)
{
    const auto a = next({DialogKind::InputBox, prompt, title, 0, def});
    // An answer that carries no text counts as Cancel, just like a missing answer.
    return a ? a->text : std::nullopt;
}

std::optional<QString> ScriptedDialogs::openFile(const FileDialogRequest &r)
{
    // The record holds the filter as its text and, as its default, the file name or else the
    // starting folder.
    const auto a = next({DialogKind::OpenFile, r.filter, r.title, 0, r.fileName.isEmpty() ? r.initialDir : r.fileName});
    return a ? a->text : std::nullopt;
}

std::optional<QString> ScriptedDialogs::saveFile(const FileDialogRequest &r)
{
    const auto a = next({DialogKind::SaveFile, r.filter, r.title, 0, r.fileName.isEmpty() ? r.initialDir : r.fileName});
    return a ? a->text : std::nullopt;
}

std::optional<QString> ScriptedDialogs::chooseFolder(const QString &title, const QString &initialDir)
{
    const auto a = next({DialogKind::ChooseFolder, {}, title, 0, initialDir});
    return a ? a->text : std::nullopt;
}

bool ScriptedDialogs::printerSetup(QPrinter *printer)
{
    const auto a = next({DialogKind::PrinterSetup, {}, {}, 0, {}});
    // The printer is changed only by a confirmed answer, as with the real form.
    if (a && a->confirmed && a->choose && printer)
        a->choose(*printer);
    return a ? a->confirmed : false;
}

bool ScriptedDialogs::printerSetupForm(QPrinter &printer, const std::function<void()> &help)
{
    // Looks at the next answer without taking it. One with an action needs the real form to act
    // on, and runModal takes it from the queue there; any other is taken by printerSetup, and no
    // form is built.
    if (!m_answers.empty() && m_answers.front().act)
        return DialogService::printerSetupForm(printer, help);
    return printerSetup(&printer);
}

int ScriptedDialogs::runModal(QDialog &dlg)
{
    // The caller is held here as it would be in the window's modal loop.
    WaitScope modal;
    const auto a = next({DialogKind::Window, dlg.objectName(), dlg.windowTitle(), 0, {}});
    // Set before the action runs, so a window the action does not close counts as cancelled.
    dlg.setResult(QDialog::Rejected);
    // A window may unload (and so destroy) itself while it is shown, as
    // QDialog::exec allows.
    QPointer<QDialog> guard(&dlg);
    dlg.show();
    // Lets the window handle its show and other waiting events before the action. The window may
    // be gone after this or after the action, so guard is checked both times before dlg is used.
    QCoreApplication::processEvents();
    if (guard && a && a->act)
        a->act(dlg);
    if (!guard)
        return QDialog::Rejected;
    const int r = dlg.result();
    dlg.hide();
    return r;
}

// ---- real ----

int QtDialogs::messageBox(const QString &prompt, int style, const QString &title)
{
    QMessageBox box(dialogParent());
    box.setWindowTitle(title);
    // Texts carry stored values (site names, titles): shown as written,
    // never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(prompt));
    switch (iconOf(style)) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    // Pairs each Qt button with the runtime's result. The position in the list also serves for the
    // default button below, so the order matters.
    struct B { QMessageBox::StandardButton qt; int result; };
    QList<B> buttons;
    switch (buttonsOf(style)) {
    case vbOKCancel: buttons = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
    case vbAbortRetryIgnore: buttons = {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}}; break;
    case vbYesNoCancel: buttons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}}; break;
    case vbYesNo: buttons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
    case vbRetryCancel: buttons = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
    default: buttons = {{QMessageBox::Ok, vbOK}}; break;
    }
    for (const B &b : buttons)
        box.addButton(b.qt);
    // The third button is tested before the second. With vbYesNo and vbDefaultButton2 the index is
    // 1, which is No; an index beyond the list sets no default and leaves the choice to Qt.
    const int def = (style & vbDefaultButton3) ? 2 : (style & vbDefaultButton2) ? 1 : 0;
    if (def < buttons.size())
        box.setDefaultButton(buttons.at(def).qt);
    box.exec();
    // The click is turned back into the runtime's number through the same list; a box closed
    // without one of its buttons matches nothing and goes on to the switch below.
    const auto clicked = box.standardButton(box.clickedButton());
    for (const B &b : buttons)
        if (b.qt == clicked)
            return b.result;
    // Closed with Escape or the close box: the cancel-like answer.
    switch (buttonsOf(style)) {
    case vbOKOnly: return vbOK;
    case vbYesNo: return vbNo;
    case vbAbortRetryIgnore: return vbAbort;
    default: return vbCancel;
    }
}

std::optional<QString> QtDialogs::inputBox(const QString &prompt, const QString &title, const QString &def)
{
    QInputDialog dlg(dialogParent());
    dlg.setWindowTitle(title);
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setLabelText(displayText(prompt));
    dlg.setTextValue(def);
    // The input dialog has no text format of its own, so its labels are set directly; the prompt
    // is then shown as written, not read as markup.
    for (QLabel *l : dlg.findChildren<QLabel *>())
        l->setTextFormat(Qt::PlainText);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.textValue();
}

// Takes label and pattern in pairs and gives Qt's form, which reads the patterns from the
// parentheses: "Text|*.txt;*.log|All (*.*)|*.*" becomes "Text (*.txt *.log);;All (*.*)". A label
// that already has a parenthesis is kept, and its pattern part is then not used. A last part
// without a partner is dropped, but a filter with no bar at all is passed on whole.
QString qtFilterFromRuntime(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts.at(i);
        const QString pat = QString(parts.at(i + 1)).replace(u';', u' ');
        if (!label.contains(u'('))
            label += QStringLiteral(" (") + pat + u')';
        out << label;
    }
    if (out.isEmpty() && !filter.isEmpty())
        out << filter;
    return out.join(QStringLiteral(";;"));
}

std::optional<QString> QtDialogs::openFile(const FileDialogRequest &r)
{
    // With a file name the dialog opens on that file inside the starting folder; a name with a
    // full path wins over the folder, as QDir::filePath leaves it unchanged.
    const QString dir = r.fileName.isEmpty() ? r.initialDir : QDir(r.initialDir).filePath(r.fileName);
    const QString s = QFileDialog::getOpenFileName(dialogParent(), r.title, dir, qtFilterFromRuntime(r.filter));
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

std::optional<QString> QtDialogs::saveFile(const FileDialogRequest &r)
{
    const QString dir = r.fileName.isEmpty() ? r.initialDir : QDir(r.initialDir).filePath(r.fileName);
    QFileDialog dlg(dialogParent(), r.title, dir, qtFilterFromRuntime(r.filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (!r.confirmOverwrite)
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (!r.defaultExt.isEmpty())
        dlg.setDefaultSuffix(r.defaultExt);
    // Asks again until the choice is accepted or the user cancels. The same dialog is run each
    // time, so its options stay set after a refusal.
    for (;;) {
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return std::nullopt;
        const QString chosen = dlg.selectedFiles().constFirst();
        const QFileInfo file(chosen);
        // An existing file is tested itself; for a new one, the folder it would be created in is
        // tested.
        const bool writable = file.exists() ? file.isWritable() : QFileInfo(file.absolutePath()).isWritable();
        if (!r.mustBeWritable || writable)
            return chosen;
        QMessageBox refusal(QMessageBox::Warning, r.title, {}, QMessageBox::Ok, &dlg);
        refusal.setTextFormat(Qt::PlainText);
        refusal.setText(QStringLiteral("%1\nThis file cannot be written. Choose another file.").arg(QDir::toNativeSeparators(chosen)));
        refusal.exec();
    }
}

std::optional<QString> QtDialogs::chooseFolder(const QString &title, const QString &initialDir)
{
    const QString s = QFileDialog::getExistingDirectory(dialogParent(), title, initialDir);
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

int QtDialogs::runModal(QDialog &dlg)
{
    return dlg.exec();
}

bool QtDialogs::printerSetup(QPrinter *printer)
{
    // The set-up form, not the print dialog: setting up prints nothing.
    QPrinter own;
    // Without a printer from the caller the form works on a local one, so the choices made there
    // are lost on return.
    return printerSetupForm(printer ? *printer : own, {});
}

} // namespace vb
