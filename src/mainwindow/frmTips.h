#pragma once

#include "platform/dao/Dao.h"

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class frmMain;

// The tip of the day, shown at start-up over the main window: a heading, a
// short text and, when the tip has a help topic, a button that opens it.
// The tips come from Tips.mdb in the program folder, open while the window
// is shown. Its check box decides whether it comes back at the next start.
class frmTips : public QDialog {
    Q_OBJECT
public:
    explicit frmTips(frmMain *main);
    ~frmTips() override;

    // What the main window's load calls: loads the window and, when the
    // tips could be read, shows it modally. A tips file that is missing,
    // locked by another password or damaged is reported once, and the
    // start-up goes on without tips.
    static void showAtStartup(frmMain *main);

    // The tip drawn at load, 1 to count (random unless a test sets it).
    static void setTipDraw(std::function<int(int count)> draw);

    // ---- controls ----
    QFrame *Shape1;
    QLabel *Image1;
    QLabel *Header;
    QLabel *Body;
    QLabel *HelpIndex;
    QCheckBox *TipOption;
    std::array<QPushButton *, 3> buttonTips{};

    // ---- what the window keeps ----
    dao::Database dbTips;
    dao::Recordset rsTips;
    qint16 CurrentTip = 0;
    QByteArray SavedBookmark;

    // False when the tips database could not be opened (already reported).
    bool Form_Load();
    void buttonTips_Click(int Index);
    void Form_Unload();

    // The designed outer size, twips.
    static constexpr int kWidth = 6375;
    static constexpr int kHeight = 2895;

    // Where the window goes (outer rectangle, twips): 500 twips above the
    // centre of the main window's normal rectangle, or centred on the
    // screen when there is no main window to place it over; always inside
    // the screen.
    static QRect placement(const QRect &mainTwips, const QRect &screenTwips, QSize sizeTwips);

protected:
    void done(int r) override;

private:
    void DisplayCurrentTip();
    void arrange();
    void place();
    frmMain *m_main;
    bool m_unloaded = false;
};
