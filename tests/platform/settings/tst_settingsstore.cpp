/*
 * Exercises the settings store through its free functions for saving, reading, listing and
 * deleting by application, section and key. The settings file is removed before a test starts, so
 * what is read back was written by that same test. The cases cover awkward text, the order of
 * entries, deletion, file permissions and letter case, and they look at the file itself only for
 * its path, its permissions and its neighbours.
 */
#include "platform/settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace vb;

class tst_SettingsStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void hostileValuesRoundTrip_data();
    void hostileValuesRoundTrip();
    void sectionKeepsWrittenOrder();
    void deleteSectionAndKey();
    void fileIsPrivateAndAtomic();
    void keysAreCaseInsensitive();
};

// An application name of its own keeps these values out of the program's real settings file.
static const QString kApp = QStringLiteral("PairweaveTest");

void tst_SettingsStore::init()
{
    // Runs before each test function and each data row. The result is ignored because on the first
    // run there may be no file to remove.
    QFile::remove(settingsFilePath(kApp));
}

void tst_SettingsStore::hostileValuesRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" 'there'");
    QTest::newRow("equals and semicolon") << QStringLiteral("a=b;c=d");
    QTest::newRow("backslashes") << QStringLiteral("C:\\Data\\\\x\\n");
    // Mixes CR LF, a lone LF and a lone CR at the very end; they must come back unchanged, not
    // turned into one kind of line end.
    QTest::newRow("crlf") << QStringLiteral("line1\r\nline2\nline3\r");
    QTest::newRow("leading and trailing blanks") << QStringLiteral("  padded  ");
    QTest::newRow("single blank") << QStringLiteral(" ");
    QTest::newRow("section lookalike") << QStringLiteral("[General]");
    QTest::newRow("comment lookalike") << QStringLiteral("#not a comment");
    QTest::newRow("non-ascii") << QStringLiteral("Grüße, 東京 • ™");
    // The literal is split after \x01 because a hex escape takes in as many hex digits as follow,
    // and "c" is one of them.
    QTest::newRow("control chars") << QString::fromUtf8("a\tb\x01" "c\x7f");
    // A stored empty value is not a missing one: reading it must give the empty text and not the
    // "default" passed as fallback.
    QTest::newRow("empty") << QString();
}

void tst_SettingsStore::hostileValuesRoundTrip()
{
    QFETCH(QString, value);
    SaveSetting(kApp, QStringLiteral("General"), QStringLiteral("Key"), value);
    // Written after the awkward value, this entry shows whether that value spilled over into its
    // neighbours.
    SaveSetting(kApp, QStringLiteral("General"), QStringLiteral("After"), QStringLiteral("still here"));
    QCOMPARE(GetSetting(kApp, QStringLiteral("General"), QStringLiteral("Key"), QStringLiteral("default")), value);
    QCOMPARE(GetSetting(kApp, QStringLiteral("General"), QStringLiteral("After")), QStringLiteral("still here"));
    // A hostile key name is just as safe.
    SaveSetting(kApp, QStringLiteral("Odd [section]"), value + QStringLiteral("=k"), value);
    // The key itself holds the awkward text and an equals sign, for example "a=b;c=d=k", in a
    // section whose name has brackets.
    QCOMPARE(GetSetting(kApp, QStringLiteral("Odd [section]"), value + QStringLiteral("=k")), value);
}

void tst_SettingsStore::sectionKeepsWrittenOrder()
{
    // Neither alphabetical nor in one letter case, so a store that sorts its keys would give
    // another order.
    const QStringList names = {QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Mid"), QStringLiteral("beta")};
    for (int i = 0; i < names.size(); ++i)
        SaveSetting(kApp, QStringLiteral("LinkGrid"), names.at(i), QString::number(i * 100));
    SaveSetting(kApp, QStringLiteral("Other"), QStringLiteral("x"), QStringLiteral("1"));
    // Overwriting must keep the entry's place: Alpha was saved as 100 at index 1 and has to be
    // found there as 777, not moved to the end.
    SaveSetting(kApp, QStringLiteral("LinkGrid"), QStringLiteral("Alpha"), QStringLiteral("777"));
    const auto all = GetAllSettings(kApp, QStringLiteral("LinkGrid"));
    QCOMPARE(all.size(), 4);
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(all.at(i).first, names.at(i));
    QCOMPARE(all.at(1).second, QStringLiteral("777"));
    QVERIFY(GetAllSettings(kApp, QStringLiteral("Missing")).isEmpty());
}

void tst_SettingsStore::deleteSectionAndKey()
{
    SaveSetting(kApp, QStringLiteral("LinkGrid"), QStringLiteral("a"), QStringLiteral("1"));
    SaveSetting(kApp, QStringLiteral("LinkGrid"), QStringLiteral("b"), QStringLiteral("2"));
    SaveSetting(kApp, QStringLiteral("General"), QStringLiteral("Site"), QStringLiteral("s"));
    DeleteSetting(kApp, QStringLiteral("LinkGrid"), QStringLiteral("a"));
    QCOMPARE(GetAllSettings(kApp, QStringLiteral("LinkGrid")).size(), 1);
    // Without a key the whole section goes, while the call with a key above removes one entry.
    DeleteSetting(kApp, QStringLiteral("LinkGrid"));
    QVERIFY(GetAllSettings(kApp, QStringLiteral("LinkGrid")).isEmpty());
    QCOMPARE(GetSetting(kApp, QStringLiteral("General"), QStringLiteral("Site")), QStringLiteral("s"));
    // Deleting what is absent is no error.
    DeleteSetting(kApp, QStringLiteral("NoSuchSection"));
    DeleteSetting(kApp, QStringLiteral("General"), QStringLiteral("NoSuchKey"));
    // With the file gone, the delete below must cope with having nothing to read.
    QFile::remove(settingsFilePath(kApp));
    DeleteSetting(kApp, QStringLiteral("General"));
}

void tst_SettingsStore::fileIsPrivateAndAtomic()
{
    SaveSetting(kApp, QStringLiteral("General"), QStringLiteral("DatabasePassword"), QStringLiteral("secret"));
    const QString path = settingsFilePath(kApp);
    QVERIFY(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    QFileInfo fi(path);
    QVERIFY(fi.exists());
    // Masks out the owner's bits and expects the remaining read and write bits for group and
    // others to be clear.
    QCOMPARE(fi.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    // No temporary file is left beside it.
    const QStringList left = QDir(fi.absolutePath()).entryList(QDir::Files);
    // The folder must hold the settings file alone, so another file put there by a test would fail
    // this check too.
    QCOMPARE(left, QStringList{fi.fileName()});
}

void tst_SettingsStore::keysAreCaseInsensitive()
{
    SaveSetting(kApp, QStringLiteral("General"), QStringLiteral("ShowTips"), QStringLiteral("Yes"));
    // Differs from the first save only in letter case, so it must replace that value; a second
    // entry would make the count below 2.
    SaveSetting(kApp, QStringLiteral("general"), QStringLiteral("showtips"), QStringLiteral("No"));
    QCOMPARE(GetSetting(kApp, QStringLiteral("GENERAL"), QStringLiteral("SHOWTIPS")), QStringLiteral("No"));
    QCOMPARE(GetAllSettings(kApp, QStringLiteral("General")).size(), 1);
}

QTEST_GUILESS_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"
