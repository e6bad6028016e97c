#pragma once

#include "platform/dao/Dao.h"
#include "platform/runtime/Forms.h"

#include <QDialog>
#include <array>

class QPushButton;
namespace grid {
class DataGrid;
class RowBuffer;
}

// The field-tag picker: the tags the mail run replaces, with what each
// stands for. It never closes itself: every way out hides it, and the
// editor reads bSelected and the grid's current row afterwards.
class frmFieldTags : public QDialog, public vb::FormHooks {
    Q_OBJECT
public:
    explicit frmFieldTags(QWidget *parent = nullptr);
    ~frmFieldTags() override;

    grid::DataGrid *FieldTagGrid;
    std::array<QPushButton *, 2> TagButton{};
    QPushButton *buttonSelection2;

    bool bSelected = false;

    // The tag of the grid's current row (empty when it has none).
    QString currentTag() const;

    void Form_Initialize();
    void Form_Load();
    void FieldTagGrid_UnboundReadData(grid::RowBuffer &RowBuf, const QByteArray &StartLocation, bool ReadPriorRows);
    void FieldTagGrid_DblClick();
    void TagButton_Click(int Index);
    void buttonSelection_Click();
    void Form_Unload(bool &cancel) override;

    static constexpr int kWidth = 6270;
    static constexpr int kHeight = 2310;

protected:
    void reject() override;

private:
    dao::QueryDef qryTagListUltrel;
    dao::Recordset rsTags;
};
