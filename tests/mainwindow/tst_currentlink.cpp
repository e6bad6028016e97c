// The current link after every kind of rebind of the link grid, through the
// real main window over the link pane's fixture: whatever made the grid read
// its rows again (a tab, the hide box, a sort from the menu or a column
// head, a delete, a status change that takes the row away, Set Multiple
// Tests, a new link), the link that Edit, New, the double click, the keys,
// Delete and the popup menu act on is the one the grid highlights.
#include "LinkViewFixture.h"
#include "linklist/frmSelectionDialog.h"
#include "linklist/frmSetTest.h"
#include "mainwindow/LinkViewState.h"
#include "platform/grid/DataGrid.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/TextBox.h"
#include "records/Records.h"
#include "records/frmLinks.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace vb;
using namespace linkfix;
using namespace linkgrid;

namespace {

frmLinks *linkSheet() { return qobject_cast<frmLinks *>(Forms::byName(QStringLiteral("frmLinks"))); }

int linkCount()
{
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
    const int n = rs.RecordCount();
    rs.Close();
    return n;
}

// What a link sheet showed when it came up: its key box ("-1" for a new
// link) and its title.
struct Opened {
    int times = 0;
    QString key;
    QString title;
};

const QStringList kRebinds = {"tab",    "hide box",      "sort menu",          "column head",
                              "delete", "change status", "set multiple tests", "new link"};
const QStringList kCommands = {"Edit button",  "Edit menu", "Enter",         "double click", "popup menu Edit",
                               "Insert",       "New with a save", "Delete button", "Delete key"};

} // namespace

class tst_CurrentLink : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void followsEveryRebind_data();
    void followsEveryRebind();

private:
    void current(const char *title);
    void clickTab(int tab);
    void rebind(const QString &kind);
    // Runs a command that opens the link sheet; act is what the user does
    // in it, and it ends with the sheet closed.
    Opened withSheet(const std::function<void()> &command, const std::function<void(frmLinks &)> &act = {});
    Opened edit(const QString &how);
    static void saveNew(frmLinks &s, const QString &title);
    QString highlighted() const { return w->gridLinkList->column(colTitle).text(); }
    qint32 highlightedID() const { return CLng(w->gridLinkList->column(colLinkID).value()); }
    QRect highlightedCell() const;

    frmMain *w = nullptr;
    ScriptedDialogs *m_dialogs = nullptr;
    // The current link before the rebind.
    qint32 m_before = 0;
};

void tst_CurrentLink::init()
{
    prepare();
    prepareStart(QStringLiteral("2")); // by title
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("HideInactiveDeclined"), QStringLiteral("0"));
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("ConfirmDelete"), QStringLiteral("No"));
    m_dialogs = new ScriptedDialogs;
    Main();
    w = mainWindow();
    QVERIFY(w);
    QCOMPARE(w->gridLinkList->rowCount(), 10);
}

void tst_CurrentLink::cleanup()
{
    closeProgram();
    delete m_dialogs;
}

void tst_CurrentLink::current(const char *title)
{
    w->HighLightLink(kMain, linkId(QString::fromLatin1(title)));
    QCOMPARE(highlighted(), QString::fromLatin1(title));
    QCOMPARE(glCurrentLinkID, linkId(QString::fromLatin1(title)));
    m_before = glCurrentLinkID;
}

void tst_CurrentLink::clickTab(int tab)
{
    QTest::mouseClick(w->LinksTab, Qt::LeftButton, {}, w->LinksTab->tabRect(tab - 1).center());
    QCOMPARE(giStatusFilter, qint16(tab - 2));
}

QRect tst_CurrentLink::highlightedCell() const
{
    QTableView *v = w->gridLinkList->view();
    return v->visualRect(v->model()->index(w->gridLinkList->row(), colTitle));
}

Opened tst_CurrentLink::withSheet(const std::function<void()> &command, const std::function<void(frmLinks &)> &act)
{
    Opened o;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        frmLinks *s = linkSheet();
        if (!s || !s->isVisible())
            return;
        poll.stop();
        ++o.times;
        o.key = s->keyText();
        o.title = s->txtTitle->Text();
        if (act)
            act(*s);
        if (linkSheet() == s && s->isVisible())
            s->button(PropertySheet::btnCancel)->click();
    });
    poll.start();
    command();
    poll.stop();
    return o;
}

void tst_CurrentLink::saveNew(frmLinks &s, const QString &title)
{
    s.txtTitle->setText(title);
    s.txtHomePage->setText(QStringLiteral("http://zulu.example/"));
    s.button(PropertySheet::btnOK)->click();
}

Opened tst_CurrentLink::edit(const QString &how)
{
    QTableView *view = w->gridLinkList->view();
    if (how == QLatin1String("Edit button"))
        return withSheet([this] { w->LinkButtons[1]->click(); });
    if (how == QLatin1String("Edit menu"))
        return withSheet([this] { w->LinkMenuElement[1]->trigger(); });
    if (how == QLatin1String("Enter"))
        return withSheet([view] { QTest::keyClick(view, Qt::Key_Return); });
    if (how == QLatin1String("double click"))
        return withSheet([this, view] {
            // A double click begins with a click: the grid hit-tests the press.
            const QPoint at = highlightedCell().center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        });
    // The popup menu over the highlighted row, its Edit item chosen with the keys.
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (QApplication::activePopupWidget() != w->LinkMenu)
            return;
        poll.stop();
        w->LinkMenu->setActiveAction(w->LinkMenuElement[1]);
        QTest::keyClick(w->LinkMenu, Qt::Key_Return);
    });
    poll.start();
    return withSheet([this, view] { QTest::mouseClick(view->viewport(), Qt::RightButton, {}, highlightedCell().center()); });
}

void tst_CurrentLink::rebind(const QString &kind)
{
    if (kind == QLatin1String("tab")) {
        current("Alpha");
        clickTab(5); // Broken: Delta and Foxtrot
    } else if (kind == QLatin1String("hide box")) {
        current("India");
        QTest::mouseClick(w->HideInactiveDeclined, Qt::LeftButton, {}, QPoint(6, w->HideInactiveDeclined->height() / 2));
        QVERIFY(w->HideInactiveDeclined->isChecked());
    } else if (kind == QLatin1String("sort menu")) {
        current("Alpha");
        w->LinkMenuElementSub[1]->trigger(); // by Test Queue: Alpha is queued, so not first
        QCOMPARE(giSortColumn, qint16(1));
    } else if (kind == QLatin1String("column head")) {
        current("Alpha");
        QHeaderView *h = w->gridLinkList->view()->horizontalHeader();
        const int x = h->sectionViewportPosition(colEmailQueue) + h->sectionSize(colEmailQueue) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
        QCOMPARE(giSortColumn, qint16(colEmailQueue));
    } else if (kind == QLatin1String("delete")) {
        current("Alpha");
        w->LinkButtons[2]->click();
        QCOMPARE(linkId(QStringLiteral("Alpha")), -1);
    } else if (kind == QLatin1String("change status")) {
        clickTab(4); // Active: Charlie and Echo
        current("Charlie");
        m_dialogs->answerWindow([](QDialog &d) {
            auto &s = static_cast<frmSelectionDialog &>(d);
            s.lstSelections->setCurrentRow(3); // Broken: Charlie leaves the tab
            s.buttonSelection[0]->click();
        });
        w->LinkButtons[5]->click();
        QCOMPARE(w->gridLinkList->rowCount(), 1);
    } else if (kind == QLatin1String("set multiple tests")) {
        current("Delta");
        m_dialogs->answerWindow([](QDialog &d) { static_cast<frmSetTest &>(d).buttonLinks[1]->click(); });
        w->LinkButtons[6]->click();
        QCOMPARE(m_dialogs->pending(), 0);
    } else if (kind == QLatin1String("new link")) {
        clickTab(5); // Broken; a new link is an offer, so it does not show here
        current("Foxtrot");
        const Opened o = withSheet([this] { w->LinkButtons[0]->click(); }, [](frmLinks &s) { saveNew(s, QStringLiteral("Yankee")); });
        QCOMPARE(o.key, QStringLiteral("-1"));
        QVERIFY(linkId(QStringLiteral("Yankee")) > 0);
    }
}

void tst_CurrentLink::followsEveryRebind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("command");
    for (const QString &kind : kRebinds)
        for (const QString &command : kCommands)
            QTest::newRow(qPrintable(kind + QStringLiteral(", then ") + command)) << kind << command;
}

void tst_CurrentLink::followsEveryRebind()
{
    QFETCH(QString, kind);
    QFETCH(QString, command);
    rebind(kind);
    QVERIFY(w->gridLinkList->rowCount() > 0);
    // The rebind moved the highlight away from the link that was current.
    const QString shown = highlighted();
    const qint32 shownID = highlightedID();
    QVERIFY2(shownID != m_before, qPrintable(shown));
    QCOMPARE(glCurrentLinkID, shownID);

    if (command.startsWith(QLatin1String("Delete"))) {
        const int links = linkCount();
        if (command == QLatin1String("Delete button"))
            w->LinkButtons[2]->click();
        else
            QTest::keyClick(w->gridLinkList->view(), Qt::Key_Delete);
        QCOMPARE(linkId(shown), -1);
        QCOMPARE(linkCount(), links - 1);
        // And the current link is the one highlighted now.
        if (w->gridLinkList->rowCount() > 0)
            QCOMPARE(glCurrentLinkID, highlightedID());
        return;
    }
    if (command == QLatin1String("Insert") || command == QLatin1String("New with a save")) {
        const bool save = command == QLatin1String("New with a save");
        const Opened o = withSheet(
            [this, save] {
                if (save)
                    w->LinkButtons[0]->click();
                else
                    QTest::keyClick(w->gridLinkList->view(), Qt::Key_Insert);
            },
            [save](frmLinks &s) {
                if (save)
                    saveNew(s, QStringLiteral("Zulu"));
            });
        QCOMPARE(o.times, 1);
        QCOMPARE(o.key, QStringLiteral("-1"));
        QCOMPARE(glCurrentLinkID, highlightedID());
        if (!save)
            QCOMPARE(highlighted(), shown);
        // Edit then opens the link the grid shows.
        const QString now = highlighted();
        const Opened again = edit(QStringLiteral("Edit button"));
        QCOMPARE(again.times, 1);
        QCOMPARE(again.title, now);
        QCOMPARE(again.key, QString::number(linkId(now)));
        return;
    }
    const Opened o = edit(command);
    for (const ShownDialog &d : m_dialogs->shown())
        QVERIFY2(d.text != frmLinks::notFoundText(), qPrintable(d.text));
    QCOMPARE(o.times, 1);
    QCOMPARE(o.title, shown);
    QCOMPARE(o.key, QString::number(shownID));
}

QTEST_MAIN(tst_CurrentLink)
#include "tst_currentlink.moc"
