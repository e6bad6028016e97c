/*
 * Tests the help system from its file format up to its window. Small files made in memory check
 * the parser, then the program's built help file is checked for the topics and links it needs. The
 * window tests follow numbers, links, Back and search, and the last group goes through ShowHelp(),
 * the one entry point for requests. Those tests share the one help window, so it has to be closed
 * again before a test that expects none.
 */
#include "platform/runtime/Dialogs.h"
#include "platform/system/Help.h"
#include "platform/system/HelpFile.h"
#include "platform/system/HelpWindow.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest>

class TestHelp : public QObject {
    Q_OBJECT

    static QString helpPath() { return QDir(testsupport::programDir()).filePath(QStringLiteral("Tandrel.hlp")); }

    // Ends the whole test program when the built file cannot be loaded, with the parser's reason,
    // as the tests that use it have nothing to work on.
    static sys::HelpFile builtFile()
    {
        QString why;
        const auto file = sys::HelpFile::load(helpPath(), &why);
        if (!file)
            qFatal("help file %s: %s", qPrintable(helpPath()), qPrintable(why));
        return *file;
    }

private Q_SLOTS:
    void parseRejectsBrokenFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::newRow("good") << QByteArray("Pairweave help 1\n@@topic 5 Five\n<p>x</p>\n") << true;
        QTest::newRow("CR LF lines") << QByteArray("Pairweave help 1\r\n@@topic 5 Five\r\n<p>x</p>\r\n") << true;
        QTest::newRow("no header") << QByteArray("@@topic 5 Five\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("bad number") << QByteArray("Pairweave help 1\n@@topic five Five\n") << false;
        QTest::newRow("negative number") << QByteArray("Pairweave help 1\n@@topic -3 Minus\n") << false;
        // A number used twice spoils the whole file; neither topic wins.
        QTest::newRow("topic twice") << QByteArray("Pairweave help 1\n@@topic 5 A\n@@topic 5 B\n") << false;
    }

    void parseRejectsBrokenFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        QCOMPARE(sys::HelpFile::parse(bytes).has_value(), ok);
    }

    void parseReadsTopics()
    {
        // Two topics, out of number order, with CR LF line ends, a keyword list with a stray
        // separator, and a directive word in the middle of a line.
        const auto file = sys::HelpFile::parse("Pairweave help 1\r\n"
                                               "@@topic 7 Seven Up\r\n"
                                               "@@keywords fizz; soda ;\r\n"
                                               "<p>one</p>\r\n"
                                               "<p>@@keywords stays text</p>\r\n"
                                               "@@topic 3 Three\n");
        QVERIFY(file);
        QCOMPARE(file->topics().size(), 2);
        const sys::HelpTopic *t = file->topic(7);
        QVERIFY(t);
        QCOMPARE(t->title, QStringLiteral("Seven Up"));
        // Split at semicolons and trimmed; the empty piece after the last semicolon is dropped.
        QCOMPARE(t->keywords, (QStringList{"fizz", "soda"}));
        // Lines are joined with a plain LF and none at the end. "@@keywords" counts only at the
        // start of a line, so here it stays text.
        QCOMPARE(t->html, QStringLiteral("<p>one</p>\n<p>@@keywords stays text</p>"));
        QCOMPARE(file->topic(3)->html, QString());
        QCOMPARE(file->topic(4), nullptr);
        // Found through the keyword "soda" in another letter case, since the title "Seven Up" does
        // not contain it.
        QCOMPARE(file->search(QStringLiteral("SODA")).size(), 1);
        QCOMPARE(file->search(QStringLiteral("thr")).first()->context, 3);
        // Empty search text matches all topics, which the window relies on to show its full list
        // again.
        QCOMPARE(file->search(QString()).size(), 2);
    }

    void builtFileHasEveryTopicTheProgramAsksFor()
    {
        const sys::HelpFile file = builtFile();
        // The windows' Help buttons, the menus, the first start and the
        // help window's own topics.
        const QList<int> used{0, 1, 101, 102, 103, 105, 107, 108, 109, 110, 111, 112, 113, 202, 310, 311, 312, 313};
        // The numbers are listed by hand, so a help call with a new number is covered only once it
        // is added above. The length check of 80 characters catches topics that are little more
        // than a heading.
        for (int n : used) {
            const sys::HelpTopic *t = file.topic(n);
            QVERIFY2(t, qPrintable(QStringLiteral("no topic %1").arg(n)));
            QVERIFY2(!t->title.isEmpty(), qPrintable(QString::number(n)));
            QVERIFY2(t->html.size() > 80, qPrintable(QString::number(n)));
        }
        // Every link between topics leads somewhere.
        static const QRegularExpression link(QStringLiteral("href=\"topic:(\\d+)\""));
        for (const sys::HelpTopic &t : file.topics())
            for (auto it = link.globalMatch(t.html); it.hasNext();) {
                // The expression captures only the digits of a topic link, so links of another
                // kind are passed over.
                const int target = it.next().captured(1).toInt();
                QVERIFY2(file.topic(target), qPrintable(QStringLiteral("topic %1 links to %2").arg(t.context).arg(target)));
            }
    }

    void windowShowsTopicsByNumber()
    {
        sys::HelpWindow w;
        w.setHelpFile(builtFile(), helpPath());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QVERIFY(w.showTopic(105));
        QCOMPARE(w.currentContext(), 105);
        QCOMPARE(w.currentTitle(), QStringLiteral("Site Properties"));
        QVERIFY(w.browser()->toPlainText().startsWith(QStringLiteral("Site Properties")));
        QVERIFY(w.browser()->toPlainText().contains(QStringLiteral("Test Rules")));
        QCOMPARE(w.topicList()->currentItem()->text(), QStringLiteral("Site Properties"));

        // An unknown number: the contents, with a word why.
        QVERIFY(!w.showTopic(4711));
        QCOMPARE(w.currentContext(), 1);
        QVERIFY(w.browser()->toPlainText().contains(QStringLiteral("context number 4711")));

        // A link inside a topic, then Back.
        w.browser()->anchorClicked(QUrl(QStringLiteral("topic:202")));
        QCOMPARE(w.currentContext(), 202);
        auto *back = w.findChild<QPushButton *>(QStringLiteral("helpBack"));
        QVERIFY(back && back->isEnabled());
        // The path so far is 105, 1, 202. Back gives 1 and then 105, so the fallback to the
        // contents is a step of its own, and Back is off at the first topic.
        back->click();
        QCOMPARE(w.currentContext(), 1);
        back->click();
        QCOMPARE(w.currentContext(), 105);
        QVERIFY(!back->isEnabled());

        // Search narrows the list; Enter opens the first hit.
        w.showSearch(QStringLiteral("harvest"));
        // Relies on the built file having exactly one topic that matches "harvest", number 310;
        // another match would break this.
        QCOMPARE(w.topicList()->count(), 1);
        QTest::keyClick(w.searchBox(), Qt::Key_Return);
        QCOMPARE(w.currentContext(), 310);
        w.searchBox()->clear();
        QCOMPARE(w.topicList()->count(), int(builtFile().topics().size()));
    }

    void serviceOpensOneWindow()
    {
        QVERIFY(sys::ShowHelp(helpPath(), sys::cdlHelpContext, 102));
        sys::HelpWindow *w = sys::WindowHelp::window();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->currentContext(), 102);
        QVERIFY(sys::ShowHelp(helpPath(), sys::cdlHelpContents));
        // The same pointer shows that the second request reused the open window.
        QCOMPARE(sys::WindowHelp::window(), w);
        QCOMPARE(w->currentContext(), 1);
        QVERIFY(sys::ShowHelp(helpPath(), sys::cdlHelpHelpOnHelp));
        // Help on using help is topic 0, a valid number and not a sign for "none".
        QCOMPARE(w->currentContext(), 0);
        QVERIFY(sys::ShowHelp(helpPath(), sys::cdlHelpPartialKey, 0, QStringLiteral("e-mail")));
        QCOMPARE(w->searchBox()->text(), QStringLiteral("e-mail"));
        QVERIFY(w->topicList()->count() >= 3);
        QVERIFY(sys::ShowHelp(helpPath(), sys::cdlHelpQuit));
        // The window may go only once events are handled, so this keeps checking for a while.
        // Waiting here matters for testsCanRecordRequests(), which runs later and expects no
        // window.
        QTRY_VERIFY(!sys::WindowHelp::window());
    }

    void missingHelpFileIsReported()
    {
        // Has to exist before the request, so that the message is recorded and answered with OK
        // instead of waiting for a user.
        vb::ScriptedDialogs dialogs;
        dialogs.answer(vb::vbOK);
        const QString missing = QDir(testsupport::scratchDir()).filePath(QStringLiteral("none.hlp"));
        QVERIFY(!sys::ShowHelp(missing, sys::cdlHelpContext, 105));
        QCOMPARE(dialogs.shown().size(), 1);
        QVERIFY(dialogs.shown().first().text.contains(missing));
        QCOMPARE(vb::iconOf(dialogs.shown().first().style), int(vb::vbExclamation));
    }

    void testsCanRecordRequests()
    {
        // While this object lives, requests go to it: the call succeeds although x.hlp names no
        // real help file, and no window opens.
        sys::RecordingHelp recording;
        QVERIFY(sys::ShowHelp(QStringLiteral("x.hlp"), sys::cdlHelpContext, 313));
        QCOMPARE(recording.requests().size(), 1);
        QCOMPARE(recording.requests().first().context, 313);
        QCOMPARE(sys::WindowHelp::window(), nullptr);
    }

    // Run by hand under a display: PW_HELP_SCREENSHOT=<png> saves a picture.
    void screenshot()
    {
        const QString out = qEnvironmentVariable("PW_HELP_SCREENSHOT");
        if (out.isEmpty())
            QSKIP("PW_HELP_SCREENSHOT not set");
        // Without PW_HELP_TOPIC the number reads as 0, so the picture shows topic 0.
        QVERIFY(sys::ShowHelp(helpPath(), sys::cdlHelpContext, qEnvironmentVariableIntValue("PW_HELP_TOPIC")));
        sys::HelpWindow *w = sys::WindowHelp::window();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::qWait(300);
        QVERIFY(w->grab().save(out));
    }
};

// The help window is a widget and needs a full application object, unlike tests that can use the
// guiless main.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
