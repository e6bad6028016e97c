#include "core/DatabaseLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(int fd, const QString &path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
           && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

DatabaseLock::~DatabaseLock() { release(); }

QString DatabaseLock::lockFileOf(const QString &database) { return database + QStringLiteral(".lock"); }

bool DatabaseLock::holds(const QString &database) const
{
    return m_fd >= 0 && sameFile(m_fd, lockFileOf(database));
}

bool DatabaseLock::take(const QString &database)
{
    if (holds(database))
        return true;
    // Read access is all a lock needs, so a user who may only read the
    // file still takes part. Programs the program starts do not inherit it.
    const int fd = ::open(QFile::encodeName(lockFileOf(database)).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        release();
        return true;
    }
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    const bool inUse = rc != 0 && errno == EWOULDBLOCK;
    if (rc != 0)
        ::close(fd);
    if (inUse)
        return false;
    release();
    if (rc == 0)
        m_fd = fd;
    return true;
}

void DatabaseLock::release()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // drops the lock
    m_fd = -1;
}

DatabaseLock &databaseLock()
{
    static DatabaseLock lock;
    return lock;
}
