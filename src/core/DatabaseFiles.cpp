#include "core/DatabaseFiles.h"

#include "platform/dao/Dao.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/VbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbfiles {

namespace {

std::function<void(qint64, qint64)> &progressHook()
{
    static std::function<void(qint64, qint64)> hook;
    return hook;
}

QByteArray native(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        vb::raise(vb::err::BadFileName);
    return QFile::encodeName(path);
}

[[noreturn]] void failOn(int errnoValue, const QString &path, bool mustExist)
{
    vb::raise(vb::fileErrorNumber(errnoValue, path, mustExist),
        vb::VbError::standardDescription(vb::fileErrorNumber(errnoValue, path, mustExist)) + QStringLiteral(" (")
            + QDir::toNativeSeparators(path) + u')');
}

// Closes a descriptor when the scope ends, unless released.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void syncFd(int fd, const QString &path)
{
    if (::fsync(fd) != 0 && errno != EINVAL)
        failOn(errno, path, false);
}

void syncPath(const QString &path, int flags)
{
    Fd f;
    f.fd = ::open(native(path).constData(), flags | O_CLOEXEC);
    if (f.fd < 0)
        failOn(errno, path, true);
    syncFd(f.fd, path);
}

const QString kDao = QStringLiteral("DAO");

[[noreturn]] void unsound(const QString &what, const Check &c)
{
    const QString why = c.opens() ? c.verdict.section(u'\n', 0, 2) : c.description;
    vb::raise(dao::err::EngineError, what + QStringLiteral(": ") + why, kDao);
}

} // namespace

QString compactName(const QString &database)
{
    const QFileInfo fi(database);
    return fi.dir().filePath(u'_' + fi.fileName());
}

QString repairName(const QString &database)
{
    const QFileInfo fi(database);
    return fi.dir().filePath(u'_' + fi.completeBaseName() + QStringLiteral(".repair"));
}

void setCopyProgressHook(std::function<void(qint64, qint64)> hook) { progressHook() = std::move(hook); }

void copyDurably(const QString &source, const QString &destination)
{
    Fd in;
    in.fd = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
        failOn(errno, source, true);
    struct stat st {};
    if (::fstat(in.fd, &st) != 0)
        failOn(errno, source, true);
    const qint64 total = st.st_size;

    Fd out;
    out.fd = ::open(native(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0666);
    if (out.fd < 0)
        failOn(errno, destination, false);
    // The copy stands in for the source, whatever the process's umask takes
    // away from a new file: the same permissions.
    ::fchmod(out.fd, st.st_mode & 0777);
    const QByteArray outName = native(destination);
    try {
        // The kernel copies without the data passing through this process
        // when it can; a file system that cannot falls back to plain reads.
        constexpr size_t kBlock = 8 << 20;
        qint64 copied = 0;
        bool kernelCopy = true;
        QByteArray buffer;
        while (copied < total) {
            const size_t want = size_t(qMin<qint64>(kBlock, total - copied));
            ssize_t n = -1;
            if (kernelCopy) {
                n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, want, 0);
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                    kernelCopy = false;
                    continue;
                }
            } else {
                if (buffer.isEmpty())
                    buffer.resize(1 << 20);
                n = ::read(in.fd, buffer.data(), size_t(qMin<qint64>(buffer.size(), qint64(want))));
                if (n > 0) {
                    const char *p = buffer.constData();
                    ssize_t left = n;
                    while (left > 0) {
                        const ssize_t w = ::write(out.fd, p, size_t(left));
                        if (w < 0) {
                            if (errno == EINTR)
                                continue;
                            failOn(errno, destination, false);
                        }
                        p += w;
                        left -= w;
                    }
                }
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                failOn(errno, kernelCopy ? destination : source, false);
            }
            if (n == 0)
                break; // the source shrank under us; caught below
            // Start writing the block out now, so that the flush at the end
            // does not have the whole file still to write.
            ::sync_file_range(out.fd, copied, n, SYNC_FILE_RANGE_WRITE);
            copied += n;
            if (progressHook())
                progressHook()(copied, total);
        }
        if (copied != total)
            vb::raise(vb::err::DeviceIO, QStringLiteral("The copy of %1 is incomplete.").arg(QDir::toNativeSeparators(source)));
        syncFd(out.fd, destination);
        const int fd = out.fd;
        out.fd = -1;
        if (::close(fd) != 0 && errno != EINTR)
            failOn(errno, destination, false);
    } catch (...) {
        ::unlink(outName.constData());
        throw;
    }
}

void replaceWith(const QString &file, const QString &target)
{
    if (::rename(native(file).constData(), native(target).constData()) != 0)
        failOn(errno, file, true);
    syncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void removeLeftover(const QString &path)
{
    // The engine writes a compacted or rebuilt copy under a unique name
    // beside the one it is to take ("<name>.compact-XXXXXX"), so a run
    // broken off while writing leaves that file behind as well.
    const QFileInfo fi(path);
    QStringList leftovers{path, path + QStringLiteral("-journal")};
    const QStringList unique = fi.dir().entryList(
        {fi.fileName() + QStringLiteral(".compact-??????*"), fi.fileName() + QStringLiteral(".repair-??????*")},
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : unique)
        leftovers << fi.dir().filePath(name);
    for (const QString &p : std::as_const(leftovers))
        if (QFileInfo::exists(p) && !QFile::remove(p))
            vb::raise(vb::err::PermissionDenied,
                QStringLiteral("The file %1 is left from an earlier run and cannot be removed.").arg(QDir::toNativeSeparators(p)));
}

Check checkDatabase(const QString &path, const QString &connect, Depth depth, bool rows)
{
    const bool integrity = depth != Depth::Opens;
    Check c;
    // The engine's own open tells a wrong password, a file that is no
    // database and a missing file apart, with its own numbers.
    try {
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database db = ws.OpenDatabase(path, false, true, connect);
        db.Close();
        ws.Close();
    } catch (const vb::VbError &e) {
        c.error = e.number();
        c.description = e.description();
        return c;
    }
    if (!integrity && !rows)
        return c;

    // The engine layer has no call that reports the integrity check of a file
    // without rebuilding it, so the check reads the file here, read-only.
    sqlite3 *db = nullptr;
    const auto fail = [&](const char *what) {
        c.error = dao::err::EngineError;
        c.description = QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(db ? sqlite3_errmsg(db) : "");
    };
    if (sqlite3_open_v2(native(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        fail("open");
        sqlite3_close_v2(db);
        return c;
    }
    const QByteArray key = dao::DBEngine::passwordOf(connect).toUtf8();
    if (!key.isEmpty())
        sqlite3_key(db, key.constData(), int(key.size()));
    const auto query = [&](const QByteArray &sql, const std::function<void(sqlite3_stmt *)> &row) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            fail("prepare");
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            fail("read");
            return false;
        }
        return true;
    };
    const auto text = [](sqlite3_stmt *st, int i) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
    };
    if (integrity) {
        QStringList lines;
        if (query(depth == Depth::Full ? "PRAGMA integrity_check" : "PRAGMA quick_check",
                [&](sqlite3_stmt *st) { lines << text(st, 0); }))
            c.verdict = lines.join(u'\n');
        else
            c.verdict = c.description;
        c.error = 0; // it opened; what the check found is the verdict
        c.description.clear();
    }
    if (rows) {
        QStringList tables;
        query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
            [&](sqlite3_stmt *st) { tables << text(st, 0); });
        for (const QString &t : std::as_const(tables)) {
            QString quoted = t;
            quoted.replace(u'"', QStringLiteral("\"\""));
            query(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(quoted).toUtf8(),
                [&](sqlite3_stmt *st) { c.rows.insert(t, sqlite3_column_int64(st, 0)); });
        }
    }
    sqlite3_close_v2(db);
    return c;
}

QStringList programTables()
{
    return {QStringLiteral("tblSites"), QStringLiteral("tblLinkList"), QStringLiteral("tblCategory"),
        QStringLiteral("tblMailMessages"), QStringLiteral("tblMailType"), QStringLiteral("tblTagList"),
        QStringLiteral("pw_fields"), QStringLiteral("pw_queries")};
}

QStringList missingProgramTables(const Check &c)
{
    QStringList missing;
    for (const QString &t : programTables()) {
        const bool found = std::any_of(c.rows.keyBegin(), c.rows.keyEnd(),
            [&](const QString &have) { return have.compare(t, Qt::CaseInsensitive) == 0; });
        if (!found)
            missing << t;
    }
    return missing;
}

void removeCopyLeftovers(const QStringList &targets)
{
    for (const QString &target : targets) {
        try {
            removeLeftover(partName(target));
        } catch (const vb::VbError &) {
        }
    }
}

void backupCopy(const QString &database, const QString &folder)
{
    const QString target = QDir(folder).filePath(QFileInfo(database).fileName());
    const QString part = partName(target);
    removeLeftover(part);
    copyDurably(database, part);
    replaceWith(part, target);
}

void restoreCopy(const QString &backup, const QString &database, const QString &connect)
{
    const QString part = partName(database);
    removeLeftover(part);
    copyDurably(backup, part);
    const Check c = checkDatabase(part, connect, false);
    if (!c.opens()) {
        QFile::remove(part);
        unsound(QStringLiteral("The copy of the backup does not open"), c);
    }
    replaceWith(part, database);
}

void compactInPlace(const QString &database, const QString &locale, const QString &connect)
{
    const QString temp = compactName(database);
    // Only this program writes that name, and the database itself is never
    // moved away, so a file left there by an earlier, broken-off run is a
    // copy that was never put in place.
    removeLeftover(temp);
    try {
        // The engine's own open refuses a missing file, the wrong password
        // and a file that is no database, each with its own number. It hands
        // the copy over only after checking its trees, opening it with the
        // key and counting its rows against the database.
        dao::DBEngine::CompactDatabase(database, temp, locale, 0, connect);
        syncPath(temp, O_RDONLY);
    } catch (...) {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
        throw;
    }
    replaceWith(temp, database);
}

Repair repairInPlace(const QString &database, const QString &locale, const QString &connect)
{
    const Check first = checkDatabase(database, connect, false);
    if (!first.opens())
        unsound(QStringLiteral("The database does not open"), first);
    Repair out;
    const QString work = repairName(database);
    const QString temp = compactName(database);
    removeLeftover(work);
    removeLeftover(temp);
    // A sound file has nothing to mend: rebuilding it is a compaction, and
    // the engine's row-by-row rebuild is kept for the files that need it.
    try {
        out.verdict = dao::DBEngine::CompactIfSound(database, temp, connect);
        if (out.verdict == QLatin1String("ok"))
            syncPath(temp, O_RDONLY);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    if (out.verdict == QLatin1String("ok")) {
        replaceWith(temp, database);
        return out;
    }
    QString keptWork;
    try {
        // The engine works on a copy, so that the database itself is never
        // touched before the checked result replaces it.
        copyDurably(database, work);
        QVector<dao::DBEngine::RepairLoss> losses;
        const QString verdict = dao::DBEngine::RepairDatabase(work, connect, &losses, &keptWork);
        for (const auto &l : std::as_const(losses))
            out.losses << l.text();
        out.verdict = verdict;
        dao::DBEngine::CompactDatabase(work, temp, locale, 0, connect);
        QFile::remove(work);
        syncPath(temp, O_RDONLY);
        const Check after = checkDatabase(temp, connect, true);
        if (!after.sound())
            unsound(QStringLiteral("The repaired copy is not sound"), after);
        // The engine kept the damaged copy it worked on: it is the
        // original's twin, and takes its place beside the database.
        if (!keptWork.isEmpty()) {
            out.kept = dao::DBEngine::KeepBeforeRepair(keptWork, database, true);
            keptWork.clear();
        }
    } catch (...) {
        for (const QString &p : {work, temp, keptWork})
            if (!p.isEmpty())
                for (const QString &f : {p, p + QStringLiteral("-journal"), p + QStringLiteral(".repair")})
                    QFile::remove(f);
        throw;
    }
    replaceWith(temp, database);
    return out;
}

} // namespace dbfiles
