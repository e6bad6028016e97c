#pragma once

#include <QWidget>

// Stand-in for the splash window until it is built: the program title on
// a plain frameless window.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);
    // Creates, registers and shows the splash window (modeless).
    static void showSplash();
};
