/*
 * Fills the list of a selection window, runs it modally and returns the text that its buttons left
 * in txtSelectionMade. The window is created with this object, but a Qt owner may delete it
 * earlier. The guarded pointer is then null, so GetSelection answers an empty text and the
 * destructor deletes nothing.
 */
#include "linklist/clsSelectionDialog.h"

#include "linklist/frmSelectionDialog.h"
#include "platform/runtime/Dialogs.h"

#include <QLineEdit>
#include <QListWidget>

clsSelectionDialog::clsSelectionDialog() : m_dialog(new frmSelectionDialog) {}

clsSelectionDialog::~clsSelectionDialog() { delete m_dialog.data(); }

void clsSelectionDialog::setCaption(const QString &caption)
{
    m_caption = caption;
    if (m_dialog)
        m_dialog->setWindowTitle(caption);
}

QString clsSelectionDialog::GetSelection(const QStringList &arraySelections, long DefaultItem)
{
    if (!m_dialog)
        return QString();
    frmSelectionDialog &dlg = *m_dialog;
    dlg.ensureLoaded();
    dlg.lstSelections->addItems(arraySelections);
    // With three entries, -1 selects row 0 and 3 selects none; an empty list selects none either.
    const long pick = DefaultItem >= 0 ? DefaultItem : 0;
    if (pick < dlg.lstSelections->count())
        dlg.lstSelections->setCurrentRow(int(pick));
    else
        dlg.lstSelections->clearSelection();
    // A top-level window that stays over its owner.
    if (dlg.parentWidget() != m_parent.data())
        dlg.setParent(m_parent.data(), dlg.windowFlags());
    vb::dialogs().runModal(dlg);
    return dlg.txtSelectionMade->text();
}
