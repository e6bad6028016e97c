/*
 * Checks the status log, which writes indented and bulleted lines into a text box it is given and
 * does not own. The tests attach a QPlainTextEdit, log items and compare the whole text of the
 * box, then cover a log without a box and a box deleted while attached. The last test goes through
 * frmResources, which creates its own log once a box is set and drops it on unload, and which also
 * sends help requests.
 */
#include "core/clsStatusLog.h"
#include "core/frmResources.h"
#include "platform/runtime/App.h"
#include "platform/system/Help.h"

#include <QPlainTextEdit>
#include <QTest>

class tst_StatusLog : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void silentUntilSet();
    void silentWhenBoxGoes();
    void caretAtNewItem();
    void resourcesWindowOwnLog();
};

// Each row logs a sequence of (item, level, bullet) into an empty box.
using Entry = std::tuple<QString, int, bool>;
// The data table keeps its cells as QVariant, so the list type must be known to Qt's type system
// for addColumn and QFETCH.
Q_DECLARE_METATYPE(QList<Entry>)

static const QString B = QString(QChar(0x2022)) + u' ';

void tst_StatusLog::lines_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QString>("text");
    // A bulleted first line in an empty box gets one extra blank in front; the second line at the
    // same level does not.
    QTest::newRow("first and second bulleted")
        << QList<Entry>{{"one", 0, true}, {"two", 0, true}} << (u' ' + B + "one\n" + B + "two");
    // Indentation is two blanks per level, so level 2 puts four blanks before "b".
    QTest::newRow("level 2 no bullet") << QList<Entry>{{"a", 0, true}, {"b", 2, false}} << (u' ' + B + "a\n    b");
    // Level -1 continues the current line: no line break, indent or bullet, even though the bullet
    // flag is true.
    QTest::newRow("continue line") << QList<Entry>{{"Testing", 0, true}, {" done", -1, true}} << (u' ' + B + "Testing done");
    // An empty item leaves a blank line without a bullet, and the next item starts below it. In an
    // empty box, as the following row shows, the bullet is written all the same.
    QTest::newRow("empty item adds empty line") << QList<Entry>{{"a", 0, true}, {"", 0, true}, {"b", 1, true}}
                                                << (u' ' + B + "a\n\n  " + B + "b");
    QTest::newRow("empty item on empty box") << QList<Entry>{{"", 0, true}} << (u' ' + B);
    QTest::newRow("first line without bullet, indented") << QList<Entry>{{"x", 1, false}} << QStringLiteral("  x");
    // Three blanks: the extra one for a bulleted first line plus two for level 1. Without a
    // bullet, as in the row above, only the two remain.
    QTest::newRow("first bulleted line indented") << QList<Entry>{{"x", 1, true}} << (QStringLiteral("   ") + B + "x");
}

void tst_StatusLog::lines()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, text);
    QPlainTextEdit box;
    clsStatusLog log;
    log.setStatusLog(&box);
    for (const Entry &e : entries)
        log.LogItem(std::get<0>(e), qint16(std::get<1>(e)), std::get<2>(e));
    QCOMPARE(box.toPlainText(), text);
    log.Clear();
    QCOMPARE(box.toPlainText(), QString());
}

// Logging and clearing before a box is set must do nothing, so callers need not check for a box
// first.
void tst_StatusLog::silentUntilSet()
{
    clsStatusLog log;
    log.LogItem(QStringLiteral("nothing"));
    log.Clear();
    QVERIFY(!log.StatusLog());
}

void tst_StatusLog::silentWhenBoxGoes()
{
    clsStatusLog log;
    auto *box = new QPlainTextEdit;
    log.setStatusLog(box);
    log.LogItem(QStringLiteral("one"));
    // The box goes while still attached. The log must notice this by itself, since nobody calls
    // setStatusLog again; StatusLog() is null afterwards.
    delete box;
    log.LogItem(QStringLiteral("two")); // must not crash
    log.Clear();
    QVERIFY(!log.StatusLog());
}

void tst_StatusLog::caretAtNewItem()
{
    QPlainTextEdit box;
    clsStatusLog log;
    log.setStatusLog(&box);
    log.LogItem(QStringLiteral("first"));
    log.LogItem(QStringLiteral("second"), 1);
    const QString t = box.toPlainText();
    // The caret stands before the item's text, behind indent and bullet. The first line with its
    // break takes 9 characters, the indent 2 and the bullet 2, so the caret is at 13 of 19.
    QCOMPARE(box.textCursor().position(), int(t.size() - QStringLiteral("second").size()));
}

void tst_StatusLog::resourcesWindowOwnLog()
{
    frmResources r;
    QVERIFY(!r.log());
    QPlainTextEdit box;
    r.setStatusLog(&box);
    QCOMPARE(r.StatusLog(), &box);
    r.log()->LogItem(QStringLiteral("hello"));
    QCOMPARE(box.toPlainText(), u' ' + B + "hello");
    QObject owner;
    r.setParent(&owner);
    QCOMPARE(r.Parent(), &owner);
    // Unloading lets go of the log, the parent and the box together. The box and the owner belong
    // to this test and are not deleted by it.
    r.Form_Unload();
    QVERIFY(!r.log());
    QVERIFY(!r.Parent());
    QVERIFY(!r.StatusLog());
    QVERIFY(!r.isVisible());
    QCOMPARE(r.windowTitle(), QStringLiteral("Form2"));

    // Must exist before the calls below, as it records the help requests they make.
    sys::RecordingHelp help;
    // HelpFile has not been set here, so the request falls back to the help file in the program
    // folder; once set, the given path is used as it is.
    r.ShowHelpContext(105);
    r.HelpFile = QStringLiteral("/elsewhere/Tandrel.hlp");
    r.ShowHelpContext(102);
    QCOMPARE(help.requests().size(), 2);
    QCOMPARE(help.requests().at(0).helpFile, vb::App::PathOf(QStringLiteral("Tandrel.hlp")));
    QCOMPARE(help.requests().at(0).context, 105);
    QCOMPARE(help.requests().at(1).helpFile, QStringLiteral("/elsewhere/Tandrel.hlp"));
    QCOMPARE(help.requests().at(1).command, int(sys::cdlHelpContext));
}

QTEST_MAIN(tst_StatusLog)
#include "tst_statuslog.moc"
