#pragma once

// Databases and folders for the backup, restore, compaction and repair
// tests: a large link table built once, damaged pages, read-only folders.

#include "fixtures/DaoFixture.h"
#include "platform/dao/Dao.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace maintfix {

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// The title every generated link carries, so a kept row can be checked.
inline QString bigTitle(qint64 id) { return QStringLiteral("Partner %1").arg(id); }

// Adds n links to one site in a single statement; returns the file size.
inline qint64 addManyLinks(const QString &path, int n, int descriptionLength = 120)
{
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database db = ws.OpenDatabase(path, false, false, fixtures::kConnect);
    db.Execute(QStringLiteral("INSERT INTO tblSites (SiteID, SiteName) VALUES ('Big Site', 'Big Site title');"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO tblLinkList (SiteName, Title, Description, HomePage, Status, TestQueue) "
                              "SELECT 'Big Site', 'Partner ' || i, substr(hex(randomblob(%2)), 1, %2), "
                              "'http://partner' || i || '.example/', i % 6, i % 2 FROM n;")
                   .arg(n)
                   .arg(descriptionLength));
    db.Close();
    ws.Close();
    return QFileInfo(path).size();
}

inline qint64 rowCount(const QString &path, const QString &table)
{
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database db = ws.OpenDatabase(path, false, true, fixtures::kConnect);
    dao::Recordset rs = db.OpenRecordset(table);
    const qint64 n = rs.RecordCount();
    rs.Close();
    db.Close();
    ws.Close();
    return n;
}

// Overwrites part of one page, as a failing disk would. page counts from 1.
inline void damagePage(const QString &path, qint64 page, int pageSize = 1024)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return;
    f.seek((page - 1) * pageSize + 200);
    f.write(QByteArray(64, '\x5a'));
}

// Whether reading every link row trips over damage, as the command-line
// client sees it.
inline bool tableScanFails(const QString &path)
{
    QProcess cli;
    cli.start(QStringLiteral("sqlcipher"), {path});
    cli.write("PRAGMA key = 'VazoZoda';\nSELECT sum(length(Description)) FROM tblLinkList NOT INDEXED;\n");
    cli.closeWriteChannel();
    cli.waitForFinished(20000);
    return cli.exitCode() != 0 || !cli.readAllStandardError().isEmpty();
}

// Damages pages of the link table of a database holding many links until
// a scan of it fails; false when no page would do.
inline bool damageLinkTable(const QString &path, const QString &sound)
{
    const qint64 pages = QFileInfo(sound).size() / 1024;
    for (qint64 page = pages / 2; page < pages; page += 3) {
        QFile::remove(path);
        if (!QFile::copy(sound, path))
            return false;
        damagePage(path, page);
        if (tableScanFails(path))
            return true;
    }
    return false;
}

// A folder nobody may write into, not even the super-user (who ignores
// permission bits): the immutable attribute, or plain permissions where
// that attribute cannot be set.
inline bool setFolderWritable(const QString &folder, bool writable)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = writable ? (flags & ~FS_IMMUTABLE_FL) : (flags | FS_IMMUTABLE_FL);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    QFile::setPermissions(folder, writable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                           : QFile::ReadOwner | QFile::ExeOwner);
    if (writable)
        return true;
    // Still writable (neither worked): the caller skips.
    const QString probe = QDir(folder).filePath(QStringLiteral(".probe"));
    QFile p(probe);
    if (p.open(QIODevice::WriteOnly)) {
        p.close();
        QFile::remove(probe);
        return false;
    }
    return true;
}

} // namespace maintfix
