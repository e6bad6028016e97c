#pragma once

#include "core/clsDAO.h"
#include "platform/dao/Dao.h"
#include "platform/runtime/Forms.h"
#include "records/CategoryData.h"

#include <QDialog>
#include <array>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QTableView;
namespace vb {
class ComboBox;
}

// The categories editor: the user picks one of his sites and edits its link
// categories in a grid bound to the database, which writes every row
// itself. Changing a category of the current site sets gbCategoriesChanged,
// so that the main window reloads its category list afterwards.
class frmCategories : public QDialog, public vb::FormHooks {
    Q_OBJECT
public:
    explicit frmCategories(QWidget *parent = nullptr);
    ~frmCategories() override;

    // What the Tools menu does: loads the editor, shows it modally and
    // unloads it when the user is done.
    static void showModal(QWidget *owner);

    QLabel *Label4;
    vb::ComboBox *cboxSites;
    BoundGrid *gridCategory;
    QFrame *Label1;
    QLabel *Label2;
    std::array<QPushButton *, 3> cmdButton{};
    QPushButton *HelpButton;
    DataControl Data1;

    BoundTableModel *gridModel() const { return m_model; }
    // The site whose categories the grid shows; empty before a choice.
    const QString &boundSite() const { return m_boundSite; }

    void Form_Load();
    void Form_Activate();
    void Form_Unload(bool &cancel) override;
    void cboxSites_Click();
    void cmdButton_Click(int index);
    void gridCategory_BeforeUpdate(QMap<QString, QVariant> &values);
    void gridCategory_AfterChange();
    void HelpButton_Click();

    static QString noSitesText();
    static QString deleteHintText();

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override;

private:
    // Writes the row the user was editing; on failure the error is
    // reported and the row reverted, so it never follows the grid elsewhere.
    void writePendingRow();
    // Hands the open cell editor's text to the grid, then writes the row.
    void finishTypedRow();

    std::unique_ptr<clsDAO> objDAO;
    dao::Recordset rsSites;
    BoundTableModel *m_model = nullptr;
    QString m_boundSite;
    bool m_activated = false;
};
