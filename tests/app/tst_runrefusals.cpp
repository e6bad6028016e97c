// What a run refuses, with the commands the program installs: during a real
// link test (its page held by a web server on 127.0.0.1 until the test has
// looked) and during a mail preview waiting for its answer, the menu item
// and the buttons of every command that would start a second run, change
// the sites and links, or read, write or close the database under the run
// are disabled, and its handlers, called directly, do nothing: no box, no
// window, nothing written. After the run every item and button is as
// enabled as it was before.
#include "ProgramFixture.h"
#include "app/Commands.h"
#include "core/modPairweave.h"
#include "fixtures/MailFixture.h"
#include "fixtures/SettingsFixture.h"
#include "mail/frmPreview.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "platform/grid/DataGrid.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/Screen.h"
#include "platform/settings/SettingsStore.h"
#include "platform/system/Desktop.h"
#include "platform/system/Help.h"
#include "support/TestSupport.h"
#include "web/clsHTTP.h"
#include "web/frmCheckTestRules.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace vb;

namespace {

// Starts the program inside the test process on a freshly prepared folder and database, begins a
// run from its menu, and probes the main window while that run is still in progress. Each data row
// gets its own start through init() and its own end through cleanup(). The probe is the lambda
// look in refusedDuringARun(): HeldServer calls it before answering a request, or a polling timer
// calls it once the preview is up. It takes its snapshots before and after calling the handlers,
// and the comparisons are made once the run has ended.
frmMain *mainWindow() { return qobject_cast<frmMain *>(Forms::byName(QStringLiteral("frmMain"))); }

// A web server that holds each request until the test has looked at the
// window, then answers it with a page.
class HeldServer : public QObject {
public:
    HeldServer()
    {
        // Port 0 lets the system pick a free port, which init() reads back through port() to build
        // the partner link's address.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // One buffer per connection, shared into the lambda so that it lives as long as
                // the connection to readyRead does.
                auto request = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, this, [this, s, request] {
                    // Taken before the new bytes are added, so that answer() is scheduled once, by
                    // the chunk that completes the header. If the blank line comes with the second
                    // chunk, the first returns because it is still missing, the second schedules
                    // the answer, and a third returns because complete is already true.
                    const bool complete = request->contains("\r\n\r\n");
                    *request += s->readAll();
                    if (complete || !request->contains("\r\n\r\n"))
                        return;
                    // The zero timer lets the readyRead handler return first; the probe then runs
                    // from the event loop and not from inside the socket's signal.
                    QTimer::singleShot(0, this, [this, s] { answer(s); });
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    std::function<void()> whileHeld;
    // Counts the requests that reached answer(), so that the test can tell that the probe ran
    // exactly once.
    int held = 0;

private:
    // whileHeld runs to its end before a byte of the response is written, so the client is still
    // waiting for its page throughout the probe.
    void answer(QTcpSocket *s)
    {
        ++held;
        if (whileHeld)
            whileHeld();
        // The link goes to the address that init() stores as the site's HomePage.
        const QByteArray body = "<html><a href='http://www.mine.test/'>me</a></html>";
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes after the pending bytes have been written, so the page is not cut off.
        s->disconnectFromHost();
    }
    QTcpServer m_server;
};

// Every row of the tables a command could change.
QStringList databaseRows()
{
    // Each row becomes one string such as tblSites:field=value|field=value, so two snapshots can
    // be compared as plain lists. An empty table adds nothing.
    QStringList out;
    for (const char *table : {"tblSites", "tblLinkList", "tblCategory", "tblMailMessages"}) {
        // Reads through the program's own open database, so the file is not opened a second time
        // during the run.
        dao::Recordset rs = gDB.OpenRecordset(QString::fromLatin1(table));
        if (rs.RecordCount() > 0)
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
                QStringList fields;
                for (const QString &f : rs.fieldNames())
                    fields << f + u'=' + rs.value(f).toString();
                out << QString::fromLatin1(table) + u':' + fields.join(u'|');
            }
        rs.Close();
    }
    return out;
}

// The program folder's files with their sizes and times.
QStringList folderFiles()
{
    QStringList out;
    QDirIterator it(App::Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The time is kept to the millisecond so that a file rewritten at the same size still
        // shows up as changed.
        out << it.filePath() + u' ' + QString::number(it.fileInfo().size()) + u' '
                   + it.fileInfo().lastModified().toString(Qt::ISODateWithMs);
    }
    // QDirIterator promises no order, so the list is sorted to make two snapshots comparable.
    out.sort();
    return out;
}

// Whether each action and widget of the window is enabled.
QHash<QObject *, bool> enabledState(frmMain *w)
{
    // Keyed by object address, so two snapshots match only for the same window. For a widget,
    // isEnabled() is also false when one of its parents is disabled.
    QHash<QObject *, bool> out;
    for (QAction *a : w->findChildren<QAction *>())
        out.insert(a, a->isEnabled());
    for (QWidget *c : w->findChildren<QWidget *>())
        out.insert(c, c->isEnabled());
    return out;
}

} // namespace

class tst_RunRefusals : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void refusedDuringARun_data();
    void refusedDuringARun();

private:
    // Made in init() and deleted by hand in cleanup(), after the program has ended.
    ScriptedDialogs *m_dialogs = nullptr;
    // Must exist before the link is written to the database, because the link's address contains
    // the server's port.
    std::unique_ptr<HeldServer> m_web;
};

void tst_RunRefusals::init()
{
    testsupport::freshHome();
    QDir().mkpath(App::PathOf(QStringLiteral("Data")));
    const QString db = App::PathOf(QStringLiteral("Data/Tandrel.mdb"));
    QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Data/Tandrel.mdb")), db);
    // The copy takes over the permissions of its source; this makes it writable even when the
    // installed database is read-only.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    m_web = std::make_unique<HeldServer>();
    QVERIFY(m_web->port() != 0);
    {
        // The block prepares the data and closes the database again before Main() starts the
        // program on the same folder.
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database d = ws.OpenDatabase(db, false, false, fixtures::kConnect);
        const qint32 message = mailfixture::addTemplate(d, 1, QStringLiteral("Offer"), QStringLiteral("Hello"),
                                                        QStringLiteral("A link for a link?"));
        mailfixture::Site site = mailfixture::sampleSite(QStringLiteral("Mine"), 25);
        // Of the four tests just this one is switched on, which goes with a single page being
        // fetched from HeldServer.
        site.fields.insert(QStringLiteral("TestForMyLinkAtRecipSite"), true);
        site.fields.insert(QStringLiteral("TestForMyImageAtRecipSite"), false);
        site.fields.insert(QStringLiteral("TestForRecipLinkAtMySite"), false);
        site.fields.insert(QStringLiteral("TestForRecipImageAtMySite"), false);
        site.fields.insert(QStringLiteral("HomePage"), QStringLiteral("http://www.mine.test/"));
        mailfixture::addSite(d, site, {{1, message}});
        mailfixture::Link link;
        link.site = QStringLiteral("Mine");
        link.title = QStringLiteral("Partner");
        link.email = QStringLiteral("p@partner.example");
        link.fullName = QStringLiteral("Pat Partner");
        mailfixture::addLink(d, link,
                             {{QStringLiteral("LinkPage"), QStringLiteral("http://127.0.0.1:%1/links.html").arg(m_web->port())},
                              {QStringLiteral("TestQueue"), true},
                              {QStringLiteral("Status"), 2}});
        d.Close();
        ws.Close();
    }
    fixtures::returningUserSettings({{"Site", "Mine"}});
    // These globals outlive a row, since all rows run in one process, so each start resets them.
    gbExiting = gbRestarting = gbRestartNeeded = gbStopRequested = false;
    gsCurrentSite.clear();
    m_dialogs = new ScriptedDialogs;
    // From here to the connection check, the hooks replace effects outside the test: no address is
    // opened, quitting does nothing, and the machine counts as connected whatever its network.
    // They have to be in place before Main().
    sys::setUrlOpener([](const QUrl &) { return true; });
    Forms::setQuitHook([] {});
    setEndNowHook([] {});
    clsHTTP::setConnectionCheck([] { return true; });
    // Installs the program's real commands, so the handlers called later are those a user reaches.
    setMainCommands(programCommands());
    setProgramWindows({&frmSplash::showSplash, &frmMain::load, [] {}});
    Main();
    QVERIFY(mainWindow());
}

void tst_RunRefusals::cleanup()
{
    // The program ends first, while its dialogs, web server and hooks are still there; they are
    // taken away afterwards.
    programfixture::endProgram();
    delete m_dialogs;
    m_web.reset();
    sys::setUrlOpener(nullptr);
    Forms::setQuitHook(nullptr);
    setEndNowHook(nullptr);
    setMainCommands({});
    clsHTTP::setConnectionCheck(nullptr);
    // The pointer shape is shared by the whole process and must not carry over into the next row.
    Screen::setMousePointer(vbDefault);
}

void tst_RunRefusals::refusedDuringARun_data()
{
    // menu: 0 File, 1 Sites, 2 Links, 3 Tools; the buttons that run the
    // same item (toolbar, site bar, link bar; -1 for none).
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("toolbar");
    QTest::addColumn<int>("siteButton");
    QTest::addColumn<int>("linkButton");
    struct Command {
        const char *name;
        int menu, item, toolbar, siteButton, linkButton;
    };
    // {"Set E-mail", 2, 6, -1, -1, 3} reads as item 6 of the Links menu, which link button 3 also
    // runs. Link button 0 is a real entry (New Link), so the test checks that column with >= 0 and
    // the other two with > 0.
    const Command commands[] = {
        {"Preview E-mail", 0, 0, 1, -1, -1},  {"Send E-mail", 0, 1, 2, -1, -1},
        {"Test Links", 0, 2, 4, -1, -1},      {"Import Links", 0, 4, -1, -1, -1},
        {"Export Links", 0, 5, -1, -1, -1},   {"Site Report", 0, 7, -1, -1, -1},
        {"New Site", 1, 0, -1, 1, -1},        {"Edit Site", 1, 1, -1, 2, -1},
        {"Copy Site", 1, 2, -1, 3, -1},       {"Rename Site", 1, 3, -1, -1, -1},
        {"Delete Site", 1, 5, -1, 5, -1},     {"New Link", 2, 0, -1, -1, 0},
        {"Edit Link", 2, 1, -1, -1, 1},       {"Delete Link", 2, 2, -1, -1, 2},
        {"Select All", 2, 4, -1, -1, -1},     {"Set E-mail", 2, 6, -1, -1, 3},
        {"Set for Test", 2, 7, -1, -1, 4},    {"Set Multiple Tests", 2, 8, -1, -1, 6},
        {"Change Status", 2, 9, -1, -1, 5},   {"Customize Link List", 2, 13, -1, -1, -1},
        {"Backup/Restore", 3, 2, -1, -1, -1}, {"Repair", 3, 3, -1, -1, -1},
        {"Compact", 3, 4, -1, -1, -1},        {"Link Categories", 3, 6, -1, -1, -1},
        {"Program Options", 3, 8, 9, -1, -1},
    };
    // Crosses the 25 commands with both kinds of run, giving 50 rows with names like "Send E-mail,
    // during a preview".
    for (bool preview : {false, true})
        for (const Command &c : commands)
            QTest::newRow(qPrintable(QString::fromLatin1(c.name) + (preview ? QStringLiteral(", during a preview")
                                                                              : QStringLiteral(", during a link test"))))
                << preview << c.menu << c.item << c.toolbar << c.siteButton << c.linkButton;
}

void tst_RunRefusals::refusedDuringARun()
{
    QFETCH(bool, preview);
    QFETCH(int, menu);
    QFETCH(int, item);
    QFETCH(int, toolbar);
    QFETCH(int, siteButton);
    QFETCH(int, linkButton);
    frmMain *w = mainWindow();
    QAction *menuItem = menu == 0   ? w->ServicesMenuElement[size_t(item)]
                        : menu == 1 ? w->SitesMenuElement[size_t(item)]
                        : menu == 2 ? w->LinkMenuElement[size_t(item)]
                                    : w->ToolsMenuElement[size_t(item)];
    // The item has to be enabled while idle, otherwise finding it disabled during the run would
    // prove nothing.
    QVERIFY(menuItem->isEnabled());
    const QHash<QObject *, bool> idle = enabledState(w);

    // Shows that the probe ran at all; without it, a run that never reached look() would leave the
    // empty snapshots equal.
    bool looked = false;
    bool itemEnabled = true;
    QStringList buttonsEnabled;
    qsizetype boxesBefore = 0, boxesAfter = 0;
    QStringList rowsBefore, rowsAfter, filesBefore, filesAfter, windows;
    int selectedBefore = 0, selectedAfter = 0;
    grid::Bookmark currentBefore, currentAfter;
    // Records and leaves the comparing for later, because a failed check in here would return from
    // the lambda alone and not from the test.
    auto look = [&] {
        looked = true;
        QVERIFY(w->busy().running());
        itemEnabled = menuItem->isEnabled();
        if (toolbar > 0 && w->BigToolBarButtons[size_t(toolbar)]->isEnabled())
            buttonsEnabled << w->BigToolBarButtons[size_t(toolbar)]->objectName();
        if (siteButton > 0 && w->SiteButtonsButtons[size_t(siteButton)]->isEnabled())
            buttonsEnabled << w->SiteButtonsButtons[size_t(siteButton)]->objectName();
        if (linkButton >= 0 && w->LinkButtons[size_t(linkButton)]->isEnabled())
            buttonsEnabled << w->LinkButtons[size_t(linkButton)]->objectName();

        // Counts expected and unexpected boxes together. Boxes the run itself has already shown
        // are in both totals and cancel out.
        boxesBefore = m_dialogs->shown().size() + m_dialogs->unexpected().size();
        rowsBefore = databaseRows();
        filesBefore = folderFiles();
        selectedBefore = w->gridLinkList->selectedCount();
        currentBefore = w->gridLinkList->bookmark();
        QSet<QWidget *> shown;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible())
                shown.insert(t);
        // A window the command opened anyway is noted and closed, so that a
        // command that was not refused cannot hold the test.
        QTimer watch;
        // The timer can fire only while events are processed, as in the nested loop a modal dialog
        // starts inside a handler.
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, this, [&] {
            for (QWidget *t : QApplication::topLevelWidgets())
                if (t->isVisible() && !shown.contains(t)) {
                    windows << t->objectName();
                    t->close();
                }
        });
        watch.start();
        // The handlers, called directly.
        switch (menu) {
        // A direct call bypasses the enabled state of the item, so this tests the handler's own
        // refusal. For Delete Site, item 5 of the Sites menu is called here and site button 5 just
        // below.
        case 0: w->ServicesMenuElement_Click(item); break;
        case 1: w->SitesMenuElement_Click(item); break;
        case 2: w->LinkMenuElement_Click(item); break;
        default: w->ToolsMenuElement_Click(item); break;
        }
        if (toolbar > 0)
            w->BigToolBar_ButtonClick(toolbar);
        if (siteButton > 0)
            w->SiteButtons_ButtonClick(siteButton);
        if (linkButton >= 0)
            w->LinkButtons_Click(linkButton);
        watch.stop();
        // Taken before the run goes on, so that what the run itself writes later is not blamed on
        // the command.
        boxesAfter = m_dialogs->shown().size() + m_dialogs->unexpected().size();
        rowsAfter = databaseRows();
        filesAfter = folderFiles();
        selectedAfter = w->gridLinkList->selectedCount();
        currentAfter = w->gridLinkList->bookmark();
    };

    if (preview) {
        // The timer is started before the trigger because trigger() returns only when the run is
        // over; the preview must be answered from within.
        QTimer answer;
        answer.setInterval(5);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *p = qobject_cast<frmPreview *>(Forms::byName(QStringLiteral("frmPreview")));
            // Waits until the preview is on screen and has no reply yet.
            if (!p || !p->isVisible() || p->reply() != 0)
                return;
            // Stopped before look(), whose handlers could process events and let a second tick
            // start another probe.
            answer.stop();
            look();
            p->Command1[3]->click(); // Cancel: the run ends
        });
        answer.start();
        w->ServicesMenuElement[0]->trigger();
    } else {
        m_web->whileHeld = look;
        // Set up in advance, since the rules window opens inside trigger() and has to be accepted
        // before a page is requested.
        m_dialogs->answerWindow([](QDialog &d) { static_cast<frmCheckTestRules &>(d).Command1[0]->click(); });
        w->ServicesMenuElement[2]->trigger();
        // A second request would have run look() again and overwritten the first snapshots.
        QCOMPARE(m_web->held, 1);
    }
    QVERIFY(looked);
    QVERIFY(!w->busy().running());
    QVERIFY2(windows.isEmpty(), qPrintable(QStringLiteral("opened: ") + windows.join(u',')));
    QCOMPARE(boxesAfter, boxesBefore);
    QCOMPARE(rowsAfter, rowsBefore);
    QCOMPARE(filesAfter, filesBefore);
    QCOMPARE(selectedAfter, selectedBefore);
    QCOMPARE(currentAfter, currentBefore);
    QVERIFY2(!itemEnabled, qPrintable(menuItem->objectName() + QStringLiteral(" is enabled during the run")));
    QVERIFY2(buttonsEnabled.isEmpty(), qPrintable(buttonsEnabled.join(u',') + QStringLiteral(" enabled during the run")));
    QVERIFY(gDB.isOpen());
    // The same window object must still be there, or the comparison with the idle snapshot would
    // mean nothing.
    QCOMPARE(mainWindow(), w);
    // Afterwards every item and button is as enabled as before the run.
    const QHash<QObject *, bool> after = enabledState(w);
    QStringList changed;
    // Walks the idle snapshot, so objects created during the run are not compared.
    for (auto it = idle.cbegin(); it != idle.cend(); ++it)
        if (after.value(it.key(), !it.value()) != it.value())
            changed << it.key()->objectName();
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(u',')));
}

// Creates a full QApplication, which the program's widgets need in this process.
QTEST_MAIN(tst_RunRefusals)
#include "tst_runrefusals.moc"
