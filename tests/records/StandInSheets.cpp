/*
 * Implements two small record sheets, for sites and for links, on top of PropertySheet. Form_Load
 * obtains the table or query and shows the sheet; Form_Activate then picks the record named by
 * gsCurrentSite or glCurrentLinkID, and either Display fills the boxes or ClearForNew empties
 * them. ValidateInput, writeRecord and recordStored supply the parts of saving that differ between
 * the sheets, the last one pointing the global selection at the stored row. Database work runs in
 * numbered steps of a core::Trap.
 */
#include "StandInSheets.h"

#include "core/Trap.h"
#include "core/modPairweave.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/TextBox.h"
#include "platform/runtime/Variant.h"
#include "platform/runtime/VbError.h"
#include "records/Records.h"

#include <QFormLayout>
#include <QLabel>

namespace {

// The object name is what lets a test find the box with findChild. Adding the row gives the box a
// parent, so Qt deletes it with the sheet.
vb::LineBox *addBox(PropertySheet *sheet, QFormLayout *form, const QString &label, const QString &name, int length)
{
    auto *box = new vb::LineBox;
    box->setObjectName(name);
    box->setMaxLength(length);
    form->addRow(label, box);
    return box;
}

} // namespace

// Sites -------------------------------------------------------------------

StandInSites::StandInSites()
    : PropertySheet(QStringLiteral("frmSites"), QStringLiteral("buttonSites"), QStringLiteral("Site Properties"),
          QStringLiteral("txtSiteID"), 50, 105)
{
    auto *form = new QFormLayout(body());
    txtSiteName = addBox(this, form, QStringLiteral("Site Title:"), QStringLiteral("txtSiteName"), 75);
    txtHomePage = addBox(this, form, QStringLiteral("Home Page URL:"), QStringLiteral("txtHomePage"), 255);
    connect(txtSiteName, &vb::LineBox::Change, this, &StandInSites::markChanged);
    connect(txtHomePage, &vb::LineBox::Change, this, &StandInSites::markChanged);
}

void StandInSites::Form_Load()
{
    core::Trap trap(objectName(), QStringLiteral("Form_Load"));
    trap(1, [&] {
        auto rs = objDAO.OpenTable(gDB, QStringLiteral("tblSites"));
        // Turns a failed open into an error raised inside the step, so the trap deals with it like
        // other failures.
        if (!rs)
            vb::raise(vb::err::ObjectInvalid);
        rsSites = *rs;
    });
    // With failLoad set, the load ends here with the table open but the sheet not shown.
    if (trap.leaving() || failLoad)
        return;
    showSheet();
}

void StandInSites::Form_Activate()
{
    core::Trap trap(objectName(), QStringLiteral("Form_Activate"));
    trap(1, [&] {
        if (gsCurrentSite == NewSiteID()) {
            // Asks again until the name is free or left empty. The previous answer is offered as
            // the default, so a name already in use can be edited instead of retyped.
            for (;;) {
                const QString name = vb::InputBox(QStringLiteral("Enter a name for your new site:"),
                    QStringLiteral("New Site"), keyText());
                setKeyText(name);
                // An empty answer gives up the new site. The return leaves the lambda, so the
                // lookup after the loop is not reached.
                if (name.isEmpty()) {
                    unloadSheet();
                    return;
                }
                if (!objDAO.Search(rsSites, dao::Criterion::equals(QStringLiteral("SiteID"), name))) {
                    ClearForNew();
                    return;
                }
                vb::MsgBox(QStringLiteral("This site name is already in use.  Please enter a new site name."),
                    vb::vbExclamation);
            }
        }
        // A successful search also leaves rsSites on the row that Display reads from.
        if (objDAO.Search(rsSites, dao::Criterion::equals(QStringLiteral("SiteID"), gsCurrentSite))) {
            Display();
        } else {
            vb::MsgBox(QStringLiteral("Could not locate this record's properties."), vb::vbExclamation);
            unloadSheet();
        }
    });
}

void StandInSites::Form_Unload(bool &)
{
    // The recordset may not be open if loading failed, so an error from closing it is dropped.
    core::ignoreErrors([&] { rsSites.Close(); });
}

void StandInSites::Display()
{
    core::Trap trap(objectName(), QStringLiteral("Display"));
    Filling filling(*this);
    trap(1, [&] { setKeyText(vb::NzText(rsSites.value(QStringLiteral("SiteID")))); });
    trap(2, [&] { txtSiteName->setText(vb::NzText(rsSites.value(QStringLiteral("SiteName")))); });
    trap(3, [&] { txtHomePage->setText(vb::NzText(rsSites.value(QStringLiteral("HomePage")))); });
    // Comes after the boxes are filled, because their Change signal is tied to markChanged; a
    // record just shown must count as unchanged.
    trap(4, [&] {
        setRecordCaption(keyText());
        bChanged = false;
        bNewRecord = false;
        UpdateApplyButton();
    });
}

void StandInSites::ClearForNew()
{
    core::Trap trap = core::Trap::quiet();
    Filling filling(*this);
    trap(1, [&] {
        bNewRecord = true;
        // The key box is not cleared here: it already holds the name accepted in Form_Activate,
        // which becomes the caption.
        setRecordCaption(keyText());
        txtSiteName->setText(QString());
        txtHomePage->setText(QString());
        // A new record counts as changed from the start, even before anything is typed.
        bChanged = true;
        UpdateApplyButton();
    });
}

bool StandInSites::ValidateInput()
{
    // One empty box is enough to refuse, and the message then lists both required fields.
    if (txtSiteName->Text().isEmpty() || txtHomePage->Text().isEmpty()) {
        vb::MsgBox(siteRequiredText(), vb::vbExclamation);
        return false;
    }
    return true;
}

// Sets field values alone; the recordset and the trap belong to the caller, so the step numbers
// here share its numbering.
void StandInSites::writeRecord(dao::Recordset &rs, core::Trap &trap)
{
    trap(3, [&] { rs.setValue(QStringLiteral("SiteID"), keyText()); });
    trap(4, [&] { rs.setValue(QStringLiteral("SiteName"), txtSiteName->Text()); });
    trap(5, [&] { rs.setValue(QStringLiteral("HomePage"), txtHomePage->Text()); });
}

void StandInSites::recordStored(dao::Recordset &, core::Trap &trap)
{
    // The key may be new or edited. Without this, the next activation would look for the earlier
    // name.
    trap(91, [&] { gsCurrentSite = keyText(); });
}

// Links -------------------------------------------------------------------

StandInLinks::StandInLinks()
    : PropertySheet(QStringLiteral("frmLinks"), QStringLiteral("buttonLinks"), QStringLiteral("Link Properties"),
          QStringLiteral("txtLinkID"), 0, 102)
{
    auto *form = new QFormLayout(body());
    txtTitle = addBox(this, form, QStringLiteral("Title:"), QStringLiteral("txtTitle"), 75);
    txtHomePage = addBox(this, form, QStringLiteral("Home Page URL:"), QStringLiteral("txtHomePage"), 255);
    setKeyText(QStringLiteral("0"));
    // The caption follows the title as it changes, since a link's key is a number that says little
    // to the user.
    connect(txtTitle, &vb::LineBox::Change, this, [this] {
        setRecordCaption(txtTitle->Text());
        markChanged();
    });
    connect(txtHomePage, &vb::LineBox::Change, this, &StandInLinks::markChanged);
}

void StandInLinks::Form_Load()
{
    core::Trap trap(objectName(), QStringLiteral("Form_Load"));
    // Fetches the query without running it; its parameters are filled in Form_Activate.
    trap(1, [&] { qdfLinkList = gDB.QueryDefs(QStringLiteral("qryLinkList")); });
    if (trap.leaving())
        return;
    showSheet();
}

void StandInLinks::Form_Activate()
{
    core::Trap trap(objectName(), QStringLiteral("Form_Activate"));
    trap(1, [&] {
        // The parameters must be set before the query is opened. The status range covers all
        // statuses, so links are chosen by site alone.
        qdfLinkList.Parameters(QStringLiteral("Site")).setValue(gsCurrentSite);
        qdfLinkList.Parameters(QStringLiteral("StatusLow")).setValue(kAllStatuses.low);
        qdfLinkList.Parameters(QStringLiteral("StatusHigh")).setValue(kAllStatuses.high);
    });
    trap(2, [&] {
        dao::Recordset view = qdfLinkList.OpenRecordset();
        dao::Recordset copy = view.Clone();
        // In DAO, Sort does not reorder an open recordset but applies to one opened from it. Hence
        // the sorted clone is opened again as rsLinks, and the two helpers are closed.
        copy.setSort(QStringLiteral("Title"));
        rsLinks = copy.OpenRecordset();
        copy.Close();
        view.Close();
    });
    // Without an open rsLinks there is nothing to search below.
    if (trap.leaving())
        return;
    trap(3, [&] {
        // Tested before the search, because this value stands for a link that has no row yet.
        if (glCurrentLinkID == kNewLinkID) {
            ClearForNew();
        } else if (objDAO.Search(rsLinks, dao::Criterion::equals(QStringLiteral("ID"), glCurrentLinkID))) {
            Display();
        } else {
            vb::MsgBox(QStringLiteral("Could not locate this record's properties."), vb::vbExclamation);
            unloadSheet();
        }
    });
}

void StandInLinks::Form_Unload(bool &)
{
    // Closed in separate calls, so an error from the recordset does not keep the query from being
    // closed.
    core::ignoreErrors([&] { rsLinks.Close(); });
    core::ignoreErrors([&] { qdfLinkList.Close(); });
}

void StandInLinks::Display()
{
    core::Trap trap(objectName(), QStringLiteral("Display"));
    Filling filling(*this);
    trap(1, [&] { setKeyText(vb::CStr(rsLinks.value(QStringLiteral("ID")))); });
    trap(2, [&] { txtTitle->setText(vb::NzText(rsLinks.value(QStringLiteral("Title")))); });
    trap(3, [&] { txtHomePage->setText(vb::NzText(rsLinks.value(QStringLiteral("HomePage")))); });
    trap(4, [&] {
        setRecordCaption(txtTitle->Text());
        bChanged = false;
        bNewRecord = false;
        UpdateApplyButton();
    });
}

void StandInLinks::ClearForNew()
{
    core::Trap trap = core::Trap::quiet();
    Filling filling(*this);
    trap(1, [&] {
        bNewRecord = true;
        // The ID is not known until the row is stored, so the key box shows a fixed text
        // meanwhile.
        setKeyText(NewLinkIDText());
        txtTitle->setText(QString());
        txtHomePage->setText(QString());
        bChanged = true;
        UpdateApplyButton();
    });
}

bool StandInLinks::ValidateInput()
{
    if (txtTitle->Text().isEmpty() || txtHomePage->Text().isEmpty()) {
        vb::MsgBox(linkRequiredText(), vb::vbExclamation);
        return false;
    }
    return true;
}

void StandInLinks::writeRecord(dao::Recordset &rs, core::Trap &trap)
{
    // The SiteName column of a link takes the site's key, the value matched against SiteID in the
    // site sheet, and not its title.
    trap(3, [&] { rs.setValue(QStringLiteral("SiteName"), gsCurrentSite); });
    trap(4, [&] { rs.setValue(QStringLiteral("Title"), txtTitle->Text()); });
    trap(5, [&] { rs.setValue(QStringLiteral("HomePage"), txtHomePage->Text()); });
}

void StandInLinks::recordStored(dao::Recordset &rs, core::Trap &trap)
{
    // Expects rs to stand on the stored row. Taking its ID makes the next activation display this
    // link instead of starting another new one.
    trap(91, [&] { glCurrentLinkID = vb::CLng(rs.value(QStringLiteral("ID"))); });
}
