#include "core/modDBFunctions.h"

#include "core/DatabaseFiles.h"
#include "core/Trap.h"
#include "core/clsStatusLog.h"
#include "core/clsDAO.h"
#include "core/frmBackupRestore.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Screen.h"

#include <QDir>

namespace {

const QString kModule = QStringLiteral("modDBFunctions");
const QString kCrLf = QStringLiteral("\r\n");

// Nothing is put between folder and name, so the separator has to come with one of them.
QString databaseFile() { return gSettings.DataPath + MainDatabaseFileName(); }

// The part both commands share once the user has agreed: close what uses
// the database, rebuild it through rebuild(), open it again. True when
// every step succeeded.
bool maintain(core::Trap &trap, const QString &title, const std::function<void()> &rebuild)
{
    vb::DoEvents();
    // Stays true when the closing itself fails with an error, so that the message below appears
    // only for a window that is still open. The error is left to trap.leaving().
    bool others = true;
    trap(1, [&] { others = UnloadOtherForms(); });
    if (!others) {
        vb::MsgBox(QStringLiteral("Another window of ") + gsProgramTitle + QStringLiteral(" is still open.  Close it, then try again."),
                   vb::vbExclamation, title);
        return false;
    }
    if (trap.leaving())
        return false;
    // Set after the early returns, which therefore need not put the pointer back.
    vb::Screen::setMousePointer(vb::vbHourglass);
    // From here on the main window's records are gone: whatever follows,
    // the program restarts.
    gbRestartNeeded = true;
    trap(2, [] { gDB.Close(); });
    const bool rebuilt = trap(3, rebuild);
    // The database is opened again whether or not it was rebuilt: a failed
    // rebuild has left the file as it was.
    bool reopened = false;
    // OpenDB can also return nothing without raising an error; reopened then stays false and the
    // whole run counts as failed.
    trap(4, [&] {
        clsDAO objDAO;
        if (std::optional<dao::Database> db = objDAO.OpenDB(databaseFile())) {
            gDB = *db;
            reopened = true;
        }
    });
    vb::Screen::setMousePointer(vb::vbDefault);
    // failedStep() also brings in a failed Close, whose own result was not kept above.
    return rebuilt && reopened && !trap.leaving() && trap.failedStep() == 0;
}

} // namespace

void Compactdatabase()
{
    core::Trap trap(kModule, QStringLiteral("Compactdatabase"));
    const int answer = vb::MsgBox(gsProgramTitle + QStringLiteral(" is about to compact your databases.") + kCrLf + kCrLf
            + QStringLiteral("It is strongly recommended that you backup your databases") + kCrLf
            + QStringLiteral("prior to running compact.  Be advised that a power failure") + kCrLf
            + QStringLiteral("or a Windows error during compact may currupt your databases.") + kCrLf + kCrLf
            + QStringLiteral("Do you wish to backup at this time?"),
        vb::vbYesNoCancel + vb::vbExclamation, QStringLiteral("Compact Database"));
    // Leaves before a window is closed or a flag is set.
    if (answer == vb::vbCancel)
        return;
    if (answer == vb::vbYes) {
        // Set before the dialog opens. What happens in the dialog is not examined: the compact
        // follows after Yes and No alike.
        gbBackupPrompted = true;
        frmBackupRestore::showModal();
    }
    // Passed as a function so that it runs only after maintain() has closed the database; the path
    // is read from gSettings at that moment.
    const bool ok = maintain(trap, QStringLiteral("Compact Database"), [] {
        dbfiles::compactInPlace(databaseFile(), CompactLocale(), clsDAO::connectString());
    });
    if (ok)
        vb::MsgBox(QStringLiteral("The ") + gsProgramTitle + QStringLiteral(" database was successfully compacted."), vb::vbInformation);
}

void Repairdatabase(QPlainTextEdit *resultsLog)
{
    core::Trap trap(kModule, QStringLiteral("Repairdatabase"));
    const int answer = vb::MsgBox(gsProgramTitle + QStringLiteral(" is about to repair any problems in your databases.") + kCrLf
            + kCrLf + QStringLiteral("Would you like to backup your databases before repairing?"),
        vb::vbYesNoCancel + vb::vbExclamation, QStringLiteral("Repair Database"));
    if (answer == vb::vbCancel)
        return;
    if (answer == vb::vbYes) {
        vb::DoEvents();
        gbBackupPrompted = true;
        frmBackupRestore::showModal();
    }
    dbfiles::Repair repair;
    const bool ok = maintain(trap, QStringLiteral("Repair Database"), [&] {
        repair = dbfiles::repairInPlace(databaseFile(), CompactLocale(), clsDAO::connectString());
    });
    if (!ok)
        return;
    if (repair.losses.isEmpty()) {
        vb::MsgBox(QStringLiteral("The ") + gsProgramTitle + QStringLiteral(" database was successfully repaired."), vb::vbInformation);
        return;
    }
    // Rows that could not be read back are gone from the database: the user
    // learns which and how many, and where the damaged file still is.
    const QString kept = QStringLiteral("The damaged original is kept as ") + QDir::toNativeSeparators(repair.kept) + u'.';
    clsStatusLog log;
    log.setStatusLog(resultsLog);
    log.LogItem(QStringLiteral("Repair Database: the ") + gsProgramTitle + QStringLiteral(" database was repaired with losses."));
    for (const QString &line : std::as_const(repair.losses))
        log.LogItem(line, 1);
    log.LogItem(kept, 1);
    vb::MsgBox(QStringLiteral("The ") + gsProgramTitle + QStringLiteral(" database was repaired, but some rows could not be read back and are lost:")
            + kCrLf + kCrLf + repair.losses.join(kCrLf) + kCrLf + kCrLf + kept,
        vb::vbExclamation);
}
