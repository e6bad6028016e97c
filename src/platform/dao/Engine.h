#pragma once

#include "platform/dao/DaoTypes.h"
#include "platform/dao/Handles.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace dao {

// An open database file. Closing it closes every recordset and stored query
// opened from it; any later use of them, or of it, raises 3420.
class Database {
public:
    Database() = default;

    QString Name() const; // the file path
    bool isOpen() const;
    bool isReadOnly() const;

    TableDef TableDefs(const QString &name) const;   // 3265 when missing
    QStringList tableNames() const;
    QueryDef QueryDefs(const QString &name) const;   // 3265 when missing
    QStringList queryNames() const;

    // A table, or a stored query without parameters, as a recordset.
    Recordset OpenRecordset(const QString &name, int type = dbOpenDynaset) const;

    // Runs SQL text (one or more statements). For the engine's own tools and
    // tests: program code runs stored queries, never text it built.
    void Execute(const QString &sql) const;

    // Records the designs of tables created with Execute from their declared
    // column types (TEXT(n), LONGTEXT, SMALLINT, INTEGER, TINYINT, BOOLEAN,
    // DOUBLE, DATETEXT), their NOT NULL and DEFAULT clauses. Tables already
    // recorded are left as they are.
    void registerTableDesigns() const;

    // Writes of results that can be made again, which may wait a moment to
    // be made durable: the ones made inside groupedWrite join one open
    // transaction, and commitGroup commits it. Nothing else joins it: any
    // other write through this database, a workspace transaction, Close,
    // and any use of the file by another database handle of the process
    // commit it first; a write that fails in it commits what came before.
    // With commitWithinMs (0 or more) the group commits itself at most that
    // long after the write, also while the caller waits for something else
    // in the event loop (by a timer; without an event loop, at the next
    // grouped write). Should that commit fail, nothing of the group is
    // stored, and the next groupedWrite or commitGroup raises the error.
    void groupedWrite(const std::function<void()> &write, int commitWithinMs = -1) const;
    void commitGroup() const;
    bool groupPending() const;

    void Close();

private:
    friend class Workspace;
    friend class DBEngine;
    friend class TableDef;
    friend class QueryDef;
    std::shared_ptr<detail::DatabaseImpl> d;
    detail::DatabaseImpl &impl() const;
};

// The session in which databases are opened and transactions run. A
// transaction covers every database the workspace had open when it began.
class Workspace {
public:
    Workspace() = default;

    // connect: ";pwd=" and the password, or empty for a file without one.
    // A missing file raises 3024 and creates nothing; a wrong password 3031;
    // a file that is no database of this engine 3343; a read-only file opened
    // for writing 3051.
    Database OpenDatabase(const QString &path, bool exclusive = false, bool readOnly = false,
        const QString &connect = {});

    void BeginTrans();
    void CommitTrans();
    void Rollback();
    int transactionDepth() const;

    // Rolls back an open transaction and closes every database.
    void Close();
    bool isOpen() const;

private:
    friend class DBEngine;
    std::shared_ptr<detail::WorkspaceImpl> d;
    detail::WorkspaceImpl &impl() const;
};

class DBEngine {
public:
    static Workspace CreateWorkspace(const QString &name = {}, const QString &user = QStringLiteral("admin"),
        const QString &password = {}, int type = 2);

    // A new, empty database file keyed by the connect string's password,
    // holding the engine's metadata tables. The file must not exist (3204).
    static Database CreateDatabase(Workspace &ws, const QString &path, const QString &connect);

    // Copies the source into a new file keyed with the same password. The
    // destination must not exist (3204). locale and options are accepted for
    // the callers' sake; the copy always keeps the source's text order. The
    // copy is written under a temporary name and takes the destination's
    // name only once it is complete, opens with the key and passes the
    // check: a compaction that fails or is killed leaves no destination.
    static void CompactDatabase(const QString &source, const QString &destination,
        const QString &locale = {}, int options = 0, const QString &connect = {});

    // The same for a repair: checks the source in full first and compacts
    // it only when the check finds nothing wrong. Returns the check's answer:
    // "ok" when the destination was written; otherwise none was.
    static QString CompactIfSound(const QString &source, const QString &destination, const QString &connect);

    // Rows of one table that a repair could not read back.
    struct RepairLoss {
        QString table;
        qint64 rows = 0;
        // Part of the table could not be read at all, so rows beyond these
        // may be gone without a trace.
        bool uncounted = false;
        // "Rows lost from tblLinkList: 12", the line the repair's verdict ends with.
        QString text() const;
    };

    // Checks the file and rebuilds every row that can still be read into a
    // fresh file, reading past unreadable rows and pages. The fresh file
    // takes the original's place only after it has been opened with the key
    // and checked; until then the original stays where it is. An encrypted
    // file needs its connect string. Returns the text of the integrity check
    // ("ok" for a sound file), followed by a line per table that lost rows.
    // When rows were lost the damaged original stays beside the repaired
    // file under the name KeepBeforeRepair gives it (kept: that name), for
    // whatever can still be got out of it by other means; nothing here ever
    // removes it. The new file takes the original's permissions.
    static QString RepairDatabase(const QString &path, const QString &connect = {});
    static QString RepairDatabase(const QString &path, const QString &connect, QVector<RepairLoss> *losses,
        QString *kept = nullptr);
    // Gives file a name beside original that says it is the damaged original
    // of a repair: Tandrel.mdb gives Tandrel.before-repair-20270101-221500.mdb
    // (and "-2" and so on after the time when that name is taken). An existing
    // file is never replaced. moved: file loses its own name; otherwise it
    // keeps it and the new name is a second link. Returns the new name.
    static QString KeepBeforeRepair(const QString &file, const QString &original, bool moved);

    // The password part of a connect string (";pwd=secret" gives "secret").
    static QString passwordOf(const QString &connect);
};

} // namespace dao
