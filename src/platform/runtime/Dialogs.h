#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

class QWidget;
class QDialog;
class QPrinter;

// Message boxes, input boxes and the common dialogs all go through one
// service, so that tests can answer them in order and read what was shown.
namespace vb {

// Button sets, icons and default-button flags, combined by addition.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

inline int buttonsOf(int style) { return style & 0x0F; }
inline int iconOf(int style) { return style & 0x70; }

enum class DialogKind { MessageBox, InputBox, OpenFile, SaveFile, ChooseFolder, PrinterSetup, Help, Window };

// What the program asked to show.
struct ShownDialog {
    DialogKind kind = DialogKind::MessageBox;
    QString text;      // prompt, or the file dialog's filter
    QString title;
    int style = 0;     // message boxes: buttons + icon + default
    QString value;     // input box default, or the file dialog's initial name/folder
};

// A file dialog's request.
struct FileDialogRequest {
    QString title;
    QString filter;       // "Text (*.txt)|*.txt|All (*.*)|*.*" as the runtime writes it
    QString initialDir;
    QString fileName;
    QString defaultExt;
    // Save dialogs: ask before an existing file is chosen.
    bool confirmOverwrite = true;
    // Save dialogs: refuse a read-only file or a folder that cannot be
    // written, and stay open.
    bool mustBeWritable = false;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    virtual int messageBox(const QString &prompt, int style, const QString &title) = 0;
    // nullopt when the user cancelled.
    virtual std::optional<QString> inputBox(const QString &prompt, const QString &title, const QString &def) = 0;
    virtual std::optional<QString> openFile(const FileDialogRequest &r) = 0;
    virtual std::optional<QString> saveFile(const FileDialogRequest &r) = 0;
    virtual std::optional<QString> chooseFolder(const QString &title, const QString &initialDir) = 0;
    // Printer set-up: true when confirmed. The dialog works on printer and
    // leaves the user's choice in it; with none it works on a printer of
    // its own and the choice is lost.
    virtual bool printerSetup(QPrinter *printer = nullptr) = 0;
    // The printer set-up form (PrinterSetupDialog) on printer, run through
    // runModal; help serves its Help button. True when confirmed, and the
    // choice is then in printer.
    virtual bool printerSetupForm(QPrinter &printer, const std::function<void()> &help);
    // A modal window of the program's own (the error dialog, the help
    // window...): returns its result code.
    virtual int runModal(QDialog &dlg) = 0;
};

// The service in force; the real one unless a test installed its own.
DialogService &dialogs();
// Installs a service (nullptr puts the real one back). Not owned.
void setDialogService(DialogService *service);

// The parent used for modal boxes: the active modal window, else the active
// window, else the last loaded form that is shown; none when nothing is.
QWidget *dialogParent();

// The runtime's MsgBox: the title defaults to the application title, and
// CR LF in the prompt shows as a line break.
int MsgBox(const QString &prompt, int style = vbOKOnly, const QString &title = QString());
// The runtime's InputBox: the empty text when cancelled.
QString InputBox(const QString &prompt, const QString &title = QString(), const QString &def = QString());

// A service for tests: answers are queued in order; every box is recorded.
// A box with no queued answer is recorded as unexpected and answered with
// Cancel (or the first button), so a test never hangs on it.
class ScriptedDialogs : public DialogService {
public:
    struct Answer {
        int button = vbOK;                   // message boxes
        std::optional<QString> text;         // input and file dialogs; nullopt = cancel
        bool confirmed = true;               // printer set-up
        std::function<void(QDialog &)> act;  // own windows: what the user does
        std::function<void(QPrinter &)> choose; // printer set-up: what the user picks
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void answer(int button) { m_answers.push_back({button, std::nullopt, true, {}, {}}); }
    void answerText(std::optional<QString> text) { m_answers.push_back({vbOK, std::move(text), true, {}, {}}); }
    void answerConfirm(bool ok) { m_answers.push_back({vbOK, std::nullopt, ok, {}, {}}); }
    // The printer set-up confirmed after choose has changed the printer.
    void answerPrinter(std::function<void(QPrinter &)> choose)
    {
        m_answers.push_back({vbOK, std::nullopt, true, {}, std::move(choose)});
    }
    // For one of the program's own modal windows: the window is shown (not
    // modally), act runs on it, and the window's result is returned.
    void answerWindow(std::function<void(QDialog &)> act) { m_answers.push_back({vbOK, std::nullopt, true, std::move(act), {}}); }

    const QList<ShownDialog> &shown() const { return m_shown; }
    const QList<ShownDialog> &unexpected() const { return m_unexpected; }
    qsizetype pending() const { return qsizetype(m_answers.size()); }
    void clear();

    int messageBox(const QString &prompt, int style, const QString &title) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title, const QString &def) override;
    std::optional<QString> openFile(const FileDialogRequest &r) override;
    std::optional<QString> saveFile(const FileDialogRequest &r) override;
    std::optional<QString> chooseFolder(const QString &title, const QString &initialDir) override;
    bool printerSetup(QPrinter *printer = nullptr) override;
    // A window answer (answerWindow) acts on the real form; any other
    // answer is taken as printerSetup takes it.
    bool printerSetupForm(QPrinter &printer, const std::function<void()> &help) override;
    int runModal(QDialog &dlg) override;

private:
    std::optional<Answer> next(const ShownDialog &d);
    std::deque<Answer> m_answers;
    QList<ShownDialog> m_shown;
    QList<ShownDialog> m_unexpected;
};

// The real service over Qt's standard dialogs.
class QtDialogs : public DialogService {
public:
    int messageBox(const QString &prompt, int style, const QString &title) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title, const QString &def) override;
    std::optional<QString> openFile(const FileDialogRequest &r) override;
    std::optional<QString> saveFile(const FileDialogRequest &r) override;
    std::optional<QString> chooseFolder(const QString &title, const QString &initialDir) override;
    bool printerSetup(QPrinter *printer = nullptr) override;
    int runModal(QDialog &dlg) override;
};

// "Text (*.txt)|*.txt|All|*.*" into Qt's "Text (*.txt);;All (*.*)".
QString qtFilterFromRuntime(const QString &filter);

} // namespace vb
