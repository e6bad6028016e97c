/*
 * Shows one link of the current site on a two-tab sheet, checks what the user typed and copies it
 * into the database record. Form_Load fills the lists and shows the sheet; Form_Activate then
 * opens the links in the same status window and order as the main view and either displays the
 * link named by glCurrentLinkID or prepares a blank one. ValidateInput, writeRecord and
 * recordStored are the parts of a save: check, copy the fields, then take over the stored ID.
 * Display and writeRecord mirror each other, and list positions double as stored values for status
 * and next message, so a change to one side or to the order of a list needs the same change on the
 * other.
 */
#include "records/frmLinks.h"

#include "core/Trap.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/DateFormats.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/TextBox.h"
#include "platform/runtime/VbError.h"
#include "records/LinkViewSource.h"
#include "records/Records.h"
#include "records/SheetWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

using namespace sheetwidgets;

namespace {
const QString kForm = QStringLiteral("frmLinks");
const QString crlf = QStringLiteral("\r\n");
constexpr int kWidthTwips = 6045;
constexpr int kHeightTwips = 6420;
constexpr int kHelpTopic = 102;

QToolButton *previewButton(QWidget *parent, int index, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("PreviewURL_%1").arg(index));
    b->setToolTip(tip);
    // The button shows an icon and no text, so the tip also serves as the name a screen reader
    // speaks.
    b->setAccessibleName(tip);
    b->setIcon(icons::icon(QStringLiteral("site-selected")));
    return b;
}
} // namespace

frmLinks::frmLinks(QWidget *parent)
    : PropertySheet(kForm, QStringLiteral("buttonLinks"), QStringLiteral("Link Properties"), QStringLiteral("txtLinkID"),
          0, kHelpTopic, parent)
{
    setKeyText(QStringLiteral("0"));
    SSTab1 = new QTabWidget(body());
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    auto *outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(SSTab1);

    // Tab 0: the partner's data and the last test.
    auto *general = new QWidget;
    general->setObjectName(QStringLiteral("tabGeneral"));
    SSTab1->addTab(general, QStringLiteral("General"));
    Frame1[0] = new QGroupBox(QStringLiteral("Link Information"), general);
    Frame1[0]->setObjectName(QStringLiteral("Frame1_0"));
    auto *g = new QGridLayout(Frame1[0]);
    int row = 0;
    // Puts a caption in column 0 of the current row without moving on. The row advances in the
    // row++ of the last widget placed beside it, so a row with two widgets, such as a URL and its
    // preview button, must increment just once.
    auto caption = [&](const char *name, const char *text, bool required) {
        QLabel *l = label(Frame1[0], QString::fromLatin1(name), QString::fromUtf8(text));
        if (required)
            markRequired(l);
        g->addWidget(l, row, 0, Qt::AlignTop);
        return l;
    };
    txtTitle = box<vb::LineBox>(Frame1[0], QStringLiteral("txtTitle"), 75, caption("lblTitle", "Title:", true));
    g->addWidget(txtTitle, row++, 1, 1, 3);
    txtDescription = memo(Frame1[0], QStringLiteral("txtDescription"), 255, caption("lblDescription", "Description:", false), 2);
    g->addWidget(txtDescription, row++, 1, 1, 3);
    txtHomePage = box<vb::LineBox>(Frame1[0], QStringLiteral("txtHomePage"), 255, caption("lblHomePage", "Home Page URL:", true));
    PreviewURL[0] = previewButton(Frame1[0], 0, QStringLiteral("Preview Home Page..."));
    // Spans columns 1 and 2 and leaves column 3 for the preview button, where the other boxes span
    // all three.
    g->addWidget(txtHomePage, row, 1, 1, 2);
    g->addWidget(PreviewURL[0], row++, 3);
    txtIPAddress = box<vb::LineBox>(Frame1[0], QStringLiteral("txtIPAddress"), 15, caption("lblIPAddress", "IP Address:", false));
    g->addWidget(txtIPAddress, row, 1);
    g->addWidget(label(Frame1[0], QStringLiteral("lblIPOptional"), QStringLiteral("(Optional)")), row++, 2, 1, 2);
    txtLinkPage = box<vb::LineBox>(Frame1[0], QStringLiteral("txtLinkPage"), 255, caption("lblLinkPage", "Link Page URL:", false));
    PreviewURL[1] = previewButton(Frame1[0], 1, QStringLiteral("Preview Link Page..."));
    g->addWidget(txtLinkPage, row, 1, 1, 2);
    g->addWidget(PreviewURL[1], row++, 3);
    txtImageFile = box<vb::LineBox>(Frame1[0], QStringLiteral("txtImageFile"), 75, caption("lblImageFile", "Image File Name:", false));
    g->addWidget(txtImageFile, row++, 1, 1, 3);
    QLabel *categoryLabel = caption("lblCategory", "Link Category:", false);
    comboCategory = new vb::ComboBox(Frame1[0]);
    comboCategory->setObjectName(QStringLiteral("comboCategory"));
    comboCategory->setAccessibleName(QStringLiteral("Link Category"));
    categoryLabel->setBuddy(comboCategory);
    g->addWidget(comboCategory, row++, 1, 1, 3);
    txtFullName = box<vb::LineBox>(Frame1[0], QStringLiteral("txtFullName"), 50, caption("lblFullName", "Webmaster:", false));
    g->addWidget(txtFullName, row++, 1, 1, 3);
    txtEmail = box<vb::LineBox>(Frame1[0], QStringLiteral("txtEmail"), 50, caption("lblEmail", "E-Mail Address:", false));
    g->addWidget(txtEmail, row++, 1, 1, 3);
    g->setColumnStretch(1, 1);

    Frame1[1] = new QGroupBox(QStringLiteral("Current Test Results"), general);
    Frame1[1]->setObjectName(QStringLiteral("Frame1_1"));
    txtLastResults = memo(Frame1[1], QStringLiteral("txtLastResults"), 0, nullptr, 3);
    txtLastResults->setAccessibleName(QStringLiteral("Current Test Results"));
    txtLastResults->setReadOnly(true);
    txtLastResults->viewport()->setCursor(Qt::ArrowCursor);
    QPalette face = txtLastResults->palette();
    // Painting the background in the button colour shows that the text can be read but not edited.
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    txtLastResults->setPalette(face);
    lblLastSuccessfulTest = label(Frame1[1], QStringLiteral("lblLastSuccessfulTest"), QString());
    QPalette blue = lblLastSuccessfulTest->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 0xFF));
    lblLastSuccessfulTest->setPalette(blue);
    auto *r = new QGridLayout(Frame1[1]);
    r->addWidget(txtLastResults, 0, 0, 1, 2);
    r->addWidget(label(Frame1[1], QStringLiteral("lblLastTestCaption"), QStringLiteral("Date of last successful test:")), 1, 0);
    r->addWidget(lblLastSuccessfulTest, 1, 1);
    r->setColumnStretch(1, 1);

    QLabel *nextLabel = label(general, QStringLiteral("lblNextEmail"), QStringLiteral("Select Next E-mail:"));
    comboNextEmail = new vb::ComboBox(general);
    comboNextEmail->setObjectName(QStringLiteral("comboNextEmail"));
    comboNextEmail->setAccessibleName(QStringLiteral("Select Next E-mail"));
    nextLabel->setBuddy(comboNextEmail);
    auto *next = new QHBoxLayout;
    next->addWidget(nextLabel);
    next->addWidget(comboNextEmail, 1);
    auto *gv = new QVBoxLayout(general);
    gv->addWidget(Frame1[0]);
    gv->addWidget(Frame1[1]);
    gv->addLayout(next);
    gv->addStretch(1);

    // Tab 1: comments.
    auto *comments = new QWidget;
    comments->setObjectName(QStringLiteral("tabComments"));
    SSTab1->addTab(comments, QStringLiteral("Comments/Instructions"));
    DateTimeStamp = new QPushButton(QStringLiteral("&Insert Date/Time Stamp"), comments);
    DateTimeStamp->setObjectName(QStringLiteral("DateTimeStamp"));
    DateTimeStamp->setAutoDefault(false);
    txtComments = new vb::TextBox(comments);
    txtComments->setObjectName(QStringLiteral("txtComments"));
    txtComments->setAccessibleName(QStringLiteral("Comments/Instructions"));
    txtComments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *cv = new QVBoxLayout(comments);
    auto *ch = new QHBoxLayout;
    ch->addWidget(DateTimeStamp);
    ch->addStretch(1);
    cv->addLayout(ch);
    cv->addWidget(txtComments, 1);

    // The values carried but never shown.
    txtOffers = new vb::LineBox(this);
    txtOffers->setObjectName(QStringLiteral("txtOffers"));
    txtOffers->setReadOnly(true);
    txtOffers->setText(QStringLiteral("0"));
    txtOffers->hide();
    // The position in this list is the link's status: Display selects by the stored number and
    // writeRecord saves ListIndex. Hidden or not, the box must be filled before a link is
    // displayed.
    comboStatus = new vb::ComboBox(this);
    comboStatus->setObjectName(QStringLiteral("comboStatus"));
    comboStatus->hide();
    const char *queues[] = {"Send an E-mail", "Test the Link"};
    for (int i = 0; i < 2; ++i) {
        Queue[size_t(i)] = new vb::CheckBox(QString::fromLatin1(queues[i]), this);
        Queue[size_t(i)]->setObjectName(QStringLiteral("Queue_%1").arg(i));
        Queue[size_t(i)]->hide();
    }

    // Title has its own handler because it also renames the sheet while the user types; the other
    // boxes just mark the record as changed.
    connect(txtTitle, &vb::LineBox::Change, this, [this] {
        setRecordCaption(txtTitle->Text());
        markChanged();
    });
    for (vb::LineBox *b : {txtHomePage, txtIPAddress, txtLinkPage, txtImageFile, txtFullName, txtEmail})
        connect(b, &vb::LineBox::Change, this, &frmLinks::markChanged);
    for (vb::TextBox *b : {txtDescription, txtComments})
        connect(b, &vb::TextBox::Change, this, &frmLinks::markChanged);
    for (vb::ComboBox *c : {comboCategory, comboNextEmail, comboStatus})
        connect(c, &vb::ComboBox::Click, this, &frmLinks::markChanged);
    for (vb::CheckBox *q : Queue)
        connect(q, &vb::CheckBox::Click, this, &frmLinks::markChanged);
    for (int i = 0; i < 2; ++i)
        connect(PreviewURL[size_t(i)], &QToolButton::clicked, this, [this, i] { PreviewURL_Click(i); });
    connect(DateTimeStamp, &QPushButton::clicked, this, &frmLinks::DateTimeStamp_Click);
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int) {
        // currentChanged reports the new tab, while SSTab1_Click takes the one being left.
        // m_lastTab holds that one, so it may be updated only after the call.
        SSTab1_Click(m_lastTab);
        m_lastTab = SSTab1->currentIndex();
    });
    button(btnHelp)->setIcon(icons::icon(QStringLiteral("help")));
    sizeToDesign(this, kWidthTwips, kHeightTwips);
}

frmLinks::~frmLinks() = default;

QString frmLinks::notFoundText()
{
    return QStringLiteral("Could not locate this record's properties.") + crlf + crlf
        + QStringLiteral("If this problem persists, exit Pairweave and restart ") + crlf
        + QStringLiteral("the program.  If it still persists, try repairing the ") + crlf
        + QStringLiteral("database by selecting the Repair Database option in ") + crlf + QStringLiteral("the Tools menu.");
}

// These names appear in the message of ValidateInput's first check. They must agree with the boxes
// tested there.
QStringList frmLinks::requiredFields() { return {QStringLiteral("Title"), QStringLiteral("Home Page URL")}; }

// Code 1 means success, and codes above 2 are sums that ShowResults spells out. Other codes, among
// them the 0 that Display passes for a null field, give an empty text.
QString frmLinks::resultsText(qint32 code)
{
    if (code == 1)
        return QStringLiteral("Last test successful");
    return code > 2 ? ShowResults(qint16(code)) : QString();
}

// Takes the sum apart from the largest value down. For 136 the entries 512 and 256 are too large,
// 128 fits and leaves 8, then 8 fits and leaves 0: the result is two lines, numbered 1 and 2. A
// remainder below 4 has no text and is dropped.
QString frmLinks::ShowResults(qint16 code)
{
    // The order must stay descending. Were 4 tested first, it would fit into 136 and report a
    // fault that the code does not contain.
    static const std::pair<int, const char *> bits[] = {
        {512, "An undetermined error was encountered while accessing the my link page"},
        {256, "An undetermined error was encountered while accessing the reciprocal link page"},
        {128, "Link page on reciprocal site was not found"},
        {64, "Link page on my site was not found"},
        {32, "Reciprocal image was missing on my site"},
        {16, "Reciprocal link was missing on my site"},
        {8, "My image was missing on the reciprocal site"},
        {4, "My link was missing on the reciprocal site"},
    };
    int remaining = code;
    int number = 1;
    QStringList lines;
    for (const auto &[bit, text] : bits) {
        if (remaining == 0)
            break;
        if (remaining >= bit) {
            // Counts the lines written, not the table entries, so the user sees 1, 2, 3 without
            // gaps.
            lines << QString::number(number++) + QStringLiteral(": ") + QString::fromLatin1(text);
            remaining -= bit;
        }
    }
    return lines.join(crlf);
}

// Prepares what the sheet needs before it appears. The lists come before showSheet because Display
// selects entries in them by position or ID, and an entry not yet there could not be selected.
void frmLinks::Form_Load()
{
    core::Trap trap(kForm, QStringLiteral("Form_Load"));
    trap(1, [&] {
        setWindowTitle(title());
        centreOnScreen(this);
    });
    // openView sets the parameters and runs this query later. Without it there is nothing to show,
    // so loading stops here on failure.
    trap(2, [&] { qdfLinkList = gDB.QueryDefs(QStringLiteral("qryLinkList")); });
    if (trap.leaving())
        return;
    trap(3, [&] {
        for (int s = kFirstLinkStatus; s <= kLastLinkStatus; ++s)
            comboStatus->AddItem(gsStatusNames[size_t(s)]);
        // The blank entry takes position 0, so the message types start at 1. Display and
        // writeRecord use the position itself as the Message value, with 0 for no choice.
        comboNextEmail->AddItem(QString());
        for (int k = MessageType::First; k <= MessageType::Last; ++k)
            comboNextEmail->AddItem(gsMessageTypes[size_t(k)]);
    });
    trap(4, [&] { LoadCategories(); });
    if (trap.leaving())
        return;
    trap(5, [&] { showSheet(); });
    // Form_Activate unloads the sheet when it cannot find the link, so the sheet may be gone by
    // now and its controls must not be touched.
    if (trap.leaving() || !vb::Forms::isLoaded(this))
        return;
    trap(6, [&] {
        Frame1[0]->setEnabled(true);
        Frame1[1]->setEnabled(true);
        txtTitle->setFocus();
    });
}

// Opens the links of the current site that the main view would list, in the view's order. One
// chosen status takes precedence over the setting that hides inactive and declined links; with
// neither, all statuses are included.
void frmLinks::openView()
{
    const LinkViewSource *view = linkViewSource();
    const qint16 filter = view->statusFilter();
    StatusWindow w = kAllStatuses;
    // A filter of 0 or more names a status; a negative one means that none is chosen.
    if (filter >= 0)
        w = statusWindowOf(filter);
    else if (view->hideInactiveDeclined() != 0)
        w = kActiveStatuses;
    qdfLinkList.Parameters(QStringLiteral("Site")).setValue(gsCurrentSite);
    qdfLinkList.Parameters(QStringLiteral("StatusLow")).setValue(w.low);
    qdfLinkList.Parameters(QStringLiteral("StatusHigh")).setValue(w.high);
    dao::Recordset opened = qdfLinkList.OpenRecordset(dao::dbOpenDynaset);
    dao::Recordset copy = opened.Clone();
    const QString sortField = SortFieldName();
    // In DAO a Sort does not reorder the recordset it is set on, but the next one opened from it.
    // Hence the three recordsets: the query's result, a clone that carries the sort, and the
    // sorted one that is kept. With no sort field the query's own order stands.
    if (!sortField.isEmpty())
        copy.setSort(sortField);
    dao::Recordset sorted = copy.OpenRecordset(dao::dbOpenDynaset);
    copy.Close();
    // The former recordset is closed only after the new one has opened, so an error above leaves
    // rsLinks as it was.
    if (rsLinks.isOpen())
        rsLinks.Close();
    rsLinks = sorted;
    opened.Close();
}

void frmLinks::Form_Activate()
{
    // Runs once, when the sheet is first shown: a later activation (after a
    // message box, or another window of the program) must not reload the
    // record and lose what the user has typed.
    core::Trap trap(kForm, QStringLiteral("Form_Activate"));
    trap(1, [&] { openView(); });
    if (trap.leaving())
        return;
    // A new link has no record to look for. openView has already run for it as well, so rsLinks is
    // open in both cases.
    if (glCurrentLinkID == kNewLinkID) {
        trap(2, [&] { ClearForNew(); });
        return;
    }
    bool found = false;
    trap(3, [&] {
        if (!objDAO)
            objDAO = std::make_unique<clsDAO>();
        // Display reads the current record of rsLinks, so a successful search has to leave the
        // recordset on the match. The search covers just the statuses openView let in: a link
        // outside that window counts as not found.
        found = objDAO->Search(rsLinks, dao::Criterion::equals(QStringLiteral("ID"), glCurrentLinkID));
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

// The recordset is closed before the query it came from. Each close ignores its own errors, and
// the members are then replaced by empty ones, so nothing stays open through them even if a close
// failed.
void frmLinks::Form_Unload(bool &)
{
    core::ignoreErrors([&] {
        if (rsLinks.isOpen())
            rsLinks.Close();
    });
    core::ignoreErrors([&] { qdfLinkList.Close(); });
    rsLinks = dao::Recordset();
    qdfLinkList = dao::QueryDef();
    objDAO.reset();
}

void frmLinks::LoadCategories()
{
    core::Trap trap(kForm, QStringLiteral("LoadCategories"));
    trap(1, [&] {
        dao::QueryDef q = gDB.QueryDefs(QStringLiteral("qryCategories"));
        q.Parameters(QStringLiteral("Site")).setValue(gsCurrentSite);
        dao::Recordset rs = q.OpenRecordset(dao::dbOpenDynaset);
        comboCategory->AddItem(QString());
        // The blank entry carries 0 as its ID, so choosing it stores CategoryID 0 and a stored 0
        // selects it again.
        comboCategory->setItemData(comboCategory->NewIndex(), 0);
        // MoveFirst on an empty recordset is an error in DAO, so a site without categories must
        // skip the loop and keep just the blank entry.
        if (rs.RecordCount() > 0)
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
                comboCategory->AddItem(vb::NzText(rs.value(QStringLiteral("Category"))));
                // The ID goes with the entry because a category's position in the list says
                // nothing about its record; Display and writeRecord both work by this ID.
                comboCategory->setItemData(comboCategory->NewIndex(), vb::CLng(rs.value(QStringLiteral("ID"))));
            }
        rs.Close();
        q.Close();
    });
}

// Copies the current record of rsLinks into the controls. The caller must have positioned the
// recordset first.
void frmLinks::Display()
{
    core::Trap trap(kForm, QStringLiteral("Display"));
    Filling filling(*this);
    auto text = [&](const char *field) { return vb::NzText(rsLinks.value(QString::fromLatin1(field))); };
    // A null field counts as 0, which suits the list positions and the results code; CLng is
    // called on real values only.
    auto number = [&](const char *field) {
        const vb::Variant v = rsLinks.value(QString::fromLatin1(field));
        return vb::IsNull(v) ? 0 : vb::CLng(v);
    };
    trap(1, [&] { setKeyText(QString::number(vb::CLng(rsLinks.value(QStringLiteral("ID"))))); });
    trap(2, [&] { txtTitle->setText(text("Title")); });
    trap(3, [&] { txtDescription->setText(text("Description")); });
    trap(4, [&] { txtHomePage->setText(text("HomePage")); });
    trap(5, [&] { txtIPAddress->setText(text("IPAddress")); });
    trap(6, [&] { txtLinkPage->setText(text("LinkPage")); });
    trap(7, [&] { txtImageFile->setText(text("ImageFile")); });
    trap(8, [&] { txtFullName->setText(text("FullName")); });
    trap(9, [&] { txtEmail->setText(text("Email")); });
    trap(10, [&] { txtOffers->setText(QString::number(number("Offers"))); });
    trap(11, [&] {
        txtLastResults->setText(resultsText(number("Results")));
    });
    trap(12, [&] {
        const vb::Variant when = rsLinks.value(QStringLiteral("LastSuccessfulTest"));
        lblLastSuccessfulTest->setText(vb::IsNull(when) ? QString()
                                                        : vb::FormatDate(vb::CDate(when), QStringLiteral("Long Date")));
    });
    trap(13, [&] {
        // The raw value is kept beside the check box because the box can hold just on or off.
        // writeRecord needs the original to put it back unchanged.
        m_shownEmailQueue = rsLinks.value(QStringLiteral("EmailQueue"));
        m_shownQueued = !vb::IsNull(m_shownEmailQueue) && vb::CLng(m_shownEmailQueue) != 0;
        Queue[0]->setValue(m_shownQueued ? 1 : 0);
    });
    trap(14, [&] {
        const vb::Variant v = rsLinks.value(QStringLiteral("TestQueue"));
        Queue[1]->setValue(!vb::IsNull(v) && vb::CBool(v) ? 1 : 0);
    });
    trap(15, [&] { txtComments->setText(text("Comments")); });
    trap(16, [&] {
        // Clears the choice first, so a null CategoryID, or one with no entry in the list, ends
        // with nothing selected instead of the previous record's category.
        comboCategory->setListIndex(-1);
        const vb::Variant v = rsLinks.value(QStringLiteral("CategoryID"));
        // Leaves this step only; the message and status below are still set.
        if (vb::IsNull(v))
            return;
        const qint32 id = vb::CLng(v);
        for (int i = 0; i < comboCategory->ListCount(); ++i)
            if (comboCategory->ItemData(i) == id) {
                comboCategory->setListIndex(i);
                break;
            }
    });
    trap(17, [&] { comboNextEmail->setListIndex(int(number("Message"))); });
    trap(18, [&] { comboStatus->setListIndex(int(number("Status"))); });
    if (trap.leaving())
        return;
    trap(19, [&] {
        setRecordCaption(txtTitle->Text());
        // Comes last, because filling the controls above can raise the same change signals as
        // typing. Reset any earlier, the flag could be set again and an untouched record would
        // count as changed.
        bChanged = false;
        bNewRecord = false;
        UpdateApplyButton();
    });
}

// Prepares the sheet for a link that has no record yet. The key text set here marks it as new
// until it is stored.
void frmLinks::ClearForNew()
{
    core::Trap trap = core::Trap::quiet();
    Filling filling(*this);
    trap(1, [&] {
        bNewRecord = true;
        setKeyText(NewLinkIDText());
    });
    trap(2, [&] {
        for (vb::LineBox *b : {txtTitle, txtHomePage, txtIPAddress, txtLinkPage, txtImageFile, txtFullName, txtEmail})
            b->setText(QString());
        txtDescription->setText(QString());
        txtOffers->setText(QStringLiteral("0"));
        txtComments->setText(QString());
        lblLastSuccessfulTest->setText(QString());
        comboCategory->setListIndex(-1);
        // Selects by position, so lsOffer has to be the place of that status in the list filled by
        // Form_Load.
        comboStatus->setListIndex(lsOffer);
        // Null tells writeRecord that there is no earlier value to preserve, so a new link gets
        // eqQueued or eqNotQueued according to the check box.
        m_shownEmailQueue = vb::Null();
        m_shownQueued = false;
    });
    trap(3, [&] {
        // A new link counts as changed from the start, although the user has typed nothing yet.
        bChanged = true;
        UpdateApplyButton();
    });
}

// Runs the checks in order and stops at the first that fails, so the user gets one message at a
// time. A return inside a step leaves only the lambda, which is why fail records the outcome in ok
// and the method tests it after each step.
bool frmLinks::ValidateInput()
{
    bool ok = true;
    core::Trap trap = core::Trap::quiet();
    auto fail = [&](const QString &text) {
        vb::MsgBox(text, vb::vbExclamation);
        ok = false;
    };
    trap(1, [&] {
        if (txtTitle->Text().isEmpty() || txtHomePage->Text().isEmpty())
            fail(requiredFieldsText(requiredFields()));
    });
    if (!ok)
        return false;
    trap(2, [&] {
        // The address is optional, so an empty box passes and the format is checked only when
        // something was typed.
        if (!txtEmail->Text().isEmpty() && !IsValidEmail(txtEmail->Text()))
            fail(QStringLiteral("The e-mail address is improperly formatted.  (Example: webmaster@partner.com)"));
    });
    if (!ok)
        return false;
    trap(3, [&] {
        // No test for empty is needed here: the first check has already refused an empty home
        // page.
        if (!HasURLScheme(txtHomePage->Text()))
            fail(QStringLiteral("The Home Page URL is improperly formatted.  (Example: http://www.partner.com/)"));
    });
    if (!ok)
        return false;
    trap(4, [&] {
        if (!txtLinkPage->Text().isEmpty() && !HasURLScheme(txtLinkPage->Text()))
            fail(QStringLiteral(
                "The Link Page URL is improperly formatted.  (Example: http://www.partner.com/links.htm)"));
    });
    if (!ok)
        return false;
    trap(5, [&] {
        // Both kinds of slash are refused: images/mybanner.gif fails, mybanner.gif passes, and so
        // does an empty box.
        if (txtImageFile->Text().contains(QLatin1Char('\\')) || txtImageFile->Text().contains(QLatin1Char('/')))
            fail(QStringLiteral(
                "The Image file appears to contain a path.  Specify only the file name.  (Example: mybanner.gif)"));
    });
    return ok;
}

// Sets field values only. It neither starts an edit nor updates the record, so rs must be ready to
// take values when it arrives and the caller has to store it. Offers, Results and
// LastSuccessfulTest are shown or carried by the sheet but not written, so a save does not
// overwrite them.
void frmLinks::writeRecord(dao::Recordset &rs, core::Trap &trap)
{
    auto put = [&](int step, const char *field, const QString &text) {
        trap(step, [&] { rs.setValue(QString::fromLatin1(field), text); });
    };
    put(3, "SiteName", gsCurrentSite);
    put(4, "Title", txtTitle->Text());
    put(5, "Description", txtDescription->Text());
    put(6, "HomePage", txtHomePage->Text());
    put(7, "IPAddress", txtIPAddress->Text());
    put(8, "LinkPage", txtLinkPage->Text());
    put(9, "ImageFile", txtImageFile->Text());
    put(10, "FullName", txtFullName->Text());
    put(11, "Email", txtEmail->Text());
    trap(12, [&] {
        const bool queued = Queue[0]->Value() == 1;
        // If the check box still says what it said when the record was shown, the original number
        // goes back. A stored 2, for example, shows as checked; writing eqQueued for it could
        // replace the 2 although the user changed nothing. A changed box or a null original takes
        // the plain queued or not queued value.
        if (queued == m_shownQueued && !vb::IsNull(m_shownEmailQueue))
            rs.setValue(QStringLiteral("EmailQueue"), vb::CInt(m_shownEmailQueue));
        else
            rs.setValue(QStringLiteral("EmailQueue"), qint16(queued ? eqQueued : eqNotQueued));
    });
    trap(13, [&] { rs.setValue(QStringLiteral("TestQueue"), Queue[1]->Value() == 1); });
    trap(14, [&] {
        // With nothing selected the field is left alone. A stored 7 that has no entry in the list
        // therefore survives a save, while the blank entry does write its 0.
        if (comboCategory->ListIndex() >= 0)
            rs.setValue(QStringLiteral("CategoryID"), comboCategory->ItemData(comboCategory->ListIndex()));
    });
    trap(15, [&] { rs.setValue(QStringLiteral("Message"), qint16(comboNextEmail->ListIndex())); });
    // With no status selected ListIndex is -1; qMax turns that into 0, so no negative status
    // reaches the table.
    trap(16, [&] { rs.setValue(QStringLiteral("Status"), qint16(qMax(0, comboStatus->ListIndex()))); });
    put(17, "Comments", txtComments->Text());
}

void frmLinks::recordStored(dao::Recordset &rs, core::Trap &trap)
{
    // The current link follows the sheet only once the link is stored; the
    // key box keeps "-1" for a new link, which is how its record class knows
    // a new link from a move.
    trap(91, [&] {
        // The sheet may stay open after a save. The next one must compare the check box with what
        // was stored now, not with what was first displayed.
        m_shownEmailQueue = rs.value(QStringLiteral("EmailQueue"));
        m_shownQueued = !vb::IsNull(m_shownEmailQueue) && vb::CLng(m_shownEmailQueue) != 0;
    });
    // Read from the record because a new link gets its ID from the database, not from the sheet.
    trap(92, [&] { glCurrentLinkID = vb::CLng(rs.value(QStringLiteral("ID"))); });
}

void frmLinks::PreviewURL_Click(int index)
{
    // Takes the text from the box, so an address can be tried before it is saved.
    core::ignoreErrors([&] { OpenWebBrowser(index == 0 ? txtHomePage->Text() : txtLinkPage->Text()); });
}

// Appends a line such as "Entry;  <long date> - <medium time>:  " below the existing comments and
// puts the cursor behind it, ready for typing. The first entry gets no line break in front.
void frmLinks::DateTimeStamp_Click()
{
    core::ignoreErrors([&] {
        txtComments->setFocus();
        const QString old = txtComments->Text();
        // The clock is read once, so date and time belong to the same moment even around midnight.
        const QDateTime now = QDateTime::currentDateTime();
        txtComments->setText(old + (old.isEmpty() ? QString() : crlf) + QStringLiteral("Entry;  ")
            + vb::FormatDate(now, QStringLiteral("Long Date")) + QStringLiteral(" - ")
            + vb::FormatDate(now, QStringLiteral("Medium Time")) + QStringLiteral(":  "));
        txtComments->moveCursor(QTextCursor::End);
    });
}

// Ignores the tab it is given and asks for the current one. The two groups of the General tab are
// enabled only while that tab is in front; the next e-mail list lies outside both and is not
// affected.
void frmLinks::SSTab1_Click(int)
{
    core::ignoreErrors([&] {
        const bool general = SSTab1->currentIndex() == 0;
        Frame1[0]->setEnabled(general);
        Frame1[1]->setEnabled(general);
    });
}

// The sheet is created without a parent, so no other widget deletes it along with itself; its
// lifetime is up to the code that receives it.
PropertySheet *LinkSheetFactory::createSheet() { return new frmLinks; }
