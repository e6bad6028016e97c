// The real site sheet through its record class and the real database: its
// checks as case tables, the name of a new site, the defaults of a new
// site, the template assignments, the ports, and when the sheet sets the
// program-wide values.

#include "Session.h"
#include "SheetFixture.h"
#include "UserScript.h"

#include "core/modPairweave.h"
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/TextBox.h"
#include "platform/system/Desktop.h"
#include "platform/system/Help.h"
#include "records/Records.h"
#include "records/SiteNames.h"
#include "records/clsSites.h"
#include "records/frmSites.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

using namespace vb;

namespace {
const QString kCrlf = QStringLiteral("\r\n");
// Error boxes appear in the compared list as their text behind "E:". The other entries used here
// begin with "Q:", "Input[" or "Other:", and play chooses its answer by that prefix.
QString e(const QString &t) { return QStringLiteral("E:") + t; }
// Null when no sheet is open, so it belongs in script steps, which run while SiteProperties holds
// the sheet open.
frmSites *sheet() { return qobject_cast<frmSites *>(Forms::byName(QStringLiteral("frmSites"))); }
} // namespace

// Each test queues the answers to the boxes it expects, scripts the user's steps, opens the sheet
// through clsSites and then compares the boxes shown and the rows stored. init and cleanup run
// around each test and each row of a case table, so no test sees what another one stored.
class tst_SiteSheet : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void screenshots();
    void validation_data();
    void validation();
    void newSiteNames_data();
    void newSiteNames();
    void newSiteDefaults();
    void templateAssignments();
    void templateDeletedBeforeSave();
    void nullPortsStayNull();
    void flagsOnlyAfterStore();
    void noQuestionWhileExiting();
    void laterActivationKeepsEdits();
    void tabsAndRuleBoxes();
    void helpAndPreview();

private:
    // Plays a session: one answer per box in order (0 acknowledges), the
    // user's steps, and checks the sheet closed and what was shown.
    void play(UserScript &user, const QStringList &boxes, const QList<int> &answers);
    // Same run from text steps such as "set:txtMailPort=0" or "click:Apply". names supplies one
    // typed text per input box, with "<cancel>" for a cancelled one.
    void play(const QStringList &steps, const QStringList &boxes, const QList<int> &answers, const QStringList &names = {});

    // Owned here but registered with the runtime as a plain pointer, so it has to be unregistered
    // before it is destroyed.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<sys::RecordingHelp> m_help;
    std::unique_ptr<QWidget> m_owner;
    // Passed to clsSites by address; it lives as long as the test object and so outlasts each
    // m_sites.
    SiteSheetFactory m_factory;
    std::unique_ptr<clsSites> m_sites;
    // Filled by the URL opener that init installs, in the order the addresses are opened.
    QStringList m_opened;
    // Keys of the templates that init adds, taken afresh for each test because the database is new
    // each time.
    qint32 tA = 0, tShared1 = 0, tShared2 = 0, tOffer2 = 0, tThanks = 0, tFive = 0, tGeneral = 0;
};

void tst_SiteSheet::init()
{
    // Has to come first: the templates and sites below are written into this database.
    QVERIFY(recfix::openFreshDatabase());
    sheetfix::loadNames();
    // The program-wide defaults a new site starts from. newSiteDefaults expects these same texts
    // and ports in the sheet, so a change here has to be made there too.
    gSettings.DefaultWebMaster = QStringLiteral("Web Master");
    gSettings.DefaultEmail = QStringLiteral("me@new.example");
    gSettings.DefaultSender = QStringLiteral("Me");
    gSettings.DefaultSignatureBlock = QStringLiteral("Regards");
    gSettings.DefaultHostName = QStringLiteral("mail.new.example");
    gSettings.DefaultMailPort = 2525;
    gSettings.DefaultProxyServer = QString();
    gSettings.DefaultHTTPPort = QStringLiteral("8080");
    // noQuestionWhileExiting turns this on, and it would silence the questions of a later test if
    // it stayed on.
    gbExiting = false;
    // The first argument is the message type, 1 to 8, matching the numbers of the template lists.
    // Type 4 gets no template on purpose: newSiteDefaults uses it for a list without a selection.
    tA = sheetfix::addTemplate(1, QStringLiteral("Aardvark"));
    tShared1 = sheetfix::addTemplate(1, QStringLiteral("Shared"));
    // Same name as the type-1 template but with a key of its own. Alpha stores the type-1 key in
    // EMessage2, so list 2 can match it by name only.
    tShared2 = sheetfix::addTemplate(2, QStringLiteral("Shared"));
    tOffer2 = sheetfix::addTemplate(2, QStringLiteral("Offer \"two\""));
    tThanks = sheetfix::addTemplate(3, QStringLiteral("Thanks"));
    tFive = sheetfix::addTemplate(5, QStringLiteral("Five"));
    tGeneral = sheetfix::addTemplate(8, QStringLiteral("General"));
    // Alpha covers the awkward assignments: a key of another type in EMessage2 and a key without a
    // template, 99999, in EMessage5.
    sheetfix::addFullSite(QStringLiteral("Alpha"), {{"EMessage1", tA}, {"EMessage2", tShared1}, {"EMessage5", 99999},
                                                       {"EMessage8", tGeneral}, {"ImageFile", "banner.gif"}});
    // An invalid QVariant is stored as Null, which gives Bravo two Null ports for
    // nullPortsStayNull.
    sheetfix::addFullSite(QStringLiteral("Bravo"), {{"MailPort", QVariant()}, {"HTTPPort", QVariant()}});
    sheetfix::addFullSite(QStringLiteral("Charlie"));
    m_dialogs = std::make_unique<ScriptedDialogs>();
    setDialogService(m_dialogs.get());
    m_help = std::make_unique<sys::RecordingHelp>();
    m_opened.clear();
    // Keeps the preview buttons from starting a browser: the address is only noted, and true
    // reports it as opened.
    sys::setUrlOpener([this](const QUrl &u) {
        m_opened << u.toString();
        return true;
    });
    setEndNowHook([] {});
    // Stands in for the main window as the owner of the sheet. It is created before m_sites, which
    // takes its plain pointer.
    m_owner = std::make_unique<QWidget>();
    m_owner->setObjectName(QStringLiteral("frmMain"));
    m_owner->show();
    m_sites = std::make_unique<clsSites>(m_owner.get(), &m_factory);
    // play opens whichever site this names. Tests that need another site, or a new one, set it
    // before they call play.
    gsCurrentSite = QStringLiteral("Alpha");
}

void tst_SiteSheet::cleanup()
{
    // Boxes nobody queued an answer for fail the test here, with their texts in the message, even
    // when the test itself did not look at them.
    QStringList unexpected;
    for (const ShownDialog &d : m_dialogs->unexpected())
        unexpected << d.text;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral(" | "))));
    gbExiting = false;
    // The users go before what they use: clsSites holds the owner's pointer, and the dialog
    // service is unregistered before its object is destroyed.
    m_sites.reset();
    m_owner.reset();
    setDialogService(nullptr);
    m_dialogs.reset();
    m_help.reset();
    sys::setUrlOpener(nullptr);
    setEndNowHook(nullptr);
    // Objects released with deleteLater wait for an event loop that no longer runs between tests.
    // Deleting them now lets them finish while the database is still open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    recfix::closeDatabase();
}

// Takes a finished script, for tests whose steps look into the sheet. Input boxes get no answer
// here, so the caller queues their text first, as newSiteDefaults does. A check that fails in here
// leaves only play; the calling test is marked failed but still runs on.
void tst_SiteSheet::play(UserScript &user, const QStringList &boxes, const QList<int> &answers)
{
    // answers is indexed by the position of the box in boxes, input boxes included. A missing or
    // zero entry becomes vbOK, so an empty list acknowledges every message.
    for (int i = 0; i < boxes.size(); ++i) {
        if (boxes[i].startsWith(QLatin1String("Other:")))
            m_dialogs->answerWindow([](QDialog &) {});
        else if (!boxes[i].startsWith(QLatin1String("Input[")))
            m_dialogs->answer(answers.value(i, 0) ? answers.value(i) : vbOK);
    }
    // The script has to be running before the sheet opens, because SiteProperties returns only
    // after the sheet has closed.
    user.start();
    m_sites->SiteProperties(gsCurrentSite);
    QVERIFY2(!user.hung(), "the sheet stayed open after the last step");
    // Steps left over mean the sheet closed too early, for instance on an OK that was expected to
    // be refused.
    QVERIFY(user.done());
    QVERIFY(!Forms::byName(QStringLiteral("frmSites")));
    // The owner must be usable again once the sheet has gone.
    QVERIFY(m_owner->isEnabled());
    // The text of an "Other:" box is cut down to its prefix, so a test can expect such a box
    // without repeating its wording.
    QStringList shown = session::shown(*m_dialogs);
    for (QString &s : shown)
        if (s.startsWith(QLatin1String("Other:")))
            s = QStringLiteral("Other:");
    // Compares number, order and text at once, so a missing box fails as surely as an extra one.
    QCOMPARE(shown, boxes);
}

void tst_SiteSheet::play(const QStringList &steps, const QStringList &boxes, const QList<int> &answers,
    const QStringList &names)
{
    // The answers go into one queue in the order the boxes come.
    qsizetype n = 0;
    for (int i = 0; i < boxes.size(); ++i) {
        // Input boxes draw from names with a counter of their own, while the other boxes use the
        // index i. With boxes {Input, error, Input} the names used are 0 and 1, and the error
        // takes answer 1.
        if (boxes[i].startsWith(QLatin1String("Input["))) {
            const QString name = names.value(n++);
            // nullopt stands for Cancel and is different from an empty text confirmed with OK.
            m_dialogs->answerText(name == QLatin1String("<cancel>") ? std::nullopt : std::optional<QString>(name));
        } else if (boxes[i].startsWith(QLatin1String("Other:"))) {
            m_dialogs->answerWindow([](QDialog &) {});
        } else {
            m_dialogs->answer(answers.value(i, 0) ? answers.value(i) : vbOK);
        }
    }
    // Catches a case table whose names and input boxes do not match in number, before the sheet is
    // opened at all.
    QCOMPARE(n, names.size());
    UserScript user(QStringLiteral("frmSites"));
    session::addSteps(user, steps, m_owner.get());
    user.start();
    m_sites->SiteProperties(gsCurrentSite);
    QVERIFY2(!user.hung(), "the sheet stayed open after the last step");
    QVERIFY(user.done());
    QVERIFY(!Forms::byName(QStringLiteral("frmSites")));
    QStringList shown = session::shown(*m_dialogs);
    for (QString &s : shown)
        if (s.startsWith(QLatin1String("Other:")))
            s = QStringLiteral("Other:");
    QCOMPARE(shown, boxes);
}

// Each row edits the valid site Alpha and clicks Apply once. boxes lists what must appear, in
// order, and stored says whether the row may reach the database.
void tst_SiteSheet::validation_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QList<int>>("answers"); // one per box, 0 acknowledges
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("field");     // a field to look at afterwards
    QTest::addColumn<QString>("want");

    // Built from the sheet's own field list and question text, so these rows follow a change
    // there. The remaining messages are spelled out and pin the exact wording.
    const QString required = session::requiredE(frmSites::requiredFields());
    const QString question = QStringLiteral("Q:") + frmSites::linkPageQuestionText();
    const QString rule = e(QStringLiteral("You must select at least one test rule."));
    const QString smtpPort = e(QStringLiteral("The SMTP Port must be a whole number from 1 to 32767."));
    const QString httpPort = e(QStringLiteral("The HTTP Port must be a whole number from 1 to 32767."));
    const QString path = e(QStringLiteral("The Image file appears to contain a path.  Specify only the file name.  "
                                          "(Example: mybanner.gif)"));
    QTest::newRow("a valid site is stored") << QStringList{} << QStringList{} << QList<int>{} << true << "" << "";
    // The message names all the required fields whichever one is empty, so this row and the next
    // expect the same text.
    QTest::newRow("only the SMTP port empty: all six listed")
        << QStringList{"set:txtMailPort="} << QStringList{required} << QList<int>{} << false << "" << "";
    QTest::newRow("empty site title") << QStringList{"set:txtSiteName="} << QStringList{required} << QList<int>{}
                                      << false << "" << "";
    // The required check does not trim. Naming SiteName as the field also tells validation to
    // leave out its own title marker, which would get in the way of this row.
    QTest::newRow("a title of blanks passes")
        << QStringList{"set:txtSiteName=   "} << QStringList{} << QList<int>{} << true << "SiteName" << "   ";
    QTest::newRow("e-mail address")
        << QStringList{"set:txtEmail=me.example"}
        << QStringList{e("The e-mail address is improperly formatted.  (Example: webmaster@mysite.com)")}
        << QList<int>{} << false << "" << "";
    QTest::newRow("home page without a scheme")
        << QStringList{"set:txtHomePage=www.my.example"}
        << QStringList{e("The Home Page URL is improperly formatted.  (Example: http://www.mysite.com/)")}
        << QList<int>{} << false << "" << "";
    QTest::newRow("link page without a scheme")
        << QStringList{"set:txtLinkPage=my.example/links.htm"}
        << QStringList{e("The Link Page URL is improperly formatted.  (Example: http://www.mysite.com/links.htm)")}
        << QList<int>{} << false << "" << "";
    QTest::newRow("SMTP server holding @")
        << QStringList{"set:txtHostName=mail@my.example"}
        << QStringList{e("The E-mail Server (SMTP Server) must contain a valid domain name.\r\nPresently it contains "
                         "what appears to be an e-mail address.\r\n\r\nThe following are examples of valid domain "
                         "names:\r\n    mail.mysite.com\r\n    smtp.myprovider.net\r\n    mail.example.org")}
        << QList<int>{} << false << "" << "";
    // The counterpart of the row above: the @ is what gets refused, and other odd characters go
    // through unchanged.
    QTest::newRow("SMTP server without @ passes whatever it holds")
        << QStringList{"set:txtHostName=?? odd \"host\""} << QStringList{} << QList<int>{} << true << "HostName"
        << "?? odd \"host\"";
    QTest::newRow("image with /") << QStringList{"set:txtImageFile=img/b.gif"} << QStringList{path} << QList<int>{}
                                  << false << "" << "";
    QTest::newRow("image with \\") << QStringList{"set:txtImageFile=img\\b.gif"} << QStringList{path}
                                   << QList<int>{} << false << "" << "";
    QTest::newRow("both link rules off")
        << QStringList{"set:chkTestRule_0=0", "set:chkTestRule_1=0"} << QStringList{rule} << QList<int>{} << false
        << "" << "";
    // No ends the save: the sheet stays changed and Alpha's row keeps its old title.
    QTest::newRow("rule 3 without a link page, No: nothing stored")
        << QStringList{"set:txtLinkPage="} << QStringList{question} << QList<int>{vbNo} << false << "" << "";
    // The wanted text is "false" because validation compares the stored value through QVariant's
    // toString.
    QTest::newRow("rule 3 without a link page, Yes: stored without rule 3")
        << QStringList{"set:txtLinkPage="} << QStringList{question} << QList<int>{vbYes} << true
        << "TestForRecipLinkAtMySite" << "false";
    // Shows the order of the checks. The question comes first, Yes takes away rule 3, and the
    // count of rules after that finds none left. The second answer, 0, acknowledges that error.
    QTest::newRow("rule 3 alone without a link page, Yes: no rule left, refused")
        << QStringList{"set:chkTestRule_0=0", "set:txtLinkPage="} << QStringList{question, rule}
        << QList<int>{vbYes, 0} << false << "" << "";
    QTest::newRow("SMTP port 0") << QStringList{"set:txtMailPort=0"} << QStringList{smtpPort} << QList<int>{}
                                 << false << "" << "";
    QTest::newRow("SMTP port not a number")
        << QStringList{"set:txtMailPort=25x"} << QStringList{smtpPort} << QList<int>{} << false << "" << "";
    // A blank in front is enough to refuse the port, although the digits alone would be in range.
    QTest::newRow("SMTP port with a blank")
        << QStringList{"set:txtMailPort= 25"} << QStringList{smtpPort} << QList<int>{} << false << "" << "";
    QTest::newRow("SMTP port negative")
        << QStringList{"set:txtMailPort=-1"} << QStringList{smtpPort} << QList<int>{} << false << "" << "";
    // 32768 and 32767 are the two sides of the upper limit; 0 and 0001 test the lower one in the
    // same way.
    QTest::newRow("HTTP port past 16 bits")
        << QStringList{"set:txtHTTPPort=32768"} << QStringList{httpPort} << QList<int>{} << false << "" << "";
    QTest::newRow("HTTP port 32767 is stored")
        << QStringList{"set:txtHTTPPort=32767"} << QStringList{} << QList<int>{} << true << "HTTPPort" << "32767";
    // The port is stored as a number, so the leading zeros are gone when it is read back.
    QTest::newRow("SMTP port 1 with leading zeros is stored")
        << QStringList{"set:txtMailPort=0001"} << QStringList{} << QList<int>{} << true << "MailPort" << "1";
    QTest::newRow("texts stored as typed, quotes and non-ASCII")
        << QStringList{"set:txtSiteDescription=Grüße \"aus\"\r\nzwei Zeilen ✓"} << QStringList{} << QList<int>{}
        << true << "SiteDescription" << "Grüße \"aus\"\r\nzwei Zeilen ✓";
}

void tst_SiteSheet::validation()
{
    QFETCH(QStringList, edits);
    QFETCH(QStringList, boxes);
    QFETCH(QList<int>, answers);
    QFETCH(bool, stored);
    QFETCH(QString, field);
    QFETCH(QString, want);
    // A title that differs per row gives even the row without edits something to save, and shows
    // afterwards whether the save took place. The tag "SMTP port 0" gives "Changed SMTP port 0";
    // longer tags are cut to 20 characters.
    const QString marker = QStringLiteral("Changed ") + QString::fromUtf8(QTest::currentDataTag()).left(20);
    QStringList steps{"check:unchanged"};
    if (field != QLatin1String("SiteName"))
        steps << "set:txtSiteName=" + marker;
    // A stored site leaves the sheet unchanged and a refused one leaves it changed. Cancel then
    // closes it in both cases, and since boxes lists no further question, it must drop the edits
    // without asking.
    steps << edits << "click:Apply" << (stored ? "check:unchanged" : "check:changed") << "click:Cancel";
    play(steps, boxes, answers);
    // After a refusal the title from the fixture must still be there, which shows that no part of
    // the edit was written.
    if (field != QLatin1String("SiteName"))
        QCOMPARE(sheetfix::field("tblSites", "SiteID", "Alpha", "SiteName").toString(),
            stored ? marker : QStringLiteral("Alpha title"));
    if (!field.isEmpty())
        QCOMPARE(sheetfix::field("tblSites", "SiteID", "Alpha", field).toString(), want);
}

// The text inside "Input[...]" is what the box starts with: empty at first, then the refused name,
// so the user can correct it. A refused name therefore always costs an error box and a second
// input box.
void tst_SiteSheet::newSiteNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("stored"); // the SiteID stored, empty for none

    // The two lengths on either side of the limit: 51 is refused, and 50 is accepted on the second
    // try.
    const QString fifty = QString(50, QLatin1Char('n'));
    const QString fiftyOne = QString(51, QLatin1Char('n'));
    const QString tooLong = e(sitenames::tooLongText());
    const QString reserved = e(sitenames::reservedText());
    const QString inUse = e(frmSites::nameInUseText());
    QTest::newRow("51 characters refused, 50 accepted")
        << QStringList{fiftyOne, fifty} << QStringList{"Input[]", tooLong, "Input[" + fiftyOne + "]"} << fifty;
    // Case and trailing blanks do not count when a name is compared with the reserved marker. The
    // whole name has to match, though, so "*News" below is an ordinary name.
    QTest::newRow("*new with a trailing blank is reserved")
        << QStringList{"*new ", "<cancel>"} << QStringList{"Input[]", reserved, "Input[*new ]"} << "";
    QTest::newRow("*NEW is reserved") << QStringList{"*NEW", "<cancel>"}
                                      << QStringList{"Input[]", reserved, "Input[*NEW]"} << "";
    QTest::newRow("*New itself is reserved") << QStringList{"*New", "<cancel>"}
                                             << QStringList{"Input[]", reserved, "Input[*New]"} << "";
    // The comparison with stored names is just as lenient: "alpha  " collides with Alpha.
    QTest::newRow("a stored name in other case with trailing blanks is in use")
        << QStringList{"alpha  ", "Delta"} << QStringList{"Input[]", inUse, "Input[alpha  ]"} << "Delta";
    QTest::newRow("*News is no marker") << QStringList{"*News"} << QStringList{"Input[]"} << "*News";
    QTest::newRow("quotes kept") << QStringList{"Say \"Hi\" & Co"} << QStringList{"Input[]"} << "Say \"Hi\" & Co";
    QTest::newRow("non-ASCII kept") << QStringList{"Grüße ✓"} << QStringList{"Input[]"} << "Grüße ✓";
    // Only trailing blanks are ignored in comparisons; leading ones are part of the name and are
    // stored.
    QTest::newRow("leading blanks kept") << QStringList{"  Echo"} << QStringList{"Input[]"} << "  Echo";
    QTest::newRow("Cancel stores nothing") << QStringList{"<cancel>"} << QStringList{"Input[]"} << "";
}

void tst_SiteSheet::newSiteNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, boxes);
    QFETCH(QString, stored);
    // With this marker as the current site, SiteProperties asks for a name before it shows the
    // sheet.
    gsCurrentSite = NewSiteID();
    QStringList steps;
    // A cancelled name opens no sheet, so the script must stay empty or its steps would be left
    // over. For an accepted name the steps fill the title and the two addresses, which the sheet
    // needs before it will save.
    if (!stored.isEmpty())
        steps << "check:key=" + stored << "set:txtSiteName=New title" << "set:txtHomePage=http://new.example/" << "set:txtLinkPage=http://new.example/l.htm"
              << "click:OK";
    play(steps, boxes, {}, names);
    QStringList want{"Alpha", "Bravo", "Charlie"};
    if (!stored.isEmpty())
        want << stored;
    // Compared in order: the new site comes last whatever its name, and after a cancel the three
    // sites of init are all there is.
    QCOMPARE(recfix::column(QStringLiteral("tblSites"), QStringLiteral("SiteID")), want);
    // Only a stored site becomes the current one; after Cancel the marker stays.
    QCOMPARE(gsCurrentSite, stored.isEmpty() ? NewSiteID() : stored);
}

void tst_SiteSheet::newSiteDefaults()
{
    gsCurrentSite = NewSiteID();
    // Queued by hand because this form of play leaves input boxes to its caller.
    m_dialogs->answerText(QStringLiteral("Delta"));
    UserScript user(QStringLiteral("frmSites"));
    user.then([] {
        frmSites *s = sheet();
        QVERIFY(s);
        QCOMPARE(s->windowTitle(), QStringLiteral("Site Properties  [Delta]"));
        // A new site counts as changed before anything is typed, so Apply is available at once.
        QVERIFY(s->isChanged());
        QVERIFY(s->button(PropertySheet::btnApply)->isEnabled());
        QCOMPARE(s->txtFullName->Text(), QStringLiteral("Web Master"));
        QCOMPARE(s->txtEmail->Text(), QStringLiteral("me@new.example"));
        QCOMPARE(s->txtSender->Text(), QStringLiteral("Me"));
        QCOMPARE(s->txtSignatureBlock->Text(), QStringLiteral("Regards"));
        QCOMPARE(s->txtHostName->Text(), QStringLiteral("mail.new.example"));
        QCOMPARE(s->txtMailPort->Text(), QStringLiteral("2525"));
        QCOMPARE(s->txtHTTPPort->Text(), QStringLiteral("8080"));
        QVERIFY(s->txtSiteName->Text().isEmpty());
        QCOMPARE(s->chkTestRule[0]->Value(), 1);
        QCOMPARE(s->chkTestRule[1]->Value(), 1);
        QCOMPARE(s->chkTestRule2[0]->Value(), 0);
        QCOMPARE(s->chkTestRule2[1]->Value(), 0);
        // Lists 1 to 7 take the first template of their type; a type with
        // no template keeps no selection; list 8 takes none.
        QCOMPARE(s->cbMailTemplate[1]->Text(), QStringLiteral("Aardvark"));
        // First means first by name, not by age: "Shared" was added before "Offer" to type 2, yet
        // the list takes "Offer".
        QCOMPARE(s->cbMailTemplate[2]->Text(), QStringLiteral("Offer \"two\""));
        QCOMPARE(s->cbMailTemplate[3]->Text(), QStringLiteral("Thanks"));
        // -1 is no selection at all, while 0 in list 8 is the empty entry at its top. Both end up
        // as Null in the row, as the checks after play show.
        QCOMPARE(s->cbMailTemplate[4]->ListIndex(), -1);
        QCOMPARE(s->cbMailTemplate[8]->ListIndex(), 0);
        for (int k = 1; k <= 8; ++k)
            QCOMPARE(s->Label2[size_t(k)]->text(), gsMessageTypes[size_t(k)]);
    });
    // These three have no default, so the user has to fill them before OK is accepted.
    user.set(QStringLiteral("txtSiteName"), QStringLiteral("Delta title"));
    user.set(QStringLiteral("txtHomePage"), QStringLiteral("http://delta.example/"));
    user.set(QStringLiteral("txtLinkPage"), QStringLiteral("http://delta.example/links.htm"));
    user.click(PropertySheet::btnOK);
    play(user, {"Input[]"}, {});
    auto f = [](const char *name) { return sheetfix::field("tblSites", "SiteID", "Delta", name); };
    QCOMPARE(f("EMessage1").toInt(), tA);
    QCOMPARE(f("EMessage2").toInt(), tOffer2);
    QCOMPARE(f("EMessage3").toInt(), tThanks);
    // Type 4 had nothing to offer, and list 8 was left on its empty entry although the template
    // General exists.
    QVERIFY(f("EMessage4").isNull());
    QVERIFY(f("EMessage8").isNull());
    QCOMPARE(f("MailPort").toInt(), 2525);
    QCOMPARE(f("FullName").toString(), QStringLiteral("Web Master"));
    QCOMPARE(gsCurrentSite, QStringLiteral("Delta"));
}

void tst_SiteSheet::templateAssignments()
{
    UserScript user(QStringLiteral("frmSites"));
    // The sheet disables frames of pages that are not in front, so the page with the lists is
    // brought up before they are used.
    user.set(QStringLiteral("SSTab1"), QStringLiteral("1"));
    user.then([] {
        frmSites *s = sheet();
        // Shown by name, stored by key: list 2 holds the type-2 template
        // named like the type-1 one the site stored.
        QCOMPARE(s->cbMailTemplate[1]->Text(), QStringLiteral("Aardvark"));
        QCOMPARE(s->cbMailTemplate[2]->Text(), QStringLiteral("Shared"));
        // A Null and a key without a template look the same in the list. The difference shows only
        // on saving, where 99999 is kept.
        QCOMPARE(s->cbMailTemplate[3]->ListIndex(), 0); // Null
        QCOMPARE(s->cbMailTemplate[5]->ListIndex(), 0); // a key that is gone
        QCOMPARE(s->cbMailTemplate[8]->Text(), QStringLiteral("General"));
        QCOMPARE(s->cbMailTemplate[1]->ListCount(), 4); // empty, Aardvark, DEFAULT, Shared
        QCOMPARE(s->cbMailTemplate[1]->List(0), QString());
        QCOMPARE(s->cbMailTemplate[1]->List(2), QStringLiteral("DEFAULT"));
        // Showing a template by name, or falling back to the empty entry, must not count as an
        // edit; otherwise just opening a site would make it look changed.
        QVERIFY(!s->isChanged());
    });
    // Entry 0 is the empty one, so 1 picks the first template of type 3, Thanks.
    user.set(QStringLiteral("cbMailTemplate_3"), QStringLiteral("1"));
    user.set(QStringLiteral("cbMailTemplate_8"), QStringLiteral("0"));
    // OK after Apply has nothing new to save and must leave the stored assignments as they are.
    user.click(PropertySheet::btnApply);
    user.click(PropertySheet::btnOK);
    play(user, {}, {});
    auto f = [](const char *name) { return sheetfix::field("tblSites", "SiteID", "Alpha", name); };
    QCOMPARE(f("EMessage1").toInt(), tA);
    QCOMPARE(f("EMessage2").toInt(), tShared2); // the template the list showed
    QCOMPARE(f("EMessage3").toInt(), tThanks);
    QCOMPARE(f("EMessage5").toInt(), 99999);    // the empty entry of lists 1 to 7 keeps it
    QVERIFY(f("EMessage8").isNull());           // list 8's empty entry stores none

    // The empty entry chosen in list 2 keeps the stored choice, which shows
    // again next time.
    m_dialogs->clear();
    UserScript again(QStringLiteral("frmSites"));
    again.set(QStringLiteral("SSTab1"), QStringLiteral("1"));
    again.set(QStringLiteral("cbMailTemplate_2"), QStringLiteral("0"));
    again.click(PropertySheet::btnOK);
    play(again, {}, {});
    QCOMPARE(f("EMessage2").toInt(), tShared2);
}

// Contrast with the key 99999 in templateAssignments, which survives because its list was left on
// the empty entry. Here a template is chosen and then disappears, so saving stores Null instead of
// a dangling key.
void tst_SiteSheet::templateDeletedBeforeSave()
{
    UserScript user(QStringLiteral("frmSites"));
    user.set(QStringLiteral("SSTab1"), QStringLiteral("1"));
    user.set(QStringLiteral("cbMailTemplate_5"), QStringLiteral("1"));
    // Runs between the choice and OK, while the list in the open sheet still shows the deleted
    // template.
    user.then([this] { sheetfix::deleteTemplate(tFive); });
    user.click(PropertySheet::btnOK);
    play(user, {}, {});
    QVERIFY(sheetfix::field("tblSites", "SiteID", "Alpha", "EMessage5").isNull());
}

void tst_SiteSheet::nullPortsStayNull()
{
    gsCurrentSite = QStringLiteral("Bravo");
    // Null ports are shown as 0, which the port check would refuse if typed. Left untouched they
    // pass, and they must be written back as Null, not as 0.
    play({"check:txtMailPort=0", "check:txtHTTPPort=0", "check:unchanged", "set:txtSiteName=Bravo edited",
             "click:OK"},
        {}, {});
    QCOMPARE(sheetfix::field("tblSites", "SiteID", "Bravo", "SiteName").toString(), QStringLiteral("Bravo edited"));
    QVERIFY(sheetfix::field("tblSites", "SiteID", "Bravo", "MailPort").isNull());
    QVERIFY(sheetfix::field("tblSites", "SiteID", "Bravo", "HTTPPort").isNull());
    // A typed 0 is no stored Null.
    m_dialogs->clear();
    // The field already shows 0, so it is set to 1 first to make the second 0 a real edit. Apply
    // then refuses it, and 81 is accepted. The untouched SMTP port stays Null throughout.
    play({"set:txtHTTPPort=1", "set:txtHTTPPort=0", "click:Apply", "set:txtHTTPPort=81", "click:OK"},
        {e(frmSites::portText(QStringLiteral("HTTP Port")))}, {});
    QCOMPARE(sheetfix::field("tblSites", "SiteID", "Bravo", "HTTPPort").toInt(), 81);
    QVERIFY(sheetfix::field("tblSites", "SiteID", "Bravo", "MailPort").isNull());
}

void tst_SiteSheet::flagsOnlyAfterStore()
{
    // The reverse of the values the sheet sets after a good save, so each of the four flags has to
    // flip visibly and none can pass by chance.
    gbTestMyLinkAtRecipSite = false;
    gbTestMyImageAtRecipSite = true;
    gbTestRecipLinkAtMySite = false;
    gbTestRecipImageAtMySite = true;
    // SQLite raises the error before the row is updated, so the save fails inside the database
    // after the sheet's own checks have passed.
    gDB.Execute(QStringLiteral(
        "CREATE TRIGGER failSiteSave BEFORE UPDATE ON tblSites BEGIN SELECT RAISE(ABORT, 'forced'); END"));
    UserScript user(QStringLiteral("frmSites"));
    user.set(QStringLiteral("txtSiteName"), QStringLiteral("Stored later"));
    user.click(PropertySheet::btnApply); // the store fails: reported
    // After the failed save the flags keep their old values and the sheet still counts as changed,
    // so the same edit can be tried again. Dropping the trigger lets the next Apply succeed.
    user.then([] {
        QVERIFY(!gbTestMyLinkAtRecipSite);
        QVERIFY(gbTestMyImageAtRecipSite);
        QVERIFY(!gbTestRecipLinkAtMySite);
        QVERIFY(gbTestRecipImageAtMySite);
        QVERIFY(sheet()->isChanged());
        gDB.Execute(QStringLiteral("DROP TRIGGER failSiteSave"));
    });
    user.click(PropertySheet::btnApply);
    user.then([] {
        QVERIFY(gbTestMyLinkAtRecipSite);
        QVERIFY(!gbTestMyImageAtRecipSite);
        QVERIFY(gbTestRecipLinkAtMySite);
        QVERIFY(!gbTestRecipImageAtMySite);
    });
    user.click(PropertySheet::btnOK);
    // The single "Other:" box is the report of the failed save; the second Apply and OK must show
    // none.
    play(user, {"Other:"}, {});
    QCOMPARE(sheetfix::field("tblSites", "SiteID", "Alpha", "SiteName").toString(), QStringLiteral("Stored later"));
}

void tst_SiteSheet::noQuestionWhileExiting()
{
    UserScript user(QStringLiteral("frmSites"));
    user.set(QStringLiteral("txtSiteName"), QStringLiteral("Never stored"));
    // Set after the edit and before the close box, so the sheet closes with unsaved changes while
    // the program is exiting. The empty box list proves that no question came, and the stored
    // title proves that nothing was saved.
    user.then([] { gbExiting = true; });
    user.closeBox();
    play(user, {}, {});
    QCOMPARE(sheetfix::field("tblSites", "SiteID", "Alpha", "SiteName").toString(), QStringLiteral("Alpha title"));
}

void tst_SiteSheet::laterActivationKeepsEdits()
{
    gsCurrentSite = QStringLiteral("Charlie");
    UserScript user(QStringLiteral("frmSites"));
    user.set(QStringLiteral("txtSiteName"), QStringLiteral("Typed, not saved"));
    // An invalid address makes Apply show its warning. Closing that box activates the sheet again,
    // which is the moment when a reload would wipe out the typed texts.
    user.set(QStringLiteral("txtEmail"), QStringLiteral("not an address"));
    user.click(PropertySheet::btnApply); // a warning, then the sheet is active again
    user.then([this] {
        frmSites *s = sheet();
        QApplication::setActiveWindow(m_owner.get());
        QApplication::setActiveWindow(s);
        // Sent directly as well, so the sheet receives an activation even where the platform does
        // not really move the focus.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(s, &activate);
        s->activateWindow();
        QApplication::processEvents();
        QCOMPARE(s->txtSiteName->Text(), QStringLiteral("Typed, not saved"));
        QCOMPARE(s->txtEmail->Text(), QStringLiteral("not an address"));
        // The sheet must also still belong to the same site, not just show the same texts.
        QCOMPARE(s->keyText(), QStringLiteral("Charlie"));
        QVERIFY(s->isChanged());
    });
    user.click(PropertySheet::btnCancel);
    play(user, {e("The e-mail address is improperly formatted.  (Example: webmaster@mysite.com)")}, {});
}

void tst_SiteSheet::tabsAndRuleBoxes()
{
    UserScript user(QStringLiteral("frmSites"));
    user.then([] {
        frmSites *s = sheet();
        QVERIFY(s->Frame1->isEnabled());
        QVERIFY(!s->Frame3->isEnabled());
        QVERIFY(!s->Frame4->isEnabled());
        struct Tab {
            int tab;
            bool f1, f5, f3, f4;
        };
        // Whatever tabs were visited before, each shows its own frames
        // enabled.
        for (const Tab t : {Tab{3, false, false, false, true}, Tab{1, false, false, true, false},
                 Tab{2, false, false, false, false}, Tab{0, true, true, false, false}, Tab{3, false, false, false, true}}) {
            // The order 3, 1, 2, 0, 3 reaches the last page twice from page 0, before and after
            // the others were visited, so a frame left enabled by an earlier page would show up.
            s->SSTab1->setCurrentIndex(t.tab);
            QCOMPARE(s->Frame1->isEnabled(), t.f1);
            QCOMPARE(s->Frame5->isEnabled(), t.f5);
            QCOMPARE(s->Frame3->isEnabled(), t.f3);
            QCOMPARE(s->Frame4->isEnabled(), t.f4);
            // Unlike the four frames above, these two stay enabled on every page.
            QVERIFY(s->Frame6->isEnabled());
            QVERIFY(s->txtSpecialText->isEnabled());
        }
        // "Set Default" on default rules changes nothing.
        s->Command1->click();
        // Writing the values the boxes already hold must not count as an edit, or Apply would
        // light up for nothing.
        QVERIFY(!s->isChanged());
        QVERIFY(!s->button(PropertySheet::btnApply)->isEnabled());
        // Rule 1 off takes rule 2 with it; back on, rule 2 stays off.
        s->chkTestRule2[0]->setValue(1);
        // The dependent box is both cleared and disabled. Turning the first rule on again only
        // enables it, so its earlier tick is not restored.
        s->chkTestRule[0]->setValue(0);
        QCOMPARE(s->chkTestRule2[0]->Value(), 0);
        QVERIFY(!s->chkTestRule2[0]->isEnabled());
        s->chkTestRule[0]->setValue(1);
        QVERIFY(s->chkTestRule2[0]->isEnabled());
        QCOMPARE(s->chkTestRule2[0]->Value(), 0);
        QVERIFY(s->isChanged());
        // The dependent box of the other rule is ticked to give "Set Default" something to undo.
        s->chkTestRule2[1]->setValue(1);
        s->Command1->click();
        QCOMPARE(s->chkTestRule2[1]->Value(), 0);
    });
    user.click(PropertySheet::btnCancel);
    play(user, {}, {});
}

void tst_SiteSheet::helpAndPreview()
{
    UserScript user(QStringLiteral("frmSites"));
    user.click(PropertySheet::btnHelp);
    user.then([] {
        // Index 0 previews the home page and index 1 the link page. The order of m_opened depends
        // on this order of clicks.
        sheet()->PreviewURL[0]->click();
        sheet()->PreviewURL[1]->click();
    });
    user.click(PropertySheet::btnCancel);
    play(user, {}, {});
    QCOMPARE(m_help->requests().size(), 1);
    // The help topic belonging to this sheet; a single request shows that the click was not
    // handled twice.
    QCOMPARE(m_help->requests().first().context, 105);
    QCOMPARE(m_opened, (QStringList{"http://my.example/", "http://my.example/links.htm"}));
}

// Pictures of every page for looking at (PW_SHOT_DIR names the folder).
void tst_SiteSheet::screenshots()
{
    const QString dir = qEnvironmentVariable("PW_SHOT_DIR");
    // Skipped unless a folder is named, so an ordinary run writes no files.
    if (dir.isEmpty())
        QSKIP("PW_SHOT_DIR not set");
    // A long text with umlauts, a dash and an ampersand, so the pictures show how the sheet draws
    // them.
    sheetfix::setField("tblSites", "SiteID", "Alpha", "SiteDescription",
        QStringLiteral("Gärtnerei Müller – Blumen & Pflanzen für Sie, seit 1921 in Köln"));
    UserScript user(QStringLiteral("frmSites"));
    user.then([dir] {
        frmSites *s = sheet();
        for (int t = 0; t < 4; ++t) {
            s->SSTab1->setCurrentIndex(t);
            // Lets the layout and painting of the new page finish before the picture is taken.
            QApplication::processEvents();
            s->grab().save(dir + QStringLiteral("/frmSites_tab%1.png").arg(t));
        }
        // Remembered so that the sheet can go back to its designed size after the picture at the
        // smallest size its layout suggests.
        const QSize designed = s->size();
        s->resize(s->minimumSizeHint());
        QApplication::processEvents();
        s->SSTab1->setCurrentIndex(0);
        s->grab().save(dir + QStringLiteral("/frmSites_smallest.png"));
        s->resize(designed);
    });
    user.click(PropertySheet::btnCancel);
    play(user, {}, {});
}

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_SiteSheet)
#include "tst_sitesheet.moc"
