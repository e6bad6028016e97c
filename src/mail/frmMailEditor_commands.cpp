// The Template menu's commands: New, Open, Save, Save As and Delete.
#include "mail/frmMailEditor.h"

#include "core/modPairweave.h"
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/TextBox.h"
#include "platform/runtime/VbError.h"
#include "records/clsMailTemplate.h"

namespace {

const QString kReplace = QStringLiteral("This template name already exists.\r\nDo you want to replace it?");
const QString kPrompt = QStringLiteral("Enter a name for this new template:");

// Ignores case because the name typed in a prompt may differ in case from the list entry it
// replaces. Returns the first match, or -1; the callers pass -1 on to quietSelect and
// LastNameIndex, which then means that no entry is selected.
int indexOfName(const vb::ComboBox &box, const QString &name)
{
    for (int i = 0; i < box.ListCount(); ++i)
        if (box.List(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Selects without running the switch.
void quietSelect(vb::ComboBox &box, int index)
{
    // The flag is put back to false, not to its earlier value, so a caller that needs gbLoading to
    // stay true must set it again after this call.
    gbLoading = true;
    box.setListIndex(index);
    gbLoading = false;
}

} // namespace

bool frmMailEditor::NewTemplate()
{
    clsMailTemplate &t = store();
    // Cancel returns before anything has changed, No goes straight on to the empty template, and
    // Yes stores the old one first.
    if (t.Dirty) {
        const int answer = askChanges();
        if (answer == vb::vbCancel)
            return false;
        if (answer == vb::vbYes) {
            if (t.EditMode == u"New") {
                SaveTemplate();
            } else {
                // A template that is already stored needs no name prompt: t.Template is left
                // alone, and only the type and the two texts are refreshed from the window before
                // the update.
                t.TemplateType = typeOf(LastTypeIndex);
                t.Subject = tSubject->Text();
                t.Body = tBody->Text();
                t.Update();
            }
        }
    }
    beginNew();
    quietSelect(*TemplateName, -1);
    // With -1 here no list entry belongs to the template being edited, until SaveTemplate adds or
    // finds one.
    LastNameIndex = -1;
    dropDown(TemplateType);
    SetCommandStates();
    return true;
}

void frmMailEditor::OpenTemplate() { dropDown(TemplateName); }

bool frmMailEditor::SaveTemplate()
{
    clsMailTemplate &t = store();
    // Before anything is asked: a template always goes to a chosen type.
    const qint16 type = typeOf(LastTypeIndex);
    // Types 1 and 8 pass, 0 and 9 throw. The throw comes before the prompt and before t is given
    // new values, so the template and the list stay as they were.
    if (type < 1 || type > 8)
        throw vb::VbError(381, QStringLiteral("Invalid property array index"));
    bool stored = false;
    if (t.EditMode == u"New") {
        QString name;
        // Three ways out: an empty name gives up, an unused name goes on, and Yes to replacing
        // goes on in "Replace" mode. No asks again, with the name just typed as the suggestion.
        for (;;) {
            name = vb::InputBox(kPrompt, QStringLiteral("New E-Mail Template"), m_lastNewName);
            // Remembered before the test for empty, so giving up also clears the suggestion for
            // the next new template.
            m_lastNewName = name;
            if (name.isEmpty())
                return false;
            if (!t.FindMessage(name))
                break;
            if (vb::MsgBox(kReplace, vb::vbYesNo + vb::vbQuestion) == vb::vbYes) {
                t.EditMode = QStringLiteral("Replace");
                break;
            }
        }
        // Read before Update, so that the failure path and the list handling below do not depend
        // on what EditMode holds afterwards.
        const bool replacing = t.EditMode == u"Replace";
        t.TemplateType = type;
        t.Template = name;
        t.Subject = tSubject->Text();
        t.Body = tBody->Text();
        // The list shows the name only once the store has it.
        stored = t.Update();
        if (!stored) {
            // Back to "New", so that the next Save asks for a name again instead of replacing the
            // template without a question.
            if (replacing)
                t.EditMode = QStringLiteral("New");
            SetCommandStates();
            return false;
        }
        // A replaced template keeps its list entry and is only selected; adding it would list the
        // name twice.
        if (replacing) {
            const int i = indexOfName(*TemplateName, name);
            quietSelect(*TemplateName, i);
            LastNameIndex = i;
        } else {
            gbLoading = true;
            TemplateName->AddItem(name);
            // NewIndex tells where the box put the entry, which need not be the end of the list.
            // gbLoading covers both the adding and the selecting, since the editor already shows
            // this template.
            LastNameIndex = TemplateName->NewIndex();
            TemplateName->setListIndex(LastNameIndex);
            gbLoading = false;
        }
        // Ties the entry to its stored message. The index is -1 when the replaced name is not in
        // the list, and there is then no entry to mark.
        if (LastNameIndex >= 0)
            TemplateName->setItemData(LastNameIndex, t.MessageID);
    } else {
        t.TemplateType = type;
        if (LastNameIndex >= 0)
            t.Template = TemplateName->List(LastNameIndex);
        t.Subject = tSubject->Text();
        t.Body = tBody->Text();
        stored = t.Update();
    }
    SetCommandStates();
    return stored;
}

void frmMailEditor::SaveTemplateAs()
{
    clsMailTemplate &t = store();
    const qint16 type = typeOf(LastTypeIndex);
    if (type < 1 || type > 8)
        throw vb::VbError(381, QStringLiteral("Invalid property array index"));
    // A Save As given up leaves the template as it was, new or stored.
    const QString previousMode = t.EditMode;
    // The prompt first offers the selected name. As the same variable takes the answer, a No to
    // replacing offers the name just typed.
    QString name = TemplateName->ListIndex() >= 0 ? TemplateName->List(TemplateName->ListIndex()) : QString();
    // Set before the prompt, so each way out that stores nothing has to put previousMode back: the
    // empty name here and the failed Update below.
    t.EditMode = QStringLiteral("Copy");
    for (;;) {
        name = vb::InputBox(kPrompt, QStringLiteral("Save E-Mail Template As"), name);
        if (name.isEmpty()) {
            t.EditMode = previousMode;
            SetCommandStates();
            return;
        }
        if (!t.FindMessage(name, true))
            break;
        if (vb::MsgBox(kReplace, vb::vbYesNo + vb::vbQuestion) == vb::vbYes) {
            t.EditMode = QStringLiteral("Replace");
            t.FindMessage(name);
            break;
        }
    }
    const bool replacing = t.EditMode == u"Replace";
    t.TemplateType = type;
    t.Template = name;
    t.Subject = tSubject->Text();
    t.Body = tBody->Text();
    t.Dirty = true;
    if (!t.Update()) {
        t.EditMode = previousMode;
        SetCommandStates();
        return;
    }
    if (replacing) {
        const int i = indexOfName(*TemplateName, name);
        quietSelect(*TemplateName, i);
        LastNameIndex = i;
    } else {
        gbLoading = true;
        TemplateName->AddItem(name);
        LastNameIndex = TemplateName->NewIndex();
        TemplateName->setListIndex(LastNameIndex);
        gbLoading = false;
        TemplateName->setItemData(LastNameIndex, t.MessageID);
    }
    SetCommandStates();
}

void frmMailEditor::DeleteTemplate()
{
    QString shown = TemplateName->ListIndex() >= 0 ? TemplateName->List(TemplateName->ListIndex()) : QString();
    // Trailing spaces and case do not count: "Default  " is cut to "Default", compared as
    // "DEFAULT" and refused.
    while (shown.endsWith(u' '))
        shown.chop(1);
    if (shown.toUpper() == u"DEFAULT") {
        vb::MsgBox(QStringLiteral("You cannot delete the Default template."), vb::vbCritical);
        return;
    }
    if (vb::MsgBox(QStringLiteral("Are you sure you wish to delete this e-mail template?"), vb::vbYesNo + vb::vbQuestion)
        != vb::vbYes)
        return;
    clsMailTemplate &t = store();
    // The store goes first: if it fails, the list entry and LastNameIndex are still untouched.
    if (!t.Delete())
        return;
    const int removed = LastNameIndex;
    // Removing and deselecting run under the flag, but it must be false again before the neighbour
    // is selected below, because that selection has to load its template. Removing entry 3 selects
    // 2; removing entry 0 selects the new 0.
    gbLoading = true;
    TemplateName->RemoveItem(removed);
    TemplateName->setListIndex(-1);
    gbLoading = false;
    LastNameIndex = -1;
    if (TemplateName->ListCount() > 0) {
        // The entry before, or the new first one; selecting it loads it.
        TemplateName->setListIndex(removed > 0 ? removed - 1 : 0);
    } else {
        // Nothing left of this type: what the user types next is a new
        // template, and Save asks for its name.
        beginNew();
    }
    SetCommandStates();
}
