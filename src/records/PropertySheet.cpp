/*
 * Gives record forms a common dialog: six buttons, a hidden key box and an empty body, with the
 * rules for storing, moving between records and closing. A click goes through buttons_Click to
 * Update, NavRecord, unloadSheet or showHelp; the first two rely on records, ValidateInput,
 * writeRecord, recordStored and Display for the record itself. bChanged decides whether Apply is
 * enabled and whether the user is asked to save, and bNewRecord whether Update adds a record or
 * changes the current one. sheetStateChanged tells listeners of a store, a new key text, a show or
 * a hide.
 */
#include "records/PropertySheet.h"

#include "core/frmResources.h"

#include "core/Trap.h"
#include "core/modPairweave.h"
#include "platform/runtime/VbError.h"
#include "platform/dao/Recordset.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Owner.h"
#include "platform/runtime/TextBox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An entry's position in kButtons becomes the button's number in its object name, in m_buttons and
// in the switch of buttons_Click, so the entries must stay in the order of the btn constants.
struct ButtonSpec {
    const char *caption;
    const char *toolTip;
};

// Captions by index; Next keeps its trailing blank.
constexpr std::array<ButtonSpec, 6> kButtons{{
    {"&OK", nullptr},
    {"&Next ", "Move to next record"},
    {"&Prev", "Move to previous record"},
    {"&Cancel", nullptr},
    {"&Apply", nullptr},
    {"&Help", nullptr},
}};

} // namespace

PropertySheet::PropertySheet(const QString &formName, const QString &buttonArray, const QString &title,
    const QString &keyBoxName, int keyLength, int helpContext, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_title(title), m_buttonArray(buttonArray), m_helpContext(helpContext)
{
    setObjectName(formName);
    setWindowTitle(title);

    for (int i = 0; i < int(kButtons.size()); ++i) {
        auto *b = new QPushButton(QString::fromUtf8(kButtons[size_t(i)].caption), this);
        b->setObjectName(QStringLiteral("%1_%2").arg(buttonArray).arg(i));
        if (kButtons[size_t(i)].toolTip)
            b->setToolTip(QString::fromUtf8(kButtons[size_t(i)].toolTip));
        // A push button in a QDialog is auto-default unless told otherwise, and Return in a field
        // could then click one.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { buttons_Click(i); });
        m_buttons[size_t(i)] = b;
    }

    m_keyBox = new vb::LineBox(this);
    m_keyBox->setObjectName(keyBoxName);
    m_keyBox->setMaxLength(keyLength);
    m_keyBox->setReadOnly(true);
    m_keyBox->hide();
    // textChanged also fires when the program sets the text, so setKeyText with a different key
    // announces itself; the same key again sends nothing.
    connect(m_keyBox, &QLineEdit::textChanged, this, &PropertySheet::sheetStateChanged);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("sheetBody"));

    auto *top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(m_buttons[btnPrev]);
    top->addWidget(m_buttons[btnNext]);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_buttons[btnHelp]);
    bottom->addStretch(1);
    bottom->addWidget(m_buttons[btnOK]);
    bottom->addWidget(m_buttons[btnCancel]);
    bottom->addWidget(m_buttons[btnApply]);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(m_body, 1);
    outer->addLayout(bottom);

    UpdateApplyButton();
}

PropertySheet::~PropertySheet() = default;

void PropertySheet::Load(QWidget *owner)
{
    vb::setOwner(this, owner);
    vb::Forms::Load(this);
    Form_Load();
}

QString PropertySheet::keyText() const { return m_keyBox->Text(); }

void PropertySheet::setKeyText(const QString &text) { m_keyBox->setText(text); }

QString PropertySheet::saveQuestionText()
{
    return QStringLiteral("You have made changes without saving.  Do you wish to save them now?");
}

QString PropertySheet::lastRecordText() { return QStringLiteral("This is the last record."); }

QString PropertySheet::firstRecordText() { return QStringLiteral("This is the first record."); }

QString PropertySheet::requiredFieldsText(const QStringList &fields)
{
    const QString crlf = QStringLiteral("\r\n");
    QStringList lines;
    for (const QString &f : fields)
        lines << QChar(0x00B0) + QLatin1Char(' ') + f;
    return QStringLiteral("Required information, which is shown in red on the properties screen, is missing.") + crlf
        + QStringLiteral("Please ensure that this information is provided before saving:") + crlf + crlf
        + lines.join(crlf);
}

// requiredFieldsText tells the user that the required fields are shown in red, so this colour and
// that wording must agree.
QColor PropertySheet::requiredColour() { return QColor(0x80, 0x00, 0x00); }

void PropertySheet::markRequired(QLabel *label)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, requiredColour());
    label->setPalette(p);
}

void PropertySheet::setRecordCaption(const QString &name)
{
    // Built from m_title and not from the current caption, so a second call replaces the name
    // instead of adding to it: "Links" with "Acme" gives "Links  [Acme]".
    setWindowTitle(m_title + QStringLiteral("  [") + name + QLatin1Char(']'));
}

void PropertySheet::markChanged()
{
    // Changes made while filling() is true do not count as the user's, so they neither enable
    // Apply nor lead to the save question.
    if (filling())
        return;
    bChanged = true;
    UpdateApplyButton();
}

void PropertySheet::UpdateApplyButton()
{
    core::Trap trap = core::Trap::quiet();
    trap(1, [&] { m_buttons[btnApply]->setEnabled(bChanged); });
}

void PropertySheet::showSheet()
{
    show();
    raise();
    activateWindow();
    Form_Activate();
}

void PropertySheet::unloadSheet() { vb::Forms::Unload(this, vb::vbFormCode); }

void PropertySheet::showHelp()
{
    frmResources::instance().ShowHelpContext(m_helpContext);
}

// Validates, opens an AddNew or Edit, lets writeRecord set the fields, then stores. Input that is
// not valid returns false before the recordset is touched. bChanged and bNewRecord are cleared
// only in the last step, so after an earlier failure the edits still count as unsaved.
bool PropertySheet::Update()
{
    core::Trap trap(objectName(), QStringLiteral("Update"));
    dao::Recordset *rs = nullptr;
    bool valid = false;
    bool adding = false;
    bool stored = false;

    trap(1, [&] { valid = ValidateInput(); });
    if (trap.leaving() || !valid)
        return false;
    trap(2, [&] {
        rs = records();
        if (!rs)
            vb::raise(vb::err::ObjectNotSet);
        adding = bNewRecord;
        if (adding)
            rs->AddNew();
        else
            rs->Edit();
    });
    if (!trap.leaving() && rs)
        writeRecord(*rs, trap);
    trap(90, [&] {
        if (!rs)
            vb::raise(vb::err::ObjectNotSet);
        rs->Update();
        // Set before the bookmark moves, so that a failure in that move does not make a stored
        // record count as unstored.
        stored = true;
        // The stored record becomes the current one, so that the next save
        // from this sheet changes it again instead of adding another.
        rs->setBookmark(rs->LastModified());
    });
    if (stored && adding)
        ++m_recordsAdded;
    if (!trap.leaving() && rs)
        recordStored(*rs, trap);
    if (trap.leaving()) {
        // editMode is not 0 while an AddNew or Edit is open; cancelling it lets the next attempt
        // start afresh.
        if (rs && !stored)
            core::ignoreErrors([&] {
                if (rs->editMode() != 0)
                    rs->CancelUpdate();
            });
        if (stored)
            Q_EMIT sheetStateChanged();
        return false;
    }
    trap(99, [&] {
        bNewRecord = false;
        bChanged = false;
        UpdateApplyButton();
    });
    Q_EMIT sheetStateChanged();
    return !trap.leaving();
}

void PropertySheet::NavRecord(qint16 direction)
{
    core::Trap trap(objectName(), QStringLiteral("NavRecord"));
    dao::Recordset *rs = nullptr;
    bool stop = false;

    trap(1, [&] {
        rs = records();
        stop = !rs || rs->RecordCount() == 0;
    });
    if (trap.leaving() || stop)
        return;
    trap(2, [&] {
        // The question comes before the move because Update writes to the current record. Update
        // also makes the stored record current, so the move then starts from there.
        if (!bChanged)
            return;
        switch (vb::MsgBox(saveQuestionText(), vb::vbYesNoCancel + vb::vbQuestion)) {
        case vb::vbYes:
            stop = !Update();
            break;
        case vb::vbNo:
            break; // the display that follows drops the edits
        default:
            stop = true;
            break;
        }
    });
    if (trap.leaving() || stop)
        return;
    trap(3, [&] {
        if (direction == navNext) {
            rs->MoveNext();
            // Next on the last of 3 records gives Eof with no current record; MoveLast returns to
            // the third, and stop skips Display because the record has not changed. The other
            // branch does the same with Bof and MoveFirst.
            if (rs->Eof()) {
                rs->MoveLast();
                vb::MsgBox(lastRecordText(), vb::vbInformation);
                stop = true;
            }
        } else {
            rs->MovePrevious();
            if (rs->Bof()) {
                rs->MoveFirst();
                vb::MsgBox(firstRecordText(), vb::vbInformation);
                stop = true;
            }
        }
    });
    if (trap.leaving() || stop)
        return;
    trap(4, [&] { Display(); });
}

void PropertySheet::buttons_Click(int index)
{
    core::Trap trap(objectName(), m_buttonArray + QStringLiteral("_Click"));
    trap(1, [&] {
        switch (index) {
        case btnOK:
            // With nothing changed, OK closes without storing. A successful Update has cleared
            // bChanged, so Form_QueryUnload has nothing to ask; a failed one leaves the sheet
            // open.
            if (!bChanged || Update())
                unloadSheet();
            break;
        case btnNext:
            NavRecord(navNext);
            break;
        case btnPrev:
            NavRecord(navPrevious);
            break;
        case btnCancel:
            // Cleared before unloading, so that Form_QueryUnload finds no changes and asks
            // nothing.
            bChanged = false;
            unloadSheet();
            break;
        case btnApply:
            Update();
            break;
        case btnHelp:
            showHelp();
            break;
        default:
            break;
        }
    });
}

void PropertySheet::Form_QueryUnload(bool &cancel, int unloadMode)
{
    // While the program is being ended nobody is there to answer: the
    // sheet closes without storing.
    if (gbExiting)
        return;
    core::Trap trap = core::Trap::quiet();
    trap(1, [&] {
        if (!bChanged)
            return;
        switch (vb::MsgBox(saveQuestionText(), vb::vbYesNoCancel + vb::vbQuestion)) {
        case vb::vbYes:
            // A failed save stops the closing, so the edits stay on screen. No leaves cancel
            // untouched, and the edits are dropped.
            if (!Update())
                cancel = true;
            break;
        case vb::vbNo:
            break;
        default:
            cancel = true;
            break;
        }
    });
}

// QDialog calls this for Escape, which thus acts as the Cancel button and drops the edits without
// a question.
void PropertySheet::reject() { buttons_Click(btnCancel); }

bool PropertySheet::event(QEvent *e)
{
    const bool handled = QDialog::event(e);
    if (e->type() == QEvent::Show || e->type() == QEvent::Hide)
        Q_EMIT sheetStateChanged();
    return handled;
}
