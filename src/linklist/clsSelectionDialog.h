#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;
class frmSelectionDialog;

// A reusable pick-list: shows texts under a caption in a modal dialog over
// the owner and answers the position of the chosen entry in decimal, or the
// empty text when the user cancelled. One object serves one selection: the
// list is added to, never emptied.
class clsSelectionDialog {
public:
    clsSelectionDialog();
    ~clsSelectionDialog();
    clsSelectionDialog(const clsSelectionDialog &) = delete;
    clsSelectionDialog &operator=(const clsSelectionDialog &) = delete;

    QWidget *Parent() const { return m_parent; }
    void setParent(QWidget *owner) { m_parent = owner; }
    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);

    // DefaultItem: the position to preselect; a negative number preselects
    // the first entry, one beyond the last leaves none selected.
    QString GetSelection(const QStringList &arraySelections, long DefaultItem);

    frmSelectionDialog *dialog() const { return m_dialog.data(); }

private:
    QPointer<frmSelectionDialog> m_dialog;
    QPointer<QWidget> m_parent;
    QString m_caption;
};
