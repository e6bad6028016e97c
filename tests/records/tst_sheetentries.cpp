// The text boxes of the real site and link sheets hold the user to each
// box's length: typing and pasting stop there, text set by code is kept
// whole, and what the user pasted is stored without a database error.

#include "Session.h"
#include "SheetFixture.h"
#include "UserScript.h"

#include "core/modPairweave.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/TextBox.h"
#include "records/LinkViewSource.h"
#include "records/Records.h"
#include "records/clsLinks.h"
#include "records/clsSites.h"
#include "records/frmLinks.h"
#include "records/frmSites.h"

#include <QApplication>
#include <QClipboard>
#include <QTabWidget>
#include <QTest>
#include <memory>

using namespace vb;

namespace {
// Answers the link view's two questions with constants, so the link sheet can be opened without a
// link list behind it. The fixture holds one instance as a member; init registers its address and
// cleanup takes it back.
class AllLinks : public LinkViewSource {
public:
    qint16 statusFilter() const override { return -1; }
    int hideInactiveDeclined() const override { return 0; }
};

// The box's text, whichever kind of box it is.
QString textOf(QWidget *w)
{
    // A cast to the wrong box type gives a null pointer, which is how the two kinds are told
    // apart. The second cast is used unchecked, so the widget must be a LineBox or a TextBox.
    if (auto *b = qobject_cast<LineBox *>(w))
        return b->Text();
    return qobject_cast<TextBox *>(w)->Text();
}

// Sets the text as program code does, without key events. The tests use this both to empty a box
// and to give it more than its length.
void setTextOf(QWidget *w, const QString &text)
{
    if (auto *b = qobject_cast<LineBox *>(w))
        b->setText(text);
    else
        qobject_cast<TextBox *>(w)->setText(text);
}

// Puts the caret at the end as a click into the box would.
void caretToEnd(QWidget *w)
{
    // Passing false moves the caret without selecting, so a paste that follows is added to the
    // text instead of replacing it.
    if (auto *b = qobject_cast<LineBox *>(w))
        b->end(false);
    else
        qobject_cast<TextBox *>(w)->moveCursor(QTextCursor::End);
}

// Shows the page of the sheet's tabs that holds the box and focuses it.
void focusBox(QWidget *sheet, QWidget *box)
{
    // A box on a hidden tab page cannot take the focus, so its page has to come to the front
    // first. A sheet without tabs skips this step.
    if (auto *tabs = sheet->findChild<QTabWidget *>(QStringLiteral("SSTab1")))
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(box))
                tabs->setCurrentIndex(i);
    // Keyboard focus belongs to the active window; without this the box would not report that it
    // has the focus.
    QApplication::setActiveWindow(sheet);
    box->setFocus();
}

// Counts through 26 characters from first and starts again, so letters(28) is a to z followed by
// ab. The fixed pattern shows a lost or shifted character as well as a wrong length.
QString letters(int n, QChar first = u'a')
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(first.unicode() + i % 26);
    return s;
}
} // namespace

// Runs against the real sheets over a fresh database for each data row. The test functions hand
// their work to inSheet, which needs the records, services and managers that init sets up.
class tst_SheetEntries : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void entriesStopAtTheirLength_data();
    void entriesStopAtTheirLength();
    void pastedEntriesAreStored_data();
    void pastedEntriesAreStored();

private:
    // Opens the sheet on its stored record, runs the steps in it and closes
    // it with OK (after the steps' edits) or Cancel.
    void inSheet(const QString &form, const std::function<void(PropertySheet &)> &steps, bool ok);

    // Registered by plain pointer as the dialog service, so cleanup unregisters it before
    // destroying it.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<QWidget> m_owner;
    // The managers are given the addresses of the two factories, which are declared first and
    // therefore outlive them.
    SiteSheetFactory m_siteFactory;
    LinkSheetFactory m_linkFactory;
    std::unique_ptr<clsSites> m_sites;
    std::unique_ptr<clsLinks> m_links;
    AllLinks m_view;
    // ID of the link that init adds; it selects the record to open and later serves as the key for
    // reading it back.
    qint32 m_link = 0;
};

void tst_SheetEntries::init()
{
    QVERIFY(recfix::openFreshDatabase());
    sheetfix::loadNames();
    sheetfix::addFullSite(QStringLiteral("Shop"));
    m_link = recfix::addLink(QStringLiteral("Shop"), QStringLiteral("Partner"), 0);
    sheetfix::setField("tblLinkList", "ID", m_link, "HomePage", QStringLiteral("http://partner.example/"));
    // inSheet opens whatever record these two globals name, so they must match the site and link
    // added above.
    gsCurrentSite = QStringLiteral("Shop");
    glCurrentLinkID = m_link;
    setLinkViewSource(&m_view);
    m_dialogs = std::make_unique<ScriptedDialogs>();
    setDialogService(m_dialogs.get());
    setEndNowHook([] {});
    m_owner = std::make_unique<QWidget>();
    m_owner->setObjectName(QStringLiteral("frmMain"));
    m_owner->show();
    m_sites = std::make_unique<clsSites>(m_owner.get(), &m_siteFactory);
    m_links = std::make_unique<clsLinks>(m_owner.get(), &m_linkFactory);
}

void tst_SheetEntries::cleanup()
{
    // A dialog that no test expected, such as an error message while saving, fails the test here
    // with its text.
    QStringList unexpected;
    for (const ShownDialog &d : m_dialogs->unexpected())
        unexpected << d.text;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral(" | "))));
    // The managers were built on the owner window and go before it. Likewise each service is
    // unregistered before the object behind it is destroyed.
    m_sites.reset();
    m_links.reset();
    m_owner.reset();
    setLinkViewSource(nullptr);
    setDialogService(nullptr);
    m_dialogs.reset();
    setEndNowHook(nullptr);
    // Objects waiting for a deferred delete are destroyed now, while the database is still open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    recfix::closeDatabase();
}

// The script is queued and started before the sheet is opened, because the sheet is expected to be
// closed again when SiteProperties or LinkProperties returns. That also keeps the references
// captured by the steps valid while they run.
void tst_SheetEntries::inSheet(const QString &form, const std::function<void(PropertySheet &)> &steps, bool ok)
{
    UserScript user(form);
    // A failed check leaves just this function. The click on OK or Cancel is a separate step, so
    // it does not depend on the checks passing.
    user.then([&] {
        PropertySheet *s = user.sheet();
        QVERIFY2(s, "the sheet is not loaded");
        steps(*s);
    });
    user.click(ok ? PropertySheet::btnOK : PropertySheet::btnCancel);
    user.start();
    if (form == QLatin1String("frmSites"))
        m_sites->SiteProperties(gsCurrentSite);
    else
        m_links->LinkProperties(glCurrentLinkID);
    // The three checks cover different endings: a script that got stuck, a script that did not
    // reach its last step, and a form that is still loaded.
    QVERIFY2(!user.hung(), "the sheet stayed open after the last step");
    QVERIFY(user.done());
    QVERIFY(!Forms::byName(form));
}

void tst_SheetEntries::entriesStopAtTheirLength_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("length");
    // Each pair becomes a row of its own, named after sheet and box, so a failure points at one
    // box.
    const QList<QPair<const char *, int>> links = {{"txtTitle", 75}, {"txtDescription", 255}, {"txtHomePage", 255},
        {"txtIPAddress", 15}, {"txtLinkPage", 255}, {"txtImageFile", 75}, {"txtFullName", 50}, {"txtEmail", 50}};
    for (const auto &[box, length] : links)
        QTest::addRow("link %s", box) << "frmLinks" << box << length;
    const QList<QPair<const char *, int>> sites = {{"txtSiteName", 75}, {"txtSiteDescription", 255},
        {"txtHomePage", 255}, {"txtIPAddress", 15}, {"txtLinkPage", 255}, {"txtImageFile", 75},
        {"txtFullName", 50}, {"txtEmail", 50}, {"txtSender", 50}, {"txtSignatureBlock", 255},
        {"txtHostName", 75}, {"txtMailPort", 50}, {"txtProxyServer", 50}, {"txtHTTPPort", 50},
        {"txtLinkHTML", 255}, {"txtGraphicHTML", 255}, {"txtSpecialText", 255}};
    for (const auto &[box, length] : sites)
        QTest::addRow("site %s", box) << "frmSites" << box << length;
}

void tst_SheetEntries::entriesStopAtTheirLength()
{
    QFETCH(QString, form);
    QFETCH(QString, box);
    QFETCH(int, length);
    // The sheet is closed with Cancel, so the letters left in boxes such as txtIPAddress do not
    // have to pass its checks.
    inSheet(form, [&](PropertySheet &s) {
        auto *b = s.findChild<QWidget *>(box);
        QVERIFY2(b, qPrintable(box));
        focusBox(&s, b);
        QVERIFY(b->hasFocus());

        // Typing stops at the length.
        setTextOf(b, QString());
        // With a length of 15, twenty keys are typed and the box must hold a to o.
        QTest::keyClicks(b, letters(length + 5));
        QCOMPARE(textOf(b), letters(length));
        QTest::keyClick(b, Qt::Key_Backspace); // shortening is allowed
        QCOMPARE(textOf(b).size(), length - 1);

        // A paste keeps what fits and leaves out the rest.
        setTextOf(b, QStringLiteral("ab"));
        // With a length of 15, "ab" leaves room for 13 characters, so A to M are kept of the 35 on
        // the clipboard. Capitals make the join visible.
        caretToEnd(b);
        QGuiApplication::clipboard()->setText(letters(length + 20, u'A'));
        QTest::keyClick(b, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(textOf(b), QStringLiteral("ab") + letters(length - 2, u'A'));
        // A paste into a full box adds nothing.
        QTest::keyClick(b, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(textOf(b).size(), length);
        // A paste over the whole text replaces it up to the length.
        QTest::keyClick(b, Qt::Key_A, Qt::ControlModifier);
        // Selected text counts as free room, otherwise the full box would refuse this paste as it
        // did the one before.
        QGuiApplication::clipboard()->setText(letters(length * 3, u'k'));
        QTest::keyClick(b, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(textOf(b), letters(length, u'k'));

        // Text set by code is never cut, and typing adds nothing to it.
        const QString longer = letters(length + 40);
        // With a length of 15 this sets 55 characters. The box has to keep them all and still
        // refuse the typed ones.
        setTextOf(b, longer);
        QCOMPARE(textOf(b), longer);
        caretToEnd(b);
        QTest::keyClicks(b, QStringLiteral("xyz"));
        QCOMPARE(textOf(b), longer);
    }, false);
}

void tst_SheetEntries::pastedEntriesAreStored_data()
{
    // Each box gets a paste far longer than the box; what is left after
    // the cut still passes the sheet's checks.
    QTest::addColumn<QString>("form");
    // The lists in boxes, fields and lengths run in parallel: entry i of each describes the same
    // text box, its column and its length.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QList<int>>("lengths");
    QTest::newRow("link sheet")
        << "frmLinks" << "tblLinkList" << "ID"
        << QStringList{"txtTitle", "txtDescription", "txtHomePage", "txtIPAddress", "txtLinkPage", "txtImageFile",
                       "txtFullName", "txtEmail"}
        << QStringList{"Title", "Description", "HomePage", "IPAddress", "LinkPage", "ImageFile", "FullName",
                       "Email"}
        << QList<int>{75, 255, 255, 15, 255, 75, 50, 50};
    QTest::newRow("site sheet")
        << "frmSites" << "tblSites" << "SiteID"
        << QStringList{"txtSiteName", "txtSiteDescription", "txtHomePage", "txtIPAddress", "txtLinkPage",
                       "txtImageFile", "txtFullName", "txtEmail", "txtSender", "txtSignatureBlock", "txtHostName",
                       "txtProxyServer", "txtLinkHTML", "txtGraphicHTML", "txtSpecialText"}
        << QStringList{"SiteName", "SiteDescription", "HomePage", "IPAddress", "LinkPage", "ImageFile", "FullName",
                       "Email", "Sender", "SignatureBlock", "HostName", "ProxyServer", "LinkHTML", "GraphicHTML",
                       "SpecialText"}
        << QList<int>{75, 255, 255, 15, 255, 75, 50, 50, 50, 255, 75, 50, 255, 255, 255};
}

void tst_SheetEntries::pastedEntriesAreStored()
{
    QFETCH(QString, form);
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, fields);
    QFETCH(QList<int>, lengths);
    // Read before the sheet opens. The site test pastes a new SiteName, but the row is still
    // found, since it is looked up by SiteID.
    const QVariant keyValue = form == QLatin1String("frmLinks") ? QVariant(m_link) : QVariant(gsCurrentSite);
    const int huge = 510000;
    auto pasteFor = [&](const QString &box) {
        QString start;
        if (box.contains(QLatin1String("HomePage")) || box.contains(QLatin1String("LinkPage")))
            start = QStringLiteral("http://p.example/");
        else if (box == QLatin1String("txtEmail"))
            start = QStringLiteral("a@p.example");
        return start + letters(huge);
    };
    // All boxes are filled in one visit and saved with OK, so the stored row carries every cut
    // text at once.
    inSheet(form, [&](PropertySheet &s) {
        for (const QString &box : boxes) {
            auto *b = s.findChild<QWidget *>(box);
            QVERIFY2(b, qPrintable(box));
            focusBox(&s, b);
            setTextOf(b, QString());
            QGuiApplication::clipboard()->setText(pasteFor(box));
            QTest::keyClick(b, Qt::Key_V, Qt::ControlModifier);
        }
    }, true);
    for (int i = 0; i < fields.size(); ++i) {
        const QString stored = sheetfix::field(table, key, keyValue, fields[i]).toString();
        // Comparing with the head of the paste checks two things together: the box cut at its
        // length and the column took the text without shortening it further.
        QCOMPARE(stored, pasteFor(boxes[i]).left(lengths[i]));
    }
}

QTEST_MAIN(tst_SheetEntries)
#include "tst_sheetentries.moc"
