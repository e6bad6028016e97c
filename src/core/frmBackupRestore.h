#pragma once

#include "platform/runtime/Forms.h"

#include <QDialog>

// Stand-in for the backup and restore dialog until it is built: a modal
// window that says so and closes.
class frmBackupRestore : public QDialog, public vb::FormHooks {
    Q_OBJECT
public:
    explicit frmBackupRestore(QWidget *parent = nullptr);
    // Shows the dialog modally through the dialog service.
    static void showModal();
};
