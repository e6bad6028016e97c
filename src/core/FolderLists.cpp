/*
 * Fills a combo box with mounted file systems and a list with a chain of folders, each entry
 * carrying its path as item data apart from the text shown. The drive list only reports a new
 * choice through Change; nothing here ties it to the folder list. In the folder list, activation
 * and Enter both lead through open() to setPath(), which checks the folder, rebuilds the entries
 * and emits Change last, so that a handler already sees the new path.
 */
#include "core/FolderLists.h"

#include "platform/icons/Icons.h"
#include "platform/runtime/VbError.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStorageInfo>

namespace vb {

namespace {

// File systems of the kernel's own, not places to keep a backup.
bool pseudo(const QByteArray &type)
{
    static const QList<QByteArray> names = {"proc", "sysfs", "devpts", "devtmpfs", "cgroup", "cgroup2", "securityfs",
        "pstore", "bpf", "debugfs", "tracefs", "mqueue", "hugetlbfs", "fusectl", "configfs", "autofs", "binfmt_misc",
        "efivarfs", "rpc_pipefs", "nsfs", "ramfs", "squashfs"};
    return names.contains(type);
}

QString cleaned(const QString &path)
{
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return p.isEmpty() ? QStringLiteral("/") : p;
}

} // namespace

DriveList::DriveList(QWidget *parent) : QComboBox(parent)
{
    for (const QString &d : userDrives())
        addItem(icons::icon(QStringLiteral("drive")), d, d);
    // Connected after the filling, because the first item added becomes current and would
    // otherwise emit Change from the constructor.
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::Change);
}

QStringList DriveList::userDrives()
{
    QStringList out;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes()) {
        if (!s.isValid() || !s.isReady() || pseudo(s.fileSystemType()))
            continue;
        // The runtime's own mounts are no place for a user's files.
        const QString root = s.rootPath();
        if (root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys"))
            || root.startsWith(QLatin1String("/run")) || root == QLatin1String("/dev") || root.startsWith(QLatin1String("/dev/")))
            continue;
        // Mounts stacked on one folder share a root path and are listed once.
        if (!out.contains(root))
            out << root;
    }
    out.sort();
    return out;
}

QString DriveList::driveOf(const QString &path)
{
    // The folder itself may not exist yet: its nearest existing parent counts.
    QString p = cleaned(path);
    // With /mnt/usb present, /mnt/usb/new/sub climbs two steps to /mnt/usb. The test for "/" ends
    // the loop, as the root is its own parent.
    while (!QFileInfo(p).exists() && p != QLatin1String("/"))
        p = QFileInfo(p).absolutePath();
    const QStorageInfo s(p);
    return s.isValid() ? s.rootPath() : QStringLiteral("/");
}

QString DriveList::Drive() const { return currentData().toString(); }

void DriveList::setDrive(const QString &path)
{
    const QString root = driveOf(path);
    // The root may be missing here, since userDrives() filters some mounts out and the list is
    // filled only once, at construction.
    int i = findData(root);
    if (i < 0) {
        addItem(icons::icon(QStringLiteral("drive")), root, root);
        i = count() - 1;
    }
    setCurrentIndex(i);
}

FolderList::FolderList(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, &FolderList::open);
}

QString FolderList::entryPath(int row) const
{
    const QListWidgetItem *it = item(row);
    return it ? it->data(Qt::UserRole).toString() : QString();
}

void FolderList::setPath(const QString &path)
{
    const QFileInfo fi(path);
    // Both checks raise before clear(), which is what leaves the old entries and m_path untouched
    // on failure.
    if (!fi.isDir())
        vb::raise(err::PathNotFound, VbError::standardDescription(err::PathNotFound) + QStringLiteral(" (") + path + u')');
    const QDir dir(path);
    if (!fi.isReadable() || !fi.isExecutable())
        vb::raise(err::DeviceUnavailable);
    QString open = cleaned(path);

    clear();
    // The open folder and the ones above it, from the top down.
    QStringList chain;
    // For /home/ann the chain becomes /, /home, /home/ann, indented by 0, 2 and 4 spaces; the
    // subfolders follow with 6.
    for (QString p = open;; p = QFileInfo(p).absolutePath()) {
        chain.prepend(p);
        if (p == QLatin1String("/"))
            break;
    }
    const QIcon folder = icons::icon(QStringLiteral("folder"));
    int depth = 0;
    for (const QString &p : std::as_const(chain)) {
        const QString name = p == QLatin1String("/") ? p : QFileInfo(p).fileName();
        auto *it = new QListWidgetItem(folder, QString(depth * 2, u' ') + name, this);
        it->setData(Qt::UserRole, p);
        ++depth;
    }
    // Taken before the subfolders are added, so it is the row of the open folder, the last of the
    // chain.
    const int current = count() - 1;
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &s : subs) {
        auto *it = new QListWidgetItem(folder, QString(depth * 2, u' ') + s, this);
        it->setData(Qt::UserRole, dir.filePath(s));
    }
    setCurrentRow(current);
    // The path as it was given, so that a folder keeps its spelling.
    QString given = path;
    // "/home/ann//" is kept as "/home/ann"; the size test keeps "/" from becoming empty.
    while (given.size() > 1 && given.endsWith(u'/'))
        given.chop(1);
    // Opening the same folder again refreshes the entries but emits no Change.
    const bool changed = given != m_path;
    m_path = given;
    if (changed)
        Q_EMIT Change();
}

void FolderList::open(QListWidgetItem *item)
{
    if (!item)
        return;
    try {
        // setPath() clears the list and so deletes item; the path is passed as a separate string
        // that outlives it.
        setPath(item->data(Qt::UserRole).toString());
    } catch (const VbError &) {
        // A folder that went away meanwhile: the list stays as it was.
    }
}

void FolderList::keyPressEvent(QKeyEvent *e)
{
    // Handled without the base class, which could emit itemActivated for the same key and open a
    // second time.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        open(currentItem());
        return;
    }
    QListWidget::keyPressEvent(e);
}

} // namespace vb
