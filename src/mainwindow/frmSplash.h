#pragma once

#include <QWidget>
#include <array>

class QLabel;

// The splash window: the logo, the product's motto and its version on a
// white, framed, borderless window in the middle of the screen, shown
// while the program starts. It reacts to nothing; the main window's load
// unloads it.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);

    // Creates, registers and shows the splash window (modeless).
    static void showSplash();

    QLabel *imgLogo;
    QLabel *Label2;
    std::array<QLabel *, 2> Label1;
    QLabel *lblVersion;
    QLabel *lblBuild;

    // The designed size in twips (the window has no frame: outer = client).
    static constexpr int kWidth = 4290;
    static constexpr int kHeight = 3270;

    void Form_Load();

protected:
    void paintEvent(QPaintEvent *e) override;
};
