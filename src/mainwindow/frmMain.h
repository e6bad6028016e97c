#pragma once

#include "platform/runtime/Forms.h"

#include <QMainWindow>

class QPlainTextEdit;

// Stand-in for the main window until it is built: opens the database the
// way the real one will, shows the results box, and closes through the
// normal shut-down.
class frmMain : public QMainWindow, public vb::FormHooks {
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);

    QPlainTextEdit *txtResults;

    // Creates, registers and loads the main window.
    static void load();

    void Form_Load();
    void Form_Unload(bool &cancel) override;
};
