// The windows the main window opens, as the program installs its commands,
// through the real dialogs (no scripted answers): each sheet and dialog is
// an owned dialog window, enabled while the main window is disabled and
// placed where it belongs; a close of the main window that comes while one
// of them is open waits until the command that opened it has returned, and
// the program then ends with nothing lost; Escape leaves it. A help topic
// asked for from the modal tips window can be used while that window is up.
#include "ProgramFixture.h"
#include "app/Commands.h"
#include "core/frmBackupRestore.h"
#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "mail/frmMailEditor.h"
#include "platform/runtime/TextBox.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/Owner.h"
#include "platform/runtime/Screen.h"
#include "platform/settings/SettingsStore.h"
#include "platform/system/Help.h"
#include "platform/system/HelpWindow.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace vb;
using fixtures::Counts;
using fixtures::countRows;

namespace {

frmMain *mainWindow() { return qobject_cast<frmMain *>(Forms::byName(QStringLiteral("frmMain"))); }

enum Placement : int { anywhere, onOwner, onScreen };

QWidget *visibleWindow(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (w->objectName() == name || (name.startsWith(u'Q') && w->inherits(qPrintable(name))))
            return w;
    }
    return nullptr;
}

bool ownedBy(QWidget *window, QWidget *main)
{
    for (QWidget *o = ownerOf(window); o; o = ownerOf(o))
        if (o == main)
            return true;
    return false;
}

QPoint centreOf(const QRect &r) { return r.topLeft() + QPoint(r.width() / 2, r.height() / 2); }

// What a user does while the window is up: look at it, close the main
// window, then press Escape in it. Runs from a timer, so inside whatever
// loop holds the command.
struct Watcher {
    QString target;
    QPointer<QTimer> timer;
    QPointer<QWidget> window;
    QPointer<frmMain> main;
    int ticks = 0;
    int escapedAt = -1;
    // Facts seen.
    bool found = false;
    bool dialogType = false;
    bool owned = false;
    bool enabled = false;
    QAccessible::Role role = QAccessible::NoRole;
    QRect frame;
    QRect ownerFrame;
    bool mainStayed = false;
    bool databaseStayed = false;
    bool closedByEscape = false;

    // How the main window is closed: by the user, unless told otherwise.
    std::function<void(frmMain &)> closeMain = [](frmMain &m) { m.close(); };

    explicit Watcher(const QString &name) : target(name)
    {
        timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [this] { tick(); });
        timer->start(20);
    }
    ~Watcher() { delete timer.data(); }

    void tick()
    {
        ++ticks;
        if (!found) {
            // The new site's name comes first.
            if (target != QLatin1String("QInputDialog"))
                if (auto *ask = qobject_cast<QInputDialog *>(visibleWindow(QStringLiteral("QInputDialog")))) {
                    ask->setTextValue(QStringLiteral("Zed"));
                    ask->accept();
                    return;
                }
            window = visibleWindow(target);
            if (window)
                look();
            else if (ticks > 500)
                unblock();
            return;
        }
        // A question that leaving the window asks (the harvest's "are you
        // sure") is answered Yes; a notice is taken note of.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            if (box != window)
                for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::No})
                    if (QAbstractButton *button = box->button(b)) {
                        button->click();
                        return;
                    }
        if (!window || !window->isVisible())
            timer->stop();
        else if (ticks - escapedAt > 100)
            unblock(); // Escape did nothing
    }

    void look()
    {
        found = true;
        main = mainWindow();
        dialogType = window->windowType() == Qt::Dialog;
        owned = ownedBy(window, main);
        enabled = window->isEnabled();
        if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(window))
            role = a->role();
        frame = window->frameGeometry();
        if (QWidget *o = ownerOf(window))
            ownerFrame = o->frameGeometry();
        closeMain(*main);
        mainStayed = Forms::isLoaded(main);
        databaseStayed = gDB.isOpen();
        escapedAt = ticks;
        // From a timer of its own, so that this one still answers what the
        // Escape may ask.
        QTimer::singleShot(0, window, [this] {
            QTest::keyClick(window, Qt::Key_Escape);
            closedByEscape = !window || !window->isVisible();
        });
    }

    // Ends whatever holds the command, so that a failing case cannot hang.
    void unblock()
    {
        timer->stop();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                for (QPushButton *b : w->findChildren<QPushButton *>())
                    if (b->text() == QLatin1String("&Cancel")) {
                        b->click();
                        return;
                    }
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->reject();
    }
};

} // namespace

class tst_OwnedWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void closeWhileAWindowIsOpen_data();
    void closeWhileAWindowIsOpen();
    void endOfProgramWhileAWindowIsOpen_data();
    void endOfProgramWhileAWindowIsOpen();
    void helpFromTheTipsWindowCanBeUsed();
    void closeWithChangedTemplateOpen();

private:
    void start(bool tips);
    QString m_db;
    int m_quits = 0;
};

void tst_OwnedWindows::init()
{
    testsupport::freshHome();
    QDir().mkpath(App::PathOf(QStringLiteral("Data")));
    m_db = App::PathOf(QStringLiteral("Data/Tandrel.mdb"));
    QFile::copy(fixtures::copyPreparedMain(QStringLiteral("prepared")), m_db);
    {
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database d = ws.OpenDatabase(m_db, false, false, fixtures::kConnect);
        fixtures::addSiteWithLinks(d, QStringLiteral("First"));
        fixtures::addSiteWithLinks(d, QStringLiteral("Second"));
        ws.Close();
    }
    for (const char *dir : {"Backup"})
        QDir().mkpath(App::PathOf(QString::fromLatin1(dir)));
    QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Tips.mdb")), App::PathOf(QStringLiteral("Tips.mdb")));
    QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Tandrel.hlp")),
                App::PathOf(QStringLiteral("Tandrel.hlp")));
    QFile::remove(settingsFilePath(App::ProductName()));
    for (const char *key : {"ShowTips", "AutoBackup"})
        SaveSetting(App::ProductName(), QStringLiteral("General"), QString::fromLatin1(key), QStringLiteral("No"));
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("LastEntry"), QStringLiteral("2026-01-01 10:00:00"));
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("Site"), QStringLiteral("First"));
    gbExiting = gbRestarting = gbRestartNeeded = gbBackupPrompted = false;
    m_quits = 0;
    Forms::setQuitHook([this] { ++m_quits; });
    setEndNowHook([] {});
    setMainCommands(programCommands());
    setProgramWindows({&frmSplash::showSplash, &frmMain::load, &frmBackupRestore::showModal});
}

void tst_OwnedWindows::cleanup()
{
    programfixture::endProgram();
    if (sys::HelpWindow *h = sys::WindowHelp::window())
        delete h;
    Forms::setQuitHook(nullptr);
    setEndNowHook(nullptr);
    setMainCommands({});
    Screen::setMousePointer(vbDefault);
}

void tst_OwnedWindows::start(bool tips)
{
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("ShowTips"),
                tips ? QStringLiteral("Yes") : QStringLiteral("No"));
    Main();
}

void tst_OwnedWindows::closeWhileAWindowIsOpen_data()
{
    QTest::addColumn<QString>("item");   // the menu item that opens it; empty: the start-up
    QTest::addColumn<QString>("window"); // its object name, or its class
    QTest::addColumn<int>("placement");
    const auto row = [](const char *name, const char *item, const char *window, Placement where) {
        QTest::newRow(name) << QString::fromLatin1(item) << QString::fromLatin1(window) << int(where);
    };
    row("site sheet, new", "SitesMenuElement_0", "frmSites", onScreen);
    row("site sheet, stored site", "SitesMenuElement_1", "frmSites", onScreen);
    row("name of a new site", "SitesMenuElement_0", "QInputDialog", onOwner);
    row("question before deleting a site", "SitesMenuElement_5", "QMessageBox", onOwner);
    row("link sheet, new", "LinkMenuElement_0", "frmLinks", onScreen);
    row("link sheet, stored link", "LinkMenuElement_1", "frmLinks", onScreen);
    row("set multiple tests", "LinkMenuElement_8", "frmSetTest", onOwner);
    row("change status", "LinkMenuElement_9", "frmSelectionDialog", onOwner);
    row("column chooser", "LinkMenuElement_13", "frmCustomizeGrid", onOwner);
    row("test-rule check", "ServicesMenuElement_2", "frmCheckTestRules", onOwner);
    row("link harvest", "ServicesMenuElement_4", "frmImportWizard", onOwner);
    row("export", "ServicesMenuElement_5", "frmExportOption", onOwner);
    row("site report", "ServicesMenuElement_7", "frmSiteReport", onScreen);
    row("backup and restore", "ToolsMenuElement_2", "frmBackupRestore", onOwner);
    row("categories", "ToolsMenuElement_6", "frmCategories", onOwner);
    row("options", "ToolsMenuElement_8", "frmOptions", onOwner);
    row("about", "HelpMenuElement_11", "frmAbout", anywhere);
    row("tips at start-up", "", "frmTips", anywhere);
}

void tst_OwnedWindows::closeWhileAWindowIsOpen()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(int, placement);
    const Counts before = countRows(m_db);

    Watcher watch(window);
    start(item.isEmpty());
    QPointer<frmMain> main = mainWindow();
    QVERIFY(main);
    if (!item.isEmpty()) {
        QAction *a = main->findChild<QAction *>(item);
        QVERIFY(a);
        QVERIFY(a->isEnabled());
        a->trigger();
    }

    QVERIFY2(watch.found, qPrintable(window + QStringLiteral(" never showed")));
    QVERIFY(watch.dialogType);
    QVERIFY(watch.owned);
    QVERIFY(watch.enabled);
    QVERIFY2(watch.role == QAccessible::Dialog || watch.role == QAccessible::AlertMessage,
             qPrintable(QString::number(watch.role, 16)));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (placement != anywhere) {
        const QRect over = placement == onOwner ? watch.ownerFrame : area;
        const QPoint off = centreOf(watch.frame) - centreOf(over);
        QVERIFY2(qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
    }
    // The close waited for the command; the window answered Escape.
    QVERIFY(watch.mainStayed);
    QVERIFY(watch.databaseStayed);
    QVERIFY(watch.closedByEscape);

    // Once the command has returned, the close goes through and the program
    // ends, with nothing lost and nothing reported.
    QTRY_VERIFY(!Forms::isLoaded(main));
    QTRY_COMPARE(m_quits, 1);
    QVERIFY(!gDB.isOpen());
    QVERIFY(!QFile::exists(App::PathOf(QStringLiteral("Error.log"))));
    QCOMPARE(countRows(m_db), before);
}

void tst_OwnedWindows::endOfProgramWhileAWindowIsOpen_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::newRow("site sheet") << "SitesMenuElement_1" << "frmSites";
    QTest::newRow("link sheet") << "LinkMenuElement_1" << "frmLinks";
    QTest::newRow("options") << "ToolsMenuElement_8" << "frmOptions";
}

// The end-program answer to an error (ExitProgram) given while a window is
// open over the main window ends the program once that window's command
// has returned, not under it.
void tst_OwnedWindows::endOfProgramWhileAWindowIsOpen()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    const Counts before = countRows(m_db);
    Watcher watch(window);
    watch.closeMain = [](frmMain &) { ExitProgram(); };
    start(false);
    QPointer<frmMain> main = mainWindow();
    QVERIFY(main);
    main->findChild<QAction *>(item)->trigger();
    QVERIFY(watch.found);
    QVERIFY(watch.mainStayed);
    QVERIFY(watch.databaseStayed);
    QVERIFY(watch.closedByEscape);
    QTRY_VERIFY(!Forms::isLoaded(main));
    QTRY_COMPARE(m_quits, 1);
    QVERIFY(!gDB.isOpen());
    QVERIFY(!QFile::exists(App::PathOf(QStringLiteral("Error.log"))));
    QCOMPARE(countRows(m_db), before);
}

// The template editor stays open beside the main window. A close of the
// main window asks it first: Cancel to its changes question keeps the whole
// program, database included, so the editor never works on a closed
// database; No lets the program end.
void tst_OwnedWindows::closeWithChangedTemplateOpen()
{
    start(false);
    QPointer<frmMain> main = mainWindow();
    QVERIFY(main);
    main->findChild<QAction *>(QStringLiteral("ToolsMenuElement_0"))->trigger();
    QPointer<frmMailEditor> editor = qobject_cast<frmMailEditor *>(Forms::byName(QStringLiteral("frmMailEditor")));
    QVERIFY(editor);
    QTRY_VERIFY(editor->isVisible());
    editor->tSubject->setFocus();
    QTest::keyClicks(editor->tSubject, QStringLiteral(" changed"));

    const auto answer = [](const QString &button) {
        QTimer::singleShot(0, qApp, [button] {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QCOMPARE(box->text(), QStringLiteral("Changes have been made.  Do you wish to save them?"));
            for (QAbstractButton *b : box->buttons())
                if (b->text().remove(u'&') == button)
                    b->click();
        });
    };

    answer(QStringLiteral("Cancel"));
    main->close();
    QVERIFY(Forms::isLoaded(main));
    QVERIFY(Forms::isLoaded(editor));
    QVERIFY(gDB.isOpen());
    QVERIFY(main->rsSites.isOpen());
    QCOMPARE(m_quits, 0);

    answer(QStringLiteral("No"));
    main->close();
    QTRY_VERIFY(!Forms::isLoaded(main));
    QVERIFY(!Forms::isLoaded(editor));
    QTRY_COMPARE(m_quits, 1);
    QVERIFY(!gDB.isOpen());
    QVERIFY(!QFile::exists(App::PathOf(QStringLiteral("Error.log"))));
}

void tst_OwnedWindows::helpFromTheTipsWindowCanBeUsed()
{
    bool usable = false;
    bool inFront = false;
    QRect helpFrame;
    int tries = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
        auto *tips = qobject_cast<QDialog *>(visibleWindow(QStringLiteral("frmTips")));
        if (!tips || ++tries > 500) {
            if (tries > 500)
                if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    d->reject();
            return;
        }
        timer.stop();
        auto *more = tips->findChild<QPushButton *>(QStringLiteral("buttonTips_2"));
        for (int next = 0; more && !more->isEnabled() && next < 20; ++next)
            tips->findChild<QPushButton *>(QStringLiteral("buttonTips_0"))->click();
        if (more && more->isEnabled())
            more->click();
        sys::HelpWindow *help = sys::WindowHelp::window();
        if (help && help->isVisible()) {
            helpFrame = help->frameGeometry();
            inFront = ownerOf(help) == tips;
            // A click through the window system, where a modal window
            // blocks the windows it does not own.
            help->showTopic(202);
            QPushButton *contents = help->findChild<QPushButton *>(QStringLiteral("helpContentsButton"));
            const QPoint at = contents->mapTo(help, contents->rect().center());
            QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {}, at);
            usable = help->currentContext() != 202;
        }
        tips->reject();
    });
    timer.start(20);
    start(true);
    QPointer<frmMain> main = mainWindow();
    QVERIFY(main);
    QVERIFY(helpFrame.isValid());
    QVERIFY(inFront);
    QVERIFY(usable);
    // Centred on the main window, as far as the screen lets it be.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect over = main->frameGeometry();
    const QPoint off = centreOf(helpFrame) - centreOf(over);
    const QRect centred(centreOf(over) - QPoint(helpFrame.width() / 2, helpFrame.height() / 2), helpFrame.size());
    const int outX = qMax(0, qMax(area.left() - centred.left(), centred.right() - area.right()));
    const int outY = qMax(0, qMax(area.top() - centred.top(), centred.bottom() - area.bottom()));
    QVERIFY2(qAbs(off.x()) <= outX + 4 && qAbs(off.y()) <= outY + 4,
             qPrintable(QStringLiteral("%1,%2 beyond %3,%4").arg(off.x()).arg(off.y()).arg(outX).arg(outY)));
}

QTEST_MAIN(tst_OwnedWindows)
#include "tst_ownedwindows.moc"
