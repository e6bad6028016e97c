#include "core/frmBackupRestore.h"

#include "core/modPairweave.h"
#include "platform/runtime/Dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

frmBackupRestore::frmBackupRestore(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBackupRestore"));
    setWindowTitle(QStringLiteral("Backup Database"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Backup and restore are not available yet."), this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void frmBackupRestore::showModal()
{
    auto *dlg = new frmBackupRestore(vb::dialogParent());
    vb::Forms::Load(dlg);
    vb::dialogs().runModal(*dlg);
    gbBackupPrompted = false;
    vb::Forms::Unload(dlg);
}
