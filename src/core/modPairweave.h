#pragma once

#include <QString>
#include <array>

namespace dao {
class Workspace;
class Database;
}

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

// The product name followed by " Ultrel".
QString BuildProgramTitle();

void LoadProgramSettings();
void SaveProgramSettings();
void InitStatusNames();
QString SortFieldName();

// The end-program answer of the error reporter.
void ExitProgram();

// The file name of the main database inside DataPath.
inline QString MainDatabaseFileName() { return QStringLiteral("Tandrel.mdb"); }
