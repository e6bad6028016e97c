// The options dialog over a real database and settings file: what it
// refuses, what it writes, and that a failure part-way writes nothing.
#include "core/clsDAO.h"
#include "core/frmOptions.h"
#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "platform/runtime/App.h"
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/TextBox.h"
#include "platform/settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace vb;

namespace {

// Gives empty bytes for a file that is absent or cannot be opened, so a before and after
// comparison also notices a file that was created.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The comparison operator is what lets QCOMPARE check whole lists of rows at once.
struct TypeRow {
    QString title;
    bool offer;
    bool operator==(const TypeRow &o) const { return title == o.title && offer == o.offer; }
};

// tblMailType as stored, read through a recordset of its own.
QList<TypeRow> storedTypes()
{
    // Reads the table itself, not the dialog or the program's arrays, so a test sees what was
    // really written. The list counts from 0: message type 8 is at index 7.
    QList<TypeRow> out;
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblMailType"));
    for (; !rs.Eof(); rs.MoveNext())
        out.push_back({rs.value(QStringLiteral("MessageType")).toString(), rs.value(QStringLiteral("Offer")).toBool()});
    rs.Close();
    return out;
}

// The default "<absent>" tells a key that was not written from one stored as empty text, a
// difference that soundOption relies on.
QString stored(const char *key)
{
    return GetSetting(App::ProductName(), QStringLiteral("General"), QString::fromLatin1(key), QStringLiteral("<absent>"));
}

} // namespace

class tst_Options : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadShowsTheSettings();
    void numberEntries_data();
    void numberEntries();
    void messageTypesWrittenAndReloaded();
    void noOfferRefused();
    void tooLongTitleRefused();
    void failureWhileWritingRowsChangesNothing();
    void defaultsForNewSitesPersist();
    void settingThatFailedToLoadIsWrittenWhenSet();
    void soundOption();
    void applyThenCancelAndCloseQuestion();
    void pagesFitTheirText();

private:
    std::unique_ptr<frmOptions> open();
    ScriptedDialogs *m_dialogs = nullptr;
    // Each value the dialog passes to its tips callback, in order. An empty list means the dialog
    // did not report a change of the tips option.
    QList<bool> m_tipsMarks;
    QString m_settingsFile;
};

void tst_Options::init()
{
    testsupport::freshHome();
    QDir().mkpath(App::PathOf(QStringLiteral("Data")));
    QFile::copy(fixtures::copyPreparedMain(QStringLiteral("prepared")), App::PathOf(QStringLiteral("Data/Tandrel.mdb")));
    m_settingsFile = settingsFilePath(App::ProductName());
    QFile::remove(m_settingsFile);
    // Saved before the settings are loaded, so the dialog opens with tips on and a test can see
    // the option being switched off.
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("ShowTips"), QStringLiteral("Yes"));
    m_dialogs = new ScriptedDialogs;
    LoadProgramSettings();
    gWorkspace = dao::DBEngine::CreateWorkspace();
    // Needs the settings loaded first, as the folder comes from gSettings. LoadMessageTypes below
    // in turn reads from this database.
    gDB = *clsDAO().OpenDB(gSettings.DataPath + MainDatabaseFileName());
    // Emptied first, so that titles changed by an earlier test cannot pass for freshly loaded
    // ones.
    gsMessageTypes = {};
    gbOfferTypes = {};
    LoadMessageTypes();
    m_tipsMarks.clear();
}

void tst_Options::cleanup()
{
    gWorkspace.Close();
    gDB = dao::Database();
    gWorkspace = dao::Workspace();
    delete m_dialogs;
    m_dialogs = nullptr;
}

// The dialog is built directly and not handed to Forms, so the unique_ptr owns it and destroys it
// at the end of the test.
std::unique_ptr<frmOptions> tst_Options::open()
{
    return std::make_unique<frmOptions>(nullptr, [this](bool on) { m_tipsMarks << on; });
}

void tst_Options::loadShowsTheSettings()
{
    auto dlg = open();
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Program Options"));
    // The settings file holds nothing but ShowTips, so 7, 25 and 80 are the program's defaults.
    QCOMPARE(dlg->txtNumDays->Text(), QStringLiteral("7"));
    QCOMPARE(dlg->txtMailPort->Text(), QStringLiteral("25"));
    QCOMPARE(dlg->txtHTTPPort->Text(), QStringLiteral("80"));
    QCOMPARE(dlg->ProgramOpt[1]->Value(), 1);
    QVERIFY(dlg->OptBCC[0]->isChecked());
    // The arrays of message types count from 1, matching the numbers shown to the user.
    QCOMPARE(dlg->txtMessageType[1]->Text(), QStringLiteral("Link Exchange Offer"));
    QCOMPARE(dlg->chkboxOffer[1]->Value(), 1);
    QCOMPARE(dlg->chkboxOffer[3]->Value(), 0);
    // What filling the boxes changed does not count.
    QVERIFY(!dlg->changed());
    QVERIFY(!dlg->buttonOptions[2]->isEnabled());
    // Only the frames of the tab shown are enabled.
    QVERIFY(dlg->Frame1[0]->isEnabled() && dlg->Frame1[2]->isEnabled() && !dlg->Frame1[1]->isEnabled());
    // Frames 0 and 2 belong to the first tab and frame 1 to the second. The third tab has none of
    // the three, so all of them are disabled there.
    dlg->SSTab1->setCurrentIndex(1);
    QVERIFY(!dlg->Frame1[0]->isEnabled() && dlg->Frame1[1]->isEnabled());
    dlg->SSTab1->setCurrentIndex(2);
    QVERIFY(!dlg->Frame1[0]->isEnabled() && !dlg->Frame1[1]->isEnabled() && !dlg->Frame1[2]->isEnabled());
    // Once loading is over, a text set by code counts as a change just as typing does, and Apply
    // becomes available.
    dlg->txtSender->setText(QStringLiteral("x"));
    QVERIFY(dlg->changed());
    QVERIFY(dlg->buttonOptions[2]->isEnabled());
}

// Each entry is tried with the same texts. The number of days accepts 0 to 99 and the two ports 1
// to 32767, so "0" and "100" give opposite results for the two kinds.
void tst_Options::numberEntries_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("storedAs"); // empty: refused
    const struct {
        const char *field;
        const char *low;
        const char *high;
    } fields[] = {{"txtNumDays", "0", "99"}, {"txtMailPort", "1", "32767"}, {"txtHTTPPort", "1", "32767"}};
    for (const auto &f : fields) {
        const QString name = QString::fromLatin1(f.field);
        const bool days = name == QLatin1String("txtNumDays");
        QTest::addRow("%s empty", f.field) << name << "" << "";
        QTest::addRow("%s blanks", f.field) << name << "   " << "";
        QTest::addRow("%s letters", f.field) << name << "ab" << "";
        // The whole text must be a whole number: "2x" is refused, not cut to 2, and "2.5" is not
        // rounded.
        QTest::addRow("%s number then letters", f.field) << name << "2x" << "";
        QTest::addRow("%s decimal", f.field) << name << "2.5" << "";
        QTest::addRow("%s 0", f.field) << name << "0" << (days ? "0" : "");
        QTest::addRow("%s 1", f.field) << name << "1" << "1";
        // Blanks around a number are dropped before storing, so " 8 " is written as "8".
        QTest::addRow("%s blanks around", f.field) << name << " 8 " << "8";
        QTest::addRow("%s 99", f.field) << name << "99" << "99";
        QTest::addRow("%s 100", f.field) << name << "100" << (days ? "" : "100");
        QTest::addRow("%s 32767", f.field) << name << "32767" << (days ? "" : "32767");
        // One above the largest signed 16-bit value. This and the far larger number below must be
        // refused, not wrapped round to some other port.
        QTest::addRow("%s 32768", f.field) << name << "32768" << "";
        QTest::addRow("%s 99999999999", f.field) << name << "99999999999" << "";
        QTest::addRow("%s negative", f.field) << name << "-5" << "";
    }
}

void tst_Options::numberEntries()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, storedAs);
    // Taken before the dialog opens, to show after a refusal that file, table and memory are all
    // unchanged.
    const QByteArray settingsBefore = fileBytes(m_settingsFile);
    const QList<TypeRow> typesBefore = storedTypes();
    const qint16 daysBefore = gSettings.DaysToReminder;
    auto dlg = open();
    // Finds the box by object name, so the names in the data rows must match those the dialog
    // gives its fields.
    auto *box = dlg->findChild<LineBox *>(field);
    QVERIFY(box);
    box->setText(text);
    // A valid change elsewhere in the dialog. It must be held back when the number is refused and
    // written together with it when the number is accepted.
    dlg->txtMessageType[8]->setText(QStringLiteral("Changed title"));
    dlg->buttonOptions_Click(2); // Apply
    const char *key = field == QLatin1String("txtNumDays") ? "DaysToReminder"
        : field == QLatin1String("txtMailPort")            ? "DefaultMailPort"
                                                           : "DefaultHTTPPort";
    if (storedAs.isEmpty()) {
        // Refused with a message naming the entry; nothing at all written.
        QCOMPARE(m_dialogs->shown().size(), 1);
        const ShownDialog &box0 = m_dialogs->shown().first();
        QCOMPARE(iconOf(box0.style), int(vbExclamation));
        // The message quotes the entry as typed, so for the row of blanks it must show the three
        // blanks between the quotes.
        QVERIFY2(box0.text.contains(QStringLiteral("\"%1\"").arg(text)), qPrintable(box0.text));
        QVERIFY(box0.text.contains(field == QLatin1String("txtNumDays") ? QStringLiteral("days") : QStringLiteral("port")));
        // The dialog turns to the page with the refused entry: the days are on tab 0, both ports
        // on tab 1.
        QCOMPARE(dlg->SSTab1->currentIndex(), field == QLatin1String("txtNumDays") ? 0 : 1);
        // The changes still count as unsaved, so the user can correct the entry and apply again.
        QVERIFY(dlg->changed());
        QCOMPARE(fileBytes(m_settingsFile), settingsBefore);
        QCOMPARE(storedTypes(), typesBefore);
        QCOMPARE(gSettings.DaysToReminder, daysBefore);
    } else {
        QVERIFY(m_dialogs->shown().isEmpty());
        QVERIFY(!dlg->changed());
        QCOMPARE(stored(key), storedAs);
        QCOMPARE(storedTypes().at(7).title, QStringLiteral("Changed title"));
    }
}

void tst_Options::messageTypesWrittenAndReloaded()
{
    auto dlg = open();
    // Covers a title of blanks, one with leading blanks, one with quotes and umlauts, and an empty
    // one. At least one offer is left ticked, as the save is otherwise refused.
    const QStringList titles = {QStringLiteral("First offer"), QStringLiteral("   "), QStringLiteral("  Leading blanks"),
        QStringLiteral("Grüße \"quoted\""), QString(), QStringLiteral("Six"), QStringLiteral("Seven"), QStringLiteral("Eight")};
    const QList<bool> offers = {false, false, true, false, true, false, false, true};
    for (int i = 1; i <= 8; ++i) {
        dlg->txtMessageType[size_t(i)]->setText(titles.at(i - 1));
        dlg->chkboxOffer[size_t(i)]->setValue(offers.at(i - 1) ? 1 : 0);
    }
    dlg->buttonOptions_Click(2);
    QVERIFY(m_dialogs->shown().isEmpty());
    QList<TypeRow> expected;
    // Repeats the rule for titles: one with nothing but blanks becomes "User Defined", any other
    // is stored as typed. So the second and fifth are replaced, while the third keeps its two
    // leading blanks.
    for (int i = 0; i < 8; ++i)
        expected.push_back({titles.at(i).trimmed().isEmpty() ? QStringLiteral("User Defined") : titles.at(i), offers.at(i)});
    QCOMPARE(storedTypes(), expected);
    // The program's own copies were reloaded from the rows.
    for (int i = 1; i <= 8; ++i) {
        QCOMPARE(gsMessageTypes[size_t(i)], expected.at(i - 1).title);
        QCOMPARE(gbOfferTypes[size_t(i)], offers.at(i - 1));
    }
    // And the next opening shows them.
    auto again = open();
    QCOMPARE(again->txtMessageType[2]->Text(), QStringLiteral("User Defined"));
    QCOMPARE(again->txtMessageType[3]->Text(), QStringLiteral("  Leading blanks"));
    QCOMPARE(again->chkboxOffer[5]->Value(), 1);
    QCOMPARE(again->chkboxOffer[1]->Value(), 0);
}

void tst_Options::noOfferRefused()
{
    const QList<TypeRow> before = storedTypes();
    auto dlg = open();
    for (int i = 1; i <= 8; ++i)
        dlg->chkboxOffer[size_t(i)]->setValue(0);
    // Gives the save something to write, so the unchanged table below shows the refusal and not a
    // lack of changes.
    dlg->txtMessageType[1]->setText(QStringLiteral("changed"));
    QVERIFY(!dlg->SaveOptions());
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().first().text,
        QStringLiteral("You must have at least one message type that is an Offer.\r\n\r\nSelect the Message Types tab and check "
                       "the appropriate type\r\nthat will be used as the initial offer of reciprocal linking."));
    QCOMPARE(storedTypes(), before);
    QVERIFY(dlg->changed());
}

void tst_Options::tooLongTitleRefused()
{
    const QList<TypeRow> before = storedTypes();
    auto dlg = open();
    // A valid change to an earlier row. It must not reach the table either, so the titles are
    // checked before the first row is kept.
    dlg->txtMessageType[1]->setText(QStringLiteral("short"));
    dlg->txtMessageType[6]->setText(QString(51, u'x'));
    QVERIFY(!dlg->SaveOptions());
    QCOMPARE(m_dialogs->shown().size(), 1);
    QVERIFY(m_dialogs->shown().first().text.contains(QStringLiteral("message type 6")));
    QCOMPARE(dlg->SSTab1->currentIndex(), 2);
    QCOMPARE(storedTypes(), before);
    // Exactly 50 characters is the longest title accepted and 51 was refused. The same dialog is
    // used again, which shows that a refusal leaves it ready for another try.
    dlg->txtMessageType[6]->setText(QString(50, u'x'));
    QVERIFY(dlg->SaveOptions());
    QCOMPARE(storedTypes().at(5).title, QString(50, u'x'));
}

// In SQLite, RAISE(ABORT) undoes only the statement that met the trigger. The four rows already
// updated are restored only if the whole save runs in one transaction that is rolled back, and the
// settings stay untouched only if they are written after the rows.
void tst_Options::failureWhileWritingRowsChangesNothing()
{
    // The database itself refuses the fifth row.
    gDB.Execute(QStringLiteral("CREATE TRIGGER refuseFive BEFORE UPDATE ON tblMailType WHEN NEW.ID = 5 "
                               "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END"));
    const QByteArray settingsBefore = fileBytes(m_settingsFile);
    const QList<TypeRow> rowsBefore = storedTypes();
    const auto typesBefore = gsMessageTypes;
    const ProgramSettings settings = gSettings;
    auto dlg = open();
    for (int i = 1; i <= 8; ++i)
        dlg->txtMessageType[size_t(i)]->setText(QStringLiteral("New %1").arg(i));
    // Would call the tips callback in a save that succeeds, so the empty m_tipsMarks below shows
    // that the failure came first.
    dlg->ProgramOpt[1]->setValue(0);
    dlg->txtNumDays->setText(QStringLiteral("3"));
    dlg->txtFullName->setText(QStringLiteral("Someone"));
    bool reported = false;
    // Stands in for the user closing the error window, without which SaveOptions would not return.
    m_dialogs->answerWindow([&](QDialog &w) {
        reported = w.objectName() == QLatin1String("frmErrorMessage");
        w.accept();
    });
    QVERIFY(!dlg->SaveOptions());
    QVERIFY(reported);
    QVERIFY(m_dialogs->unexpected().isEmpty());
    // Rows 1 to 4 were written before the refusal and are taken back; the
    // settings were never touched.
    QCOMPARE(storedTypes(), rowsBefore);
    QCOMPARE(gsMessageTypes, typesBefore);
    QCOMPARE(fileBytes(m_settingsFile), settingsBefore);
    QCOMPARE(gSettings.DaysToReminder, settings.DaysToReminder);
    QCOMPARE(gSettings.DefaultWebMaster, settings.DefaultWebMaster);
    // The transaction must be closed as well as undone. Left open, it would swallow later writes
    // to the same workspace.
    QCOMPARE(gWorkspace.transactionDepth(), 0);
    QVERIFY(m_tipsMarks.isEmpty());
    QVERIFY(dlg->changed());
}

void tst_Options::defaultsForNewSitesPersist()
{
    auto dlg = open();
    // Quotes and an umlaut here, and a line break in the signature below, are the characters a
    // text settings file could spoil on the way out or back.
    dlg->txtFullName->setText(QStringLiteral("Jörg \"JJ\" Jansen"));
    dlg->txtEmail->setText(QStringLiteral("jj@example.org"));
    dlg->txtSender->setText(QStringLiteral("JJ"));
    dlg->txtSignatureBlock->setText(QStringLiteral("Line one\r\nLine two"));
    dlg->txtHostName->setText(QStringLiteral("smtp.example.org"));
    dlg->txtMailPort->setText(QStringLiteral("587"));
    dlg->txtProxyServer->setText(QStringLiteral("proxy.example.org"));
    dlg->txtHTTPPort->setText(QStringLiteral("8080"));
    dlg->OptBCC[1]->setChecked(true);
    dlg->ProgramOpt[1]->setValue(0);
    dlg->buttonOptions_Click(2);
    QVERIFY(m_dialogs->shown().isEmpty());
    // One call with false, as the tips were on when the dialog opened.
    QCOMPARE(m_tipsMarks, QList<bool>{false});
    // A new site's sheet reads these; they come back from the store as set.
    gSettings = ProgramSettings();
    // The settings were reset to their defaults just before, so each value checked below can only
    // have come from the file.
    LoadProgramSettings();
    QCOMPARE(gSettings.DefaultWebMaster, QStringLiteral("Jörg \"JJ\" Jansen"));
    QCOMPARE(gSettings.DefaultEmail, QStringLiteral("jj@example.org"));
    QCOMPARE(gSettings.DefaultSender, QStringLiteral("JJ"));
    QCOMPARE(gSettings.DefaultSignatureBlock, QStringLiteral("Line one\r\nLine two"));
    QCOMPARE(gSettings.DefaultHostName, QStringLiteral("smtp.example.org"));
    // The mail port is kept as a number but the HTTP port as text, hence the two kinds of
    // comparison.
    QCOMPARE(gSettings.DefaultMailPort, qint16(587));
    QCOMPARE(gSettings.DefaultProxyServer, QStringLiteral("proxy.example.org"));
    QCOMPARE(gSettings.DefaultHTTPPort, QStringLiteral("8080"));
    QCOMPARE(gSettings.BCC, qint16(1));
    QCOMPARE(gSettings.ShowTips, QStringLiteral("No"));
}

void tst_Options::settingThatFailedToLoadIsWrittenWhenSet()
{
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("DaysToReminder"), QStringLiteral("abc"));
    LoadProgramSettings(); // a type mismatch: logged, no box
    QVERIFY(m_dialogs->shown().isEmpty());
    // Not written back at close: the stored text stays for the user to see.
    SaveProgramSettings();
    // The text that failed to load is still in the file, so the save did not replace it with the
    // default held in memory.
    QCOMPARE(stored("DaysToReminder"), QStringLiteral("abc"));
    auto dlg = open();
    // A number set by the user ends that protection, and the key is written again.
    dlg->txtNumDays->setText(QStringLiteral("12"));
    QVERIFY(dlg->SaveOptions());
    QCOMPARE(stored("DaysToReminder"), QStringLiteral("12"));
}

void tst_Options::soundOption()
{
    gSettings.SoundComplete = App::PathOf(QStringLiteral("Musfall.wav"));
    auto dlg = open();
    QVERIFY(dlg->AudioFile[0]->isEnabled());
    // Option 2 turns the sound on and off. Off disables the file box and empties it, while the
    // choose and play buttons stay enabled.
    dlg->ProgramOpt[2]->setValue(0);
    QVERIFY(!dlg->AudioFile[0]->isEnabled());
    QVERIFY(dlg->AudioFile[0]->Text().isEmpty());
    QVERIFY(dlg->buttonOptions[4]->isEnabled() && dlg->buttonOptions[5]->isEnabled());
    // A file chosen while the option is on...
    dlg->ProgramOpt[2]->setValue(1);
    // Plays the path picked in the file dialog that button 4 opens.
    m_dialogs->answerText(QStringLiteral("/chosen/ding.wav"));
    dlg->buttonOptions_Click(4);
    QCOMPARE(dlg->AudioFile[0]->Text(), QStringLiteral("/chosen/ding.wav"));
    QCOMPARE(m_dialogs->shown().last().kind, DialogKind::OpenFile);
    QCOMPARE(m_dialogs->shown().last().title, QStringLiteral("Open Sound File"));
    // ...playing it when it is not there...
    dlg->buttonOptions_Click(5);
    QCOMPARE(m_dialogs->shown().last().title, QStringLiteral("Sound File Not Found"));
    QVERIFY(m_dialogs->shown().last().text.contains(QStringLiteral("/chosen/ding.wav.")));
    // ...and switching off and on again shows the stored one.
    dlg->ProgramOpt[2]->setValue(0);
    // With the option off the box is empty, so the play button asks for a file to be chosen first.
    dlg->buttonOptions_Click(5);
    QCOMPARE(m_dialogs->shown().last().text, QStringLiteral("You must select a sound to play."));
    dlg->ProgramOpt[2]->setValue(1);
    // The file chosen earlier was not saved, so switching on brings back the path in gSettings and
    // not "/chosen/ding.wav".
    QCOMPARE(dlg->AudioFile[0]->Text(), gSettings.SoundComplete);
    dlg->ProgramOpt[2]->setValue(0);
    QVERIFY(dlg->SaveOptions());
    QCOMPARE(stored("PlaySoundComplete"), QStringLiteral("No"));
    // Empty and not "<absent>": switching the sound off writes an empty path over the key.
    QCOMPARE(stored("SoundComplete"), QString());
}

void tst_Options::applyThenCancelAndCloseQuestion()
{
    // Created with plain new because Forms destroys the window after unloading it. A unique_ptr,
    // as open returns, would delete it a second time.
    auto *dlg = new frmOptions(nullptr, [this](bool on) { m_tipsMarks << on; });
    QPointer<frmOptions> guard(dlg);
    Forms::Load(dlg);
    dlg->txtFullName->setText(QStringLiteral("Applied"));
    dlg->buttonOptions_Click(2);
    QVERIFY(!dlg->buttonOptions[2]->isEnabled());
    dlg->txtFullName->setText(QStringLiteral("Discarded"));
    // Closing with changes asks; Yes with no offer keeps the window open.
    for (int i = 1; i <= 8; ++i)
        dlg->chkboxOffer[size_t(i)]->setValue(0);
    // Yes starts a save, the save is refused because no type is an offer, and the refusal makes
    // Unload return false. That gives two boxes: the question and the refusal.
    m_dialogs->answer(vbYes);
    QVERIFY(!Forms::Unload(dlg, vbFormControlMenu));
    QCOMPARE(m_dialogs->shown().size(), 2);
    QCOMPARE(m_dialogs->shown().at(0).text, QStringLiteral("You have made changes without saving.  Do you wish to save them now?"));
    QCOMPARE(m_dialogs->shown().at(0).style, int(vbYesNoCancel + vbQuestion));
    QVERIFY(m_dialogs->shown().at(1).text.startsWith(QStringLiteral("You must have at least one message type")));
    // Cancel at the question keeps it too; Cancel button closes without one.
    m_dialogs->answer(vbCancel);
    QVERIFY(!Forms::Unload(dlg, vbFormControlMenu));
    // Button 1 is Cancel. It closes without asking, so the count stays at three: the question, the
    // refusal and the second question.
    dlg->buttonOptions_Click(1);
    QVERIFY(!Forms::isLoaded(dlg));
    QCOMPARE(m_dialogs->shown().size(), 3);
    // The text applied earlier remains and the later "Discarded" did not reach the store.
    QCOMPARE(stored("DefaultWebMaster"), QStringLiteral("Applied"));
    // Carries out the deferred deletion, after which the guard must be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

void tst_Options::pagesFitTheirText()
{
    // A long title with accented capitals, which need more width and height than the usual titles.
    gsMessageTypes[4] = QStringLiteral("Ünïcødé title with a rather long text of fifty c");
    auto dlg = open();
    dlg->show();
    // Optional: when this variable names a folder, a picture of each page is saved there. The
    // checks run either way.
    const QString shots = qEnvironmentVariable("PW_SHOT_DIR");
    for (int tab = 0; tab < 3; ++tab) {
        dlg->SSTab1->setCurrentIndex(tab);
        // Lets the layout of the new page take effect before its widgets are measured.
        QCoreApplication::processEvents();
        // No caption is cut: every label, check box, option and frame on the
        // page has at least the room its text asks for.
        for (QWidget *w : dlg->SSTab1->widget(tab)->findChildren<QWidget *>()) {
            // Only labels and buttons are measured, the latter including check boxes and options.
            // Hidden widgets may not have been laid out, so they are passed over.
            if (!w->isVisible() || (!qobject_cast<QLabel *>(w) && !qobject_cast<QAbstractButton *>(w)))
                continue;
            // A label that wraps needs enough height for its text at its present width. Anything
            // on one line needs the width it asks for.
            if (auto *l = qobject_cast<QLabel *>(w); l && l->wordWrap())
                QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->text()));
            else
                QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(w->objectName()));
        }
        if (!shots.isEmpty())
            dlg->grab().save(QDir(shots).filePath(QStringLiteral("options-%1.png").arg(tab)));
    }
    // A twip is 1/1440 inch, so 5670 twips is 3.9375 inches, or 378 pixels at 96 dpi. The dialog
    // may grow to fit its text but not become narrower than that.
    QVERIFY(dlg->width() >= vb::twipsToPixels(5670, vb::Screen::logicalDpiX()));
}

QTEST_MAIN(tst_Options)
#include "tst_options.moc"
