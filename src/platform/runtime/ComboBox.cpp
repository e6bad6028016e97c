/*
 * Wraps Qt's combo box and check box in the runtime's interface, forwarding Qt's change signals as
 * Click and Change. The wrappers keep no selection or check state of their own, just the index of
 * the newest item.
 */
#include "platform/runtime/ComboBox.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace vb {

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, &ComboBox::Click);
    connect(this, &QComboBox::editTextChanged, this, &ComboBox::Change);
}

void ComboBox::AddItem(const QString &text, int index)
{
    const int before = currentIndex();
    // A negative index or one past the end appends: with 3 items, index 7 becomes 3.
    const int at = index < 0 || index > count() ? count() : index;
    {
        // QComboBox selects the first item added to an empty list; the
        // runtime's box keeps no selection, and no Click is due.
        const QSignalBlocker block(this);
        insertItem(at, text);
        if (before < 0)
            setCurrentIndex(-1);
    }
    m_newIndex = at;
}

void ComboBox::RemoveItem(int index) { removeItem(index); }

void ComboBox::Clear()
{
    clear();
    m_newIndex = -1;
}

// An index outside the list clears the selection instead of being ignored.
void ComboBox::setListIndex(int index) { setCurrentIndex(index < 0 || index >= count() ? -1 : index); }

static qint32 ItemDataOf(const QComboBox *box, int index)
{
    const QVariant v = box->itemData(index, Qt::UserRole);
    return v.isValid() ? v.toInt() : 0;
}

qint32 ComboBox::ItemData(int index) const { return ItemDataOf(this, index); }

// The base class must be named, because this class's own setItemData hides it.
void ComboBox::setItemData(int index, qint32 value) { QComboBox::setItemData(index, value, Qt::UserRole); }

CheckBox::CheckBox(QWidget *parent) : CheckBox(QString(), parent) {}

CheckBox::CheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    connect(this, &QCheckBox::stateChanged, this, &CheckBox::Click);
}

int CheckBox::Value() const
{
    switch (checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void CheckBox::setValue(int value)
{
    // Nothing here turns this off again, so after a 2 the user's clicks also pass through the grey
    // state.
    if (value == 2)
        setTristate(true);
    setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

} // namespace vb
