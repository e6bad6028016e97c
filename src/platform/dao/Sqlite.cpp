/*
 * Wraps the SQLite C interface for the data layer: statements with typed binding and reading,
 * engine errors turned into VB-style ones, and a connection that caches statements, table and
 * query designs, and counter keys. Callers get a statement from cached() or prepare(), bind, step
 * and read it. Every statement got that way first makes another connection of the same file commit
 * its open group of writes. Connections of one file share a commit counter, the highest keys given
 * and the holder of that group. toStored() and fromStored() convert between field types and the
 * stored form.
 */
#include "platform/dao/Sqlite.h"

#include "platform/runtime/VbError.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <sqlite3.h>

#include <cmath>
#include <mutex>
#include <limits>

namespace dao::detail {

// ---- Stmt ---------------------------------------------------------------

Stmt::Stmt(Stmt &&o) noexcept : m_db(o.m_db), m_st(o.m_st), m_owned(o.m_owned), m_conn(o.m_conn)
{
    // The source gives up its handle, so its destructor returns early and the statement is
    // released once, by the new owner.
    o.m_st = nullptr;
}

Stmt &Stmt::operator=(Stmt &&o) noexcept
{
    // Without this test a self-assignment would release the handle and then go on using it.
    if (this != &o) {
        this->~Stmt();
        m_db = o.m_db;
        m_st = o.m_st;
        m_owned = o.m_owned;
        m_conn = o.m_conn;
        o.m_st = nullptr;
    }
    return *this;
}

// An owned statement ends here. One from the cache is only reset, which ends its read of the file,
// and loses its bindings, so the next user of the same text finds neither old rows nor old values.
Stmt::~Stmt()
{
    if (!m_st)
        return;
    if (m_owned) {
        sqlite3_finalize(m_st);
    } else {
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }
}

namespace {

// Most texts are short and ASCII: those reach the engine straight from the
// stack, without a byte array of their own for every value bound.
int bindText(sqlite3_stmt *st, int index, QStringView s)
{
    constexpr qsizetype kShort = 256;
    const qsizetype n = s.size();
    if (n <= kShort) {
        char ascii[kShort];
        const char16_t *p = s.utf16();
        qsizetype i = 0;
        while (i < n && p[i] < 0x80) {
            ascii[i] = char(p[i]);
            ++i;
        }
        // The whole text was ASCII, so its length in bytes equals its length in characters. An
        // empty text also ends here: the pointer is the stack array and not null, so the engine
        // stores an empty text and not NULL. The engine must copy the bytes, since the array dies
        // with this call.
        if (i == n)
            return sqlite3_bind_text(st, index, ascii, int(n), SQLITE_TRANSIENT);
    }
    const QByteArray t = s.toUtf8();
    return sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
}

} // namespace

// Indexes count from 1, as in the engine. The variant's type decides the storage class, and a type
// without a case of its own is bound as its text. Texts and blobs are copied by the engine,
// because the local byte arrays are gone before the statement is stepped.
void Stmt::bind(int index, const vb::Variant &v)
{
    int rc = SQLITE_OK;
    if (vb::IsNull(v)) {
        rc = sqlite3_bind_null(m_st, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(m_st, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int: // what stored whole numbers mostly are: read in place
            rc = sqlite3_bind_int(m_st, index, *static_cast<const int *>(v.constData()));
            break;
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::UChar:
        case QMetaType::SChar:
        case QMetaType::Long:
            rc = sqlite3_bind_int64(m_st, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_st, index, v.toDouble());
            break;
        // Dates travel as ISO text down to the second; milliseconds are dropped by this format.
        case QMetaType::QDateTime: {
            const QByteArray t = v.toDateTime().toString(Qt::ISODate).toUtf8();
            rc = sqlite3_bind_text(m_st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(m_st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QString:
            rc = bindText(m_st, index, *static_cast<const QString *>(v.constData()));
            break;
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(m_st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        raiseSqlite(m_db, rc);
}

// The name comes without its colon. A name the statement doesn't contain yields index 0 and is
// passed over without an error, so a caller may offer more values than the statement uses.
void Stmt::bind(const QString &name, const vb::Variant &v)
{
    const QByteArray n = (QLatin1Char(':') + name).toUtf8();
    const int i = sqlite3_bind_parameter_index(m_st, n.constData());
    if (i > 0)
        bind(i, v);
}

void Stmt::bindInt64(int index, qint64 v)
{
    const int rc = sqlite3_bind_int64(m_st, index, v);
    if (rc != SQLITE_OK)
        raiseSqlite(m_db, rc);
}

// True means a row is ready to read, false that the rows are at an end; a failure raises.
// beforeStatement() has to run first, since a write made outside an open group must not slip into
// that group's transaction.
bool Stmt::step()
{
    if (m_conn)
        m_conn->beforeStatement(m_st);
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The extended code of a failed step is only reported by the reset.
    const int ext = sqlite3_reset(m_st);
    raiseSqlite(m_db, ext != SQLITE_OK ? ext : rc);
}

// The engine's reset returns the error of the last step once more. step() has already raised it,
// so the result is not looked at here.
void Stmt::reset()
{
    sqlite3_reset(m_st);
    sqlite3_clear_bindings(m_st);
}

int Stmt::columnCount() const { return sqlite3_column_count(m_st); }

QString Stmt::columnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(m_st, i));
}

// Gives the real table behind a result column, not its alias, and an empty string for a computed
// column. This call and the one in originColumn() exist only in an SQLite library built with
// column metadata.
QString Stmt::originTable(int i) const
{
    return QString::fromUtf8(sqlite3_column_table_name(m_st, i));
}

QString Stmt::originColumn(int i) const
{
    return QString::fromUtf8(sqlite3_column_origin_name(m_st, i));
}

// The type of the stored value decides, not the declared type of the column, so two rows may give
// different types for the same column.
vb::Variant Stmt::value(int i) const
{
    switch (sqlite3_column_type(m_st, i)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(m_st, i);
        // Whole numbers come back as int when they fit, which is the type the short paths in
        // bind() and fromStored() look for. 3000000000 doesn't fit and stays a qint64.
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return int(v);
        return v;
    }
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_st, i);
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(m_st, i);
        return QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_st, i));
    }
    default:
        return text(i);
    }
}

// NULL reads as 0 here; ask isNull() first where the two must be told apart.
qint64 Stmt::int64(int i) const { return sqlite3_column_int64(m_st, i); }

QString Stmt::text(int i) const
{
    // The text is fetched before its length, because fetching may convert the value to UTF-8 and
    // the byte count has to be that of the converted form. For NULL the pointer is null and the
    // length 0, which gives an empty string.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_st, i));
    return QString::fromUtf8(p, sqlite3_column_bytes(m_st, i));
}

bool Stmt::isNull(int i) const { return sqlite3_column_type(m_st, i) == SQLITE_NULL; }

int Stmt::parameterCount() const { return sqlite3_bind_parameter_count(m_st); }

QString Stmt::parameterName(int i) const
{
    const char *n = sqlite3_bind_parameter_name(m_st, i);
    // The engine reports the name with its leading mark, as in ":id"; the +1 skips that mark. A
    // parameter without a name gives an empty string.
    return n ? QString::fromUtf8(n + 1) : QString();
}

// ---- errors -------------------------------------------------------------

void raiseSqlite(sqlite3 *db, int rc, const QString &context)
{
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const QString where = context.isEmpty() ? msg : context + QStringLiteral(": ") + msg;
    switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
        vb::raise(vb::err::DuplicateKey,
            QStringLiteral("The changes you requested were not successful because they would create duplicate values in the index, primary key, or relationship. (%1)").arg(msg),
            QStringLiteral("DAO"));
    case SQLITE_CONSTRAINT_NOTNULL:
        vb::raise(err::NullNotAllowed, QStringLiteral("A required field cannot hold Null. (%1)").arg(msg), QStringLiteral("DAO"));
    case SQLITE_NOTADB:
        vb::raise(err::UnrecognizedFormat, QStringLiteral("Unrecognized database format. (%1)").arg(where), QStringLiteral("DAO"));
    case SQLITE_READONLY:
    case SQLITE_READONLY_DBMOVED:
    case SQLITE_READONLY_RECOVERY:
    case SQLITE_READONLY_CANTLOCK:
    case SQLITE_READONLY_ROLLBACK:
        vb::raise(err::CannotUpdateReadOnly, QStringLiteral("Cannot update. Database or object is read-only. (%1)").arg(where), QStringLiteral("DAO"));
    case SQLITE_CANTOPEN:
        vb::raise(err::CannotOpenFile, QStringLiteral("The database file cannot be opened. (%1)").arg(where), QStringLiteral("DAO"));
    case SQLITE_FULL:
        vb::raise(vb::err::DiskFull, QStringLiteral("Disk full. (%1)").arg(where), QStringLiteral("DAO"));
    default:
        break;
    }
    // The low byte of an extended code is its primary code. A failed CHECK is 275, and 275 & 0xff
    // is 19, SQLITE_CONSTRAINT, so it ends in the general refusal below, while the unique and NOT
    // NULL cases were already taken above.
    if ((rc & 0xff) == SQLITE_READONLY)
        vb::raise(err::CannotUpdateReadOnly, QStringLiteral("Cannot update. Database or object is read-only. (%1)").arg(where), QStringLiteral("DAO"));
    if ((rc & 0xff) == SQLITE_CONSTRAINT)
        vb::raise(err::EngineError, QStringLiteral("A rule of the table refused the change. (%1)").arg(where), QStringLiteral("DAO"));
    vb::raise(err::EngineError, QStringLiteral("Database engine error %1. (%2)").arg(rc).arg(where), QStringLiteral("DAO"));
}

// A quote inside the name is doubled, so a"b becomes "a""b" and stays one identifier within the
// SQL text. Statements that build in a table name pass it through here, as a name can't be bound
// as a parameter.
QString quoteIdent(const QString &name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Folds only the letters A to Z, like the NOCASE collation installed below, so accented letters in
// different case count as different. When one text is the start of the other, the shorter sorts
// first.
int compareNoCase(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'A' && x <= 'Z')
            x = char16_t(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char16_t(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Returns the first field whose name matches without regard to ASCII case, or -1.
int TableDesign::indexOf(const QString &field) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (compareNoCase(fields[i].name, field) == 0)
            return i;
    return -1;
}

// An action query is returned as it was stored. A select is put together from its clauses, and an
// empty WHERE or ORDER BY clause leaves out its keyword as well, since a bare keyword would be a
// syntax error.
QString QueryDesign::sql() const
{
    if (!isSelect())
        return actionSql;
    QString s = QStringLiteral("SELECT ") + selectList + QStringLiteral(" FROM ") + fromClause;
    if (!whereClause.isEmpty())
        s += QStringLiteral(" WHERE ") + whereClause;
    if (!orderClause.isEmpty())
        s += QStringLiteral(" ORDER BY ") + orderClause;
    return s;
}

// ---- Connection ---------------------------------------------------------

struct GivenKeys {
    std::mutex lock;
    QHash<QString, qint64> high; // by the table's name as its design spells it
};

namespace {

// One shared value per database file for all connections of the process,
// whatever name each opened the file by; one table of them per type.
template <typename T>
std::shared_ptr<T> perFile(const QString &path)
{
    static std::mutex lock;
    static QHash<QString, std::weak_ptr<T>> values;
    // The canonical path makes links and relative names of one file meet in a single entry. It is
    // empty while the file doesn't exist, and then the absolute path has to serve.
    QString key = QFileInfo(path).canonicalFilePath();
    if (key.isEmpty())
        key = QFileInfo(path).absoluteFilePath();
    const std::lock_guard<std::mutex> hold(lock);
    // Only a weak reference is kept, so the value lives as long as some connection holds it. When
    // the last holder is gone, the next caller gets a new one that starts from zero.
    auto &w = values[key];
    auto v = w.lock();
    if (!v) {
        v = std::make_shared<T>();
        w = v;
    }
    return v;
}

// The file's commit counter.
std::shared_ptr<std::atomic<quint64>> commitsOf(const QString &path)
{
    return perFile<std::atomic<quint64>>(path);
}

// The connection that holds a group of writes open on the file, if any.
std::shared_ptr<std::atomic<Connection *>> groupOf(const QString &path)
{
    return perFile<std::atomic<Connection *>>(path);
}

// Called by the engine from within a commit; a result other than 0 would turn that commit into a
// rollback.
int countCommit(void *counter)
{
    ++*static_cast<std::atomic<quint64> *>(counter);
    return 0; // the commit goes ahead
}

} // namespace

// The initialisers after m_path read it, so m_path has to be declared before them in the class.
// The commit hook gets a bare pointer to the counter, which m_commits keeps alive for the hook.
Connection::Connection(sqlite3 *db, QString path)
    : m_db(db), m_path(std::move(path)), m_commits(commitsOf(m_path)), m_givenKeys(perFile<GivenKeys>(m_path)),
      m_groupOfFile(groupOf(m_path))
{
    sqlite3_commit_hook(m_db, countCommit, m_commits.get());
}

Connection::~Connection() { close(); }

void Connection::ensureOpen() const
{
    if (!m_db)
        vb::raise(vb::err::ObjectInvalid, QStringLiteral("Object invalid or no longer set."), QStringLiteral("DAO"));
}

// Calling it twice does no harm, as the second call finds no handle. The order matters: grouped
// writes are committed first, then whatever transaction is still open is rolled back, and the
// cached statements are finalized before the handle goes.
void Connection::close()
{
    if (!m_db)
        return;
    if (m_groupOpen) {
        try {
            commitGroup();
        } catch (const vb::VbError &) {
            // Rolled back: nothing is left open below.
        }
    }
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    for (sqlite3_stmt *st : std::as_const(m_cache))
        sqlite3_finalize(st);
    m_cache.clear();
    // Hints kept by callers still point at the statements finalized above; the new generation
    // stops cached() from using them.
    ++m_cacheGeneration;
    // This form of close accepts statements that are still alive, such as those from prepare():
    // the engine frees the connection once the last of them is finalized.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    transDepth = 0;
}

Stmt Connection::cached(const QString &sql, CachedHint &hint)
{
    // The hint carries no SQL text and the generation counts for this connection alone, so a hint
    // must be kept for one text on one connection. With the connection closed the test fails, and
    // the plain lookup below raises the error.
    if (hint.st && hint.generation == m_cacheGeneration && m_db) {
        // Found without the lookup, but run like any other statement: a
        // write made outside a group still commits the group first.
        othersCommitGroups();
        return Stmt(m_db, hint.st, false, this);
    }
    Stmt st = cached(sql);
    hint.st = st.raw();
    hint.generation = m_cacheGeneration;
    return st;
}

// The exact text is the key, so values belong in parameters: each different literal would add
// another statement that stays until forgetDesigns() or close(). Two Stmt objects for the same
// text share one handle, so the first must be finished before the second is used.
Stmt Connection::cached(const QString &sql)
{
    ensureOpen();
    othersCommitGroups();
    auto it = m_cache.find(sql);
    if (it != m_cache.end())
        return Stmt(m_db, it.value(), false, this);
    sqlite3_stmt *st = nullptr;
    const QByteArray u = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, u.constData(), int(u.size()), &st, nullptr);
    if (rc != SQLITE_OK)
        raiseSqlite(m_db, rc);
    m_cache.insert(sql, st);
    return Stmt(m_db, st, false, this);
}

// The statement belongs to the caller's Stmt and is finalized with it. That makes it fit for a
// walk that must not share its position with another user of the same text.
Stmt Connection::prepare(const QString &sql)
{
    ensureOpen();
    othersCommitGroups();
    sqlite3_stmt *st = nullptr;
    const QByteArray u = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, u.constData(), int(u.size()), &st, nullptr);
    if (rc != SQLITE_OK)
        raiseSqlite(m_db, rc);
    return Stmt(m_db, st, true, this);
}

void Connection::exec(const QString &sql)
{
    ensureOpen();
    othersCommitGroups();
    // Outside a grouped write the open group is committed first. Otherwise this SQL would join the
    // group's transaction, and a BEGIN would fail inside it.
    if (m_groupOpen && m_groupWriting == 0)
        commitGroup();
    char *msg = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc != SQLITE_OK)
        raiseSqlite(m_db, sqlite3_extended_errcode(m_db));
}

// Does nothing when no group is open on the file or when this connection holds it itself.
void Connection::othersCommitGroups()
{
    // Another connection of the file reads or writes: it must find the
    // grouped writes in the file, and never wait for them.
    Connection *holder = m_groupOfFile->load();
    if (holder && holder != this)
        holder->commitGroup();
}

void Connection::beforeStatement(sqlite3_stmt *st)
{
    // A write of anyone else is made durable on its own, outside the group.
    if (m_groupOpen && m_groupWriting == 0 && !sqlite3_stmt_busy(st) && !sqlite3_stmt_readonly(st))
        commitGroup();
}

// Collects several small writes in one transaction, so that they share one commit. The first write
// opens it, later ones join, and it ends when its time is up, when a write fails, when this
// connection writes outside the group or when another connection of the file gets a statement. A
// negative commitWithinMs sets no time limit.
void Connection::groupedWrite(const std::function<void()> &write, int commitWithinMs)
{
    ensureOpen();
    othersCommitGroups();
    // Inside a workspace transaction the write belongs to that one.
    if (!m_groupOpen && transDepth == 0 && sqlite3_get_autocommit(m_db)) {
        // exec() commits an open group, so the flag is set only after BEGIN has succeeded. Should
        // BEGIN fail, no group is recorded.
        exec(QStringLiteral("BEGIN"));
        m_groupOpen = true;
        m_groupOfFile->store(this);
    }
    // The first limit given holds for the whole group. After a write with 200, one with 50 finds
    // m_groupWithin at 200 and changes nothing, so a steady flow of writes can't push the commit
    // back either.
    if (m_groupOpen && commitWithinMs >= 0 && m_groupWithin < 0) {
        m_groupWithin = commitWithinMs;
        m_groupAge.start();
        // Without an event loop on this thread no timer would ever fire:
        // the next grouped write or a commit has to do it.
        if (QAbstractEventDispatcher::instance()) {
            if (!m_groupTimer) {
                m_groupTimer = std::make_unique<QTimer>();
                m_groupTimer->setSingleShot(true);
                QObject::connect(m_groupTimer.get(), &QTimer::timeout, [this] { commitGroupOnTime(); });
            }
            m_groupTimer->start(commitWithinMs);
        }
    }
    // A count and not a flag, because a write may itself call groupedWrite(). Only when it is back
    // at 0 do statements count as outside the group again.
    ++m_groupWriting;
    try {
        write();
    } catch (...) {
        --m_groupWriting;
        // What the group held before the failed write is kept.
        if (m_groupOpen) {
            try {
                commitGroup();
            } catch (const vb::VbError &) {
            }
        }
        // The caller gets the error of its own write; a failure of the commit just above is
        // dropped in its favour.
        throw;
    }
    --m_groupWriting;
    // Covers a thread without an event loop, and a timer that fired while the write was running.
    // With a limit of 0 the elapsed time is never below it, so the group is committed at once.
    if (m_groupOpen && m_groupWithin >= 0 && m_groupAge.elapsed() >= m_groupWithin)
        commitGroup();
}

void Connection::commitGroupOnTime()
{
    // Inside a grouped write the group waits for it: its end looks at the time.
    if (!m_groupOpen || m_groupWriting > 0)
        return;
    try {
        commitGroup();
    } catch (const vb::VbError &e) {
        // An exception must not pass through Qt's event loop, so the failure is kept until
        // raiseTimedCommitFailure() hands it to a caller.
        m_timedCommitFailure = e;
    }
}

void Connection::raiseTimedCommitFailure()
{
    if (!m_timedCommitFailure)
        return;
    const vb::VbError e = *m_timedCommitFailure;
    // Cleared before the throw, so one failure is reported once.
    m_timedCommitFailure.reset();
    throw e;
}

void Connection::commitGroup()
{
    if (!m_groupOpen)
        return;
    // The group's state is cleared before the engine is called. If COMMIT fails and raises, the
    // connection no longer claims to hold a group, and a further call returns at once.
    m_groupOpen = false;
    m_groupWithin = -1;
    if (m_groupTimer)
        m_groupTimer->stop();
    Connection *self = this;
    // Clears the shared holder only if it is still this connection, so the entry of another one
    // that took over is left alone. A failed exchange writes into its first argument, hence the
    // local variable.
    m_groupOfFile->compare_exchange_strong(self, nullptr);
    if (!m_db || sqlite3_get_autocommit(m_db)) {
        // The engine already ended it (a failed statement rolled it back).
        ++m_bump;
        return;
    }
    const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const int ext = sqlite3_extended_errcode(m_db);
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        // A rollback takes rows back without lowering the engine's count of changes, so
        // localVersion() needs this step to show that the data is different.
        ++m_bump;
        raiseSqlite(m_db, ext);
    }
}

// A number that differs after changes made through this connection; compare it for equality only.
// The change count fits below bit 40, so the two parts don't overlap: m_bump 2 with 5 changes
// gives 2199023255552 + 5. A closed connection gives 0.
quint64 Connection::localVersion() const
{
    if (!m_db)
        return 0;
    return (m_bump << 40) ^ quint64(sqlite3_total_changes(m_db));
}

// The engine's data_version moves when another connection commits to the file, not for this
// connection's own writes, which localVersion() covers. Numbers from two connections can't be
// compared. As cached() makes others commit their group first, their grouped writes are counted
// too.
qint64 Connection::fileVersion()
{
    Stmt st = cached(QStringLiteral("PRAGMA data_version"));
    return st.step() ? st.int64(0) : 0;
}

// The table is created through exec(), so the first call outside a grouped write also commits an
// open group. The column list has to agree with the one in metadataSchema().
void Connection::ensureSequence()
{
    // Files written before the engine kept its own sequence get it now.
    if (m_sequenceReady)
        return;
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS pw_sequence ("
                        " tbl TEXT NOT NULL PRIMARY KEY COLLATE NOCASE, seq INTEGER NOT NULL)"));
    m_sequenceReady = true;
}

// Looks up without adding an entry; 0 means that no key was noted for the table in this process.
qint64 Connection::givenKey(const QString &table) const
{
    const std::lock_guard<std::mutex> hold(m_givenKeys->lock);
    return m_givenKeys->high.value(table, 0);
}

// Raises the mark and says whether the key was new. With the mark at 7, key 7 or lower gives false
// and changes nothing, while 8 gives true and becomes the mark.
bool Connection::noteGiven(const QString &table, qint64 rowid)
{
    const std::lock_guard<std::mutex> hold(m_givenKeys->lock);
    qint64 &high = m_givenKeys->high[table];
    if (rowid <= high)
        return false;
    high = rowid;
    return true;
}

// One above the largest of three marks: the rows present, the stored sequence and the keys given
// in this process. With rows up to 5, a sequence of 9 and a given key of 7 it returns 10. Nothing
// is reserved, so a second call returns the same number until the key is used or noted.
qint64 Connection::nextKey(const QString &table)
{
    ensureSequence();
    Stmt st = cached(QStringLiteral("SELECT max(IFNULL((SELECT max(rowid) FROM %1), 0), "
                                    "IFNULL((SELECT seq FROM pw_sequence WHERE tbl = ?1), 0), ?2) + 1")
                         .arg(quoteIdent(table)));
    st.bind(1, table);
    st.bindInt64(2, givenKey(table));
    st.step();
    return st.int64(0);
}

// The highest key on record, stored or given, without a look at the table's rows; 0 when there is
// none.
qint64 Connection::keptKey(const QString &table)
{
    ensureSequence();
    Stmt st = cached(QStringLiteral("SELECT seq FROM pw_sequence WHERE tbl = ?1"));
    st.bind(1, table);
    return std::max(st.step() ? st.int64(0) : 0, givenKey(table));
}

// Takes the key the engine chose for a row already inserted and returns the one the row ends up
// with, which the caller must use from then on. If 12 was given before and the new row got 12
// again, the row is moved to max(12, 12) + 1 = 13, so a number whose row was deleted doesn't come
// back.
qint64 Connection::keepCounterKey(const QString &table, qint64 rowid)
{
    if (noteGiven(table, rowid))
        return rowid;
    qint64 fresh = 0;
    {
        Stmt st = cached(QStringLiteral("SELECT max(IFNULL(max(rowid), 0), ?1) + 1 FROM %1").arg(quoteIdent(table)));
        st.bindInt64(1, givenKey(table));
        st.step();
        fresh = st.int64(0);
    }
    Stmt mv = cached(QStringLiteral("UPDATE %1 SET rowid = ?1 WHERE rowid = ?2").arg(quoteIdent(table)));
    mv.bindInt64(1, fresh);
    mv.bindInt64(2, rowid);
    mv.step();
    noteGiven(table, fresh);
    return fresh;
}

// Writes the key to the file, so the mark outlasts the process. The max() keeps a smaller key from
// lowering it: with 20 stored, keeping 15 leaves 20.
void Connection::keepKey(const QString &table, qint64 rowid)
{
    noteGiven(table, rowid);
    ensureSequence();
    Stmt st = cached(QStringLiteral("INSERT OR REPLACE INTO pw_sequence (tbl, seq) "
                                    "VALUES (?1, max(?2, IFNULL((SELECT seq FROM pw_sequence WHERE tbl = ?1), 0)))"));
    st.bind(1, table);
    st.bindInt64(2, rowid);
    st.step();
}

// To be called after a change of design or a rollback. No Stmt from cached() may be in use at that
// time, because its handle is finalized here, and pointers from tableDesign() and queryDesign()
// must not be used afterwards. Designs are read again at the next request.
void Connection::forgetDesigns()
{
    // A changed design changes what a cached statement's columns are.
    for (sqlite3_stmt *st : std::as_const(m_cache))
        sqlite3_finalize(st);
    m_cache.clear();
    ++m_cacheGeneration;
    m_tables.clear();
    m_tablesLoaded = false;
    m_queries.clear();
    m_queriesLoaded = false;
    m_sequenceReady = false; // a rollback may have taken it away again
}

static bool hasTable(Connection &c, const char *name)
{
    Stmt st = c.cached(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    st.bind(1, QString::fromLatin1(name));
    return st.step();
}

void Connection::loadTables()
{
    m_tables.clear();
    m_tablesLoaded = true;
    // A database without the design table is no error: it simply has no designs, and tableDesign()
    // returns null for each name.
    if (!hasTable(*this, "pw_fields"))
        return;
    Stmt st = cached(QStringLiteral(
        "SELECT tbl, fld, type, size, allow_zero, required, auto_increment, default_value "
        "FROM pw_fields ORDER BY tbl, ord"));
    while (st.step()) {
        const QString tbl = st.text(0);
        // Rows come ordered by table and position, so a field's index in the design follows its
        // stored order. Lookups use the lower-case name, while the design keeps the spelling of
        // the table's first row.
        auto &t = m_tables[tbl.toLower()];
        if (!t) {
            t = std::make_shared<TableDesign>();
            t->name = tbl;
        }
        FieldDesign f;
        f.name = st.text(1);
        f.type = int(st.int64(2));
        f.size = int(st.int64(3));
        f.allowZeroLength = st.int64(4) != 0;
        f.required = st.int64(5) != 0;
        f.autoIncrement = st.int64(6) != 0;
        f.defaultValue = st.value(7);
        t->fields.push_back(f);
    }
    // The engine offers no column for this property in sqlite_master, so the CREATE statement is
    // searched for the whole word. Tables without a design are passed over.
    static const QRegularExpression autoInc(QStringLiteral("\\bAUTOINCREMENT\\b"),
        QRegularExpression::CaseInsensitiveOption);
    Stmt sm = cached(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table'"));
    while (sm.step()) {
        auto it = m_tables.find(sm.text(0).toLower());
        if (it != m_tables.end())
            it.value()->autoIncrementKey = autoInc.match(sm.text(1)).hasMatch();
    }
}

// Designs are read on first use. The result is null for an unknown name and otherwise belongs to
// the connection, until forgetDesigns() drops it.
const TableDesign *Connection::tableDesign(const QString &name)
{
    ensureOpen();
    if (!m_tablesLoaded)
        loadTables();
    auto it = m_tables.constFind(name.toLower());
    return it == m_tables.cend() ? nullptr : it.value().get();
}

QStringList Connection::tableNames()
{
    ensureOpen();
    if (!m_tablesLoaded)
        loadTables();
    QStringList out;
    for (const auto &t : std::as_const(m_tables))
        out << t->name;
    // The hash has no order of its own, so the names are sorted to give the same list each time.
    out.sort(Qt::CaseInsensitive);
    return out;
}

void Connection::loadQueries()
{
    m_queries.clear();
    m_queriesLoaded = true;
    if (!hasTable(*this, "pw_queries"))
        return;
    {
        Stmt st = cached(QStringLiteral(
            "SELECT name, base_table, base_alias, select_list, from_clause, where_clause, "
            "order_clause, action_sql FROM pw_queries"));
        while (st.step()) {
            auto q = std::make_shared<QueryDesign>();
            q->name = st.text(0);
            q->baseTable = st.text(1);
            q->baseAlias = st.text(2);
            q->selectList = st.text(3);
            q->fromClause = st.text(4);
            q->whereClause = st.text(5);
            q->orderClause = st.text(6);
            q->actionSql = st.text(7);
            // A query stored without an alias is addressed by its quoted table name, so code that
            // uses baseAlias needs no case for it.
            if (q->baseAlias.isEmpty())
                q->baseAlias = quoteIdent(q->baseTable);
            m_queries.insert(q->name.toLower(), q);
        }
    }
    Stmt ps = cached(QStringLiteral("SELECT query, name, type FROM pw_query_params ORDER BY query, ord"));
    while (ps.step()) {
        // Parameters arrive in their stored order, which becomes their position in the list. Those
        // of a query that doesn't exist are ignored.
        auto it = m_queries.find(ps.text(0).toLower());
        if (it != m_queries.end())
            it.value()->params.push_back(ParamDesign{ps.text(1), int(ps.int64(2))});
    }
}

const QueryDesign *Connection::queryDesign(const QString &name)
{
    ensureOpen();
    if (!m_queriesLoaded)
        loadQueries();
    auto it = m_queries.constFind(name.toLower());
    return it == m_queries.cend() ? nullptr : it.value().get();
}

QStringList Connection::queryNames()
{
    ensureOpen();
    if (!m_queriesLoaded)
        loadQueries();
    QStringList out;
    for (const auto &q : std::as_const(m_queries))
        out << q->name;
    out.sort(Qt::CaseInsensitive);
    return out;
}

// Several statements in one text, so it has to go through exec(); preparing it would compile only
// the first. There is no IF NOT EXISTS, so it suits a database that doesn't have these tables yet.
// default_value has no declared type, which lets it keep the type it was stored with.
QString metadataSchema()
{
    return QStringLiteral(
        "CREATE TABLE pw_fields ("
        " tbl TEXT NOT NULL COLLATE NOCASE, fld TEXT NOT NULL COLLATE NOCASE,"
        " ord INTEGER NOT NULL, type INTEGER NOT NULL, size INTEGER NOT NULL DEFAULT 0,"
        " allow_zero INTEGER NOT NULL DEFAULT 1, required INTEGER NOT NULL DEFAULT 0,"
        " auto_increment INTEGER NOT NULL DEFAULT 0, default_value,"
        " PRIMARY KEY (tbl, fld));"
        "CREATE TABLE pw_queries ("
        " name TEXT NOT NULL PRIMARY KEY COLLATE NOCASE, base_table TEXT, base_alias TEXT,"
        " select_list TEXT, from_clause TEXT, where_clause TEXT, order_clause TEXT, action_sql TEXT);"
        "CREATE TABLE pw_query_params ("
        " query TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE,"
        " ord INTEGER NOT NULL, type INTEGER NOT NULL, PRIMARY KEY (query, name));"
        "CREATE TABLE pw_sequence ("
        " tbl TEXT NOT NULL PRIMARY KEY COLLATE NOCASE, seq INTEGER NOT NULL);");
}

namespace {

// The built-in NOCASE stops at a NUL; this one reads every byte and folds
// the same ASCII letters, so texts without a NUL order exactly as before and
// the indexes already in a file stay valid.
int noCaseCompare(void *, int n1, const void *p1, int n2, const void *p2)
{
    // Read as unsigned bytes, so the parts of non-ASCII letters sort after ASCII, as they do in
    // the engine's own comparison.
    const auto *a = static_cast<const unsigned char *>(p1);
    const auto *b = static_cast<const unsigned char *>(p2);
    const int n = std::min(n1, n2);
    for (int i = 0; i < n; ++i) {
        int x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return x - y;
    }
    return n1 - n2;
}

} // namespace

// Registering under the built-in name replaces that collation for this one connection. Each
// connection that works with the same indexes needs it, or they would disagree on the order of
// texts with a NUL.
void installCollations(sqlite3 *db)
{
    sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, noCaseCompare);
}

// ---- values -------------------------------------------------------------

namespace {

[[noreturn]] void conversionError(const FieldDesign &f)
{
    vb::raise(err::ConversionError,
        QStringLiteral("Data type conversion error in field '%1'.").arg(f.name), QStringLiteral("DAO"));
}

[[noreturn]] void overflow(const FieldDesign &f)
{
    vb::raise(err::NumericFieldOverflow,
        QStringLiteral("Numeric field overflow in field '%1'.").arg(f.name), QStringLiteral("DAO"));
}

// The runtime's own conversion error is replaced by one that names the field.
double number(const FieldDesign &f, const vb::Variant &v)
{
    try {
        return vb::CDbl(v);
    } catch (const vb::VbError &) {
        conversionError(f);
    }
}

qint64 whole(const FieldDesign &f, const vb::Variant &v, qint64 lo, qint64 hi)
{
    const double d = number(f, v);
    // Half to even, as the runtime rounds.
    const double r = std::nearbyint(d);
    // The range is tested after rounding: for a byte field 255.4 becomes 255 and passes, while
    // 255.5 becomes 256 and overflows. Written as a negation, the test also refuses NaN, for which
    // both comparisons are false.
    if (!(r >= double(lo) && r <= double(hi)))
        overflow(f);
    return qint64(r);
}

} // namespace

// Turns an assigned value into the form the column holds, or raises when the field's rules refuse
// it. Null is settled first, so the cases below deal with real values only.
vb::Variant toStored(const FieldDesign &f, const vb::Variant &v)
{
    if (vb::IsNull(v)) {
        if (f.required)
            vb::raise(err::NullNotAllowed,
                QStringLiteral("The field '%1' cannot hold Null.").arg(f.name), QStringLiteral("DAO"));
        return {};
    }
    switch (f.type) {
    case dbText:
    case dbMemo: {
        QString s;
        if (v.typeId() == QMetaType::Bool)
            s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else
            s = v.toString();
        // The length counts UTF-16 units, not bytes, and a size of 0 means no limit. Memo fields
        // are not measured.
        if (f.type == dbText && f.size > 0 && s.size() > f.size)
            vb::raise(vb::err::FieldTooSmall,
                QStringLiteral("The field '%1' is too small to accept the amount of data you attempted to add.").arg(f.name),
                QStringLiteral("DAO"));
        if (s.isEmpty() && !f.allowZeroLength)
            vb::raise(err::ZeroLengthNotAllowed,
                QStringLiteral("The field '%1' cannot be a zero-length string.").arg(f.name), QStringLiteral("DAO"));
        return s;
    }
    case dbBoolean:
        try {
            // Stored as 1 or 0, whatever number stood for true in the value given.
            return vb::CBool(v) ? 1 : 0;
        } catch (const vb::VbError &) {
            conversionError(f);
        }
    case dbByte:
        return int(whole(f, v, 0, 255));
    case dbInteger:
        return int(whole(f, v, -32768, 32767));
    case dbLong:
        return int(whole(f, v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    case dbSingle:
    case dbDouble:
    case dbCurrency:
        return number(f, v);
    case dbDate: {
        // A date, a text that reads as one, or a day number; nothing else
        // (an empty date, a byte array) is taken for one.
        switch (v.typeId()) {
        case QMetaType::QDateTime:
        case QMetaType::QDate:
        case QMetaType::QString:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            break;
        default:
            conversionError(f);
        }
        QDateTime dt;
        try {
            dt = vb::CDate(v);
        } catch (const vb::VbError &) {
            conversionError(f);
        }
        if (!dt.isValid())
            conversionError(f);
        // In this fixed-width form the order of the texts is the order in time, so the engine can
        // sort and compare dates as plain text.
        return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    default:
        return v;
    }
}

// Tests a value already in stored form against the field's rules. Where toStored() is called its
// result is dropped, since only the error it may raise matters.
void checkStored(const FieldDesign &f, const vb::Variant &stored)
{
    if (vb::IsNull(stored)) {
        toStored(f, stored); // Null: refused when the field is required
        return;
    }
    const bool isText = stored.typeId() == QMetaType::QString;
    switch (f.type) {
    case dbText:
    case dbMemo:
        toStored(f, stored.toString());
        return;
    case dbBoolean:
    case dbByte:
    case dbInteger:
    case dbLong:
    case dbSingle:
    case dbDouble:
    case dbCurrency:
        if (isText || stored.typeId() == QMetaType::QByteArray)
            conversionError(f); // the column's affinity found no number in it
        if (f.type != dbBoolean)
            toStored(f, stored);
        return;
    case dbDate: {
        QString t = stored.toString();
        // Accepts a blank between date and time as well: position 10 is the character right after
        // yyyy-MM-dd. The change is made in a local copy, and the stored text stays as it is.
        if (t.size() > 10 && t[10] == QLatin1Char(' '))
            t[10] = QLatin1Char('T');
        if (!isText || !QDateTime::fromString(t, Qt::ISODate).isValid())
            conversionError(f);
        return;
    }
    default:
        return;
    }
}

// The way back from toStored(). It doesn't raise conversion errors itself, so a row with an odd
// value can still be read.
vb::Variant fromStored(int type, const vb::Variant &stored)
{
    if (vb::IsNull(stored))
        return {};
    switch (type) {
    case dbBoolean:
        return stored.toLongLong() != 0;
    case dbByte:
    case dbInteger:
    case dbLong:
        if (stored.typeId() == QMetaType::Int)
            return stored;
        return stored.toInt();
    case dbDouble:
    case dbSingle:
    case dbCurrency:
        return stored.toDouble();
    case dbDate: {
        const QDateTime dt = QDateTime::fromString(stored.toString(), Qt::ISODate);
        // A text that isn't a valid date is handed back unchanged, so its content isn't lost to
        // the reader.
        return dt.isValid() ? vb::Variant(dt) : stored;
    }
    case dbText:
    case dbMemo:
        // A number found in a text field is turned into its text, so the caller gets a string
        // whatever the storage class was.
        return stored.typeId() == QMetaType::QString ? stored : vb::Variant(stored.toString());
    default:
        return stored;
    }
}

} // namespace dao::detail
