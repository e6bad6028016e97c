#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

// The drive and folder lists of the backup dialog. On this platform a
// "drive" is a mounted file system, named by the folder it is mounted on.
namespace vb {

class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget *parent = nullptr);
    // The mount folder of the chosen drive.
    QString Drive() const;
    // Chooses the drive that holds path (the list gains it when missing).
    void setDrive(const QString &path);
    // Mount folders of the file systems a user can keep files on.
    static QStringList userDrives();
    // The mount folder of the file system that holds path.
    static QString driveOf(const QString &path);

Q_SIGNALS:
    // The chosen drive changed, by the user or by code.
    void Change();
};

// The folder list: the folders from the drive's top down to the open one,
// then the open folder's subfolders, indented. Double-click or Enter opens
// a folder.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget *parent = nullptr);
    // The open folder, as given (never case-folded).
    QString Path() const { return m_path; }
    // Opens a folder. Raises 76 (path not found) when it is no folder, 68
    // when its drive cannot be read; the list then stays as it was.
    void setPath(const QString &path);
    // The folder an entry stands for.
    QString entryPath(int row) const;

Q_SIGNALS:
    void Change();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void open(QListWidgetItem *item);
    QString m_path;
};

} // namespace vb
