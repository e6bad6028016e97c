#pragma once

#include "platform/runtime/Forms.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>

class QLabel;
class QPushButton;

namespace core {
class Trap;
}
namespace dao {
class Recordset;
}
namespace vb {
class LineBox;
}

// The shape both record sheets (sites and links) share: a changed flag set
// by every edit, Apply enabled exactly while there are unsaved changes, OK
// saving before it closes, Cancel closing without a question, Prev and Next
// with a notice at either end, and the save question before unsaved changes
// are left. A sheet moves through its own recordset and keeps the key of the
// record it shows in a hidden, locked key box, which its record class reads.
//
// A sheet derives from this, names itself (the window name, which is also
// the module its errors are reported under), builds its pages into body(),
// and implements Display, ClearForNew, ValidateInput, writeRecord and
// records(). Its edit handlers call markChanged().
//
// A sheet is a modeless dialog window owned by the window that opened it
// (kept above it by the window manager, no task-bar entry of its own), and
// it stays usable while that window is disabled. Escape is Cancel.
class PropertySheet : public QDialog, public vb::FormHooks {
    Q_OBJECT
public:
    // The button array, by index.
    enum Button : int { btnOK = 0, btnNext = 1, btnPrev = 2, btnCancel = 3, btnApply = 4, btnHelp = 5 };
    enum Direction : qint16 { navNext = 1, navPrevious = 2 };

    // formName: the window name ("frmSites"); buttonArray: the name of the
    // button array ("buttonSites"); title: the caption before a record is
    // shown; keyBoxName and keyLength: the hidden key box; helpContext: the
    // sheet's help topic.
    PropertySheet(const QString &formName, const QString &buttonArray, const QString &title, const QString &keyBoxName,
        int keyLength, int helpContext, QWidget *parent = nullptr);
    ~PropertySheet() override;

    // Loads the sheet as a window owned by owner: registers it among the
    // program's windows and runs its load, which shows it (showSheet) and so
    // runs its first activation.
    void Load(QWidget *owner = nullptr);

    // The text of the hidden key box.
    QString keyText() const;
    // How many new records this sheet has stored so far.
    int recordsAdded() const { return m_recordsAdded; }

    bool isChanged() const { return bChanged; }
    bool isNewRecord() const { return bNewRecord; }

    QPushButton *button(int index) const { return m_buttons.at(size_t(index)); }
    // The handler of the button array.
    void buttons_Click(int index);

    // The close question: asks before unsaved changes are left.
    void Form_QueryUnload(bool &cancel, int unloadMode) override;
    // Escape: the Cancel button.
    void reject() override;

    // The save question and the notices at either end, as shown.
    static QString saveQuestionText();
    static QString lastRecordText();
    static QString firstRecordText();
    // The required-fields warning listing every required field of a sheet,
    // filled or not, in the order given.
    static QString requiredFieldsText(const QStringList &fields);
    // The colour of the labels of required fields.
    static QColor requiredColour();

Q_SIGNALS:
    // The key box changed, a save stored a record, or the sheet was shown or
    // hidden: what a record class waiting on the sheet looks at.
    void sheetStateChanged();

protected:
    // Runs the sheet's own load steps; it ends with showSheet().
    virtual void Form_Load() { showSheet(); }
    // Shows the record to edit or prepares a new one.
    virtual void Form_Activate() {}

    // Copies the recordset's current record into the controls.
    virtual void Display() = 0;
    // Fills the controls for a new record.
    virtual void ClearForNew() = 0;
    // Checks the controls before a save; one warning on the first failure.
    virtual bool ValidateInput() = 0;
    // Writes the controls into the record being edited or added, each field
    // as a step of the save's trap (steps 3 to 89; 90 stores the record).
    virtual void writeRecord(dao::Recordset &rs, core::Trap &trap) = 0;
    // After the record was stored (it is then the current record); steps 91
    // to 98 of the save's trap.
    virtual void recordStored(dao::Recordset &rs, core::Trap &trap) {}
    // The recordset the sheet moves through and saves into; nullptr when the
    // sheet has none open.
    virtual dao::Recordset *records() = 0;
    // The Help button: the sheet's topic through the help service.
    virtual void showHelp();

    // Saves the sheet into the record: true on success. A failed check
    // writes nothing and keeps the changed state.
    virtual bool Update();
    // Apply enabled exactly while there are unsaved changes.
    void UpdateApplyButton();
    // Moves to the next or previous record, asking first about unsaved
    // changes.
    void NavRecord(qint16 direction);

    // What every edit handler does. While the sheet fills its own controls
    // (inside a Filling scope) the mark is held back: Display and
    // ClearForNew set the flag themselves when they are done.
    void markChanged();
    bool filling() const { return m_filling > 0; }
    class Filling {
    public:
        explicit Filling(PropertySheet &sheet) : m_sheet(sheet) { ++m_sheet.m_filling; }
        ~Filling() { --m_sheet.m_filling; }
        Filling(const Filling &) = delete;
        Filling &operator=(const Filling &) = delete;

    private:
        PropertySheet &m_sheet;
    };

    // Shows the sheet, modeless, and runs its first activation.
    void showSheet();
    // The caption with the name of the record shown: title, two blanks,
    // "[", name, "]".
    void setRecordCaption(const QString &name);
    void setKeyText(const QString &text);
    // Colours a label as the label of a required field.
    static void markRequired(QLabel *label);
    // Unloads the sheet through the program's windows.
    void unloadSheet();

    // The pages go here; the buttons sit above (Prev, Next) and below it.
    QWidget *body() const { return m_body; }
    vb::LineBox *keyBox() const { return m_keyBox; }
    const QString &title() const { return m_title; }

    bool bChanged = false;
    bool bNewRecord = false;

    bool event(QEvent *e) override;

private:
    QString m_title;
    QString m_buttonArray;
    int m_helpContext = 0;
    int m_recordsAdded = 0;
    int m_filling = 0;
    std::array<QPushButton *, 6> m_buttons{};
    QWidget *m_body = nullptr;
    vb::LineBox *m_keyBox = nullptr;
};
