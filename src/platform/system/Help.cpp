#include "platform/system/Help.h"

#include "platform/runtime/Dialogs.h"
#include "platform/system/HelpFile.h"
#include "platform/system/HelpWindow.h"

#include "platform/runtime/Owner.h"

#include <QApplication>
#include <QDateTime>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QFileInfo>
#include <QPointer>

namespace sys {

namespace {
HelpService *g_service = nullptr;
QPointer<HelpWindow> g_window;
QDateTime g_loadedStamp;

// The help window stays a window of its own, but it opens over the program:
// centred on the main window, not wherever the desktop puts a new window.
// A topic asked for from a modal window (the tips, a dialog's Help button)
// must be readable and usable while that window is still open, so the help
// window then goes with the modal window, which lets it take input and
// keeps it in front; otherwise it belongs to no window.
void presentFor(HelpWindow &help, QWidget *asker)
{
    if (!help.isVisible() && asker) {
        QWidget *main = vb::topOwner(asker);
        // Its size as it will be shown, before it is placed by it.
        help.ensurePolished();
        if (help.layout())
            help.layout()->activate();
        const QRect area = main->screen() ? main->screen()->availableGeometry() : QRect();
        help.move(vb::centredOn(main->frameGeometry(), help.frameGeometry().size(), area));
    }
    QWidget *modal = QApplication::activeModalWidget();
    help.winId();
    if (modal)
        modal->winId();
    if (QWindow *w = help.windowHandle())
        w->setTransientParent(modal ? modal->windowHandle() : nullptr);
}
} // namespace

HelpService &helpService()
{
    static WindowHelp real;
    return g_service ? *g_service : real;
}

void setHelpService(HelpService *service) { g_service = service; }

bool ShowHelp(const QString &helpFile, int command, int context, const QString &key)
{
    return helpService().showHelp({helpFile, command, context, key});
}

HelpWindow *WindowHelp::window() { return g_window; }

bool WindowHelp::showHelp(const HelpRequest &request)
{
    if (request.command == cdlHelpQuit) {
        if (g_window)
            g_window->close();
        return true;
    }
    const QFileInfo info(request.helpFile);
    if (!g_window || g_window->helpFilePath() != info.absoluteFilePath() || g_loadedStamp != info.lastModified()) {
        QString why;
        const auto file = HelpFile::load(info.absoluteFilePath(), &why);
        if (!file) {
            vb::MsgBox(QStringLiteral("The help file ") + request.helpFile + QStringLiteral(" could not be opened."),
                       vb::vbExclamation);
            return false;
        }
        if (!g_window) {
            g_window = new HelpWindow;
            g_window->setAttribute(Qt::WA_DeleteOnClose);
        }
        g_window->setHelpFile(*file, info.absoluteFilePath());
        g_loadedStamp = info.lastModified();
    }

    bool found = true;
    switch (request.command) {
    case cdlHelpContents: g_window->showContents(); break;
    case cdlHelpHelpOnHelp: found = g_window->showTopic(HelpFile::UsingHelpTopic); break;
    case cdlHelpPartialKey: g_window->showSearch(request.key); break;
    default: found = g_window->showTopic(request.context); break;
    }
    if (g_window->isMinimized())
        g_window->setWindowState(g_window->windowState() & ~Qt::WindowMinimized);
    presentFor(*g_window, vb::dialogParent());
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return found;
}

RecordingHelp::RecordingHelp() { setHelpService(this); }

RecordingHelp::~RecordingHelp()
{
    // Another service may have been installed since; that one is left in place.
    if (g_service == this)
        setHelpService(nullptr);
}

bool RecordingHelp::showHelp(const HelpRequest &request)
{
    m_requests.append(request);
    return true;
}

} // namespace sys
