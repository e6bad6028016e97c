/*
 * Checks how the program settings are loaded and saved, along with the small lookups that share
 * the same globals. The tests write or read keys through the settings store, call
 * LoadProgramSettings or SaveProgramSettings, and compare gSettings, gsCurrentSite and
 * giSortColumn with what is expected. The store is found by App::ProductName(), so it outlives a
 * test unless it is removed; the globals outlive it too, which is why the tests load or assign
 * them before comparing. Sort codes, status names and the window title are checked directly,
 * without the store.
 */
#include "core/frmErrorMessage.h"
#include "core/modPairweave.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/settings/SettingsStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

using namespace vb;

class tst_ProgramSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firstStartDefaults();
    void roundTripWithHostileValues();
    void neverWritesTheThreeReadOnlyKeys();
    void badIntegerKeepsDefaultAndLaterKeysLoad_data();
    void badIntegerKeepsDefaultAndLaterKeysLoad();
    void sortFieldName_data();
    void sortFieldName();
    void statusNamesAndTitle();

private:
    // Reads the store directly, past the loaded globals. The marker default tells a key that was
    // never written from one stored with an empty value.
    static QString get(const char *section, const char *key)
    {
        return GetSetting(App::ProductName(), QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<absent>"));
    }
};

// Qt Test runs this before each test function and each data row, so a bad Sort stored by one row
// cannot reach the next. The globals are left as they were.
void tst_ProgramSettings::init()
{
    QFile::remove(settingsFilePath(App::ProductName()));
    testsupport::freshHome();
}

void tst_ProgramSettings::firstStartDefaults()
{
    LoadProgramSettings();
    // With an empty store the path is derived from the program folder, so it follows App::Path()
    // and is no fixed text.
    QCOMPARE(gSettings.DataPath, App::Path() + QStringLiteral("/Data/"));
    QCOMPARE(gsCurrentSite, QString());
    QCOMPARE(giSortColumn, qint16(14));
    QCOMPARE(gSettings.HideInactiveDeclined, qint16(1));
    QCOMPARE(gSettings.WindowWidth, QStringLiteral("9480"));
    QCOMPARE(gSettings.WindowHeight, QStringLiteral("6555"));
    QCOMPARE(gSettings.WindowTop, QStringLiteral("-1"));
    QCOMPARE(gSettings.WindowLeft, QStringLiteral("-1"));
    QCOMPARE(gSettings.DaysToReminder, qint16(7));
    QCOMPARE(gSettings.DefaultMailPort, qint16(25));
    QCOMPARE(gSettings.DefaultHTTPPort, QStringLiteral("80"));
    QCOMPARE(gSettings.DatabasePassword, QStringLiteral("VazoZoda"));
    QCOMPARE(gSettings.IncludeAd, QStringLiteral("No"));
    QCOMPARE(gSettings.SoundComplete, App::PathOf(QStringLiteral("Musfall.wav")));
    QCOMPARE(gSettings.IconSize, qint16(1));
}

// Saves values that could break a line-based settings format and expects them back unchanged,
// character for character.
void tst_ProgramSettings::roundTripWithHostileValues()
{
    LoadProgramSettings();
    // Quotes, a semicolon, a backslash, letters outside ASCII and a trailing blank: trimming or
    // careless quoting would change at least one of them.
    gsCurrentSite = QStringLiteral("My \"best\" site; --drop=1 \\ ünïcode ");
    // The line breaks are followed by text that looks like a section header and a Site key.
    // Written unescaped, it could be read back as a second General section and replace the real
    // site.
    gSettings.DefaultSignatureBlock = QStringLiteral("Regards,\r\n  Bob\r\n[General]\r\nSite=evil");
    giSortColumn = 2;
    gSettings.BCC = 1;
    SaveProgramSettings();
    QCOMPARE(get("General", "Sort"), QStringLiteral("2"));
    QCOMPARE(get("General", "BCC"), QStringLiteral("1"));

    // Both are emptied first, so a match after the load can only come from the store and not from
    // values left in memory.
    gsCurrentSite.clear();
    gSettings = ProgramSettings();
    LoadProgramSettings();
    QCOMPARE(gsCurrentSite, QStringLiteral("My \"best\" site; --drop=1 \\ ünïcode "));
    QCOMPARE(gSettings.DefaultSignatureBlock, QStringLiteral("Regards,\r\n  Bob\r\n[General]\r\nSite=evil"));
    QCOMPARE(giSortColumn, qint16(2));
    QCOMPARE(gSettings.BCC, qint16(1));
}

// DataPath, IncludeAd and DatabasePassword are read by the load but left out by the save. The
// store starts empty, so "<absent>" after a save shows that the save did not write them.
void tst_ProgramSettings::neverWritesTheThreeReadOnlyKeys()
{
    LoadProgramSettings();
    SaveProgramSettings();
    QCOMPARE(get("General", "DataPath"), QStringLiteral("<absent>"));
    QCOMPARE(get("General", "IncludeAd"), QStringLiteral("<absent>"));
    QCOMPARE(get("General", "DatabasePassword"), QStringLiteral("<absent>"));
    QCOMPARE(get("General", "Sort"), QStringLiteral("14"));
    QCOMPARE(get("Interface", "IconSize"), QStringLiteral("1"));
    // The exact counts catch a key that is added to or dropped from the save; such a change has to
    // be matched here.
    QCOMPARE(GetAllSettings(App::ProductName(), QStringLiteral("General")).size(), 22);
    QCOMPARE(GetAllSettings(App::ProductName(), QStringLiteral("Interface")).size(), 8);

    // A stored DataPath is followed but never rewritten.
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("DataPath"), QStringLiteral("/elsewhere/"));
    LoadProgramSettings();
    QCOMPARE(gSettings.DataPath, QStringLiteral("/elsewhere/"));
    // Memory now differs from the store, so the unchanged "/elsewhere/" below shows that the save
    // skipped the key rather than writing back an equal value.
    gSettings.DataPath = QStringLiteral("/changed/");
    SaveProgramSettings();
    QCOMPARE(get("General", "DataPath"), QStringLiteral("/elsewhere/"));
}

void tst_ProgramSettings::badIntegerKeepsDefaultAndLaterKeysLoad_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("not a number") << "fourteen" << false;   // logged only
    // 40000 is a valid number but lies above 32767, the largest qint16, so it fails by range and
    // not by form.
    QTest::newRow("overflow") << "40000" << true;           // logged and shown
}

// One bad Sort must not leave DatabasePassword unread, and must not be
// overwritten by the next save.
void tst_ProgramSettings::badIntegerKeepsDefaultAndLaterKeysLoad()
{
    QFETCH(QString, stored);
    QFETCH(bool, dialog);
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("Sort"), stored);
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("DatabasePassword"), QStringLiteral("other-pass"));
    SaveSetting(App::ProductName(), QStringLiteral("Interface"), QStringLiteral("IconSize"), QStringLiteral("2"));
    // Set up before the load, because the error window opens inside LoadProgramSettings and needs
    // its answer waiting.
    ScriptedDialogs d;
    if (dialog)
        d.answerWindow([](QDialog &w) {
            QCOMPARE(qobject_cast<frmErrorMessage *>(&w)->IconImage(), qint16(48));
            w.accept();
        });
    LoadProgramSettings();
    // In the "fourteen" row no answer is queued, so a window would be listed here; in the "40000"
    // row pending() falls to 0 only if the window really came up.
    QVERIFY(d.unexpected().isEmpty());
    QCOMPARE(d.pending(), 0);
    QCOMPARE(giSortColumn, qint16(14));
    QCOMPARE(gSettings.DatabasePassword, QStringLiteral("other-pass"));
    QCOMPARE(gSettings.IconSize, qint16(2));
    QFile log(App::PathOf(QStringLiteral("Error.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("\"LoadProgramSettings\""));
    SaveProgramSettings();
    // giSortColumn holds the default 14 at this point, yet the save leaves the rejected text in
    // the store.
    QCOMPARE(get("General", "Sort"), stored);
}

void tst_ProgramSettings::sortFieldName_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("field");
    QTest::newRow("0") << 0 << "EmailQueue";
    QTest::newRow("2") << 2 << "Title";
    QTest::newRow("11") << 11 << "Results";
    // Codes 12, 13 and 15 around it have no field and give an empty name, as does -1, so a caller
    // must be ready for an empty result.
    QTest::newRow("12") << 12 << "";
    QTest::newRow("13") << 13 << "";
    QTest::newRow("14") << 14 << "ID";
    QTest::newRow("15") << 15 << "";
    QTest::newRow("20") << 20 << "CategoryID";
    QTest::newRow("-1") << -1 << "";
}

void tst_ProgramSettings::sortFieldName()
{
    QFETCH(int, code);
    QFETCH(QString, field);
    giSortColumn = qint16(code);
    QCOMPARE(SortFieldName(), field);
}

void tst_ProgramSettings::statusNamesAndTitle()
{
    // Fills gsStatusNames, so it has to run before the names are read.
    InitStatusNames();
    QCOMPARE(gsStatusNames[0], QStringLiteral("Offer"));
    QCOMPARE(gsStatusNames[1], QStringLiteral("In-Process"));
    QCOMPARE(gsStatusNames[5], QStringLiteral("Declined"));
    QCOMPARE(BuildProgramTitle(), QStringLiteral("Pairweave Ultrel"));
}

QTEST_MAIN(tst_ProgramSettings)
#include "tst_programsettings.moc"
