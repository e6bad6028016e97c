/*
 * Drives the selection dialog through real mouse and key events and checks what
 * clsSelectionDialog::GetSelection returns: the zero-based list position as text, or an empty
 * string when nothing was chosen. The dialog is modal, so each test first queues a handler with
 * ScriptedDialogs; it runs inside GetSelection, acts on the open window and must close it before
 * the call can return. A table of entries, default item and user steps covers the answers, while
 * separate tests cover help, layout, reuse of one object and long entries. Help requests go to a
 * recorder, so no help viewer opens.
 */
#include "linklist/clsSelectionDialog.h"
#include "linklist/frmSelectionDialog.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Screen.h"
#include "platform/system/Help.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

// Six entries at positions 0 to 5, so a default of 6 in the table below is the first one out of
// range.
QStringList statuses()
{
    return {QStringLiteral("Offer"), QStringLiteral("Pending"), QStringLiteral("Active"), QStringLiteral("Broken"),
            QStringLiteral("Inactive"), QStringLiteral("Declined")};
}

// What the user does in the dialog, one step after another.
enum class Step { Ok, Cancel, Help, Escape, DoubleClickRow, ClickRow, Deselect };
struct Action {
    Step step;
    // Used by the two row steps, which need a row that exists in the list. The other steps ignore
    // it.
    int row = -1;
};

// Turns one step into the input a user would give. Deselect is the exception: it changes the list
// directly.
void perform(frmSelectionDialog &dlg, const Action &a)
{
    QListWidget *list = dlg.lstSelections;
    switch (a.step) {
    case Step::Ok: QTest::mouseClick(dlg.buttonSelection[0], Qt::LeftButton); break;
    case Step::Cancel: QTest::mouseClick(dlg.buttonSelection[1], Qt::LeftButton); break;
    case Step::Help: QTest::mouseClick(dlg.buttonSelection[2], Qt::LeftButton); break;
    case Step::Escape: QTest::keyClick(&dlg, Qt::Key_Escape); break;
    case Step::ClickRow:
    case Step::DoubleClickRow: {
        // The rectangle is in viewport coordinates, so the events go to the viewport and not to
        // the list widget itself.
        const QPoint at = list->visualItemRect(list->item(a.row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        // A real double click begins with an ordinary click, so the single click is sent first in
        // both cases.
        if (a.step == Step::DoubleClickRow)
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        break;
    }
    // This removes the selection but leaves the current row where it was. A dialog that answered
    // with the current row would return a number where the table expects an empty string.
    case Step::Deselect: list->clearSelection(); break;
    }
}

} // namespace

// Lets a list of actions travel in a QVariant, as addColumn and QFETCH need. It has to stand
// outside the unnamed namespace, after Action is complete and before the first use.
Q_DECLARE_METATYPE(QList<Action>)

class tst_SelectionDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void helpLeavesTheDialogOpen();
    void windowAndControls();
    void oneObjectAddsToItsList();
    void longEntriesShowWhole();
    void screenshot();

private:
    vb::ScriptedDialogs *m_dialogs = nullptr;
    sys::RecordingHelp *m_help = nullptr;
};

void tst_SelectionDialog::init()
{
    // Both objects must exist before a dialog is shown or help is asked for, so they are made anew
    // ahead of each test and each data row.
    m_dialogs = new vb::ScriptedDialogs;
    m_help = new sys::RecordingHelp;
}

void tst_SelectionDialog::cleanup()
{
    // Checked after every test, so a dialog that no handler was queued for fails even a test that
    // does not look for it.
    QVERIFY(m_dialogs->unexpected().isEmpty());
    delete m_help;
    delete m_dialogs;
}

void tst_SelectionDialog::answers_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("defaultItem");
    QTest::addColumn<QList<Action>>("actions");
    QTest::addColumn<QString>("answer");

    const QStringList six = statuses();
    QStringList eight; // an array from 1 to 8: the answer is the list position
    for (int i = 1; i <= 8; ++i)
        eight << QStringLiteral("Message type %1").arg(i);

    QTest::newRow("cancel, whatever is selected") << six << 3 << QList<Action>{{Step::Cancel}} << QString();
    QTest::newRow("cancel after choosing") << six << 0 << QList<Action>{{Step::ClickRow, 4}, {Step::Cancel}} << QString();
    QTest::newRow("escape is cancel") << six << 2 << QList<Action>{{Step::Escape}} << QString();
    // A default of -1 still selects a row: OK without a click answers 0, not an empty string.
    QTest::newRow("default -1 preselects the first") << six << -1 << QList<Action>{{Step::Ok}} << QStringLiteral("0");
    QTest::newRow("default 2 preselected") << six << 2 << QList<Action>{{Step::Ok}} << QStringLiteral("2");
    QTest::newRow("double click on the third") << six << 0 << QList<Action>{{Step::DoubleClickRow, 2}} << QStringLiteral("2");
    // The eighth entry answers 7 although the caller's array counts from 1. Adding the lower bound
    // is left to the caller.
    QTest::newRow("bounds 1 to 8, the last") << eight << 0 << QList<Action>{{Step::ClickRow, 7}, {Step::Ok}} << QStringLiteral("7");
    // OK with nothing selected answers as Cancel does.
    QTest::newRow("default beyond the last, OK") << six << 6 << QList<Action>{{Step::Ok}} << QString();
    QTest::newRow("deselected, OK") << six << 1 << QList<Action>{{Step::Deselect}, {Step::Ok}} << QString();
    // With no rows even the default -1 has nothing to select, so OK gives the empty answer.
    QTest::newRow("empty list, OK") << QStringList() << -1 << QList<Action>{{Step::Ok}} << QString();
}

void tst_SelectionDialog::answers()
{
    QFETCH(QStringList, entries);
    QFETCH(int, defaultItem);
    QFETCH(QList<Action>, actions);
    QFETCH(QString, answer);

    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    clsSelectionDialog sel;
    sel.setParent(&owner);
    sel.setCaption(QStringLiteral("Change Status"));
    // Set at the end of the handler, so it proves two things: that the handler ran, and that the
    // last step of the row closed the dialog.
    bool closed = false;
    m_dialogs->answerWindow([&](QDialog &d) {
        auto &dlg = static_cast<frmSelectionDialog &>(d);
        QCOMPARE(dlg.lstSelections->count(), entries.size());
        for (const Action &a : actions)
            perform(dlg, a);
        closed = !dlg.isVisible();
    });
    QCOMPARE(sel.GetSelection(entries, defaultItem), answer);
    QVERIFY(closed);
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().first().title, QStringLiteral("Change Status"));
    QVERIFY(m_help->requests().isEmpty());
}

void tst_SelectionDialog::helpLeavesTheDialogOpen()
{
    clsSelectionDialog sel;
    // The start values are ones the checks below reject, so a handler that never ran cannot pass.
    bool openAfterHelp = false;
    int selectedAfterHelp = -1;
    m_dialogs->answerWindow([&](QDialog &d) {
        auto &dlg = static_cast<frmSelectionDialog &>(d);
        perform(dlg, {Step::ClickRow, 3});
        perform(dlg, {Step::Help});
        openAfterHelp = dlg.isVisible();
        selectedAfterHelp = dlg.lstSelections->currentRow();
        perform(dlg, {Step::Ok});
    });
    // The answer is the clicked row 3 and not the default 1: asking for help neither closed the
    // dialog nor reset the choice.
    QCOMPARE(sel.GetSelection(statuses(), 1), QStringLiteral("3"));
    QVERIFY(openAfterHelp);
    QCOMPARE(selectedAfterHelp, 3);
    QCOMPARE(m_help->requests().size(), 1);
    QCOMPARE(m_help->requests().first().context, 107);
    QCOMPARE(m_help->requests().first().command, int(sys::cdlHelpContext));
}

void tst_SelectionDialog::windowAndControls()
{
    QWidget owner;
    owner.setGeometry(100, 100, 800, 600);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    clsSelectionDialog sel;
    // The window can be reached before GetSelection is called, so its names and caption are
    // checked while it is still unshown.
    frmSelectionDialog *dlg = sel.dialog();
    QCOMPARE(dlg->windowTitle(), QStringLiteral("#"));
    QCOMPARE(dlg->objectName(), QStringLiteral("frmSelectionDialog"));
    QCOMPARE(dlg->lstSelections->objectName(), QStringLiteral("lstSelections"));
    QCOMPARE(dlg->txtSelectionMade->objectName(), QStringLiteral("txtSelectionMade"));
    const QStringList names{QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("Help")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(dlg->buttonSelection[i]->objectName(), QStringLiteral("buttonSelection_%1").arg(i));
        QCOMPARE(dlg->buttonSelection[i]->accessibleName(), names[i]);
        // The ampersand makes the first letter the Alt shortcut. The accessible name leaves it
        // out, so that a screen reader gets the plain word.
        QCOMPARE(dlg->buttonSelection[i]->text(), QStringLiteral("&") + names[i]);
    }
    const Qt::WindowFlags flags = dlg->windowFlags();
    // Without a close button the title bar offers no way out; the user leaves by a button, Escape
    // or a double click.
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowMinMaxButtonsHint));
    sel.setCaption(QStringLiteral("Select E-mail"));
    QCOMPARE(sel.Caption(), QStringLiteral("Select E-mail"));
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Select E-mail"));
    // The caption also names the list for assistive tools, so setting it has to update both.
    QCOMPARE(dlg->lstSelections->accessibleName(), QStringLiteral("Select E-mail"));

    sel.setParent(&owner);
    m_dialogs->answerWindow([&](QDialog &d) {
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(!dlg->txtSelectionMade->isVisible());
        QCOMPARE(d.parentWidget(), &owner);
        // Having a parent would make a plain widget a child inside it; the dialog must remain a
        // window of its own.
        QVERIFY(d.isWindow());
        // Centred over the owner, at the drawn outer size.
        const QPoint want = frmSelectionDialog::centredOver(owner.frameGeometry(), d.frameGeometry().size());
        QCOMPARE(d.frameGeometry().topLeft(), want);
        const double dpi = d.logicalDpiX();
        // The drawn width is in twips, 1440 to the inch, and is converted at the screen's
        // resolution. Two pixels are allowed for rounding.
        QVERIFY(std::abs(d.frameGeometry().width() - vb::twipsToPixels(frmSelectionDialog::kWidth, dpi)) <= 2);
        for (QPushButton *b : dlg->buttonSelection)
            QVERIFY(b->width() >= b->sizeHint().width());
        // Focus can be given only in an active window, and some platforms never activate one under
        // test. The check then passes without focus; otherwise it is retried until focus arrives.
        QTRY_VERIFY(dlg->lstSelections->hasFocus() || !d.isActiveWindow());
        perform(*dlg, {Step::Cancel});
    });
    QCOMPARE(sel.GetSelection(statuses(), 0), QString());
    // Worked through: x is 100 + (800 - 328) / 2 = 336 and y is 100 + (600 - 162) / 2 = 319.
    QCOMPARE(frmSelectionDialog::centredOver(QRect(100, 100, 800, 600), QSize(328, 162)), QPoint(336, 319));
}

void tst_SelectionDialog::oneObjectAddsToItsList()
{
    // The list is added to and never emptied: callers make one object per
    // selection. A second use of the same object shows both lists.
    clsSelectionDialog sel;
    // Two handlers are queued, one for each GetSelection call below, and are used in that order.
    m_dialogs->answerWindow([](QDialog &d) { perform(static_cast<frmSelectionDialog &>(d), {Step::Ok}); });
    m_dialogs->answerWindow([](QDialog &d) {
        auto &dlg = static_cast<frmSelectionDialog &>(d);
        // Two entries from the first call plus six from the second.
        QCOMPARE(dlg.lstSelections->count(), 8);
        perform(dlg, {Step::ClickRow, 7});
        perform(dlg, {Step::Ok});
    });
    QCOMPARE(sel.GetSelection({QStringLiteral("a"), QStringLiteral("b")}, 1), QStringLiteral("1"));
    // Row 7 is the last of the six statuses, position 5 in the list just passed, yet the answer
    // counts from the top of the joined list.
    QCOMPARE(sel.GetSelection(statuses(), 0), QStringLiteral("7"));
}

// The message types as the prepared database names them, and a longer one
// of the user's own: every entry is shown whole, none is cut at the list's
// edge, and the buttons stay beside the list.
void tst_SelectionDialog::longEntriesShowWhole()
{
    const QStringList types{QStringLiteral("Link Exchange Offer"), QStringLiteral("Offer Reminder"),
                            QStringLiteral("Link Accepted - Thank You"), QStringLiteral("Your Link Is Now Active"),
                            QStringLiteral("Our Link Is Missing From Your Page"), QStringLiteral("Your Link Appears Broken"),
                            QStringLiteral("Link Exchange Declined"),
                            QStringLiteral("Second Reminder: Our Link Is Still Missing From Your Links Page \u00DCberall")};
    QWidget owner;
    owner.setGeometry(100, 100, 800, 600);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    clsSelectionDialog sel;
    sel.setParent(&owner);
    sel.setCaption(QStringLiteral("Select E-mail"));
    m_dialogs->answerWindow([&](QDialog &d) {
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto &dlg = static_cast<frmSelectionDialog &>(d);
        QListWidget *list = dlg.lstSelections;
        const QRect view = list->viewport()->rect();
        for (int i = 0; i < list->count(); ++i) {
            const QModelIndex index = list->model()->index(i, 0);
            const QRect r = list->visualRect(index);
            // A row inside the viewport may still have its text cut short, so the next check also
            // compares its width with what the text needs.
            QVERIFY2(r.left() >= view.left() && r.right() <= view.right(), qPrintable(types[i]));
            QVERIFY2(r.width() >= list->sizeHintForIndex(index).width(), qPrintable(types[i]));
        }
        // A maximum of 0 means there is nothing to scroll sideways.
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        // Never narrower than drawn; the buttons keep their place beside the list.
        QVERIFY(d.frameGeometry().width() >= vb::twipsToPixels(frmSelectionDialog::kWidth, d.logicalDpiX()) - 2);
        for (QPushButton *b : dlg.buttonSelection) {
            // QRect::right() is the last column inside the rectangle, so a strict comparison means
            // list and buttons share no pixel column. For the same reason the right edge must stay
            // below the dialog's width.
            QVERIFY(b->geometry().left() > list->geometry().right());
            QVERIFY(b->geometry().right() < d.width());
        }
        const QString dir = qEnvironmentVariable("PW_SCREENSHOTS");
        // The picture is optional: without the variable the layout checks still run.
        if (!dir.isEmpty())
            QVERIFY(d.grab().save(QDir(dir).filePath(QStringLiteral("selection-dialog-long.png"))));
        perform(dlg, {Step::Cancel});
    });
    QCOMPARE(sel.GetSelection(types, 4), QString());
    QVERIFY(m_dialogs->unexpected().isEmpty());
}

// Saves a picture of the dialog when PW_SCREENSHOTS names a folder.
void tst_SelectionDialog::screenshot()
{
    const QString dir = qEnvironmentVariable("PW_SCREENSHOTS");
    // Skipping before a handler is queued leaves nothing pending for cleanup.
    if (dir.isEmpty())
        QSKIP("PW_SCREENSHOTS not set");
    clsSelectionDialog sel;
    sel.setCaption(QStringLiteral("Change Status"));
    m_dialogs->answerWindow([&](QDialog &d) {
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.grab().save(QDir(dir).filePath(QStringLiteral("selection-dialog.png"))));
        perform(static_cast<frmSelectionDialog &>(d), {Step::Cancel});
    });
    // The answer is not looked at, since the handler cancels as soon as the picture is saved.
    sel.GetSelection(statuses(), 2);
}

// Supplies main with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_SelectionDialog)
#include "tst_selectiondialog.moc"
