#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

// The warning before every link test: the queued links that have no links
// page while the first rule of their site is on, and the choice to go on
// with the test or cancel it. The answer is left in the hidden chkCancel.
class frmCheckTestRules : public QDialog {
    Q_OBJECT
public:
    explicit frmCheckTestRules(QWidget *owner = nullptr);

    QLabel *Label1;
    QListWidget *LinkList;
    QLabel *Label6;
    QLabel *Label3;
    QLabel *Label2;
    QLabel *Label5;
    QLabel *Label4;
    QLabel *Label7;
    QLabel *Label8;
    QFrame *Line1;
    std::array<QPushButton *, 2> Command1{};
    QCheckBox *chkCancel;

    void Form_Load();
    void Command1_Click(int Index);

    // The entry shown for one link.
    static QString LinkCaption(const QString &Title, const QString &HomePage);

    // The File menu's check before a test: a new window every time, shown
    // modally; true when the user chose to go on.
    static bool checkTestRules(QWidget *owner);

protected:
    void showEvent(QShowEvent *e) override;
    // Escape answers as Cancel Test does: a window closed without an answer
    // must not start a test.
    void reject() override;
};
