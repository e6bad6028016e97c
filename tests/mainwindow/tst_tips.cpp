// The tip of the day at start-up, from the real program over a tips
// database of its own: the order of the tips, the help topic, the check box
// and the Help menu, the place over the main window, and the tips files
// that cannot be read.
#include "ReportFixture.h"

#include "mainwindow/frmTips.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/VbError.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace vb;

namespace {

struct Tip {
    int id;
    QString header;
    QString body;
    QVariant help; // invalid = Null
};

// Replaces the rows of the program folder's Tips.mdb.
void writeTipsRows(const QList<Tip> &tips);
// Turns a database error into a test failure that shows its number and description, where an
// exception leaving the test function would end the whole run.
void writeTips(const QList<Tip> &tips)
{
    try {
        writeTipsRows(tips);
    } catch (const VbError &e) {
        QFAIL(qPrintable(QStringLiteral("%1 %2").arg(e.number()).arg(e.description())));
    }
}
// Header and body are put between single quotes as they are, so the texts given must not contain
// an apostrophe. An empty list is allowed and leaves the table without rows.
void writeTipsRows(const QList<Tip> &tips)
{
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database db = ws.OpenDatabase(App::PathOf(QStringLiteral("Tips.mdb")), false, false, fixtures::kConnect);
    db.Execute(QStringLiteral("DELETE FROM tblTips"));
    // The numbers are the rows' keys: written as the prepared file has them.
    for (const Tip &t : tips)
        db.Execute(QStringLiteral("INSERT INTO tblTips (ID, Header, Body, HelpIndex) VALUES (%1, '%2', '%3', %4)")
                       .arg(t.id)
                       .arg(t.header, t.body, t.help.isValid() ? t.help.toString() : QStringLiteral("NULL")));
    db.Close();
    ws.Close();
}

// The three blanks at the end of each body are there to show that the window trims them. The help
// topic is a hundred times the number, so tip 4 has topic 400.
QList<Tip> numbered(const QList<int> &ids)
{
    QList<Tip> out;
    for (int id : ids)
        out << Tip{id, QStringLiteral("Tip %1").arg(id), QStringLiteral("Body of tip %1   ").arg(id), id * 100};
    return out;
}

QLabel *label(QDialog &d, const char *name) { return d.findChild<QLabel *>(QString::fromLatin1(name)); }
// The tests use 0 for the next tip, 1 to close and 2 for more information.
QPushButton *button(QDialog &d, int i) { return d.findChild<QPushButton *>(QStringLiteral("buttonTips_%1").arg(i)); }

} // namespace

// The tips window opens while Main() is still running. Each test therefore writes its tips and
// queues what to do in the window first, calls start() last, and compares afterwards what was
// noted while the window was open.
class tst_Tips : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nextTipInOrder_data();
    void nextTipInOrder();
    void helpTopic_data();
    void helpTopic();
    void checkBoxSetsSettingAndMenu_data();
    void checkBoxSetsSettingAndMenu();
    void placedOverMinimisedMainWindow();
    void placement_data();
    void placement();
    void unreadableTipsFile_data();
    void unreadableTipsFile();
    void noTipsWhenTheOptionIsOff();

private:
    void start();
    reportfixture::Program m_program;
};

void tst_Tips::init()
{
    dao::Workspace ws;
    reportfixture::freshProgramFolder(ws).Close();
    ws.Close();
    m_program.init();
    // Without this no tips window would open and the queued answers would stay unused; the last
    // test sets the opposite.
    reportfixture::setting("General", "ShowTips", QStringLiteral("Yes"));
    frmTips::setTipDraw(nullptr);
}

void tst_Tips::cleanup()
{
    // A draw set by a test refers to local variables of that test, which no longer exist here, so
    // it must not stay in place for the next one.
    frmTips::setTipDraw(nullptr);
    m_program.cleanup();
}

void tst_Tips::start()
{
    Main();
    QVERIFY(m_program.main());
}

// The first row runs through 4, 5, 1, 2. In the row with the gap the expected tips fit a number
// running 3, 1, 2, 3, 1 over a count of three: 3 has no row, so the first tip shows at load, and
// later "Tip 2" stays for one more click. Number 4 is never reached.
void tst_Tips::nextTipInOrder_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("drawn");
    QTest::addColumn<QStringList>("shown"); // at load, then after each Next
    QTest::newRow("five tips wrap round") << QList<int>{1, 2, 3, 4, 5} << 4
                                          << QStringList{"Tip 4", "Tip 5", "Tip 1", "Tip 2"};
    QTest::newRow("one tip") << QList<int>{1} << 1 << QStringList{"Tip 1", "Tip 1", "Tip 1"};
    // Three rows numbered 1, 2 and 4: a missing number keeps the tip shown.
    QTest::newRow("gap, drawn 3") << QList<int>{1, 2, 4} << 3 << QStringList{"Tip 1", "Tip 1", "Tip 2", "Tip 2", "Tip 1"};
}

void tst_Tips::nextTipInOrder()
{
    QFETCH(QList<int>, ids);
    QFETCH(int, drawn);
    QFETCH(QStringList, shown);
    writeTips(numbered(ids));
    int count = 0;
    // Replaces the random choice with a fixed one and notes the upper limit passed in, which must
    // be the number of rows and not the highest ID.
    frmTips::setTipDraw([&](int n) {
        count = n;
        return drawn;
    });
    QStringList seen;
    QString body;
    m_program.dialogs->answerWindow([&](QDialog &d) {
        seen << label(d, "Header")->text();
        // Read before the first click, so it belongs to the tip shown at load.
        body = label(d, "Body")->text();
        d.grab().save(testsupport::scratchDir() + QStringLiteral("/tips-%1.png").arg(ids.size()));
        // Starts at 1 because the first expected header was read when the window opened.
        for (int i = 1; i < shown.size(); ++i) {
            button(d, 0)->click();
            seen << label(d, "Header")->text();
        }
        button(d, 1)->click();
    });
    start();
    QCOMPARE(count, int(ids.size()));
    QCOMPARE(seen, shown);
    // The tip's number is cut from the header: "Tip 4" without its first four characters leaves
    // "4".
    QCOMPARE(body, QStringLiteral("Body of tip %1").arg(shown[0].mid(4))); // trailing blanks go
    QCOMPARE(m_program.dialogs->shown().size(), 1);
    QCOMPARE(m_program.dialogs->shown()[0].title, QStringLiteral("Pairweave Ultrel Tips"));
    QVERIFY(!Forms::byName(QStringLiteral("frmTips")));
}

void tst_Tips::helpTopic_data()
{
    QTest::addColumn<QVariant>("help");
    QTest::addColumn<int>("context"); // 0: More Info disabled
    QTest::newRow("with a topic") << QVariant(107) << 107;
    // A topic of zero and a Null both count as no topic and must end in the same disabled button.
    QTest::newRow("zero") << QVariant(0) << 0;
    QTest::newRow("null") << QVariant() << 0;
}

void tst_Tips::helpTopic()
{
    QFETCH(QVariant, help);
    QFETCH(int, context);
    writeTips({Tip{1, QStringLiteral("Only"), QStringLiteral("One tip"), help}});
    bool enabled = true;
    QString hidden;
    m_program.dialogs->answerWindow([&](QDialog &d) {
        // The state is noted while the window is open, because its controls cannot be relied on
        // once start() returns.
        enabled = button(d, 2)->isEnabled();
        hidden = label(d, "HelpIndex")->text();
        if (enabled)
            button(d, 2)->click();
        d.reject();
    });
    start();
    QCOMPARE(enabled, context > 0);
    QCOMPARE(hidden, QString::number(context));
    if (context > 0) {
        QCOMPARE(m_program.help->requests().size(), 1);
        QCOMPARE(m_program.help->requests()[0].context, context);
        QCOMPARE(m_program.help->requests()[0].command, int(sys::cdlHelpContext));
    } else {
        // With no topic the button is not clicked, and opening the tip must not have asked for
        // help by itself either.
        QVERIFY(m_program.help->requests().isEmpty());
    }
}

void tst_Tips::checkBoxSetsSettingAndMenu_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("byTitleBar");
    QTest::newRow("unchecked, Close") << false << false;
    // The title bar closes the window without the Close button's click, so this row shows that the
    // choice is stored on that way out too.
    QTest::newRow("unchecked, title bar") << false << true;
    QTest::newRow("left checked") << true << false;
}

void tst_Tips::checkBoxSetsSettingAndMenu()
{
    QFETCH(bool, keep);
    QFETCH(bool, byTitleBar);
    writeTips(numbered({1, 2}));
    bool checkedAtOpen = false;
    m_program.dialogs->answerWindow([&](QDialog &d) {
        auto *box = d.findChild<QCheckBox *>(QStringLiteral("TipOption"));
        checkedAtOpen = box->isChecked();
        QCOMPARE(box->text(), QStringLiteral("Show Tips On Startup"));
        if (!keep)
            box->click();
        if (byTitleBar)
            d.close();
        else
            button(d, 1)->click();
    });
    start();
    QVERIFY(checkedAtOpen);
    QCOMPARE(gSettings.ShowTips, keep ? QStringLiteral("Yes") : QStringLiteral("No"));
    // The menu entry must follow the check box within the same run, not only after the next start.
    QCOMPARE(m_program.main()->HelpMenuElement[4]->isChecked(), keep);
}

void tst_Tips::placedOverMinimisedMainWindow()
{
    reportfixture::setting("Interface", "WindowState", QStringLiteral("1"));
    writeTips(numbered({1}));
    QRect tips, main;
    bool mainMinimised = true;
    m_program.dialogs->answerWindow([&](QDialog &d) {
        tips = d.frameGeometry();
        // The normal geometry is the place the window has when not minimised, and the tips are to
        // be centred over that.
        main = m_program.main()->normalGeometry();
        mainMinimised = m_program.main()->isMinimized();
        d.reject();
    });
    start();
    // The tips come first; the window is minimised only after them.
    QVERIFY(!mainMinimised);
    QVERIFY(m_program.main()->isMinimized() || m_program.main()->windowState() & Qt::WindowMinimized);
    QVERIFY(main.contains(tips.center()));
    // Halving odd sizes rounds, so the centres may differ by up to two pixels.
    QVERIFY(qAbs(tips.center().x() - main.center().x()) <= 2);
}

// Traced for the first row with whole-number division: left is 1000 + 5625 / 2 = 3812, top is 1000
// + 5105 / 2 = 3552. Plain centring would give 1000 + 6105 / 2 = 4052, so the window sits 500
// higher.
void tst_Tips::placement_data()
{
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QRect>("expected");
    const QRect screen(0, 0, 19200, 14400);
    QTest::newRow("over the main window, 500 above centre")
        << QRect(1000, 1000, 12000, 9000) << QRect(1000 + (12000 - 6375) / 2, 1000 + (9000 - 1000 - 2895) / 2, 6375, 2895);
    QTest::newRow("no main window: centred on the screen") << QRect() << QRect((19200 - 6375) / 2, (14400 - 2895) / 2, 6375, 2895);
    QTest::newRow("main window off the screen: kept on it") << QRect(-20000, -20000, 3000, 3000) << QRect(0, 0, 6375, 2895);
    Q_UNUSED(screen);
}

void tst_Tips::placement()
{
    QFETCH(QRect, main);
    QFETCH(QRect, expected);
    // The calculation takes all it needs as arguments, so it is tested without a window and does
    // not depend on the real screen.
    QCOMPARE(frmTips::placement(main, QRect(0, 0, 19200, 14400), QSize(6375, 2895)), expected);
}

void tst_Tips::unreadableTipsFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("wrong password") << QStringLiteral("password");
    QTest::newRow("damaged") << QStringLiteral("damaged");
    QTest::newRow("no tips in it") << QStringLiteral("empty");
}

// A tips file that cannot be used costs one error report and nothing more. Whatever the fault, the
// main window has to come up and the log has to name the form.
void tst_Tips::unreadableTipsFile()
{
    QFETCH(QString, fault);
    const QString file = App::PathOf(QStringLiteral("Tips.mdb"));
    if (fault == QLatin1String("missing"))
        QFile::remove(file);
    else if (fault == QLatin1String("damaged"))
        testsupport::writeFile(file, testsupport::randomBytes(8192));
    else if (fault == QLatin1String("password")) {
        // The tips file under another password than the program's.
        QProcess rekey;
        // Needs the sqlcipher program on the search path; the test fails here if it does not
        // finish within 20 seconds or reports an error.
        rekey.start(QStringLiteral("sqlcipher"), {file, QStringLiteral("PRAGMA key='VazoZoda'; PRAGMA rekey='NotTheOne';")});
        QVERIFY(rekey.waitForFinished(20000) && rekey.exitCode() == 0);
    } else {
        writeTips({});
    }
    // Queued first because the error report comes first. Only the file without rows can be opened,
    // so only there does a tips window follow, and it gets the second answer.
    m_program.dialogs->answerWindow({}); // the error dialog
    bool shown = false;
    if (fault == QLatin1String("empty"))
        m_program.dialogs->answerWindow([&](QDialog &d) {
            shown = true;
            // With no row to show, the header must be blank and not keep a text from the form's
            // design.
            QVERIFY(label(d, "Header")->text().isEmpty());
            d.reject();
        });
    start();
    QCOMPARE(m_program.dialogs->shown().size(), fault == QLatin1String("empty") ? 2 : 1);
    QCOMPARE(m_program.dialogs->shown()[0].kind, DialogKind::Window);
    QCOMPARE(m_program.dialogs->shown()[0].text, QStringLiteral("frmErrorMessage"));
    QCOMPARE(shown, fault == QLatin1String("empty"));
    // The start-up went on: the window is loaded and nothing asked to end.
    QVERIFY(!gbExiting);
    QCOMPARE(m_program.quits, 0);
    QVERIFY(m_program.main()->loadFinished());
    QVERIFY(m_program.main()->isVisible());
    QVERIFY(ReadText(App::PathOf(QStringLiteral("Error.log"))).contains(QStringLiteral("\"frmTips\"")));
}

void tst_Tips::noTipsWhenTheOptionIsOff()
{
    // Overrides the "Yes" from init() and has to be set before start(), since the option is looked
    // at during start-up.
    reportfixture::setting("General", "ShowTips", QStringLiteral("No"));
    start();
    QVERIFY(m_program.dialogs->shown().isEmpty());
    QVERIFY(!m_program.main()->HelpMenuElement[4]->isChecked());
}

QTEST_MAIN(tst_Tips)
#include "tst_tips.moc"
