/*
 * Checks how forms are registered, asked whether they may go, unloaded and destroyed, and how the
 * program ends with the last of them. Each LogForm appends its handler calls to the fixture's
 * m_log, so a test compares the order of calls as a list. The quit hook counts in m_quits, which
 * lets the test process live on. Destruction and the end of the program wait for the running
 * handler to return, so several tests start a handler with a zero timer and then let the event
 * loop run before they look at the result.
 */
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace {

// A form that writes what its handlers saw into a shared log.
class LogForm : public QWidget, public vb::FormHooks {
public:
    // The object name is what Forms::byName looks for. The log is only borrowed and has to outlive
    // the form.
    LogForm(const QString &name, QStringList *log) : m_log(log) { setObjectName(name); }

    void Form_QueryUnload(bool &cancel, int mode) override
    {
        // The mode tells who asked: the tests see 1 for a call of Forms::Unload and 0 for a close
        // by the user.
        m_log->append(objectName() + QStringLiteral(":query(%1)").arg(mode));
        // Runs before cancelQuery is read, so the function can still decide the answer to this
        // very query.
        if (onQuery)
            onQuery();
        cancel = cancelQuery;
    }
    void Form_Unload(bool &cancel) override
    {
        m_log->append(objectName() + QStringLiteral(":unload"));
        cancel = cancelUnload;
    }

    bool cancelQuery = false;
    bool cancelUnload = false;
    std::function<void()> onQuery;

private:
    QStringList *m_log;
};

} // namespace

class TestForms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_log.clear();
        m_quits = 0;
        vb::Forms::setQuitHook([this] { ++m_quits; });
    }

    // Deletes the forms a test left loaded. Those already unloaded are out of the registry and
    // only wait for their deferred delete, which is why such events are delivered explicitly. The
    // hook goes last, so an end set off by this clearing up is still only counted.
    void cleanup()
    {
        for (QWidget *w : vb::Forms::all())
            delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        vb::Forms::setQuitHook(nullptr);
    }

    void registryKeepsLoadOrderAndNames()
    {
        auto *a = new LogForm(QStringLiteral("frmMain"), &m_log);
        auto *b = new LogForm(QStringLiteral("frmTips"), &m_log);
        vb::Forms::Load(a);
        vb::Forms::Load(b);
        vb::Forms::Load(a); // loading again changes nothing
        QCOMPARE(vb::Forms::Count(), 2);
        QCOMPARE(vb::Forms::Item(0), a);
        QCOMPARE(vb::Forms::Item(1), b);
        // An index past the end gives null, as does an unknown name below.
        QCOMPARE(vb::Forms::Item(2), nullptr);
        QCOMPARE(vb::Forms::byName(QStringLiteral("frmTips")), b);
        QCOMPARE(vb::Forms::byName(QStringLiteral("frmNone")), nullptr);
        // Qt must not end the program when the last window closes; that is decided by the
        // registry, where a hidden form counts too.
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());

        delete b; // a form destroyed without an unload leaves the registry too
        QCOMPARE(vb::Forms::Count(), 1);
        QCOMPARE(vb::Forms::byName(QStringLiteral("frmTips")), nullptr);
    }

    void unloadRunsHandlersAndHonoursCancel_data()
    {
        QTest::addColumn<bool>("cancelQuery");
        QTest::addColumn<bool>("cancelUnload");
        QTest::addColumn<QStringList>("expectedLog");
        QTest::addColumn<bool>("unloaded");
        // A refusal in the query stops everything after it, so the unload handler isn't called at
        // all.
        QTest::newRow("query cancels") << true << false << QStringList{"f:query(1)"} << false;
        QTest::newRow("unload cancels") << false << true << QStringList{"f:query(1)", "f:unload"} << false;
        QTest::newRow("none cancels") << false << false << QStringList{"f:query(1)", "f:unload"} << true;
    }

    void unloadRunsHandlersAndHonoursCancel()
    {
        QFETCH(bool, cancelQuery);
        QFETCH(bool, cancelUnload);
        QFETCH(QStringList, expectedLog);
        QFETCH(bool, unloaded);

        auto *f = new LogForm(QStringLiteral("f"), &m_log);
        f->cancelQuery = cancelQuery;
        f->cancelUnload = cancelUnload;
        vb::Forms::Load(f);
        f->show();
        QPointer<QWidget> guard(f);

        QCOMPARE(vb::Forms::Unload(f), unloaded);
        QCOMPARE(m_log, expectedLog);
        QCOMPARE(vb::Forms::isLoaded(f), !unloaded);
        QCOMPARE(f->isVisible(), !unloaded);
        // Destruction waits for the event loop, whatever the outcome.
        QVERIFY(guard);
        // Lets the event loop deliver the deferred delete, if there is one.
        QTest::qWait(1);
        QCOMPARE(guard.isNull(), unloaded);
    }

    void formUnloadingItselfSurvivesItsHandler()
    {
        auto *f = new LogForm(QStringLiteral("frmSelf"), &m_log);
        vb::Forms::Load(f);
        // Keeps one form loaded, so the count at the end is 1 and this test doesn't touch the end
        // of the program.
        vb::Forms::Load(new LogForm(QStringLiteral("frmOther"), &m_log));
        QPointer<QWidget> guard(f);
        bool aliveAfterUnload = false;
        bool aliveAfterEvents = false;
        // A button handler of the form: unloads its own form, lets events
        // run, then still reads from it.
        QTimer::singleShot(0, f, [&] {
            QVERIFY(vb::Forms::Unload(f));
            aliveAfterUnload = !guard.isNull() && guard->objectName() == QLatin1String("frmSelf");
            // Events run here from inside the handler, and the form must survive them too: its
            // deletion has to wait until the handler itself has returned.
            vb::DoEvents();
            aliveAfterEvents = !guard.isNull() && guard->objectName() == QLatin1String("frmSelf");
        });
        QTRY_VERIFY(guard.isNull());
        QVERIFY(aliveAfterUnload);
        QVERIFY(aliveAfterEvents);
        QCOMPARE(vb::Forms::Count(), 1);
    }

    void unloadInsideItsOwnQueryIsNotRepeated()
    {
        auto *f = new LogForm(QStringLiteral("f"), &m_log);
        vb::Forms::Load(f);
        bool inner = false;
        // Unloads the form again from within its own query. The inner call reports success without
        // asking a second time, and the outer one finishes the work, so the log holds one query
        // and one unload.
        f->onQuery = [&] { inner = vb::Forms::Unload(f); };
        QVERIFY(vb::Forms::Unload(f));
        QVERIFY(inner);
        QCOMPARE(m_log, (QStringList{"f:query(1)", "f:unload"}));
        QVERIFY(!vb::Forms::isLoaded(f));
    }

    void userCloseGoesThroughUnload()
    {
        auto *f = new LogForm(QStringLiteral("frmMain"), &m_log);
        vb::Forms::Load(f);
        f->show();
        QPointer<QWidget> guard(f);

        // A refused query makes close() return false, and the form stays visible and loaded. Once
        // the query allows it, the same call unloads and later destroys the form.
        f->cancelQuery = true;
        QVERIFY(!f->close());
        QCOMPARE(m_log, QStringList{"frmMain:query(0)"});
        QVERIFY(f->isVisible());
        QVERIFY(vb::Forms::isLoaded(f));

        f->cancelQuery = false;
        QVERIFY(f->close());
        QCOMPARE(m_log, (QStringList{"frmMain:query(0)", "frmMain:query(0)", "frmMain:unload"}));
        QVERIFY(!vb::Forms::isLoaded(f));
        QTRY_VERIFY(guard.isNull());
    }

    void lastFormEndsTheProgramAfterTheHandlerReturned()
    {
        auto *a = new LogForm(QStringLiteral("frmMain"), &m_log);
        auto *b = new LogForm(QStringLiteral("frmSplash"), &m_log);
        vb::Forms::Load(a);
        vb::Forms::Load(b);
        // -1 stands for a handler that never ran, which a start at 0 would hide.
        int quitsSeenInHandler = -1;
        QTimer::singleShot(0, a, [&] {
            vb::Forms::Unload(b);
            vb::Forms::Unload(a);
            QCOMPARE(vb::Forms::Count(), 0);
            vb::DoEvents(); // still inside the handler: no end yet
            quitsSeenInHandler = m_quits;
        });
        QTRY_COMPARE(m_quits, 1);
        QCOMPARE(quitsSeenInHandler, 0);
        // Time for a second end to show up, if one were pending.
        QTest::qWait(30);
        QCOMPARE(m_quits, 1);
    }

    void formLoadedAgainKeepsTheProgramRunning()
    {
        // A restart unloads every form and loads a new main form within
        // the same handler.
        auto *a = new LogForm(QStringLiteral("frmMain"), &m_log);
        vb::Forms::Load(a);
        QTimer::singleShot(0, a, [&] {
            vb::Forms::Unload(a);
            vb::Forms::Load(new LogForm(QStringLiteral("frmMain"), &m_log));
        });
        QTRY_COMPARE(vb::Forms::Count(), 1);
        // The count is 1 before the swap as well as after it, so this wait is what gives the
        // handler, and any end it might set off, time to run.
        QTest::qWait(30);
        QCOMPARE(m_quits, 0);
        QVERIFY(vb::Forms::byName(QStringLiteral("frmMain")) != a);
    }

    // A close that a form puts off while a command is under way goes
    // through once the command has returned, whatever holds the command:
    // an event loop of its own, a modal dialog, a wait, DoEvents, or a
    // modal window shown without a loop (as a test's scripted one is).
    void unloadAtRestWaitsForTheCommand_data()
    {
        using Hold = std::function<void(const std::function<void()> &)>;
        // Each row is a function that plays the command: it must run "inside" before it returns,
        // at a moment when vb::AtRest() is false.
        QTest::addColumn<Hold>("hold");
        QTest::newRow("event loop") << Hold([](const std::function<void()> &inside) {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                inside();
                loop.quit();
            });
            loop.exec();
        });
        QTest::newRow("modal dialog") << Hold([](const std::function<void()> &inside) {
            QDialog dlg;
            QTimer::singleShot(0, &dlg, [&] {
                inside();
                dlg.reject();
            });
            dlg.exec();
        });
        QTest::newRow("wait") << Hold([](const std::function<void()> &inside) {
            bool done = false;
            QTimer::singleShot(0, [&] {
                inside();
                done = true;
            });
            vb::WaitForFlag(done, 5000);
        });
        QTest::newRow("DoEvents") << Hold([](const std::function<void()> &inside) {
            bool done = false;
            // Queued, so that it is DoEvents that runs it and not this line. The check of done
            // shows that it did.
            QMetaObject::invokeMethod(qApp, [&] {
                inside();
                done = true;
            }, Qt::QueuedConnection);
            vb::DoEvents();
            QVERIFY(done);
        });
        QTest::newRow("modal window without a loop") << Hold([](const std::function<void()> &inside) {
            // The scope alone marks a command as under way for as long as it lives; no events are
            // run.
            vb::WaitScope modal;
            inside();
        });
    }

    void unloadAtRestWaitsForTheCommand()
    {
        // Spelled out because Hold is local to the data function; the type must be the same as
        // that of the column.
        QFETCH(std::function<void(const std::function<void()> &)>, hold);
        auto *f = new LogForm(QStringLiteral("frmMain"), &m_log);
        vb::Forms::Load(f);
        f->show();
        QPointer<QWidget> guard(f);
        // The first query comes during the command: it refuses and asks for a repeat with the
        // user's mode. The repeat comes at rest and is let through.
        f->onQuery = [&] {
            if (!vb::AtRest()) {
                f->cancelQuery = true;
                vb::Forms::unloadAtRest(f, vb::vbFormControlMenu);
            } else {
                f->cancelQuery = false;
            }
        };
        QVERIFY(vb::AtRest());
        bool stayed = false;
        hold([&] {
            QVERIFY(!vb::AtRest());
            f->close();
            // Noted inside the command, to show that the close was put off and not carried out at
            // once.
            stayed = vb::Forms::isLoaded(f);
        });
        QVERIFY(stayed);
        QVERIFY(vb::AtRest());
        QTRY_VERIFY(!vb::Forms::isLoaded(f));
        // Asked by the user both times: the mode of the close is kept.
        QCOMPARE(m_log, (QStringList{"frmMain:query(0)", "frmMain:query(0)", "frmMain:unload"}));
        QTRY_VERIFY(guard.isNull());
    }

private:
    QStringList m_log;
    int m_quits = 0;
};

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
