/*
 * Lets the user edit the program's options, the defaults for new sites and the eight message types
 * on three tabs. The constructor builds the controls and then fills them from the global settings;
 * after that, edits end in setChanged, which raises m_changed and enables Apply. OK and Apply both
 * go through SaveOptions, which checks the entries, writes the message rows in a transaction,
 * saves the settings and commits last, so that a failure on the way can be undone. Closing with
 * m_changed still set leads to the question in Form_QueryUnload, while Cancel clears the flag
 * first and so skips it.
 */
#include "core/frmOptions.h"

#include "core/Trap.h"
#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/modPairweave.h"
#include "platform/icons/Icons.h"
#include "platform/runtime/App.h"
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/TextBox.h"
#include "platform/system/Sound.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kModule = QStringLiteral("frmOptions");
const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");
const QString kCrLf = QStringLiteral("\r\n");

// The settings keep switches as the texts Yes and No; a box value other than 1 counts as No.
QString yesNo(const vb::CheckBox *box) { return box->Value() == 1 ? kYes : kNo; }

// Callers pass 0 as the length for the sound path and the message titles; validate checks the
// titles against the size of their table field instead.
vb::LineBox *lineBox(QWidget *parent, const QString &name, int maxLength)
{
    auto *b = new vb::LineBox(parent);
    b->setObjectName(name);
    b->setMaxLength(maxLength);
    return b;
}

// Also names the field for screen readers after its caption, without the colon: "Host:" gives
// "Host". A field that needs a clearer name must be given it after this call.
QLabel *caption(QWidget *parent, const QString &text, QWidget *buddy)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    buddy->setAccessibleName(QString(text).remove(u'&').remove(u':'));
    return l;
}

vb::CheckBox *checkBox(QWidget *parent, const QString &name, const QString &text)
{
    auto *c = new vb::CheckBox(text, parent);
    c->setObjectName(name);
    c->setAccessibleName(text);
    return c;
}

// At 96 dpi 450 twips come to 30 pixels.
int px(int twips) { return vb::twipsToPixels(twips, vb::Screen::logicalDpiX()); }

} // namespace

// Each rule holds the opening words of the refusal message and the lowest and highest number
// accepted, both inclusive. The upper limit of 32767 for the ports is also the largest qint16, the
// type SaveOptions casts the mail port to.
const frmOptions::NumberRule frmOptions::kDaysRule{"The number of days between backup reminders", 0, 99};
const frmOptions::NumberRule frmOptions::kPortRuleMail{"The port of the e-mail server (SMTP)", 1, 32767};
const frmOptions::NumberRule frmOptions::kPortRuleHttp{"The port of the HTTP server", 1, 32767};

// Returns the number, or nothing when the text is not a plain whole number within the rule. For
// the days rule " 25 " gives 25, while "100", "2.5", "+5" and an empty text give nothing.
std::optional<int> frmOptions::wholeNumber(const QString &text, const NumberRule &rule)
{
    const QString t = text.trimmed();
    // Nine characters at most keep the value below the int limit: 999999999 still fits, so toInt
    // cannot overflow.
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    // isDigit also accepts digits of other scripts, hence the test for ASCII. A minus passes only
    // in first place with something after it, so "-" and "--5" fail here, while "-5" is parsed and
    // left to the range check.
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!(t.at(i).isDigit() && t.at(i).unicode() < 128) && !(i == 0 && t.at(i) == u'-' && t.size() > 1))
            return std::nullopt;
    const int n = t.toInt();
    if (n < rule.minimum || n > rule.maximum)
        return std::nullopt;
    return n;
}

// The user's text goes in by the last arg(), into a literal of its own, so a "%1" typed by the
// user is shown as it is and not taken for a place to fill.
QString frmOptions::refusal(const NumberRule &rule, const QString &text)
{
    return QString::fromLatin1(rule.what) + QStringLiteral(" must be a whole number from %1 to %2.").arg(rule.minimum).arg(rule.maximum)
        + kCrLf + kCrLf + QStringLiteral("The entry \"%1\" cannot be used.").arg(text);
}

// build() must come before Form_Load, which writes into the controls. The callback may be empty;
// SaveOptions tests it before calling.
frmOptions::frmOptions(QWidget *owner, std::function<void(bool)> setTipsMark)
    : QDialog(owner), m_setTipsMark(std::move(setTipsMark))
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Program Options"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    build();
    Form_Load();
}

frmOptions::~frmOptions() = default;

// Creates the three pages and the button row, then connects the signals and fixes the size. The
// array indexes are what the click handlers switch on: ProgramOpt 2 is the sound switch although
// it sits in another frame, and buttonOptions 0 to 3 are the bottom row, 4 and 5 the sound
// buttons.
void frmOptions::build()
{
    auto *outer = new QVBoxLayout(this);
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    outer->addWidget(SSTab1);

    // ---- General
    auto *general = new QWidget(SSTab1);
    auto *gl = new QVBoxLayout(general);
    Frame1[0] = new QGroupBox(QStringLiteral("Program Options"), general);
    Frame1[0]->setObjectName(QStringLiteral("Frame1_0"));
    auto *f0 = new QGridLayout(Frame1[0]);
    ProgramOpt[0] = checkBox(Frame1[0], QStringLiteral("ProgramOpt_0"), QStringLiteral("Prompt for backup every"));
    txtNumDays = lineBox(Frame1[0], QStringLiteral("txtNumDays"), 2);
    txtNumDays->setAlignment(Qt::AlignCenter);
    txtNumDays->setAccessibleName(QStringLiteral("Prompt for backup every, day(s)."));
    txtNumDays->setFixedWidth(px(450));
    auto *days = new QLabel(QStringLiteral("day(s)."), Frame1[0]);
    auto *daysRow = new QHBoxLayout;
    daysRow->addWidget(ProgramOpt[0]);
    daysRow->addWidget(txtNumDays);
    daysRow->addWidget(days);
    daysRow->addStretch();
    f0->addLayout(daysRow, 0, 0);
    ProgramOpt[1] = checkBox(Frame1[0], QStringLiteral("ProgramOpt_1"), QStringLiteral("Show Tips at Startup"));
    ProgramOpt[3] = checkBox(Frame1[0], QStringLiteral("ProgramOpt_3"), QStringLiteral("Confirm before permanently deleting a link."));
    ProgramOpt[4] = checkBox(Frame1[0], QStringLiteral("ProgramOpt_4"),
        QStringLiteral("Clear Results Log each time you test links or send e-mail"));
    f0->addWidget(ProgramOpt[1], 1, 0);
    f0->addWidget(ProgramOpt[3], 2, 0);
    f0->addWidget(ProgramOpt[4], 3, 0);
    gl->addWidget(Frame1[0]);

    Frame1[2] = new QGroupBox(QStringLiteral("E-mail/Test Options"), general);
    Frame1[2]->setObjectName(QStringLiteral("Frame1_2"));
    auto *f2 = new QVBoxLayout(Frame1[2]);
    ProgramOpt[2] = checkBox(Frame1[2], QStringLiteral("ProgramOpt_2"),
        QStringLiteral("Play WAV sound when tests and/or e-mail sending is complete."));
    f2->addWidget(ProgramOpt[2]);
    auto *soundRow = new QHBoxLayout;
    AudioFile[0] = lineBox(Frame1[2], QStringLiteral("AudioFile_0"), 0);
    // Read-only stops typing, not setText: the path comes from the settings or from the file
    // dialog behind button 4.
    AudioFile[0]->setReadOnly(true);
    AudioFile[0]->setAccessibleName(QStringLiteral("Sound file"));
    {
        QPalette grey = AudioFile[0]->palette();
        grey.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
        AudioFile[0]->setPalette(grey);
    }
    soundRow->addWidget(AudioFile[0], 1);
    // These two slots are filled here and slots 0 to 3 by the button row further down; the loop
    // that connects the clicks needs all six.
    for (int i : {4, 5}) {
        auto *b = new QPushButton(Frame1[2]);
        b->setObjectName(QStringLiteral("buttonOptions_%1").arg(i));
        b->setIcon(icons::icon(i == 4 ? QStringLiteral("open-file") : QStringLiteral("play-sound")));
        b->setIconSize(QSize(16, 16));
        const QString tip = i == 4 ? QStringLiteral("Choose a sound file") : QStringLiteral("Play the sound");
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoDefault(false);
        buttonOptions[size_t(i)] = b;
        soundRow->addWidget(b);
    }
    f2->addLayout(soundRow);
    Frame4 = new QGroupBox(QStringLiteral("Blind Carbon Copies  (The recipient does not see BCCs)"), Frame1[2]);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    auto *f4 = new QVBoxLayout(Frame4);
    OptBCC[0] = new QRadioButton(QStringLiteral("No BCC"), Frame4);
    OptBCC[1] = new QRadioButton(QStringLiteral("BCC all e-mail messages to your return address"), Frame4);
    for (int i : {0, 1}) {
        OptBCC[size_t(i)]->setObjectName(QStringLiteral("OptBCC_%1").arg(i));
        OptBCC[size_t(i)]->setAccessibleName(OptBCC[size_t(i)]->text());
        f4->addWidget(OptBCC[size_t(i)]);
    }
    // Checked before toggled is connected, so this does not count as a change. Form_Load then
    // selects the button that the settings ask for.
    OptBCC[0]->setChecked(true);
    f2->addWidget(Frame4);
    gl->addWidget(Frame1[2]);
    gl->addStretch();
    SSTab1->addTab(general, QStringLiteral("General"));

    // ---- Program Defaults
    auto *defaults = new QWidget(SSTab1);
    auto *dl = new QVBoxLayout(defaults);
    Frame1[1] = new QGroupBox(QStringLiteral("Default Settings for New Sites"), defaults);
    Frame1[1]->setObjectName(QStringLiteral("Frame1_1"));
    auto *f1 = new QVBoxLayout(Frame1[1]);
    auto *wm = new QHBoxLayout;
    txtFullName = lineBox(Frame1[1], QStringLiteral("txtFullName"), 50);
    wm->addWidget(caption(Frame1[1], QStringLiteral("Webmaster:"), txtFullName));
    wm->addWidget(txtFullName, 1);
    f1->addLayout(wm);

    Frame3 = new QGroupBox(QStringLiteral("E-mail Settings"), Frame1[1]);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto *f3 = new QGridLayout(Frame3);
    txtEmail = lineBox(Frame3, QStringLiteral("txtEmail"), 50);
    txtSender = lineBox(Frame3, QStringLiteral("txtSender"), 50);
    txtSignatureBlock = new vb::TextBox(Frame3);
    txtSignatureBlock->setObjectName(QStringLiteral("txtSignatureBlock"));
    txtSignatureBlock->setMaxLength(255);
    txtSignatureBlock->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field instead of putting a tab character into the signature.
    txtSignatureBlock->setTabChangesFocus(true);
    txtSignatureBlock->setFixedHeight(px(900));
    f3->addWidget(caption(Frame3, QStringLiteral("Address:"), txtEmail), 0, 0);
    f3->addWidget(txtEmail, 0, 1);
    f3->addWidget(caption(Frame3, QStringLiteral("Sender:"), txtSender), 1, 0);
    f3->addWidget(txtSender, 1, 1);
    f3->addWidget(caption(Frame3, QStringLiteral("Signature:"), txtSignatureBlock), 2, 0, Qt::AlignTop);
    f3->addWidget(txtSignatureBlock, 2, 1);
    f1->addWidget(Frame3);

    auto *servers = new QHBoxLayout;
    Frame2 = new QGroupBox(QStringLiteral("E-mail Server (SMTP)"), Frame1[1]);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto *fs = new QGridLayout(Frame2);
    txtHostName = lineBox(Frame2, QStringLiteral("txtHostName"), 75);
    txtMailPort = lineBox(Frame2, QStringLiteral("txtMailPort"), 50);
    fs->addWidget(caption(Frame2, QStringLiteral("Host:"), txtHostName), 0, 0);
    fs->addWidget(txtHostName, 0, 1);
    fs->addWidget(caption(Frame2, QStringLiteral("Port:"), txtMailPort), 1, 0);
    fs->addWidget(txtMailPort, 1, 1);
    // caption() named this field "Port", as it does the HTTP one, so both get distinct names
    // afterwards.
    txtMailPort->setAccessibleName(QStringLiteral("SMTP Port"));
    Frame5 = new QGroupBox(QStringLiteral("HTTP Server"), Frame1[1]);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    auto *fh = new QGridLayout(Frame5);
    txtProxyServer = lineBox(Frame5, QStringLiteral("txtProxyServer"), 50);
    txtHTTPPort = lineBox(Frame5, QStringLiteral("txtHTTPPort"), 50);
    fh->addWidget(caption(Frame5, QStringLiteral("Proxy:"), txtProxyServer), 0, 0);
    fh->addWidget(txtProxyServer, 0, 1);
    fh->addWidget(caption(Frame5, QStringLiteral("Port:"), txtHTTPPort), 1, 0);
    fh->addWidget(txtHTTPPort, 1, 1);
    txtHTTPPort->setAccessibleName(QStringLiteral("HTTP Port"));
    servers->addWidget(Frame2);
    servers->addWidget(Frame5);
    f1->addLayout(servers);
    dl->addWidget(Frame1[1]);
    dl->addStretch();
    SSTab1->addTab(defaults, QStringLiteral("Program Defaults"));

    // ---- Message Types
    auto *types = new QWidget(SSTab1);
    auto *tl = new QGridLayout(types);
    auto *intro = new QLabel(
        QStringLiteral("Pairweave enables you to e-mail 8 different types of messages.  The title of these message types "
                       "are displayed in various screens and picklists so that you can choose the appropriate message to "
                       "send.  Customize the titles in this screen."),
        types);
    intro->setWordWrap(true);
    tl->addWidget(intro, 0, 0, 1, 2);
    // The index is the message type number, 1 to 8, and slot 0 is left out. It serves as the grid
    // row too, since the introduction takes row 0.
    for (int i = 1; i <= 8; ++i) {
        txtMessageType[size_t(i)] = lineBox(types, QStringLiteral("txtMessageType_%1").arg(i), 0);
        txtMessageType[size_t(i)]->setAccessibleName(QStringLiteral("Message type %1").arg(i));
        chkboxOffer[size_t(i)] = checkBox(types, QStringLiteral("chkboxOffer_%1").arg(i), QStringLiteral("Offer"));
        chkboxOffer[size_t(i)]->setAccessibleName(QStringLiteral("Offer %1").arg(i));
        tl->addWidget(txtMessageType[size_t(i)], i, 0);
        tl->addWidget(chkboxOffer[size_t(i)], i, 1);
    }
    // Row 9, the first one below the eight types, takes the spare height and keeps the rows
    // together at the top.
    tl->setRowStretch(9, 1);
    SSTab1->addTab(types, QStringLiteral("Message Types"));

    // ---- the button row: Help at the left, OK, Cancel, Apply at the right
    auto *row = new QHBoxLayout;
    const char *texts[] = {"&OK", "&Cancel", "&Apply", "&Help"};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(texts[i]), this);
        b->setObjectName(QStringLiteral("buttonOptions_%1").arg(i));
        b->setAccessibleName(QString::fromLatin1(texts[i]).remove(u'&'));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a field
        // could then press one of them.
        b->setAutoDefault(false);
        buttonOptions[size_t(i)] = b;
    }
    row->addWidget(buttonOptions[3]);
    row->addStretch();
    row->addWidget(buttonOptions[0]);
    row->addWidget(buttonOptions[1]);
    row->addWidget(buttonOptions[2]);
    outer->addLayout(row);

    // ---- events
    for (int i = 0; i < 6; ++i)
        connect(buttonOptions[size_t(i)], &QPushButton::clicked, this, [this, i] { buttonOptions_Click(i); });
    // Connected after the tabs were added, because adding the first tab already emits
    // currentChanged. The starting state of the frames is therefore left to Form_Load.
    connect(SSTab1, &QTabWidget::currentChanged, this, &frmOptions::SSTab1_Click);
    for (int i = 0; i < 5; ++i)
        connect(ProgramOpt[size_t(i)], &vb::CheckBox::Click, this, [this, i] { ProgramOpt_Click(i); });
    for (QRadioButton *b : OptBCC)
        connect(b, &QRadioButton::toggled, this, [this] { setChanged(); });
    // AudioFile[0] is left out: the two places where the user can alter it, ProgramOpt_Click and
    // button 4, call setChanged themselves.
    for (vb::LineBox *b : {txtEmail, txtFullName, txtHostName, txtHTTPPort, txtMailPort, txtNumDays, txtProxyServer, txtSender})
        connect(b, &vb::LineBox::Change, this, &frmOptions::setChanged);
    connect(txtSignatureBlock, &vb::TextBox::Change, this, &frmOptions::setChanged);
    for (int i = 1; i <= 8; ++i) {
        connect(txtMessageType[size_t(i)], &vb::LineBox::Change, this, &frmOptions::setChanged);
        connect(chkboxOffer[size_t(i)], &vb::CheckBox::Click, this, &frmOptions::setChanged);
    }

    // Designed at 5670 x 5070 twips; grown where this platform's fonts need
    // more, never shrunk below it.
    const QSize designed(px(5670), px(5070));
    // The layout has to be complete here for the hint to cover it. At 96 dpi the drawn size is 378
    // x 338 pixels, so a hint of 420 x 300 gives a window of 420 x 338.
    const QSize need = sizeHint();
    setFixedSize(qMax(designed.width(), need.width()), qMax(designed.height(), need.height()));
}

// Creates the dialog, loads it and stays in the modal loop until it ends. Without an owner the
// dialog service's usual parent is used.
void frmOptions::showModal(QWidget *owner, std::function<void(bool)> setTipsMark)
{
    // The dialog may be gone when runModal returns; a QPointer turns null then, which the test
    // after the loop relies on.
    QPointer<frmOptions> dlg = new frmOptions(owner ? owner : vb::dialogParent(), std::move(setTipsMark));
    vb::Forms::Load(dlg);
    vb::dialogs().runModal(*dlg);
    // The window may still be loaded when the modal loop ended without a
    // close (a test's script, a session end); its close question runs now.
    if (dlg && vb::Forms::isLoaded(dlg) && !vb::Forms::Unload(dlg)) {
        // Kept open by its question, but there is no modal loop left to
        // keep it in: it goes without saving.
        dlg->m_changed = false;
        vb::Forms::Unload(dlg);
    }
}

// Fills the controls in numbered steps, each under the quiet trap, so that trouble with one group
// of settings need not leave the others empty. The signals are already connected, so filling may
// raise change events; the end of the method wipes out what they did to m_changed.
void frmOptions::Form_Load()
{
    core::Trap quiet = core::Trap::quiet();
    // The first tab is showing, so the frame of the second starts disabled, as SSTab1_Click would
    // leave it.
    quiet(1, [this] { Frame1[1]->setEnabled(false); });
    quiet(2, [this] {
        // While this is set ProgramOpt_Click returns at once; otherwise setting the sound switch
        // could run its handler, which also writes the path and the enabled state.
        gbLoading = true;
        const bool sound = gSettings.PlaySoundComplete == kYes;
        ProgramOpt[2]->setValue(sound ? 1 : 0);
        AudioFile[0]->setEnabled(sound);
        buttonOptions[4]->setEnabled(true);
        buttonOptions[5]->setEnabled(true);
        AudioFile[0]->setText(gSettings.SoundComplete);
        gbLoading = false;
    });
    // Cleared once more in case step 2 broke off before its own reset. Left set, it would make
    // ProgramOpt_Click ignore the user's clicks.
    gbLoading = false;
    quiet(3, [this] {
        ProgramOpt[0]->setValue(gSettings.AutoBackup == kYes ? 1 : 0);
        txtNumDays->setText(QString::number(gSettings.DaysToReminder));
        ProgramOpt[1]->setValue(gSettings.ShowTips == kYes ? 1 : 0);
        ProgramOpt[3]->setValue(gSettings.ConfirmDelete == kYes ? 1 : 0);
        ProgramOpt[4]->setValue(gSettings.ClearResultsLog == kYes ? 1 : 0);
    });
    quiet(4, [this] {
        txtFullName->setText(gSettings.DefaultWebMaster);
        txtEmail->setText(gSettings.DefaultEmail);
        txtSender->setText(gSettings.DefaultSender);
        txtSignatureBlock->setText(gSettings.DefaultSignatureBlock);
        txtHostName->setText(gSettings.DefaultHostName);
        txtMailPort->setText(QString::number(gSettings.DefaultMailPort));
        txtProxyServer->setText(gSettings.DefaultProxyServer);
        // This port is kept as text in the settings, unlike the mail port above, so it needs no
        // conversion.
        txtHTTPPort->setText(gSettings.DefaultHTTPPort);
        // Only the value 1 selects the copy to the return address; another value falls back to "No
        // BCC". Checking one radio button clears the other.
        OptBCC[gSettings.BCC == 1 ? 1 : 0]->setChecked(true);
    });
    quiet(5, [this] {
        SSTab1->setTabEnabled(2, true);
        for (size_t i = 1; i <= 8; ++i) {
            txtMessageType[i]->setText(gsMessageTypes[i]);
            chkboxOffer[i]->setValue(gbOfferTypes[i] ? 1 : 0);
        }
    });
    // Has to follow the last step that writes a control, or the dialog would open with Apply
    // enabled and ask about saving on close.
    m_changed = false;
    UpdateApplyButton();
}

// Enables just the frames of the page in front. On tab 2, the message types, all three are
// disabled, as that page has no frame among them.
void frmOptions::SSTab1_Click(int tab)
{
    Frame1[0]->setEnabled(tab == 0);
    Frame1[2]->setEnabled(tab == 0);
    Frame1[1]->setEnabled(tab == 1);
}

// Each switch marks the dialog as changed; the sound switch also drives the path field.
void frmOptions::ProgramOpt_Click(int Index)
{
    if (gbLoading)
        return;
    if (Index == 2) {
        const bool on = ProgramOpt[2]->Value() == 1;
        buttonOptions[4]->setEnabled(true);
        buttonOptions[5]->setEnabled(true);
        AudioFile[0]->setEnabled(on);
        // Switching off empties the field, and switching on again brings back the saved path
        // rather than one picked since then.
        AudioFile[0]->setText(on ? gSettings.SoundComplete : QString());
    }
    setChanged();
}

// Safe to call repeatedly: a change of radio button, for example, arrives twice, once from each
// button's toggled signal.
void frmOptions::setChanged()
{
    m_changed = true;
    UpdateApplyButton();
}

void frmOptions::UpdateApplyButton() { buttonOptions[2]->setEnabled(m_changed); }

// Stops at the first bad entry, shows its tab, explains the refusal and puts the focus there. The
// numbers are checked whatever the switches say, so an empty day count is refused even with the
// backup prompt off.
bool frmOptions::validate()
{
    struct Entry {
        vb::LineBox *box;
        const NumberRule *rule;
        int tab;
    };
    const Entry entries[] = {{txtNumDays, &kDaysRule, 0}, {txtMailPort, &kPortRuleMail, 1}, {txtHTTPPort, &kPortRuleHttp, 1}};
    for (const Entry &e : entries) {
        if (wholeNumber(e.box->Text(), *e.rule))
            continue;
        // The tab has to change before setFocus: the switch also runs SSTab1_Click, which enables
        // the frame, and a disabled field cannot take the focus.
        SSTab1->setCurrentIndex(e.tab);
        vb::MsgBox(refusal(*e.rule, e.box->Text()), vb::vbExclamation);
        e.box->setFocus();
        e.box->selectAll();
        return false;
    }
    // A title longer than its field would fail half-way through the rows.
    int size = 0;
    // If the lookup fails, size stays 0 and the loop below is skipped. With a field size of 50, a
    // title of 50 characters passes and one of 51 is refused.
    core::ignoreErrors([&] { size = gDB.TableDefs(QStringLiteral("tblMailType")).Fields(QStringLiteral("MessageType")).Size(); });
    for (size_t i = 1; i <= 8 && size > 0; ++i) {
        if (txtMessageType[i]->Text().size() <= size)
            continue;
        SSTab1->setCurrentIndex(2);
        vb::MsgBox(QStringLiteral("The title of message type %1 is longer than the %2 characters a title may have.").arg(i).arg(size),
                   vb::vbExclamation);
        txtMessageType[i]->setFocus();
        return false;
    }
    return true;
}

// Returns true once rows and settings are both stored, and false with the dialog left open for the
// user. The order is checks, rows, settings, commit; each failure after the transaction has begun
// goes through undo.
bool frmOptions::SaveOptions()
{
    bool anyOffer = false;
    for (size_t i = 1; i <= 8; ++i)
        anyOffer = anyOffer || chkboxOffer[i]->Value() == 1;
    if (!anyOffer) {
        vb::MsgBox(QStringLiteral("You must have at least one message type that is an Offer.") + kCrLf + kCrLf
                       + QStringLiteral("Select the Message Types tab and check the appropriate type") + kCrLf
                       + QStringLiteral("that will be used as the initial offer of reciprocal linking."),
                   vb::vbExclamation);
        return false;
    }
    // Nothing is written before every entry is known to be good.
    if (!validate())
        return false;

    // What the options become, kept aside until the rows are written.
    ProgramSettings next = gSettings;
    next.AutoBackup = yesNo(ProgramOpt[0]);
    // The optional can be read without a test because validate() has just accepted the same text
    // under the same rule; 0 to 99 fits a qint16.
    next.DaysToReminder = qint16(*wholeNumber(txtNumDays->Text(), kDaysRule));
    next.ShowTips = yesNo(ProgramOpt[1]);
    next.ClearResultsLog = yesNo(ProgramOpt[4]);
    next.PlaySoundComplete = yesNo(ProgramOpt[2]);
    // With the sound switched off an empty path is stored, even if a file was picked meanwhile.
    next.SoundComplete = next.PlaySoundComplete == kYes ? AudioFile[0]->Text() : QString();
    next.ConfirmDelete = yesNo(ProgramOpt[3]);
    next.BCC = OptBCC[1]->isChecked() ? 1 : 0;
    next.DefaultWebMaster = txtFullName->Text();
    next.DefaultEmail = txtEmail->Text();
    next.DefaultSender = txtSender->Text();
    next.DefaultSignatureBlock = txtSignatureBlock->Text();
    next.DefaultHostName = txtHostName->Text();
    next.DefaultMailPort = qint16(*wholeNumber(txtMailPort->Text(), kPortRuleMail));
    next.DefaultProxyServer = txtProxyServer->Text();
    // Going through the number tidies the text: an entry of "0080" is stored as "80".
    next.DefaultHTTPPort = QString::number(*wholeNumber(txtHTTPPort->Text(), kPortRuleHttp));

    core::Trap trap(kModule, QStringLiteral("SaveOptions"));
    bool inTransaction = false;
    // Takes back what has been done so far and returns false, so that callers can return its
    // result directly. Pass the old settings once gSettings has been replaced, and null before
    // that. Errors during the undoing are ignored, so a failing settings save does not keep the
    // rollback from being tried.
    const auto undo = [&](const ProgramSettings *settingsBefore) {
        if (settingsBefore) {
            gSettings = *settingsBefore;
            core::ignoreErrors([] { SaveProgramSettings(); });
        }
        if (inTransaction)
            core::ignoreErrors([] { gWorkspace.Rollback(); });
        return false;
    };

    // The eight rows in one transaction: all of them change or none.
    trap(1, [&] {
        gWorkspace.BeginTrans();
        // Set only after BeginTrans has succeeded, as undo rolls back just when a transaction is
        // open.
        inTransaction = true;
    });
    if (trap.failedStep())
        return false;
    clsDAO objDAO;
    std::optional<dao::Recordset> rs;
    trap(2, [&] { rs = objDAO.OpenTable(gDB, QStringLiteral("tblMailType")); });
    if (trap.failedStep() || !rs)
        return undo(nullptr);
    trap(3, [&] {
        // An empty table has no last record to move to, so the step ends here and the settings are
        // still saved.
        if (rs->RecordCount() == 0)
            return;
        // A DAO record count may cover only the records visited so far; going to the last one
        // makes it complete before the loop depends on it.
        rs->MoveLast();
        // Row positions count from 0, so type 1 is at position 0. With five rows the loop ends
        // after type 5, and rows beyond the eighth are not touched.
        for (int i = 1; i <= 8 && i <= rs->RecordCount(); ++i) {
            rs->setAbsolutePosition(i - 1);
            rs->Edit();
            const QString title = txtMessageType[size_t(i)]->Text();
            // A title that is empty or all spaces becomes "User Defined"; other titles are stored
            // as typed, outer spaces included.
            rs->setValue(QStringLiteral("MessageType"), title.trimmed().isEmpty() ? QStringLiteral("User Defined") : title);
            rs->setValue(QStringLiteral("Offer"), chkboxOffer[size_t(i)]->Value() == 1);
            rs->Update();
        }
    });
    // Closed whether or not step 3 worked, and before the transaction is committed or rolled back.
    // The earlier return guarantees that rs holds a recordset here.
    core::ignoreErrors([&] { rs->Close(); });
    if (trap.failedStep())
        return undo(nullptr);

    // The settings next, while the rows can still be taken back.
    const ProgramSettings before = gSettings;
    // SaveProgramSettings takes no argument, so the new values must be in gSettings before it is
    // called; the copy above is what undo puts back.
    gSettings = next;
    // The sixteen names match the fields assigned to next above. An option added there needs its
    // name in this list as well.
    markSettingsSet(QStringLiteral("General"),
        {QStringLiteral("AutoBackup"), QStringLiteral("DaysToReminder"), QStringLiteral("ShowTips"),
            QStringLiteral("ClearResultsLog"), QStringLiteral("PlaySoundComplete"), QStringLiteral("SoundComplete"),
            QStringLiteral("ConfirmDelete"), QStringLiteral("BCC"), QStringLiteral("DefaultWebMaster"),
            QStringLiteral("DefaultEmail"), QStringLiteral("DefaultSender"), QStringLiteral("DefaultSignatureBlock"),
            QStringLiteral("DefaultHostName"), QStringLiteral("DefaultMailPort"), QStringLiteral("DefaultProxyServer"),
            QStringLiteral("DefaultHTTPPort")});
    // Starts as false so that a save that breaks off in the trap is treated like one that reports
    // failure.
    bool saved = false;
    trap(4, [&] { saved = SaveProgramSettings(); });
    if (!saved)
        return undo(&before);
    // The flag drops only when the commit has gone through. If it fails, undo restores and saves
    // the old settings and rolls the rows back.
    trap(5, [&] {
        gWorkspace.CommitTrans();
        inTransaction = false;
    });
    if (trap.failedStep())
        return undo(&before);

    // From here on everything is stored, so trouble in steps 6 and 7 no longer changes the result.
    trap(6, [this] {
        if (m_setTipsMark)
            m_setTipsMark(ProgramOpt[1]->Value() == 1);
    });
    // Comes after the commit, when the new rows are final.
    trap(7, [] { LoadMessageTypes(); });
    // Without this the Unload that follows OK would ask about changes that are already saved.
    m_changed = false;
    return true;
}

// One handler for all six buttons, told apart by their index. Help and the two sound actions run
// as trapped steps of their own.
void frmOptions::buttonOptions_Click(int Index)
{
    core::Trap trap(kModule, QStringLiteral("buttonOptions_Click"));
    switch (Index) {
    case 0:
        // A refused or failed save leaves the window open with the entries as they were typed.
        if (SaveOptions())
            vb::Forms::Unload(this);
        break;
    case 1:
        // Cleared first, so that Unload finds nothing to ask about and the edits are dropped.
        m_changed = false;
        if (vb::Forms::isLoaded(this))
            vb::Forms::Unload(this);
        else
            QDialog::reject();
        break;
    case 2:
        if (SaveOptions()) {
            m_changed = false;
            // SaveOptions lowers m_changed but leaves the button alone, so Apply is greyed here.
            UpdateApplyButton();
        }
        break;
    case 3:
        trap(1, [] { frmResources::instance().ShowHelpContext(110); });
        break;
    case 4:
        trap(2, [this] {
            vb::FileDialogRequest r;
            r.title = QStringLiteral("Open Sound File");
            r.filter = QStringLiteral("Sound (*.wav)|*.wav");
            r.initialDir = vb::App::Path();
            const std::optional<QString> file = vb::dialogs().openFile(r);
            // A cancelled dialog gives no file, and the present path then stays.
            if (file && !file->isEmpty()) {
                AudioFile[0]->setText(*file);
                setChanged();
            }
        });
        break;
    case 5:
        trap(3, [this] {
            // Plays what the field shows, saved or not, so a new file can be tried before applying
            // it.
            const QString path = AudioFile[0]->Text();
            if (path.isEmpty()) {
                vb::MsgBox(QStringLiteral("You must select a sound to play."), vb::vbExclamation);
            } else if (!vb::FileExists(path)) {
                vb::MsgBox(QStringLiteral("The following Sound File could not be found:") + kCrLf + path + u'.' + kCrLf + kCrLf
                               + QStringLiteral("Please update with a correct path and filename."),
                           vb::vbExclamation, QStringLiteral("Sound File Not Found"));
            } else {
                sys::PlaySound(path);
            }
        });
        break;
    default: break;
    }
}

// Yes closes only if the save succeeds: a refused entry sets cancel and keeps the window open. No
// leaves cancel as it came, and the edits are lost.
void frmOptions::Form_QueryUnload(bool &cancel, int)
{
    if (!m_changed)
        return;
    const int answer = vb::MsgBox(QStringLiteral("You have made changes without saving.  Do you wish to save them now?"),
                                  vb::vbYesNoCancel + vb::vbQuestion);
    if (answer == vb::vbYes)
        cancel = !SaveOptions();
    else if (answer == vb::vbCancel)
        cancel = true;
}

// Overrides QDialog's handling, which would hide the window without the unload question. When the
// form is no longer loaded there is nothing to unload, and the base version simply ends the
// dialog.
void frmOptions::reject()
{
    // Escape closes the window as its close box does, question included.
    if (vb::Forms::isLoaded(this))
        vb::Forms::Unload(this, vb::vbFormControlMenu);
    else
        QDialog::reject();
}
