// The link pane over a fixture database: status tabs and the hide box, the
// sorts with their check marks, the grid's rows and icon cells, the column
// layout with its chooser, and HighLightLink.
#include "LinkViewFixture.h"
#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "mainwindow/LinkGridLayout.h"
#include "mainwindow/LinkViewState.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/frmCustomizeGrid.h"
#include "mainwindow/frmMain.h"
#include "platform/grid/DataGrid.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/settings/SettingsStore.h"
#include "platform/system/Help.h"
#include "records/Records.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

using namespace vb;
using namespace linkgrid;

using namespace linkfix;


// Drives the real program through frmMain's handlers and widgets and compares the globals, the
// grid, the count label and the stored settings with known fixture data. Qt Test runs init and
// cleanup around each test function and each of its data rows, so a row does not see the window or
// the helpers of the row before it. A test first writes the settings it needs, then calls start,
// because the program takes them up as it starts. A modal dialog is answered by a function handed
// to m_dialogs before the call that opens the dialog.
class tst_LinkView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tabsAndHideBox_data();
    void tabsAndHideBox();
    void hidingWhileOnInactiveKeepsFilter();
    void sorting();
    void rowsAndIconCells();
    void emptyViewAndHeadClick();
    void highLightLink();
    void focusKeepsSelectionWhenADialogCloses();
    void viewKeepsItsOwnParameters();
    void storedLayouts_data();
    void storedLayouts();
    void keyTwiceInTheFile();
    void layoutRoundTripThroughSettings();
    void chooserMovesAndCancel();
    void chooserDefaultAndApply();
    void screenshots();

private:
    // The default "1" starts with the Inactive and Declined tabs hidden, so a test that goes to
    // tab 6 or 7 has to pass "0".
    void start(const QString &hide = QStringLiteral("1"));
    // Owned by the test object: init creates both helpers and cleanup deletes them, so what they
    // recorded belongs to one run only.
    ScriptedDialogs *m_dialogs = nullptr;
    sys::RecordingHelp *m_help = nullptr;
};

void tst_LinkView::init()
{
    // The fixture and the helpers are set up here, but the program is not started: each test may
    // still store settings before it calls start.
    prepare();
    prepareStart(QStringLiteral("14"));
    m_dialogs = new ScriptedDialogs;
    m_help = new sys::RecordingHelp;
}

void tst_LinkView::cleanup()
{
    // The program closes while both helpers still exist, so a dialog or help request during
    // closing does not meet a deleted object. Dialogs are not checked here; a test that expects
    // none looks at m_dialogs->shown() itself.
    closeProgram();
    delete m_help;
    delete m_dialogs;
}

void tst_LinkView::start(const QString &hide)
{
    // This has to come before Main, which builds the tab strip from the stored value: "1" gives
    // five tabs and "0" gives seven.
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("HideInactiveDeclined"), hide);
    Main();
    QVERIFY(mainWindow());
    QCOMPARE(gsCurrentSite, kMain);
}

void tst_LinkView::tabsAndHideBox_data()
{
    // The counts fit together: the six status tabs hold 2 + 2 + 2 + 2 + 1 + 1 = 10 links, and
    // hiding Inactive and Declined leaves 10 - 1 - 1 = 8 for the first tab. The rows for tabs 6
    // and 7 need hide to be false, as those tabs are not in the strip otherwise.
    QTest::addColumn<bool>("hide");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("count");
    QTest::newRow("all, hidden tabs") << true << 1 << 8;
    QTest::newRow("all, every tab") << false << 1 << 10;
    QTest::newRow("Offer") << true << 2 << 2;
    QTest::newRow("In-Process") << true << 3 << 2;
    QTest::newRow("Active") << false << 4 << 2;
    QTest::newRow("Broken: status 3 only") << true << 5 << 2;
    QTest::newRow("Inactive") << false << 6 << 1;
    QTest::newRow("Declined") << false << 7 << 1;
}

void tst_LinkView::tabsAndHideBox()
{
    QFETCH(bool, hide);
    QFETCH(int, tab);
    start(hide ? QStringLiteral("1") : QStringLiteral("0"));
    frmMain *w = mainWindow();
    QCOMPARE(w->LinksTab->count(), hide ? 5 : 7);
    // Index 2 counts from 0 and is the tab that LinksTab_Click knows as 3. Its text and its tip
    // use different words for the same status, and both are held fixed here.
    QCOMPARE(w->LinksTab->tabToolTip(2), QStringLiteral("Show links in Pending status"));
    QCOMPARE(w->LinksTab->tabText(2), QStringLiteral("In-Process"));
    w->LinksTab_Click(tab);
    // The filter is the tab number less 2: tab 1 gives -1, which shows all statuses, tab 2 gives
    // status 0 and tab 5 gives status 3.
    QCOMPARE(giStatusFilter, qint16(tab - 2));
    QTEST(w->gridLinkList->rowCount(), "count");
    QCOMPARE(w->lblLinksInView->text(), countLabel(w->gridLinkList->rowCount()));
    // Clicking the tab that is current changes nothing: the same view stays
    // (a bookmark of it still holds), the grid is not rebound and keeps its
    // current row.
    const QStringList before = viewTitles(w);
    // The bookmark is taken through a clone so that the view's own position does not move.
    // Bookmarks are shared between a recordset and its clones, but not with a recordset opened
    // later, so setBookmark below would throw if the click had opened a new view.
    dao::Recordset clone = w->rsLinkList.Clone();
    clone.MoveFirst();
    const QByteArray mark = clone.Bookmark();
    clone.Close();
    // The binding number and the grid's bookmark are both read before the second click, since a
    // rebound grid could show the same titles and so pass a comparison of the rows alone.
    const quint64 binding = w->gridLinkList->model()->binding();
    const grid::Bookmark current = w->gridLinkList->bookmark();
    w->LinksTab_Click(tab);
    QVERIFY_THROWS_NO_EXCEPTION(w->rsLinkList.setBookmark(mark));
    QCOMPARE(w->gridLinkList->model()->binding(), binding);
    QCOMPARE(w->gridLinkList->bookmark(), current);
    QCOMPARE(viewTitles(w), before);
    // The box takes the two tabs away and brings them back; the setting
    // follows it.
    w->HideInactiveDeclined->setChecked(!hide);
    // The expected count is the reverse of the one after start, as the box was just set to !hide:
    // a run that began with 5 tabs must now have 7.
    QCOMPARE(w->LinksTab->count(), hide ? 7 : 5);
    QCOMPARE(gSettings.HideInactiveDeclined, qint16(hide ? 0 : 1));
}

void tst_LinkView::hidingWhileOnInactiveKeepsFilter()
{
    // The Inactive tab goes but the filter stays: the view still lists the
    // Inactive links, and the strip shows no other tab as chosen.
    start(QStringLiteral("0"));
    frmMain *w = mainWindow();
    w->LinksTab_Click(6);
    QCOMPARE(viewTitles(w), QStringList{QStringLiteral("India")});
    w->HideInactiveDeclined->setChecked(true);
    QCOMPARE(w->LinksTab->count(), 5);
    // Tab 6 set the filter to 6 - 2 = 4. When the current tab is removed QTabBar makes another one
    // current, and this checks that the filter does not follow that change.
    QCOMPARE(giStatusFilter, qint16(4));
    QCOMPARE(viewTitles(w), QStringList{QStringLiteral("India")});
    QVERIFY(w->LinksTab->noTabShown());
    QCOMPARE(w->lblLinksInView->text(), countLabel(1));
}

void tst_LinkView::sorting()
{
    start(QStringLiteral("0"));
    frmMain *w = mainWindow();
    // By menu: "by Website Title" (item 2).
    w->LinkMenuElementSub_Click(2);
    QCOMPARE(giSortColumn, qint16(2));
    QCOMPARE(viewTitles(w).first(), QStringLiteral("Alpha"));
    QCOMPARE(viewTitles(w).last(), QStringLiteral("Juliet"));
    QVERIFY(w->LinkMenuElementSub[2]->isChecked());
    // All menu items are counted, not just item 2, because a mark left on the item chosen before
    // would otherwise go unseen.
    int checked = 0;
    for (QAction *a : w->LinkMenuElementSub)
        checked += a->isChecked() ? 1 : 0;
    QCOMPARE(checked, 1);
    // The same sort again does nothing: not even a new view.
    w->rsLinkList.MoveFirst();
    // The view is moved off its first record, so a view opened again and standing at its start
    // would give another bookmark than the one kept here.
    w->rsLinkList.MoveNext();
    const QByteArray where = w->rsLinkList.Bookmark();
    w->SortLinkGrid(2);
    QCOMPARE(w->rsLinkList.Bookmark(), where);
    // By column head: Results (11), then Category (20) checks item 12,
    // then the Note head gives the natural order (14).
    w->gridLinkList_HeadClick(colResults);
    QCOMPARE(giSortColumn, qint16(11));
    QVERIFY(w->LinkMenuElementSub[11]->isChecked());
    w->gridLinkList_HeadClick(colCategory);
    // The sort code and the checked item differ here, 20 against 12, so giSortColumn cannot be
    // used directly as an index into LinkMenuElementSub.
    QCOMPARE(giSortColumn, qint16(20));
    QVERIFY(w->LinkMenuElementSub[12]->isChecked());
    QVERIFY(!w->LinkMenuElementSub[11]->isChecked());
    w->gridLinkList_HeadClick(colNotes);
    QCOMPARE(giSortColumn, qint16(14));
    QVERIFY(w->LinkMenuElementSub[14]->isChecked());
    // Code 13 is stored as 14 but remembered as 13.
    w->SortLinkGrid(13);
    QCOMPARE(giSortColumn, qint16(14));
    QCOMPARE(w->LastSortColumn, qint16(13));
    // A title sort stays after a tab change and the hide box.
    w->LinkMenuElementSub_Click(2);
    w->LinksTab_Click(4);
    QCOMPARE(viewTitles(w), (QStringList{QStringLiteral("Charlie"), QStringLiteral("Echo")}));
    w->LinksTab_Click(1);
    w->HideInactiveDeclined->setChecked(true);
    const QStringList titles = viewTitles(w);
    // The list is compared with a sorted copy of itself, so the test does not repeat the titles.
    // Plain QString order is enough because the ten titles are single ASCII words with a capital
    // first letter.
    QStringList sorted = titles;
    sorted.sort();
    QCOMPARE(titles, sorted);
    QCOMPARE(titles.size(), 8);
    QVERIFY(m_dialogs->shown().isEmpty());
}

void tst_LinkView::rowsAndIconCells()
{
    start(QStringLiteral("0"));
    frmMain *w = mainWindow();
    grid::DataGrid &g = *w->gridLinkList;
    QCOMPARE(g.columnCount(), 21);
    // One row holds the style set expected in each icon column, and an empty string means no
    // style. The titles are also the keys by which linkId finds the records, so they must match
    // the fixture.
    struct Expect {
        const char *title;
        const char *email;  // "?" = not assigned (no style set)
        const char *test;
        const char *status;
        const char *results;
        const char *notes;
        const char *category;
    };
    const Expect expect[] = {
        {"Alpha", "Checked", "Checked", "Offer", "GreenBall", "Notes", "Gärten"},
        {"Bravo", "YellowFlag", "", "Pending", "RedBall", "NoNotes", ""},
        {"Charlie", "", "Checked", "Active", "RedBall", "NoNotes", ""}, // another site's category
        {"Delta", "?", "", "Broken", "YellowBall", "Notes", ""},        // a category with a Null name
        {"Echo", "", "", "Active", "YellowBall", "NoNotes", "Gärten"},
        {"Foxtrot", "", "", "Broken", "", "NoNotes", ""},
        {"Golf", "", "", "Pending", "", "NoNotes", ""},
        {"Hotel", "", "", "Offer", "?", "NoNotes", ""}, // results 2 leaves the cell as it was
        {"India", "", "", "Inactive", "", "NoNotes", ""},
        {"Juliet", "", "", "Declined", "", "NoNotes", ""},
    };
    for (const Expect &e : expect) {
        const qint32 id = linkId(QString::fromLatin1(e.title));
        // Highlighting makes the link the grid's current row, and the bookmark read next then
        // addresses that row in every column. The program was started with "0" because India and
        // Juliet would not be in the view otherwise.
        w->HighLightLink(kMain, id);
        QCOMPARE(glCurrentLinkID, id);
        const grid::Bookmark b = g.bookmark();
        QVERIFY2(!b.isNull(), e.title);
        QCOMPARE(g.column(colTitle).cellText(b), QString::fromLatin1(e.title));
        QCOMPARE(g.column(colLinkID).cellText(b), QString::number(id));
        QCOMPARE(g.column(colSiteName).cellText(b), kMain);
        // The category is read as UTF-8 because of the umlaut in its name; the other strings of
        // the table are plain ASCII, for which fromLatin1 is enough.
        QCOMPARE(g.column(colCategory).cellText(b), QString::fromUtf8(e.category));
        // Both "" and "?" are compared with an empty style name. The "?" only records in the table
        // that the cell is left unassigned, so this check does not tell the two apart. The warning
        // comes first because QCOMPARE prints neither the link nor the column.
        auto style = [&](int col, const char *want) {
            const QString got = g.column(col).cellStyleSet(b);
            const QString expected = qstrcmp(want, "?") == 0 ? QString() : QString::fromLatin1(want);
            if (got != expected)
                qWarning("%s column %d: %s, expected %s", e.title, col, qPrintable(got), qPrintable(expected));
            QCOMPARE(got, expected);
        };
        style(colEmailQueue, e.email);
        style(colTestQueue, e.test);
        style(colStatus, e.status);
        style(colResults, e.results);
        style(colNotes, e.notes);
    }
    // The icon style sets come from the raw values as the tables give them.
    QCOMPARE(frmMain::resultsStyle(QStringLiteral("1")), QStringLiteral("GreenBall"));
    // 255 and 256 stand on the two sides of the edge between a red and a yellow ball, so a change
    // of the comparison by one shows up here.
    QCOMPARE(frmMain::resultsStyle(QStringLiteral("255")), QStringLiteral("RedBall"));
    QCOMPARE(frmMain::resultsStyle(QStringLiteral("256")), QStringLiteral("YellowBall"));
    QCOMPARE(frmMain::resultsStyle(QString()), QString());
    // Here "?" is the text the function itself returns for a value it has no style for, unlike the
    // table's "?", which is turned into an empty string before the comparison.
    QCOMPARE(frmMain::emailQueueStyle(QStringLiteral("7")), QStringLiteral("?"));
    QCOMPARE(frmMain::statusStyle(QStringLiteral("9")), QString());
}

void tst_LinkView::emptyViewAndHeadClick()
{
    start();
    frmMain *w = mainWindow();
    w->LinksTab_Click(5);
    // This serves to change the site while the Broken filter stays on, which leaves a view without
    // rows. The link itself is not in that view, so no row becomes current.
    w->HighLightLink(kOther, linkId(QStringLiteral("Other's link")));
    QCOMPARE(gsCurrentSite, kOther);
    w->LinksTab_Click(5); // the other site has no Broken link
    QCOMPARE(w->gridLinkList->rowCount(), 0);
    QCOMPARE(w->lblLinksInView->text(), countLabel(0));
    w->gridLinkList_HeadClick(colTitle);
    QVERIFY(m_dialogs->shown().isEmpty()); // no message for an empty view
    w->LinkMenuElementSub_Click(2);
    QVERIFY(m_dialogs->shown().isEmpty());
}

void tst_LinkView::highLightLink()
{
    start(QStringLiteral("0"));
    frmMain *w = mainWindow();
    // A link of the other site: the site is selected first, the link is
    // the current and only selected row.
    const qint32 other = linkId(QStringLiteral("Other's link"));
    w->HighLightLink(kOther, other);
    QCOMPARE(gsCurrentSite, kOther);
    QCOMPARE(w->selectedNode()->text(0), kOther);
    QCOMPARE(glCurrentLinkID, other);
    QCOMPARE(w->gridLinkList->selectedCount(), 1);
    // Back on the main site, two links one after the other: never two rows.
    w->HighLightLink(kMain, linkId(QStringLiteral("Alpha")));
    w->HighLightLink(kMain, linkId(QStringLiteral("Bravo")));
    QCOMPARE(w->gridLinkList->selectedCount(), 1);
    QCOMPARE(w->gridLinkList->column(colTitle).text(), QStringLiteral("Bravo"));
    // A link the current tab does not show: nothing changes.
    w->LinksTab_Click(6);
    // Tab 6 lists only India, so Alpha is on the right site but outside the filter. The grid must
    // then keep its row, and the filter is not widened to reach the link.
    const grid::Bookmark before = w->gridLinkList->bookmark();
    w->HighLightLink(kMain, linkId(QStringLiteral("Alpha")));
    QCOMPARE(w->gridLinkList->bookmark(), before);
    // A site that has no node: the tree stays, its site is selected again.
    w->HighLightLink(QStringLiteral("Deleted Site"), 12345);
    QCOMPARE(gsCurrentSite, kMain);
    QCOMPARE(w->selectedNode()->text(0), kMain);
    QVERIFY(m_dialogs->shown().isEmpty());
}

void tst_LinkView::focusKeepsSelectionWhenADialogCloses()
{
    start(QStringLiteral("0"));
    frmMain *w = mainWindow();
    w->HighLightLink(kMain, linkId(QStringLiteral("Alpha")));
    QCOMPARE(w->gridLinkList->selectedCount(), 1);
    // The handlers are called directly with a reason, so the test needs no real change of focus.
    // Qt gives ActiveWindowFocusReason when a window becomes active again, as after a dialog
    // closes, and the selection must survive that.
    w->gridLinkList_GotFocus(Qt::ActiveWindowFocusReason);
    QCOMPARE(w->gridLinkList->selectedCount(), 1);
    QCOMPARE(w->gridLinkList->activeRowStyleSet(), QStringLiteral("ActiveRow"));
    w->gridLinkList_LostFocus(Qt::ActiveWindowFocusReason);
    QCOMPARE(w->gridLinkList->activeRowStyleSet(), QStringLiteral("ActiveRowWithoutFocus"));
    // Focus that comes by the mouse clears the selection, so the reason passed to the handler
    // decides between the two results.
    w->gridLinkList_GotFocus(Qt::MouseFocusReason);
    QCOMPARE(w->gridLinkList->selectedCount(), 0);
}

void tst_LinkView::viewKeepsItsOwnParameters()
{
    start(QStringLiteral("0"));
    frmMain *w = mainWindow();
    // The clone stays on the main site's view while rsLinkList is replaced by that of the other
    // site. If the site and the filter were shared between views, the Requery below would return
    // the other site's single link.
    dao::Recordset mine = w->rsLinkList.Clone();
    const int rows = mine.RecordCount();
    w->HighLightLink(kOther, linkId(QStringLiteral("Other's link")));
    QCOMPARE(w->rsLinkList.RecordCount(), 1);
    mine.Requery();
    QCOMPARE(mine.RecordCount(), rows);
    mine.Close();
}

void tst_LinkView::storedLayouts_data()
{
    using Stored = QList<QPair<QString, QString>>;
    // The order of the stored pairs matters as much as their values, since it becomes the order of
    // the columns in the grid.
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<int>>("widths");
    QTest::newRow("nothing stored: the default")
        << Stored{} << QStringList{"*EmailQueue", "*TestQueue", "Title", "HomePage", "*Offers", "*Status", "*TestResults", "Notes"}
        << QList<int>{540, 540, 1904, 1800, 585, 585, 675, 480};
    QTest::newRow("title first") << Stored{{"Title", "2000"}, {"*EmailQueue", "600"}} << QStringList{"Title", "*EmailQueue"}
                                 << QList<int>{2000, 600};
    QTest::newRow("unknown key skipped") << Stored{{"Nope", "100"}, {"Email", "900"}} << QStringList{"Email"}
                                         << QList<int>{900};
    QTest::newRow("a never-shown key skipped") << Stored{{"~LinkID", "100"}, {"Email", "900"}} << QStringList{"Email"}
                                               << QList<int>{900};
    QTest::newRow("width not a number skipped") << Stored{{"Title", "wide"}, {"Email", "900"}} << QStringList{"Email"}
                                                << QList<int>{900};
    QTest::newRow("0 keeps a column hidden") << Stored{{"Description", "0"}, {"Email", "900"}} << QStringList{"Email"}
                                             << QList<int>{900};
    // Entries are dropped one at a time: 99999 and -5 go, Category with 700 stays, and the grid
    // shows that one column. The default layout comes in only when no entry is left, as in the
    // next row.
    QTest::newRow("out of range skipped") << Stored{{"Title", "99999"}, {"Email", "-5"}, {"Category", "700"}}
                                          << QStringList{"Category"} << QList<int>{700};
    QTest::newRow("nothing usable: the default") << Stored{{"Nope", "1"}} << QStringList{"*EmailQueue", "*TestQueue", "Title", "HomePage", "*Offers", "*Status", "*TestResults", "Notes"}
                                                 << QList<int>{540, 540, 1904, 1800, 585, 585, 675, 480};
}

void tst_LinkView::storedLayouts()
{
    using Stored = QList<QPair<QString, QString>>;
    // The alias is needed here because the macro would take the comma inside QPair<QString,
    // QString> for the end of its first argument.
    QFETCH(Stored, stored);
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, widths);
    // The section is emptied first, so the pairs of this data row alone decide the layout.
    DeleteSetting(App::ProductName(), sectionName());
    for (const auto &[k, v] : stored)
        SaveSetting(App::ProductName(), sectionName(), k, v);
    start();
    frmMain *w = mainWindow();
    const Layout shown = currentLayout(*w->gridLinkList);
    QStringList gotKeys;
    QList<int> gotWidths;
    for (const Item &i : shown) {
        gotKeys << i.key;
        gotWidths << i.width;
    }
    QCOMPARE(gotKeys, keys);
    // The second condition covers the row where something is stored but nothing of it is usable,
    // which also ends in the default. Widths that were stored have to match exactly, as only
    // default widths may grow.
    if (stored.isEmpty() || parseStored(stored).isEmpty()) {
        // The default widths grow where this platform's headings need it.
        QCOMPARE(gotWidths.size(), widths.size());
        for (qsizetype i = 0; i < widths.size(); ++i)
            QVERIFY2(gotWidths[i] >= widths[i], qPrintable(keys[i]));
    } else {
        QCOMPARE(gotWidths, widths);
    }
    // The grid still works with whatever was applied.
    QVERIFY(w->gridLinkList->rowCount() > 0);
}

void tst_LinkView::keyTwiceInTheFile()
{
    // A section edited by hand may name a column twice: the first holds.
    QFile f(settingsFilePath(App::ProductName()));
    QVERIFY(f.open(QIODevice::Append));
    f.write("[LinkGrid]\nTitle=1000\nEmail=900\nTitle=2000\n");
    // The file is closed before loadStored reads it, so the appended text is on the disk and not
    // still in QFile's buffer.
    f.close();
    // The loader is checked by itself first and the grid after the start, so a failure tells which
    // of the two went wrong. Title keeps 1000, and the later 2000 is neither used nor listed as a
    // third column.
    const Layout l = loadStored();
    QCOMPARE(l, (Layout{{QStringLiteral("Title"), 1000}, {QStringLiteral("Email"), 900}}));
    start();
    QCOMPARE(currentLayout(*mainWindow()->gridLinkList), l);
}

void tst_LinkView::layoutRoundTripThroughSettings()
{
    start();
    frmMain *w = mainWindow();
    grid::DataGrid &g = *w->gridLinkList;
    g.column(colTitle).setPosition(0);
    g.column(colTitle).setWidth(2500);
    g.column(colEmail).setVisible(true);
    // This must be read while the window still exists. It holds nine columns, the default eight
    // and Email, and the store gets one entry for each of them, beginning with Title because of
    // its position 0.
    const Layout before = currentLayout(g);
    Forms::Unload(w); // the normal close stores the layout
    QCOMPARE(GetAllSettings(App::ProductName(), sectionName()).first().first, QStringLiteral("Title"));
    QCOMPARE(GetAllSettings(App::ProductName(), sectionName()).size(), before.size());
    // No event loop runs between the two starts, so deleteLater requests are carried out by hand;
    // otherwise the old window could still be there when Main builds the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Main runs twice in one process here, so the exit flag is put back by hand before the second
    // start.
    gbExiting = false;
    Main();
    QCOMPARE(currentLayout(*mainWindow()->gridLinkList), before);
}

void tst_LinkView::chooserMovesAndCancel()
{
    start();
    frmMain *w = mainWindow();
    frmCustomizeGrid *c = w->frmCustomize;
    QVERIFY(c);
    QCOMPARE(c->windowTitle(), QStringLiteral("Customize"));
    QStringList current;
    for (int i = 0; i < c->Current->count(); ++i)
        current << c->Current->item(i)->text();
    QCOMPARE(current, (QStringList{"E-mail Queue", "Test Queue", "Website", "Home Page", "Offers", "Status", "Results", "Note"}));
    QStringList available;
    for (int i = 0; i < c->Available->count(); ++i)
        available << c->Available->item(i)->text();
    // Eight current and six available columns make 14 of the grid's 21. The other seven are in
    // neither list, so the user cannot choose them.
    QCOMPARE(available, (QStringList{"Description", "Link Page", "Image", "Webmaster", "E-mail Address", "Category"}));

    // Link Page and Image after Website: they land in reverse order.
    m_dialogs->answerWindow([&](QDialog &) {
        c->Current->clearSelection();
        // NoUpdate makes Website the current row without selecting it. The current row is the
        // place after which the new columns go, while the selection in Available says which
        // columns move.
        c->Current->setCurrentRow(2, QItemSelectionModel::NoUpdate);
        c->Available->clearSelection();
        c->Available->item(1)->setSelected(true);
        c->Available->item(2)->setSelected(true);
        c->MoveButton[0]->click();
        QVERIFY(c->CustomizeButtons[1]->isEnabled());
        // The result is as if each column were put right below Website in turn: Link Page goes to
        // row 3, then Image takes row 3 and pushes Link Page to row 4.
        QCOMPARE(c->Current->item(3)->text(), QStringLiteral("Image"));
        QCOMPARE(c->Current->item(4)->text(), QStringLiteral("Link Page"));
        // A message box over the dialog and back: Cancel still restores
        // what there was when the dialog was shown.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(c, &activate);
        c->CustomizeButtons[2]->click();
    });
    // The dialog is modal, so the function above runs inside this call, and the call returns only
    // after a button has closed the dialog.
    w->CustomizeLinkGrid();
    QCOMPARE(c->Action, 0);
    // The move had made the lists 10 and 4. Had the dialog taken its copy again on the activate
    // event, Cancel would have brought back those numbers and not 8 and 6.
    QCOMPARE(c->Current->count(), 8);
    QCOMPARE(c->Available->count(), 6);
    QCOMPARE(currentLayout(*w->gridLinkList).size(), 8);

    // Now apply the move: the grid shows the ten columns in the list's order.
    m_dialogs->answerWindow([&](QDialog &) {
        c->Current->clearSelection();
        c->Current->setCurrentRow(2, QItemSelectionModel::NoUpdate);
        c->Available->clearSelection();
        c->Available->item(1)->setSelected(true);
        c->Available->item(2)->setSelected(true);
        c->MoveButton[0]->click();
        c->Current->setCurrentRow(0);
        c->MoveButton[3]->click(); // E-mail Queue one down
        c->CustomizeButtons[1]->click();
    });
    w->CustomizeLinkGrid();
    QCOMPARE(c->Action, 1);
    const Layout l = currentLayout(*w->gridLinkList);
    QStringList keys;
    for (const Item &i : l)
        keys << i.key;
    QCOMPARE(keys, (QStringList{"*TestQueue", "*EmailQueue", "Title", "ImageFile", "LinkPage", "HomePage", "*Offers", "*Status", "*TestResults", "Notes"}));
    // Apply stores the layout at once, one entry for each of the ten columns, without waiting for
    // the window to close.
    QCOMPARE(GetAllSettings(App::ProductName(), sectionName()).size(), 10);
}

void tst_LinkView::chooserDefaultAndApply()
{
    // A stored layout of one column makes the start differ from the default, so the effect of the
    // Default button can be seen in the list.
    SaveSetting(App::ProductName(), sectionName(), QStringLiteral("Email"), QStringLiteral("900"));
    start();
    frmMain *w = mainWindow();
    frmCustomizeGrid *c = w->frmCustomize;
    QCOMPARE(c->Current->count(), 1);
    // Help leaves the dialog up and Apply disabled.
    m_dialogs->answerWindow([&](QDialog &) {
        c->MoveButton[2]->click();
        c->CustomizeButtons[3]->click();
        QVERIFY(!c->CustomizeButtons[1]->isEnabled());
        QVERIFY(c->isVisible());
        c->CustomizeButtons[0]->click();
        QVERIFY(c->Default);
        QCOMPARE(c->Current->count(), 8);
        // click() on a disabled button does nothing, so this also shows that Default has enabled
        // Apply, which was still off after Help.
        c->CustomizeButtons[1]->click();
    });
    w->CustomizeLinkGrid();
    QCOMPARE(m_help->requests().last().context, 103);
    // Applying the default empties the section and does not store the eight columns, so the next
    // start works out the default layout again.
    QVERIFY(GetAllSettings(App::ProductName(), sectionName()).isEmpty());
    const Layout applied = currentLayout(*w->gridLinkList);
    const Layout design = defaultLayout();
    QCOMPARE(applied.size(), design.size());
    for (qsizetype i = 0; i < design.size(); ++i) {
        QCOMPARE(applied[i].key, design[i].key);
        QVERIFY(applied[i].width >= design[i].width);
    }
}

void tst_LinkView::screenshots()
{
    // PW_SCREENSHOT_DIR set: the pane at each tab and the chooser are kept
    // as pictures for a look.
    const QString dir = qEnvironmentVariable("PW_SCREENSHOT_DIR");
    // QSKIP leaves the function before the program is started, and cleanup still runs afterwards.
    if (dir.isEmpty())
        QSKIP("PW_SCREENSHOT_DIR not set");
    start(QStringLiteral("0"));
    frmMain *w = mainWindow();
    w->resize(900, 560);
    for (int tab = 1; tab <= 7; ++tab) {
        w->LinksTab_Click(tab);
        // Pending layout and paint events are handled first, so the picture shows the tab just
        // chosen.
        QApplication::processEvents();
        w->grab().save(QDir(dir).filePath(QStringLiteral("linkpane-tab%1.png").arg(tab)));
    }
    m_dialogs->answerWindow([&](QDialog &d) {
        QApplication::processEvents();
        d.grab().save(QDir(dir).filePath(QStringLiteral("chooser.png")));
        // The dialog has to be closed from inside the function, here by Cancel, or
        // CustomizeLinkGrid would not return.
        w->frmCustomize->CustomizeButtons[2]->click();
    });
    w->CustomizeLinkGrid();
}

// The macro makes the QApplication that the widgets need and runs the private slots in the order
// of their declaration. The moc file is included below because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_MAIN(tst_LinkView)
#include "tst_linkview.moc"
