// The life of the program: start-up, shut-down, the end-program answer and
// the restart after maintenance.
#include "core/DatabaseFiles.h"
#include "core/DatabaseLock.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "core/Trap.h"
#include "platform/runtime/App.h"
#include "platform/runtime/DateFormats.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace {
ProgramWindows &windows()
{
    static ProgramWindows w;
    return w;
}
const QString kModule = QStringLiteral("modPairweave");
} // namespace

// Replaces the whole set. A function left empty is skipped, because each caller tests it before
// the call.
void setProgramWindows(ProgramWindows w) { windows() = std::move(w); }
const ProgramWindows &programWindows() { return windows(); }

void Main()
{
    core::Trap trap(kModule, QStringLiteral("Main"));
    bool earlyExit = false;

    trap(1, [&] {
        if (vb::PrevInstance()) {
            ActivatePrevInstance();
            earlyExit = true;
        }
    });
    if (!earlyExit) {
        trap(2, [] { LoadProgramSettings(); });
        trap(3, [&] {
            const QString file = gSettings.DataPath + MainDatabaseFileName();
            if (!QFileInfo(file).isFile()) {
                vb::MsgBox(QStringLiteral("Pairweave could not locate the database file ") + gSettings.DataPath
                               + MainDatabaseFileName() + u'.',
                           vb::vbCritical);
                earlyExit = true;
                return;
            }
            // Two programs on one database would both work the same queues
            // (a partner mailed twice) and write over each other. A copy on
            // the same desktop has been handed over to above; one elsewhere
            // (another login) is told of here and left alone.
            if (!databaseLock().take(file)) {
                vb::MsgBox(QStringLiteral("Pairweave cannot open the database file ") + file
                               + QStringLiteral(": another copy of Pairweave is using it.  Close that copy, then start "
                                                "Pairweave again."),
                           vb::vbCritical);
                earlyExit = true;
            }
        });
    }
    if (earlyExit) {
        databaseLock().release();
        core::ignoreErrors([] { gWorkspace.Close(); });
        gWorkspace = dao::Workspace();
        UnloadForms(false);
        return;
    }
    trap(4, [] { gWorkspace = dao::DBEngine::CreateWorkspace(QString(), QStringLiteral("admin"), QString()); });
    trap(5, [] { gsProgramTitle = BuildProgramTitle(); });
    trap(6, [] {
        if (!gbRestarting && windows().showSplash) {
            windows().showSplash();
            vb::DoEvents();
        }
    });
    trap(7, [] { gbRestarting = false; });
    // A backup or restore killed while it copied left its unfinished copy
    // beside the file it was to replace; nothing else would ever remove it.
    dbfiles::removeCopyLeftovers({gSettings.DataPath + MainDatabaseFileName(),
        QDir(vb::App::PathOf(QStringLiteral("Backup"))).filePath(MainDatabaseFileName())});
    trap(8, [] {
        if (windows().loadMain)
            windows().loadMain();
    });
    trap(9, [] {
        if (gbExiting && vb::Forms::Count() > 0)
            UnloadForms(false);
    });
}

// Decides from its arguments alone. With a limit of 7, a backup 10 days old is due and the text
// names the 10 days; one 6 days old is not due. An unreadable or future date is due with the bare
// question. The question is appended even when nothing is due, so callers must test due and not
// the text.
BackupReminder backupReminder(const QString &autoBackup, const QString &lastBackup, qint16 daysToReminder,
                              const QDateTime &now)
{
    BackupReminder r;
    if (autoBackup != QLatin1String("Yes"))
        return r;
    const QString twoBreaks = QStringLiteral("\r\n\r\n");
    if (!lastBackup.isEmpty()) {
        // Written as ISO 8601 by this program, but an older store may hold
        // the system's own date format.
        const QDateTime last = vb::ParseDateTime(lastBackup);
        if (!last.isValid()) {
            r.due = true;
        } else {
            const qint64 days = vb::DaysBetween(last, now);
            // A backup dated in the future is no reason to skip the reminder.
            r.due = days < 0 || days >= daysToReminder;
            if (r.due && days >= 0)
                r.text = QStringLiteral("It has been %1 day(s) since your last backup.").arg(days) + twoBreaks;
        }
    } else {
        r.due = true;
        r.text = QStringLiteral("There have been no backups made of your database.") + twoBreaks;
    }
    r.text += QStringLiteral("Do you wish to backup at this time?");
    return r;
}

void ShutdownProgram(bool Forced)
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [] { vb::Screen::setMousePointer(vb::vbHourglass); });
    if (Forced) {
        gbExiting = true;
    } else {
        quiet(3, [] {
            const BackupReminder r = backupReminder(gSettings.AutoBackup, gSettings.LastBackup,
                                                    gSettings.DaysToReminder, QDateTime::currentDateTime());
            if (gSettings.AutoBackup != QLatin1String("Yes"))
                return;
            vb::Screen::setMousePointer(vb::vbDefault);
            if (r.due && vb::MsgBox(r.text, vb::vbYesNo + vb::vbQuestion) == vb::vbYes) {
                gbBackupPrompted = true;
                if (windows().showBackupDialog)
                    windows().showBackupDialog();
            }
            vb::Screen::setMousePointer(vb::vbHourglass);
        });
        quiet(4, [] { SaveProgramSettings(); });
    }
    quiet(5, [] { UnloadForms(true); });
    quiet(6, [] { gDB.Close(); });
    quiet(7, [] { gWorkspace.Close(); });
    gDB = dao::Database();
    gWorkspace = dao::Workspace();
    // Held across a restart, so that no other program takes the database
    // between this close and the next open.
    if (!gbRestarting)
        databaseLock().release();
    quiet(8, [] { vb::Screen::setMousePointer(vb::vbDefault); });
    if (vb::Forms::Count() == 0 && Forced)
        vb::EndNow();
}

// The flag is set first, so that code running during the close already sees that the program is
// ending.
void ExitProgram()
{
    gbExiting = true;
    core::ignoreErrors([] {
        // The main window's close runs the forced shut-down itself. Without
        // it (only the splash, an error dialog or the hidden resources window
        // are up) the forced shut-down is taken here, so the program really
        // ends.
        if (QWidget *main = vb::Forms::byName(QStringLiteral("frmMain")))
            vb::Forms::Unload(main);
        else
            ShutdownProgram(true);
    });
}

void UnloadForms(bool ExceptMain)
{
    // A list taken beforehand, walked from the last form to the first, so that unloading does not
    // disturb the loop.
    const QList<QWidget *> loaded = vb::Forms::all();
    for (qsizetype i = loaded.size() - 1; i >= 0; --i) {
        QWidget *w = loaded.at(i);
        // Unloading one form can take others with it. This test comes before the pointer is used,
        // since the widget may no longer exist.
        if (!vb::Forms::isLoaded(w))
            continue;
        if (ExceptMain && w->objectName() == QLatin1String("frmMain"))
            continue;
        core::ignoreErrors([w] { vb::Forms::Unload(w); });
    }
}

// gbRestarting must be set before Main runs. UnloadForms includes frmMain here, and Main then
// reads the settings afresh and loads the window again.
void RestartProgram(const QString &title)
{
    vb::MsgBox(gsProgramTitle + QStringLiteral(" will now restart."), vb::vbInformation, title);
    gbRestartNeeded = false;
    gbRestarting = true;
    UnloadForms(false);
    Main();
}
