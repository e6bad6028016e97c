#pragma once

#include "core/clsDAO.h"
#include "platform/dao/Dao.h"
#include "records/PropertySheet.h"
#include "records/SheetFactory.h"

#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class clsMailTemplate;
namespace vb {
class CheckBox;
class ComboBox;
class LineBox;
class TextBox;
} // namespace vb

// The site property sheet: one of the user's own sites, new or stored, with
// its sender and server data, its e-mail template per message type, its
// test rules and the HTML it offers partners. gsCurrentSite says what to
// show ("*New" for a new site); every save puts the saved SiteID there.
class frmSites : public PropertySheet {
    Q_OBJECT
public:
    explicit frmSites(QWidget *parent = nullptr);
    ~frmSites() override;

    QTabWidget *SSTab1;
    QGroupBox *Frame1;
    QGroupBox *Frame5;
    QGroupBox *Frame3;
    QGroupBox *Frame4;
    QGroupBox *Frame6;

    vb::LineBox *txtSiteName;
    vb::TextBox *txtSiteDescription;
    vb::LineBox *txtHomePage;
    vb::LineBox *txtIPAddress;
    vb::LineBox *txtLinkPage;
    vb::LineBox *txtImageFile;
    vb::LineBox *txtFullName;
    vb::LineBox *txtEmail;
    vb::LineBox *txtHostName;
    vb::LineBox *txtMailPort;
    vb::LineBox *txtSender;
    vb::TextBox *txtSignatureBlock;
    vb::LineBox *txtProxyServer;
    vb::LineBox *txtHTTPPort;
    vb::TextBox *txtLinkHTML;
    vb::TextBox *txtGraphicHTML;
    vb::TextBox *txtSpecialText;
    std::array<QToolButton *, 2> PreviewURL{};

    // Index 1 to 8 by message type; 0 unused.
    std::array<QLabel *, 9> Label2{};
    std::array<vb::ComboBox *, 9> cbMailTemplate{};

    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    std::array<vb::CheckBox *, 2> chkTestRule{};
    std::array<vb::CheckBox *, 2> chkTestRule2{};
    QPushButton *Command1;

    // The texts the sheet shows, as shown.
    static QString nameInUseText();
    static QString notFoundText();
    static QString testRuleText();
    static QString linkPageQuestionText();
    static QString portText(const QString &field);
    static QStringList requiredFields();

    void chkTestRule_Click(int index);
    void chkTestRule2_Click(int index);
    void Command1_Click();
    void PreviewURL_Click(int index);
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
    dao::Recordset *records() override { return rsSites.isOpen() ? &rsSites : nullptr; }

private:
    void buildGeneralTab();
    void buildAssignmentsTab();
    void buildTestRulesTab();
    void buildHtmlTab();
    // The four groups of steps of the template assignments.
    bool loadTemplateLists();
    void displayTemplates();
    void newSiteTemplates();
    void writeTemplates(dao::Recordset &rs, core::Trap &trap);
    // Asks for a new site's name until one passes or the user gives none;
    // false when the sheet was closed.
    bool askNewSiteName();

    std::unique_ptr<clsDAO> objDAO;
    dao::Recordset rsSites;
    std::unique_ptr<clsMailTemplate> objTemplate;
    // The record shown had no port there and the box still shows the "0"
    // that stands for it: the save leaves the field Null.
    bool m_mailPortNull = false;
    bool m_httpPortNull = false;
    int m_lastTab = 0;
};

class SiteSheetFactory : public SheetFactory {
public:
    PropertySheet *createSheet() override;
};
