/*
 * Checks the message and input boxes both with scripted answers and with a real QMessageBox on
 * screen, and then the conversion of file filters. While a ScriptedDialogs object is in scope,
 * calls take their answers from its queue and are recorded in it. The real-box test creates none,
 * so its call blocks until a timer clicks a button.
 */
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vb;

class tst_Dialogs : public QObject {
    Q_OBJECT
private slots:
    void scriptedAnswersInOrder();
    void unexpectedBoxIsRecordedNotHung();
    void realMessageBox();
    void filterConversion();
};

void tst_Dialogs::scriptedAnswersInOrder()
{
    ScriptedDialogs d;
    d.answer(vbNo);
    d.answerText(QStringLiteral("typed"));
    QCOMPARE(MsgBox(QStringLiteral("Save?"), vbYesNo + vbQuestion), int(vbNo));
    QCOMPARE(InputBox(QStringLiteral("Name:"), QStringLiteral("T"), QStringLiteral("x")), QStringLiteral("typed"));
    QCOMPARE(d.shown().size(), 2);
    // No title was passed, so the program's own title is used.
    QCOMPARE(d.shown().at(0).title, App::Title());
    QCOMPARE(iconOf(d.shown().at(0).style), int(vbQuestion));
    QCOMPARE(d.shown().at(1).value, QStringLiteral("x"));
    QVERIFY(d.unexpected().isEmpty());
}

void tst_Dialogs::unexpectedBoxIsRecordedNotHung()
{
    ScriptedDialogs d;
    // Has to be set before the call. The test also fails if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unexpected dialog")));
    QCOMPARE(MsgBox(QStringLiteral("Delete?"), vbYesNoCancel), int(vbCancel));
    QCOMPARE(d.unexpected().size(), 1);
}

// The real box: CR LF shows as a line break, buttons map back to answers.
void tst_Dialogs::realMessageBox()
{
    QString seenText;
    // Queued before MsgBox blocks, so it runs inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seenText = box->text();
        box->button(QMessageBox::No)->click();
    });
    const int r = MsgBox(QStringLiteral("one\r\ntwo"), vbYesNo + vbExclamation, QStringLiteral("Title"));
    QCOMPARE(r, int(vbNo));
    QCOMPARE(seenText, QStringLiteral("one\ntwo"));
}

void tst_Dialogs::filterConversion()
{
    QCOMPARE(qtFilterFromRuntime(QStringLiteral("Text Files|*.txt|All Files|*.*")),
             QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    // A label that already shows its pattern does not get it a second time.
    QCOMPARE(qtFilterFromRuntime(QStringLiteral("Wave (*.wav)|*.wav")), QStringLiteral("Wave (*.wav)"));
}

QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
