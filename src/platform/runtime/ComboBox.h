#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QVariant>

namespace vb {

// A combo box as the runtime has it: it starts with no selection
// (ListIndex -1) and stays so when items are added; every item may carry a
// number (ItemData). Click() is emitted whenever ListIndex changes, by the
// user or by code; Change() when the text of an editable box is edited.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);

    // Adds an item at the end, or before index when it is 0 or more.
    void AddItem(const QString &text, int index = -1);
    void RemoveItem(int index);
    void Clear();
    int ListCount() const { return count(); }
    QString List(int index) const { return itemText(index); }
    int ListIndex() const { return currentIndex(); }
    // -1 clears the selection.
    void setListIndex(int index);
    qint32 ItemData(int index) const;
    void setItemData(int index, qint32 value);
    // The selected item's text (or the edited text of an editable box).
    QString Text() const { return currentText(); }
    // The index of the newest item added.
    int NewIndex() const { return m_newIndex; }

Q_SIGNALS:
    void Click();
    void Change();

private:
    int m_newIndex = -1;
};

// A check box whose Value is 0 unchecked, 1 checked, 2 greyed. Click() is
// emitted whenever Value changes, by the user or by code.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget *parent = nullptr);
    explicit CheckBox(const QString &text, QWidget *parent = nullptr);

    int Value() const;
    void setValue(int value);

Q_SIGNALS:
    void Click();
};

} // namespace vb
