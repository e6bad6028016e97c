#pragma once

#include "core/clsDAO.h"
#include "platform/dao/Dao.h"
#include "platform/runtime/Variant.h"
#include "records/PropertySheet.h"
#include "records/SheetFactory.h"

#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
namespace vb {
class CheckBox;
class ComboBox;
class LineBox;
class TextBox;
} // namespace vb

// The link property sheet: one partner link of the current site, new or
// stored, stepping through the links the main window's status tab shows.
// glCurrentLinkID says what to show (-1 for a new link); every save puts
// the saved link's ID there.
class frmLinks : public PropertySheet {
    Q_OBJECT
public:
    explicit frmLinks(QWidget *parent = nullptr);
    ~frmLinks() override;

    QTabWidget *SSTab1;
    std::array<QGroupBox *, 2> Frame1{};
    vb::LineBox *txtTitle;
    vb::TextBox *txtDescription;
    vb::LineBox *txtHomePage;
    vb::LineBox *txtIPAddress;
    vb::LineBox *txtLinkPage;
    vb::LineBox *txtImageFile;
    vb::ComboBox *comboCategory;
    vb::LineBox *txtFullName;
    vb::LineBox *txtEmail;
    vb::TextBox *txtLastResults;
    QLabel *lblLastSuccessfulTest;
    vb::ComboBox *comboNextEmail;
    QPushButton *DateTimeStamp;
    vb::TextBox *txtComments;
    std::array<QToolButton *, 2> PreviewURL{};
    // Carried through display and save, never shown.
    vb::LineBox *txtOffers;
    vb::ComboBox *comboStatus;
    std::array<vb::CheckBox *, 2> Queue{};

    // Numbered failure lines of a test's result code.
    static QString ShowResults(qint16 code);
    // What the sheet shows of a stored result code.
    static QString resultsText(qint32 code);
    static QString notFoundText();
    static QStringList requiredFields();

    void PreviewURL_Click(int index);
    void DateTimeStamp_Click();
    void SSTab1_Click(int previousTab);

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(bool &cancel) override;
    void Display() override;
    void ClearForNew() override;
    bool ValidateInput() override;
    void writeRecord(dao::Recordset &rs, core::Trap &trap) override;
    void recordStored(dao::Recordset &rs, core::Trap &trap) override;
    dao::Recordset *records() override { return rsLinks.isOpen() ? &rsLinks : nullptr; }

private:
    void LoadCategories();
    void openView();

    std::unique_ptr<clsDAO> objDAO;
    dao::Recordset rsLinks;
    dao::QueryDef qdfLinkList;
    // EmailQueue as the link was shown, and whether the queue box showed it
    // checked: a save writes it back unchanged unless the box was changed,
    // so a link the user set aside during a preview stays set aside.
    vb::Variant m_shownEmailQueue;
    bool m_shownQueued = false;
    int m_lastTab = 0;
};

class LinkSheetFactory : public SheetFactory {
public:
    PropertySheet *createSheet() override;
};
