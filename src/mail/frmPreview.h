#pragma once

#include "platform/runtime/Forms.h"

#include <QDialog>
#include <QRect>
#include <QSize>
#include <array>

class QLineEdit;
class QPushButton;
class QWidget;
namespace vb {
class TextBox;
}

// Shows one composed message of a preview run and takes the user's answer
// to it. The session fills the window and waits while the answer box
// txtReply holds "0"; the buttons write "1" (OK), "2" (Do not send) or
// "3" (Cancel) into it. Closing the window by its close box, or Escape,
// answers Cancel: the window never goes away under a waiting run.
class frmPreview : public QDialog, public vb::FormHooks {
    Q_OBJECT
public:
    explicit frmPreview(QWidget *parent = nullptr);

    vb::TextBox *txtPreview;
    QLineEdit *txtReply;
    QWidget *ButtonHolder;
    // Indexes 1 to 3; 0 unused.
    std::array<QPushButton *, 4> Command1{};
    QPushButton *buttonHelp;

    void Command1_Click(int Index);
    void buttonHelp_Click();
    // Centres the window on the screen; the session's first showing in a
    // run runs it.
    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload(bool &cancel, int unloadMode) override;

    // The answer as a number: 0 while none was given.
    int reply() const;

    // ---- the drawn layout, in twips, as pure values -------------------
    static constexpr int kWidth = 7785;
    static constexpr int kHeight = 5805;
    static constexpr int kSmallest = 1500;
    static constexpr int kHelpContext = 111;
    struct Layout {
        QSize window;        // the outer size, after the smallest size was applied
        QRect preview;       // txtPreview
        QRect buttonHolder;  // ButtonHolder
        QRect help;          // buttonHelp
    };
    // Where everything goes for an outer window size; the button row keeps
    // its designed width unless wider buttons need more (holderWidth).
    static Layout layoutFor(QSize outer, int holderWidth = 5100);
    // The designed places of the three buttons inside ButtonHolder.
    static QRect buttonRect(int Index);

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // The outer size in twips as the layout counts it.
    QSize outerTwips() const;
    QSize frameExtra() const;
    int m_holderWidth = 5100;
    int m_buttonHeight = 330;
};
