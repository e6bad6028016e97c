#pragma once

// Inner layer over the SQLCipher C API. Only the engine's own sources
// include this header; callers see the handle classes in Dao.h.

#include "platform/dao/DaoTypes.h"
#include "platform/runtime/Variant.h"
#include "platform/runtime/VbError.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
struct sqlite3;
struct sqlite3_stmt;

namespace dao::detail {

// One prepared statement; resets itself when the holder goes out of scope so
// a cached statement never keeps a read transaction open.
class Connection;

class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3 *db, sqlite3_stmt *st, bool owned, Connection *conn = nullptr)
        : m_db(db), m_st(st), m_owned(owned), m_conn(conn)
    {
    }
    Stmt(Stmt &&o) noexcept;
    Stmt &operator=(Stmt &&o) noexcept;
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    ~Stmt();

    void bind(int index, const vb::Variant &v);
    void bind(const QString &name, const vb::Variant &v);
    void bindInt64(int index, qint64 v);
    // True while there is a row; raises the engine's error on failure.
    bool step();
    void reset();
    int columnCount() const;
    QString columnName(int i) const;
    QString originTable(int i) const;
    QString originColumn(int i) const;
    vb::Variant value(int i) const;
    qint64 int64(int i) const;
    QString text(int i) const;
    bool isNull(int i) const;
    int parameterCount() const;
    QString parameterName(int i) const; // 1-based, without its ':' prefix
    sqlite3_stmt *raw() const { return m_st; }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_st = nullptr;
    bool m_owned = false;
    Connection *m_conn = nullptr;
};

// Raises the engine error that matches an SQLite result code.
[[noreturn]] void raiseSqlite(sqlite3 *db, int rc, const QString &context = {});

// Quotes an identifier for SQL text ("a""b").
QString quoteIdent(const QString &name);

// ASCII-only letter case folding, as the database compares text.
int compareNoCase(const QString &a, const QString &b);

struct FieldDesign {
    QString name;
    int type = dbText;
    int size = 0;
    bool allowZeroLength = true;
    bool required = false;
    bool autoIncrement = false;
    vb::Variant defaultValue; // Null when there is none
};

struct TableDesign {
    QString name;
    QVector<FieldDesign> fields;
    // Whether the database itself never gives a rowid twice (an INTEGER
    // PRIMARY KEY AUTOINCREMENT). Other tables get their rowids from the
    // engine's own sequence, so that a key never names a second row.
    bool autoIncrementKey = false;
    int indexOf(const QString &field) const;
};

struct ParamDesign {
    QString name;
    int type = dbText;
};

struct QueryDesign {
    QString name;
    QString baseTable;  // empty for action queries
    QString baseAlias;
    QString selectList;
    QString fromClause;
    QString whereClause;
    QString orderClause;
    QString actionSql;
    QVector<ParamDesign> params;
    bool isSelect() const { return actionSql.isEmpty(); }
    QString sql() const;
};

struct GivenKeys;

// An open database file. Shared by the database handle and everything opened
// from it; Close() turns every later use into error 3420.
class Connection {
public:
    Connection(sqlite3 *db, QString path);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *db() const { return m_db; }
    const QString &path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
    void ensureOpen() const;
    void close();

    // A cached statement for text the engine itself builds.
    Stmt cached(const QString &sql);
    // The same, for a caller that runs one text very often: the hint keeps
    // the statement found, good until the cache is emptied.
    struct CachedHint {
        sqlite3_stmt *st = nullptr;
        quint64 generation = 0;
    };
    Stmt cached(const QString &sql, CachedHint &hint);
    // A statement of its own, finalized when released.
    Stmt prepare(const QString &sql);
    void exec(const QString &sql);

    // Changes whenever data may have changed under a cached row through
    // this connection: every change and every rollback. Costs nothing.
    quint64 localVersion() const;
    // Changes whenever a connection of this process committed to the same
    // file (the categories editor's data control has one of its own). Costs
    // nothing.
    quint64 processVersion() const { return m_commits ? m_commits->load() : 0; }
    // Changes whenever another connection, of any process, committed to the
    // file; costs a look at the file's header.
    qint64 fileVersion();
    void bumpVersion() { ++m_bump; }

    // The rowid a new row of a table without an AUTOINCREMENT key gets:
    // above every rowid the table holds and every one it ever gave.
    qint64 nextKey(const QString &table);
    // Records that a rowid was given or taken back, so it is never given again.
    void keepKey(const QString &table, qint64 rowid);
    // The highest rowid recorded so (0 when none was).
    qint64 keptKey(const QString &table);
    // For a row an AUTOINCREMENT table has just numbered: the file's
    // counter forgets a number a rolled-back transaction gave, and would
    // give it again, which would make a bookmark of the rolled-back row
    // name the new one. Such a row is moved to a fresh key. Returns its key.
    qint64 keepCounterKey(const QString &table, qint64 rowid);

    // Table designs and stored queries kept in the file itself.
    const TableDesign *tableDesign(const QString &name);
    QStringList tableNames();
    const QueryDesign *queryDesign(const QString &name);
    QStringList queryNames();
    void forgetDesigns();

    // Savepoint depth, driven by the workspace.
    int transDepth = 0;

    // Writes that may wait to be made durable together (results that can
    // be made again): inside groupedWrite they join one open transaction,
    // which commitGroup commits. Nothing else ever lands in it: any other
    // write through this connection, a workspace transaction, and any use
    // of the file by another connection of the process commit it first.
    // With commitWithinMs (0 or more) the group is committed at the latest
    // that long after the write: by a timer while the thread's event loop
    // runs, or by a grouped write made after that time.
    void groupedWrite(const std::function<void()> &write, int commitWithinMs = -1);
    void commitGroup();
    bool groupPending() const { return m_groupOpen; }
    // A commit the timer made that failed (and so was rolled back): raised
    // once, by the call that asks for it next.
    void raiseTimedCommitFailure();
    // Called before a statement runs; cheap unless a group is open.
    void beforeStatement(sqlite3_stmt *st);

private:
    sqlite3 *m_db = nullptr;
    QString m_path;
    QHash<QString, sqlite3_stmt *> m_cache;
    quint64 m_cacheGeneration = 1; // changes whenever m_cache is emptied
    quint64 m_bump = 0;
    std::shared_ptr<std::atomic<quint64>> m_commits;
    // The highest key given per table by any connection of the process to
    // the file, which no rollback takes back.
    std::shared_ptr<GivenKeys> m_givenKeys;
    qint64 givenKey(const QString &table) const;
    // Records a key given; false when it was given before (or one above it).
    bool noteGiven(const QString &table, qint64 rowid);
    QHash<QString, std::shared_ptr<TableDesign>> m_tables; // key: lower-case name
    bool m_tablesLoaded = false;
    QHash<QString, std::shared_ptr<QueryDesign>> m_queries;
    bool m_queriesLoaded = false;
    bool m_sequenceReady = false;
    bool m_groupOpen = false;
    int m_groupWriting = 0;
    QElapsedTimer m_groupAge; // valid while the open group must be committed in time
    int m_groupWithin = -1;
    std::unique_ptr<QTimer> m_groupTimer;
    std::optional<vb::VbError> m_timedCommitFailure;
    void commitGroupOnTime();
    std::shared_ptr<std::atomic<Connection *>> m_groupOfFile; // the connection of the file with a group open
    void othersCommitGroups();
    void ensureSequence();
    void loadTables();
    void loadQueries();
};

// The metadata tables of a database written by this engine.
QString metadataSchema();

// Installs the engine's text comparison on a new connection: ASCII letter
// case ignored, every character counted (a NUL too).
void installCollations(sqlite3 *db);

// Converts a value to what a field of that design stores; raises 3163, 3349,
// 3421, 3314 or 3315 as the engine does.
vb::Variant toStored(const FieldDesign &f, const vb::Variant &v);
// Converts a stored value back to what callers read for that field type.
vb::Variant fromStored(int type, const vb::Variant &stored);
// Checks a value already written by SQL against a field's design; raises
// what toStored raises for a value it would refuse.
void checkStored(const FieldDesign &f, const vb::Variant &stored);

} // namespace dao::detail
