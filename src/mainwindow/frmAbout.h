#pragma once

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class QWidget;

// The About box: the program's title, version and purpose, its home page,
// the free software it is built with, where to ask for help, and a button
// that starts the desktop's system-information program. Shown modally,
// centred over the main window.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *mainWindow = nullptr);

    // Shows the box modally through the dialog service, centred over
    // mainWindow (over the screen when there is none).
    static void showModal(QWidget *mainWindow);

    QLabel *picIcon;
    QLabel *lblTitle;
    std::array<QLabel *, 3> Label1;   // 0 support text, 1 "Build:", 2 "Release:"
    QLabel *lblVersion;
    QLabel *lblBuild;
    QLabel *Label2;                   // the home page, opened by a click
    QLabel *Label5;                   // the credits: heading
    QLabel *Label6;                   // the credits: libraries and licences
    std::array<QWidget *, 7> Line1{}; // the etched rules at 2, 3 and 4, 6
    QLabel *lblDescription;
    QLabel *lblDisclaimer;
    QPushButton *cmdOK;
    QPushButton *cmdSysInfo;

    // The designed outer size in twips.
    static constexpr int kWidth = 5745;
    static constexpr int kHeight = 5430;

    // Finds and starts the system-information program; when there is none
    // or it does not start, says so in a box.
    void StartSysInfo();

    void cmdOK_Click();
    void cmdSysInfo_Click();
    void Label2_Click();

    static QString descriptionText(const QString &programTitle);
    static QString supportText(const QString &mailbox);
    static QString creditsHeading();
    static QString creditsText();
    static QString unavailableMessage() { return QStringLiteral("System Information Is Unavailable At This Time"); }

    // Outer size in twips as the layout last set it.
    QSize outerTwips() const { return m_outer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void arrange();
    void centre();

    QSize m_outer;
};
