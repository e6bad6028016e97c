// Which window a running instance brings forward when the program is
// started again, with real widgets in every stage of start-up.
#include "platform/runtime/Forms.h"
#include "platform/runtime/SingleInstance.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>
#include <unistd.h>

namespace {
// Finished differs from ShownUnfinished by the load-finished property alone; both windows are
// visible.
enum class Main { None, Hidden, ShownUnfinished, Finished, FinishedMinimized };
// None means the form was never created, Hidden that it is loaded but not visible.
enum class Splash { None, Shown, Hidden };
enum class Other { None, Hidden, Shown };

// Owns the windows of one table row. The order of the members matters: modal comes last and so is
// destroyed first, before the main window that is its parent. The other way round, the parent
// would delete the dialog and the pointer would delete it again.
struct Stage {
    std::unique_ptr<QWidget> other, splash, main;
    std::unique_ptr<QDialog> modal;

    // Unloads while the windows still exist, so the registry is empty for the next row. The box is
    // not in the registry and is hidden separately.
    ~Stage()
    {
        for (QWidget *w : vb::Forms::all())
            vb::Forms::Unload(w);
        if (modal)
            modal->hide();
    }

    // Loads the form without showing it; the caller decides on visibility.
    static std::unique_ptr<QWidget> form(const char *name)
    {
        auto w = std::make_unique<QWidget>();
        w->setObjectName(QString::fromLatin1(name));
        w->resize(200, 100);
        vb::Forms::Load(w.get());
        return w;
    }
};

// The windows a start has put up so far, in load order (the hidden
// resources window first, then the splash, then the main window).
void build(Stage &s, Main main, Splash splash, Other other, bool modal)
{
    if (other != Other::None) {
        s.other = Stage::form("frmResources");
        s.other->setVisible(other == Other::Shown);
    }
    if (splash != Splash::None) {
        s.splash = Stage::form("frmSplash");
        s.splash->setVisible(splash == Splash::Shown);
    }
    if (main != Main::None) {
        s.main = Stage::form("frmMain");
        if (main == Main::ShownUnfinished || main == Main::Finished)
            s.main->show();
        if (main == Main::FinishedMinimized)
            s.main->showMinimized();
        // Set after showing, so the window passes through the unfinished state as in a real start.
        if (main == Main::Finished || main == Main::FinishedMinimized)
            s.main->setProperty(vb::kLoadFinishedProperty, true);
    }
    if (modal) {
        // A start-up box: modal, not a loaded form.
        s.modal = std::make_unique<QDialog>(s.main.get());
        s.modal->setObjectName(QStringLiteral("box"));
        // Blocks input to the other windows as a real box would, while show() returns at once and
        // lets the test go on.
        s.modal->setWindowModality(Qt::ApplicationModal);
        s.modal->show();
    }
}

// Turns "no window" into a name, so those rows compare like the others.
QString nameOf(const QWidget *w) { return w ? w->objectName() : QStringLiteral("none"); }
} // namespace

class tst_InstanceChoice : public QObject {
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
    void secondStartDuringStartUpBox();
};

// Read together, the rows give an order: a modal box wins over everything, then a main window that
// has finished loading, then another visible form such as the splash. A main window still loading
// is never chosen, even if visible, and hidden forms don't count.
void tst_InstanceChoice::choice_data()
{
    QTest::addColumn<Main>("main");
    QTest::addColumn<Splash>("splash");
    QTest::addColumn<Other>("other");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<QString>("raised");

    const QString box = QStringLiteral("box"), main = QStringLiteral("frmMain"),
                  splash = QStringLiteral("frmSplash"), other = QStringLiteral("frmResources"),
                  none = QStringLiteral("none");
    QTest::newRow("nothing loaded") << Main::None << Splash::None << Other::None << false << none;
    QTest::newRow("only the hidden resources window") << Main::None << Splash::None << Other::Hidden << false << none;
    QTest::newRow("splash, main loading hidden") << Main::Hidden << Splash::Shown << Other::Hidden << false << splash;
    // Visible is not enough: without the finished mark the main window gives way to the splash.
    QTest::newRow("splash, main shown but loading") << Main::ShownUnfinished << Splash::Shown << Other::Hidden << false << splash;
    QTest::newRow("error box during the load") << Main::Hidden << Splash::Shown << Other::Hidden << true << box;
    QTest::newRow("error box, splash gone") << Main::Hidden << Splash::None << Other::Hidden << true << box;
    QTest::newRow("loading, nothing else shown") << Main::Hidden << Splash::Hidden << Other::Hidden << false << none;
    QTest::newRow("loading, another form shown") << Main::ShownUnfinished << Splash::None << Other::Shown << false << other;
    QTest::newRow("loaded") << Main::Finished << Splash::None << Other::Hidden << false << main;
    // Once the main window is finished, a splash still on screen no longer matters.
    QTest::newRow("loaded, splash not yet gone") << Main::Finished << Splash::Shown << Other::Hidden << false << main;
    QTest::newRow("loaded and minimised") << Main::FinishedMinimized << Splash::None << Other::Hidden << false << main;
    // The box wins even over a finished main window, because it is what takes input.
    QTest::newRow("backup reminder over the loaded window") << Main::Finished << Splash::None << Other::Hidden << true << box;
}

void tst_InstanceChoice::choice()
{
    QFETCH(Main, main);
    QFETCH(Splash, splash);
    QFETCH(Other, other);
    QFETCH(bool, modal);
    QFETCH(QString, raised);

    Stage s;
    build(s, main, splash, other, modal);
    QWidget *chosen = vb::SingleInstance::windowToRaise();
    QCOMPARE(nameOf(chosen), raised);

    // Bringing it forward never shows a main window that is still loading.
    vb::SingleInstance::bringForward(chosen);
    if (main == Main::Hidden)
        QVERIFY(!s.main->isVisible());
    // A minimised window has to be restored, not just activated.
    if (main == Main::FinishedMinimized)
        QVERIFY(!s.main->isMinimized());
}

// The program as a user meets it: this process is the first start, sitting
// on a start-up error box while its main window has not loaded; a real
// second start hands over and ends.
void tst_InstanceChoice::secondStartDuringStartUpBox()
{
    // The process id keeps test runs at the same time from finding each other's instance.
    const QString key = QStringLiteral("PairweaveChoice-%1").arg(::getpid());
    vb::SingleInstance first(key);
    // Must hold the key before the helper starts, or the helper would become the first instance
    // itself.
    QCOMPARE(first.start(), vb::SingleInstance::First);

    Stage s;
    build(s, Main::Hidden, Splash::None, Other::Hidden, true);
    // Attached before the helper starts, so its request can't be missed.
    QSignalSpy raised(&first, &vb::SingleInstance::raiseRequested);

    QProcess second;
    second.start(QStringLiteral(PW_INSTANCE_HELPER), {QStringLiteral("second"), key, QStringLiteral("5000")});
    // Runs this process's event loop while waiting, which the first instance needs to answer the
    // helper. A blocking wait on the process would leave the request unserved. The 10 s limit is
    // longer than the helper's own 5 s, so a missing answer shows up as its output.
    QTRY_COMPARE_WITH_TIMEOUT(raised.size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
    QCOMPARE(second.exitCode(), 0);
    // The exit code is 0 for "noanswer" too, so the printed word is what proves the handover.
    QCOMPARE(QString::fromUtf8(second.readAllStandardOutput()).trimmed(), QStringLiteral("handed"));
    QVERIFY(!s.main->isVisible());
    QVERIFY(s.modal->isVisible());
    // The window system activates windows with a delay, so this is tried repeatedly.
    QTRY_COMPARE(QApplication::activeWindow(), s.modal.get());
}

QTEST_MAIN(tst_InstanceChoice)
#include "tst_instancechoice.moc"
