/*
 * Runs stored queries: an action query through Execute, a select query by handing its clauses and
 * parameter values to openRecordset. QueryDef and Parameter are thin handles that share one
 * QueryDefImpl, so a value set through a Parameter is the one the next Execute binds. Execute
 * wraps the statement in a savepoint, has SQLite's update hook note the rows written, and then
 * lets enforceDesigns read them back and check them before the savepoint is released. An error on
 * that path rolls the whole action back.
 */
#include "platform/dao/QueryDef.h"

#include "platform/dao/Impl.h"
#include "platform/dao/Recordset.h"
#include "platform/runtime/VbError.h"

#include <QSet>
#include <sqlite3.h>

#include <cstring>
#include <unordered_set>
#include <vector>

namespace dao {

using namespace detail;

void QueryDefImpl::ensureOpen() const
{
    // Two things end a query's use: its own Close, and the closing of the connection under it.
    if (!open || !db->conn->isOpen())
        raiseInvalid();
}

QueryDefImpl &QueryDef::impl() const
{
    if (!d)
        raiseNotSet();
    d->ensureOpen();
    return *d;
}

QString QueryDef::Name() const { return impl().design.name; }
QString QueryDef::SQL() const { return impl().design.sql(); }
bool QueryDef::isSelect() const { return impl().design.isSelect(); }

QStringList QueryDef::parameterNames() const
{
    QStringList out;
    for (const auto &p : impl().design.params)
        out << p.name;
    return out;
}

Parameter QueryDef::Parameters(const QString &name) const
{
    QueryDefImpl &q = impl();
    for (int i = 0; i < q.design.params.size(); ++i) {
        if (compareNoCase(q.design.params[i].name, name) == 0) {
            // The handle shares d and remembers the position, so setValue writes into this query's
            // own values. It keeps the query's state alive but not open: after Close its methods
            // raise.
            Parameter p;
            p.d = d;
            p.m_index = i;
            return p;
        }
    }
    raiseNotFound(name);
}

namespace {

// The rows an action query wrote, each with its table named once.
struct Touched {
    struct Row {
        int op;
        int table; // index into tables
        qint64 rowid;
    };
    std::vector<QByteArray> tables;
    std::vector<Row> rows;
};

// SQLite calls this in the middle of the running statement, when the connection must not be used
// for other work, so it just takes notes. Rows of temp or attached databases are passed over.
void noteTouched(void *out, int op, const char *schema, const char *table, sqlite3_int64 rowid)
{
    if (std::strcmp(schema, "main") != 0)
        return;
    auto &t = *static_cast<Touched *>(out);
    // An action writes one table, or a few: a short look finds its entry.
    int index = -1;
    for (int i = int(t.tables.size()) - 1; i >= 0; --i) {
        if (t.tables[i] == table) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        t.tables.emplace_back(table);
        index = int(t.tables.size()) - 1;
    }
    t.rows.push_back(Touched::Row{op, index, rowid});
}

// Holds what an action query wrote to the rules a recordset's Update obeys:
// every value it wrote must fit its field's design, and a row it added to a
// table without an AUTOINCREMENT key gets a key no row ever had.
void enforceDesigns(Connection &c, const Touched &touched)
{
    // What each table's rows are read and checked with, found once per table.
    struct Plan {
        bool ready = false;
        const TableDesign *design = nullptr;
        QString readSql;
        std::unordered_set<qint64> checked;
        // An action mostly writes the same date into many rows: a text
        // already found good needs no second parse.
        std::vector<QString> goodDate;
    };
    std::vector<Plan> plans(touched.tables.size());
    // The walk starts after the whole action is done, so a row read here shows its final values.
    for (const Touched::Row &t : touched.rows) {
        Plan &plan = plans[t.table];
        if (!plan.ready) {
            plan.ready = true;
            plan.design = c.tableDesign(QString::fromUtf8(touched.tables[t.table]));
            if (plan.design && !plan.design->fields.isEmpty()) {
                QStringList cols;
                for (const FieldDesign &f : plan.design->fields)
                    cols << quoteIdent(f.name);
                plan.readSql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1")
                                   .arg(cols.join(QLatin1Char(',')), quoteIdent(plan.design->name));
                plan.goodDate.resize(plan.design->fields.size());
            }
        }
        const TableDesign *design = plan.design;
        if (!design || design->fields.isEmpty())
            continue;
        // A deleted row has no values left to check. Without an AUTOINCREMENT key its rowid must
        // be kept, though, or SQLite could hand it to a later row.
        if (t.op == SQLITE_DELETE) {
            if (!design->autoIncrementKey)
                c.keepKey(design->name, t.rowid);
            continue;
        }
        qint64 rowid = t.rowid;
        if (t.op == SQLITE_INSERT && design->autoIncrementKey)
            rowid = c.keepCounterKey(design->name, rowid);
        if (t.op == SQLITE_INSERT && !design->autoIncrementKey) {
            // SQLite normally gives one more than the highest rowid present, which may be a key
            // used before: if rows 1 to 5 existed and 5 was deleted, the next insert gets 5 again.
            // As 5 is not above the kept key 5, the row moves to the key from nextKey, and that
            // one is kept in turn.
            if (rowid <= c.keptKey(design->name)) {
                const qint64 fresh = c.nextKey(design->name);
                Stmt mv = c.cached(QStringLiteral("UPDATE %1 SET rowid = ?1 WHERE rowid = ?2").arg(quoteIdent(design->name)));
                mv.bindInt64(1, fresh);
                mv.bindInt64(2, rowid);
                mv.step();
                rowid = fresh;
            }
            c.keepKey(design->name, rowid);
        }
        // A row written twice, by the action and by a trigger for example, is read and checked
        // once.
        if (!plan.checked.insert(rowid).second)
            continue;
        Stmt rd = c.cached(plan.readSql);
        rd.bindInt64(1, rowid);
        // No row is found when a later step of the same action deleted it.
        if (!rd.step())
            continue;
        for (int i = 0; i < design->fields.size(); ++i) {
            const FieldDesign &f = design->fields[i];
            const vb::Variant v = rd.value(i);
            const bool date = f.type == dbDate && v.typeId() == QMetaType::QString;
            if (date && !plan.goodDate[i].isNull() && v.toString() == plan.goodDate[i])
                continue;
            checkStored(f, v);
            if (date)
                plan.goodDate[i] = v.toString();
        }
    }
}

} // namespace

void QueryDef::Execute() const
{
    QueryDefImpl &q = impl();
    if (q.design.isSelect())
        vb::raise(err::CannotExecuteSelect, QStringLiteral("Cannot execute a select query."), QStringLiteral("DAO"));
    if (q.db->readOnly)
        vb::raise(err::CannotUpdateReadOnly, QStringLiteral("Cannot update. Database or object is read-only."),
            QStringLiteral("DAO"));
    Connection &c = q.db->c();
    Touched touched;
    // Until the action has stored its rows, it has changed none.
    q.recordsAffected = 0;
    int affected = 0;
    // A savepoint nests, so the action can be undone alone even inside a transaction the caller
    // has begun.
    c.exec(QStringLiteral("SAVEPOINT pw_action"));
    try {
        {
            Stmt st = c.cached(q.design.actionSql);
            for (int i = 0; i < q.design.params.size(); ++i)
                st.bind(q.design.params[i].name, q.values[i]);
            // The hook holds a pointer to the local touched, so it is taken off on both ways out.
            // It must also be off before enforceDesigns, whose own UPDATE would add to the list
            // being walked.
            sqlite3_update_hook(c.db(), noteTouched, &touched);
            try {
                st.step();
            } catch (...) {
                sqlite3_update_hook(c.db(), nullptr, nullptr);
                throw;
            }
            sqlite3_update_hook(c.db(), nullptr, nullptr);
            // Read before enforceDesigns runs, since moving a row to a new key would replace the
            // count.
            affected = sqlite3_changes(c.db());
        }
        enforceDesigns(c, touched);
        c.exec(QStringLiteral("RELEASE pw_action"));
        q.recordsAffected = affected;
    } catch (...) {
        // Nothing of a refused action stays: not even the rows before the one refused.
        if (!sqlite3_get_autocommit(c.db())) {
            // Some SQLite errors roll back the whole transaction by themselves; autocommit is then
            // on again and no savepoint is left to name. Otherwise ROLLBACK TO undoes the work but
            // leaves the savepoint on the stack, so RELEASE has to follow.
            c.exec(QStringLiteral("ROLLBACK TO pw_action"));
            c.exec(QStringLiteral("RELEASE pw_action"));
        }
        c.bumpVersion();
        throw;
    }
    c.bumpVersion();
}

int QueryDef::RecordsAffected() const { return impl().recordsAffected; }

Recordset QueryDef::OpenRecordset(int type) const
{
    return OpenRecordset(type, QString());
}

Recordset QueryDef::OpenRecordset(int type, const QString &sort) const
{
    QueryDefImpl &q = impl();
    if (!q.design.isSelect())
        vb::raise(err::InvalidOperation, QStringLiteral("'%1' is an action query.").arg(q.design.name),
            QStringLiteral("DAO"));
    // The recordset gets its own clauses and values, so a parameter set later does not change it,
    // not even on Requery.
    Source src;
    src.baseTable = q.design.baseTable;
    src.baseAlias = q.design.baseAlias;
    src.selectList = q.design.selectList;
    src.fromClause = q.design.fromClause;
    src.whereClause = q.design.whereClause;
    src.orderClause = q.design.orderClause;
    src.params = q.design.params;
    src.values = q.values;
    Recordset rs;
    rs.d = openRecordset(q.db, std::move(src), type, sort);
    return rs;
}

void QueryDef::Close()
{
    // Closes the shared state, so copies of this handle and its Parameters raise from then on. A
    // second Close changes nothing.
    if (d)
        d->open = false;
}

// ---- Parameter ----------------------------------------------------------

QString Parameter::Name() const
{
    d->ensureOpen();
    return d->design.params[m_index].name;
}

int Parameter::Type() const
{
    d->ensureOpen();
    return d->design.params[m_index].type;
}

vb::Variant Parameter::Value() const
{
    d->ensureOpen();
    return fromStored(d->design.params[m_index].type, d->values[m_index]);
}

void Parameter::setValue(const vb::Variant &value) const
{
    d->ensureOpen();
    const ParamDesign &p = d->design.params[m_index];
    // toStored works on a field, so the parameter is presented as one with just a name and a type.
    // When the conversion raises, the old value stays in place.
    FieldDesign f;
    f.name = p.name;
    f.type = p.type;
    d->values[m_index] = toStored(f, value);
}

} // namespace dao
