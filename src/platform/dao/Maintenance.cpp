// Compaction and repair. Both build a new file beside the old one under a
// name of its own, and give it the final name only once it has been opened
// with the key and checked, so that a failure or a kill at any moment leaves
// the old file, and never a half-written one, under the name callers use.

#include "platform/dao/Engine.h"

#include "platform/dao/Impl.h"
#include "platform/runtime/VbError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dao {

using namespace detail;

namespace {

// The permission bits of a file, or -1 when it cannot be read.
int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

// A new, empty file beside target, under a name no other file has. The new
// file is to take the place of likeFile, so it gets that file's permission
// bits rather than the owner-only ones a unique file is made with: a
// database the user shares with his group stays shared.
QString freshFileBeside(const QString &target, const char *what, const QString &likeFile)
{
    QByteArray name = QFile::encodeName(target) + '.' + what + "-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        vb::raise(err::CannotOpenFile, QStringLiteral("No file can be created beside '%1'.").arg(target),
            QStringLiteral("DAO"));
    const int mode = modeOf(likeFile);
    if (mode >= 0)
        ::fchmod(fd, mode_t(mode));
    ::close(fd);
    return QFile::decodeName(name);
}

void removeFile(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// The new file's data reaches the disk before it takes a name, and the name
// before the caller hears of it, so a crash finds one whole file or the other.
void syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void syncFolderOf(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

[[noreturn]] void cannotPlace(const QString &path)
{
    vb::raise(vb::err::PathFileAccess, QStringLiteral("The new file could not take the name '%1'.").arg(path),
        QStringLiteral("DAO"));
}

[[noreturn]] void destinationExists(const QString &path)
{
    vb::raise(err::DatabaseExists, QStringLiteral("Database '%1' already exists.").arg(path), QStringLiteral("DAO"));
}

// Gives from the name to, which must still be free at that moment.
void renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        destinationExists(to);
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: a hard link refuses
        // an existing name just as well.
        if (::link(a.constData(), b.constData()) == 0) {
            ::unlink(a.constData());
            return;
        }
        if (errno == EEXIST)
            destinationExists(to);
    }
    cannotPlace(to);
}

QString integrityCheck(Connection &c, bool full = true)
{
    QStringList lines;
    try {
        Stmt st = c.prepare(full ? QStringLiteral("PRAGMA integrity_check") : QStringLiteral("PRAGMA quick_check"));
        while (st.step())
            lines << st.text(0);
    } catch (const vb::VbError &e) {
        lines << e.description();
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList userTables(Connection &c)
{
    QStringList out;
    Stmt st = c.prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    while (st.step())
        out << st.text(0);
    return out;
}

qint64 rowCount(Connection &c, const QString &table)
{
    Stmt st = c.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdent(table)));
    st.step();
    return st.int64(0);
}

[[noreturn]] void failedCheck(const QString &verdict)
{
    vb::raise(err::EngineError, QStringLiteral("The new file failed its check: %1").arg(verdict), QStringLiteral("DAO"));
}

// Opens a finished copy with the key and checks it: every table must hold
// the rows written into it, and the file every page it counts. full: the
// integrity check too, every page read back with the key (a repaired copy);
// a compacted copy's trees were walked by the quick check in the connection
// that wrote them, while its pages were still at hand there.
void checkCopy(const QString &path, const QString &password, const QHash<QString, qint64> &expected, bool full)
{
    Connection c(openKeyed(path, true, password, true), path);
    if (full) {
        const QString verdict = integrityCheck(c, true);
        if (verdict != QLatin1String("ok"))
            failedCheck(verdict);
    }
    const auto pragma = [&](const char *name) {
        Stmt st = c.prepare(QStringLiteral("PRAGMA ") + QLatin1String(name));
        st.step();
        return st.int64(0);
    };
    if (QFileInfo(path).size() < pragma("page_count") * pragma("page_size"))
        failedCheck(QStringLiteral("the file is shorter than its pages."));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const qint64 n = rowCount(c, it.key());
        if (n != it.value())
            vb::raise(err::EngineError,
                QStringLiteral("The new file holds %1 rows of '%2' instead of %3.").arg(n).arg(it.key()).arg(it.value()),
                QStringLiteral("DAO"));
    }
}

void attach(Connection &c, const QString &path, const QString &schema, const QString *password)
{
    Stmt at = c.prepare(password ? QStringLiteral("ATTACH DATABASE ?1 AS %1 KEY ?2").arg(schema)
                                 : QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema));
    at.bind(1, path);
    if (password)
        at.bind(2, *password);
    at.step();
}

// Leaves a savepoint, also when the engine already rolled the whole
// transaction back after a failure.
void endSavepoint(Connection &c, const QString &name, bool keep)
{
    if (sqlite3_get_autocommit(c.db()))
        return;
    if (!keep)
        c.exec(QStringLiteral("ROLLBACK TO ") + name);
    c.exec(QStringLiteral("RELEASE ") + name);
}

bool isConstraint(const vb::VbError &e)
{
    return e.number() == vb::err::DuplicateKey || e.number() == err::NullNotAllowed
        || (e.number() == err::EngineError && e.description().startsWith(QLatin1String("A rule of the table")));
}

// A cache of as many pages as the main database has, up to a limit: enough
// to keep a whole database of some hundred thousand links at hand.
qint64 cachePagesFor(Connection &c)
{
    Stmt st = c.prepare(QStringLiteral("PRAGMA main.page_count"));
    st.step();
    return std::min<qint64>(st.int64(0) + 1024, 131072);
}

// Copies the schema and every row of the main database into the attached,
// empty schema to, as the engine's own export does, but faster: the tables
// and their rows first, each index only then (built from its table in one
// sort, not kept up row by row as the rows arrive), all of it in one
// transaction, with the sorts in memory. Nobody sees the copy before it is
// checked, so its journal stays in memory and nothing waits for the disk.
void copyInto(Connection &c, const QString &to)
{
    // The copy's cache holds all of it (up to a limit), so that building
    // the indexes and the check afterwards find its pages at hand instead
    // of reading and decrypting them again.
    c.exec(QStringLiteral("PRAGMA %1.journal_mode = MEMORY; PRAGMA %1.synchronous = OFF; "
                          "PRAGMA %1.cache_size = %2; PRAGMA temp_store = MEMORY")
               .arg(to)
               .arg(cachePagesFor(c)));
    // The engine keeps every schema text with its opening words in one
    // spelling, so the object's name starts right after them; a prefix with
    // the schema's name puts the object there.
    const auto statements = [&](const QString &select) {
        QStringList out;
        Stmt st = c.prepare(select.arg(to));
        while (st.step())
            out << st.text(0);
        return out;
    };
    const QString notInternal = QStringLiteral(" AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    const QStringList tables = statements(QStringLiteral(
        "SELECT 'CREATE TABLE %1.' || substr(sql, 14) FROM main.sqlite_master WHERE type = 'table' AND rootpage > 0")
        + notInternal);
    const QStringList rows = statements(QStringLiteral(
        "SELECT 'INSERT INTO %1.' || quote(name) || ' SELECT * FROM main.' || quote(name) "
        "FROM main.sqlite_master WHERE type = 'table' AND rootpage > 0") + notInternal);
    const QStringList indexes = statements(QStringLiteral(
        "SELECT CASE WHEN sql LIKE 'CREATE UNIQUE INDEX %' THEN 'CREATE UNIQUE INDEX %1.' || substr(sql, 21) "
        "ELSE 'CREATE INDEX %1.' || substr(sql, 14) END "
        "FROM main.sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
    const QStringList others = statements(QStringLiteral(
        "SELECT CASE type WHEN 'view' THEN 'CREATE VIEW %1.' || substr(sql, 13) "
        "ELSE 'CREATE TRIGGER %1.' || substr(sql, 16) END "
        "FROM main.sqlite_master WHERE type IN ('view', 'trigger') AND sql IS NOT NULL"));
    bool sequence = false;
    {
        Stmt st = c.prepare(QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE name = 'sqlite_sequence'"));
        sequence = st.step();
    }
    c.exec(QStringLiteral("BEGIN"));
    try {
        for (const QStringList *group : {&tables, &rows})
            for (const QString &sql : *group)
                c.exec(sql);
        if (sequence)
            c.exec(QStringLiteral("DELETE FROM %1.sqlite_sequence; INSERT INTO %1.sqlite_sequence SELECT * FROM main.sqlite_sequence")
                       .arg(to));
        for (const QStringList *group : {&indexes, &others})
            for (const QString &sql : *group)
                c.exec(sql);
        c.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        if (!sqlite3_get_autocommit(c.db()))
            c.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    QStringList lines;
    {
        Stmt st = c.prepare(QStringLiteral("PRAGMA %1.quick_check").arg(to));
        while (st.step())
            lines << st.text(0);
    }
    if (lines != QStringList{QStringLiteral("ok")})
        failedCheck(lines.join(u'\n'));
}

// ---- reading past damage ------------------------------------------------

// A write into the new file failed: there is nothing to salvage into.
struct WriteFailure {
    vb::VbError error;
};

struct Salvage {
    qint64 copied = 0;
    qint64 lost = 0;
    bool uncounted = false;
};

// The rowids a damaged table holds as far as anything tells: its own tree,
// read past pages that cannot be read, and every one of its indexes.
// stretches: how many unreadable stretches of the tree no index accounts
// for; each held at least one row (a page of a table's tree is never empty).
std::vector<qint64> knownRowids(Connection &reader, const QString &table, int &stretches)
{
    const QString q = quoteIdent(table);
    std::vector<qint64> ids;
    const auto readable = [&](qint64 after) {
        try {
            Stmt one = reader.cached(
                QStringLiteral("SELECT rowid FROM %1 NOT INDEXED WHERE rowid > ?1 ORDER BY rowid LIMIT 1").arg(q));
            one.bindInt64(1, after);
            one.step();
            return true;
        } catch (const vb::VbError &) {
            return false;
        }
    };
    int skipped = 0;
    qint64 from = std::numeric_limits<qint64>::min();
    for (;;) {
        try {
            Stmt scan = reader.cached(
                QStringLiteral("SELECT rowid FROM %1 NOT INDEXED WHERE rowid > ?1 ORDER BY rowid").arg(q));
            scan.bindInt64(1, from);
            while (scan.step()) {
                from = scan.int64(0);
                ids.push_back(from);
            }
            break;
        } catch (const vb::VbError &) {
        }
        // An unreadable stretch of the tree: probe further and further past
        // the last rowid read, then narrow down to where reading works again.
        ++skipped;
        if (from == std::numeric_limits<qint64>::min())
            from = 0;
        qint64 bad = from, good = -1;
        for (qint64 step = 1; step > 0 && from <= std::numeric_limits<qint64>::max() - step; step *= 2) {
            if (readable(from + step)) {
                good = from + step;
                break;
            }
            bad = from + step;
        }
        if (good < 0)
            break;
        while (good - bad > 1) {
            const qint64 mid = bad + (good - bad) / 2;
            if (readable(mid))
                good = mid;
            else
                bad = mid;
        }
        from = good;
    }

    bool someIndexWhole = false;
    QStringList indexes;
    try {
        Stmt il = reader.prepare(QStringLiteral("PRAGMA index_list(%1)").arg(q));
        while (il.step())
            indexes << il.text(1);
    } catch (const vb::VbError &) {
    }
    for (const QString &idx : std::as_const(indexes)) {
        try {
            Stmt st = reader.prepare(QStringLiteral("SELECT rowid FROM %1 INDEXED BY %2").arg(q, quoteIdent(idx)));
            while (st.step())
                ids.push_back(st.int64(0));
            someIndexWhole = true; // an index holds every row of its table
        } catch (const vb::VbError &) {
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    stretches = someIndexWhole ? 0 : skipped;
    return ids;
}

// Copies a table row by row range, reading past every row that fails.
Salvage salvageTable(Connection &reader, Connection &writer, const QString &table)
{
    Salvage out;
    const QString q = quoteIdent(table);
    QStringList cols;
    int pkCount = 0;
    bool integerPk = false;
    {
        Stmt info = writer.prepare(QStringLiteral("PRAGMA main.table_info(%1)").arg(q));
        while (info.step()) {
            cols << quoteIdent(info.text(1));
            if (info.int64(5) > 0) {
                ++pkCount;
                integerPk = info.text(2).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
            }
        }
    }
    // A rowid alias carries the rowid in its column; other tables get it
    // written explicitly, so keys stay what they were.
    const bool alias = pkCount == 1 && integerPk;
    int stretches = 0;
    const std::vector<qint64> ids = knownRowids(reader, table, stretches);
    out.uncounted = stretches > 0;

    const QString colList = cols.join(QLatin1Char(','));
    QStringList marks;
    for (int i = 0; i < cols.size() + (alias ? 0 : 1); ++i)
        marks << QStringLiteral("?");
    Stmt ins = writer.prepare(QStringLiteral("INSERT INTO main.%1 (%2) VALUES (%3)")
                                  .arg(q, alias ? colList : QStringLiteral("rowid,") + colList, marks.join(QLatin1Char(','))));
    const QString select = QStringLiteral("SELECT rowid, %1 FROM %2 NOT INDEXED WHERE rowid ").arg(colList, q);

    qint64 knownCopied = 0;
    const auto copyRow = [&](Stmt &rd) {
        sqlite3_stmt *from = rd.raw();
        const int first = alias ? 1 : 0;
        for (int i = first; i <= cols.size(); ++i)
            sqlite3_bind_value(ins.raw(), i - first + 1, sqlite3_column_value(from, i));
        const qint64 rowid = rd.int64(0);
        try {
            ins.step();
            ++out.copied;
            if (std::binary_search(ids.begin(), ids.end(), rowid))
                ++knownCopied;
        } catch (const vb::VbError &e) {
            if (!isConstraint(e))
                throw WriteFailure{e};
        }
        ins.reset();
    };

    writer.exec(QStringLiteral("SAVEPOINT pw_salvage"));
    try {
        constexpr size_t kChunk = 256;
        for (size_t at = 0; at < ids.size(); at += kChunk) {
            const size_t end = std::min(ids.size(), at + kChunk);
            qint64 last = ids[at] - 1;
            bool whole = true;
            try {
                Stmt rd = reader.cached(select + QStringLiteral("BETWEEN ?1 AND ?2"));
                rd.bindInt64(1, ids[at]);
                rd.bindInt64(2, ids[end - 1]);
                while (rd.step()) {
                    copyRow(rd);
                    last = rd.int64(0);
                }
            } catch (const vb::VbError &) {
                whole = false; // a row of this range cannot be read
            }
            if (whole)
                continue;
            // One row at a time past the one that failed.
            for (size_t i = at; i < end; ++i) {
                if (ids[i] <= last)
                    continue;
                try {
                    Stmt one = reader.cached(select + QStringLiteral("= ?1"));
                    one.bindInt64(1, ids[i]);
                    if (one.step())
                        copyRow(one);
                } catch (const vb::VbError &) {
                    // This row cannot be read; it counts as lost.
                }
            }
        }
        endSavepoint(writer, QStringLiteral("pw_salvage"), true);
    } catch (const WriteFailure &w) {
        endSavepoint(writer, QStringLiteral("pw_salvage"), false);
        throw w.error;
    }
    out.lost = qint64(ids.size()) - knownCopied + stretches;
    return out;
}

} // namespace

namespace {

// The compaction itself. verdict: the source is first checked in full, and
// compacted only when the check finds nothing wrong (its answer goes to
// verdict either way); its pages then stay in the cache for the copy, which
// so reads and decrypts none of them again. True when the copy was made.
bool compactFile(const QString &source, const QString &destination, const QString &connect, QString *verdict)
{
    if (QFileInfo::exists(destination))
        destinationExists(destination);
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(destination).absoluteFilePath())
        destinationExists(destination);
    const QString password = DBEngine::passwordOf(connect);
    // Read-write: a read-only connection could not write the attached copy.
    Connection c(openKeyed(source, false, password, true), source);
    if (verdict) {
        c.exec(QStringLiteral("PRAGMA main.cache_size = %1").arg(cachePagesFor(c)));
        *verdict = integrityCheck(c, true);
        if (*verdict != QLatin1String("ok"))
            return false;
    }
    const QString fresh = freshFileBeside(destination, "compact", source);
    try {
        QHash<QString, qint64> counts;
        for (const QString &t : userTables(c))
            counts.insert(t, rowCount(c, t));
        // The attached file takes the main database's key.
        attach(c, fresh, QStringLiteral("pw_compact"), nullptr);
        copyInto(c, QStringLiteral("pw_compact"));
        c.exec(QStringLiteral("DETACH DATABASE pw_compact"));
        c.close();
        checkCopy(fresh, password, counts, false);
        syncFile(fresh);
        renameNoReplace(fresh, destination);
        syncFolderOf(destination);
    } catch (...) {
        c.close();
        removeFile(fresh);
        throw;
    }
    return true;
}

} // namespace

void DBEngine::CompactDatabase(const QString &source, const QString &destination, const QString &, int,
    const QString &connect)
{
    compactFile(source, destination, connect, nullptr);
}

QString DBEngine::CompactIfSound(const QString &source, const QString &destination, const QString &connect)
{
    QString verdict;
    compactFile(source, destination, connect, &verdict);
    return verdict;
}

QString DBEngine::RepairDatabase(const QString &path, const QString &connect)
{
    return RepairDatabase(path, connect, nullptr);
}

QString DBEngine::RepairLoss::text() const
{
    return QStringLiteral("Rows lost from %1: %2%3").arg(table, uncounted ? QStringLiteral("at least ") : QString()).arg(rows);
}

QString DBEngine::KeepBeforeRepair(const QString &file, const QString &original, bool moved)
{
    const QFileInfo fi(original);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = fi.suffix().isEmpty() ? QString() : u'.' + fi.suffix();
    const QByteArray from = QFile::encodeName(file);
    for (int n = 1; n < 1000; ++n) {
        const QString name = fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".before-repair-") + stamp
            + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + suffix);
        const QByteArray to = QFile::encodeName(name);
        if (moved) {
            try {
                renameNoReplace(file, name);
                return name;
            } catch (const vb::VbError &e) {
                if (e.number() != err::DatabaseExists)
                    throw;
            }
        } else if (::link(from.constData(), to.constData()) == 0) {
            return name;
        } else if (errno != EEXIST) {
            break;
        }
    }
    vb::raise(vb::err::PathFileAccess, QStringLiteral("The damaged original '%1' cannot be kept beside it.").arg(original),
        QStringLiteral("DAO"));
}

QString DBEngine::RepairDatabase(const QString &path, const QString &connect, QVector<RepairLoss> *losses, QString *kept)
{
    const QString password = passwordOf(connect);
    // Refuses a missing file, one that is no database of ours and the wrong
    // password as opening does; read-write, so that a transaction a crash
    // left open is rolled back first. It reads past damage later on.
    Connection reader(openKeyed(path, false, password, true), path);
    QVector<RepairLoss> lost;
    const QString fresh = freshFileBeside(path, "repair", path);
    QString verdict;
    try {
        QHash<QString, qint64> copied;
        {
            Connection writer(openKeyed(fresh, false, password, false), fresh);
            writer.exec(QStringLiteral("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF"));
            // The original is read twice over: in bulk through this attachment,
            // and past damage through the reader, whose every statement is a
            // read of its own (a failed read spoils the rest of the
            // transaction it happens in).
            attach(writer, path, QStringLiteral("pw_old"), &password);
            {
                QStringList lines;
                try {
                    Stmt st = writer.prepare(QStringLiteral("PRAGMA pw_old.integrity_check"));
                    while (st.step())
                        lines << st.text(0);
                } catch (const vb::VbError &e) {
                    lines << e.description();
                }
                verdict = lines.join(QLatin1Char('\n'));
            }
            const bool sound = verdict == QLatin1String("ok");
            QVector<QPair<QString, QString>> tables;
            QStringList indexes, others;
            {
                Stmt sm = writer.prepare(QStringLiteral(
                    "SELECT type, name, sql FROM pw_old.sqlite_master WHERE sql IS NOT NULL "
                    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
                while (sm.step()) {
                    if (sm.text(0) == QLatin1String("table"))
                        tables.push_back({sm.text(1), sm.text(2)});
                    else if (sm.text(0) == QLatin1String("index"))
                        indexes << sm.text(2);
                    else
                        others << sm.text(2);
                }
            }
            const auto make = [&](const QStringList &ddls) {
                for (const QString &ddl : ddls) {
                    try {
                        writer.exec(ddl);
                    } catch (const vb::VbError &) {
                        // An index the salvaged rows break is left out; the rows stay.
                    }
                }
            };
            for (const auto &t : std::as_const(tables))
                writer.exec(t.second);
            // A sound file is copied with its indexes, as a compaction does;
            // a damaged one gets them rebuilt from the rows that were saved.
            if (sound)
                make(indexes);
            for (const auto &t : std::as_const(tables)) {
                const QString q = quoteIdent(t.first);
                qint64 n = -1;
                writer.exec(QStringLiteral("SAVEPOINT pw_table"));
                try {
                    Stmt bulk = writer.prepare(QStringLiteral("INSERT INTO main.%1 SELECT * FROM pw_old.%1").arg(q));
                    bulk.step();
                    n = sqlite3_changes(writer.db());
                    endSavepoint(writer, QStringLiteral("pw_table"), true);
                } catch (const vb::VbError &) {
                    endSavepoint(writer, QStringLiteral("pw_table"), false);
                }
                if (n < 0) {
                    const Salvage s = salvageTable(reader, writer, t.first);
                    n = s.copied;
                    if (s.lost > 0 || s.uncounted)
                        lost.push_back(RepairLoss{t.first, s.lost, s.uncounted});
                }
                copied.insert(t.first, n);
            }
            // Keys keep counting from where they were.
            writer.exec(QStringLiteral("SAVEPOINT pw_sequence"));
            try {
                writer.exec(QStringLiteral("DELETE FROM main.sqlite_sequence; "
                                           "INSERT INTO main.sqlite_sequence SELECT * FROM pw_old.sqlite_sequence"));
                endSavepoint(writer, QStringLiteral("pw_sequence"), true);
            } catch (const vb::VbError &) {
                endSavepoint(writer, QStringLiteral("pw_sequence"), false);
            }
            if (!sound)
                make(indexes);
            make(others);
            writer.exec(QStringLiteral("DETACH DATABASE pw_old"));
        }
        reader.close();
        checkCopy(fresh, password, copied, true);
        syncFile(fresh);

        // The original stays reachable under a backup name until the checked
        // copy holds its name; it goes only when nothing of it was lost.
        QString backup;
        if (lost.isEmpty()) {
            backup = freshFileBeside(path, "before-repair", path);
            QFile::remove(backup);
        }
        const QByteArray original = QFile::encodeName(path);
        bool linked = false;
        if (!lost.isEmpty()) {
            try {
                backup = KeepBeforeRepair(path, path, false);
                linked = true;
            } catch (const vb::VbError &) {
                // No second link possible here: the original moves instead.
                backup = KeepBeforeRepair(path, path, true);
            }
        } else {
            linked = ::link(original.constData(), QFile::encodeName(backup).constData()) == 0;
            if (!linked && ::rename(original.constData(), QFile::encodeName(backup).constData()) != 0)
                cannotPlace(path);
        }
        const QByteArray keptName = QFile::encodeName(backup);
        if (::rename(QFile::encodeName(fresh).constData(), original.constData()) != 0) {
            if (!linked)
                ::rename(keptName.constData(), original.constData());
            else
                ::unlink(keptName.constData());
            cannotPlace(path);
        }
        syncFolderOf(path);
        if (lost.isEmpty())
            ::unlink(keptName.constData());
        else if (kept)
            *kept = backup;
    } catch (...) {
        removeFile(fresh);
        throw;
    }

    for (const RepairLoss &l : std::as_const(lost))
        verdict += u'\n' + l.text();
    if (losses)
        *losses = lost;
    return verdict;
}

} // namespace dao
