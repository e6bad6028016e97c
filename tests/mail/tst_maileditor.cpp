// The template editor through its real window, opened from the main
// window's Tools menu over a fixture database: browsing, editing, the
// questions, the Template menu, tags, printing and spelling.
#include "core/frmResources.h"
#include "core/modPairweave.h"
#include "mail/frmFieldTags.h"
#include "mail/frmMailEditor.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "platform/grid/DataGrid.h"
#include "platform/printer/Printer.h"
#include "platform/runtime/App.h"
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/DateFormats.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/PrinterSetupDialog.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/TextBox.h"
#include "platform/settings/SettingsStore.h"
#include "platform/spell/SpellDialog.h"
#include "platform/spell/Words.h"
#include "platform/system/Help.h"
#include "records/clsMailTemplate.h"
#include "support/PdfText.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace vb;

namespace {

// A file that can't be opened and an empty file both come back as an empty array. A test that
// needs to tell them apart has to ask QFile::exists first, as the lexicon test does.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives null when no form of that name is loaded or when it has another class, so callers check
// the result before using it.
frmMain *mainWindow() { return qobject_cast<frmMain *>(Forms::byName(QStringLiteral("frmMain"))); }

// One row of tblMailMessages. The type counts from 1 while the editor's type list counts from 0,
// so TemplateType index 1 shows the rows whose type is 2.
struct Stored {
    int type = 0;
    QString name, subject, body, attached;
};

// Every stored template, read fresh from the database.
QList<Stored> storedTemplates()
{
    // Going to the table instead of the editor shows what was really stored. Rows stay in
    // recordset order, and the tests lean on that: first() is taken as the fixture's DEFAULT and
    // last() as the newest row.
    QList<Stored> out;
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblMailMessages"));
    // The record count is asked first, so an empty table gives an empty list without a row being
    // read.
    while (rs.RecordCount() > 0 && !rs.Eof()) {
        out.append({rs.value(QStringLiteral("Type")).toInt(), NzText(rs.value(QStringLiteral("Template"))),
                    NzText(rs.value(QStringLiteral("Subject"))), NzText(rs.value(QStringLiteral("Body"))),
                    NzText(rs.value(QStringLiteral("AttachedFile")))});
        rs.MoveNext();
    }
    rs.Close();
    return out;
}
// Keeps the order of the rows, so the result can be compared directly with the entries of the
// template list for the same type.
QStringList namesOfType(int type)
{
    QStringList out;
    for (const Stored &s : storedTemplates())
        if (s.type == type)
            out << s.name;
    return out;
}
QStringList listed(const ComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->ListCount(); ++i)
        out << box->List(i);
    return out;
}

// Save, Undo, Delete, Spelling, Print: toolbar and menu agree, and what they say.
QString states(const frmMailEditor *e)
{
    // A toolbar button and its menu entry that disagree give "!", which matches none of the
    // expected strings and so fails the comparison at that position.
    auto both = [](const QAction *t, const QAction *m) {
        if (t->isEnabled() != m->isEnabled())
            return QStringLiteral("!");
        return t->isEnabled() ? QStringLiteral("1") : QStringLiteral("0");
    };
    // Read the five digits as Save, Undo, Delete, Spelling, Print. A stored template just loaded
    // gives 00111, any edit turns that into 11011 because Delete goes off while changes are open,
    // and an empty new template gives 00000.
    return both(e->Toolbar1Buttons[4], e->submenuTemplate[3]) + both(e->Toolbar1Buttons[7], e->submenuEdit[3])
           + both(e->Toolbar1Buttons[8], e->submenuTemplate[6]) + both(e->Toolbar1Buttons[10], e->submenuEdit[4])
           + both(e->Toolbar1Buttons[11], e->submenuTemplate[8]);
}

// Shared by the close and the switch tests: leaving a changed template either way has to put the
// same question.
const QString kChanges = QStringLiteral("Changes have been made.  Do you wish to save them?");

} // namespace

// Every test runs between init, which builds a private home with a copy of the fixture database,
// and cleanup, which unloads the forms and drops the database. Inside a test, answers are queued
// in m_dialogs in the order the dialogs will appear, and only then is the command triggered.
// Afterwards shown() tells what was asked and pending() whether a queued answer was left over. A
// dialog nobody scripted makes cleanup fail the test.
class tst_MailEditor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensOnceFromTheToolsMenu();
    void browseEditUndoAndStates();
    void pasteMarksChangedFillingDoesNot();
    void attachAndRemove();
    void closeQuestion_data();
    void closeQuestion();
    void switchQuestion_data();
    void switchQuestion();
    void saveNames_data();
    void saveNames();
    void replaceAndSaveAs();
    void abandonedSaveAsKeepsNewMode();
    void failedStoreLeavesTheList();
    void deleteCommands();
    void tagInsertion_data();
    void tagInsertion();
    void tagThroughThePickerKeepsTheCaret();
    void pickerCloseInsertsNothing();
    void refilledBoxesForgetTheirCaret_data();
    void refilledBoxesForgetTheirCaret();
    void printing_data();
    void printing();
    void printedLastModified_data();
    void printedLastModified();
    void printSetupFromTheEditor();
    void spellingThroughTheEditor_data();
    void spellingThroughTheEditor();
    void spellingAddWritesTheUserLexicon();
    void spellingSkipsTagsAddressesAndDigits();
    void screenshots();

private:
    // Starts the program and opens the editor through the menu. Null means that the main window,
    // the editor or its activation failed, so each caller verifies the pointer first.
    frmMailEditor *open();
    // Sends key events instead of setting the text, so the box sees an edit as a user would make
    // it, at its present caret.
    void type(QWidget *box, const QString &text) { QTest::keyClicks(box, text); }
    // Both recorders are created in init and deleted in cleanup, so nothing read from them may be
    // kept by reference beyond a test.
    ScriptedDialogs *m_dialogs = nullptr;
    sys::RecordingHelp *m_help = nullptr;
};

void tst_MailEditor::init()
{
    // The fresh home comes first, because the paths built below with App::PathOf are meant to lie
    // in it.
    testsupport::freshHome();
    QDir().mkpath(App::PathOf(QStringLiteral("Data")));
    const QString db = App::PathOf(QStringLiteral("Data/Tandrel.mdb"));
    QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Data/Tandrel.mdb")), db);
    // QFile::copy carries the permissions over too. A read-only fixture would give a read-only
    // copy, and the tests that store templates need to write to it.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    // The old settings go before the new ones are written, so no value from an earlier test
    // survives.
    QFile::remove(settingsFilePath(App::ProductName()));
    // The first letter picks the value: LastEntry gets a date, ShowTips and AutoBackup get "No".
    for (const char *k : {"LastEntry", "ShowTips", "AutoBackup"})
        SaveSetting(App::ProductName(), QStringLiteral("General"), QString::fromLatin1(k),
                    k[0] == 'L' ? QStringLiteral("2026-12-01 10:00:00") : QStringLiteral("No"));
    // All tests share one process and cleanup leaves gbExiting true, so the flags have to be put
    // back before the program is started again.
    gbExiting = gbRestarting = gbRestartNeeded = gbStopRequested = gbLoading = false;
    gsCurrentSite.clear();
    m_dialogs = new ScriptedDialogs;
    m_help = new sys::RecordingHelp;
    // The two hooks do nothing while a test runs. Cleanup resets them to null, but only after the
    // forms have been unloaded.
    Forms::setQuitHook([] {});
    setEndNowHook([] {});
    // Just the editor's command is filled in. ToolsMenuElement[0] and BigToolBarButtons[8] both
    // lead to it, and it has to be set before Main() builds the window.
    MainCommands c;
    c.mailEditor = &frmMailEditor::load;
    setMainCommands(c);
    setProgramWindows({&frmSplash::showSplash, &frmMain::load, [] {}});
    prn::PrintToPdf(QString());
}

void tst_MailEditor::cleanup()
{
    // Set before any form is unloaded, so the forms see the program as exiting while they close.
    gbExiting = true;
    // A test may end with unsaved text, by design or because a check failed halfway. With Dirty
    // cleared, unloading has no reason to ask about saving, a question for which no answer is
    // queued.
    if (frmMailEditor *e = frmMailEditor::loaded())
        if (e->objTemplate)
            e->objTemplate->Dirty = false;
    for (QWidget *w : Forms::all())
        Forms::Unload(w);
    // Objects released with deleteLater are destroyed by an event that normally waits for the
    // event loop. Sending it here makes them go while the database and the dialog recorder still
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The workspace is closed first, then both global handles are replaced by empty ones, so the
    // next test opens its own copy of the database.
    gWorkspace.Close();
    gDB = dao::Database();
    gWorkspace = dao::Workspace();
    // Copied out because the recorder is deleted next. The check itself stands last: QVERIFY2
    // returns from the function on failure, and anything after it would be skipped and leak into
    // the next test.
    const auto unexpected = m_dialogs->unexpected();
    delete m_help;
    delete m_dialogs;
    Forms::setQuitHook(nullptr);
    setEndNowHook(nullptr);
    setMainCommands({});
    prn::PrintToPdf(QString());
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.value(0).text));
}

frmMailEditor *tst_MailEditor::open()
{
    // Main() builds the windows registered in init. It runs anew for each test, because cleanup
    // unloaded all forms.
    Main();
    frmMain *m = mainWindow();
    if (!m)
        return nullptr;
    m->ToolsMenuElement[0]->trigger();
    frmMailEditor *e = frmMailEditor::loaded();
    if (e) {
        // Pending events are handled and the window has to become active, since several tests
        // depend on which box has the focus, and focus changes reach the boxes only in an active
        // window.
        QCoreApplication::processEvents();
        e->activateWindow();
        if (!QTest::qWaitForWindowActive(e))
            return nullptr;
        // An open popup takes the keyboard input in Qt. Both lists are closed here so that typing
        // and focus changes start from a quiet window.
        e->TemplateType->hidePopup();
        e->TemplateName->hidePopup();
    }
    return e;
}

void tst_MailEditor::opensOnceFromTheToolsMenu()
{
    Main();
    frmMain *m = mainWindow();
    QVERIFY(m);
    // Menu and toolbar each have to offer the editor, as both are used further down.
    QVERIFY(m->ToolsMenuElement[0]->isEnabled());
    QVERIFY(m->BigToolBarButtons[8]->isEnabled());
    m->ToolsMenuElement[0]->trigger();
    frmMailEditor *e = frmMailEditor::loaded();
    QVERIFY(e);
    QVERIFY(e->isVisible());
    QCOMPARE(e->windowTitle(), QStringLiteral("E-mail Templates"));
    QCOMPARE(e->TemplateType->ListCount(), 8);
    QCOMPARE(e->TemplateType->List(0), gsMessageTypes[1]);
    // The first type is chosen, its names listed, none of them selected.
    QCOMPARE(e->TemplateType->ListIndex(), 0);
    // Checked against the database, so the expectation follows the fixture instead of repeating
    // its names.
    QCOMPARE(listed(e->TemplateName), namesOfType(1));
    QCOMPARE(e->TemplateName->ListIndex(), -1);
    // With no name selected the editor is already working on a new template, which is why typing
    // at once in other tests leads to the name prompt on Save.
    QCOMPARE(e->objTemplate->EditMode, QStringLiteral("New"));
    QCOMPARE(states(e), QStringLiteral("00000"));
    // The tag picker exists together with the editor but stays hidden until it is asked for.
    QVERIFY(e->fieldTags && !e->fieldTags->isVisible());
    // Again, from the toolbar too: still the same one editor.
    type(e->tSubject, QStringLiteral("x"));
    // The typed x is the witness here: a form that was reloaded or filled again would have lost
    // it.
    m->ToolsMenuElement[0]->trigger();
    m->BigToolBarButtons[8]->trigger();
    QCOMPARE(frmMailEditor::loaded(), e);
    // loaded() can hand out one pointer only, so a second editor would go unnoticed there.
    // Counting the object names among all forms finds it.
    int editors = 0;
    for (QWidget *w : Forms::all())
        editors += w->objectName() == u"frmMailEditor";
    QCOMPARE(editors, 1);
    QCOMPARE(e->tSubject->text(), QStringLiteral("x"));
}

void tst_MailEditor::browseEditUndoAndStates()
{
    // The test walks one editor through its states, so the steps depend on each other: load,
    // change, undo, empty type, new text, undo again.
    frmMailEditor *e = open();
    QVERIFY(e);
    // The type already chosen: nothing happens.
    e->TemplateType->setListIndex(0);
    QCOMPARE(e->TemplateName->ListIndex(), -1);
    e->TemplateName->setListIndex(0);
    QCOMPARE(e->tSubject->text(), QStringLiteral("Link exchange with [MySiteTitle]"));
    // Text() gives line breaks as \r\n, unlike toPlainText(), which has a single \n. Expected
    // strings have to suit the call they are compared with.
    QVERIFY(e->tBody->Text().startsWith(QStringLiteral("Hello [PartnerName],\r\n\r\n")));
    QCOMPARE(states(e), QStringLiteral("00111"));
    type(e->tSubject, QStringLiteral("!"));
    QCOMPARE(states(e), QStringLiteral("11011"));
    // The same template again: no question while changed.
    e->TemplateName->setListIndex(0);
    QCOMPARE(m_dialogs->shown().size(), 0);
    // Queued before the trigger, because the question is put and answered while the trigger is
    // still running.
    m_dialogs->answer(vbYes);
    e->Toolbar1Buttons[7]->trigger();
    QCOMPARE(m_dialogs->shown().last().text,
             QStringLiteral("This will Undo all changes since your last save.\r\n\r\n Do you wish to Undo all changes?"));
    QCOMPARE(m_dialogs->shown().last().style, vbYesNo + vbQuestion);
    QCOMPARE(e->tSubject->text(), QStringLiteral("Link exchange with [MySiteTitle]"));
    QCOMPARE(states(e), QStringLiteral("00111"));
    // A type without templates begins a new one in the subject box.
    e->TemplateType->setListIndex(3);
    // The fixture has no template of the fourth type, so nothing can be loaded and the editor
    // falls back to a new, unchanged one.
    QCOMPARE(e->TemplateName->ListCount(), 0);
    QVERIFY(e->tSubject->text().isEmpty() && e->tBody->Text().isEmpty());
    QCOMPARE(e->objTemplate->EditMode, QStringLiteral("New"));
    QCOMPARE(states(e), QStringLiteral("00000"));
    type(e->tBody, QStringLiteral("Hi"));
    QCOMPARE(states(e), QStringLiteral("11011"));
    // Undo of a template never stored empties the boxes.
    m_dialogs->answer(vbYes);
    // The menu entry this time, where the step above used the toolbar button, so both ways to Undo
    // are run once.
    e->submenuEdit[3]->trigger();
    QVERIFY(e->tBody->Text().isEmpty());
    QCOMPARE(states(e), QStringLiteral("00000"));
    // Help.
    e->menuHelp->trigger();
    QCOMPARE(m_help->requests().last().context, 101);
}

void tst_MailEditor::pasteMarksChangedFillingDoesNot()
{
    frmMailEditor *e = open();
    QVERIFY(e);
    // Loading fills the same boxes a user types in. Dirty staying false shows that filling is told
    // apart from editing.
    e->TemplateName->setListIndex(0);
    QVERIFY(!e->objTemplate->Dirty);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    // What the box's own context menu runs.
    e->tBody->paste();
    // A paste sends no key events to the box, so a change noticed by its keys alone would be
    // missed here.
    QVERIFY(e->tBody->toPlainText().contains(QStringLiteral("pasted")));
    QVERIFY(e->objTemplate->Dirty);
    QCOMPARE(states(e), QStringLiteral("11011"));
}

void tst_MailEditor::attachAndRemove()
{
    frmMailEditor *e = open();
    QVERIFY(e);
    e->TemplateName->setListIndex(0);
    // Remove with nothing attached changes nothing.
    QVERIFY(!e->RemoveAttachButton->isEnabled());
    e->submenuEdit[1]->trigger();
    QVERIFY(!e->objTemplate->Dirty);
    // The umlaut in the name shows that a path outside ASCII survives the dialog, the label and
    // the database.
    const QString file = testsupport::writeFile(App::PathOf(QStringLiteral("Preis\u00fcbersicht.txt")), QByteArray(2048, 'x'));
    m_dialogs->answerText(file);
    e->AttachButton->click();
    QCOMPARE(m_dialogs->shown().last().title, QStringLiteral("Attach File"));
    QCOMPARE(e->lblFileInfo[0]->text(), file);
    // Only checked for being filled, since the wording of size and date is not what this test is
    // about.
    QVERIFY(!e->lblFileInfo[1]->text().isEmpty() && !e->lblFileInfo[2]->text().isEmpty());
    QVERIFY(e->lblFileLabels[1]->isVisible() && e->lblFileInfo[2]->isVisible());
    QVERIFY(e->RemoveAttachButton->isEnabled());
    QCOMPARE(states(e), QStringLiteral("11011"));
    // The template already has a name, so Save asks nothing and no answer is queued. It also
    // clears Dirty, which lets the end of the test show that removing the file sets it again.
    e->submenuTemplate[3]->trigger();
    QCOMPARE(storedTemplates().first().attached, file);
    // Moved away: the red text, no size or date.
    QFile::remove(file);
    // Called directly, because the file was removed behind the editor's back and the labels would
    // otherwise keep the old size and date.
    e->GetFileInfo();
    QCOMPARE(e->lblFileInfo[1]->text(), QStringLiteral("The above file was not found in the location specified."));
    // lblFileInfo[1] serves twice: it holds the size of a file that exists and the message for one
    // that doesn't. Its caption and the date label therefore have to be hidden in the second case.
    QVERIFY(e->lblFileInfo[1]->isVisible() && !e->lblFileLabels[1]->isVisible() && !e->lblFileInfo[2]->isVisible());
    // Choosing no file changes nothing.
    m_dialogs->answerText(std::nullopt);
    e->submenuEdit[0]->trigger();
    QCOMPARE(e->lblFileInfo[0]->text(), file);
    e->RemoveAttachButton->click();
    QVERIFY(e->lblFileInfo[0]->text().isEmpty() && !e->lblFileLabels[0]->isVisible());
    QVERIFY(e->objTemplate->AttachedFile.isEmpty() && e->objTemplate->Dirty);
    QVERIFY(!e->RemoveAttachButton->isEnabled());
}

// Qt Test calls this first and then runs closeQuestion once for each row, with init and cleanup
// around every run, so the rows can't influence each other.
void tst_MailEditor::closeQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("name"); // the name prompt's answer; "-" for none asked
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("stored");
    // No is the one answer that closes the window and drops the text. Cancel, and Yes followed by
    // an empty name, both leave window and text as they were.
    QTest::newRow("no") << int(vbNo) << "-" << true << false;
    QTest::newRow("cancel") << int(vbCancel) << "-" << false << false;
    QTest::newRow("yes, empty name") << int(vbYes) << "" << false << false;
    QTest::newRow("yes, named") << int(vbYes) << "Kept" << true << true;
}

void tst_MailEditor::closeQuestion()
{
    QFETCH(int, answer);
    QFETCH(QString, name);
    QFETCH(bool, closed);
    QFETCH(bool, stored);
    frmMailEditor *e = open();
    QVERIFY(e);
    type(e->tBody, QStringLiteral("Dear partner"));
    m_dialogs->answer(answer);
    // "-" queues nothing, so a name prompt appearing in that row would count as unexpected. An
    // empty string is a real answer and is queued.
    if (name != u"-")
        m_dialogs->answerText(name);
    e->submenuTemplate[11]->trigger();
    // first() and not last(), since in the rows with Yes the name prompt follows the question.
    QCOMPARE(m_dialogs->shown().first().text, kChanges);
    QCOMPARE(m_dialogs->shown().first().style, vbYesNoCancel + vbQuestion);
    QCOMPARE(frmMailEditor::loaded() == nullptr, closed);
    QCOMPARE(namesOfType(1).contains(QStringLiteral("Kept")), stored);
    // The editor may be touched only if it is still open. After a successful close the pointer e
    // is no longer valid.
    if (!closed) {
        QCOMPARE(e->tBody->Text(), QStringLiteral("Dear partner"));
        QVERIFY(e->objTemplate->Dirty);
    }
}

void tst_MailEditor::switchQuestion_data()
{
    QTest::addColumn<bool>("byType"); // switch the type, else the template
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("switched");
    // Four answers for each of the two ways to leave a template make eight rows, each named after
    // its way and answer.
    for (bool byType : {true, false}) {
        const char *what = byType ? "type" : "template";
        QTest::addRow("%s: cancel", what) << byType << int(vbCancel) << "-" << false;
        QTest::addRow("%s: no", what) << byType << int(vbNo) << "-" << true;
        QTest::addRow("%s: yes, empty name", what) << byType << int(vbYes) << "" << false;
        // The quotes in the name have to reach the table unchanged, although the store happens in
        // the middle of a switch.
        QTest::addRow("%s: yes, named", what) << byType << int(vbYes) << "Before \"switch\"" << true;
    }
}

void tst_MailEditor::switchQuestion()
{
    QFETCH(bool, byType);
    QFETCH(int, answer);
    QFETCH(QString, name);
    QFETCH(bool, switched);
    frmMailEditor *e = open();
    QVERIFY(e);
    // The count before the edit is the yardstick: one more row after a named save, the same number
    // in the other rows.
    const QList<Stored> before = storedTemplates();
    type(e->tSubject, QStringLiteral("Unsaved subject"));
    m_dialogs->answer(answer);
    if (name != u"-")
        m_dialogs->answerText(name);
    // Index 2 is the third type. In the other case the switch goes from the unnamed new template
    // to the first stored one, DEFAULT.
    if (byType)
        e->TemplateType->setListIndex(2);
    else
        e->TemplateName->setListIndex(0);
    QCOMPARE(m_dialogs->shown().first().text, kChanges);
    // Zero proves that the name prompt really came in the rows that queued an answer for it.
    QCOMPARE(m_dialogs->pending(), 0);
    if (name != u"-" && !name.isEmpty()) {
        // Stored under the name asked for, in the type it was written in.
        QCOMPARE(storedTemplates().size(), before.size() + 1);
        // Type 1 is where the text was written. Storing it only after the list had moved on would
        // give type 3 when the type is switched.
        QCOMPARE(storedTemplates().last().type, 1);
        QCOMPARE(storedTemplates().last().name, name);
        QCOMPARE(storedTemplates().last().subject, QStringLiteral("Unsaved subject"));
    } else {
        // Nothing is ever stored without a name.
        QCOMPARE(storedTemplates().size(), before.size());
    }
    if (switched) {
        QCOMPARE(byType ? e->TemplateType->ListIndex() : e->TemplateName->ListIndex(), byType ? 2 : 0);
        QVERIFY(!e->objTemplate->Dirty);
        if (!byType)
            QCOMPARE(e->tSubject->text(), QStringLiteral("Link exchange with [MySiteTitle]"));
    } else {
        // A refused switch has to put the lists back as well: type index 0 and no name selected,
        // matching the text still in the boxes.
        QCOMPARE(e->TemplateType->ListIndex(), 0);
        QCOMPARE(e->TemplateName->ListIndex(), -1);
        QCOMPARE(e->tSubject->text(), QStringLiteral("Unsaved subject"));
        QVERIFY(e->objTemplate->Dirty);
    }
}

void tst_MailEditor::saveNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    // 50 characters are the most a name keeps. The 51-character row ends in X, so exactly the X
    // must be missing after the save; fifty letters n are left.
    const QString fifty = QString(50, u'n');
    QTest::newRow("quotes") << "Say \"Hi\" & 'bye'" << "Say \"Hi\" & 'bye'";
    QTest::newRow("50 characters") << fifty << fifty;
    QTest::newRow("51 characters") << fifty + u'X' << fifty;
    QTest::newRow("non-ASCII") << QStringLiteral("Grüße – Ελληνικά 日本") << QStringLiteral("Grüße – Ελληνικά 日本");
}

void tst_MailEditor::saveNames()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    frmMailEditor *e = open();
    QVERIFY(e);
    // The second type has no template in the fixture, so the list afterwards must consist of the
    // new name alone.
    e->TemplateType->setListIndex(1);
    type(e->tSubject, QStringLiteral("S"));
    type(e->tBody, QStringLiteral("B"));
    m_dialogs->answerText(name);
    e->Toolbar1Buttons[4]->trigger();
    QCOMPARE(m_dialogs->shown().last().text, QStringLiteral("Enter a name for this new template:"));
    QCOMPARE(m_dialogs->shown().last().title, QStringLiteral("New E-Mail Template"));
    QCOMPARE(namesOfType(2), QStringList{stored});
    // After the first save the new template is selected in the list, and its states are those of a
    // stored one, with Delete available.
    QCOMPARE(e->TemplateName->ListIndex(), 0);
    QCOMPARE(states(e), QStringLiteral("00111"));
    // The stored template comes back through the list.
    e->TemplateType->setListIndex(0);
    // No name is picked after this switch, so the subject checked below can only come from the
    // type switch loading the type's one template.
    e->TemplateType->setListIndex(1);
    QCOMPARE(listed(e->TemplateName), QStringList{stored});
    QCOMPARE(e->tSubject->text(), QStringLiteral("S"));
}

void tst_MailEditor::replaceAndSaveAs()
{
    frmMailEditor *e = open();
    QVERIFY(e);
    e->TemplateName->setListIndex(0);
    // The list keeps the key of the stored row with each entry. DEFAULT's key is compared again at
    // the end, after two saves under other names.
    const qint32 defaultId = e->TemplateName->ItemData(0);
    // Save As a new name: the copy is shown, the original stays.
    type(e->tSubject, QStringLiteral(" v2"));
    m_dialogs->answerText(QStringLiteral("Copy one"));
    e->Toolbar1Buttons[5]->trigger();
    QCOMPARE(m_dialogs->shown().last().title, QStringLiteral("Save E-Mail Template As"));
    // Save As offers the current name as a start, unlike the prompt for a template that has none
    // yet.
    QCOMPARE(m_dialogs->shown().last().value, QStringLiteral("DEFAULT"));
    QCOMPARE(listed(e->TemplateName), (QStringList{QStringLiteral("DEFAULT"), QStringLiteral("Copy one")}));
    QCOMPARE(e->TemplateName->ListIndex(), 1);
    // The edit was made while DEFAULT was shown, yet its row must still hold the old subject: "
    // v2" belongs to the copy alone.
    QCOMPARE(storedTemplates().first().subject, QStringLiteral("Link exchange with [MySiteTitle]"));
    QCOMPARE(storedTemplates().last().subject, QStringLiteral("Link exchange with [MySiteTitle] v2"));
    // A new template saved under a taken name, other case: No asks again
    // with the refused name, Yes replaces keeping the key and the one entry.
    e->submenuTemplate[0]->trigger();
    // The New command leaves the type list dropped down, so it is closed before the test goes on.
    e->TemplateType->hidePopup();
    e->TemplateType->setListIndex(0);
    type(e->tBody, QStringLiteral("Replacement"));
    // Starts the record afresh, so that positions 0 to 3 below are the dialogs of this one save.
    m_dialogs->clear();
    // The queue follows the dialogs: name, replace question refused, name again, replace question
    // accepted.
    m_dialogs->answerText(QStringLiteral("copy ONE"));
    m_dialogs->answer(vbNo);
    m_dialogs->answerText(QStringLiteral("copy ONE"));
    m_dialogs->answer(vbYes);
    e->submenuTemplate[3]->trigger();
    QCOMPARE(m_dialogs->shown().size(), 4);
    QCOMPARE(m_dialogs->shown()[1].text, QStringLiteral("This template name already exists.\r\nDo you want to replace it?"));
    // The second prompt starts with the name just refused, so that it can be corrected instead of
    // typed again.
    QCOMPARE(m_dialogs->shown()[2].value, QStringLiteral("copy ONE"));
    // "copy ONE" was found to be the same name as "Copy one". The entry keeps its first spelling
    // and no third one appears.
    QCOMPARE(listed(e->TemplateName), (QStringList{QStringLiteral("DEFAULT"), QStringLiteral("Copy one")}));
    QCOMPARE(e->TemplateName->ListIndex(), 1);
    QCOMPARE(storedTemplates().size(), 2);
    QCOMPARE(storedTemplates().last().body, QStringLiteral("Replacement"));
    QCOMPARE(storedTemplates().first().subject, QStringLiteral("Link exchange with [MySiteTitle]"));
    QCOMPARE(e->TemplateName->ItemData(0), defaultId);
}

void tst_MailEditor::abandonedSaveAsKeepsNewMode()
{
    frmMailEditor *e = open();
    QVERIFY(e);
    // Typed with no template selected, so there is no row yet that a plain Save could write to.
    type(e->tBody, QStringLiteral("Draft"));
    m_dialogs->answerText(QString());
    // Save As gets an empty name and gives up. If the mode had already moved away from New, the
    // Save below would not ask for a name.
    e->submenuTemplate[4]->trigger();
    QCOMPARE(e->objTemplate->EditMode, QStringLiteral("New"));
    // So Save still asks for a name and stores a new template.
    m_dialogs->answerText(QStringLiteral("Draft one"));
    e->submenuTemplate[3]->trigger();
    QCOMPARE(m_dialogs->shown().last().title, QStringLiteral("New E-Mail Template"));
    QCOMPARE(namesOfType(1), (QStringList{QStringLiteral("DEFAULT"), QStringLiteral("Draft one")}));
    // DEFAULT's body still begins with Hello, so the draft did not end up in an existing row.
    QCOMPARE(storedTemplates().first().body.left(5), QStringLiteral("Hello"));
}

void tst_MailEditor::failedStoreLeavesTheList()
{
    frmMailEditor *e = open();
    QVERIFY(e);
    type(e->tBody, QStringLiteral("Lost?"));
    // Renaming the table makes each access to it fail, while the connection and the open editor
    // stay as they are.
    gDB.Execute(QStringLiteral("ALTER TABLE tblMailMessages RENAME TO tblAway"));
    m_dialogs->answerText(QStringLiteral("Never listed"));
    // The name lookup and the store both report the missing table.
    m_dialogs->answerWindow([](QDialog &w) { w.accept(); });
    // Two windows are scripted because two calls fail. Should one of them fail silently, the
    // pending check would find an answer left over.
    m_dialogs->answerWindow([](QDialog &w) { w.accept(); });
    e->submenuTemplate[3]->trigger();
    // Renamed back before the checks, since a failed check returns at once and would leave the
    // table under its other name.
    gDB.Execute(QStringLiteral("ALTER TABLE tblAway RENAME TO tblMailMessages"));
    QCOMPARE(m_dialogs->pending(), 0);
    QCOMPARE(listed(e->TemplateName), QStringList{QStringLiteral("DEFAULT")});
    // The editor must look as it did before the attempt: no entry for the name, nothing selected,
    // the text still there and still marked as changed.
    QCOMPARE(e->TemplateName->ListIndex(), -1);
    QVERIFY(e->objTemplate->Dirty);
    QCOMPARE(e->tBody->Text(), QStringLiteral("Lost?"));
}

void tst_MailEditor::deleteCommands()
{
    frmMailEditor *e = open();
    QVERIFY(e);
    // The default template, in any case and with trailing blanks, stays.
    auto storeAs = [&](const QString &name, const QString &subject) {
        e->submenuTemplate[0]->trigger();
        e->TemplateType->hidePopup();
        type(e->tSubject, subject);
        m_dialogs->answerText(name);
        e->submenuTemplate[3]->trigger();
    };
    // None of these names brings up the replace question, so the blanks make them different from
    // DEFAULT when storing, even though the delete command still takes "default  " for the default
    // template.
    storeAs(QStringLiteral("default  "), QStringLiteral("one"));
    storeAs(QStringLiteral(" Default"), QStringLiteral("two"));
    storeAs(QStringLiteral("Third"), QStringLiteral("three"));
    QCOMPARE(listed(e->TemplateName).size(), 4);
    // Entry 0 is DEFAULT and entry 1 is "default  " with its trailing blanks. Each must end in one
    // message and no question.
    for (int i : {0, 1}) {
        e->TemplateName->setListIndex(i);
        m_dialogs->clear();
        m_dialogs->answer(vbOK);
        e->submenuTemplate[6]->trigger();
        QCOMPARE(m_dialogs->shown().size(), 1);
        QCOMPARE(m_dialogs->shown().first().text, QStringLiteral("You cannot delete the Default template."));
        QCOMPARE(m_dialogs->shown().first().style, int(vbCritical));
    }
    // A leading blank is no default; No keeps it.
    e->TemplateName->setListIndex(2);
    // Refused first, accepted second: the unchanged count after No shows that the question comes
    // before anything is removed.
    m_dialogs->answer(vbNo);
    e->Toolbar1Buttons[8]->trigger();
    QCOMPARE(m_dialogs->shown().last().text, QStringLiteral("Are you sure you wish to delete this e-mail template?"));
    QCOMPARE(listed(e->TemplateName).size(), 4);
    // The third entry goes: the second is selected and loaded.
    m_dialogs->answer(vbYes);
    e->Toolbar1Buttons[8]->trigger();
    QCOMPARE(listed(e->TemplateName),
             (QStringList{QStringLiteral("DEFAULT"), QStringLiteral("default  "), QStringLiteral("Third")}));
    // Index 1 is the entry in front of the deleted one. Its subject "one" in the box proves that
    // the template was loaded and not merely highlighted.
    QCOMPARE(e->TemplateName->ListIndex(), 1);
    QCOMPARE(e->tSubject->text(), QStringLiteral("one"));
    QCOMPARE(namesOfType(1).size(), 3);
    // The only template of a type: list, boxes and attachment emptied.
    e->TemplateType->setListIndex(4);
    type(e->tSubject, QStringLiteral("only"));
    m_dialogs->answerText(QStringLiteral("Only"));
    e->submenuTemplate[3]->trigger();
    m_dialogs->answer(vbYes);
    e->submenuTemplate[6]->trigger();
    QCOMPARE(e->TemplateName->ListCount(), 0);
    QVERIFY(e->tSubject->text().isEmpty() && e->lblFileInfo[0]->text().isEmpty());
    QCOMPARE(namesOfType(5).size(), 0);
    QCOMPARE(states(e), QStringLiteral("00000"));
}

void tst_MailEditor::tagInsertion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("caretAfter");
    const QString t = QStringLiteral("[T]");
    // At the very start of the text no blank goes in front of the tag, just one behind it. The
    // caret ends at 3, right after "[T]" and before that blank.
    QTest::newRow("empty, at start") << "" << 0 << 0 << "[T] " << 3;
    QTest::newRow("at start of text") << "Hello" << 0 << 0 << "[T] Hello" << 3;
    // A blank is added on the left because a word touches the caret: 5 for "Hello", 1 for the
    // blank and 3 for the tag make 9, right behind the bracket. The blank before "world" is used
    // and not doubled.
    QTest::newRow("after a word") << "Hello world" << 5 << 0 << "Hello [T] world" << 9;
    QTest::newRow("at the end") << "Hello" << 5 << 0 << "Hello [T] " << 9;
    // A line break on the left counts like the start of the text, so no blank is put there. "Hi"
    // with its break is 3, tag and blank add 4, and the caret stands at 7 in front of "there".
    QTest::newRow("start of a line") << "Hi\nthere" << 3 << 0 << "Hi\n[T] there" << 7;
    // The selected word is replaced and the blanks around it are kept single: 6 characters before
    // it plus 3 for the tag give 9.
    QTest::newRow("over a selection") << "Hello big world" << 6 << 3 << "Hello [T] world" << 9;
    QTest::newRow("selection at start") << "big world" << 0 << 3 << "[T] world" << 3;
    // The three blanks shrink to one on each side of the tag. The caret lands at 8, directly in
    // front of "two".
    QTest::newRow("blanks both sides") << "one   two" << 4 << 0 << "one [T] two" << 8;
}

void tst_MailEditor::tagInsertion()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, selected);
    QFETCH(QString, result);
    QFETCH(int, caretAfter);
    // insertTag is static and works on plain values, so its rules can be tested here without
    // opening a window.
    const auto in = frmMailEditor::insertTag(text, caret, selected, QStringLiteral("[T]"));
    QCOMPARE(in.text, result);
    QCOMPARE(in.caret, caretAfter);
}

void tst_MailEditor::tagThroughThePickerKeepsTheCaret()
{
    // Subject and body are different kinds of widgets with their own ways to report caret and
    // selection, so the whole path is run once for each.
    for (bool subject : {true, false}) {
        frmMailEditor *e = open();
        QVERIFY(e);
        QCOMPARE(e->fieldTags->FieldTagGrid->rowCount() > 0, true);
        QWidget *box = subject ? static_cast<QWidget *>(e->tSubject) : static_cast<QWidget *>(e->tBody);
        box->setFocus();
        type(box, QStringLiteral("Dear big friend"));
        // Select "big", then leave the box for the picker's button.
        if (subject) {
            // "Dear " takes 5 characters and "big" the next 3, so positions 5 to 8 are selected in
            // either box.
            e->tSubject->setSelection(5, 3);
        } else {
            QTextCursor c = e->tBody->textCursor();
            c.setPosition(5);
            c.setPosition(8, QTextCursor::KeepAnchor);
            e->tBody->setTextCursor(c);
        }
        // This is what a click on the button does to the focus. By the time the picker opens the
        // box has lost it, so the editor has to remember which box was left.
        e->FieldTagButton->setFocus();
        QApplication::processEvents();
        QString shownTitle;
        // Runs once the picker is open, while the click below is still waiting for it to close.
        // That is why the title is captured here and compared only afterwards.
        m_dialogs->answerWindow([&](QDialog &w) {
            auto *p = qobject_cast<frmFieldTags *>(&w);
            shownTitle = p->windowTitle();
            // First row plus four steps is the fifth one, where this test expects the tag
            // [MyName].
            p->FieldTagGrid->moveFirst();
            for (int i = 0; i < 4; ++i)
                p->FieldTagGrid->moveNext();
            p->TagButton[0]->click();
        });
        e->FieldTagButton->click();
        QCOMPARE(shownTitle, QStringLiteral("Field Tags"));
        const QString got = subject ? e->tSubject->text() : e->tBody->toPlainText();
        QCOMPARE(got, QStringLiteral("Dear [MyName] friend"));
        // "[MyName]" has 8 characters and begins at 5, so the caret belongs at 13, right behind
        // the tag.
        QCOMPARE(subject ? e->tSubject->cursorPosition() : e->tBody->textCursor().position(), 5 + 8);
        // The remembered box is used up by the insertion. A later one must not go to a place noted
        // for this one.
        QVERIFY(!e->LastTextBox);
        QCOMPARE(states(e), QStringLiteral("11011"));
        // The second round needs a program started anew, so the fixture is taken down and set up
        // by hand. The last init is matched by the cleanup that Qt Test runs after the function.
        cleanup();
        init();
    }
}

void tst_MailEditor::pickerCloseInsertsNothing()
{
    frmMailEditor *e = open();
    QVERIFY(e);
    e->TemplateName->setListIndex(0);
    const QString body = e->tBody->Text();
    m_dialogs->answerWindow([](QDialog &w) {
        auto *p = qobject_cast<frmFieldTags *>(&w);
        // A row is chosen on purpose: closing with TagButton[1] must insert nothing even though a
        // tag is selected.
        p->FieldTagGrid->setRow(1);
        p->TagButton[1]->click();
    });
    e->FieldTagButton->click();
    QCOMPARE(e->tBody->Text(), body);
    QVERIFY(!e->objTemplate->Dirty);
    // No box had the focus: the tag goes into the body at its caret.
    m_dialogs->answerWindow([](QDialog &w) {
        auto *p = qobject_cast<frmFieldTags *>(&w);
        p->FieldTagGrid->setRow(0);
        // A double click on the row does the same as the insert button, TagButton[0].
        p->FieldTagGrid->dblClick();
    });
    e->FieldTagButton->click();
    // After loading, the body's caret is at the start, so the tag comes first, followed by the one
    // blank that separates it from Hello.
    QVERIFY(e->tBody->Text().startsWith(QStringLiteral("[MySiteTitle] Hello")));
}

void tst_MailEditor::refilledBoxesForgetTheirCaret_data()
{
    QTest::addColumn<QString>("refill");
    // Each name selects a branch in the test below. "spelling check" has no comparison of its own
    // there and is handled by the final else.
    for (const char *r : {"another template", "another type", "New and back", "Undo", "spelling check"})
        QTest::newRow(r) << QString::fromLatin1(r);
}

// "Link" selected in the subject, the box left, the boxes filled again:
// the insertion goes where the refilled box has its caret, and no text of
// the template is lost.
void tst_MailEditor::refilledBoxesForgetTheirCaret()
{
    QFETCH(QString, refill);
    frmMailEditor *e = open();
    QVERIFY(e);
    // A second template of the first type, and one of the second type.
    gDB.Execute(QStringLiteral("INSERT INTO tblMailMessages (Type, Template, Subject, Body) "
                               "VALUES (1, 'Other', 'Other subject', 'Other body'), (2, 'Second', 'Second', 'Second')"));
    // The rows were inserted past the editor. Leaving the type and coming back makes it read the
    // list again.
    e->TemplateType->setListIndex(1);
    e->TemplateType->setListIndex(0);
    // Looked up by name, so the test does not depend on the order in which the list shows the two
    // templates.
    const int def = int(listed(e->TemplateName).indexOf(QStringLiteral("DEFAULT")));
    const int other = int(listed(e->TemplateName).indexOf(QStringLiteral("Other")));
    QVERIFY(def >= 0 && other >= 0);
    e->TemplateName->setListIndex(def);
    const QString subject = QStringLiteral("Link exchange with [MySiteTitle]");
    QCOMPARE(e->tSubject->text(), subject);
    // Undo needs something to undo. The change goes into the body, so the subject is the same text
    // before and after.
    if (refill == QLatin1String("Undo")) {
        e->tBody->setFocus();
        type(e->tBody, QStringLiteral("changed "));
    }
    e->tSubject->setFocus();
    e->tSubject->setSelection(0, 4);
    // Taking the focus away from the subject is what makes the editor remember it. The comparison
    // below makes sure of that before the boxes are refilled.
    e->TemplateName->setFocus();
    QApplication::processEvents();
    QCOMPARE(e->LastTextBox.data(), static_cast<QWidget *>(e->tSubject));

    if (refill == QLatin1String("another template")) {
        e->TemplateName->setListIndex(other);
        // Ends on the same template as before, so a position remembered from the first visit would
        // still fit the text and go unnoticed without the insertion below.
        e->TemplateName->setListIndex(def);
    } else if (refill == QLatin1String("another type")) {
        e->TemplateType->setListIndex(1);
        e->TemplateType->setListIndex(0);
        e->TemplateName->setListIndex(def);
    } else if (refill == QLatin1String("New and back")) {
        e->submenuTemplate[0]->trigger();
        QApplication::processEvents();
        e->TemplateType->hidePopup();
        e->TemplateName->setListIndex(def);
    } else if (refill == QLatin1String("Undo")) {
        m_dialogs->answer(vbYes);
        e->submenuEdit[3]->trigger();
    } else {
        // The fixture's text has no word to question, so the closing message is the only dialog in
        // this branch.
        m_dialogs->answer(vbOK);
        e->submenuEdit[4]->trigger();
        QCOMPARE(m_dialogs->shown().last().text, QStringLiteral("Spell checking complete."));
    }
    QCOMPARE(e->tSubject->text(), subject);
    QVERIFY(!e->objTemplate->Dirty);
    // With a selection Qt's cursorPosition may be its end, while insertTag wants its beginning
    // together with the length.
    const int caret = e->tSubject->hasSelectedText() ? e->tSubject->selectionStart() : e->tSubject->cursorPosition();
    const int selected = int(e->tSubject->selectedText().size());

    m_dialogs->answerWindow([](QDialog &w) {
        auto *p = qobject_cast<frmFieldTags *>(&w);
        p->FieldTagGrid->moveFirst();
        for (int i = 0; i < 4; ++i)
            p->FieldTagGrid->moveNext();
        p->TagButton[0]->click();
    });
    e->FieldTagButton->click();
    // The expected text is worked out from where the box says its caret is now, with the same
    // function the editor uses.
    QCOMPARE(e->tSubject->text(), frmMailEditor::insertTag(subject, caret, selected, QStringLiteral("[MyName]")).text);
    // With the old selection 0 to 4 still in use, "Link" would be replaced and the result would
    // begin "[MyName] exchange with". The complete old subject has to be found instead.
    QVERIFY2(e->tSubject->text().contains(subject), qPrintable(e->tSubject->text()));
}

void tst_MailEditor::printing_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("bodyLines");
    QTest::addColumn<int>("pages");
    // Ten words of 6 characters and twenty of 7, blanks included, make 199 once trimmed. At 80 to
    // a line that takes three lines, and "short" adds the fourth.
    QString longLine;
    for (int i = 0; i < 30; ++i)
        longLine += QStringLiteral("word%1 ").arg(i);
    QString manyLines;
    // Ninety numbered lines and "Last" make 91, more than one page holds. The distinct last word
    // shows that the end of the text arrived on the second page.
    for (int i = 1; i <= 90; ++i)
        manyLines += QStringLiteral("Line%1\r\n").arg(i);
    manyLines += QStringLiteral("Last");
    QTest::newRow("empty body") << "" << 1 << 1;
    QTest::newRow("lines over 80 characters") << longLine.trimmed() + QStringLiteral("\r\nshort") << 4 << 1;
    QTest::newRow("longer than a page") << manyLines << 91 << 2;
}

void tst_MailEditor::printing()
{
    QFETCH(QString, body);
    QFETCH(int, bodyLines);
    QFETCH(int, pages);
    frmMailEditor *e = open();
    QVERIFY(e);
    e->TemplateType->setListIndex(2);
    type(e->tSubject, QStringLiteral("Printed subject"));
    e->tBody->setText(body);
    m_dialogs->answerText(QStringLiteral("Print me"));
    e->submenuTemplate[3]->trigger();
    // Away and back, so the template printed is one read from the database and not what is left
    // from typing it.
    e->TemplateType->setListIndex(0);
    e->TemplateType->setListIndex(2);
    // Edits after the store are not printed.
    type(e->tSubject, QStringLiteral(" unsaved"));
    const QString pdf = QDir(testsupport::freshDir(QStringLiteral("pdf"))).filePath(QStringLiteral("t.pdf"));
    prn::PrintToPdf(pdf);
    e->Toolbar1Buttons[11]->trigger();
    // The pointer must be back to normal when printing is over.
    QCOMPARE(vb::Screen::mousePointer(), int(vbDefault));
    const pdftext::Document d = pdftext::read(pdf);
    QVERIFY(d.ok);
    QCOMPARE(d.pages(), pages);
    // Pages count from 1 here, lines from 0. The first page opens with three header lines, which
    // the count of body lines below leaves out.
    const QStringList lines = d.lines(1);
    QCOMPARE(lines.value(0), QStringLiteral("Template Name: Print me"));
    QVERIFY(lines.value(1).startsWith(QStringLiteral("Last Modified: ")));
    QCOMPARE(lines.value(2), QStringLiteral("Subject: Printed subject"));
    const pdftext::Word *label = d.find(QStringLiteral("Subject:"));
    const pdftext::Word *value = d.find(QStringLiteral("Printed"));
    QVERIFY(label && value);
    // The label and its value are printed separately, so a small difference in height is allowed
    // as long as they stand on one line.
    QVERIFY(qAbs(label->yMin - value->yMin) < 20);
    // A quarter inch being 360, there are 1440 units to the inch. The value column thus starts 2
    // inches from the origin, with a tolerance of 60 units.
    QVERIFY(qAbs(value->xMin - (2880 + 360)) < 60); // the surface's origin is a quarter inch in
    QVERIFY(!d.find(QStringLiteral("unsaved")));
    // Body lines at the left margin, each at most 80 characters.
    int printedBody = 0;
    for (int p = 1; p <= d.pages(); ++p) {
        const QStringList ls = d.lines(p);
        // Page 1 gives up its three header lines, later pages count in full because no header is
        // repeated there.
        printedBody += int(ls.size()) - (p == 1 ? 3 : 0);
        for (const QString &l : ls.mid(p == 1 ? 3 : 0))
            QVERIFY2(l.size() <= 80, qPrintable(l));
    }
    // An empty line prints nothing pdftotext can see.
    QCOMPARE(printedBody, body.isEmpty() ? 0 : bodyLines);
    if (pages > 1)
        QCOMPARE(d.lines(pages).last(), QStringLiteral("Last"));
}

void tst_MailEditor::printedLastModified_data()
{
    QTest::addColumn<bool>("existing"); // DEFAULT, last stored long ago; else a new template
    QTest::addColumn<bool>("store");
    // The middle row is the telling one: a template with an old date must show today's after being
    // stored again, not the date it was loaded with.
    QTest::newRow("new, just stored") << false << true;
    QTest::newRow("stored again") << true << true;
    QTest::newRow("never stored") << false << false;
}

// Printed straight after the Save, without loading the template again.
void tst_MailEditor::printedLastModified()
{
    QFETCH(bool, existing);
    QFETCH(bool, store);
    frmMailEditor *e = open();
    QVERIFY(e);
    if (existing) {
        e->TemplateName->setListIndex(0);
        e->tSubject->setFocus();
        type(e->tSubject, QStringLiteral(" again"));
    } else {
        e->TemplateType->setListIndex(2);
        type(e->tSubject, QStringLiteral("Fresh subject"));
        // A name is asked for only when a new template is stored. DEFAULT is saved without a
        // prompt, and the unstored row never gets that far.
        if (store)
            m_dialogs->answerText(QStringLiteral("Fresh"));
    }
    if (store) {
        e->submenuTemplate[3]->trigger();
        QVERIFY(!e->objTemplate->Dirty);
    }
    const QString pdf = QDir(testsupport::freshDir(QStringLiteral("pdf"))).filePath(QStringLiteral("t.pdf"));
    prn::PrintToPdf(pdf);
    e->Toolbar1Buttons[11]->trigger();
    const pdftext::Document d = pdftext::read(pdf);
    QVERIFY(d.ok);
    // Formatted by the program's own function, so the expectation follows the same date settings
    // as the printout.
    const QString date = FormatDate(QDateTime::currentDateTime(), QStringLiteral("Long Date"));
    // A template that was never stored has no date, and the label is printed by itself.
    QCOMPARE(d.lines(1).value(1), store ? QStringLiteral("Last Modified: ") + date : QStringLiteral("Last Modified:"));
}

// Template > Print Setup: the set-up form with the editor's help topic;
// the choice serves the next printout.
void tst_MailEditor::printSetupFromTheEditor()
{
    frmMailEditor *e = open();
    QVERIFY(e);
    const QString pdf = QDir(testsupport::freshDir(QStringLiteral("pdf"))).filePath(QStringLiteral("t.pdf"));
    // The target is set before the set-up form opens, and the same setting then serves the
    // printout at the end.
    prn::PrintToPdf(pdf);
    QVERIFY(e->submenuTemplate[9]->isEnabled());
    QString title;
    m_dialogs->answerWindow([&](QDialog &dlg) {
        auto *form = qobject_cast<PrinterSetupDialog *>(&dlg);
        // A failed QVERIFY in here leaves just this function, not the test. The title then stays
        // empty, and the comparison after the trigger reports it.
        QVERIFY(form);
        title = form->windowTitle();
        form->cmdHelp->click();
        form->optLandscape->setChecked(true);
        form->cmdOK->click();
    });
    e->submenuTemplate[9]->trigger();
    QCOMPARE(title, QStringLiteral("Print Setup"));
    // One request, from the Help button on the form. Opening the form must not ask for help by
    // itself.
    QCOMPARE(m_help->requests().size(), 1);
    QCOMPARE(m_help->requests()[0].context, 109);
    e->TemplateName->setListIndex(0);
    e->Toolbar1Buttons[11]->trigger();
    const pdftext::Document d = pdftext::read(pdf);
    QVERIFY(d.ok);
    // A page wider than high shows that the landscape choice outlived the form and reached the
    // next printout.
    QVERIFY(d.pageWidths[0] > d.pageHeights[0]);
}

void tst_MailEditor::spellingThroughTheEditor_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("script"); // per dialog: c=Change to "fix", a=Change All to "the", x=Cancel
    QTest::addColumn<QString>("subjectAfter");
    QTest::addColumn<QString>("bodyAfter");
    QTest::addColumn<bool>("dirty");
    QTest::newRow("subject only") << "Helo [MySiteTitle]" << "Good day" << "c" << "fix [MySiteTitle]" << "Good day" << true;
    // The odd spellings sit in a web address, a mail address and a tag, and "2nd" has a digit. The
    // script is empty, so a single window for one of them would fail the row.
    QTest::newRow("no change") << "Good day" << "Visit www.exmple.com or mail me@exmple.com, 2nd [PartnrName]" << ""
                               << "Good day" << "Visit www.exmple.com or mail me@exmple.com, 2nd [PartnrName]" << false;
    // One step is enough for two wrong words: after Change All the second "teh" must not be
    // offered again.
    QTest::newRow("change all") << "Hello" << "teh cat and teh dog" << "a" << "Hello" << "the cat and the dog" << true;
    // Cancel changes no text and does not mark the template, yet the closing message still
    // appears.
    QTest::newRow("cancel") << "Hello" << "Zorblat here" << "x" << "Hello" << "Zorblat here" << false;
}

void tst_MailEditor::spellingThroughTheEditor()
{
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, script);
    QFETCH(QString, subjectAfter);
    QFETCH(QString, bodyAfter);
    QFETCH(bool, dirty);
    frmMailEditor *e = open();
    QVERIFY(e);
    e->TemplateType->setListIndex(5);
    e->tSubject->setText(subject);
    e->tBody->setText(body);
    m_dialogs->answerText(QStringLiteral("Spelled"));
    // Stored before the check, so that Dirty afterwards tells about the spelling changes alone.
    e->submenuTemplate[3]->trigger();
    QVERIFY(!e->objTemplate->Dirty);
    QStringList offered;
    // One window is queued for each letter of the script. The step is captured by value because
    // the function runs long after the loop has moved on, while offered outlives both.
    for (QChar step : script)
        m_dialogs->answerWindow([&offered, step](QDialog &w) {
            auto *s = qobject_cast<spell::SpellDialog *>(&w);
            offered << s->txtNotFound->text();
            if (step == u'x') {
                s->cmdCancel->click();
                return;
            }
            s->txtChangeTo->setText(step == u'c' ? QStringLiteral("fix") : QStringLiteral("the"));
            (step == u'c' ? s->cmdChange : s->cmdChangeAll)->click();
        });
    // The closing message follows the last word window, so its answer is queued after them.
    m_dialogs->answer(vbOK);
    e->tBody->setFocus();
    e->Toolbar1Buttons[10]->trigger();
    QCOMPARE(m_dialogs->pending(), 0);
    QCOMPARE(m_dialogs->shown().last().text, QStringLiteral("Spell checking complete."));
    QCOMPARE(m_dialogs->shown().last().style, int(vbInformation));
    // As many windows as steps, no matter what was done in them.
    QCOMPARE(offered.size(), script.size());
    QCOMPARE(e->tSubject->text(), subjectAfter);
    QCOMPARE(e->tBody->toPlainText(), bodyAfter);
    QCOMPARE(e->objTemplate->Dirty, dirty);
    QCOMPARE(states(e), dirty ? QStringLiteral("11011") : QStringLiteral("00111"));
    // The check moves through both boxes, so afterwards each has its caret at the start and
    // nothing selected, also the body, which had the focus.
    QCOMPARE(e->tSubject->cursorPosition(), 0);
    QVERIFY(!e->tSubject->hasSelectedText());
    QCOMPARE(e->tBody->textCursor().position(), 0);
    QVERIFY(!e->tBody->textCursor().hasSelection());
}

void tst_MailEditor::spellingAddWritesTheUserLexicon()
{
    frmMailEditor *e = open();
    QVERIFY(e);
    const QString lexicon = App::PathOf(QStringLiteral("tandrel.tlx"));
    // Makes sure that the file read below was written by the Add button and did not come with the
    // fixture.
    QVERIFY(!QFile::exists(lexicon));
    e->tSubject->setText(QStringLiteral("Frobnicatorix"));
    // Kept by name because the same click is needed for both unknown words.
    auto add = [](QDialog &w) { qobject_cast<spell::SpellDialog *>(&w)->cmdAdd->click(); };
    m_dialogs->answerWindow(add);
    m_dialogs->answer(vbOK);
    e->submenuEdit[4]->trigger();
    // The lexicon is plain text with one word to a line, and it is created by the first word
    // added.
    QCOMPARE(readAll(lexicon), QByteArray("Frobnicatorix\n"));
    // Known from now on.
    m_dialogs->answer(vbOK);
    // Only the closing message is queued. A window for the same word would count as unexpected in
    // cleanup.
    e->submenuEdit[4]->trigger();
    QCOMPARE(m_dialogs->pending(), 0);
    // A write that fails (a full disk) is reported; the word is known for
    // the session and the other lexicon keeps its words.
    frmResources::instance().UserLexicons = QStringLiteral("/dev/full,") + lexicon;
    // The first word is known by now, so a single window is expected, for Quuxbazzle. On Linux a
    // write to /dev/full fails as if the disk were full.
    e->tSubject->setText(QStringLiteral("Frobnicatorix Quuxbazzle"));
    m_dialogs->answerWindow(add);
    m_dialogs->answer(vbOK); // the failed write
    m_dialogs->answer(vbOK);
    e->submenuEdit[4]->trigger();
    QCOMPARE(m_dialogs->pending(), 0);
    // Last but one, because the closing message comes after the failure. The check goes on to its
    // end in spite of it.
    QVERIFY(m_dialogs->shown()[m_dialogs->shown().size() - 2].text.startsWith(
        QStringLiteral("The word could not be added to the user dictionary")));
    QCOMPARE(m_dialogs->shown()[m_dialogs->shown().size() - 2].style, int(vbExclamation));
    // The failed word was not put into the second lexicon instead, and what that file held is
    // untouched.
    QCOMPARE(readAll(lexicon), QByteArray("Frobnicatorix\n"));
    m_dialogs->answer(vbOK);
    // Quuxbazzle is accepted now although no file holds it, so it must have been kept in memory.
    e->submenuEdit[4]->trigger();
    QCOMPARE(m_dialogs->pending(), 0);
}

void tst_MailEditor::spellingSkipsTagsAddressesAndDigits()
{
    const QString text = QStringLiteral("[PartnrName] http://exmple.com/pg www.exmple.org mailto:a@b.c me@exmple.com "
                                        "2nd abc123 \"Helo\", it's wrld-wide");
    QStringList words;
    // A word is given as start and length within the text, so it can be replaced in place. Cutting
    // it out here shows exactly what would be looked up.
    for (const spell::Word &w : spell::wordsOf(text))
        words << text.mid(w.start, w.length);
    // Left over are the plain words: quotes are stripped, the apostrophe stays inside "it's", and
    // the hyphen splits "wrld-wide" in two. The tag, the addresses, "2nd" and "abc123" are skipped
    // whole.
    QCOMPARE(words, (QStringList{QStringLiteral("Helo"), QStringLiteral("it's"), QStringLiteral("wrld"),
                                 QStringLiteral("wide")}));
}

void tst_MailEditor::screenshots()
{
    const QString dir = qEnvironmentVariable("PW_SHOTS");
    // QSKIP leaves the function, so without the variable no window is opened and no file is
    // written.
    if (dir.isEmpty())
        QSKIP("screenshots only when PW_SHOTS names a folder");
    frmMailEditor *e = open();
    QVERIFY(e);
    e->TemplateName->setListIndex(0);
    m_dialogs->answerText(QStringLiteral("/usr/share/hunspell/en_US.aff"));
    e->submenuEdit[0]->trigger();
    // Gives the window time to lay itself out and paint before it is captured.
    QTest::qWait(200);
    e->grab().save(dir + QStringLiteral("/editor.png"));
    e->resize(200, 200);
    QTest::qWait(200);
    e->grab().save(dir + QStringLiteral("/editor-small.png"));
    e->fieldTags->show();
    e->fieldTags->FieldTagGrid->setRow(2);
    QTest::qWait(200);
    e->fieldTags->grab().save(dir + QStringLiteral("/tags.png"));
    e->fieldTags->hide();
    e->tBody->setText(QStringLiteral("Dear partnr,\r\nI visitted your site."));
    // Captured from inside the scripted answer, because the spelling window exists only while that
    // function runs.
    m_dialogs->answerWindow([&](QDialog &w) {
        QTest::qWait(200);
        w.grab().save(dir + QStringLiteral("/spelling.png"));
        qobject_cast<spell::SpellDialog *>(&w)->cmdCancel->click();
    });
    m_dialogs->answerWindow([&](QDialog &w) { qobject_cast<spell::SpellDialog *>(&w)->cmdCancel->click(); });
    m_dialogs->answer(vbOK);
    e->submenuEdit[4]->trigger();
    // The page is printed to a PDF first and that file is then rendered, so the picture shows the
    // real printout.
    prn::PrintToPdf(dir + QStringLiteral("/page.pdf"));
    e->submenuTemplate[8]->trigger();
    pdftext::renderPages(dir + QStringLiteral("/page.pdf"), dir + QStringLiteral("/page"), 80);
    m_dialogs->clear();
}

// The test class with Q_OBJECT is declared in a .cpp file, so the code moc generates for it has to
// be included right after this line.
QTEST_MAIN(tst_MailEditor)
#include "tst_maileditor.moc"
