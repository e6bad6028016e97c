/*
 * Builds and runs the property sheet for one row of tblSites, spread over four tab pages. The
 * constructor creates the widgets and connects them. Form_Load opens the table and fills the
 * template lists, and Form_Activate then either asks for a new name and presets the boxes or finds
 * the row named by gsCurrentSite and displays it. For saving, ValidateInput checks the boxes,
 * writeRecord and writeTemplates copy them into a recordset, and recordStored publishes the test
 * rules and the current site. Display, the port handlers and the save path share two flags that
 * remember whether a port was Null in the table.
 */
#include "records/frmSites.h"

#include "core/Trap.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/TextBox.h"
#include "platform/runtime/Variant.h"
#include "platform/runtime/VbError.h"
#include "records/Records.h"
#include "records/SheetWidgets.h"
#include "records/SiteNames.h"
#include "records/clsMailTemplate.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace sheetwidgets;

namespace {
const QString kForm = QStringLiteral("frmSites");
const QString crlf = QStringLiteral("\r\n");

// Design size in twips, 1440 to the inch: at 96 dpi, 6045 by 6420 twips is 403 by 428 pixels.
constexpr int kWidthTwips = 6045;
constexpr int kHeightTwips = 6420;
constexpr int kHelpTopic = 105;

// A port as the sheet takes it: decimal digits only, 1 to 32767 (the field
// holds a 16-bit number).
std::optional<qint16> portValue(const QString &text)
{
    // The five character limit keeps toInt far from overflow, since the largest text that gets
    // through is 99999. Leading zeros pass within it, so "00080" gives 80.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    // toInt on its own would accept a sign or surrounding blanks, so "+80" and " 80" have to be
    // refused here, as are digits outside ASCII.
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int v = text.toInt();
    // "40000" gets this far as a number and is refused here, because it would not survive the
    // narrowing to qint16 below. "0" is refused too, so callers must deal with an empty stored
    // port before they call this.
    if (v < 1 || v > 32767)
        return std::nullopt;
    return qint16(v);
}

// The index goes into the object name and matches the slot in PreviewURL and the argument of
// PreviewURL_Click. The parent widget owns the button.
QToolButton *previewButton(QWidget *parent, int index, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("PreviewURL_%1").arg(index));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setIcon(icons::icon(QStringLiteral("site-selected")));
    b->setAutoRaise(false);
    return b;
}
} // namespace

frmSites::frmSites(QWidget *parent)
    : PropertySheet(kForm, QStringLiteral("buttonSites"), QStringLiteral("Site Properties"), QStringLiteral("txtSiteID"),
          sitenames::kMaxLength, kHelpTopic, parent)
{
    SSTab1 = new QTabWidget(body());
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SSTab1);

    // The order of these four calls fixes the tab indexes 0 to 3 that SSTab1_Click compares
    // against, so a page moved or inserted here needs the same change there.
    buildGeneralTab();
    buildAssignmentsTab();
    buildTestRulesTab();
    buildHtmlTab();
    // Connected after the pages exist, because a QTabWidget emits currentChanged when its first
    // page is added, and the handler uses frames from several pages.
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int) {
        SSTab1_Click(m_lastTab);
        m_lastTab = SSTab1->currentIndex();
    });

    for (vb::LineBox *b : {txtSiteName, txtHomePage, txtIPAddress, txtLinkPage, txtImageFile, txtFullName, txtEmail,
             txtHostName, txtMailPort, txtSender, txtProxyServer, txtHTTPPort})
        connect(b, &vb::LineBox::Change, this, &frmSites::markChanged);
    for (vb::TextBox *b : {txtSiteDescription, txtSignatureBlock, txtLinkHTML, txtGraphicHTML, txtSpecialText})
        connect(b, &vb::TextBox::Change, this, &frmSites::markChanged);
    // The template arrays are used from 1 to 8, matching the EMessage1 to EMessage8 fields. Slot 0
    // is not filled.
    for (int k = 1; k <= 8; ++k)
        connect(cbMailTemplate[size_t(k)], &vb::ComboBox::Click, this, &frmSites::markChanged);
    // The index is captured by value, since the lambdas run long after this loop has ended.
    for (int i = 0; i < 2; ++i) {
        connect(chkTestRule[size_t(i)], &vb::CheckBox::Click, this, [this, i] { chkTestRule_Click(i); });
        connect(chkTestRule2[size_t(i)], &vb::CheckBox::Click, this, [this, i] { chkTestRule2_Click(i); });
        connect(PreviewURL[size_t(i)], &QToolButton::clicked, this, [this, i] { PreviewURL_Click(i); });
    }
    connect(Command1, &QPushButton::clicked, this, &frmSites::Command1_Click);
    // A port the user has touched is a typed port, even when it reads "0"
    // again.
    connect(txtMailPort, &vb::LineBox::Change, this, [this] {
        // Display shows a Null port as "0" while a Filling object is alive. Without this test,
        // that fill would itself clear the flag and the Null would be lost on the next save.
        if (!filling())
            m_mailPortNull = false;
    });
    connect(txtHTTPPort, &vb::LineBox::Change, this, [this] {
        if (!filling())
            m_httpPortNull = false;
    });
    button(btnHelp)->setIcon(icons::icon(QStringLiteral("help")));

    sizeToDesign(this, kWidthTwips, kHeightTwips);
}

frmSites::~frmSites() = default;

// Lays out one grid of five columns: captions in column 0, boxes from column 1, and preview
// buttons in column 4. The variable row is the shared cursor, and it advances with the last widget
// placed on a line.
void frmSites::buildGeneralTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabGeneral"));
    SSTab1->addTab(page, QStringLiteral("General"));

    Frame1 = new QGroupBox(QStringLiteral("Site Information"), page);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *g = new QGridLayout(Frame1);
    int row = 0;
    // Makes the caption and the box but places only the caption and leaves row alone, so the
    // caller must add the box and advance row. The label's name swaps the first three letters:
    // "txtSiteName" gives "lblSiteName".
    auto line = [&](const char *name, const char *caption, int length, bool required) {
        QLabel *l = label(Frame1, QStringLiteral("lbl") + QString::fromLatin1(name).mid(3), QString::fromUtf8(caption));
        if (required)
            markRequired(l);
        auto *b = box<vb::LineBox>(Frame1, QString::fromLatin1(name), length, l);
        g->addWidget(l, row, 0);
        return std::pair{l, b};
    };
    // Unlike line, this places both widgets and advances row itself, so callers must not advance
    // it again.
    auto memoRow = [&](const char *name, const char *caption, int length) {
        QLabel *l = label(Frame1, QStringLiteral("lbl") + QString::fromLatin1(name).mid(3), QString::fromUtf8(caption));
        auto *b = memo(Frame1, QString::fromLatin1(name), length, l, 2);
        g->addWidget(l, row, 0, Qt::AlignTop);
        g->addWidget(b, row++, 1, 1, 4);
        return b;
    };

    txtSiteName = line("txtSiteName", "Site Title:", 75, true).second;
    g->addWidget(txtSiteName, row++, 1, 1, 4);
    txtSiteDescription = memoRow("txtSiteDescription", "Site Description:", 255);
    txtHomePage = line("txtHomePage", "Home Page URL:", 255, true).second;
    PreviewURL[0] = previewButton(Frame1, 0, QStringLiteral("Preview Home Page..."));
    g->addWidget(txtHomePage, row, 1, 1, 3);
    g->addWidget(PreviewURL[0], row++, 4);
    txtIPAddress = line("txtIPAddress", "IP Address:", 15, false).second;
    g->addWidget(txtIPAddress, row, 1, 1, 2);
    g->addWidget(label(Frame1, QStringLiteral("lblIPOptional"), QStringLiteral("(Optional)")), row++, 3, 1, 2);
    txtLinkPage = line("txtLinkPage", "Link Page URL:", 255, false).second;
    PreviewURL[1] = previewButton(Frame1, 1, QStringLiteral("Preview Link Page..."));
    g->addWidget(txtLinkPage, row, 1, 1, 3);
    g->addWidget(PreviewURL[1], row++, 4);
    txtImageFile = line("txtImageFile", "Image File Name:", 75, false).second;
    g->addWidget(txtImageFile, row++, 1, 1, 4);
    txtFullName = line("txtFullName", "Webmaster's Name:", 50, false).second;
    g->addWidget(txtFullName, row++, 1, 1, 4);
    txtEmail = line("txtEmail", "E-Mail Address:", 50, true).second;
    g->addWidget(txtEmail, row++, 1, 1, 4);
    txtHostName = line("txtHostName", "E-mail Server (SMTP):", 75, true).second;
    // The row is not advanced here because the SMTP port shares this line. It moves on when
    // txtMailPort is added.
    g->addWidget(txtHostName, row, 1);
    QLabel *mailPortLabel = label(Frame1, QStringLiteral("lblMailPort"), QStringLiteral("Port:"));
    markRequired(mailPortLabel);
    txtMailPort = box<vb::LineBox>(Frame1, QStringLiteral("txtMailPort"), 50, mailPortLabel);
    txtMailPort->setAccessibleName(QStringLiteral("SMTP Port"));
    // Wide enough for six digits in the current font plus 12 pixels, one digit more than the
    // longest port that portValue accepts.
    txtMailPort->setMaximumWidth(txtMailPort->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    g->addWidget(mailPortLabel, row, 2, Qt::AlignRight);
    g->addWidget(txtMailPort, row++, 3, 1, 2);
    txtSender = line("txtSender", "E-Mail Sender:", 50, false).second;
    g->addWidget(txtSender, row++, 1, 1, 4);
    txtSignatureBlock = memoRow("txtSignatureBlock", "E-mail Signature:", 255);
    g->setColumnStretch(1, 1);

    Frame5 = new QGroupBox(QStringLiteral("HTTP Server"), page);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    auto *h = new QGridLayout(Frame5);
    QLabel *proxyLabel = label(Frame5, QStringLiteral("lblProxyServer"), QStringLiteral("Proxy Server:"));
    txtProxyServer = box<vb::LineBox>(Frame5, QStringLiteral("txtProxyServer"), 50, proxyLabel);
    QLabel *httpPortLabel = label(Frame5, QStringLiteral("lblHTTPPort"), QStringLiteral("Port:"));
    markRequired(httpPortLabel);
    txtHTTPPort = box<vb::LineBox>(Frame5, QStringLiteral("txtHTTPPort"), 50, httpPortLabel);
    txtHTTPPort->setAccessibleName(QStringLiteral("HTTP Port"));
    // Takes its width from the SMTP port box, which therefore has to be created first.
    txtHTTPPort->setMaximumWidth(txtMailPort->maximumWidth());
    h->addWidget(proxyLabel, 0, 0);
    h->addWidget(txtProxyServer, 0, 1);
    h->addWidget(httpPortLabel, 0, 2, Qt::AlignRight);
    h->addWidget(txtHTTPPort, 0, 3);
    h->setColumnStretch(1, 1);

    auto *v = new QVBoxLayout(page);
    v->addWidget(Frame1);
    v->addWidget(Frame5);
    v->addStretch(1);
}

// Creates eight pairs of label and list, all still empty. Captions and entries come from
// loadTemplateLists during Form_Load, because they depend on data rather than on the layout.
void frmSites::buildAssignmentsTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabAssignments"));
    SSTab1->addTab(page, QStringLiteral("E-Mail Assignments"));
    Frame3 = new QGroupBox(QStringLiteral("E-Mail Template Assignments "), page);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto *v = new QVBoxLayout(Frame3);
    v->setSpacing(2);
    for (int k = 1; k <= 8; ++k) {
        QLabel *l = label(Frame3, QStringLiteral("Label2_%1").arg(k), QString());
        auto *c = new vb::ComboBox(Frame3);
        c->setObjectName(QStringLiteral("cbMailTemplate_%1").arg(k));
        l->setBuddy(c);
        Label2[size_t(k)] = l;
        cbMailTemplate[size_t(k)] = c;
        v->addWidget(l);
        v->addWidget(c);
    }
    auto *outer = new QVBoxLayout(page);
    outer->addWidget(Frame3);
    outer->addStretch(1);
}

void frmSites::buildTestRulesTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabTestRules"));
    SSTab1->addTab(page, QStringLiteral("Test Rules"));
    Label4 = label(page, QStringLiteral("Label4"),
        QStringLiteral("You can test for the presence of your site's link and image on reciprocal sites and for the "
                       "presence of their links and images on your site.  The checkboxes below enable you to specify "
                       "which tests should be performed.  For example,  you may wish to only search the reciprocal "
                       "sites to make sure they are linked to your site, or you may wish to search your site to make "
                       "sure you are linked to the reciprocal sites."));
    Label5 = label(page, QStringLiteral("Label5"),
        QStringLiteral("The default rules are to test for the existence of links on both your site and the reciprocal "
                       "site, but not to check for graphical images."));
    Label4->setWordWrap(true);
    Label5->setWordWrap(true);

    Frame6 = new QGroupBox(QStringLiteral("Test Rules"), page);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    auto *g = new QGridLayout(Frame6);
    // The first index is the site being searched, 0 for the reciprocal site and 1 for the user's
    // own. The second is the kind of test, 0 for the link and 1 for the image.
    const char *captions[2][2] = {
        {"Test for my link on the Reciprocal site's link page.", "Test for my image on the Reciprocal site's link page."},
        {"Test for Reciprocal site's link on my site's link page.", "Test for Reciprocal site's image on my site's link page."}};
    for (int i = 0; i < 2; ++i) {
        auto *rule = new vb::CheckBox(QString::fromUtf8(captions[i][0]), Frame6);
        rule->setObjectName(QStringLiteral("chkTestRule_%1").arg(i));
        auto *image = new vb::CheckBox(QString::fromUtf8(captions[i][1]), Frame6);
        image->setObjectName(QStringLiteral("chkTestRule2_%1").arg(i));
        // The start values are set before the constructor connects the Click signals, so they do
        // not run chkTestRule_Click while the second pair is still missing.
        rule->setValue(1);
        image->setValue(0);
        // Each pair takes two grid rows, the link test spanning both columns and the image test
        // indented below it by a 20 pixel spacer. For i = 1 these are rows 2 and 3.
        g->addWidget(rule, i * 2, 0, 1, 2);
        g->addItem(new QSpacerItem(20, 1, QSizePolicy::Fixed), i * 2 + 1, 0);
        g->addWidget(image, i * 2 + 1, 1);
        chkTestRule[size_t(i)] = rule;
        chkTestRule2[size_t(i)] = image;
    }
    g->setColumnStretch(1, 1);
    Command1 = new QPushButton(QStringLiteral("&Set Default"), page);
    Command1->setObjectName(QStringLiteral("Command1"));
    // In a dialog, an auto-default button can take the Enter key, which would reset the rules when
    // the user meant to confirm the sheet.
    Command1->setAutoDefault(false);

    auto *v = new QVBoxLayout(page);
    v->addWidget(Label4);
    v->addWidget(Label5);
    v->addWidget(Frame6);
    auto *h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(Command1);
    v->addLayout(h);
    v->addStretch(1);
}

void frmSites::buildHtmlTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabHTML"));
    SSTab1->addTab(page, QStringLiteral("HTML"));
    Frame4 = new QGroupBox(QStringLiteral("HTML Code"), page);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    Label3 = label(Frame4, QStringLiteral("Label3"),
        QStringLiteral("This section can be used to pass special HTML code/tags to your recipients to ensure that your "
                       "link is setup properly on their links page.  It can be very useful when you are working with "
                       "those who are not experienced in HTML scripting."));
    Label3->setWordWrap(true);
    QLabel *textLabel = label(Frame4, QStringLiteral("lblLinkHTML"), QStringLiteral("Text Link HTML:"));
    txtLinkHTML = memo(Frame4, QStringLiteral("txtLinkHTML"), 255, textLabel);
    QLabel *imageLabel = label(Frame4, QStringLiteral("lblGraphicHTML"), QStringLiteral("Image Link HTML:"));
    txtGraphicHTML = memo(Frame4, QStringLiteral("txtGraphicHTML"), 255, imageLabel);
    auto *f = new QVBoxLayout(Frame4);
    f->addWidget(Label3);
    f->addWidget(textLabel);
    f->addWidget(txtLinkHTML);
    f->addWidget(imageLabel);
    f->addWidget(txtGraphicHTML);

    // The special instructions sit directly on the page, outside Frame4, so the enabling and
    // disabling of Frame4 in SSTab1_Click does not reach them.
    QLabel *specialLabel = label(page, QStringLiteral("lblSpecialText"), QStringLiteral("Special Instructions:"));
    txtSpecialText = memo(page, QStringLiteral("txtSpecialText"), 255, specialLabel);
    auto *v = new QVBoxLayout(page);
    v->addWidget(Frame4);
    v->addWidget(specialLabel);
    v->addWidget(txtSpecialText);
    v->addStretch(1);
}

// ---- texts -------------------------------------------------------------

QString frmSites::nameInUseText()
{
    return QStringLiteral("This site name is already in use.  Please enter a new site name.");
}

QString frmSites::notFoundText()
{
    return QStringLiteral("Could not locate this record's properties.") + crlf + crlf
        + QStringLiteral("If this problem persists, exit Pairweave and restart ") + crlf
        + QStringLiteral("the program.  If it still persists, try repairing the ") + crlf
        + QStringLiteral("database by selecting the Repair Database option in ") + crlf + QStringLiteral("the Tools menu.");
}

// Used twice by ValidateInput: when no link rule is set at the outset, and when the answer about
// the link page has removed the last one.
QString frmSites::testRuleText() { return QStringLiteral("You must select at least one test rule."); }

QString frmSites::linkPageQuestionText()
{
    return QStringLiteral("You have left the Link Page URL box blank, indicating that you do not want to test") + crlf
        + QStringLiteral("for the presence of reciprocal links on your link page.  This is in conflict with ") + crlf
        + QStringLiteral("the test rules currently set for this site.") + crlf + crlf
        + QStringLiteral("Do you wish to change the test rule so that no test will be made on your link page?");
}

QString frmSites::portText(const QString &field)
{
    return QStringLiteral("The ") + field + QStringLiteral(" must be a whole number from 1 to 32767.");
}

// Names the same six boxes, in the same order, that the first step of ValidateInput tests for
// being empty. The two lists must be changed together.
QStringList frmSites::requiredFields()
{
    return {QStringLiteral("Site Title"), QStringLiteral("Home Page URL"), QStringLiteral("E-mail Address"),
        QStringLiteral("E-mail Server (SMTP)"), QStringLiteral("SMTP Port"), QStringLiteral("HTTP Port")};
}

// ---- load and activation -----------------------------------------------

void frmSites::Form_Load()
{
    // Each numbered step runs inside the trap, and leaving() is tested wherever the following
    // steps depend on the earlier ones. The table and the lists must be ready before showSheet,
    // since activation reads both.
    core::Trap trap(kForm, QStringLiteral("Form_Load"));
    bool lists = false;
    trap(1, [&] {
        setWindowTitle(title());
        centreOnScreen(this);
    });
    trap(2, [&] {
        if (!objDAO)
            objDAO = std::make_unique<clsDAO>();
        // A table that does not open comes back as an empty result, which is turned into an error
        // here so that the trap handles it like any other failure and rsSites is not assigned.
        auto rs = objDAO->OpenTable(gDB, QStringLiteral("tblSites"));
        if (!rs)
            vb::raise(vb::err::ObjectInvalid);
        rsSites = *rs;
    });
    if (trap.leaving())
        return;
    // The flag starts as false and is set only when the call returns, so an error inside
    // loadTemplateLists counts as a failed load too.
    trap(3, [&] { lists = loadTemplateLists(); });
    if (trap.leaving() || !lists)
        return; // never shown: the record class finds the sheet hidden
    trap(4, [&] {
        for (int i = 0; i < SSTab1->count(); ++i)
            SSTab1->setTabEnabled(i, true);
    });
    trap(5, [&] { showSheet(); });
    // Form_Activate can unload the sheet, when naming is cancelled or the record is not found. The
    // frames and the focus are touched only if the sheet is still loaded.
    if (trap.leaving() || !vb::Forms::isLoaded(this))
        return;
    // Sets the frames by hand to suit the General page, since SSTab1_Click runs only when the tab
    // changes.
    trap(6, [&] {
        Frame1->setEnabled(true);
        Frame3->setEnabled(false);
        Frame4->setEnabled(false);
        txtSiteName->setFocus();
    });
}

// Repeats until the name is acceptable or left empty. Success leaves the name in the key text,
// where ClearForNew picks it up; an empty answer unloads the sheet and returns false, so the
// caller must stop there.
bool frmSites::askNewSiteName()
{
    for (;;) {
        const QString name = vb::InputBox(QStringLiteral("Enter a name for your new site:"), QStringLiteral("New Site"),
            keyText());
        // Stored before the checks, so a refused name is offered again for correction at the next
        // prompt instead of an empty box.
        setKeyText(name);
        if (name.isEmpty()) {
            unloadSheet();
            return false;
        }
        QString refusal;
        // The first failing check supplies the message, and the table is searched only for names
        // that pass the length and reserved name tests.
        if (name.size() > sitenames::kMaxLength) {
            refusal = sitenames::tooLongText();
        } else if (sitenames::isReserved(name)) {
            refusal = sitenames::reservedText();
        } else if (const auto found = sitenames::findSite(rsSites, name)) {
            // Leaves rsSites positioned on the site that already holds the name.
            rsSites.setBookmark(*found);
            refusal = nameInUseText();
        }
        if (refusal.isEmpty())
            return true;
        vb::MsgBox(refusal, vb::vbExclamation);
    }
}

// Chooses between two paths by gsCurrentSite. The marker from NewSiteID leads to the name prompt
// and preset boxes, while any other value is looked up in the table and displayed.
void frmSites::Form_Activate()
{
    core::Trap trap(kForm, QStringLiteral("Form_Activate"));
    if (gsCurrentSite == NewSiteID()) {
        bool named = false;
        trap(1, [&] { named = askNewSiteName(); });
        if (trap.leaving() || !named)
            return;
        trap(2, [&] { ClearForNew(); });
        return;
    }
    bool found = false;
    trap(3, [&] {
        // A successful search also positions rsSites, and Display then reads the fields of that
        // row without being given a key.
        found = objDAO->Search(rsSites, dao::Criterion::equals(QStringLiteral("SiteID"), gsCurrentSite));
    });
    if (trap.leaving())
        return;
    if (found) {
        trap(4, [&] { Display(); });
        return;
    }
    trap(5, [&] {
        vb::MsgBox(notFoundText(), vb::vbExclamation);
        unloadSheet();
    });
}

// A failing Close is ignored so that the objects below are released regardless. The recordset is
// dropped before the data access object through which it was opened.
void frmSites::Form_Unload(bool &)
{
    core::ignoreErrors([&] {
        if (rsSites.isOpen())
            rsSites.Close();
    });
    rsSites = dao::Recordset();
    objDAO.reset();
    objTemplate.reset();
}

// ---- the template assignments -----------------------------------------

bool frmSites::loadTemplateLists()
{
    // Returns false at the first list that cannot be filled, and Form_Load then does not show the
    // sheet. The template object is kept for the later lookups by displayTemplates and
    // writeTemplates.
    if (!objTemplate)
        objTemplate = std::make_unique<clsMailTemplate>();
    for (int k = 1; k <= 8; ++k) {
        vb::ComboBox *c = cbMailTemplate[size_t(k)];
        // Entry 0 is an empty choice with key 0, added before the names. newSiteTemplates and
        // writeTemplates both rely on its position.
        c->AddItem(QString());
        c->setItemData(c->NewIndex(), 0);
        if (!objTemplate->LoadMessageNames(*c, qint16(k)))
            return false;
    }
    // Later lookups of a site's stored keys must find templates of any type.
    if (!objTemplate->BuildNewQuery(-1))
        return false;
    for (int k = 1; k <= 8; ++k)
        Label2[size_t(k)]->setText(gsMessageTypes[size_t(k)]);
    return true;
}

// Puts each list on its empty entry first, so that nothing remains from a previously displayed
// site when a stored key is Null or its template is not found.
void frmSites::displayTemplates()
{
    for (int k = 1; k <= 8; ++k)
        cbMailTemplate[size_t(k)]->setListIndex(0);
    for (int k = 1; k <= 8; ++k) {
        const vb::Variant field = rsSites.value(QStringLiteral("EMessage%1").arg(k));
        const qint32 v = vb::IsNull(field) ? 0 : vb::CLng(field);
        if (!objTemplate->GetMessage(v))
            continue;
        vb::ComboBox *c = cbMailTemplate[size_t(k)];
        // The match is by template name, not by key. If the stored template is not in this list,
        // the empty entry stays selected; for lists 1 to 7, writeTemplates then leaves the stored
        // key untouched.
        for (int i = 0; i < c->ListCount(); ++i)
            if (c->List(i) == objTemplate->Template) {
                c->setListIndex(i);
                break;
            }
    }
}

// Gives lists 1 to 7 their first real template. A count of 1 means only the empty entry is there,
// so index 1 would not exist. List 8 starts with no template.
void frmSites::newSiteTemplates()
{
    for (int k = 1; k <= 7; ++k)
        if (cbMailTemplate[size_t(k)]->ListCount() > 1)
            cbMailTemplate[size_t(k)]->setListIndex(1);
    cbMailTemplate[8]->setListIndex(0);
}

void frmSites::writeTemplates(dao::Recordset &rs, core::Trap &trap)
{
    for (int k = 1; k <= 8; ++k) {
        // Uses steps 41 to 48, clear of the steps 3 to 24 in writeRecord, so an error number
        // points to one list. The return below leaves only the current step, and the loop goes on.
        trap(40 + k, [&] {
            vb::ComboBox *c = cbMailTemplate[size_t(k)];
            const int index = c->ListIndex();
            // In lists 1 to 7 the empty entry leaves the stored choice; in
            // list 8 it stores none.
            if (k <= 7 ? index <= 0 : index < 0)
                return;
            const QString field = QStringLiteral("EMessage%1").arg(k);
            // Looks the template up again by the key held in the list entry. If it can no longer
            // be found, Null is stored rather than a key that leads nowhere.
            if (objTemplate->GetMessage(c->ItemData(index)))
                rs.setValue(field, objTemplate->MessageID);
            else
                rs.setValue(field, vb::Null());
        });
    }
}

// ---- display, new record, checks and save ------------------------------

void frmSites::Display()
{
    core::Trap trap(kForm, QStringLiteral("Display"));
    // Stays in force until the function returns, so the port handlers can tell these fills from
    // typing.
    Filling filling(*this);
    auto text = [&](const char *field) { return vb::NzText(rsSites.value(QString::fromLatin1(field))); };
    // Shows a Null port as "0" and records the difference: a stored 25 gives "25" with the flag
    // false, while Null gives "0" with the flag true. writeRecord uses the flag to turn an
    // untouched "0" back into Null.
    auto port = [&](const char *field, bool &wasNull) {
        const vb::Variant v = rsSites.value(QString::fromLatin1(field));
        wasNull = vb::IsNull(v);
        return wasNull ? QStringLiteral("0") : QString::number(vb::CLng(v));
    };
    trap(1, [&] { setKeyText(text("SiteID")); });
    trap(2, [&] { txtSiteName->setText(text("SiteName")); });
    trap(3, [&] { txtSiteDescription->setText(text("SiteDescription")); });
    trap(4, [&] { txtHomePage->setText(text("HomePage")); });
    trap(5, [&] { txtIPAddress->setText(text("IPAddress")); });
    trap(6, [&] { txtLinkPage->setText(text("LinkPage")); });
    trap(7, [&] { txtImageFile->setText(text("ImageFile")); });
    trap(8, [&] { txtFullName->setText(text("FullName")); });
    trap(9, [&] { txtEmail->setText(text("Email")); });
    trap(10, [&] { txtSender->setText(text("Sender")); });
    trap(11, [&] { txtSignatureBlock->setText(text("SignatureBlock")); });
    trap(12, [&] { txtHostName->setText(text("HostName")); });
    trap(13, [&] { txtMailPort->setText(port("MailPort", m_mailPortNull)); });
    trap(14, [&] { txtProxyServer->setText(text("ProxyServer")); });
    trap(15, [&] { txtHTTPPort->setText(port("HTTPPort", m_httpPortNull)); });
    trap(16, [&] { txtLinkHTML->setText(text("LinkHTML")); });
    trap(17, [&] { txtGraphicHTML->setText(text("GraphicHTML")); });
    trap(18, [&] { txtSpecialText->setText(text("SpecialText")); });
    // Null counts as unchecked, and any value that converts to true gives exactly 1, the value the
    // other methods compare with.
    auto check = [&](const char *field) {
        const vb::Variant v = rsSites.value(QString::fromLatin1(field));
        return !vb::IsNull(v) && vb::CBool(v) ? 1 : 0;
    };
    // The link rules are filled before the image boxes because chkTestRule_Click can clear an
    // image box. The stored image values therefore go in last.
    trap(19, [&] { chkTestRule[0]->setValue(check("TestForMyLinkAtRecipSite")); });
    trap(20, [&] { chkTestRule[1]->setValue(check("TestForRecipLinkAtMySite")); });
    trap(21, [&] { chkTestRule2[0]->setValue(check("TestForMyImageAtRecipSite")); });
    trap(22, [&] { chkTestRule2[1]->setValue(check("TestForRecipImageAtMySite")); });
    trap(23, [&] { displayTemplates(); });
    if (trap.leaving())
        return;
    trap(24, [&] {
        // Done after all the boxes are filled, so the sheet starts out as unchanged whatever the
        // fills have set.
        setRecordCaption(keyText());
        bChanged = false;
        bNewRecord = false;
        UpdateApplyButton();
    });
}

// none
void frmSites::ClearForNew()
{
    // Expects the key text to be set already by askNewSiteName. With an empty key it marks the
    // record as new and stops before touching the boxes.
    core::Trap trap = core::Trap::quiet();
    Filling filling(*this);
    trap(1, [&] { bNewRecord = true; });
    if (keyText().isEmpty())
        return;
    trap(2, [&] { setRecordCaption(keyText()); });
    trap(3, [&] {
        for (vb::LineBox *b : {txtSiteName, txtHomePage, txtIPAddress, txtLinkPage, txtImageFile})
            b->setText(QString());
        txtSiteDescription->setText(QString());
        txtFullName->setText(gSettings.DefaultWebMaster);
        txtEmail->setText(gSettings.DefaultEmail);
        txtSender->setText(gSettings.DefaultSender);
        txtSignatureBlock->setText(gSettings.DefaultSignatureBlock);
        txtHostName->setText(gSettings.DefaultHostName);
        // The mail port setting is a number and has to be converted, while the HTTP port setting
        // already goes in as text.
        txtMailPort->setText(QString::number(gSettings.DefaultMailPort));
        txtProxyServer->setText(gSettings.DefaultProxyServer);
        txtHTTPPort->setText(gSettings.DefaultHTTPPort);
        txtLinkHTML->setText(QString());
        txtGraphicHTML->setText(QString());
        txtSpecialText->setText(QString());
        // The change handlers skip these flags while the sheet is being filled, so they are
        // cleared here. A default port of 0 is then treated as typed, and ValidateInput refuses
        // it.
        m_mailPortNull = false;
        m_httpPortNull = false;
    });
    trap(4, [&] {
        chkTestRule[0]->setValue(1);
        chkTestRule[1]->setValue(1);
        chkTestRule2[0]->setValue(0);
        chkTestRule2[1]->setValue(0);
    });
    trap(5, [&] { newSiteTemplates(); });
    trap(6, [&] {
        // A new site counts as changed from the start, since its preset values are not in the
        // table yet even if the user edits nothing.
        bChanged = true;
        UpdateApplyButton();
    });
}

// Runs the checks in order and stops at the first failure, so the user sees one message at a time.
// A return inside a step leaves only that step, which is why ok is tested after each one. The last
// step may also change a rule box.
bool frmSites::ValidateInput()
{
    bool ok = true;
    core::Trap trap = core::Trap::quiet();
    auto fail = [&](const QString &text) {
        vb::MsgBox(text, vb::vbExclamation);
        ok = false;
    };
    trap(1, [&] {
        for (vb::LineBox *b : {txtSiteName, txtHomePage, txtEmail, txtHostName, txtMailPort, txtHTTPPort})
            if (b->Text().isEmpty()) {
                fail(requiredFieldsText(requiredFields()));
                // Ends the loop at the first empty box. The message already lists all the required
                // fields, so it should appear once however many are empty.
                return;
            }
    });
    if (!ok)
        return false;
    trap(2, [&] {
        if (!IsValidEmail(txtEmail->Text()))
            fail(QStringLiteral("The e-mail address is improperly formatted.  (Example: webmaster@mysite.com)"));
    });
    if (!ok)
        return false;
    trap(3, [&] {
        if (!HasURLScheme(txtHomePage->Text()))
            fail(QStringLiteral("The Home Page URL is improperly formatted.  (Example: http://www.mysite.com/)"));
    });
    if (!ok)
        return false;
    trap(4, [&] {
        // The link page is optional and is checked for a scheme only when filled in. Whether it
        // may stay empty depends on the test rules and is settled in the last step.
        if (!txtLinkPage->Text().isEmpty() && !HasURLScheme(txtLinkPage->Text()))
            fail(QStringLiteral(
                "The Link Page URL is improperly formatted.  (Example: http://www.mysite.com/links.htm)"));
    });
    if (!ok)
        return false;
    trap(5, [&] {
        if (txtHostName->Text().contains(QLatin1Char('@')))
            fail(QStringLiteral("The E-mail Server (SMTP Server) must contain a valid domain name.") + crlf
                + QStringLiteral("Presently it contains what appears to be an e-mail address.") + crlf + crlf
                + QStringLiteral("The following are examples of valid domain names:") + crlf
                + QStringLiteral("    mail.mysite.com") + crlf + QStringLiteral("    smtp.myprovider.net") + crlf
                + QStringLiteral("    mail.example.org"));
    });
    if (!ok)
        return false;
    // The ports are 16-bit fields: refuse what they cannot hold here rather
    // than as a database error while the record is written. A port that was
    // empty and still shows its "0" stays empty.
    trap(6, [&] {
        // With a stored Null, an untouched "0" is accepted, but once the user types in the box the
        // flag is cleared and the same "0" is refused by portValue. The else branch keeps two bad
        // ports from giving two messages.
        if (!(m_mailPortNull && txtMailPort->Text() == QLatin1String("0")) && !portValue(txtMailPort->Text()))
            fail(portText(QStringLiteral("SMTP Port")));
        else if (!(m_httpPortNull && txtHTTPPort->Text() == QLatin1String("0")) && !portValue(txtHTTPPort->Text()))
            fail(portText(QStringLiteral("HTTP Port")));
    });
    if (!ok)
        return false;
    trap(7, [&] {
        if (txtImageFile->Text().contains(QLatin1Char('\\')) || txtImageFile->Text().contains(QLatin1Char('/')))
            fail(QStringLiteral(
                "The Image file appears to contain a path.  Specify only the file name.  (Example: mybanner.gif)"));
    });
    if (!ok)
        return false;
    // Only the two link rules count. An image test does not stand on its own, because
    // chkTestRule_Click clears and disables it when its link rule is off.
    auto noRule = [&] { return chkTestRule[0]->Value() != 1 && chkTestRule[1]->Value() != 1; };
    trap(8, [&] {
        if (noRule())
            fail(testRuleText());
    });
    if (!ok)
        return false;
    trap(9, [&] {
        // The question arises only when the link test on the user's own site is on and there is no
        // link page to search.
        if (chkTestRule[1]->Value() != 1 || !txtLinkPage->Text().isEmpty())
            return;
        // No is the default button, so pressing Enter changes nothing. Any answer but Yes refuses
        // the save without a further message, leaving the user to fill in the URL or change the
        // rule.
        if (vb::MsgBox(linkPageQuestionText(), vb::vbYesNo + vb::vbQuestion + vb::vbDefaultButton2) != vb::vbYes) {
            ok = false;
            return;
        }
        // If rule 0 is on, the values become 1 and 0 and the check passes. If it was off, both are
        // now 0 and the save is refused, with this box left unchecked.
        chkTestRule[1]->setValue(0);
        // Without rule 3 there may be no rule left: a site that tests
        // nothing would pass every link.
        if (noRule())
            fail(testRuleText());
    });
    return ok;
}

// Only sets fields; the caller supplies a recordset ready for writing and completes the update.
// Each field has its own step number, so a failure can be traced to one field. ValidateInput
// should have passed first, as the ports are converted without a range check here.
void frmSites::writeRecord(dao::Recordset &rs, core::Trap &trap)
{
    auto put = [&](int step, const char *field, const QString &text) {
        trap(step, [&] { rs.setValue(QString::fromLatin1(field), text); });
    };
    auto putPort = [&](int step, const char *field, vb::LineBox *b, bool wasNull) {
        trap(step, [&] {
            // The counterpart of the port fill in Display: an untouched "0" for a Null field goes
            // back as Null, so saving other changes does not invent a port.
            if (wasNull && b->Text() == QLatin1String("0"))
                rs.setValue(QString::fromLatin1(field), vb::Null());
            else
                rs.setValue(QString::fromLatin1(field), vb::CInt(b->Text()));
        });
    };
    put(3, "SiteID", keyText());
    put(4, "SiteName", txtSiteName->Text());
    put(5, "SiteDescription", txtSiteDescription->Text());
    put(6, "HomePage", txtHomePage->Text());
    put(7, "IPAddress", txtIPAddress->Text());
    put(8, "LinkPage", txtLinkPage->Text());
    put(9, "ImageFile", txtImageFile->Text());
    put(10, "FullName", txtFullName->Text());
    put(11, "Email", txtEmail->Text());
    put(12, "Sender", txtSender->Text());
    put(13, "SignatureBlock", txtSignatureBlock->Text());
    put(14, "HostName", txtHostName->Text());
    putPort(15, "MailPort", txtMailPort, m_mailPortNull);
    put(16, "ProxyServer", txtProxyServer->Text());
    putPort(17, "HTTPPort", txtHTTPPort, m_httpPortNull);
    put(18, "LinkHTML", txtLinkHTML->Text());
    put(19, "GraphicHTML", txtGraphicHTML->Text());
    put(20, "SpecialText", txtSpecialText->Text());
    // The boxes are compared with 1 to store a plain true or false, which Display converts back to
    // 1 or 0.
    trap(21, [&] { rs.setValue(QStringLiteral("TestForMyLinkAtRecipSite"), chkTestRule[0]->Value() == 1); });
    trap(22, [&] { rs.setValue(QStringLiteral("TestForMyImageAtRecipSite"), chkTestRule2[0]->Value() == 1); });
    trap(23, [&] { rs.setValue(QStringLiteral("TestForRecipLinkAtMySite"), chkTestRule[1]->Value() == 1); });
    trap(24, [&] { rs.setValue(QStringLiteral("TestForRecipImageAtMySite"), chkTestRule2[1]->Value() == 1); });
    writeTemplates(rs, trap);
}

void frmSites::recordStored(dao::Recordset &, core::Trap &trap)
{
    // Only a stored site may set the rules the link test reads, and only a
    // stored site becomes the current one.
    trap(91, [&] {
        gbTestMyLinkAtRecipSite = chkTestRule[0]->Value() == 1;
        gbTestMyImageAtRecipSite = chkTestRule2[0]->Value() == 1;
        gbTestRecipLinkAtMySite = chkTestRule[1]->Value() == 1;
        gbTestRecipImageAtMySite = chkTestRule2[1]->Value() == 1;
    });
    // Replaces the new site marker after a first save, so a later Form_Activate looks the record
    // up instead of asking for a name again.
    trap(92, [&] { gsCurrentSite = keyText(); });
}

// ---- the handlers ------------------------------------------------------

void frmSites::chkTestRule_Click(int index)
{
    // Keeps each image test dependent on its link test: turning the link off clears the image box
    // and disables it. Turning the link on again enables the box but does not restore its former
    // check.
    core::ignoreErrors([&] {
        vb::CheckBox *rule = chkTestRule[size_t(index)];
        vb::CheckBox *image = chkTestRule2[size_t(index)];
        if (rule->Value() == 0)
            image->setValue(0);
        image->setEnabled(rule->Value() == 1);
        markChanged();
    });
}

void frmSites::chkTestRule2_Click(int) { markChanged(); }

void frmSites::Command1_Click()
{
    core::ignoreErrors([&] {
        // Restores the defaults described in Label5. The link rules come first, since their
        // handler governs the image boxes. Only the sheet changes here; the table keeps its values
        // until the record is saved.
        chkTestRule[0]->setValue(1);
        chkTestRule[1]->setValue(1);
        chkTestRule2[0]->setValue(0);
        chkTestRule2[1]->setValue(0);
    });
}

void frmSites::PreviewURL_Click(int index)
{
    // Opens the text as it stands in the box, including edits that have been neither checked nor
    // saved.
    core::ignoreErrors([&] { OpenWebBrowser(index == 0 ? txtHomePage->Text() : txtLinkPage->Text()); });
}

// Ignores the previous tab passed in and works from the current index. Frames on pages not in
// front are disabled; for tab 3, only Frame4 of these four stays enabled. The Test Rules page at
// index 2 has no frame switched here.
void frmSites::SSTab1_Click(int)
{
    core::ignoreErrors([&] {
        const int tab = SSTab1->currentIndex();
        Frame1->setEnabled(tab == 0);
        Frame5->setEnabled(tab == 0);
        Frame3->setEnabled(tab == 1);
        Frame4->setEnabled(tab == 3);
    });
}

// The sheet is created without a parent, so its lifetime is up to the caller.
PropertySheet *SiteSheetFactory::createSheet() { return new frmSites; }
