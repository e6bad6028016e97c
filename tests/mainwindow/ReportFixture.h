/*
 * Lays out a program folder with its database, help file and tips, and wraps each run of the
 * program in Program::init() and cleanup(). The two must be paired: they share the program's
 * globals, the settings file and the installed hooks, which init() puts into a known state and
 * cleanup() releases. Dialogs and help requests go to recording objects owned by Program, so a
 * test can script answers and inspect what was asked.
 */
#pragma once

// The real program over a fixture database, for the printouts and the
// tips: Main() loads the main window; the printer writes PDF files.

#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "platform/printer/Printer.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/Screen.h"
#include "platform/settings/SettingsStore.h"
#include "platform/system/Desktop.h"
#include "platform/system/Help.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace reportfixture {

inline void setting(const char *section, const char *key, const QString &value)
{
    vb::SaveSetting(vb::App::ProductName(), QString::fromLatin1(section), QString::fromLatin1(key), value);
}

// A fresh program folder with the prepared databases and help file.
inline dao::Database freshProgramFolder(dao::Workspace &ws)
{
    testsupport::freshHome();
    QDir().mkpath(vb::App::PathOf(QStringLiteral("Data")));
    const QString db = vb::App::PathOf(QStringLiteral("Data/Tandrel.mdb"));
    const QDir program(testsupport::programDir());
    QFile::copy(program.filePath(QStringLiteral("Data/Tandrel.mdb")), db);
    QFile::copy(program.filePath(QStringLiteral("Tandrel.hlp")), vb::App::PathOf(QStringLiteral("Tandrel.hlp")));
    QFile::copy(program.filePath(QStringLiteral("Tips.mdb")), vb::App::PathOf(QStringLiteral("Tips.mdb")));
    for (const QString &f : {db, vb::App::PathOf(QStringLiteral("Tips.mdb"))})
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
    // The workspace goes back to the caller through ws, because the returned database belongs to
    // it and closing the workspace ends its use.
    ws = dao::DBEngine::CreateWorkspace();
    return ws.OpenDatabase(db, false, false, fixtures::kConnect);
}

// What every test of the real program shares: scripted boxes, recorded
// help and browser, no quitting, settings reset.
struct Program {
    // Created by init() and deleted by cleanup(), null outside that span.
    vb::ScriptedDialogs *dialogs = nullptr;
    sys::RecordingHelp *help = nullptr;
    // Counts calls of the quit hook since init().
    int quits = 0;

    void init()
    {
        QFile::remove(vb::settingsFilePath(vb::App::ProductName()));
        setting("General", "LastEntry", QStringLiteral("2026-12-01 10:00:00"));
        setting("General", "ShowTips", QStringLiteral("No"));
        setting("General", "AutoBackup", QStringLiteral("No"));
        gbExiting = gbRestarting = gbRestartNeeded = gbStopRequested = false;
        gsCurrentSite.clear();
        quits = 0;
        dialogs = new vb::ScriptedDialogs;
        vb::setDialogService(dialogs);
        help = new sys::RecordingHelp;
        sys::setUrlOpener([](const QUrl &) { return true; });
        // The hook holds this, so the object must stay alive and in place until cleanup() removes
        // the hook.
        vb::Forms::setQuitHook([this] { ++quits; });
        vb::setEndNowHook([] {});
        setMainCommands({});
        setProgramWindows({&frmSplash::showSplash, &frmMain::load, [] {}});
    }
    void cleanup()
    {
        gbExiting = true;
        for (QWidget *w : vb::Forms::all())
            vb::Forms::Unload(w);
        // Destroys forms waiting on deleteLater() while the workspace is still open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gWorkspace.Close();
        gDB = dao::Database();
        gWorkspace = dao::Workspace();
        // Ends a print job that a test left open, so the next one starts with a new document.
        prn::Printer().KillDoc();
        prn::PrintToPdf(QString());
        // Taken out of service before it is deleted, so no later box reaches a freed object.
        vb::setDialogService(nullptr);
        delete help;
        delete dialogs;
        help = nullptr;
        dialogs = nullptr;
        sys::setUrlOpener(nullptr);
        vb::Forms::setQuitHook(nullptr);
        vb::setEndNowHook(nullptr);
        setMainCommands({});
        vb::Screen::setMousePointer(vb::vbDefault);
    }
    frmMain *main() const { return qobject_cast<frmMain *>(vb::Forms::byName(QStringLiteral("frmMain"))); }
};

} // namespace reportfixture
