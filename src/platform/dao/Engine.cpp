/*
 * Opens, keys and creates database files and runs transactions across the databases of a
 * workspace. OpenDatabase checks the path, has openKeyed prove the password, sets up the
 * connection and registers it with the workspace, so that BeginTrans, CommitTrans, Rollback and
 * Close can reach it. The public handles share their implementation objects, and most calls go
 * through impl(), which raises when a handle is unset or closed. Table and query designs are
 * looked up through the connection and must be forgotten whenever SQL or a rollback may have
 * changed them.
 */
#include "platform/dao/Engine.h"

#include "platform/dao/Impl.h"
#include "platform/runtime/VbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>

#include <cstdio>

namespace dao {

namespace detail {

void raiseInvalid()
{
    vb::raise(vb::err::ObjectInvalid, QStringLiteral("Object invalid or no longer set."), QStringLiteral("DAO"));
}

void raiseNotSet()
{
    vb::raise(vb::err::ObjectNotSet, QStringLiteral("Object variable not set."), QStringLiteral("DAO"));
}

void raiseNotFound(const QString &what)
{
    vb::raise(err::ItemNotFound, QStringLiteral("Item '%1' not found in this collection.").arg(what),
        QStringLiteral("DAO"));
}

void DatabaseImpl::close()
{
    // Recordsets and queries are held weakly: those already gone are skipped, and those a caller
    // still holds are marked closed. This comes before the connection closes, since an unfinished
    // statement would keep the SQLite handle alive.
    for (auto &w : recordsets) {
        if (auto r = w.lock()) {
            r->open = false;
            r->cursor = Stmt(); // so that the file closes now
        }
    }
    recordsets.clear();
    for (auto &w : queries)
        if (auto q = w.lock())
            q->open = false;
    queries.clear();
    conn->close(); // rolls back what is still open
}

} // namespace detail

using namespace detail;

// ---- Database -------------------------------------------------------------

DatabaseImpl &Database::impl() const
{
    // Tells two cases apart: a handle never assigned raises ObjectNotSet, one whose database was
    // closed raises ObjectInvalid.
    if (!d)
        raiseNotSet();
    if (!d->conn->isOpen())
        raiseInvalid();
    return *d;
}

QString Database::Name() const { return impl().conn->path(); }
bool Database::isOpen() const { return d && d->conn->isOpen(); }
bool Database::isReadOnly() const { return impl().readOnly; }

// The handle keeps the database and the name as the design spells it, not the design pointer, so
// it does not depend on that pointer after designs are forgotten.
TableDef Database::TableDefs(const QString &name) const
{
    const TableDesign *t = impl().c().tableDesign(name);
    if (!t)
        raiseNotFound(name);
    TableDef td;
    td.m_db = d;
    td.m_name = t->name;
    return td;
}

QStringList Database::tableNames() const { return impl().c().tableNames(); }

// Each call makes a new object with its own copy of the design and one empty value per parameter.
// It is entered in the database's list so that close can mark it closed.
QueryDef Database::QueryDefs(const QString &name) const
{
    const QueryDesign *q = impl().c().queryDesign(name);
    if (!q)
        raiseNotFound(name);
    auto qi = std::make_shared<QueryDefImpl>();
    qi->db = d;
    qi->design = *q;
    qi->values.resize(q->params.size());
    d->queries.push_back(qi);
    QueryDef out;
    out.d = qi;
    return out;
}

QStringList Database::queryNames() const { return impl().c().queryNames(); }

Recordset Database::OpenRecordset(const QString &name, int type) const
{
    DatabaseImpl &di = impl();
    Source src;
    // Tables are tried first, so a table hides a stored query of the same name.
    if (const TableDesign *t = di.c().tableDesign(name)) {
        src.baseTable = t->name;
        src.baseAlias = quoteIdent(t->name);
        src.selectList = QStringLiteral("*");
        src.fromClause = quoteIdent(t->name);
    } else if (const QueryDesign *q = di.c().queryDesign(name)) {
        if (!q->isSelect())
            vb::raise(err::InvalidOperation, QStringLiteral("'%1' is an action query.").arg(name), QStringLiteral("DAO"));
        // There is no way to pass values here, so a query with parameters is refused with the
        // number it expects.
        if (!q->params.isEmpty())
            vb::raise(err::TooFewParameters,
                QStringLiteral("Too few parameters. Expected %1.").arg(q->params.size()), QStringLiteral("DAO"));
        src.baseTable = q->baseTable;
        src.baseAlias = q->baseAlias;
        src.selectList = q->selectList;
        src.fromClause = q->fromClause;
        src.whereClause = q->whereClause;
        src.orderClause = q->orderClause;
    } else {
        raiseNotFound(name);
    }
    Recordset rs;
    rs.d = openRecordset(d, std::move(src), type);
    return rs;
}

void Database::Execute(const QString &sql) const
{
    DatabaseImpl &di = impl();
    di.c().exec(sql);
    // The statement may have changed rows or tables, so the version moves on and the designs held
    // are dropped, whatever the SQL was.
    di.c().bumpVersion();
    di.c().forgetDesigns();
}

namespace {

// Reads a declared column type of the engine's vocabulary.
bool designFromDecl(const QString &declared, FieldDesign &f)
{
    // Only a TEXT with a length is a sized text: "TEXT(50)" gives dbText with size 50, while plain
    // "TEXT" falls to the list below and becomes a memo.
    static const QRegularExpression textRe(QStringLiteral("^TEXT\\s*\\(\\s*(\\d+)\\s*\\)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString t = declared.trimmed();
    const auto m = textRe.match(t);
    if (m.hasMatch()) {
        f.type = dbText;
        f.size = m.captured(1).toInt();
        return true;
    }
    static const struct {
        const char *name;
        int type;
    } words[] = {{"LONGTEXT", dbMemo}, {"TEXT", dbMemo}, {"SMALLINT", dbInteger}, {"INTEGER", dbLong},
        {"TINYINT", dbByte}, {"BOOLEAN", dbBoolean}, {"DOUBLE", dbDouble}, {"DATETEXT", dbDate},
        {"BLOB", dbLongBinary}};
    // The whole declaration must equal a word, so "VARCHAR(20)" is unknown and returns false;
    // registerTableDesigns turns that into an error.
    for (const auto &w : words) {
        if (t.compare(QLatin1String(w.name), Qt::CaseInsensitive) == 0) {
            f.type = w.type;
            f.size = 0;
            return true;
        }
    }
    return false;
}

// Turns a column's default, written as SQL, into a value. Quotes are looked at before numbers, so
// '5' stays the text 5 while a bare 5 becomes an int and 0.5 a double. Nothing or NULL gives an
// empty Variant; any other expression comes back as its own text, not evaluated.
vb::Variant defaultFromSql(const QString &sqlDefault)
{
    QString s = sqlDefault.trimmed();
    if (s.isEmpty() || s.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return {};
    if (s.size() >= 2 && s.startsWith(QLatin1Char('\'')) && s.endsWith(QLatin1Char('\''))) {
        s = s.mid(1, s.size() - 2);
        s.replace(QLatin1String("''"), QLatin1String("'"));
        return s;
    }
    bool ok = false;
    const int i = s.toInt(&ok);
    if (ok)
        return i;
    const double dbl = s.toDouble(&ok);
    if (ok)
        return dbl;
    return s;
}

} // namespace

// Writes a pw_fields row for each column of tables that have no design yet. Tables already known
// are skipped, so it can be run again after new tables are added.
void Database::registerTableDesigns() const
{
    Connection &c = impl().c();
    QStringList tables;
    {
        // An underscore is a wildcard in LIKE, so it is escaped to match only names that really
        // begin with sqlite_ or pw_. The names are collected first and the statement ends with
        // this block, before any row is written.
        Stmt st = c.prepare(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "AND name NOT LIKE 'pw\\_%' ESCAPE '\\' ORDER BY name"));
        while (st.step())
            tables << st.text(0);
    }
    // All tables are registered or none: one column of unknown type undoes the rows already
    // written for earlier tables.
    c.exec(QStringLiteral("SAVEPOINT pw_register"));
    try {
        for (const QString &t : std::as_const(tables)) {
            if (c.tableDesign(t))
                continue;
            Stmt info = c.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(t)));
            int ord = 0;
            // In table_info, column 1 is the name, 2 the declared type, 3 the not-null flag, 4 the
            // default and 5 the position in the primary key, 0 for a column outside it.
            while (info.step()) {
                FieldDesign f;
                f.name = info.text(1);
                if (!designFromDecl(info.text(2), f))
                    vb::raise(err::EngineError,
                        QStringLiteral("Field '%1' of '%2' has a type this engine does not know: %3.")
                            .arg(f.name, t, info.text(2)),
                        QStringLiteral("DAO"));
                f.required = info.int64(3) != 0;
                f.defaultValue = defaultFromSql(info.text(4));
                // Only a key column declared exactly INTEGER counts, since SQLite numbers rows by
                // itself for that type alone; a SMALLINT key does not.
                f.autoIncrement = info.int64(5) != 0 && info.text(2).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
                Stmt ins = c.prepare(QStringLiteral(
                    "INSERT INTO pw_fields (tbl, fld, ord, type, size, allow_zero, required, auto_increment, default_value) "
                    "VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?)"));
                ins.bind(1, t);
                ins.bind(2, f.name);
                ins.bind(3, ord++);
                ins.bind(4, f.type);
                ins.bind(5, f.size);
                ins.bind(6, f.required ? 1 : 0);
                ins.bind(7, f.autoIncrement ? 1 : 0);
                ins.bind(8, f.defaultValue);
                ins.step();
            }
        }
        c.exec(QStringLiteral("RELEASE pw_register"));
    } catch (...) {
        c.exec(QStringLiteral("ROLLBACK TO pw_register"));
        // ROLLBACK TO undoes the work but leaves the savepoint open; without the release it would
        // stay on the stack.
        c.exec(QStringLiteral("RELEASE pw_register"));
        c.forgetDesigns();
        throw;
    }
    // Designs looked up before the inserts are dropped, so the next lookup reads the new rows.
    c.forgetDesigns();
}

void Database::Close()
{
    // Tested here rather than through impl(), which would raise: closing an unset or already
    // closed database does nothing.
    if (!d || !d->conn->isOpen())
        return;
    d->close();
}

// ---- Workspace ----------------------------------------------------------

WorkspaceImpl &Workspace::impl() const
{
    if (!d)
        raiseNotSet();
    if (!d->open)
        raiseInvalid();
    return *d;
}

bool Workspace::isOpen() const { return d && d->open; }

// Finds the pwd entry in a connect string split at semicolons, in any case. The value starts after
// the first equals sign and is kept untrimmed, so ";PWD=a=b" gives "a=b"; a semicolon cannot be
// part of it. Without an entry the result is empty, and openKeyed then sets no key.
QString DBEngine::passwordOf(const QString &connect)
{
    const QStringList parts = connect.split(QLatin1Char(';'));
    for (const QString &p : parts) {
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        if (eq > 0 && p.left(eq).trimmed().compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0)
            return p.mid(eq + 1);
    }
    return {};
}

namespace {

// How long a statement waits for another connection's lock before it fails.
constexpr int kBusyTimeoutMs = 2000;

[[noreturn]] void notFound(const QString &path)
{
    vb::raise(vb::err::DatabaseNotFound, QStringLiteral("Could not find file '%1'.").arg(path), QStringLiteral("DAO"));
}

[[noreturn]] void badFormat(const QString &path)
{
    vb::raise(err::UnrecognizedFormat, QStringLiteral("Unrecognized database format '%1'.").arg(path),
        QStringLiteral("DAO"));
}

} // namespace

// Opens and keys a file, and proves the key by a first read.
sqlite3 *detail::openKeyed(const QString &path, bool readOnly, const QString &password, bool mustExist)
{
    const QFileInfo fi(path);
    // These checks give a clear error before SQLite sees the file. They are left out for a new
    // database, whose file does not exist yet.
    if (mustExist) {
        if (!fi.exists() || fi.isDir())
            notFound(path);
        if (!fi.isReadable())
            vb::raise(err::CannotOpenFile, QStringLiteral("The file '%1' cannot be read.").arg(path), QStringLiteral("DAO"));
        // Too small or not made of whole pages: not a database at all. A
        // plain, unkeyed database is not one of ours when a password is given.
        if (fi.size() == 0 || fi.size() % 512 != 0)
            badFormat(path);
        if (!password.isEmpty()) {
            QFile f(path);
            // The plain header is 16 bytes including its closing zero, so the length is given
            // explicitly; a comparison as a C string would lose that byte.
            if (f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16))
                badFormat(path);
        }
    }
    sqlite3 *db = nullptr;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (!mustExist)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails. The detailed code must be read
        // from it before it is closed.
        const int ext = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        // The file may have vanished since the check above; that is still reported as not found.
        if (mustExist && !QFileInfo::exists(path))
            notFound(path);
        raiseSqlite(nullptr, ext, path);
    }
    sqlite3_extended_result_codes(db, 1);
    // The first read below already meets another program's commit; it
    // waits for it as every later statement does.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Collations belong to one connection, so each newly opened handle needs them installed again.
    installCollations(db);
    if (!password.isEmpty()) {
        const QByteArray k = password.toUtf8();
        // The key must be set before the first read. A wrong one is not noticed here; it shows
        // only when the probe below tries to decrypt a page.
        sqlite3_key(db, k.constData(), int(k.size()));
    }
    const int probe = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (probe != SQLITE_OK) {
        const int ext = sqlite3_extended_errcode(db);
        sqlite3_close_v2(db);
        // Extended codes are on, so the low byte is taken to get the basic code. "Not a database"
        // after a key was given means the key does not fit; without a key it means the format is
        // unknown.
        if ((ext & 0xff) == SQLITE_NOTADB) {
            if (!password.isEmpty())
                vb::raise(vb::err::WrongPassword, QStringLiteral("Not a valid password."), QStringLiteral("DAO"));
            badFormat(path);
        }
        raiseSqlite(nullptr, ext, path);
    }
    return db;
}


Database Workspace::OpenDatabase(const QString &path, bool exclusive, bool readOnly, const QString &connect)
{
    WorkspaceImpl &w = impl();
    const QFileInfo fi(path);
    // Refused before opening, because SQLite may quietly fall back to reading only when a file
    // cannot be written. The check after openKeyed catches the cases the permission bits do not
    // show.
    if (fi.exists() && !readOnly && !(fi.permissions() & QFileDevice::WriteOwner))
        vb::raise(err::CannotOpenFile,
            QStringLiteral("The file '%1' is read-only; it cannot be opened for writing.").arg(path), QStringLiteral("DAO"));
    sqlite3 *db = openKeyed(path, readOnly, DBEngine::passwordOf(connect), true);
    if (!readOnly && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close_v2(db);
        vb::raise(err::CannotOpenFile,
            QStringLiteral("The file '%1' is read-only; it cannot be opened for writing.").arg(path), QStringLiteral("DAO"));
    }
    auto conn = std::make_shared<Connection>(db, fi.absoluteFilePath());
    // Changing the journal mode can write to the file, so a read-only database keeps the mode it
    // has.
    if (!readOnly)
        conn->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    // Every page read is decrypted first: a page cache that holds a large
    // site's links (up to 32 MB, taken only as pages are read) spares
    // reading and decrypting the same pages again and again.
    conn->exec(QStringLiteral("PRAGMA cache_size=-32768"));
    // SQLite then keeps its locks once it has taken them, instead of releasing them after each
    // transaction.
    if (exclusive)
        conn->exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    auto di = std::make_shared<DatabaseImpl>();
    di->conn = conn;
    di->workspace = d;
    di->readOnly = readOnly;
    w.databases.push_back(di);
    Database out;
    out.d = di;
    return out;
}

void Database::groupedWrite(const std::function<void()> &write, int commitWithinMs) const
{
    Connection &c = impl().c();
    // Comes first so that a failure left by an earlier timed commit is raised before the new write
    // starts.
    c.raiseTimedCommitFailure();
    c.groupedWrite(write, commitWithinMs);
}

void Database::commitGroup() const
{
    Connection &c = impl().c();
    c.raiseTimedCommitFailure();
    c.commitGroup();
}

// Can be asked at any time: an unset or closed database answers false instead of raising.
bool Database::groupPending() const { return d && d->conn->isOpen() && d->conn->groupPending(); }

// Opens one savepoint per database, named by depth, so calls nest: pw_trans1, then pw_trans2
// inside it.
void Workspace::BeginTrans()
{
    WorkspaceImpl &w = impl();
    const int depth = w.depth + 1;
    for (auto &wd : w.databases) {
        auto db = wd.lock();
        // A database takes part only while its own depth equals the workspace's. One at depth 0
        // while the workspace is at 1 is passed over by begin, commit and rollback until the
        // workspace is back at 0. The workspace depth must therefore change only after the loop.
        if (!db || !db->conn->isOpen() || db->conn->transDepth != w.depth)
            continue;
        db->conn->exec(QStringLiteral("SAVEPOINT pw_trans%1").arg(depth));
        db->conn->transDepth = depth;
    }
    w.depth = depth;
}

void Workspace::CommitTrans()
{
    WorkspaceImpl &w = impl();
    if (w.depth == 0)
        vb::raise(err::NoTransaction, QStringLiteral("Commit without a transaction begun."), QStringLiteral("DAO"));
    for (auto &wd : w.databases) {
        auto db = wd.lock();
        if (!db || !db->conn->isOpen() || db->conn->transDepth != w.depth)
            continue;
        // Releasing an inner savepoint only merges its changes into the level around it; they
        // reach the file when the outermost one is released.
        db->conn->exec(QStringLiteral("RELEASE pw_trans%1").arg(w.depth));
        db->conn->transDepth = w.depth - 1;
        transactionEnded(*db, w.depth, true);
    }
    --w.depth;
}

void Workspace::Rollback()
{
    WorkspaceImpl &w = impl();
    if (w.depth == 0)
        vb::raise(err::NoTransaction, QStringLiteral("Rollback without a transaction begun."), QStringLiteral("DAO"));
    for (auto &wd : w.databases) {
        auto db = wd.lock();
        if (!db || !db->conn->isOpen() || db->conn->transDepth != w.depth)
            continue;
        // Two steps, since rolling back to a savepoint keeps it open and the release then removes
        // it.
        db->conn->exec(QStringLiteral("ROLLBACK TO pw_trans%1").arg(w.depth));
        db->conn->exec(QStringLiteral("RELEASE pw_trans%1").arg(w.depth));
        db->conn->transDepth = w.depth - 1;
        // Rows and table designs may have gone back to an older state, so both the version and the
        // held designs are renewed; a commit needs neither.
        db->conn->bumpVersion();
        db->conn->forgetDesigns();
        transactionEnded(*db, w.depth, false);
    }
    --w.depth;
}

int Workspace::transactionDepth() const { return impl().depth; }

// Closes the databases still alive and marks the workspace closed, after which impl() raises
// ObjectInvalid. A second call does nothing.
void Workspace::Close()
{
    if (!d || !d->open)
        return;
    for (auto &wd : d->databases)
        if (auto db = wd.lock())
            if (db->conn->isOpen())
                db->close();
    d->databases.clear();
    d->depth = 0;
    d->open = false;
}

// ---- DBEngine -------------------------------------------------------------

Workspace DBEngine::CreateWorkspace(const QString &, const QString &, const QString &, int)
{
    // The arguments are accepted but not used: each call gives a new, independent workspace.
    Workspace ws;
    ws.d = std::make_shared<WorkspaceImpl>();
    return ws;
}

Database DBEngine::CreateDatabase(Workspace &ws, const QString &path, const QString &connect)
{
    // Called only for its checks, so an unset or closed workspace raises before a file is created.
    ws.impl();
    if (QFileInfo::exists(path))
        vb::raise(err::DatabaseExists, QStringLiteral("Database '%1' already exists.").arg(path), QStringLiteral("DAO"));
    sqlite3 *db = openKeyed(path, false, passwordOf(connect), false);
    {
        Connection c(db, path);
        try {
            c.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            c.exec(metadataSchema());
        } catch (...) {
            // The file is closed before it is removed, because some systems will not delete an
            // open file. Removing it lets a later attempt pass the exists check above.
            c.close();
            QFile::remove(path);
            throw;
        }
    }
    // Opened anew through the usual path, after the temporary connection has gone, so the database
    // is registered with the workspace and gets the same settings as any other.
    return ws.OpenDatabase(path, false, false, connect);
}

} // namespace dao
