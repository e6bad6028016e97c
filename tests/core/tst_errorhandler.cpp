/*
 * Raises errors through HandleError, core::Trap and the frmErrorMessage dialog, and checks what
 * they leave behind: the answer code, the record in Error.log, the dialog's text and the mouse
 * pointer. HandleError logs an error and may show it, and its answer tells a Trap whether to go on
 * with the next step or to leave. The dialogs are modal, so a test queues its replies in
 * ScriptedDialogs first, and a window reply runs while the dialog is up. The settings, gbExiting
 * and the pointer are shared by the whole process and are set or put back around the tests that
 * use them.
 */
#include "core/Trap.h"
#include "core/frmErrorMessage.h"
#include "core/modErrorHandler.h"
#include "core/modPairweave.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/VbError.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace vb;

class tst_ErrorHandler : public QObject {
    Q_OBJECT
private slots:
    void init();
    void answersAndDialogs_data();
    void answersAndDialogs();
    void recordLayout();
    void recordCannotBeForged();
    void passwordNeverLogged();
    void shownDialogDescribesOnlyItsOwnReport();
    void dialogGeometryAndDetails();
    void dialogShowsTextAsWritten();
    void trapFollowsAnswers();
    void dialogPointer_data();
    void dialogPointer();
    void socketErrorText_data();
    void socketErrorText();

private:
    QString logPath() const { return App::PathOf(QStringLiteral("Error.log")); }
    // Gives nothing both when there is no log and when its path is a folder, so counting records
    // then yields 0. The file is read without text translation, which keeps "\r\r\n" intact.
    QByteArray logBytes() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Error.log as a folder: the log cannot be written, even as root.
    void makeLogUnwritable() { QDir().mkpath(logPath()); }
};

void tst_ErrorHandler::init()
{
    // Qt Test runs init() before every data row as well, so each row begins with a fresh home and
    // can count log records from zero.
    testsupport::freshHome();
    // passwordNeverLogged puts this same value into an error text and expects it to be masked.
    gSettings.DatabasePassword = QStringLiteral("VazoZoda");
}

void tst_ErrorHandler::answersAndDialogs_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("logWritable");
    QTest::addColumn<bool>("silent");
    // The answers met here are 0 to go on, 2 to leave the procedure, and 3 to leave it with
    // gbExiting set; trapFollowsAnswers shows their effect.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("criticalBox");   // the details in a critical box
    QTest::addColumn<int>("dialogIcon");     // 0 = no error dialog

    // These numbers pass without a window as long as the log takes the record. If it cannot, the
    // critical box and the dialog both appear, even for a silent call, so the error is not lost.
    for (int n : {13, 70, 94}) {
        const QByteArray tag = QByteArray::number(n);
        QTest::newRow(tag + " logged") << n << true << false << 0 << false << 0;
        QTest::newRow(tag + " log fails") << n << false << false << 0 << true << 16;
        QTest::newRow(tag + " log fails, silent") << n << false << true << 0 << true << 16;
    }
    // The answer is 3 however the error is reported. Silent drops the dialog, and a failing log
    // adds the critical box in front of it.
    for (int n : {3024, 3031}) {
        const QByteArray tag = QByteArray::number(n);
        QTest::newRow(tag) << n << true << false << 3 << false << 16;
        QTest::newRow(tag + " silent") << n << true << true << 3 << false << 0;
        QTest::newRow(tag + " log fails") << n << false << false << 3 << true << 16;
    }
    // A cancelled dialog brings no error dialog in either row; a failing log still brings the
    // critical box.
    QTest::newRow("cancelled dialog") << 32755 << true << false << 0 << false << 0;
    QTest::newRow("cancelled dialog, log fails") << 32755 << false << false << 0 << true << 0;
    QTest::newRow("other") << 3022 << true << false << 2 << false << 48;
    QTest::newRow("other silent") << 3022 << true << true << 2 << false << 0;
    // Numbers counted from ObjectErrorBase are treated like the other errors above: answer 2 and
    // icon 48.
    QTest::newRow("object-defined") << (err::ObjectErrorBase + 5) << true << false << 2 << false << 48;
}

void tst_ErrorHandler::answersAndDialogs()
{
    QFETCH(int, number);
    QFETCH(bool, logWritable);
    QFETCH(bool, silent);
    QFETCH(int, answer);
    QFETCH(bool, criticalBox);
    QFETCH(int, dialogIcon);

    if (!logWritable)
        makeLogUnwritable();
    ScriptedDialogs d;
    // Replies are queued in the order the windows come up: the box first, then the dialog. The
    // check of d.shown().first() further down relies on that order.
    if (criticalBox)
        d.answer(vbOK);
    int shownIcon = 0;
    if (dialogIcon)
        d.answerWindow([&](QDialog &w) {
            auto *dlg = qobject_cast<frmErrorMessage *>(&w);
            // A failing QVERIFY in here leaves only the lambda, not the test. shownIcon then stays
            // 0 and differs from the icon expected below.
            QVERIFY(dlg);
            shownIcon = dlg->IconImage();
            // The icon number is a style value, not an array position, so IconIndex translates it;
            // for 16 the picture shown is ImageIcon[1].
            QVERIFY(dlg->ImageIcon[frmErrorMessage::IconIndex(dlg->IconImage())]->isVisible());
            dlg->errorButton[0]->click();
        });

    const int got = HandleError(QStringLiteral("modTest"), QStringLiteral("Proc"), VbError(number, QStringLiteral("boom")), 7, silent);
    QCOMPARE(got, answer);
    QCOMPARE(d.unexpected().size(), 0);
    // No reply may be left over: this proves that each expected window did appear, as the line
    // above proves that no other one did.
    QCOMPARE(d.pending(), 0);
    QCOMPARE(shownIcon, dialogIcon);
    if (criticalBox) {
        const ShownDialog &box = d.shown().first();
        QCOMPARE(box.kind, DialogKind::MessageBox);
        QCOMPARE(iconOf(box.style), int(vbCritical));
        QCOMPARE(box.title, App::Title());
        QVERIFY(box.text.startsWith(QStringLiteral("The following run-time error occured:\r\nError Number: \t")));
    }
    if (logWritable) {
        const QByteArray log = logBytes();
        // Each record ends in "\r\r\n", so this counts records: one error must give exactly one.
        QCOMPARE(log.count("\r\r\n"), 1);
        // The 7 is the line number passed to HandleError, and the field after it is the last DLL
        // error, 0 here.
        QVERIFY(log.contains("\"modTest\",\"Proc\",\"7\",\"0\","));
    }
}

void tst_ErrorHandler::recordLayout()
{
    clsErrorHandler e;
    e.Number = err::ObjectErrorBase + 5;
    e.Description = QStringLiteral("Bad thing");
    e.Source = QStringLiteral("Pairweave");
    e.ModuleName = QStringLiteral("clsDAO");
    e.SubName = QStringLiteral("OpenDB");
    e.LineNumber = 3;
    e.LastDllError = 2;
    // The log takes the base off an object-defined number: -2147221504 + 5 is recorded as 5. The
    // time is passed in, so the whole record can be compared byte for byte.
    QCOMPARE(errorLogRecord(e, QStringLiteral("12/18/2026 10:00:00 PM")),
             QByteArray("\"12/18/2026 10:00:00 PM\",\"5\",\"Bad thing\",\"Pairweave\",\"clsDAO\",\"OpenDB\",\"3\",\"2\",\r\r\n"));
    // The details text shows the full negative number.
    QVERIFY(frmErrorMessage::detailsText(e).contains(QStringLiteral("Error Number: \t-2147221499\r\n")));
    // Line breaks separate the details, and none follows the last one.
    QVERIFY(!frmErrorMessage::detailsText(e).endsWith(QStringLiteral("\r\n")));
}

// Quotes and line breaks inside a value must not end or split the record.
void tst_ErrorHandler::recordCannotBeForged()
{
    ScriptedDialogs d;
    d.answerWindow([](QDialog &w) { w.accept(); });
    HandleError(QStringLiteral("m"), QStringLiteral("p"),
                VbError(5, QStringLiteral("x\",\"forged\r\n\"01/01/2000\",\"1\"")), 1);
    const QByteArray log = logBytes();
    QCOMPARE(log.count("\r\r\n"), 1);
    // Counts bare line feeds too, so a break from the description that got through without its CR
    // would be noticed.
    QCOMPARE(log.count('\n'), 1);
    // Quotes are doubled, and CR and LF each turn into a space, which is why two spaces follow
    // "forged". The third quote at the end closes the field.
    QVERIFY(log.contains("\"x\"\",\"\"forged  \"\"01/01/2000\"\",\"\"1\"\"\","));
}

void tst_ErrorHandler::passwordNeverLogged()
{
    ScriptedDialogs d;
    QString details;
    d.answerWindow([&](QDialog &w) {
        // The text is copied while the dialog is up, since HandleError returns only after it has
        // closed.
        details = qobject_cast<frmErrorMessage *>(&w)->txtDetails->toPlainText();
        w.accept();
    });
    // The password stands here twice, once behind "pwd=" and once on its own, and neither may
    // reach the log or the dialog.
    HandleError(QStringLiteral("clsDAO"), QStringLiteral("OpenDB"),
                VbError(3031, QStringLiteral("Cannot open ;pwd=VazoZoda with key VazoZoda")), 1);
    QVERIFY(!logBytes().contains("VazoZoda"));
    QVERIFY(!details.contains(QStringLiteral("VazoZoda")));
    // Shows that the description was kept with a mask in it, not dropped as a whole.
    QVERIFY(details.contains(QStringLiteral("****")));
}

void tst_ErrorHandler::shownDialogDescribesOnlyItsOwnReport()
{
    ScriptedDialogs d;
    QString details;
    d.answerWindow([&](QDialog &w) {
        details = qobject_cast<frmErrorMessage *>(&w)->txtDetails->toPlainText();
        w.accept();
    });
    // The first two reports are silent, so the one queued reply goes to the third. Nothing of
    // "one" or "two" may turn up in its details.
    HandleError(QStringLiteral("m"), QStringLiteral("first"), VbError(5, QStringLiteral("one")), 1, true);
    HandleError(QStringLiteral("m"), QStringLiteral("second"), VbError(6, QStringLiteral("two")), 2, true);
    HandleError(QStringLiteral("m"), QStringLiteral("third"), VbError(7, QStringLiteral("three")), 3);
    // The text box returns its line breaks as "\n", where detailsText itself uses "\r\n".
    QCOMPARE(details,
             QStringLiteral("The following run-time error occured:\nError Number: \t7\nDescription: \tthree\n"
                            "Source:     \tPairweave\nModule:     \tm\nSub/Func: \tthird\nLine Number: \t3"));
    // Silent reports are still logged, so all three are there.
    QCOMPARE(logBytes().count("\r\r\n"), 3);
}

void tst_ErrorHandler::dialogGeometryAndDetails()
{
    frmErrorMessage dlg;
    dlg.setIconImage(16);
    ScriptedDialogs d;
    int afterShow = 0, afterFirst = 0, afterSecond = 0, lblH = 0;
    QString firstCaption, secondCaption;
    // The sizes are only collected here and compared after run(), because a failing check in the
    // lambda would not end the test.
    d.answerWindow([&](QDialog &) {
        lblH = dlg.labelHeightTwips();
        afterShow = dlg.heightTwips();
        // Button 1 opens and folds the details, and button 0 closes the dialog as accepted.
        dlg.errorButton[1]->click();
        afterFirst = dlg.heightTwips();
        firstCaption = dlg.errorButton[1]->text();
        dlg.errorButton[1]->click();
        afterSecond = dlg.heightTwips();
        secondCaption = dlg.errorButton[1]->text();
        dlg.errorButton[0]->click();
    });
    QCOMPARE(dlg.run(), int(QDialog::Accepted));
    QCOMPARE(dlg.windowTitle(), App::Title() + QStringLiteral(" error"));
    QVERIFY(lblH > 0);
    QCOMPARE(afterShow, lblH + 1435);
    QCOMPARE(afterFirst, lblH + 3395);
    QCOMPARE(firstCaption, QStringLiteral("< &Details"));
    // Folding the details does not bring back the first height: it ends at 1440 twips above the
    // label height, where the dialog opened at 1435.
    QCOMPARE(afterSecond, lblH + 1440);
    QCOMPARE(secondCaption, QStringLiteral("&Details >"));
    // The dialog is closed by now, so isVisible() would be false for both pictures; isVisibleTo()
    // tells what would show if it were open.
    QVERIFY(dlg.ImageIcon[1]->isVisibleTo(&dlg));
    QVERIFY(!dlg.ImageIcon[0]->isVisibleTo(&dlg));
    // No message was set on this dialog, so the text is its own.
    QVERIFY(dlg.lblMessage->text().contains(QStringLiteral("exit Pairweave and restart")));
}

namespace {
// The pointer the user actually sees: Qt's override cursor, if any.
int shownShape()
{
    const QCursor *c = QApplication::overrideCursor();
    // Qt returns null when there is no override cursor. -1 cannot be mistaken for a shape, as
    // Qt::ArrowCursor is 0.
    return c ? int(c->shape()) : -1;
}
} // namespace

void tst_ErrorHandler::dialogPointer_data()
{
    QTest::addColumn<int>("pointer");   // the program's pointer before the error
    QTest::addColumn<int>("shape");     // the override cursor it stands for, -1 none
    QTest::addColumn<QString>("close"); // how the dialog goes away

    const struct { const char *name; int pointer; int shape; } pointers[] = {
        {"hourglass", vbHourglass, int(Qt::WaitCursor)},
        {"arrow and hourglass", vbArrowHourglass, int(Qt::BusyCursor)},
        {"default", vbDefault, -1},
    };
    // Three pointers times three ways to close give nine rows, because the pointer has to come
    // back whichever way the dialog ends.
    for (const auto &p : pointers)
        for (const char *close : {"ok", "close box", "reporter"})
            QTest::newRow(QByteArray(p.name) + ", " + close) << p.pointer << p.shape << QString::fromLatin1(close);
}

void tst_ErrorHandler::dialogPointer()
{
    QFETCH(int, pointer);
    QFETCH(int, shape);
    QFETCH(QString, close);

    Screen::setMousePointer(pointer);
    // -99 is neither a pointer nor the -1 for "no override", so it gives away a reply that never
    // ran.
    int pointerWhileUp = -99, shapeWhileUp = -99;
    ScriptedDialogs d;
    d.answerWindow([&](QDialog &w) {
        pointerWhileUp = Screen::mousePointer();
        shapeWhileUp = shownShape();
        auto *dlg = qobject_cast<frmErrorMessage *>(&w);
        QVERIFY(dlg);
        if (close == QLatin1String("close box"))
            dlg->close();
        else
            dlg->errorButton[0]->click();
    });
    if (close == QLatin1String("reporter")) {
        // The way a run meets it: an error the trap reports with the dialog.
        core::Trap trap(QStringLiteral("modTest"), QStringLiteral("Run"));
        // Error 3022 gets answer 2 and a dialog, so this row goes through Trap and HandleError,
        // while the other two open the dialog directly.
        trap(1, [] { throw VbError(3022, QStringLiteral("duplicate")); });
    } else {
        frmErrorMessage dlg;
        dlg.run();
    }
    QCOMPARE(d.unexpected().size(), 0);
    // While the dialog is up the user must have the normal pointer. Afterwards both the program's
    // value and Qt's override cursor must be what they were before.
    QCOMPARE(pointerWhileUp, int(vbDefault));
    QCOMPARE(shapeWhileUp, -1);
    QCOMPARE(Screen::mousePointer(), pointer);
    QCOMPARE(shownShape(), shape);
    // The pointer outlives this row, so it is reset for whatever runs next.
    Screen::setMousePointer(vbDefault);
}

// Texts that look like markup (a description quoting a stored value) show
// as the characters they hold.
void tst_ErrorHandler::dialogShowsTextAsWritten()
{
    frmErrorMessage dlg;
    const QString text = QStringLiteral("Cannot store\r\n<h1><font color=red>Ghost</font></h1><img src=\"ghost.png\">");
    dlg.setMessage(text);
    QCOMPARE(dlg.lblMessage->textFormat(), Qt::PlainText);
    // Only the line break changes, from CR LF to LF; the tags stay in the text letter for letter.
    QCOMPARE(dlg.lblMessage->text(), QStringLiteral("Cannot store\n<h1><font color=red>Ghost</font></h1><img src=\"ghost.png\">"));
    // Laid out as the same characters in plain text would be.
    QLabel plain;
    // The height depends on font, wrapping and width, so the comparison label takes them from the
    // dialog's label. Text laid out as markup would come to another height.
    plain.setFont(dlg.lblMessage->font());
    plain.setWordWrap(true);
    plain.setTextFormat(Qt::PlainText);
    plain.setText(dlg.lblMessage->text());
    QCOMPARE(dlg.lblMessage->height(), plain.heightForWidth(dlg.lblMessage->width()));
    // A picture of the dialog when PW_SCREENSHOTS names a folder.
    if (const QString dir = qEnvironmentVariable("PW_SCREENSHOTS"); !dir.isEmpty()) {
        dlg.show();
        // The picture is taken only once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.grab().save(QDir(dir).filePath(QStringLiteral("error-dialog.png"))));
        dlg.hide();
    }
}

void tst_ErrorHandler::trapFollowsAnswers()
{
    ScriptedDialogs d;
    // One reply is enough: the error in step 1 is logged without a window, and only step 3 opens
    // the dialog.
    d.answerWindow([](QDialog &w) { w.accept(); });
    QStringList ran;
    core::Trap trap(QStringLiteral("modTest"), QStringLiteral("Steps"));
    trap(1, [&] { ran << "1"; raise(err::TypeMismatch); });   // answer 0: go on
    trap(2, [&] { ran << "2"; });
    trap(3, [&] { ran << "3"; raise(err::DuplicateKey); });   // answer 2: leave
    trap(4, [&] { ran << "4"; });
    // Step 3 notes itself before it raises, so it is in the list; step 4 is skipped because the
    // trap is already leaving.
    QCOMPARE(ran, (QStringList{"1", "2", "3"}));
    QVERIFY(trap.leaving());
    // The step that made the trap leave, not step 1, which failed as well but let the run go on.
    QCOMPARE(trap.failedStep(), 3);

    // Cleared first, so that finding it set further down proves the fatal error did it.
    gbExiting = false;
    core::Trap fatal = core::Trap::silent(QStringLiteral("modTest"), QStringLiteral("Fatal"));
    fatal(1, [] { raise(err::DatabaseNotFound); });
    QVERIFY(fatal.leaving());
    QCOMPARE(fatal.answer(), 3);
    QVERIFY(gbExiting);
    gbExiting = false;

    // The quiet form skips and reports nothing.
    const int before = logBytes().count("\r\r\n");
    // The error that made the first trap leave costs a quiet trap just the one step: step 2 still
    // runs, and the number of log records stays the same.
    core::Trap q = core::Trap::quiet();
    int after = 0;
    q(1, [] { raise(err::DuplicateKey); });
    q(2, [&] { after = 1; });
    QCOMPARE(after, 1);
    QCOMPARE(logBytes().count("\r\r\n"), before);
    QVERIFY(d.unexpected().isEmpty());
}

void tst_ErrorHandler::socketErrorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("4") << 4 << "Interrupted system call";
    QTest::newRow("13 file") << 13 << "A file error as occured.";
    QTest::newRow("24 file") << 24 << "A file error as occured.";
    QTest::newRow("22") << 22 << "A program error as occured.";
    QTest::newRow("49") << 49 << "Internet address not found";
    QTest::newRow("51") << 51 << "Your Internet connection is no longer active";
    QTest::newRow("54") << 54 << "Connection reset by peer";
    QTest::newRow("60") << 60 << "The SMTP server connection timed out";
    QTest::newRow("61") << 61 << "The SMTP server connection was refused";
    QTest::newRow("93") << 93 << "Successful WSASTARTUP not yet performed";
    QTest::newRow("501") << 501 << "Operation timed out while attempting to connect to host server.";
    QTest::newRow("1001") << 1001 << "Host address not found";
    QTest::newRow("1004") << 1004 << "Valid name, no data record of requested type *OR* No address, look for MX record";
    QTest::newRow("-10000") << -10000 << "No Error";
    QTest::newRow("0") << 0 << "Unknown Error";
    QTest::newRow("1") << 1 << "Unknown Error";
    // A code is looked up as given: 10060 is not cut down to 60, which has a text of its own
    // above.
    QTest::newRow("10060 not reduced") << 10060 << "Unknown Error";
    // HTTP and SMTP codes are moved up by a base so they cannot be taken for socket codes; the
    // text shows the number without the base, here 404.
    QTest::newRow("http 404") << (kHttpStatusBase + 404) << "The web server answered with HTTP status 404";
    QTest::newRow("smtp 550") << (kSmtpReplyBase + 550) << "The SMTP server refused the request with reply 550";
}

void tst_ErrorHandler::socketErrorText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // The cast means a row's code, base included, has to fit into 16 bits; above 32767 another
    // number would be looked up.
    QCOMPARE(SocketErrorText(qint16(code)), text);
}

// The tests open widgets and read the override cursor, so they need the application object that
// this macro sets up.
QTEST_MAIN(tst_ErrorHandler)
#include "tst_errorhandler.moc"
