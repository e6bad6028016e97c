#pragma once

#include "platform/runtime/Forms.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Set Links for Testing": which statuses, of the current site or of all
// sites, to put on or take off the test queue. Loaded once and then only
// hidden, so its boxes keep their states for the next use.
class frmSetTest : public QDialog, public vb::FormHooks {
    Q_OBJECT
public:
    explicit frmSetTest(QWidget *parent = nullptr);

    QLabel *lblInstruction;
    QGroupBox *fraStatus;
    std::array<QCheckBox *, 6> StatusToTest{};
    QCheckBox *SelectAllSites;
    // 0 Cancel, 1 Select, 2 Unselect, 3 Help.
    std::array<QPushButton *, 4> buttonLinks{};
    QLineEdit *UserChoice;

    // The dialog of the program, made and loaded on first use.
    static frmSetTest &instance(QWidget *owner);
    // Shows it modally; the answer is in UserChoice afterwards.
    void showDialog();
    void buttonLinks_Click(int Index);

protected:
    void reject() override;
    void closeEvent(QCloseEvent *e) override;

private:
    void Form_Load();
    bool m_loaded = false;
};
