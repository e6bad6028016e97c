// The categories editor over the real database, driven through its bound
// grid: add, change and delete rows, reopen and find them, the flag for the
// current site, a pending edit when the site is switched, and names that
// must stay values.

#include "SheetFixture.h"

#include "core/modPairweave.h"
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "records/frmCategories.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QApplication>

using namespace vb;

namespace {
// Opens frmCategories modally and works its grid, site list and buttons from a callback, then
// compares the rows left in tblCategory. init gives each test a fresh database and scripted
// dialogs. open queues the callback and returns once the form is gone, so checks placed after it
// also see what closing the form wrote. The tests share the globals gDB, gsCurrentSite and
// gbCategoriesChanged with the editor, so sites, categories and the current site must be set
// before open is called.
const QString kQuoted = QStringLiteral("Say \"Hi\"");

// The categories of a site as stored, in table order.
QStringList stored(const QString &site)
{
    QStringList out;
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblCategory"));
    // MoveFirst needs a record to move to, so an empty table skips the loop and gives an empty
    // list. Site names are compared exactly: rows of "Shop" do not count for "shop".
    if (rs.RecordCount() > 0)
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            if (rs.value(QStringLiteral("SiteID")).toString() == site)
                out << rs.value(QStringLiteral("Category")).toString();
    rs.Close();
    return out;
}

// Gives each stored row of the grid as "category|site". The model's last row is the blank one for
// a new entry and is left out: with one category rowCount is 2 and one string comes back, with
// none it is 1 and the list is empty.
QStringList gridRows(frmCategories &f)
{
    QStringList out;
    auto *m = f.gridModel();
    for (int r = 0; r < m->rowCount() - 1; ++r)
        out << m->index(r, 0).data().toString() + u'|' + m->index(r, 1).data().toString();
    return out;
}

// Types a text into a cell as the user would: opens the editor, types,
// and leaves the editor open (the row stays pending until the user leaves it).
void typeInto(QTableView *grid, int row, const QString &text)
{
    const QModelIndex at = grid->model()->index(row, 0);
    grid->setCurrentIndex(at);
    grid->edit(at);
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : grid->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e;
    QVERIFY(editor);
    editor->setText(text);
}
// Types as the user does, each key going to whatever has the focus then: the
// first key typed into the grid opens the cell's editor, which takes the rest.
void typeKeys(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
}
} // namespace

class tst_Categories : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void screenshots();
    void noSitesCloses();
    void currentSiteNotListed();
    void addChangeDeleteAndReopen();
    void flagOnlyForTheCurrentSite_data();
    void flagOnlyForTheCurrentSite();
    void pendingRowStaysWithItsSite();
    void quotedSiteSeesOnlyItsOwn();
    void everyTypedRowIsStored_data();
    void everyTypedRowIsStored();

private:
    // Opens the editor as the Tools menu does; act runs while it is shown.
    void open(const std::function<void(frmCategories &)> &act);
    // Owned here, while the dialog service is handed only the raw pointer. It has to live until
    // cleanup has taken the service away.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

void tst_Categories::init()
{
    QVERIFY(recfix::openFreshDatabase());
    // The data control opens the file named by DataPath.
    gSettings.DataPath = QFileInfo(gDB.Name()).absolutePath() + QDir::separator();
    // Reset for each test and data row, because the tests read it afterwards to see whether the
    // editor raised it.
    gbCategoriesChanged = false;
    m_dialogs = std::make_unique<ScriptedDialogs>();
    setDialogService(m_dialogs.get());
    setEndNowHook([] {});
}

void tst_Categories::cleanup()
{
    // A dialog that no test step had scripted fails the test, with the dialog's text in the
    // message.
    QStringList unexpected;
    for (const ShownDialog &d : m_dialogs->unexpected())
        unexpected << d.text;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral(" | "))));
    // The service is taken away before the object behind it is destroyed, so no stale pointer
    // stays registered.
    setDialogService(nullptr);
    m_dialogs.reset();
    setEndNowHook(nullptr);
    // Runs the pending deleteLater calls now, so that objects waiting for deletion are gone before
    // the database closes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    recfix::closeDatabase();
}

void tst_Categories::open(const std::function<void(frmCategories &)> &act)
{
    // The callback has to be queued before showModal, which does not return while the editor is
    // open.
    m_dialogs->answerWindow([act](QDialog &d) {
        auto *f = qobject_cast<frmCategories *>(&d);
        QVERIFY(f);
        act(*f);
    });
    frmCategories::showModal(nullptr);
    // The form must be unloaded by now and not just hidden, or the next open could meet the old
    // one.
    QVERIFY(!Forms::byName(QStringLiteral("frmCategories")));
}

void tst_Categories::noSitesCloses()
{
    // The window needs an answer of its own, but its callback must not run: with no sites the
    // editor has to give up after the warning.
    m_dialogs->answerWindow([](QDialog &) { QFAIL("the editor went on after the warning"); });
    m_dialogs->answer(vbOK);
    frmCategories::showModal(nullptr);
    // Two entries are the editor's window and the warning, and the warning comes last.
    QCOMPARE(m_dialogs->shown().size(), 2);
    QCOMPARE(m_dialogs->shown().last().text, frmCategories::noSitesText());
    QCOMPARE(iconOf(m_dialogs->shown().last().style), int(vbExclamation));
    QVERIFY(!Forms::byName(QStringLiteral("frmCategories")));
}

void tst_Categories::currentSiteNotListed()
{
    recfix::addSite(QStringLiteral("Shop"));
    gsCurrentSite = QStringLiteral("shop"); // letter case counts here
    open([](frmCategories &f) {
        // The site is in the list, but "shop" does not match "Shop", so nothing is selected.
        // Without a site there is nothing to edit: the grid is hidden and Add and Delete are
        // disabled until one is picked.
        QCOMPARE(f.cboxSites->ListCount(), 1);
        QCOMPARE(f.cboxSites->ListIndex(), -1);
        // isHidden tells the grid's own state and does not depend on whether its parents are on
        // screen.
        QVERIFY(f.gridCategory->isHidden());
        QVERIFY(!f.cmdButton[1]->isEnabled());
        QVERIFY(!f.cmdButton[2]->isEnabled());
        f.cboxSites->setListIndex(0);
        QVERIFY(!f.gridCategory->isHidden());
        QVERIFY(f.cmdButton[1]->isEnabled());
    });
}

void tst_Categories::addChangeDeleteAndReopen()
{
    recfix::addSite(QStringLiteral("Shop"));
    recfix::addSite(QStringLiteral("Other"));
    sheetfix::addCategory(QStringLiteral("Shop"), QStringLiteral("Old"));
    sheetfix::addCategory(QStringLiteral("Other"), QStringLiteral("Theirs"));
    gsCurrentSite = QStringLiteral("Shop");
    open([this](frmCategories &f) {
        QCOMPARE(f.cboxSites->Text(), QStringLiteral("Shop"));
        QCOMPARE(gridRows(f), QStringList{"Old|Shop"});
        // Add: the new row's cell is open at once.
        f.cmdButton[1]->click();
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : f.gridCategory->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        QVERIFY(editor);
        // "Old" is row 0, so the row for a new entry is row 1.
        QCOMPARE(f.gridCategory->currentIndex().row(), 1);
        editor->setText(QStringLiteral("Blogs ✓"));
        // Leaving the row writes it.
        f.gridCategory->commitEdit();
        f.gridCategory->setCurrentIndex(f.gridModel()->index(0, 0));
        QCOMPARE(stored(QStringLiteral("Shop")), (QStringList{"Old", "Blogs ✓"}));
        // Change the first row.
        typeInto(f.gridCategory, 0, QStringLiteral("Older"));
        // commitEdit only hands the text to the model. The move to row 1 that follows is what
        // stores it.
        f.gridCategory->commitEdit();
        f.gridCategory->setCurrentIndex(f.gridModel()->index(1, 0));
        QCOMPARE(stored(QStringLiteral("Shop")), (QStringList{"Older", "Blogs ✓"}));
        // Delete without a selected row: the hint, nothing deleted.
        f.gridCategory->clearSelection();
        // The answer must be queued before the click, since the hint is shown inside it.
        m_dialogs->answer(vbOK);
        f.cmdButton[2]->click();
        QCOMPARE(m_dialogs->shown().last().text, frmCategories::deleteHintText());
        QCOMPARE(stored(QStringLiteral("Shop")).size(), 2);
        // The row selector selects the row; Delete removes it.
        f.gridCategory->selectRow(0);
        // No answer is queued here, so a question before deleting would count as unexpected and
        // fail in cleanup.
        f.cmdButton[2]->click();
        QCOMPARE(stored(QStringLiteral("Shop")), QStringList{"Blogs ✓"});
        f.cmdButton[0]->click();
    });
    // The other site's row must have come through the add, change and delete untouched.
    QCOMPARE(stored(QStringLiteral("Other")), QStringList{"Theirs"});
    open([](frmCategories &f) {
        QCOMPARE(gridRows(f), QStringList{"Blogs ✓|Shop"});
        // The sites are listed as they were added here: Shop at 0, Other at 1.
        f.cboxSites->setListIndex(1);
        QCOMPARE(gridRows(f), QStringList{"Theirs|Other"});
    });
    QVERIFY(gbCategoriesChanged);
}

void tst_Categories::flagOnlyForTheCurrentSite_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<bool>("flag");
    QTest::newRow("another site's categories") << "Other" << false;
    QTest::newRow("the current site's categories") << "Shop" << true;
}

void tst_Categories::flagOnlyForTheCurrentSite()
{
    QFETCH(QString, edited);
    QFETCH(bool, flag);
    recfix::addSite(QStringLiteral("Shop"));
    recfix::addSite(QStringLiteral("Other"));
    gsCurrentSite = QStringLiteral("Shop");
    open([edited](frmCategories &f) {
        f.cboxSites->setListIndex(edited == QLatin1String("Shop") ? 0 : 1);
        // The site has no categories yet, so row 0 is the row for a new entry.
        typeInto(f.gridCategory, 0, QStringLiteral("New one"));
        f.gridCategory->commitEdit();
        f.cmdButton[0]->click(); // closing writes the row still pending
    });
    // No step left the row before the close button was pressed, so the text can be stored only if
    // closing writes it.
    QCOMPARE(stored(edited), QStringList{"New one"});
    QCOMPARE(gbCategoriesChanged, flag);
}

void tst_Categories::pendingRowStaysWithItsSite()
{
    recfix::addSite(QStringLiteral("Shop"));
    recfix::addSite(QStringLiteral("Other"));
    gsCurrentSite = QStringLiteral("Other");
    open([](frmCategories &f) {
        // The editor starts on Other, the current site, so the text is typed after a first switch
        // to Shop.
        f.cboxSites->setListIndex(0); // Shop
        typeInto(f.gridCategory, 0, QStringLiteral("Typed for Shop"));
        // The editor is still open when the user picks another site.
        f.cboxSites->setListIndex(1);
        // The pending text has to be written before the grid is bound to Other. In the reverse
        // order it would be stored under Other, or lost.
        QCOMPARE(f.boundSite(), QStringLiteral("Other"));
        QVERIFY(gridRows(f).isEmpty());
    });
    QCOMPARE(stored(QStringLiteral("Shop")), QStringList{"Typed for Shop"});
    QVERIFY(stored(QStringLiteral("Other")).isEmpty());
    QVERIFY(!gbCategoriesChanged); // Shop is not the current site
}

void tst_Categories::quotedSiteSeesOnlyItsOwn()
{
    // The double quotes in this name would end a quoted value early in a query pieced together
    // from text. The second site is the part before them, so a name cut off there would bring up
    // the wrong rows.
    recfix::addSite(kQuoted);
    recfix::addSite(QStringLiteral("Say"));
    sheetfix::addCategory(kQuoted, QStringLiteral("Quoted's"));
    sheetfix::addCategory(QStringLiteral("Say"), QStringLiteral("Plain's"));
    gsCurrentSite = kQuoted;
    open([](frmCategories &f) {
        QCOMPARE(f.cboxSites->Text(), kQuoted);
        QCOMPARE(gridRows(f), QStringList{"Quoted's|" + kQuoted});
        // Row 1 follows the one stored category, so this adds a row under the quoted site name.
        typeInto(f.gridCategory, 1, QStringLiteral("Second"));
        f.gridCategory->commitEdit();
        f.cmdButton[0]->click();
    });
    QCOMPARE(stored(kQuoted), (QStringList{"Quoted's", "Second"}));
    QCOMPARE(stored(QStringLiteral("Say")), QStringList{"Plain's"});
    QVERIFY(gbCategoriesChanged);
}

void tst_Categories::everyTypedRowIsStored_data()
{
    // How the user gets from the first new row to the second.
    QTest::addColumn<QString>("between");
    // Closed by the window's close button, with the second row's cell still open.
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("Add again") << "add" << false;
    QTest::newRow("Add again, window closed") << "add" << true;
    QTest::newRow("Return") << "return" << false;
    QTest::newRow("Enter on the keypad, window closed") << "enter" << true;
}

// The user adds rows as he would: Add, type, then Add again or Return and
// type the next; what he typed is stored row by row, and the grid shows the
// category alone.
void tst_Categories::everyTypedRowIsStored()
{
    QFETCH(QString, between);
    QFETCH(bool, closeWindow);
    recfix::addSite(QStringLiteral("Shop"));
    sheetfix::addCategory(QStringLiteral("Shop"), QStringLiteral("Old"));
    gsCurrentSite = QStringLiteral("Shop");
    open([&](frmCategories &f) {
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTest::mouseClick(f.cmdButton[1], Qt::LeftButton);
        QTRY_VERIFY(f.gridCategory->isEditing());
        typeKeys(QStringLiteral("Alpha Cat"));
        if (between == QLatin1String("add")) {
            QTest::mouseClick(f.cmdButton[1], Qt::LeftButton);
            QTRY_VERIFY(f.gridCategory->isEditing());
        } else {
            QTest::keyClick(QApplication::focusWidget(), between == QLatin1String("enter") ? Qt::Key_Enter : Qt::Key_Return,
                between == QLatin1String("enter") ? Qt::KeypadModifier : Qt::NoModifier);
            // The editor closes once the key has been handled.
            QTRY_VERIFY(!f.gridCategory->isEditing());
        }
        typeKeys(QStringLiteral("Beta Cat"));
        // The site's name is not among the columns: only the category is shown.
        QStringList shown;
        for (int c = 0; c < f.gridModel()->columnCount(); ++c)
            if (!f.gridCategory->isColumnHidden(c))
                shown << f.gridModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (closeWindow)
            f.close();
        else
            QTest::mouseClick(f.cmdButton[0], Qt::LeftButton);
        QCOMPARE(shown, QStringList{QStringLiteral("Category")});
    });
    QCOMPARE(stored(QStringLiteral("Shop")), (QStringList{"Old", "Alpha Cat", "Beta Cat"}));
    QVERIFY(gbCategoriesChanged);
}

// A picture of the editor for looking at (PW_SHOT_DIR names the folder).
void tst_Categories::screenshots()
{
    const QString dir = qEnvironmentVariable("PW_SHOT_DIR");
    if (dir.isEmpty())
        QSKIP("PW_SHOT_DIR not set");
    recfix::addSite(QStringLiteral("Gärtnerei Müller – Blumen & Pflanzen"));
    recfix::addSite(kQuoted);
    for (const char *c : {"Garten & Pflanzen", "Bäume", "Blumenläden in Köln", "Say \"Hi\" partners"})
        sheetfix::addCategory(QStringLiteral("Gärtnerei Müller – Blumen & Pflanzen"), QString::fromUtf8(c));
    gsCurrentSite = QStringLiteral("Gärtnerei Müller – Blumen & Pflanzen");
    open([dir](frmCategories &f) {
        // Lets pending layout and paint events run, so the picture shows the finished window.
        QApplication::processEvents();
        f.grab().save(dir + QStringLiteral("/frmCategories.png"));
        f.cboxSites->setListIndex(-1);
        f.cmdButton[0]->click();
    });
    // No site has this name, so the second picture shows the editor with nothing selected.
    gsCurrentSite = QStringLiteral("nobody");
    open([dir](frmCategories &f) {
        QApplication::processEvents();
        f.grab().save(dir + QStringLiteral("/frmCategories_nosite.png"));
        f.cmdButton[0]->click();
    });
}

// Supplies main with a QApplication. The moc file is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(tst_Categories)
#include "tst_categories.moc"
