#pragma once

#include "platform/dao/Dao.h"
#include "web/HarvestRules.h"

#include <QDialog>
#include <QPointer>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class clsHTTPEngine;

// The Link Harvest wizard: the site and page, the filters, a summary, the
// harvest, the addresses to add, and what was added. Six panels on top of
// each other, one visible; Cancel, Back and Next (later Finish) below.
class frmImportWizard : public QDialog {
    Q_OBJECT
public:
    explicit frmImportWizard(QWidget *owner = nullptr);
    ~frmImportWizard() override;

    std::array<QWidget *, 6> picFrame{};
    std::array<QLabel *, 10> Label1{};
    QComboBox *comboSiteList;
    QLineEdit *txtURL;
    QToolButton *PreviewURL;
    QLabel *Label2;
    QCheckBox *FilterBaseURL;
    QCheckBox *FilterDuplicates;
    QListWidget *LinkList;
    QPushButton *HelpButton;
    // 0 Cancel, 1 Next or Finish, 2 Back.
    std::array<QPushButton *, 3> Command1{};

    void Command1_Click(int Index);
    void HelpButton_Click();
    void PreviewURL_Click();
    // The harvest of the summary panel's Next.
    void ImportWebLinks();

    int currentPanel() const { return m_panel; }
    bool failed() const { return m_failed; }
    bool harvesting() const { return m_engine != nullptr; }
    // What the last add step stored and refused.
    const harvest::AddCounts &addCounts() const { return m_counts; }

    static constexpr int kHelpContext = 310;
    static constexpr int kWidth = 7200;  // twips, the designed outer size
    static constexpr int kHeight = 5100;

protected:
    void reject() override;
    void showEvent(QShowEvent *e) override;

private:
    void Form_Load();
    void Form_Unload();
    void buildPanels();
    void showPanel(int panel);
    void setButtons();
    void advance();
    void goBack();
    void harvestNow();
    void failTo(int panel);
    void addLinks();
    QString chosenSite() const;
    QSet<QString> knownAddresses(const QString &site) const;
    // The site's addresses a ticked one must not repeat: its links' home
    // pages while duplicates are filtered, else none.
    QSet<QString> refusedAsDuplicates() const;

    int m_panel = 0;
    bool m_failed = false;
    bool m_cancelled = false;
    bool m_unloaded = false;
    harvest::AddCounts m_counts;
    int m_titleSize = 0;
    dao::Recordset m_sites;
    dao::Recordset m_links;
    // The engine of the harvest under way, so that Cancel can end it.
    clsHTTPEngine *m_engine = nullptr;
};
