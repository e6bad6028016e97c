#pragma once

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class frmMain;

// The small choice before the site report: the current site's name and
// three buttons, to print that site, every site, or nothing. The report
// runs while the dialog is still shown; the dialog then closes.
class frmSiteReport : public QDialog {
    Q_OBJECT
public:
    explicit frmSiteReport(frmMain *owner);

    // Shows the dialog modally through the dialog service, centred on the
    // screen.
    static void showModal(frmMain *owner);

    QLabel *Label1;
    QLabel *lblCurrentSite;
    std::array<QPushButton *, 3> Command1{};

    void Form_Load();
    void Command1_Click(int Index);

    // The designed client size in twips.
    static constexpr int kClientWidth = 5130;
    static constexpr int kClientHeight = 1185;

private:
    void arrange();
    frmMain *m_owner;
};
