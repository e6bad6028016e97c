/*
 * Checks the runtime's message and input boxes twice over: answered by a script, and as real Qt
 * windows. A scripted test queues its answers in ScriptedDialogs, calls MsgBox or InputBox, and
 * then reads what would have been shown. A test of a real box starts a zero timer before the call,
 * because the call returns only when the box is closed; the timer fires inside the box's own event
 * loop, inspects it and closes it. The conversion of file filter strings is checked without any
 * window.
 */
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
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
    void boxesShowTextAsWritten_data();
    void boxesShowTextAsWritten();
    void filterConversion();
};

void tst_Dialogs::scriptedAnswersInOrder()
{
    // From here on the boxes are answered from d in the order queued, one answer for each box.
    ScriptedDialogs d;
    d.answer(vbNo);
    d.answerText(QStringLiteral("typed"));
    QCOMPARE(MsgBox(QStringLiteral("Save?"), vbYesNo + vbQuestion), int(vbNo));
    QCOMPARE(InputBox(QStringLiteral("Name:"), QStringLiteral("T"), QStringLiteral("x")), QStringLiteral("typed"));
    QCOMPARE(d.shown().size(), 2);
    // No title was passed, so the box carries the application's.
    QCOMPARE(d.shown().at(0).title, App::Title());
    QCOMPARE(iconOf(d.shown().at(0).style), int(vbQuestion));
    // This is the default text offered to the user, not the answer typed.
    QCOMPARE(d.shown().at(1).value, QStringLiteral("x"));
    QVERIFY(d.unexpected().isEmpty());
}

void tst_Dialogs::unexpectedBoxIsRecordedNotHung()
{
    ScriptedDialogs d;
    // The warning is part of what is tested: QtTest fails the test if an expected message doesn't
    // arrive.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unexpected dialog")));
    QCOMPARE(MsgBox(QStringLiteral("Delete?"), vbYesNoCancel), int(vbCancel));
    QCOMPARE(d.unexpected().size(), 1);
}

// The real box: CR LF shows as a line break, buttons map back to answers.
void tst_Dialogs::realMessageBox()
{
    QString seenText;
    // The checks run in a lambda, where a failed one only leaves the lambda. seenText is therefore
    // compared after MsgBox has returned.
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

void tst_Dialogs::boxesShowTextAsWritten_data()
{
    QTest::addColumn<bool>("inputBox");
    QTest::newRow("message box") << false;
    QTest::newRow("input box") << true;
}

// A site name that looks like markup is shown as the characters it holds,
// never as a heading, a colour or a picture.
void tst_Dialogs::boxesShowTextAsWritten()
{
    QFETCH(bool, inputBox);
    const QString name = QStringLiteral("<h1><font color=red>Ghost</font></h1><img src=\"ghost.png\">");
    // Makes sure the name is one that a label left to choose its own format would render as
    // markup; otherwise the test would prove nothing.
    QVERIFY(Qt::mightBeRichText(name));
    // Starts as a value the final check rejects, so a label that is never found fails the test.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QSize size, plainSize;
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        QVERIFY(inputBox ? qobject_cast<QInputDialog *>(box) != nullptr : qobject_cast<QMessageBox *>(box) != nullptr);
        for (QLabel *l : box->findChildren<QLabel *>())
            if (l->text().contains(QStringLiteral("Ghost"))) {
                format = l->textFormat();
                shown = l->text();
                // A wrapping label is measured at the width it was given.
                const auto measure = [w = l->width()](const QLabel &x) {
                    return x.wordWrap() ? QSize(w, x.heightForWidth(w)) : x.sizeHint();
                };
                size = measure(*l);
                // The same characters laid out as plain text in the same font.
                QLabel plain;
                // Font, wrapping, margins and alignment are copied so that only the text format is
                // left to make the two sizes differ.
                plain.setFont(l->font());
                plain.setWordWrap(l->wordWrap());
                plain.setContentsMargins(l->contentsMargins());
                plain.setMargin(l->margin());
                plain.setIndent(l->indent());
                plain.setAlignment(l->alignment());
                plain.setTextFormat(Qt::PlainText);
                plain.setText(l->text());
                plainSize = measure(plain);
            }
        // A picture of the box when PW_SCREENSHOTS names a folder.
        if (const QString dir = qEnvironmentVariable("PW_SCREENSHOTS"); !dir.isEmpty())
            QVERIFY(box->grab().save(QDir(dir).filePath(inputBox ? QStringLiteral("input-box.png") : QStringLiteral("message-box.png"))));
        if (auto *m = qobject_cast<QMessageBox *>(box))
            m->button(QMessageBox::Ok)->click();
        else
            static_cast<QDialog *>(box)->reject();
    });
    const QString prompt = QStringLiteral("The site\r\n") + name + QStringLiteral("\r\nwas stored.");
    if (inputBox)
        InputBox(prompt, QStringLiteral("Title"));
    else
        MsgBox(prompt, vbInformation, QStringLiteral("Title"));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, QStringLiteral("The site\n") + name + QStringLiteral("\nwas stored."));
    // Rendered as markup, the heading and the picture would take other room than the plain
    // characters.
    QCOMPARE(size, plainSize);
}

void tst_Dialogs::filterConversion()
{
    // Descriptions and patterns alternate between the bars; each pair becomes one Qt filter, and
    // the pairs are joined by ";;".
    QCOMPARE(qtFilterFromRuntime(QStringLiteral("Text Files|*.txt|All Files|*.*")),
             QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    // A description that already holds its pattern in brackets doesn't get it a second time.
    QCOMPARE(qtFilterFromRuntime(QStringLiteral("Wave (*.wav)|*.wav")), QStringLiteral("Wave (*.wav)"));
}

QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
