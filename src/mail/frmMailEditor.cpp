// The template editor's window: its lists, the changes question, the
// command states, the attachment, undo, the field-tag insertion and closing.
#include "mail/frmMailEditor.h"

#include "core/Trap.h"
#include "core/frmResources.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "mail/frmFieldTags.h"
#include "platform/icons/Icons.h"
#include "platform/printer/Printer.h"
#include "platform/runtime/VbError.h"
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/TextBox.h"
#include "records/clsMailTemplate.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <tuple>

namespace {

const QString kModule = QStringLiteral("frmMailEditor");
// What the window's frame, title and menu bar add to the client area.
constexpr int kChromeWidth = 120;
constexpr int kChromeHeight = 690;

// Falls back to the primary screen, and to 96 dpi when there is no screen at all. At 96 dpi one
// pixel is 15 twips, the scale behind the worked numbers in the layout comments below.
double dpiOf(const QWidget *w)
{
    const QScreen *s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInch() : 96.0;
}

// Works on its own copy of the caption, so the caller's text keeps its ampersands: "&Undo" gives
// "Undo". Accessible names use this, because a screen reader should not meet the mnemonic marker.
QString bare(QString caption) { return caption.remove(u'&'); }

QPushButton *pushButton(const QString &caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleName(bare(caption));
    b->setAutoDefault(false);
    return b;
}

// Follows the current editor without owning it. A QPointer turns null by itself when the window is
// destroyed, so it can't dangle.
QPointer<frmMailEditor> g_editor;

} // namespace

// ---------------------------------------------------------------- loading

void frmMailEditor::load(QWidget *owner)
{
    // Both tests are needed: closing does not delete the window, so an editor that has been
    // unloaded may still exist as an object. In that case a new editor is built and takes over
    // g_editor.
    if (g_editor && vb::Forms::isLoaded(g_editor))
        return;
    auto *w = new frmMailEditor(owner);
    g_editor = w;
    vb::Forms::Load(w);
    // Form_Load shows the window itself, in a step after the template names have been read. When
    // it reports failure, the half-built form is unloaded again here.
    if (!w->Form_Load())
        vb::Forms::Unload(w);
}

frmMailEditor *frmMailEditor::loaded()
{
    return g_editor && vb::Forms::isLoaded(g_editor) ? g_editor.data() : nullptr;
}

frmMailEditor::frmMailEditor(QWidget *parent) : QMainWindow(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmMailEditor"));
    // Closing leaves the object alive. Form_Unload is therefore the place that gives up the
    // template store and the tag window, and code that runs later must cope with both being null.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // Menus.
    menuMail[0] = menuBar()->addMenu(QStringLiteral("Template"));
    menuMail[0]->setObjectName(QStringLiteral("menuMail_0"));
    const char *templateItems[12] = {"&New Template...", "&Open Template...", "-", "&Save Template",
                                     "Save Template &As...", "-", "&Delete Template", "-", "&Print",
                                     "Print &Setup...", "-", "E&xit"};
    // The loop index is both the slot in submenuTemplate and the number that submenuTemplate_Click
    // switches on. Separators use up numbers too (2, 5, 7 and 10), so inserting or moving an entry
    // means renumbering that switch, the toolbar's forwarding calls and the slots used in
    // SetCommandStates.
    for (int i = 0; i < 12; ++i) {
        const QString caption = QString::fromLatin1(templateItems[i]);
        QAction *a = caption == u"-" ? menuMail[0]->addSeparator() : menuMail[0]->addAction(caption);
        a->setObjectName(QStringLiteral("submenuTemplate_%1").arg(i));
        if (!a->isSeparator())
            connect(a, &QAction::triggered, this, [this, i] { submenuTemplate_Click(i); });
        submenuTemplate[size_t(i)] = a;
    }
    menuMail[1] = menuBar()->addMenu(QStringLiteral("&Edit"));
    menuMail[1]->setObjectName(QStringLiteral("menuMail_1"));
    const char *editItems[5] = {"&Attach File...", "&Remove Attachment", "-", "&Undo Since Last Save",
                                "Check &Spelling..."};
    // Numbered like the Template menu, with the separator at 2: 0 attaches, 1 removes, 3 undoes, 4
    // checks spelling. The two attachment buttons and the toolbar call submenuEdit_Click with
    // these same numbers.
    for (int i = 0; i < 5; ++i) {
        const QString caption = QString::fromLatin1(editItems[i]);
        QAction *a = caption == u"-" ? menuMail[1]->addSeparator() : menuMail[1]->addAction(caption);
        a->setObjectName(QStringLiteral("submenuEdit_%1").arg(i));
        if (!a->isSeparator())
            connect(a, &QAction::triggered, this, [this, i] { submenuEdit_Click(i); });
        submenuEdit[size_t(i)] = a;
    }
    menuHelp = menuBar()->addAction(QStringLiteral("&Help"));
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    connect(menuHelp, &QAction::triggered, this, [this] { menuHelp_Click(); });

    // The toolbar, inside the strip at the top of the client area.
    Toolbar1 = new QToolBar(client);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setIconSize(QSize(16, 16));
    struct B {
        const char *tag;
        const char *tip;
        const char *icon;
    };
    // Entry 0 is a dummy so that positions run from 1 to 13. An entry without a tag becomes a
    // separator and leaves its Toolbar1Buttons slot null. SetCommandStates addresses buttons by
    // position (4 Save, 7 Undo, 8 Delete, 10 Spelling, 11 Print), so the order here must match it.
    const B buttons[14] = {{},
                           {"New", "New Template", "new-site"},
                           {"Open", "Open Template", "open-template"},
                           {},
                           {"Save", "Save Template", "save"},
                           {"SaveAs", "Save Template As", "save-as"},
                           {},
                           {"Undo", "Undo to last save", "undo"},
                           {"Delete", "Delete Template", "delete-site"},
                           {},
                           {"Spelling", "Check Spelling", "spelling"},
                           {"Print", "Print", "print"},
                           {},
                           {"Help", "Help", "help"}};
    for (int i = 1; i <= 13; ++i) {
        if (!buttons[i].tag) {
            Toolbar1->addSeparator();
            continue;
        }
        const QString tag = QString::fromLatin1(buttons[i].tag);
        QAction *a = Toolbar1->addAction(icons::icon(QString::fromLatin1(buttons[i].icon)),
                                         QString::fromLatin1(buttons[i].tip));
        a->setObjectName(QStringLiteral("Toolbar1_") + tag);
        a->setToolTip(QString::fromLatin1(buttons[i].tip));
        a->setData(tag);
        // The tag is captured by value because the connection outlives this pass of the loop. It
        // must be one of the strings that Toolbar1_ButtonClick compares, or the button does
        // nothing.
        connect(a, &QAction::triggered, this, [this, tag] { Toolbar1_ButtonClick(tag); });
        Toolbar1Buttons[size_t(i)] = a;
    }

    auto label = [client](const QString &text, const QString &name) {
        auto *l = new QLabel(text, client);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    Label1[0] = label(QStringLiteral("Template Type:"), QStringLiteral("Label1_0"));
    Label1[1] = label(QStringLiteral("Template Name:"), QStringLiteral("Label1_1"));
    Label2 = label(QStringLiteral("Subject:"), QStringLiteral("Label2"));
    TemplateType = new vb::ComboBox(client);
    TemplateType->setObjectName(QStringLiteral("TemplateType"));
    TemplateType->setAccessibleName(QStringLiteral("Template Type:"));
    TemplateName = new vb::ComboBox(client);
    TemplateName->setObjectName(QStringLiteral("TemplateName"));
    TemplateName->setAccessibleName(QStringLiteral("Template Name:"));
    FieldTagButton = pushButton(QStringLiteral("Insert Field Tag"), QStringLiteral("FieldTagButton"), client);
    tSubject = new vb::LineBox(client);
    tSubject->setObjectName(QStringLiteral("tSubject"));
    tSubject->setAccessibleName(QStringLiteral("Subject:"));
    tSubject->setMaxLength(75);
    tBody = new vb::TextBox(client);
    tBody->setObjectName(QStringLiteral("tBody"));
    tBody->setAccessibleName(QStringLiteral("Body"));
    tBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tBody->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    AttachButton = pushButton(QStringLiteral("Attach File"), QStringLiteral("AttachButton"), client);
    RemoveAttachButton = pushButton(QStringLiteral("Remove File"), QStringLiteral("RemoveAttachButton"), client);
    FileAttachmentInfo = new QFrame(client);
    FileAttachmentInfo->setObjectName(QStringLiteral("FileAttachmentInfo"));
    FileAttachmentInfo->setFrameShape(QFrame::StyledPanel);
    const char *fileLabels[3] = {"Name:", "Size:", "Date:"};
    for (int i = 0; i < 3; ++i) {
        lblFileLabels[size_t(i)] = new QLabel(QString::fromLatin1(fileLabels[i]), FileAttachmentInfo);
        lblFileLabels[size_t(i)]->setObjectName(QStringLiteral("lblFileLabels_%1").arg(i));
        lblFileLabels[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblFileInfo[size_t(i)] = new QLabel(FileAttachmentInfo);
        lblFileInfo[size_t(i)]->setObjectName(QStringLiteral("lblFileInfo_%1").arg(i));
        lblFileLabels[size_t(i)]->hide();
        lblFileInfo[size_t(i)]->hide();
    }
    lblFileInfo[0]->setTextInteractionFlags(Qt::TextSelectableByMouse);

    connect(TemplateType, &vb::ComboBox::Click, this, [this] { TemplateType_Click(); });
    connect(TemplateName, &vb::ComboBox::Click, this, [this] { TemplateName_Click(); });
    connect(FieldTagButton, &QPushButton::clicked, this, [this] { FieldTagButton_Click(); });
    connect(AttachButton, &QPushButton::clicked, this, [this] { submenuEdit_Click(0); });
    connect(RemoveAttachButton, &QPushButton::clicked, this, [this] { submenuEdit_Click(1); });
    // Every change the user makes counts, typed, pasted or dropped; the
    // editor's own filling of the boxes does not.
    connect(tSubject, &vb::LineBox::Change, this, [this] { markChanged(); });
    connect(tBody, &vb::TextBox::Change, this, [this] { markChanged(); });
    // The filter lets eventFilter note the caret of either text box at the moment it loses the
    // focus, which a later tag insertion relies on.
    tSubject->installEventFilter(this);
    tBody->installEventFilter(this);

    const double dpi = dpiOf(this);
    // The kMin and kDesigned sizes are outer window sizes in twips, so the chrome is taken off to
    // get the client area. The minimum is 7830 - 120 = 7710 by 5865 - 690 = 5175 twips, which is
    // 514 by 345 pixels at 96 dpi.
    client->setMinimumSize(vb::twipsToPixels(QSize(kMinWidth - kChromeWidth, kMinHeight - kChromeHeight), dpi));
    resize(vb::twipsToPixels(QSize(kMinWidth - kChromeWidth, kDesignedHeight - kChromeHeight), dpi)
           + QSize(0, menuBar()->sizeHint().height()));
    // Wider where this platform's fonts need it.
    int labelW = 1185;
    for (QLabel *l : {Label1[0], Label1[1], Label2})
        labelW = std::max(labelW, vb::pixelsToTwips(l->sizeHint().width(), dpi));
    // Repeats the arithmetic placeControls uses for the tag button: its left edge at 6090, the
    // shift caused by wide labels, its width and a margin of 90. With labels of 1185 and a button
    // of 1485 this gives 7665, below the 7710 already set, so the window is not widened. Change
    // these numbers together with those in placeControls.
    const int needed = 6090 + std::max(0, 60 + labelW + 75 - 1320)
                       + std::max(1485, vb::pixelsToTwips(FieldTagButton->sizeHint().width(), dpi)) + 90;
    client->setMinimumWidth(std::max(client->minimumWidth(), vb::twipsToPixels(needed, dpi)));
    if (width() < client->minimumWidth())
        resize(client->minimumWidth(), height());
    placeControls();
}

frmMailEditor::~frmMailEditor() = default;

// Creates the store on first use, so callers need no null test. Code that must not bring a store
// into being, such as markChanged, SetCommandStates and Form_QueryUnload, tests objTemplate
// directly instead.
clsMailTemplate &frmMailEditor::store()
{
    if (!objTemplate)
        objTemplate = std::make_unique<clsMailTemplate>();
    return *objTemplate;
}

bool frmMailEditor::Form_Load()
{
    core::Trap trap(kModule, QStringLiteral("Form_Load"));
    bool ok = false;
    trap(1, [&] { setWindowTitle(QStringLiteral("E-mail Templates")); });
    trap(2, [&] {
        gbLoading = true;
        // Loads the names of type 1, which is the type that the first entry of TemplateType is
        // given further down. gbLoading makes both combo boxes' click handlers return at once
        // while code fills the lists.
        ok = store().LoadMessageNames(*TemplateName, 1);
        gbLoading = false;
    });
    // Cleared a second time outside the step: if the step is left early by an error, its own reset
    // is skipped, and with the flag still on every later choice in the two lists would be ignored.
    gbLoading = false;
    if (trap.leaving() || !ok)
        return false;
    trap(3, [&] {
        // -1 stands for "no stored template shown", so picking any name afterwards, the first
        // included, counts as a switch and loads it.
        LastNameIndex = -1;
        store().NewRecord();
    });
    trap(4, [&] {
        gbLoading = true;
        // Message types are numbered from 1 but list positions from 0, so the type number is
        // stored as item data: position 0 holds 1 and position 7 holds 8. typeOf reads it back.
        for (int i = 1; i <= 8; ++i) {
            TemplateType->AddItem(gsMessageTypes[size_t(i)]);
            TemplateType->setItemData(i - 1, i);
        }
        // A template always has a type: the first one until the user picks
        // another, so a Save before that choice has somewhere to go.
        TemplateType->setListIndex(0);
        gbLoading = false;
        LastTypeIndex = 0;
    });
    gbLoading = false;
    trap(5, [&] { SetCommandStates(); });
    trap(6, [&] {
        fieldTags = new frmFieldTags(this);
        fieldTags->hide();
    });
    trap(7, [&] {
        const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
        move(screen.center() - rect().center());
        show();
    });
    trap(8, [&] {
        if (!fieldTags)
            return;
        // Runs after show(), since a window's frame geometry covers its title bar and borders only
        // once it is on screen. The tag window is centred across the editor and set 250 twips
        // below its top edge.
        const QRect f = frameGeometry();
        const int down = vb::twipsToPixels(250, dpiOf(this));
        fieldTags->move(f.left() + (f.width() - fieldTags->frameGeometry().width()) / 2, f.top() + down);
    });
    trap(9, [&] { dropDown(TemplateType); });
    return !trap.leaving();
}

// The zero timer postpones opening until control is back in the event loop. Using the box as
// context drops the call if the box is destroyed first, and the test inside avoids opening a list
// over another window that has become active.
void frmMailEditor::dropDown(vb::ComboBox *box)
{
    box->setFocus();
    // As the keystroke would: the list opens once the window has settled.
    QTimer::singleShot(0, box, [box] {
        if (box->isVisible() && box->window()->isActiveWindow())
            box->showPopup();
    });
}

// ---------------------------------------------------------------- switching

int frmMailEditor::askChanges()
{
    return vb::MsgBox(QStringLiteral("Changes have been made.  Do you wish to save them?"), vb::vbYesNoCancel + vb::vbQuestion);
}

bool frmMailEditor::saveBeforeSwitch()
{
    SaveTemplate();
    // Success is read from the Dirty flag and not from SaveTemplate's result: as long as the
    // record still counts as changed, the switch is called off.
    return !store().Dirty;
}

qint16 frmMailEditor::typeOf(int typeIndex) const { return qint16(TemplateType->ItemData(typeIndex)); }

// Filling the boxes fires their Change signals. m_filling makes markChanged ignore them, so
// showing a template does not mark it as edited. The remembered caret refers to the replaced text
// and is dropped.
void frmMailEditor::setBoxes(const QString &subject, const QString &body)
{
    m_filling = true;
    tSubject->setText(subject);
    tBody->setText(body);
    m_filling = false;
    forgetSavedCaret();
}

// The path goes into the label before GetFileInfo is called, because GetFileInfo takes the path
// from that label and not from the store.
void frmMailEditor::showTemplate()
{
    setBoxes(store().Subject, store().Body);
    lblFileInfo[0]->setText(store().AttachedFile);
    GetFileInfo();
}

// Empties the record, both boxes and the attachment display together, so that nothing of the
// previous template is left to be saved with the new one. The selections in the two lists are left
// to the caller.
void frmMailEditor::beginNew()
{
    store().NewRecord();
    setBoxes(QString(), QString());
    lblFileInfo[0]->clear();
    GetFileInfo();
}

void frmMailEditor::markChanged()
{
    if (m_filling || !objTemplate)
        return;
    objTemplate->Dirty = true;
    SetCommandStates();
}

void frmMailEditor::TemplateType_Click()
{
    const int chosen = TemplateType->ListIndex();
    // LastTypeIndex is the type whose templates are on show, while ListIndex already holds the new
    // choice. Picking the same type again does nothing, so it neither asks about changes nor
    // reloads.
    if (gbLoading || chosen == LastTypeIndex || chosen < 0)
        return;
    core::Trap trap(kModule, QStringLiteral("TemplateType_Click"));
    bool goOn = true;
    // Puts the list back on the type being shown. gbLoading is on meanwhile so that this selection
    // is not taken for another choice by the user.
    auto keepOld = [&] {
        gbLoading = true;
        TemplateType->setListIndex(LastTypeIndex);
        gbLoading = false;
        goOn = false;
    };
    trap(2, [&] {
        if (!store().Dirty)
            return;
        const int answer = askChanges();
        if (answer == vb::vbCancel)
            keepOld();
        else if (answer == vb::vbYes && !saveBeforeSwitch())
            keepOld(); // nothing stored: the text stays where the user sees it
    });
    gbLoading = false;
    if (goOn && !trap.leaving()) {
        bool ok = false;
        trap(3, [&] {
            gbLoading = true;
            TemplateName->Clear();
            gbLoading = false;
            ok = store().LoadMessageNames(*TemplateName, typeOf(chosen));
        });
        gbLoading = false;
        if (trap.leaving() || !ok)
            return;
        trap(4, [&] {
            LastTypeIndex = chosen;
            // Must come before the selection of entry 0 below, which relies on TemplateName_Click
            // to load the template. If the previous template was also at position 0 and
            // LastNameIndex still said so, that handler would see no change and the old text would
            // stay on screen.
            LastNameIndex = -1;
            if (TemplateName->ListCount() > 0) {
                TemplateName->setListIndex(0);
            } else {
                // This type has no templates yet, so the user starts on an empty one with the
                // cursor in the subject.
                beginNew();
                tSubject->setFocus();
            }
        });
    }
    if (!trap.leaving())
        SetCommandStates();
}

void frmMailEditor::TemplateName_Click()
{
    const int chosen = TemplateName->ListIndex();
    // Also turns away a list with nothing selected, where ListIndex is -1 and there is no item
    // data to look up.
    if (gbLoading || chosen == LastNameIndex || chosen < 0)
        return;
    core::Trap trap(kModule, QStringLiteral("TemplateName_Click"));
    bool goOn = true;
    auto select = [&](int index) {
        gbLoading = true;
        TemplateName->setListIndex(index);
        gbLoading = false;
    };
    trap(2, [&] {
        if (!store().Dirty)
            return;
        const int answer = askChanges();
        if (answer == vb::vbCancel) {
            // Goes back to the template still on screen. LastNameIndex may be -1, which leaves no
            // name selected, as fits a template that was new.
            select(LastNameIndex);
            goOn = false;
        } else if (answer == vb::vbYes) {
            if (saveBeforeSwitch()) {
                // Selects the user's choice once more, whatever entry the save left selected, so
                // that the list agrees with the message loaded below.
                select(chosen);
            } else {
                select(LastNameIndex);
                goOn = false;
            }
        }
    });
    gbLoading = false;
    if (goOn && !trap.leaving()) {
        bool found = false;
        // The item data of a name is the key by which the store finds the message. LastNameIndex
        // moves on only after the message has been read and shown, so it keeps describing the text
        // in the boxes.
        trap(3, [&] { found = store().GetMessage(TemplateName->ItemData(chosen)); });
        if (trap.leaving() || !found)
            return;
        trap(4, [&] {
            showTemplate();
            LastNameIndex = chosen;
        });
    }
    if (!trap.leaving())
        SetCommandStates();
}

// ---------------------------------------------------------------- states

void frmMailEditor::SetCommandStates()
{
    // Save and Undo need a change, Delete needs a stored template without pending changes, and
    // Spelling and Print need either one. A new template with some text typed has selected false
    // and changed true: Save, Undo, Spelling and Print are on and Delete is off.
    core::ignoreErrors([&] {
        const bool selected = TemplateName->ListIndex() >= 0;
        const bool changed = objTemplate && objTemplate->Dirty;
        auto set = [](QAction *a, bool on) {
            if (a)
                a->setEnabled(on);
        };
        set(Toolbar1Buttons[4], changed);
        set(submenuTemplate[3], changed);
        set(Toolbar1Buttons[7], changed);
        set(submenuEdit[3], changed);
        set(Toolbar1Buttons[8], selected && !changed);
        set(submenuTemplate[6], selected && !changed);
        set(Toolbar1Buttons[10], selected || changed);
        set(submenuEdit[4], selected || changed);
        set(Toolbar1Buttons[11], selected || changed);
        set(submenuTemplate[8], selected || changed);
        // Goes by the path in the record and not by the label, so a handler has to update the
        // store before it calls this.
        RemoveAttachButton->setEnabled(objTemplate && !objTemplate->AttachedFile.isEmpty());
    });
}

// ---------------------------------------------------------------- menus

void frmMailEditor::submenuTemplate_Click(int Index)
{
    // Toolbar buttons arrive here as well, so a command behaves the same from either place. The
    // states are refreshed once at the end, except after a cancelled New and after Exit, which
    // clear the states flag.
    core::Trap trap(kModule, QStringLiteral("submenuTemplate_Click"));
    bool states = true;
    trap(1, [&] {
        switch (Index) {
        case 0:
            // A New the user cancels leaves everything, the states too.
            states = NewTemplate();
            break;
        case 1: OpenTemplate(); break;
        case 3: SaveTemplate(); break;
        case 4: SaveTemplateAs(); break;
        case 6: DeleteTemplate(); break;
        case 8: PrintTemplate(); break;
        case 9: prn::PrinterSetup([] { frmResources::instance().ShowHelpContext(109); }); break;
        case 11:
            states = false;
            vb::Forms::Unload(this);
            break;
        default: break;
        }
    });
    // Clears the flag in case a command ended early with it still set; otherwise the lists would
    // stop responding.
    gbLoading = false;
    if (states && vb::Forms::isLoaded(this))
        SetCommandStates();
}

void frmMailEditor::submenuEdit_Click(int Index)
{
    core::Trap trap(kModule, QStringLiteral("submenuEdit_Click"));
    trap(1, [&] {
        switch (Index) {
        case 0: {
            vb::FileDialogRequest r;
            r.title = QStringLiteral("Attach File");
            r.filter = QStringLiteral("All Files (*.*)|*.*|Gif and JPEG (*.gif,*.jpg)|*.gif;*.jpg|Bitmap (*.bmp)|*.bmp|"
                                      "TIFF (*.tiff)|*.tiff|Windows Metafile (*.wmf)|*.wmf|Text File (*.txt)|*.txt");
            const std::optional<QString> chosen = vb::dialogs().openFile(r);
            // A dismissed dialog gives no value and changes nothing. A chosen path goes to the
            // label first, for GetFileInfo to read, and then to the record, which is marked
            // changed by hand because no text box fired a Change signal.
            if (chosen && !chosen->isEmpty()) {
                lblFileInfo[0]->setText(*chosen);
                GetFileInfo();
                store().AttachedFile = *chosen;
                store().Dirty = true;
            }
            break;
        }
        case 1:
            // Does nothing without an attachment, so removing twice does not mark an unchanged
            // template as edited.
            if (!lblFileInfo[0]->text().isEmpty()) {
                lblFileInfo[0]->clear();
                GetFileInfo();
                store().AttachedFile.clear();
                store().Dirty = true;
            }
            break;
        case 3:
            if (vb::MsgBox(QStringLiteral("This will Undo all changes since your last save.\r\n\r\n Do you wish to Undo all changes?"),
                           vb::vbYesNo + vb::vbQuestion)
                != vb::vbYes)
                break;
            // With a name selected, the stored message is read again and replaces what is in the
            // boxes. Without one there is no stored version to return to, so undoing means
            // starting from an empty template.
            if (TemplateName->ListIndex() >= 0) {
                if (store().GetMessage(TemplateName->ItemData(TemplateName->ListIndex())))
                    showTemplate();
            } else {
                beginNew();
                tSubject->setFocus();
            }
            break;
        case 4: CheckSpellingCommand(); break;
        default: break;
        }
    });
    if (vb::Forms::isLoaded(this))
        SetCommandStates();
}

void frmMailEditor::Toolbar1_ButtonClick(const QString &tag)
{
    // Each tag is turned into the number of the matching menu entry, so the toolbar has no logic
    // of its own. A tag that matches none of these is ignored.
    core::Trap trap(kModule, QStringLiteral("Toolbar1_ButtonClick"));
    trap(1, [&] {
        if (tag == u"Open")
            submenuTemplate_Click(1);
        else if (tag == u"New")
            submenuTemplate_Click(0);
        else if (tag == u"SaveAs")
            submenuTemplate_Click(4);
        else if (tag == u"Save")
            submenuTemplate_Click(3);
        else if (tag == u"Delete")
            submenuTemplate_Click(6);
        else if (tag == u"Print")
            submenuTemplate_Click(8);
        else if (tag == u"Undo")
            submenuEdit_Click(3);
        else if (tag == u"Spelling")
            submenuEdit_Click(4);
        else if (tag == u"Help")
            menuHelp_Click();
    });
}

void frmMailEditor::menuHelp_Click()
{
    core::ignoreErrors([] { frmResources::instance().ShowHelpContext(101); });
}

// ---------------------------------------------------------------- attachment

void frmMailEditor::GetFileInfo()
{
    core::Trap trap(kModule, QStringLiteral("GetFileInfo"));
    trap(1, [&] {
        // Hides everything first, so that each outcome below only has to show what it needs. An
        // empty path ends with the whole display hidden.
        for (int i = 0; i < 3; ++i) {
            lblFileLabels[size_t(i)]->hide();
            lblFileInfo[size_t(i)]->hide();
        }
    });
    const QString path = lblFileInfo[0]->text();
    if (path.isEmpty())
        return;
    const double dpi = dpiOf(this);
    trap(3, [&] {
        const QFileInfo fi(path);
        const QRect size = lblFileInfo[1]->geometry();
        // A folder or a hidden file takes the other branch, just like a file that does not exist,
        // and is reported as not found.
        if (fi.isFile() && !fi.isHidden()) {
            lblFileInfo[1]->setStyleSheet(QStringLiteral("color: black"));
            lblFileInfo[1]->setGeometry(size.x(), size.y(), vb::twipsToPixels(2415, dpi), size.height());
            // The size is capped before it is narrowed to 32 bits. A file of 3 GB (3221225472
            // bytes) is passed on as 2147483647, where a plain cast would turn it negative.
            lblFileInfo[1]->setText(FormatFileSize(qint32(std::min<qint64>(fi.size(), INT32_MAX))));
            // The locale is fixed so that month names and AM/PM come out in English whatever the
            // user's system is set to.
            lblFileInfo[2]->setText(QLocale(QLocale::English, QLocale::UnitedStates)
                                        .toString(fi.lastModified(), QStringLiteral("MMMM dd, yyyy h:m:s AP")));
            for (int i = 0; i < 3; ++i) {
                lblFileLabels[size_t(i)]->show();
                lblFileInfo[size_t(i)]->show();
            }
            // The date label is as wide as its text needs, so the controls are laid out again once
            // the new text is in.
            placeControls();
        } else {
            lblFileInfo[1]->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0)"));
            lblFileInfo[1]->setGeometry(size.x(), size.y(), vb::twipsToPixels(4500, dpi), size.height());
            // placeControls recognises the missing-file state by the opening words "The above" and
            // keeps the label wide for it. Rewording this message means changing that test too.
            lblFileInfo[1]->setText(QStringLiteral("The above file was not found in the location specified."));
            lblFileInfo[2]->clear();
            lblFileLabels[0]->show();
            lblFileInfo[0]->show();
            lblFileInfo[1]->show();
        }
    });
}

// ---------------------------------------------------------------- tags

bool frmMailEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == tSubject || watched == tBody)) {
        // Taken before the box drops its selection on losing the focus.
        LastTextBox = static_cast<QWidget *>(watched);
        // Recorded each time either box loses the focus, including when the user clicks the tag
        // button, so ProcessTag later knows which box was last in use and where in it the tag
        // belongs.
        std::tie(m_savedCaret, m_savedSelLength) = caretOf(LastTextBox);
        m_caretSaved = true;
    }
    // The event is only observed, not consumed; the box still handles its loss of focus as usual.
    return QMainWindow::eventFilter(watched, event);
}

// Returns the start and length of the selection, or the caret and 0 without one. The start is used
// because the cursor may sit at either end: with "bcd" selected in "abcde" the result is 1 and 3
// whichever way it was dragged. A box other than tSubject is read as the body.
std::pair<int, int> frmMailEditor::caretOf(const QWidget *box) const
{
    if (box == tSubject)
        return {tSubject->hasSelectedText() ? tSubject->selectionStart() : tSubject->cursorPosition(),
                int(tSubject->selectedText().size())};
    const QTextCursor c = tBody->textCursor();
    return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

frmMailEditor::Insertion frmMailEditor::insertTag(const QString &text, int c, int s, const QString &tag)
{
    // Spaces around the insertion point are trimmed and single ones put back. In "Dear  friend"
    // with c = 5, s = 0 and the tag "[N]", before becomes "Dear" and rest "friend", which gives
    // "Dear [N] friend". Selected text lies between the two parts and is replaced. At the start of
    // the text or after a line break no space goes in front of the tag.
    QString before = text.left(c);
    while (before.endsWith(u' '))
        before.chop(1);
    QString rest = text.mid(c + s);
    while (rest.startsWith(u' '))
        rest.remove(0, 1);
    Insertion out;
    if (c > 0 && before.endsWith(u'\n'))
        out.text = before + tag + u' ' + rest;
    else if (c > 0)
        out.text = before + u' ' + tag + u' ' + rest;
    else
        out.text = tag + u' ' + rest;
    // Counts from the original c. In the example above that is 5 + 3 + 1 = 9, just before
    // "friend". When a selection was replaced, or at the start of the text, the extra 1 is left
    // out: "Hi XX you" with c = 3 and s = 2 gives 6, right behind the tag.
    out.caret = c + int(tag.size()) + ((c > 0 && s == 0) ? 1 : 0);
    return out;
}

void frmMailEditor::FieldTagButton_Click()
{
    core::ignoreErrors([&] {
        if (!fieldTags)
            return;
        // Reset before each showing, so that closing the window without a choice is not mistaken
        // for the tag picked last time.
        fieldTags->bSelected = false;
        vb::dialogs().runModal(*fieldTags);
        fieldTags->hide();
    });
    // Called even when no tag was chosen: it then inserts nothing but still forgets the remembered
    // box and caret.
    ProcessTag();
}

void frmMailEditor::ProcessTag()
{
    core::Trap trap(kModule, QStringLiteral("ProcessTag"));
    QWidget *box = nullptr;
    int c = 0, s = 0;
    trap(1, [&] {
        // The body is the default when neither box has lost the focus since the last insertion.
        if (!LastTextBox)
            LastTextBox = tBody;
        box = LastTextBox;
    });
    trap(2, [&] {
        // The remembered position is preferred because the focus has been elsewhere since. Once
        // setBoxes has replaced the text it no longer applies, and the box is read as it stands. A
        // position above 32767, the largest signed 16-bit integer, raises error 6 before any text
        // is touched.
        std::tie(c, s) = m_caretSaved ? std::pair{m_savedCaret, m_savedSelLength} : caretOf(box);
        if (c > 32767)
            throw vb::VbError(6);
    });
    if (trap.leaving())
        return;
    trap(3, [&] {
        const QString tag = fieldTags && fieldTags->bSelected ? fieldTags->currentTag() : QString();
        if (tag.isEmpty())
            return;
        if (box == tSubject) {
            const Insertion in = insertTag(tSubject->text(), c, s, tag);
            tSubject->setText(in.text);
            tSubject->setFocus();
            tSubject->setCursorPosition(in.caret);
        } else {
            const Insertion in = insertTag(tBody->toPlainText(), c, s, tag);
            // The body is replaced without markChanged reacting to it; the record is marked
            // changed explicitly below, for both boxes alike.
            m_filling = true;
            tBody->setPlainText(in.text);
            m_filling = false;
            tBody->setFocus();
            QTextCursor cur = tBody->textCursor();
            // Trimming can leave the text shorter than the computed caret, so it is limited to the
            // end. In a body of five spaces with c = 5, the tag "[N]" gives a text of 5 characters
            // but a caret of 9.
            cur.setPosition(std::min(in.caret, int(in.text.size())));
            tBody->setTextCursor(cur);
        }
        store().Dirty = true;
        SetCommandStates();
    });
    if (trap.leaving())
        return;
    LastTextBox = nullptr;
    forgetSavedCaret();
}

// ---------------------------------------------------------------- closing and layout

void frmMailEditor::Form_QueryUnload(bool &cancel, int)
{
    core::Trap trap(kModule, QStringLiteral("Form_QueryUnload"));
    trap(1, [&] {
        // Without a store or without changes the window closes with no question. Answering No
        // falls through both tests below, so it closes and the edits are dropped.
        if (!objTemplate || !objTemplate->Dirty)
            return;
        const int answer = askChanges();
        if (answer == vb::vbCancel)
            cancel = true;
        // A Save that stored nothing (no name given) keeps the text and the
        // window, as Cancel would.
        else if (answer == vb::vbYes && !SaveTemplate())
            cancel = true;
    });
    gbLoading = false;
}

void frmMailEditor::Form_Unload(bool &)
{
    core::ignoreErrors([&] {
        delete fieldTags;
        // FieldTagButton_Click and ProcessTag test this pointer before using it, so it must not be
        // left pointing at the deleted window.
        fieldTags = nullptr;
    });
    LastTextBox = nullptr;
    forgetSavedCaret();
    // From here on markChanged and SetCommandStates find no store and treat the form as unchanged,
    // while a call to store() would create a new, empty one.
    core::ignoreErrors([&] { objTemplate.reset(); });
}

// Pure arithmetic in twips: the body takes up all extra height and the attachment row keeps its
// distance from the bottom. The minimum of 7830 by 5865 gives a body of 7665 by 2760, the file
// panel at 4425 and the buttons at 4530 and 4845. Smaller sizes are raised to the minimum first
// and give the same result.
frmMailEditor::Layout frmMailEditor::layoutFor(QSize outer)
{
    Layout l;
    l.window = QSize(std::max(outer.width(), kMinWidth), std::max(outer.height(), kMinHeight));
    const int W = l.window.width(), H = l.window.height();
    l.body = QRect(15, 1680, W - 165, H - 3105);
    l.attachInfoTop = H - 1440;
    l.attachTop = H - 1335;
    l.removeTop = H - 1020;
    return l;
}

void frmMailEditor::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    // A minimized window has no useful size, so the controls keep the places they had.
    if (!isMinimized())
        placeControls();
}

void frmMailEditor::placeControls()
{
    const double dpi = dpiOf(this);
    QWidget *client = centralWidget();
    // layoutFor expects an outer size, so the chrome is added back to the measured client area. A
    // client of 514 by 345 pixels at 96 dpi becomes 7830 by 5865 twips.
    const QSize outer(vb::pixelsToTwips(client->width(), dpi) + kChromeWidth,
                      vb::pixelsToTwips(client->height(), dpi) + kChromeHeight);
    const Layout l = layoutFor(outer);
    auto px = [dpi](int x, int y, int w, int h) { return vb::twipsToPixels(QRect(x, y, w, h), dpi); };
    // Widens a button to fit its caption but never makes it narrower than designed; the left edge
    // stays put.
    auto grow = [&](QPushButton *b, int x, int y, int w, int h) {
        w = std::max(w, vb::pixelsToTwips(b->sizeHint().width(), dpi));
        b->setGeometry(px(x, y, w, h));
    };
    const int clientW = vb::pixelsToTwips(client->width(), dpi);
    Toolbar1->setGeometry(px(45, 45, std::max(4155, clientW - 90), 360));
    // Labels whose captions need more room than designed push their boxes
    // right; nothing is cut.
    int labelW = 1185;
    for (QLabel *l : {Label1[0], Label1[1], Label2})
        labelW = std::max(labelW, vb::pixelsToTwips(l->sizeHint().width(), dpi));
    // Labels of the designed width give 60 + 1185 + 75 = 1320 and no shift. If the widest label
    // needs 1400, the boxes start at 1535 and the tag button moves right by the same 215, so it
    // keeps its distance from the name list.
    const int boxLeft = 60 + labelW + 75;
    const int shift = std::max(0, boxLeft - 1320);
    Label1[0]->setGeometry(px(60, 495, labelW, 315));
    TemplateType->setGeometry(px(boxLeft, 495, 4590, 315));
    Label1[1]->setGeometry(px(60, 855, labelW, 315));
    TemplateName->setGeometry(px(boxLeft, 855, 4590, 315));
    grow(FieldTagButton, 6090 + shift, 855, 1485, 315);
    Label2->setGeometry(px(60, 1335, labelW, 285));
    tSubject->setGeometry(px(boxLeft, 1335, std::max(3000, clientW - boxLeft - 90), 285));
    tBody->setGeometry(px(l.body.x(), l.body.y(), l.body.width(), l.body.height()));
    grow(AttachButton, 60, l.attachTop, 1275, 315);
    grow(RemoveAttachButton, 60, l.removeTop, 1275, 315);
    // Measured from the attach button's actual right edge, so that button must be placed first. At
    // its designed width the edge plus 90 stays under 1440 and the panel starts there; a wider
    // caption pushes the panel to the right.
    const int infoLeft = std::max(1440, vb::pixelsToTwips(AttachButton->geometry().right(), dpi) + 90);
    const int infoWidth = std::max(6195, clientW - infoLeft - 75);
    FileAttachmentInfo->setGeometry(px(infoLeft, l.attachInfoTop, infoWidth, 735));
    lblFileLabels[0]->setGeometry(px(60, 180, 600, 225));
    lblFileLabels[1]->setGeometry(px(60, 420, 600, 225));
    lblFileLabels[2]->setGeometry(px(3120, 420, 600, 225));
    lblFileInfo[0]->setGeometry(px(720, 180, infoWidth - 900, 225));
    // Repeats the two widths GetFileInfo sets, so that resizing the window does not cut off the
    // longer not-found message.
    const bool missing = lblFileInfo[1]->text().startsWith(u"The above");
    lblFileInfo[1]->setGeometry(px(720, 420, missing ? 4500 : 2415, 225));
    lblFileInfo[2]->setGeometry(px(3780, 420, std::max(2235, vb::pixelsToTwips(lblFileInfo[2]->sizeHint().width(), dpi)), 225));
}

QString frmMailEditor::bodyText() const { return tBody->toPlainText(); }
