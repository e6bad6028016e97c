#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>

#include "platform/dao/Engine.h"

// Program-wide values of the main code module.

// The program settings of sections "General" and "Interface". The keys
// Site and Sort live in gsCurrentSite and giSortColumn.
struct ProgramSettings {
    // General
    QString DataPath;
    qint16 HideInactiveDeclined = 0;
    QString ClearResultsLog;
    qint16 ShowURL = 0;
    QString LastEntry;
    QString ShowTips;
    QString ConfirmDelete;
    QString PlaySoundComplete;
    QString SoundComplete;
    QString AutoBackup;
    QString LastBackup;
    qint16 DaysToReminder = 0;
    QString IncludeAd;
    QString DefaultWebMaster;
    QString DefaultEmail;
    QString DefaultSender;
    QString DefaultSignatureBlock;
    QString DefaultHostName;
    qint16 DefaultMailPort = 0;
    QString DefaultProxyServer;
    QString DefaultHTTPPort;
    qint16 BCC = 0;
    QString DatabasePassword;
    // The maker's web site: its home page, the support page and the pages
    // about updates lie under it. Read, never written.
    QString WebSite;
    // Interface
    QString PaneTop;
    QString PaneLeft;
    QString WindowState;
    QString WindowWidth;
    QString WindowHeight;
    QString WindowTop;
    QString WindowLeft;
    qint16 IconSize = 0;
};

extern ProgramSettings gSettings;
extern QString gsCurrentSite;
extern qint16 giSortColumn;
extern QString gsProgramTitle;

// Message type titles and offer flags, indexed 1 to 8 (0 unused).
extern std::array<QString, 9> gsMessageTypes;
extern std::array<bool, 9> gbOfferTypes;
// Link status names, indexed 0 to 5.
extern std::array<QString, 6> gsStatusNames;

// Life-cycle flags.
extern bool gbExiting;
extern bool gbRestarting;
extern bool gbRestartNeeded;
extern bool gbBackupPrompted;
extern bool gbLoading;
extern bool gbStopRequested;
extern bool gbCategoriesChanged;

// The one database workspace and the open main database.
extern dao::Workspace gWorkspace;
extern dao::Database gDB;

// The product name followed by " Ultrel".
QString BuildProgramTitle();

void LoadProgramSettings();
// False when a key could not be written (the error was reported).
bool SaveProgramSettings();
// Keys of a section that the user has just set: they are written from now
// on even when their stored value could not be read at start-up.
void markSettingsSet(const QString &section, const QStringList &keys);
void InitStatusNames();
void LoadMessageTypes();
QString SortFieldName();

#include <functional>

class QWidget;

// The windows of the layers above that the life cycle opens. The program
// installs them before the first Main.
struct ProgramWindows {
    std::function<void()> showSplash;       // shows frmSplash, modeless
    std::function<void()> loadMain;         // loads frmMain; its load handler runs
    std::function<void()> showBackupDialog; // frmBackupRestore, modal
};
void setProgramWindows(ProgramWindows windows);
const ProgramWindows &programWindows();

// Start-up, shut-down, end and restart.
void Main();
void ShutdownProgram(bool Forced = false);
void ExitProgram();
void UnloadForms(bool ExceptMain);
void RestartProgram(const QString &title);

// Whether the backup reminder is due, and the text that opens its question
// (exposed for tests). now is the present moment.
struct BackupReminder {
    bool due = false;
    QString text;
};
BackupReminder backupReminder(const QString &autoBackup, const QString &lastBackup, qint16 daysToReminder,
                              const QDateTime &now);

// The file name of the main database inside DataPath.
inline QString MainDatabaseFileName() { return QStringLiteral("Tandrel.mdb"); }

// Checks the spelling of a text box (a QLineEdit or QPlainTextEdit)
// interactively with the lexicons the main window gave the resources
// window; true when the check changed the text. Afterwards nothing is
// selected and the caret stands at the start.
bool CheckSpelling(QWidget *ctl);
