// The real main window over the link-pane fixture: where the panes go for
// each toolbar icon size, the keyboard's way out of the grid, the icon
// cells of a row with a Null test queue and their accessible names, the
// sort menu over an empty view, the tab strip when the hide box takes the
// current tab away, the default column widths, and the column chooser's
// size.
#include "LinkViewFixture.h"

#include "mainwindow/frmCustomizeGrid.h"
#include "mainwindow/LinkViewState.h"
#include "platform/grid/DataGrid.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Screen.h"
#include "platform/system/Help.h"
#include "linklist/frmSetTest.h"
#include "records/frmLinks.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTest>

using namespace vb;
using namespace linkfix;
using namespace linkgrid;

namespace {
// Sets a field of a fixture link before the program starts.
void setLinkField(const QString &title, const QString &field, const QVariant &value)
{
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database d = ws.OpenDatabase(App::PathOf(QStringLiteral("Data/Tandrel.mdb")), false, false,
                                      fixtures::kConnect);
    dao::Recordset rs = d.OpenRecordset(QStringLiteral("tblLinkList"));
    rs.FindFirst(dao::Criterion::equals(QStringLiteral("Title"), title));
    QVERIFY(!rs.NoMatch());
    rs.Edit();
    rs.setValue(field, value);
    rs.Update();
    rs.Close();
    d.Close();
    ws.Close();
}

// The pane places the layout decided, as the test compares them.
struct Panes {
    mainlayout::Rect left, right, bottom, splitter, buttons, grid;
    bool operator==(const Panes &) const = default;
};

Panes panesOf(frmMain *w)
{
    const mainlayout::Geometry &g = w->geometryTwips();
    return {g.TopLeftPane, g.TopRightPane, g.BottomPane, g.imgHorzSplitter, g.LinkButtonContainer, g.gridLinkList};
}

QString describe(const mainlayout::Rect &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.left).arg(r.top).arg(r.width).arg(r.height);
}

// A widget's rectangle in the window's coordinates.
QRect inWindow(QWidget *w, QWidget *window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

bool insideGrid(QWidget *focus, grid::DataGrid *g) { return focus && (focus == g || g->isAncestorOf(focus)); }

int columnIndex(const grid::DataGrid &g, const QString &key)
{
    for (int i = 0; i < g.columnCount(); ++i)
        if (g.column(i).key() == key)
            return i;
    return -1;
}

int rowOf(grid::DataGrid &g, const QString &title)
{
    for (int r = 0; r < g.visibleRows(); ++r)
        if (g.model()->data(g.model()->index(r, colTitle), Qt::DisplayRole).toString() == title)
            return r;
    return -1;
}
} // namespace

class tst_LinkPane : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void iconSizeGivesOnePlace();
    void tabLeavesTheGrid();
    void nullTestQueueKeepsTheOtherIcons_data();
    void nullTestQueueKeepsTheOtherIcons();
    void iconCellsHaveNames_data();
    void iconCellsHaveNames();
    void sortOnEmptyViewChangesNothing_data();
    void sortOnEmptyViewChangesNothing();
    void hidingTheCurrentTabKeepsStripAndGridTogether_data();
    void hidingTheCurrentTabKeepsStripAndGridTogether();
    void defaultHeadingsShowWhole();
    void columnChooserOpensAtItsDesign();
    void setTestIsAFixedDialog();

private:
    void start(const QString &iconSize = QStringLiteral("1"), const QString &hide = QStringLiteral("0"));
    void restart(const QString &iconSize);
    ScriptedDialogs *m_dialogs = nullptr;
    sys::RecordingHelp *m_help = nullptr;
};

void tst_LinkPane::init()
{
    prepare();
    prepareStart(QStringLiteral("14"));
    m_dialogs = new ScriptedDialogs;
    m_help = new sys::RecordingHelp;
}

void tst_LinkPane::cleanup()
{
    closeProgram();
    QStringList unexpected;
    for (const ShownDialog &d : m_dialogs->unexpected())
        unexpected << d.text;
    delete m_help;
    delete m_dialogs;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral(" | "))));
}

void tst_LinkPane::start(const QString &iconSize, const QString &hide)
{
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("HideInactiveDeclined"), hide);
    SaveSetting(App::ProductName(), QStringLiteral("Interface"), QStringLiteral("IconSize"), iconSize);
    Main();
    QVERIFY(mainWindow());
    QCOMPARE(gsCurrentSite, kMain);
}

void tst_LinkPane::restart(const QString &iconSize)
{
    closeProgram();
    prepareStart(QStringLiteral("14"));
    start(iconSize);
}

void tst_LinkPane::iconSizeGivesOnePlace()
{
    // Started at the default size with each icon size, and switched to each
    // size after a start with another one: the panes take one place, and
    // the upper panes end where the splitter begins whatever the strip's
    // height.
    const QString shots = qEnvironmentVariable("PW_SHOT_DIR");
    QList<Panes> atStart;
    QList<int> strips;
    for (int size : {0, 1, 2}) {
        restart(QString::number(size));
        frmMain *w = mainWindow();
        QCOMPARE(gSettings.IconSize, qint16(size));
        atStart << panesOf(w);
        strips << w->geometryTwips().TopToolbar.height;
        if (!shots.isEmpty())
            w->grab().save(QStringLiteral("%1/main-icons-%2.png").arg(shots).arg(size));
    }
    QVERIFY(strips[0] < strips[1] && strips[1] < strips[2]);
    for (int size : {0, 1, 2}) {
        const Panes &p = atStart[size];
        QCOMPARE(p.left.top, strips[size]);
        QCOMPARE(p.right.top, strips[size]);
        QVERIFY2(p.left.bottom() == atStart[1].left.bottom(),
                 qPrintable(QStringLiteral("size %1: %2").arg(size).arg(describe(p.left))));
        QCOMPARE(p.right.bottom(), atStart[1].right.bottom());
        QVERIFY(p.right.bottom() <= p.bottom.top);
        QCOMPARE(p.bottom, atStart[1].bottom);
    }
    // After a change of size the same places, and on the screen the link
    // button bar lies inside its pane, above the results pane.
    for (int from : {0, 1, 2}) {
        restart(QString::number(from));
        frmMain *w = mainWindow();
        for (int to : {2, 0, 1}) {
            w->ToolbarPopupMenuSub_Click(to);
            const Panes p = panesOf(w);
            QVERIFY2(p == atStart[to], qPrintable(QStringLiteral("from %1 to %2: %3 / %4 against %5 / %6")
                                                      .arg(from)
                                                      .arg(to)
                                                      .arg(describe(p.left), describe(p.bottom),
                                                           describe(atStart[to].left), describe(atStart[to].bottom))));
            const QRect bar = inWindow(w->LinkButtonContainer, w);
            QVERIFY(inWindow(w->TopRightPane, w).contains(bar));
            QVERIFY(bar.bottom() < inWindow(w->BottomPane, w).top());
            QVERIFY(inWindow(w->chkShowURL, w).top() >= inWindow(w->BottomPane, w).top());
        }
    }
}

void tst_LinkPane::tabLeavesTheGrid()
{
    start();
    frmMain *w = mainWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QApplication::setActiveWindow(w);
    grid::DataGrid *g = w->gridLinkList;
    g->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(insideGrid(QApplication::focusWidget(), g));

    // Tab moves on to the next control, whichever cell was current.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *next = QApplication::focusWidget();
    QVERIFY2(next && !insideGrid(next, g), next ? qPrintable(next->objectName()) : "no focus");
    QVERIFY(w->isAncestorOf(next));
    // Shift+Tab comes back into the grid, and leaves it the other way.
    QTest::keyClick(next, Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(insideGrid(QApplication::focusWidget(), g));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QWidget *before = QApplication::focusWidget();
    QVERIFY2(before && !insideGrid(before, g), before ? qPrintable(before->objectName()) : "no focus");
    QVERIFY(before != next);
}

void tst_LinkPane::nullTestQueueKeepsTheOtherIcons_data()
{
    QTest::addColumn<QVariant>("testQueue");
    QTest::addColumn<QString>("style");
    QTest::newRow("Null: not queued") << QVariant() << "";
    QTest::newRow("true: queued") << QVariant(true) << "Checked";
    QTest::newRow("false: not queued") << QVariant(false) << "";
}

void tst_LinkPane::nullTestQueueKeepsTheOtherIcons()
{
    // Alpha has a comment, a full pass and status Offer.
    QFETCH(QVariant, testQueue);
    QFETCH(QString, style);
    setLinkField(QStringLiteral("Alpha"), QStringLiteral("TestQueue"), testQueue);
    start();
    frmMain *w = mainWindow();
    grid::DataGrid &g = *w->gridLinkList;
    w->HighLightLink(kMain, linkId(QStringLiteral("Alpha")));
    const grid::Bookmark b = g.bookmark();
    QCOMPARE(g.column(colTitle).cellText(b), QStringLiteral("Alpha"));
    QCOMPARE(g.column(colTestQueue).cellStyleSet(b), style);
    QCOMPARE(g.column(colEmailQueue).cellStyleSet(b), QStringLiteral("Checked"));
    QCOMPARE(g.column(colNotes).cellStyleSet(b), QStringLiteral("Notes"));
    QCOMPARE(g.column(colResults).cellStyleSet(b), QStringLiteral("GreenBall"));
    QCOMPARE(g.column(colStatus).cellStyleSet(b), QStringLiteral("Offer"));
}

void tst_LinkPane::iconCellsHaveNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("results");
    QTest::newRow("Offer, full pass") << "Alpha" << 0 << 1;
    QTest::newRow("In-Process, one failure") << "Bravo" << 1 << 4;
    QTest::newRow("Broken, page errors") << "Delta" << 3 << 256;
    QTest::newRow("Declined, never tested") << "Juliet" << 5 << 0;
}

void tst_LinkPane::iconCellsHaveNames()
{
    // A screen reader reads the status's name and the result's text where
    // the grid shows only a picture.
    QFETCH(QString, title);
    QFETCH(int, status);
    QFETCH(int, results);
    start();
    frmMain *w = mainWindow();
    grid::DataGrid &g = *w->gridLinkList;
    w->HighLightLink(kMain, linkId(title));
    const int row = g.row();
    QCOMPARE(rowOf(g, title), row);
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(g.view());
    QVERIFY(table && table->tableInterface());
    auto name = [&](int column) {
        QAccessibleInterface *cell = table->tableInterface()->cellAt(row, column);
        return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
    };
    QCOMPARE(name(colStatus), gsStatusNames[size_t(status)]);
    const QString resultText = results == 1 ? QStringLiteral("Last test successful")
                               : results > 2 ? frmLinks::ShowResults(qint16(results))
                                             : QString();
    QCOMPARE(name(colResults), resultText);
    QCOMPARE(name(colTitle), title);
}

void tst_LinkPane::sortOnEmptyViewChangesNothing_data()
{
    QTest::addColumn<int>("item");
    QTest::newRow("another sort") << 10;
    QTest::newRow("by Category") << 12;
    QTest::newRow("the sort applied") << 2;
}

void tst_LinkPane::sortOnEmptyViewChangesNothing()
{
    QFETCH(int, item);
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("Sort"), QStringLiteral("2"));
    start();
    frmMain *w = mainWindow();
    QVERIFY(w->LinkMenuElementSub[2]->isChecked());
    w->LinksTab_Click(5);
    w->HighLightLink(kOther, linkId(QStringLiteral("Other's link")));
    QCOMPARE(gsCurrentSite, kOther);
    QCOMPARE(w->gridLinkList->rowCount(), 0); // the other site has no Broken link
    // Chosen from the menu as the user does.
    QAction *a = w->LinkMenuElementSub[size_t(item)];
    QVERIFY(a->isEnabled());
    a->trigger();
    for (int k = 0; k < 15; ++k)
        QCOMPARE(w->LinkMenuElementSub[size_t(k)]->isChecked(), k == 2);
    QCOMPARE(giSortColumn, qint16(2));
    QVERIFY(m_dialogs->shown().isEmpty());
    // A view with rows takes the sort again.
    w->LinksTab_Click(1);
    QCOMPARE(w->gridLinkList->rowCount(), 1);
    w->LinkMenuElementSub[10]->trigger();
    for (int k = 0; k < 15; ++k)
        QCOMPARE(w->LinkMenuElementSub[size_t(k)]->isChecked(), k == 10);
    QCOMPARE(giSortColumn, qint16(10));
}

void tst_LinkPane::hidingTheCurrentTabKeepsStripAndGridTogether_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("stays");
    QTest::newRow("Inactive") << 6 << false;
    QTest::newRow("Declined") << 7 << false;
    QTest::newRow("Broken stays") << 5 << true;
    QTest::newRow("all links stay") << 1 << true;
}

void tst_LinkPane::hidingTheCurrentTabKeepsStripAndGridTogether()
{
    QFETCH(int, tab);
    QFETCH(bool, stays);
    start(QStringLiteral("1"), QStringLiteral("0"));
    frmMain *w = mainWindow();
    w->LinksTab_Click(tab);
    QCOMPARE(w->LinksTab->currentIndex(), tab - 1);
    w->HideInactiveDeclined->click();
    QVERIFY(w->HideInactiveDeclined->isChecked());
    QCOMPARE(w->LinksTab->count(), 5);
    // The filter stays on the status whose tab went, and so does the view;
    // the strip then shows no tab as chosen instead of the tab Qt fell back
    // to, so that strip and grid never disagree.
    QCOMPARE(giStatusFilter, qint16(tab - 2));
    auto *strip = qobject_cast<StatusTabBar *>(w->LinksTab);
    QVERIFY(strip);
    QCOMPARE(strip->noTabShown(), !stays);
    if (stays) {
        QCOMPARE(w->LinksTab->currentIndex(), tab - 1);
    } else {
        // Painted with no tab chosen: not the picture of Qt's fallback tab.
        const QImage none = strip->grab().toImage();
        strip->setNoTabShown(false);
        const QImage fallback = strip->grab().toImage();
        strip->setNoTabShown(true);
        QVERIFY(none != fallback);
    }
    const StatusWindow sw = statusWindowFor(giStatusFilter, true);
    int expected = 0;
    for (const LinkRow &r : kRows)
        if (r.status > sw.low && r.status < sw.high)
            ++expected;
    QVERIFY(expected > 0);
    QCOMPARE(w->gridLinkList->rowCount(), expected);
    QCOMPARE(w->lblLinksInView->text(), countLabel(expected));
    dao::Recordset c = w->rsLinkList.Clone();
    for (c.MoveFirst(); !c.Eof(); c.MoveNext()) {
        const int s = c.value(QStringLiteral("Status")).toInt();
        QVERIFY2(s > sw.low && s < sw.high, qPrintable(c.value(QStringLiteral("Title")).toString()));
    }
    c.Close();
    if (stays)
        return;

    // A click on the tab Qt holds as current still chooses it.
    const QRect broken = w->LinksTab->tabRect(4);
    QTest::mouseClick(w->LinksTab, Qt::LeftButton, {}, broken.center());
    QCOMPARE(giStatusFilter, qint16(3));
    QVERIFY(!strip->noTabShown());
    QCOMPARE(w->LinksTab->currentIndex(), 4);
    const StatusWindow bw = statusWindowFor(3, true);
    int brokenRows = 0;
    for (const LinkRow &r : kRows)
        if (r.status > bw.low && r.status < bw.high)
            ++brokenRows;
    QCOMPARE(w->gridLinkList->rowCount(), brokenRows);

    // The hidden tab back with its filter: it is shown chosen again.
    w->LinksTab_Click(1);
    w->HideInactiveDeclined->click();
    w->LinksTab_Click(tab);
    w->HideInactiveDeclined->click();
    QVERIFY(strip->noTabShown());
    w->HideInactiveDeclined->click();
    QCOMPARE(w->LinksTab->count(), 7);
    QVERIFY(!strip->noTabShown());
    QCOMPARE(w->LinksTab->currentIndex(), tab - 1);
    QCOMPARE(giStatusFilter, qint16(tab - 2));
}

void tst_LinkPane::defaultHeadingsShowWhole()
{
    // No stored layout: each default column is at least as wide as its
    // heading's text with the head's margins.
    start();
    frmMain *w = mainWindow();
    grid::DataGrid &g = *w->gridLinkList;
    QHeaderView *h = g.view()->horizontalHeader();
    const QFontMetrics fm(h->font());
    const int margins = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const Layout shown = currentLayout(g);
    QCOMPARE(shown.size(), defaultLayout().size());
    for (const Item &i : shown) {
        grid::Column &c = g.column(i.key);
        const int needed = fm.horizontalAdvance(c.caption()) + margins;
        const int logical = columnIndex(g, i.key);
        QVERIFY2(h->sectionSize(logical) >= needed,
                 qPrintable(QStringLiteral("%1: %2 px for %3 px").arg(c.caption()).arg(h->sectionSize(logical)).arg(needed)));
    }
    if (const QString shots = qEnvironmentVariable("PW_SHOT_DIR"); !shots.isEmpty())
        w->grab().save(shots + QStringLiteral("/main-default-columns.png"));
    // Widths the user set are kept as they were saved, even a narrow one.
    closeProgram();
    prepareStart(QStringLiteral("14"));
    const QString section = sectionName();
    SaveSetting(App::ProductName(), section, QStringLiteral("*EmailQueue"), QStringLiteral("300"));
    SaveSetting(App::ProductName(), section, QStringLiteral("Title"), QStringLiteral("2500"));
    start();
    const Layout saved = currentLayout(*mainWindow()->gridLinkList);
    QCOMPARE(saved, (Layout{{QStringLiteral("*EmailQueue"), 300}, {QStringLiteral("Title"), 2500}}));
}

void tst_LinkPane::columnChooserOpensAtItsDesign()
{
    // Opened at its designed size (the outer size, through the runtime's
    // twips), grown only as far as its contents need; still sizable.
    start();
    frmMain *w = mainWindow();
    frmCustomizeGrid *c = w->frmCustomize;
    QVERIFY(c);
    QSize seen;
    QSize frame;
    m_dialogs->answerWindow([&](QDialog &d) {
        seen = d.frameGeometry().size();
        frame = d.frameGeometry().size() - d.geometry().size();
        if (const QString shots = qEnvironmentVariable("PW_SHOT_DIR"); !shots.isEmpty())
            d.grab().save(shots + QStringLiteral("/customize.png"));
        d.reject();
    });
    w->CustomizeLinkGrid();
    QVERIFY(seen.isValid());
    const double dpi = Screen::logicalDpiX();
    const QSize designed = twipsToPixels(QSize(5805, 3030), dpi);
    const QSize least = c->minimumSizeHint() + frame;
    QVERIFY2(seen.width() <= qMax(designed.width(), least.width()) + 1
                 && seen.height() <= qMax(designed.height(), least.height()) + 1,
             qPrintable(QStringLiteral("%1 x %2 px for a design of %3 x %4 px")
                            .arg(seen.width())
                            .arg(seen.height())
                            .arg(designed.width())
                            .arg(designed.height())));
    QVERIFY(seen.width() >= designed.width() - 1 && seen.height() >= designed.height() - 1);
    QVERIFY(c->minimumSize() != c->maximumSize());
    // The lists start at their designed size.
    const QSize list = twipsToPixels(QSize(2400, 1620), dpi);
    QVERIFY(c->Available->width() >= list.width() && c->Current->height() >= list.height());
}

void tst_LinkPane::setTestIsAFixedDialog()
{
    start();
    frmMain *w = mainWindow();
    bool seen = false;
    m_dialogs->answerWindow([&](QDialog &d) {
        seen = true;
        QCOMPARE(d.objectName(), QStringLiteral("frmSetTest"));
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(!(d.windowFlags() & Qt::WindowMinMaxButtonsHint));
        // A fixed dialog: the user cannot size it, and it shows its whole
        // contents.
        QCOMPARE(d.minimumSize(), d.maximumSize());
        QVERIFY(d.width() >= d.sizeHint().width() && d.height() >= d.sizeHint().height());
        if (const QString shots = qEnvironmentVariable("PW_SHOT_DIR"); !shots.isEmpty())
            d.grab().save(shots + QStringLiteral("/settest.png"));
        static_cast<frmSetTest &>(d).buttonLinks[0]->click();
    });
    w->LinkMenuElement_Click(8);
    QVERIFY(seen);
}

QTEST_MAIN(tst_LinkPane)
#include "tst_linkpane.moc"
