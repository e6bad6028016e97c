/*
 * Wraps POSIX file calls so that failures come out as the runtime's error numbers. A path is first
 * turned into a native name, then handed to the system call; on failure, errno goes through one
 * table that also looks at whether the parent folder is there. Code that must close a descriptor
 * before raising saves errno first, because close can overwrite it. The two existence tests ask Qt
 * instead and answer false rather than raise.
 */
#include "platform/runtime/Files.h"

#include "platform/runtime/VbError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vb {

namespace {

// An empty path or one holding a null character raises 52 here: the C calls would stop at the null
// and act on a shorter name.
QByteArray native(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        raise(err::BadFileName);
    return QFile::encodeName(path);
}

[[noreturn]] void fail(int errnoValue, const QString &path, bool mustExist)
{
    raise(fileErrorNumber(errnoValue, path, mustExist));
}

bool parentExists(const QString &path)
{
    return QFileInfo(QFileInfo(path).absolutePath()).isDir();
}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
// interrupted by a signal is repeated. On failure this closes fd before raising, so the caller
// must not close it again.
void writeAll(int fd, const char *data, qint64 size, const QString &path)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            ::close(fd);
            fail(e, path, false);
        }
        data += n;
        size -= n;
    }
}

// Some file systems report a failed write only at close, so the result counts here. EINTR passes
// as success, since Linux has released the descriptor by then and a second close could hit another
// file's.
void closeChecked(int fd, const QString &path)
{
    if (::close(fd) != 0 && errno != EINTR)
        fail(errno, path, false);
}

void writeFile(const QString &path, const QString &text, int openFlags)
{
    const QByteArray name = native(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | openFlags, 0666);
    if (fd < 0)
        fail(errno, path, false);
    const QByteArray bytes = text.toUtf8();
    writeAll(fd, bytes.constData(), bytes.size(), path);
    closeChecked(fd, path);
}

struct stat statOf(const QString &path)
{
    const QByteArray name = native(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        fail(errno, path, true);
    return st;
}

} // namespace

int fileErrorNumber(int errnoValue, const QString &path, bool mustExist)
{
    switch (errnoValue) {
    case ENOENT:
        // With a/b.txt missing, a caller that needs the file gets 53 when folder a exists and 76
        // when it doesn't. A caller that would create the file gets 76 either way.
        return mustExist && parentExists(path) ? err::FileNotFound : err::PathNotFound;
    case ENOTDIR:
        return err::PathNotFound;
    case EEXIST:
    case ENOTEMPTY:
        return err::FileExists;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
        return err::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return err::DiskFull;
    case EIO:
        return err::DeviceIO;
    case ENAMETOOLONG:
    case EINVAL:
        return err::BadFileName;
    default:
        return err::PathFileAccess;
    }
}

bool FileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

bool FolderExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

void FileCopy(const QString &source, const QString &destination)
{
    const QByteArray from = native(source);
    const QByteArray to = native(destination);
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail(errno, source, true);
    struct stat sst {};
    if (::fstat(in, &sst) != 0 || S_ISDIR(sst.st_mode)) {
        // sst starts zeroed, so a failed fstat isn't taken for a folder and keeps its errno. A
        // folder becomes EISDIR, which the table's default turns into 75.
        const int e = S_ISDIR(sst.st_mode) ? EISDIR : errno;
        ::close(in);
        fail(e, source, true);
    }
    // Copying a file onto itself would truncate it before reading it.
    struct stat dst {};
    // Device and inode are compared, not names, so a link to the source is caught too.
    if (::stat(to.constData(), &dst) == 0 && dst.st_dev == sst.st_dev && dst.st_ino == sst.st_ino) {
        ::close(in);
        raise(err::PermissionDenied);
    }
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, sst.st_mode & 0777);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        fail(e, destination, false);
    }
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            ::close(in);
            ::close(out);
            fail(e, source, true);
        }
        // writeAll has already closed out when it throws, leaving only in to close.
        try {
            writeAll(out, buf, n, destination);
        } catch (...) {
            ::close(in);
            throw;
        }
    }
    ::close(in);
    closeChecked(out, destination);
}

void RenameFile(const QString &oldPath, const QString &newPath)
{
    const QByteArray from = native(oldPath);
    const QByteArray to = native(newPath);
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0)
        fail(errno, oldPath, true);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    int e = errno;
    if (e == EINVAL || e == ENOSYS) {
        // The file system cannot refuse to replace; check first instead.
        struct stat existing {};
        if (::lstat(to.constData(), &existing) == 0)
            raise(err::FileExists);
        if (::rename(from.constData(), to.constData()) == 0)
            return;
        e = errno;
    }
    // A rename can't cross file systems, so a regular file is copied and the original deleted only
    // once the copy has succeeded. A folder falls through to fail and gives 75.
    if (e == EXDEV && S_ISREG(st.st_mode)) {
        FileCopy(oldPath, newPath);
        Kill(oldPath);
        return;
    }
    fail(e, newPath, false);
}

void Kill(const QString &path)
{
    const QByteArray name = native(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        fail(errno, path, true);
    if (S_ISDIR(st.st_mode))
        raise(err::PathFileAccess);
    if (::unlink(name.constData()) != 0)
        fail(errno, path, true);
}

void MkDir(const QString &path)
{
    const QByteArray name = native(path);
    if (::mkdir(name.constData(), 0777) != 0) {
        const int e = errno;
        // The table would give 58 for EEXIST; a name that is taken gives 75 here.
        raise(e == EEXIST ? err::PathFileAccess : fileErrorNumber(e, path, false));
    }
}

qint64 FileLen(const QString &path)
{
    return qint64(statOf(path).st_size);
}

QDateTime FileDateTime(const QString &path)
{
    const struct stat st = statOf(path);
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

void AppendText(const QString &path, const QString &text) { writeFile(path, text, O_APPEND); }

void WriteText(const QString &path, const QString &text) { writeFile(path, text, O_TRUNC); }

QString ReadText(const QString &path)
{
    const QByteArray name = native(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(errno, path, true);
    QByteArray bytes;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            ::close(fd);
            fail(e, path, true);
        }
        bytes.append(buf, n);
    }
    ::close(fd);
    // Decoding waits for the whole content, because a character of several bytes may be split
    // between two reads.
    return QString::fromUtf8(bytes);
}

} // namespace vb
