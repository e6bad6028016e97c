/*
 * Holds the program-wide values and moves the settings between them and the settings store. One
 * table ties each store key to a default and to the variable that receives it, and both loading
 * and saving walk that table. LoadProgramSettings has to run first: it notes which keys were read,
 * and SaveProgramSettings writes only noted keys. markSettingsSet adds keys to that note when the
 * user has set them. The status names and the sort field lookup at the end work on the same global
 * values.
 */
#include "core/modPairweave.h"

#include "core/Trap.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Variant.h"
#include "platform/settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <functional>
#include <variant>

// Numbers here are 0 and texts empty until LoadProgramSettings has run; Main does that before it
// looks for the database.
ProgramSettings gSettings;
QString gsCurrentSite;
qint16 giSortColumn = 0;
QString gsProgramTitle;
std::array<QString, 9> gsMessageTypes;
std::array<bool, 9> gbOfferTypes{};
std::array<QString, 6> gsStatusNames;

// Set by ExitProgram and by a forced ShutdownProgram. Main tests it after loading the main window
// and unloads all forms if an exit was asked for meanwhile.
bool gbExiting = false;
// True from RestartProgram until step 7 of Main, so that the splash is not shown again on a
// restart.
bool gbRestarting = false;
bool gbRestartNeeded = false;
// Set when the user answers Yes to the backup question, before the backup dialog opens.
bool gbBackupPrompted = false;
bool gbLoading = false;
bool gbStopRequested = false;
bool gbCategoriesChanged = false;

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kInterface = QStringLiteral("Interface");

// One setting. The type of pointer in member decides the conversion: a QString target takes the
// stored text as it is, a qint16 target goes through CInt on loading and QString::number on
// saving.
struct Key {
    const QString *section;
    const char *name;
    // A function rather than a text, so defaults that depend on the program folder are worked out
    // at each load.
    std::function<QString()> def;
    std::variant<QString *, qint16 *> member;
    bool saved; // DataPath, IncludeAd and DatabasePassword are never written
};

QString fixed(const char *s) { return QString::fromLatin1(s); }

// Every key in load order; SaveProgramSettings writes the saved ones in the
// same order.
const QList<Key> &keys()
{
    // Positions in this table are the step numbers in error reports: DataPath is step 1, Site 2,
    // Sort 3. The default of DataPath ends in a slash because Main appends the database file name
    // to it directly.
    static const QList<Key> table = {
        {&kGeneral, "DataPath", [] { return QDir(vb::App::Path()).filePath(QStringLiteral("Data")) + u'/'; }, &gSettings.DataPath, false},
        {&kGeneral, "Site", [] { return QString(); }, &gsCurrentSite, true},
        {&kGeneral, "Sort", [] { return fixed("14"); }, &giSortColumn, true},
        {&kGeneral, "HideInactiveDeclined", [] { return fixed("1"); }, &gSettings.HideInactiveDeclined, true},
        {&kGeneral, "ClearResultsLog", [] { return fixed("Yes"); }, &gSettings.ClearResultsLog, true},
        {&kGeneral, "ShowURL", [] { return fixed("0"); }, &gSettings.ShowURL, true},
        {&kGeneral, "LastEntry", [] { return QString(); }, &gSettings.LastEntry, true},
        {&kGeneral, "ShowTips", [] { return fixed("Yes"); }, &gSettings.ShowTips, true},
        {&kGeneral, "ConfirmDelete", [] { return fixed("Yes"); }, &gSettings.ConfirmDelete, true},
        {&kGeneral, "PlaySoundComplete", [] { return fixed("Yes"); }, &gSettings.PlaySoundComplete, true},
        {&kGeneral, "SoundComplete", [] { return vb::App::PathOf(QStringLiteral("Musfall.wav")); }, &gSettings.SoundComplete, true},
        {&kGeneral, "AutoBackup", [] { return fixed("Yes"); }, &gSettings.AutoBackup, true},
        {&kGeneral, "LastBackup", [] { return QString(); }, &gSettings.LastBackup, true},
        {&kGeneral, "DaysToReminder", [] { return fixed("7"); }, &gSettings.DaysToReminder, true},
        {&kGeneral, "IncludeAd", [] { return fixed("No"); }, &gSettings.IncludeAd, false},
        {&kGeneral, "DefaultWebMaster", [] { return QString(); }, &gSettings.DefaultWebMaster, true},
        {&kGeneral, "DefaultEmail", [] { return QString(); }, &gSettings.DefaultEmail, true},
        {&kGeneral, "DefaultSender", [] { return QString(); }, &gSettings.DefaultSender, true},
        {&kGeneral, "DefaultSignatureBlock", [] { return QString(); }, &gSettings.DefaultSignatureBlock, true},
        {&kGeneral, "DefaultHostName", [] { return QString(); }, &gSettings.DefaultHostName, true},
        {&kGeneral, "DefaultMailPort", [] { return fixed("25"); }, &gSettings.DefaultMailPort, true},
        {&kGeneral, "DefaultProxyServer", [] { return QString(); }, &gSettings.DefaultProxyServer, true},
        {&kGeneral, "DefaultHTTPPort", [] { return fixed("80"); }, &gSettings.DefaultHTTPPort, true},
        {&kGeneral, "BCC", [] { return fixed("0"); }, &gSettings.BCC, true},
        {&kGeneral, "DatabasePassword", [] { return fixed("VazoZoda"); }, &gSettings.DatabasePassword, false},
        {&kGeneral, "WebSite", [] { return fixed("http://www.pairweave.example/"); }, &gSettings.WebSite, false},
        {&kInterface, "PaneTop", [] { return fixed("4230"); }, &gSettings.PaneTop, true},
        {&kInterface, "PaneLeft", [] { return fixed("1690"); }, &gSettings.PaneLeft, true},
        {&kInterface, "WindowState", [] { return fixed("0"); }, &gSettings.WindowState, true},
        {&kInterface, "WindowWidth", [] { return fixed("9480"); }, &gSettings.WindowWidth, true},
        {&kInterface, "WindowHeight", [] { return fixed("6555"); }, &gSettings.WindowHeight, true},
        {&kInterface, "WindowTop", [] { return fixed("-1"); }, &gSettings.WindowTop, true},
        {&kInterface, "WindowLeft", [] { return fixed("-1"); }, &gSettings.WindowLeft, true},
        {&kInterface, "IconSize", [] { return fixed("1"); }, &gSettings.IconSize, true},
    };
    return table;
}

// Keys whose stored value was read successfully in this run; only those
// are written back, so a value that could not be read is never replaced.
QSet<QString> &loadedKeys()
{
    // Entries have the form section/name, for example General/Site, and are compared with regard
    // to case.
    static QSet<QString> set;
    return set;
}

} // namespace

QString BuildProgramTitle()
{
    return vb::App::ProductName() + QStringLiteral(" Ultrel");
}

// Gives every key its default, then tries to replace it with the stored value. Running it again
// discards all earlier marks, including those made by markSettingsSet.
void LoadProgramSettings()
{
    loadedKeys().clear();
    int step = 0;
    for (const Key &k : keys()) {
        ++step;
        const QString name = QString::fromLatin1(k.name);
        const QString def = k.def();
        // The default first, so a value that cannot be read leaves it.
        if (auto *text = std::get_if<QString *>(&k.member))
            **text = def;
        else
            *std::get<qint16 *>(k.member) = vb::CInt(def);

        // Each key is its own step: one bad value must not stop the rest.
        core::Trap trap(QStringLiteral("modPairweave"), QStringLiteral("LoadProgramSettings"));
        // If the read or the conversion raises an error, the assignment does not happen:
        // DaysToReminder then stays at its default of 7, is not marked as loaded, and the stored
        // value survives the next save.
        const bool ok = trap(step, [&] {
            const QString stored = vb::GetSetting(vb::App::ProductName(), *k.section, name, def);
            if (auto *text = std::get_if<QString *>(&k.member))
                **text = stored;
            else
                *std::get<qint16 *>(k.member) = vb::CInt(stored);
        });
        if (ok)
            loadedKeys().insert(*k.section + u'/' + name);
        // Answer 3 ends the program. Keys further down keep the values they had and stay unmarked,
        // so a later save leaves them alone.
        if (trap.answer() == 3)
            return;
    }
}

// Writes nothing itself; the values go out with the next SaveProgramSettings. The names must be
// spelled exactly as in the key table, or the mark has no effect.
void markSettingsSet(const QString &section, const QStringList &keys)
{
    for (const QString &k : keys)
        loadedKeys().insert(section + u'/' + k);
}

// Before any load or mark this writes nothing and returns true, since skipped keys do not count as
// failures.
bool SaveProgramSettings()
{
    core::Trap trap(QStringLiteral("modPairweave"), QStringLiteral("SaveProgramSettings"));
    int step = 0;
    for (const Key &k : keys()) {
        // Counted before the skips, so that a key has the same step number here as in
        // LoadProgramSettings.
        ++step;
        if (!k.saved)
            continue;
        const QString name = QString::fromLatin1(k.name);
        if (!loadedKeys().contains(*k.section + u'/' + name))
            continue;
        trap(step, [&] {
            QString value;
            if (auto *text = std::get_if<QString *>(&k.member))
                value = **text;
            else
                value = QString::number(*std::get<qint16 *>(k.member));
            vb::SaveSetting(vb::App::ProductName(), *k.section, name, value);
        });
        // One trap serves all keys: after a failed write the loop goes on unless the answer was to
        // leave.
        if (trap.leaving())
            return false;
    }
    // Steps start at 1, so 0 can only mean that no step failed.
    return trap.failedStep() == 0;
}

// The position in the list is the status number, so the order must not change. The names are empty
// until this has run.
void InitStatusNames()
{
    gsStatusNames = {QStringLiteral("Offer"), QStringLiteral("In-Process"), QStringLiteral("Active"),
                     QStringLiteral("Broken"), QStringLiteral("Inactive"), QStringLiteral("Declined")};
}

// Turns the stored sort number into a field name; the default setting 14 gives ID. Numbers without
// a field, such as 12 or 13, give an empty text, which callers must expect.
QString SortFieldName()
{
    switch (giSortColumn) {
    case 0: return QStringLiteral("EmailQueue");
    case 1: return QStringLiteral("TestQueue");
    case 2: return QStringLiteral("Title");
    case 3: return QStringLiteral("Description");
    case 4: return QStringLiteral("HomePage");
    case 5: return QStringLiteral("LinkPage");
    case 6: return QStringLiteral("ImageFile");
    case 7: return QStringLiteral("FullName");
    case 8: return QStringLiteral("Email");
    case 9: return QStringLiteral("Offers");
    case 10: return QStringLiteral("Status");
    case 11: return QStringLiteral("Results");
    case 14: return QStringLiteral("ID");
    case 20: return QStringLiteral("CategoryID");
    default: return QString();
    }
}
