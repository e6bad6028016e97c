// The link commands over the link pane's fixture: the dispatcher and the
// button bar, Set E-mail, Set for Test, Change Status, Set Multiple Tests,
// Delete and Select All, each checked in the database and the grid; a
// failure in the middle of a many-row command; refusal while a run is busy.
#include "LinkViewFixture.h"
#include "linklist/frmSelectionDialog.h"
#include "linklist/frmSetTest.h"
#include "mainwindow/BusyState.h"
#include "mainwindow/LinkViewState.h"
#include "mainwindow/MainCommands.h"
#include "platform/grid/DataGrid.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/settings/SettingsStore.h"
#include "platform/system/Help.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace vb;
using namespace linkfix;
using namespace linkgrid;

namespace {

// One field of one link, read straight from the table.
QVariant field(const QString &title, const char *name)
{
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
    rs.FindFirst(dao::Criterion::equals(QStringLiteral("Title"), title));
    const QVariant v = rs.NoMatch() ? QVariant() : rs.value(QString::fromLatin1(name));
    rs.Close();
    return v;
}

// Every link's title and the value of one field, for "nothing changed".
QStringList snapshot(const char *name)
{
    QStringList out;
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        out << rs.value(QStringLiteral("Title")).toString() + u'=' + rs.value(QString::fromLatin1(name)).toString();
    rs.Close();
    return out;
}

// Answers the selection dialog: records the preselected row, picks a row
// (or cancels with -1).
void pick(ScriptedDialogs &d, int row, int *preselected = nullptr)
{
    d.answerWindow([row, preselected](QDialog &dlg) {
        auto &s = static_cast<frmSelectionDialog &>(dlg);
        if (preselected)
            *preselected = s.lstSelections->currentRow();
        if (row < 0) {
            s.buttonSelection[1]->click();
            return;
        }
        s.lstSelections->setCurrentRow(row);
        s.buttonSelection[0]->click();
    });
}

} // namespace

class tst_LinkCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void buttonsAndDispatcher();
    void newWithoutSite();
    void setEmail_data();
    void setEmail();
    void setEmailTakesOff();
    void setForTestFollowsCurrentRow();
    void changeStatus_data();
    void changeStatus();
    void changeStatusKeepsTheSortWithHiddenTabs();
    void setMultipleTests();
    void deleteLinks();
    void failureInTheMiddleChangesNothing();
    void selectAllAndRefusedWhileBusy();

private:
    void start(const QString &hide = QStringLiteral("0"));
    void current(const char *title);
    void select(const QStringList &titles);
    frmMain *w = nullptr;
    ScriptedDialogs *m_dialogs = nullptr;
    sys::RecordingHelp *m_help = nullptr;
};

void tst_LinkCommands::init()
{
    prepare();
    prepareStart(QStringLiteral("2"));
    m_dialogs = new ScriptedDialogs;
    m_help = new sys::RecordingHelp;
}

void tst_LinkCommands::cleanup()
{
    closeProgram();
    delete m_help;
    delete m_dialogs;
}

void tst_LinkCommands::start(const QString &hide)
{
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("HideInactiveDeclined"), hide);
    Main();
    w = mainWindow();
    QVERIFY(w);
}

void tst_LinkCommands::current(const char *title)
{
    w->HighLightLink(kMain, linkId(QString::fromLatin1(title)));
    QCOMPARE(w->gridLinkList->column(colTitle).text(), QString::fromLatin1(title));
}

void tst_LinkCommands::select(const QStringList &titles)
{
    w->gridLinkList->clearSelected();
    for (const QString &t : titles) {
        w->rsLinkList.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), linkId(t)));
        w->gridLinkList->addSelected(w->rsLinkList.Bookmark());
    }
}

void tst_LinkCommands::buttonsAndDispatcher()
{
    start();
    const char *captions[] = {"", "", "", "Set E-mail", "Set for Test", "Change Status", "Set Multiple Tests", "Le&gend"};
    const char *tips[] = {"New Link", "Edit Link", "Delete Link", "Select e-mail message to send",
                          "Test for the presence of each specified link and image", "Reassign status of link",
                          "Select or unselect for testing all links of specified status", ""};
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(w->LinkButtons[size_t(i)]->text(), QString::fromLatin1(captions[i]));
        QCOMPARE(w->LinkButtons[size_t(i)]->toolTip(), QString::fromLatin1(tips[i]));
        QVERIFY(!w->LinkButtons[size_t(i)]->accessibleName().isEmpty());
    }
    QVERIFY(!w->LinkButtons[0]->icon().isNull());
    // The legend is help topic 313.
    w->LinkButtons[7]->click();
    QCOMPARE(m_help->requests().last().context, 313);
    // Separators, the submenu's parent and <Cancel> do nothing.
    for (int i : {3, 5, 10, 11, 12, 14, 15})
        w->LinkMenuElement_Click(i);
    QVERIFY(m_dialogs->shown().isEmpty());
    // Set E-mail through its button, answered with Cancel: nothing written.
    current("Hotel");
    const QStringList before = snapshot("EmailQueue");
    pick(*m_dialogs, -1);
    w->LinkButtons[3]->click();
    QCOMPARE(m_dialogs->shown().last().title, QStringLiteral("Select E-mail"));
    QCOMPARE(snapshot("EmailQueue"), before);
    // On an empty grid the commands say so.
    w->HighLightLink(kOther, linkId(QStringLiteral("Other's link")));
    w->LinksTab_Click(5);
    QCOMPARE(w->gridLinkList->rowCount(), 0);
    for (int i : {1, 2, 6, 7}) {
        w->LinkMenuElement_Click(i);
        QCOMPARE(m_dialogs->shown().last().text, QStringLiteral("There are no links available."));
    }
    const qsizetype shown = m_dialogs->shown().size();
    w->LinkMenuElement_Click(9); // Change Status stays silent
    w->LinkMenuElement_Click(4); // so does Select All
    QCOMPARE(m_dialogs->shown().size(), shown);
}

void tst_LinkCommands::newWithoutSite()
{
    start();
    gsCurrentSite.clear();
    const qint32 before = glCurrentLinkID;
    w->LinkMenuElement_Click(0);
    QCOMPARE(m_dialogs->shown().last().text, QStringLiteral("You must create a site before adding a new link."));
    QCOMPARE(glCurrentLinkID, before);
}

void tst_LinkCommands::setEmail_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("currentRow");
    QTest::addColumn<int>("preselected");
    QTest::newRow("current row, no message yet") << QStringList{} << "Hotel" << 0;
    QTest::newRow("two selected rows") << QStringList{"Hotel", "Golf"} << "Golf" << 0;
}

void tst_LinkCommands::setEmail()
{
    QFETCH(QStringList, selected);
    QFETCH(QString, currentRow);
    start();
    current(currentRow.toLatin1().constData());
    select(selected);
    int preselected = -2;
    pick(*m_dialogs, 4, &preselected); // the fifth title
    w->LinkMenuElement_Click(6);
    QTEST(preselected, "preselected");
    const QStringList changed = selected.isEmpty() ? QStringList{currentRow} : selected;
    for (const QString &t : changed) {
        QCOMPARE(field(t, "Message").toInt(), 5);
        QCOMPARE(field(t, "EmailQueue").toInt(), 1);
    }
    QCOMPARE(field(QStringLiteral("India"), "EmailQueue").toInt(), 0);
    // The grid shows the check mark from the stored row.
    const grid::Bookmark b = w->gridLinkList->bookmark();
    QCOMPARE(w->gridLinkList->column(colEmailQueue).cellStyleSet(b), QStringLiteral("Checked"));
    // A link whose message is 3 has the third title preselected.
    w->rsLinkList.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), linkId(QStringLiteral("India"))));
    w->rsLinkList.Edit();
    w->rsLinkList.setValue(QStringLiteral("Message"), 3);
    w->rsLinkList.Update();
    current("India");
    w->gridLinkList->clearSelected();
    pick(*m_dialogs, -1, &preselected);
    w->LinkMenuElement_Click(6);
    QCOMPARE(preselected, 2);
}

void tst_LinkCommands::setEmailTakesOff()
{
    start();
    // Alpha is queued (1), Bravo set aside (2), Hotel not queued: with
    // Alpha current, all three come off the queue, messages kept.
    const QVariant bravoMessage = field(QStringLiteral("Bravo"), "Message");
    current("Alpha");
    select({QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Hotel")});
    w->LinkMenuElement_Click(6);
    QCOMPARE(m_dialogs->shown().size(), 0); // no question when taking off
    for (const char *t : {"Alpha", "Bravo", "Hotel"})
        QCOMPARE(field(QString::fromLatin1(t), "EmailQueue").toInt(), 0);
    QCOMPARE(field(QStringLiteral("Bravo"), "Message"), bravoMessage);
    // Delta's value is outside 0..2: it counts as queued and comes off.
    current("Delta");
    w->gridLinkList->clearSelected();
    w->LinkMenuElement_Click(6);
    QCOMPARE(field(QStringLiteral("Delta"), "EmailQueue").toInt(), 0);
    QCOMPARE(m_dialogs->shown().size(), 0);
}

void tst_LinkCommands::setForTestFollowsCurrentRow()
{
    start();
    // Alpha is queued for test, Bravo is not: with Alpha current both come off.
    current("Alpha");
    select({QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie")});
    w->LinkButtons[4]->click();
    for (const char *t : {"Alpha", "Bravo", "Charlie"})
        QVERIFY(!field(QString::fromLatin1(t), "TestQueue").toBool());
    // With Bravo current (not queued) both go on.
    current("Bravo");
    select({QStringLiteral("Alpha"), QStringLiteral("Bravo")});
    w->LinkMenuElement_Click(7);
    QVERIFY(field(QStringLiteral("Alpha"), "TestQueue").toBool());
    QVERIFY(field(QStringLiteral("Bravo"), "TestQueue").toBool());
    QVERIFY(!field(QStringLiteral("Charlie"), "TestQueue").toBool());
    QCOMPARE(w->gridLinkList->column(colTestQueue).cellStyleSet(w->gridLinkList->bookmark()), QStringLiteral("Checked"));
}

void tst_LinkCommands::changeStatus_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("countAfter");
    // The current row afterwards: the row at the same place when the count
    // is unchanged, else the row the grid has after rebinding.
    QTest::addColumn<int>("placeAfter");
    QTest::addColumn<QString>("currentAfter");
    QTest::newRow("Active tab, to Broken: leaves the tab") << 4 << "Charlie" << 3 << 1 << 0 << "Echo";
    QTest::newRow("all links, to Inactive: stays") << 1 << "Echo" << 4 << 10 << 4 << "Echo";
    QTest::newRow("same status again") << 4 << "Echo" << 2 << 2 << 1 << "Echo";
}

void tst_LinkCommands::changeStatus()
{
    QFETCH(int, tab);
    QFETCH(QString, link);
    QFETCH(int, status);
    start();
    w->LinksTab_Click(tab);
    current(link.toLatin1().constData());
    const int statusBefore = field(link, "Status").toInt();
    int preselected = -2;
    pick(*m_dialogs, status, &preselected);
    w->LinkMenuElement_Click(9);
    QCOMPARE(m_dialogs->shown().last().title, QStringLiteral("Change Status"));
    QCOMPARE(preselected, statusBefore); // the link's own status is offered first
    QCOMPARE(field(link, "Status").toInt(), status);
    QTEST(w->gridLinkList->rowCount(), "countAfter");
    QCOMPARE(w->lblLinksInView->text(), countLabel(w->gridLinkList->rowCount()));
    QTEST(w->gridLinkList->row(), "placeAfter");
    QTEST(w->gridLinkList->column(colTitle).text(), "currentAfter");
    QCOMPARE(glCurrentLinkID, linkId(w->gridLinkList->column(colTitle).text()));
    // Cancel writes nothing.
    const QStringList before = snapshot("Status");
    pick(*m_dialogs, -1);
    w->LinkMenuElement_Click(9);
    QCOMPARE(snapshot("Status"), before);
}

void tst_LinkCommands::changeStatusKeepsTheSortWithHiddenTabs()
{
    start(QStringLiteral("1"));
    QCOMPARE(giSortColumn, qint16(2)); // by title
    current("Alpha");
    pick(*m_dialogs, 4); // Inactive: leaves the view of hidden tabs
    w->LinkMenuElement_Click(9);
    const QStringList titles = viewTitles(w);
    QVERIFY(!titles.contains(QStringLiteral("Alpha")));
    QStringList sorted = titles;
    sorted.sort();
    QCOMPARE(titles, sorted);
    QCOMPARE(w->LastSortColumn, qint16(2));
}

void tst_LinkCommands::setMultipleTests()
{
    start();
    // Defaults: Active and Broken of the current site, Select.
    m_dialogs->answerWindow([](QDialog &d) {
        auto &s = static_cast<frmSetTest &>(d);
        QCOMPARE(s.windowTitle(), QStringLiteral("Set Links for Testing"));
        QVERIFY(s.StatusToTest[2]->isChecked());
        QVERIFY(s.StatusToTest[3]->isChecked());
        QVERIFY(!s.StatusToTest[0]->isChecked());
        QVERIFY(!s.SelectAllSites->isChecked());
        s.buttonLinks[1]->click();
    });
    w->LinkButtons[6]->click();
    for (const char *t : {"Charlie", "Delta", "Echo", "Foxtrot"})
        QVERIFY2(field(QString::fromLatin1(t), "TestQueue").toBool(), t);
    QVERIFY(field(QStringLiteral("Alpha"), "TestQueue").toBool()); // already queued
    QVERIFY(!field(QStringLiteral("Bravo"), "TestQueue").toBool());
    QVERIFY(!field(QStringLiteral("Other's link"), "TestQueue").toBool());
    // Every status of every site, Unselect; Inactive stays checked next time.
    m_dialogs->answerWindow([](QDialog &d) {
        auto &s = static_cast<frmSetTest &>(d);
        for (QCheckBox *b : s.StatusToTest)
            b->setChecked(true);
        s.SelectAllSites->setChecked(true);
        s.buttonLinks[2]->click();
    });
    w->LinkMenuElement_Click(8);
    for (const QString &t : snapshot("TestQueue"))
        QVERIFY2(t.endsWith(QLatin1String("=0")) || t.endsWith(QLatin1String("=false")), qPrintable(t));
    // Cancel and the close box change nothing; the boxes kept their state.
    const QStringList before = snapshot("TestQueue");
    m_dialogs->answerWindow([](QDialog &d) {
        auto &s = static_cast<frmSetTest &>(d);
        QVERIFY(s.StatusToTest[4]->isChecked());
        QCOMPARE(s.UserChoice->text(), QStringLiteral("0"));
        s.close();
    });
    w->LinkMenuElement_Click(8);
    QCOMPARE(snapshot("TestQueue"), before);
}

void tst_LinkCommands::deleteLinks()
{
    start();
    // One row, answered No: nothing goes.
    current("Bravo");
    w->gridLinkList->clearSelected();
    m_dialogs->answer(vbNo);
    w->LinkMenuElement_Click(2);
    QCOMPARE(m_dialogs->shown().last().title, QStringLiteral("Delete Link \"Bravo\""));
    QCOMPARE(m_dialogs->shown().last().text, frmMain::deleteQuestionText());
    QCOMPARE(m_dialogs->shown().last().style, int(vbYesNo + vbQuestion));
    QVERIFY(linkId(QStringLiteral("Bravo")) > 0);
    // Three selected rows, Yes: all three go, the title names the current.
    current("India");
    select({QStringLiteral("Golf"), QStringLiteral("Hotel"), QStringLiteral("India")});
    m_dialogs->answer(vbYes);
    w->LinkMenuElement_Click(2);
    QCOMPARE(m_dialogs->shown().last().title, QStringLiteral("Delete Link \"India\""));
    for (const char *t : {"Golf", "Hotel", "India"})
        QCOMPARE(linkId(QString::fromLatin1(t)), -1);
    QCOMPARE(w->gridLinkList->rowCount(), 7);
    QCOMPARE(w->lblLinksInView->text(), countLabel(7));
    // The current row is one that still exists.
    QVERIFY(linkId(w->gridLinkList->column(colTitle).text()) > 0);
    // "yes" in lower case does not ask.
    gSettings.ConfirmDelete = QStringLiteral("yes");
    const qsizetype shown = m_dialogs->shown().size();
    current("Juliet");
    w->gridLinkList->clearSelected();
    w->LinkMenuElement_Click(2);
    QCOMPARE(m_dialogs->shown().size(), shown);
    QCOMPARE(linkId(QStringLiteral("Juliet")), -1);
}

void tst_LinkCommands::failureInTheMiddleChangesNothing()
{
    start();
    // The store refuses the third row of the command.
    gDB.Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF Status ON tblLinkList "
                               "WHEN OLD.Title = 'Charlie' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QStringList before = snapshot("Status");
    current("Alpha");
    select({QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"), QStringLiteral("Delta")});
    pick(*m_dialogs, 5);
    w->LinkMenuElement_Click(9);
    QCOMPARE(snapshot("Status"), before);
    QCOMPARE(gWorkspace.transactionDepth(), 0);
    // Reported once, and the grid shows what is stored.
    int reports = 0;
    for (const ShownDialog &d : m_dialogs->unexpected())
        reports += d.text == QLatin1String("frmErrorMessage") ? 1 : 0;
    QCOMPARE(reports, 1);
    current("Alpha");
    QCOMPARE(w->gridLinkList->column(colStatus).cellStyleSet(w->gridLinkList->bookmark()), QStringLiteral("Offer"));
    // The same for a delete of several rows.
    gDB.Execute(QStringLiteral("CREATE TRIGGER refuseDelete BEFORE DELETE ON tblLinkList "
                               "WHEN OLD.Title = 'Golf' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    gSettings.ConfirmDelete = QStringLiteral("No");
    select({QStringLiteral("Foxtrot"), QStringLiteral("Golf"), QStringLiteral("Hotel")});
    w->LinkMenuElement_Click(2);
    for (const char *t : {"Foxtrot", "Golf", "Hotel"})
        QVERIFY(linkId(QString::fromLatin1(t)) > 0);
    QCOMPARE(w->gridLinkList->rowCount(), 10);
}

void tst_LinkCommands::selectAllAndRefusedWhileBusy()
{
    start();
    w->LinkMenuElement_Click(4);
    QCOMPARE(w->gridLinkList->selectedCount(), 10);
    QCOMPARE(w->gridLinkList->column(colTitle).text(), QStringLiteral("Alpha")); // moved first
    // While a run is under way, every command is refused.
    const QStringList before = snapshot("TestQueue");
    {
        BusyState::Run run(w->busy(), false);
        w->LinkMenuElement_Click(7);
        w->LinkButtons[2]->click();
    }
    QCOMPARE(snapshot("TestQueue"), before);
    QVERIFY(m_dialogs->shown().isEmpty());
    // Select All on an empty view: nothing, no message.
    w->HighLightLink(kOther, linkId(QStringLiteral("Other's link")));
    w->LinksTab_Click(5);
    w->LinkMenuElement_Click(4);
    QCOMPARE(w->gridLinkList->selectedCount(), 0);
    QVERIFY(m_dialogs->shown().isEmpty());
}

QTEST_MAIN(tst_LinkCommands)
#include "tst_linkcommands.moc"
