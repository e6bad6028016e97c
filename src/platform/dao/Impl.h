#pragma once

// Shared state behind the handle classes; the engine's own sources only.

#include "platform/dao/Criterion.h"
#include "platform/dao/Sqlite.h"

#include <unordered_map>
#include <vector>

namespace dao::detail {

struct RecordsetImpl;
struct QueryDefImpl;

[[noreturn]] void raiseInvalid();
[[noreturn]] void raiseNotSet();
[[noreturn]] void raiseNotFound(const QString &what);

struct WorkspaceImpl {
    bool open = true;
    int depth = 0;
    std::vector<std::weak_ptr<DatabaseImpl>> databases;
};

struct DatabaseImpl {
    std::shared_ptr<Connection> conn;
    std::weak_ptr<WorkspaceImpl> workspace;
    bool readOnly = false;
    std::vector<std::weak_ptr<RecordsetImpl>> recordsets;
    std::vector<std::weak_ptr<QueryDefImpl>> queries;

    Connection &c() const
    {
        conn->ensureOpen();
        return *conn;
    }
    void close();
};

struct FieldDefImpl {
    std::shared_ptr<DatabaseImpl> db; // set once appended
    QString table;
    FieldDesign f;
};

struct QueryDefImpl {
    std::shared_ptr<DatabaseImpl> db;
    QueryDesign design;
    QVector<vb::Variant> values;
    int recordsAffected = 0;
    bool open = true;
    void ensureOpen() const;
};

// What a recordset reads: one base table, the rows a query selects from it.
struct Source {
    QString baseTable;
    QString baseAlias;
    QString selectList;
    QString fromClause;
    QString whereClause;
    QString orderClause;
    QVector<ParamDesign> params;
    QVector<vb::Variant> values;
    void bindParams(Stmt &st) const;
    QString keysetSql(const QString &order) const;
    // The key and every column of each row, in that order.
    QString rowsSql(const QString &order) const;
};

// The keys of a recordset's rows, shared with its clones.
struct Keyset {
    quint64 family = 0;
    std::vector<qint64> keys;
    std::vector<char> dead;
    int deadCount = 0;
    std::unordered_map<qint64, int> index;
    bool indexBuilt = false;

    // What changed inside open transactions, so that a rollback can take it
    // back: rows added leave the keyset again, rows deleted come back.
    struct Change {
        bool added;
        int pos;
        int depth;
    };
    std::vector<Change> changes;
    int builtDepth = 0; // the transaction depth the keys were read at

    int live() const { return int(keys.size()) - deadCount; }
    int find(qint64 key);
    void append(qint64 key, int depth);
    void kill(int pos, int depth);
    void committed(int depth);
    // Returns whether anything changed.
    bool rolledBack(int depth, Connection &c, const QString &table);
};

struct Column {
    QString name;
    int type = 0;       // design type, 0 when unknown
    int size = 0;
    int baseField = -1; // index in the base table design, -1 when not updatable
    QString originColumn;
};

// The values Edit and AddNew collected, by column, in the order first
// assigned; assigning a column again replaces its value. Clearing keeps the
// room, as rows are mostly written one after another alike.
class AssignedValues {
    struct Entry {
        int col;
        vb::Variant value;
    };
    std::vector<Entry> m_entries;

public:
    class const_iterator {
        const Entry *m_p;

    public:
        explicit const_iterator(const Entry *p) : m_p(p) {}
        int key() const { return m_p->col; }
        const vb::Variant &value() const { return m_p->value; }
        const_iterator &operator++()
        {
            ++m_p;
            return *this;
        }
        bool operator==(const const_iterator &o) const { return m_p == o.m_p; }
        bool operator!=(const const_iterator &o) const { return m_p != o.m_p; }
    };
    const_iterator cbegin() const { return const_iterator(m_entries.data()); }
    const_iterator cend() const { return const_iterator(m_entries.data() + m_entries.size()); }
    const_iterator constFind(int col) const
    {
        for (const Entry &e : m_entries)
            if (e.col == col)
                return const_iterator(&e);
        return cend();
    }
    void insert(int col, const vb::Variant &v)
    {
        for (Entry &e : m_entries) {
            if (e.col == col) {
                e.value = v;
                return;
            }
        }
        m_entries.push_back(Entry{col, v});
    }
    void clear() { m_entries.clear(); }
};

struct RecordsetImpl {
    std::shared_ptr<DatabaseImpl> db;
    Source src;
    std::shared_ptr<Keyset> keyset;
    QVector<Column> columns;
    QHash<QString, int> columnIndex; // each name as designed and in lower case
    TableDesign base;
    bool updatable = true;
    bool open = true;
    QString rowSql;
    QString sort;

    int pos = -1; // index into keyset->keys; -1 before the first, size after the last
    bool noMatch = false;
    int mode = 0; // 0 none, 1 edit, 2 add
    qint64 editKey = 0;
    AssignedValues buffer;
    qint64 lastModified = 0;
    bool hasLastModified = false;

    // Rows around the position, read by key in one statement.
    int pageStart = 0;
    int pageSize = 0;
    std::vector<std::vector<vb::Variant>> pageRows;
    std::vector<char> pagePresent;
    quint64 pageVersion = ~quint64(0); // this connection's changes when read
    quint64 pageCommits = ~quint64(0); // this process's commits to the file when read
    // Other processes' commits are looked for when the recordset jumps to a
    // row (a walk row by row through rows already read does not look).
    qint64 fileSeen = -1;
    bool fileCheckDue = true;
    const Keyset *pageKeyset = nullptr;
    bool forward = true;

    // A forward-only recordset has no keys: one statement gives its rows in
    // order as it walks, and holds its read of the file until the last.
    bool forwardOnly = false;
    Stmt cursor;
    int cursorRows = 0; // rows reached so far
    bool cursorEnd = false;
    void cursorStep();

    // What Update writes for one set of assigned fields, adding or editing:
    // its statement text, and for an insert the stored defaults of the other
    // fields. Kept, so that rows written alike build it once.
    struct WritePlan {
        std::vector<char> assigned; // by base field
        bool adding = false;
        QString sql;
        QVector<vb::Variant> defaults; // bound after the assigned values (whole numbers are in the text)
        Connection::CachedHint statement;
    };
    std::vector<WritePlan> writePlans;
    WritePlan &writePlan(const char *assigned, bool adding); // one flag per base field

    void ensureOpen() const;
    void ensureUpdatable() const;
    int column(const QString &name) const;
    bool onRecord() const;
    void requireCurrent() const;
    const std::vector<vb::Variant> &currentRow();
    bool pageHolds(int p);
    void lookAtFile();
    void loadPage(int around);
    void refreshRow(qint64 key, quint64 versionBefore);
    vb::Variant read(int col);
    void write(int col, const vb::Variant &v);
    void firstLive();
    int nextLive(int from) const;
    int prevLive(int from) const;
    void find(const Criterion &c, int from, bool forwardSearch);
};

// Opens and keys a file, and proves the key by a first read (3024, 3031,
// 3343 as OpenDatabase raises them). Without mustExist the file is created.
sqlite3 *openKeyed(const QString &path, bool readOnly, const QString &password, bool mustExist);

std::shared_ptr<RecordsetImpl> openRecordset(
    const std::shared_ptr<DatabaseImpl> &db, Source src, int type, const QString &sort = QString());
std::shared_ptr<Keyset> buildKeyset(Connection &c, const Source &src, const QString &order, quint64 family);
quint64 newFamily();
// Called by the workspace when a transaction of this depth ended on db.
void transactionEnded(DatabaseImpl &db, int depth, bool committed);

} // namespace dao::detail
