#pragma once

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class QRadioButton;

// Asks which Active links to export: those not exported yet, all of them,
// or none (Cancel selects the hidden "User Canceled"). Read after it has
// been hidden; made anew for every export.
class frmExportOption : public QDialog {
    Q_OBJECT
public:
    explicit frmExportOption(QWidget *owner = nullptr);

    QLabel *Label1;
    std::array<QRadioButton *, 3> optExport;
    // 0 Cancel, 1 OK.
    std::array<QPushButton *, 2> Command1;
    QPushButton *HelpButton;

    void Command1_Click(int Index);
    void HelpButton_Click();

    // The designed outer size, in twips.
    static constexpr int kWidth = 4515;
    static constexpr int kHeight = 1305;
    static constexpr int kHelpContext = 311;

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override;
};
