#pragma once

#include "platform/runtime/Forms.h"

#include <QDialog>
#include <array>
#include <functional>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
namespace vb {
class DriveList;
class FolderList;
class VbError;
} // namespace vb

// The backup and restore dialog: copies the database into a folder of the
// user's choice, or such a copy back over the database. Every copy goes to
// a temporary file first and replaces the old file only when complete (and,
// for a restore, checked), so a failure at any point leaves both the
// database and the last backup whole.
class frmBackupRestore : public QDialog, public vb::FormHooks {
    Q_OBJECT
public:
    explicit frmBackupRestore(QWidget *parent = nullptr);
    ~frmBackupRestore() override;

    // Shows the dialog modally through the dialog service; it is gone
    // afterwards.
    static void showModal();

    QFrame *SSPanel1;
    std::array<QToolButton *, 2> SSRibbon1{};
    QLabel *TypeCaption;
    QGroupBox *FileNameFrame;
    QLabel *ToPath;
    QFrame *Frame1;
    vb::DriveList *Drive1;
    vb::FolderList *Dir1;
    // 0 the action (Backup or Restore), 1 Close, 2 Help.
    std::array<QPushButton *, 3> buttonBR{};
    QLabel *FromPath;

    void Form_Load();
    void SSRibbon1_Click(int Index, bool Value);
    void Drive1_Change();
    void Drive1_GotFocus();
    void Dir1_Change();
    void Dir1_GotFocus();
    void buttonBR_Click(int Index);

    // The answer to a file error: true to try again. Cancel after any error
    // but a drive that is not ready closes the dialog.
    bool FileErrorPrompt(const vb::VbError &e);
    bool DoBackup();
    bool DoRestore();

    QString mode() const { return m_mode; }
    // The database file and the backup's name in a folder.
    static QString databaseFile();
    static QString backupFileName();
    // The backup file in a folder: the name this program writes, or one that
    // differs from it only in letter case (a copy made elsewhere); empty when
    // there is none.
    static QString findBackup(const QString &folder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    // Runs one step, offering Retry and Cancel on a file error. False when
    // the user cancelled.
    bool fileStep(const std::function<void()> &step);
    // Closes the other windows and the database, for a run. False (and
    // nothing closed) when a window refused to close.
    bool closeForRun(const QString &title);
    void reopenDatabase();
    void endRun();
    void closeDialog();

    QString m_mode;
    QString m_lastDrive;
    QString m_lastFolder;
    // A run of this opening closed the database: the program must restart.
    bool m_closedDatabase = false;
    bool m_closing = false;
};
