/*
 * Implements recordsets as a list of row keys plus a page of rows read on demand. openRecordset
 * runs the query once for its keys; moves, finds and bookmarks then change a position in that
 * list, and currentRow reads the row through loadPage when the page held does not serve. Assigned
 * values wait in a buffer between Edit or AddNew and Update, which writes them to the base table.
 * Deleted rows stay in the list as dead slots, and transactionEnded adjusts keysets after a commit
 * or rollback. A forward-only recordset has no keys and walks one statement instead.
 */
#include "platform/dao/Recordset.h"

#include "platform/dao/Impl.h"
#include "platform/runtime/VbError.h"

#include <sqlite3.h>

#include <atomic>
#include <algorithm>
#include <functional>
#include <unordered_set>

#include <QVarLengthArray>

namespace dao {

namespace detail {

namespace {

// Rows read in one page of a walk, and also the number of placeholders in loadPage's IN list. As
// that number does not vary, the statement text does not either, and one cached statement serves
// shorter lists too.
constexpr int kPage = 128;

[[noreturn]] void noCurrent()
{
    vb::raise(vb::err::NoCurrentRecord, QStringLiteral("No current record."), QStringLiteral("DAO"));
}

[[noreturn]] void deletedRecord()
{
    vb::raise(vb::err::RecordDeleted, QStringLiteral("Record is deleted."), QStringLiteral("DAO"));
}

// For n = 3 this gives ?1,?2,?3.
QString inList(int n)
{
    QString s;
    s.reserve(n * 4);
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            s += QLatin1Char(',');
        s += QLatin1Char('?') + QString::number(i);
    }
    return s;
}

} // namespace

// The first family is 1, so the 0 of an unset BookmarkParts never matches one numbered here. The
// counter lives as long as the process, and so does the meaning of bookmarks built on it.
quint64 newFamily()
{
    static std::atomic<quint64> next{0};
    return ++next;
}

void Source::bindParams(Stmt &st) const
{
    // A parameter beyond the end of values is bound as a default Variant instead of reading past
    // the list.
    for (int i = 0; i < params.size(); ++i)
        st.bind(params[i].name, i < values.size() ? values[i] : vb::Variant());
}

// Gives the statement that lists the base table's rowids in the recordset's order. The query sits
// in an inner SELECT so that the outer ORDER BY can use the result's column names and pw_key: a
// sort by Title becomes SELECT pw_key FROM (SELECT b.rowid AS pw_key, b.Title FROM Books b) ORDER
// BY Title, pw_key.
QString Source::keysetSql(const QString &order) const
{
    // With no filter, no order and all columns the inner SELECT would add nothing, so the rowids
    // are walked directly.
    if (whereClause.isEmpty() && order.isEmpty() && selectList == QLatin1String("*"))
        return QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid").arg(fromClause);
    QString inner = QStringLiteral("SELECT %1.rowid AS pw_key, %2 FROM %3").arg(baseAlias, selectList, fromClause);
    if (!whereClause.isEmpty())
        inner += QStringLiteral(" WHERE ") + whereClause;
    QString s = QStringLiteral("SELECT pw_key FROM (") + inner + QLatin1Char(')');
    if (!order.isEmpty())
        s += QStringLiteral(" ORDER BY ") + order;
    return s;
}

// The forward-only counterpart of keysetSql: the same inner query, but with all its columns.
// pw_key comes first, so recordset column i is statement column i + 1, as it is with rowSql.
QString Source::rowsSql(const QString &order) const
{
    QString s = QStringLiteral("SELECT * FROM (SELECT %1.rowid AS pw_key, %2 FROM %3").arg(baseAlias, selectList, fromClause);
    if (!whereClause.isEmpty())
        s += QStringLiteral(" WHERE ") + whereClause;
    s += QLatin1Char(')');
    if (!order.isEmpty())
        s += QStringLiteral(" ORDER BY ") + order;
    return s;
}

// Gives a key's position, or -1. The index is built at the first search, so a recordset that is
// just walked never pays for it. A dead position is returned like a live one; callers that need a
// live row test dead themselves.
int Keyset::find(qint64 key)
{
    if (!indexBuilt) {
        index.clear();
        index.reserve(keys.size() * 2);
        // emplace leaves an existing entry alone, so a key that a join lists twice is found at its
        // first position.
        for (int i = 0; i < int(keys.size()); ++i)
            index.emplace(keys[i], i);
        indexBuilt = true;
    }
    const auto it = index.find(key);
    return it == index.end() ? -1 : it->second;
}

// Adds a key at the end, whatever the recordset's order or filter, so that positions already held
// stay right. Inside a transaction (depth above 0) the change is logged for rolledBack; outside
// one there is nothing to undo.
void Keyset::append(qint64 key, int depth)
{
    keys.push_back(key);
    dead.push_back(0);
    // An index not built yet will pick the key up when it is built; an existing one must be told
    // now.
    if (indexBuilt)
        index[key] = int(keys.size()) - 1;
    if (depth > 0)
        changes.push_back(Change{true, int(keys.size()) - 1, depth});
}

// Marks a position dead instead of removing it: clones share this keyset, and taking a key out
// would shift the positions they hold. Killing a slot twice counts once, so deadCount stays equal
// to the number of dead marks.
void Keyset::kill(int pos, int depth)
{
    if (!dead[pos]) {
        dead[pos] = 1;
        ++deadCount;
        if (depth > 0)
            changes.push_back(Change{false, pos, depth});
    }
}

// A change made at depth 2 becomes depth 1 when the inner transaction commits, so a rollback of
// the outer one can still undo it. At the outer commit it reaches 0 and is dropped from the log as
// final.
void Keyset::committed(int depth)
{
    // What the inner transaction did now belongs to the one around it.
    for (Change &ch : changes)
        if (ch.depth == depth)
            ch.depth = depth - 1;
    changes.erase(std::remove_if(changes.begin(), changes.end(), [](const Change &ch) { return ch.depth <= 0; }),
        changes.end());
    if (builtDepth == depth)
        builtDepth = depth - 1;
}

// Undoes the logged changes of this depth and deeper, newest first. The order matters: for a row
// added and then deleted inside the transaction, undoing the delete revives the slot, and undoing
// the add then removes it. The log is in order of time, so deeper changes sit at its end and the
// loop can stop at the first outer one.
bool Keyset::rolledBack(int depth, Connection &c, const QString &table)
{
    bool changed = false;
    while (!changes.empty() && changes.back().depth >= depth) {
        const Change ch = changes.back();
        changes.pop_back();
        changed = true;
        if (ch.added && ch.pos == int(keys.size()) - 1) {
            // Rows added inside are always the last ones: they go entirely.
            if (dead[ch.pos])
                --deadCount;
            // The index entry goes only if it names this position, since the same key may be
            // indexed at another.
            const auto it = index.find(keys[ch.pos]);
            if (it != index.end() && it->second == ch.pos)
                index.erase(it);
            keys.pop_back();
            dead.pop_back();
        } else if (ch.added) {
            // A row that is not the last cannot be cut out without shifting others, so it is
            // killed instead. Depth 0 keeps this out of the log.
            kill(ch.pos, 0);
        } else if (dead[ch.pos]) {
            dead[ch.pos] = 0;
            --deadCount;
        }
    }
    if (builtDepth >= depth) {
        // Read inside the transaction: some keys may name rows that the
        // rollback took away. Those read as deleted from now on.
        Stmt st = c.cached(QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?1").arg(quoteIdent(table)));
        for (int i = 0; i < int(keys.size()); ++i) {
            if (dead[i])
                continue;
            st.bindInt64(1, keys[i]);
            const bool exists = st.step();
            // The reset readies the one statement for the next key.
            st.reset();
            if (!exists) {
                kill(i, 0);
                changed = true;
            }
        }
        builtDepth = depth - 1;
    }
    return changed;
}

// Expects depth to be the level that has just ended, and the database to have finished the
// rollback, since rolledBack asks the table which rows are left. Clones share a keyset, so seen
// has it handled once, while page, position and edit state belong to each recordset and are put
// right one by one.
void transactionEnded(DatabaseImpl &db, int depth, bool committed)
{
    std::unordered_set<Keyset *> seen;
    for (auto &w : db.recordsets) {
        const auto r = w.lock();
        if (!r || !r->open)
            continue;
        Keyset *ks = r->keyset.get();
        if (seen.insert(ks).second) {
            if (committed)
                ks->committed(depth);
            else
                ks->rolledBack(depth, db.c(), r->base.name);
        }
        if (!committed) {
            // Cached rows may show values that were rolled back, and the list may now be shorter
            // than the position. Clamping to the list's size leaves such a recordset at Eof.
            r->pageKeyset = nullptr;
            r->pos = std::min(r->pos, int(ks->keys.size()));
            // An Edit whose key has left the list has no row to write to and is dropped with its
            // values. An AddNew (mode 2) is tied to no row and goes on.
            if (r->mode == 1 && ks->find(r->editKey) < 0) {
                r->mode = 0;
                r->buffer.clear();
            }
        }
    }
}

// Runs the query for its keys alone. The caller picks the family: a new one for a new recordset,
// the old one for Requery, so that bookmarks stay valid. builtDepth records the transaction level
// the keys were read at, which tells a rollback whether to check them against the table.
std::shared_ptr<Keyset> buildKeyset(Connection &c, const Source &src, const QString &order, quint64 family)
{
    auto ks = std::make_shared<Keyset>();
    ks->family = family;
    Stmt st = c.cached(src.keysetSql(order));
    src.bindParams(st);
    while (st.step())
        ks->keys.push_back(st.int64(0));
    ks->dead.assign(ks->keys.size(), 0);
    ks->builtDepth = c.transDepth;
    return ks;
}

// One term of a sort text ("Title", "[Title] DESC"): the field's name, and
// whether it sorts downwards.
QString sortField(const QString &term, bool &descending)
{
    QString part = term.trimmed();
    descending = false;
    // The blank before the word is part of the test, so a field called Desc on its own is not
    // taken for a direction. From "[Title] DESC" the last 5 characters go, then the brackets,
    // which leaves Title with descending set.
    if (part.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
        descending = true;
        part.chop(5);
    } else if (part.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive)) {
        part.chop(4);
    }
    part = part.trimmed();
    if (part.startsWith(QLatin1Char('[')) && part.endsWith(QLatin1Char(']')))
        part = part.mid(1, part.size() - 2);
    return part;
}

// Whether a sort text orders by the base table's counter key alone, which
// is the rowid: the keys themselves then give the order, with no sort in
// the database. descending tells the direction.
bool sortsByKeyAlone(const RecordsetImpl &r, const QString &sort, bool &descending)
{
    const QStringList parts = sort.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() != 1 || !r.base.autoIncrementKey)
        return false;
    const QString part = sortField(parts.first(), descending);
    const int col = r.column(part);
    if (col < 0)
        return false;
    // baseField is negative for a computed column or one of another table, and neither can be the
    // counter key.
    const int field = r.columns[col].baseField;
    return field >= 0 && r.base.fields[field].autoIncrement;
}

// Finds where the ascending runs start and merges neighbours until one run is left. Keys 1 4 9 2 3
// 8 have runs starting at 0 and 3; with the end, 6, added, one merge of the two halves finishes
// the work. A descending order is the ascending one reversed.
void sortKeys(std::vector<qint64> &keys, bool descending)
{
    // Keys come from an index scan, usually as a few ascending runs (one per
    // status): merging the runs is much cheaper than sorting afresh.
    std::vector<size_t> runs{0};
    for (size_t i = 1; i < keys.size() && runs.size() <= 64; ++i)
        if (keys[i] < keys[i - 1])
            runs.push_back(i);
    // Counting stops once there are more than 64 runs; the keys then have too little order to gain
    // from merging, and a plain sort takes over.
    if (runs.size() > 64) {
        std::sort(keys.begin(), keys.end());
    } else {
        runs.push_back(keys.size());
        while (runs.size() > 2) {
            std::vector<size_t> merged{0};
            for (size_t r = 0; r + 2 < runs.size(); r += 2) {
                std::inplace_merge(keys.begin() + qint64(runs[r]), keys.begin() + qint64(runs[r + 1]),
                                   keys.begin() + qint64(runs[r + 2]));
                merged.push_back(runs[r + 2]);
            }
            // An even number of bounds means an odd number of runs: the last one had no partner,
            // so its end is carried over. Bounds 0 3 5 9 become 0 5 9, and then 0 9.
            if (runs.size() % 2 == 0)
                merged.push_back(runs.back());
            runs = std::move(merged);
        }
    }
    if (descending)
        std::reverse(keys.begin(), keys.end());
}

// The ORDER BY terms of a sort text ("Title", "Title DESC, ID"), each field
// a column of the recordset (3265 otherwise), quoted as the database names it.
QStringList orderFromSort(const RecordsetImpl &r, const QString &sort)
{
    QStringList order;
    for (const QString &part0 : sort.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool descending = false;
        const QString part = sortField(part0, descending);
        const QString dir = descending ? QStringLiteral(" DESC") : QString();
        const int col = r.column(part);
        if (col < 0)
            vb::raise(err::UnknownFieldName, QStringLiteral("'%1' is not a field of this recordset.").arg(part),
                QStringLiteral("DAO"));
        // The name is taken from the column, not from the sort text, so what the caller wrote
        // never enters the SQL itself.
        order << quoteIdent(r.columns[col].name) + dir;
    }
    return order;
}

// Copies the base table's design, learns the columns from a prepared statement, settles the order,
// and then either starts the forward-only walk or reads the keys. The result is entered in
// db->recordsets last, so an opening that fails leaves no entry for transactionEnded to find.
std::shared_ptr<RecordsetImpl> openRecordset(const std::shared_ptr<DatabaseImpl> &db, Source src, int type,
    const QString &sort)
{
    Connection &c = db->c();
    auto r = std::make_shared<RecordsetImpl>();
    r->db = db;
    const TableDesign *base = c.tableDesign(src.baseTable);
    if (!base)
        raiseNotFound(src.baseTable);
    r->base = *base;
    r->updatable = type != dbOpenSnapshot && !db->readOnly;
    // Reads rows by key; loadPage and refreshRow complete it with BETWEEN or IN. The query's own
    // filter is left out, so a row edited until it no longer matches can still be read until a
    // Requery drops it.
    r->rowSql = QStringLiteral("SELECT %1.rowid, %2 FROM %3 WHERE %1.rowid ")
                    .arg(src.baseAlias, src.selectList, src.fromClause);
    {
        Stmt st = c.cached(r->rowSql + QStringLiteral("BETWEEN ?1 AND ?2"));
        // Column 0 is the rowid, so the recordset's columns start at 1. The statement is not
        // stepped: its metadata is all that is needed here.
        for (int i = 1; i < st.columnCount(); ++i) {
            Column col;
            col.name = st.columnName(i);
            const QString table = st.originTable(i);
            col.originColumn = st.originColumn(i);
            if (!table.isEmpty()) {
                if (const TableDesign *t = c.tableDesign(table)) {
                    const int fi = t->indexOf(col.originColumn);
                    if (fi >= 0) {
                        col.type = t->fields[fi].type;
                        col.size = t->fields[fi].type == dbText ? t->fields[fi].size : 0;
                    }
                }
                if (compareNoCase(table, r->base.name) == 0)
                    col.baseField = r->base.indexOf(col.originColumn);
            }
            // find searches the base table for a column that has an origin name, so the name is
            // kept just for columns that come from that table.
            if (col.baseField < 0)
                col.originColumn.clear();
            // Entered as spelled and in lower case, so that column() can usually answer without
            // comparing the name with the columns one by one.
            r->columnIndex.insert(col.name, int(r->columns.size()));
            r->columnIndex.insert(col.name.toLower(), int(r->columns.size()));
            r->columns.push_back(col);
        }
    }
    bool byKey = false;
    bool descending = false;
    if (!sort.isEmpty()) {
        // Sorted at once: the same rows in the order Sort + OpenRecordset
        // would give them, without a first, unsorted keyset.
        QStringList order = orderFromSort(*r, sort);
        // The key breaks ties, so rows with equal titles come in the same order each time.
        order << QStringLiteral("pw_key");
        byKey = sortsByKeyAlone(*r, sort, descending);
        if (!byKey)
            src.orderClause = order.join(QStringLiteral(", "));
    }
    if (type == dbOpenForwardOnly) {
        // A walk has no key list to sort in memory, so here the database itself has to give the
        // key order.
        if (byKey)
            src.orderClause = descending ? QStringLiteral("pw_key DESC") : QStringLiteral("pw_key");
        r->forwardOnly = true;
        r->updatable = false;
        // An empty keyset stands in, so that code shared with keyed recordsets, such as
        // transactionEnded, needs no null test.
        r->keyset = std::make_shared<Keyset>();
        r->keyset->family = newFamily();
        r->keyset->builtDepth = c.transDepth;
        // A statement of its own: a cached one could be reset under the walk.
        r->cursor = c.prepare(src.rowsSql(src.orderClause));
        src.bindParams(r->cursor);
        r->src = std::move(src);
        // Steps onto the first row at once, so that Bof and Eof are right before the first move.
        r->cursorStep();
        db->recordsets.push_back(r);
        return r;
    }
    r->keyset = buildKeyset(c, src, src.orderClause, newFamily());
    if (byKey) {
        sortKeys(r->keyset->keys, descending);
        // Set after the build, for a later Requery: that one sorts through the clause and not
        // through sortKeys.
        src.orderClause = descending ? QStringLiteral("pw_key DESC") : QStringLiteral("pw_key");
    }
    r->src = std::move(src);
    // The opening order lives in src.orderClause; sort is left for what setSort names for the next
    // OpenRecordset.
    r->sort.clear();
    r->firstLive();
    db->recordsets.push_back(r);
    return r;
}

// cursorRows counts the rows reached. An opening that finds none leaves it at 0 with cursorEnd
// set, which makes Bof and Eof both true.
void RecordsetImpl::cursorStep()
{
    if (cursor.raw() && cursor.step()) {
        ++cursorRows;
        return;
    }
    // Past the last row: the statement goes, and with it the read.
    cursorEnd = true;
    cursor = Stmt();
}

// Finds or makes the SQL for one pattern of assigned fields. Update must bind in the order laid
// down here: for an insert the new rowid if the table has no counter key, the assigned fields in
// design order, then the defaults; for an update the assigned fields, then the key. The reference
// points into writePlans and is good until the next call.
RecordsetImpl::WritePlan &RecordsetImpl::writePlan(const char *assigned, bool adding)
{
    const size_t n = size_t(base.fields.size());
    for (WritePlan &p : writePlans)
        if (p.adding == adding && std::equal(p.assigned.begin(), p.assigned.end(), assigned))
            return p;
    WritePlan p;
    p.assigned.assign(assigned, assigned + n);
    p.adding = adding;
    QStringList names;
    if (adding && !base.autoIncrementKey)
        names << QStringLiteral("rowid");
    for (size_t bf = 0; bf < n; ++bf)
        if (assigned[bf])
            names << quoteIdent(base.fields[bf].name);
    const QString table = quoteIdent(base.name);
    if (adding) {
        QStringList marks;
        // One mark for each name so far; this has to come before the defaults add names and marks
        // of their own.
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        for (int bf = 0; bf < int(base.fields.size()); ++bf) {
            const FieldDesign &f = base.fields[bf];
            // A field left out of the assignment is still written if it has a default. With ID a
            // counter, Title assigned and a whole-number Pages defaulting to 0, the columns are
            // Title and Pages and the values are ? and 0.
            if (assigned[bf] || f.autoIncrement || vb::IsNull(f.defaultValue))
                continue;
            names << quoteIdent(f.name);
            // A whole-number default (the design's own, never outside
            // input) is written into the text as its digits, saving a
            // bind per row; any other is bound.
            const vb::Variant stored = toStored(f, f.defaultValue);
            if (stored.typeId() == QMetaType::Int) {
                marks << QString::number(stored.toInt());
            } else {
                marks << QStringLiteral("?");
                p.defaults << stored;
            }
        }
        // SQLite does not accept an empty column list, so a row with nothing to set needs this
        // form of its own.
        if (names.isEmpty()) {
            p.sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            p.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        }
    } else {
        QStringList sets;
        for (const QString &n : std::as_const(names))
            sets << n + QStringLiteral(" = ?");
        p.sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(table, sets.join(QStringLiteral(", ")));
    }
    // Only a few ways of writing come back; a caller that writes every
    // row differently does not make the list grow without end.
    if (writePlans.size() >= 16)
        writePlans.clear();
    writePlans.push_back(std::move(p));
    return writePlans.back();
}

void RecordsetImpl::ensureOpen() const
{
    if (!open || !db->conn->isOpen())
        raiseInvalid();
}

void RecordsetImpl::ensureUpdatable() const
{
    ensureOpen();
    if (!updatable)
        vb::raise(err::CannotUpdateReadOnly, QStringLiteral("Cannot update. Database or object is read-only."),
            QStringLiteral("DAO"));
}

int RecordsetImpl::column(const QString &name) const
{
    // Callers mostly spell a name as the design does; try that first.
    auto it = columnIndex.constFind(name);
    if (it != columnIndex.cend())
        return it.value();
    it = columnIndex.constFind(name.toLower());
    if (it != columnIndex.cend())
        return it.value();
    // Names outside ASCII still compare as the database does.
    for (int i = 0; i < columns.size(); ++i)
        if (compareNoCase(columns[i].name, name) == 0)
            return i;
    return -1;
}

bool RecordsetImpl::onRecord() const
{
    return pos >= 0 && pos < int(keyset->keys.size()) && !keyset->dead[pos];
}

// A dead slot is tested first, so that the caller learns that the row was deleted, and not merely
// that there is no current one.
void RecordsetImpl::requireCurrent() const
{
    ensureOpen();
    if (pos >= 0 && pos < int(keyset->keys.size()) && keyset->dead[pos])
        deletedRecord();
    if (!onRecord())
        noCurrent();
}

// Fills the page so that it covers the position around, which must lie in the list. One statement
// fetches the live keys; its rows come in the database's order, and slot tells where in the page
// each one belongs.
void RecordsetImpl::loadPage(int around)
{
    Connection &c = db->c();
    const int n = int(keyset->keys.size());
    // A walk reads ahead a page at a time; a jump (find, bookmark, position)
    // reads the one row, so that it costs what a lookup by key costs.
    const bool walking = pageKeyset == keyset.get() && pageSize > 0
        && (around == pageStart + pageSize || around == pageStart - 1);
    // After a single row read at 0, a read at 1 lies right behind the page and counts as walking,
    // so with enough rows 1 to 128 are read together and the next read comes at 129. A walk
    // backwards is recognised by the position just before the page.
    const int want = walking ? kPage : 1;
    // A backward page ends at around: for 300 it covers 173 to 300. Near the end of the list the
    // page slides back to stay full: with 130 rows, a forward page for 129 starts at 2 and still
    // holds 129.
    int start = forward ? around : around - want + 1;
    start = std::max(0, std::min(start, n - want));
    start = std::max(0, start);
    const int end = std::min(n, start + want);
    pageStart = start;
    pageSize = end - start;
    pageRows.assign(pageSize, {});
    pagePresent.assign(pageSize, 0);

    std::vector<qint64> keys;
    keys.reserve(pageSize);
    bool ascending = true;
    for (int i = start; i < end; ++i) {
        if (keyset->dead[i])
            continue;
        if (!keys.empty() && keyset->keys[i] <= keys.back())
            ascending = false;
        keys.push_back(keyset->keys[i]);
    }
    QHash<qint64, int> slot;
    slot.reserve(pageSize);
    for (int i = start; i < end; ++i)
        if (!keyset->dead[i])
            slot.insert(keyset->keys[i], i - start);

    if (!keys.empty()) {
        // A range is one scan but also meets rows that were not asked for, so it is used while the
        // keys' span is at most four times their number. 100 keys from 101 to 450 span 350, within
        // the limit of 400; from 101 to 600 they span 500 and go through IN.
        const bool range = ascending && (keys.back() - keys.front() + 1) <= qint64(keys.size()) * 4;
        Stmt st = range ? c.cached(rowSql + QStringLiteral("BETWEEN ?1 AND ?2"))
                        : c.cached(rowSql + QStringLiteral("IN (") + inList(kPage) + QLatin1Char(')'));
        if (range) {
            st.bindInt64(1, keys.front());
            st.bindInt64(2, keys.back());
        } else {
            // With fewer keys than placeholders the last key is repeated, which adds no rows to
            // the result of an IN.
            for (int i = 0; i < kPage; ++i)
                st.bindInt64(i + 1, keys[std::min<size_t>(i, keys.size() - 1)]);
        }
        const int cols = int(columns.size());
        while (st.step()) {
            const auto it = slot.constFind(st.int64(0));
            // A range can return rows between the keys that do not belong to this page.
            if (it == slot.cend())
                continue;
            auto &row = pageRows[it.value()];
            row.resize(cols);
            for (int ci = 0; ci < cols; ++ci)
                row[ci] = fromStored(columns[ci].type, st.value(ci + 1));
            // A slot that no row fills stays 0, and currentRow then reports its row as deleted.
            pagePresent[it.value()] = 1;
        }
    }
    pageVersion = c.localVersion();
    pageCommits = c.processVersion();
    pageKeyset = keyset.get();
}

// Drops the page when the file's version differs from the one seen last. Callers ask for it
// through fileCheckDue; MoveNext and MovePrevious do not, so a walk does not look at the file for
// each row.
void RecordsetImpl::lookAtFile()
{
    fileCheckDue = false;
    const qint64 v = db->c().fileVersion();
    if (v != fileSeen) {
        fileSeen = v;
        pageKeyset = nullptr;
    }
}

bool RecordsetImpl::pageHolds(int p)
{
    // A cached row is good while nothing changed it: not through this
    // connection, and not through another one (the categories editor's data
    // control writes through a connection of its own).
    if (pageKeyset != keyset.get() || p < pageStart || p >= pageStart + pageSize)
        return false;
    Connection &c = db->c();
    return pageVersion == c.localVersion() && pageCommits == c.processVersion();
}

// versionBefore is the version from just before the caller's UPDATE. If the page was read at
// another one, something else has changed too, and the page is left out of date so that the next
// read loads it anew. Otherwise the page takes on the present version and its other rows go on
// being served.
void RecordsetImpl::refreshRow(qint64 key, quint64 versionBefore)
{
    // Only this one row changed since the page was read: read it alone and
    // keep the rest of the page instead of reading it all again.
    if (pageKeyset != keyset.get() || pageVersion != versionBefore)
        return;
    if (pageStart + pageSize > int(keyset->keys.size()))
        return;
    int slot = -1;
    for (int i = 0; i < pageSize; ++i) {
        if (keyset->keys[pageStart + i] == key) {
            slot = i;
            break;
        }
    }
    if (slot < 0)
        return;
    Stmt st = db->c().cached(rowSql + QStringLiteral("BETWEEN ?1 AND ?2"));
    st.bindInt64(1, key);
    st.bindInt64(2, key);
    if (st.step()) {
        auto &row = pageRows[slot];
        row.resize(columns.size());
        for (int ci = 0; ci < int(columns.size()); ++ci)
            row[ci] = fromStored(columns[ci].type, st.value(ci + 1));
        pagePresent[slot] = 1;
    } else {
        pagePresent[slot] = 0;
    }
    pageVersion = db->c().localVersion();
}

// The reference points into the page and is good until the page is loaded again, so callers take
// what they need before the next read.
const std::vector<vb::Variant> &RecordsetImpl::currentRow()
{
    requireCurrent();
    // A row read from the file now is fresh anyway; only one served from
    // what was read before needs the look at the file.
    if (fileCheckDue && pageHolds(pos))
        lookAtFile();
    fileCheckDue = false;
    if (!pageHolds(pos))
        loadPage(pos);
    if (!pagePresent[pos - pageStart])
        deletedRecord(); // removed through another recordset or connection
    return pageRows[pos - pageStart];
}

// Picks where a column's value comes from. A forward-only walk reads its statement. With an edit
// open, a value already assigned comes back as given, not yet converted, and in AddNew an
// unassigned field shows its default. Otherwise the current row gives it.
vb::Variant RecordsetImpl::read(int col)
{
    ensureOpen();
    if (forwardOnly) {
        if (cursorEnd || cursorRows == 0)
            noCurrent();
        return fromStored(columns[col].type, cursor.value(col + 1));
    }
    if (mode != 0) {
        const auto it = buffer.constFind(col);
        if (it != buffer.cend())
            return it.value();
        if (mode == 2) {
            const int bf = columns[col].baseField;
            if (bf >= 0 && !base.fields[bf].autoIncrement)
                return fromStored(base.fields[bf].type, base.fields[bf].defaultValue);
            // A counter or computed column has no value before the row exists; going on to
            // currentRow would show the value of another row.
            return {};
        }
    }
    return currentRow()[col];
}

void RecordsetImpl::write(int col, const vb::Variant &v)
{
    ensureUpdatable();
    if (mode == 0)
        vb::raise(err::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."),
            QStringLiteral("DAO"));
    const int bf = columns[col].baseField;
    if (bf < 0 || base.fields[bf].autoIncrement)
        vb::raise(err::FieldNotUpdatable, QStringLiteral("Field '%1' cannot be updated.").arg(columns[col].name),
            QStringLiteral("DAO"));
    // Kept by column and unconverted. Update does the conversion, so a value of the wrong type is
    // refused there and not here.
    buffer.insert(col, v);
}

void RecordsetImpl::firstLive()
{
    pos = nextLive(0);
    if (pos >= int(keyset->keys.size()))
        pos = -1; // empty: before the first and after the last at once
}

// Gives the first live position at or after from, or the list's size when there is none, which is
// the Eof position. Without dead rows there is nothing to skip, and the scan is left out.
int RecordsetImpl::nextLive(int from) const
{
    const int n = int(keyset->keys.size());
    int i = std::max(from, 0);
    if (keyset->deadCount)
        while (i < n && keyset->dead[i])
            ++i;
    return std::min(i, n);
}

// The mirror of nextLive: gives -1, the Bof position, when no live row is left in that direction.
// A start past the end is pulled back to the last key.
int RecordsetImpl::prevLive(int from) const
{
    int i = std::min(from, int(keyset->keys.size()) - 1);
    if (keyset->deadCount)
        while (i >= 0 && keyset->dead[i])
            --i;
    return std::max(i, -1);
}

namespace {

int compareVariants(const vb::Variant &a, const vb::Variant &b)
{
    const auto numeric = [](const vb::Variant &v) {
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            return true;
        default:
            return false;
        }
    };
    if (numeric(a) && numeric(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (numeric(a) != numeric(b))
        return numeric(a) ? -1 : 1; // numbers sort before texts, as in the database
    // A date becomes ISO text, whose order as text is its order in time, so it compares rightly
    // with another date or with text of the same form.
    const QString x = a.typeId() == QMetaType::QDateTime ? a.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : a.toString();
    const QString y = b.typeId() == QMetaType::QDateTime ? b.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : b.toString();
    return compareNoCase(x, y);
}

bool matches(Criterion::Op op, const vb::Variant &value, const vb::Variant &wanted)
{
    if (op == Criterion::Op::IsNull)
        return vb::IsNull(value);
    if (op == Criterion::Op::IsNotNull)
        return !vb::IsNull(value);
    // As in SQL, a comparison with Null does not hold either way: a Null title matches neither
    // Equal nor NotEqual.
    if (vb::IsNull(value) || vb::IsNull(wanted))
        return false;
    const int c = compareVariants(value, wanted);
    switch (op) {
    case Criterion::Op::Equal: return c == 0;
    case Criterion::Op::NotEqual: return c != 0;
    case Criterion::Op::Less: return c < 0;
    case Criterion::Op::LessEqual: return c <= 0;
    case Criterion::Op::Greater: return c > 0;
    case Criterion::Op::GreaterEqual: return c >= 0;
    default: return false;
    }
}

// The two Null tests carry no placeholder, which is why find binds a value only when valued is
// set.
const char *sqlOp(Criterion::Op op)
{
    switch (op) {
    case Criterion::Op::Equal: return "= ?";
    case Criterion::Op::NotEqual: return "<> ?";
    case Criterion::Op::Less: return "< ?";
    case Criterion::Op::LessEqual: return "<= ?";
    case Criterion::Op::Greater: return "> ?";
    case Criterion::Op::GreaterEqual: return ">= ?";
    case Criterion::Op::IsNull: return "IS NULL";
    case Criterion::Op::IsNotNull: return "IS NOT NULL";
    }
    return "= ?";
}

} // namespace

// Searches from the position from, itself included, in the given direction. A column of the base
// table is searched by the database, another one row by row through the pages. On success the
// position moves and an open edit is dropped; without a match both stay as they were, and noMatch
// tells the caller.
void RecordsetImpl::find(const Criterion &cr, int from, bool forwardSearch)
{
    ensureOpen();
    const int col = column(cr.field);
    if (col < 0)
        vb::raise(err::UnknownFieldName, QStringLiteral("'%1' is not a field of this recordset.").arg(cr.field),
            QStringLiteral("DAO"));
    const Column &c = columns[col];
    const bool valued = cr.op != Criterion::Op::IsNull && cr.op != Criterion::Op::IsNotNull;
    vb::Variant wanted = cr.value;
    // The wanted value is brought to the column's stored form, so that the database compares like
    // with like. For a column with type 0 it is taken as given.
    if (valued && !vb::IsNull(wanted) && c.type != 0) {
        FieldDesign f;
        f.name = c.name;
        f.type = c.type;
        try {
            wanted = toStored(f, wanted);
        } catch (const vb::VbError &) {
            vb::raise(err::CriteriaTypeMismatch, QStringLiteral("Data type mismatch in criteria expression."),
                QStringLiteral("DAO"));
        }
    }
    const int n = int(keyset->keys.size());
    int found = -1;
    if (valued && vb::IsNull(wanted)) {
        // A comparison with Null is never true.
    } else if (!c.originColumn.isEmpty()) {
        // Let the database find the matching keys (by index where there is
        // one), then pick the first of them in this recordset's order.
        Connection &conn = db->c();
        Stmt st = conn.cached(QStringLiteral("SELECT rowid FROM %1 WHERE %2 %3")
                                  .arg(quoteIdent(base.name), quoteIdent(c.originColumn), QLatin1String(sqlOp(cr.op))));
        if (valued)
            st.bind(1, wanted);
        bool looked = false;
        while (st.step()) {
            if (!looked) {
                // While the search holds its read of the file, the look at
                // the file costs next to nothing.
                looked = true;
                lookAtFile();
            }
            const int p = keyset->find(st.int64(0));
            // The search covers the whole base table, so hits that this recordset does not list,
            // or lists as dead, are dropped.
            if (p < 0 || keyset->dead[p])
                continue;
            // Hits come in the database's order, not in this list's. Forward from 5 with hits at
            // 9, 3 and 7, the 9 is taken, 3 lies before the start, and 7 replaces 9. Backward from
            // 5 the same hits give 3.
            if (forwardSearch ? (p >= from && (found < 0 || p < found)) : (p <= from && p > found))
                found = p;
        }
    } else {
        // Page rows hold values as fromStored gives them, so the wanted value goes the same way
        // before it is compared.
        const vb::Variant cmp = fromStored(c.type, wanted);
        const int saved = pos;
        for (int p = from; forwardSearch ? p < n : p >= 0; p += forwardSearch ? 1 : -1) {
            if (keyset->dead[p])
                continue;
            // pos moves along just for the scan and is put back after it; forward tells loadPage
            // which way to read ahead.
            pos = p;
            forward = forwardSearch;
            if (p == from && pageHolds(p))
                lookAtFile();
            if (!pageHolds(p))
                loadPage(p);
            if (pagePresent[p - pageStart] && matches(cr.op, pageRows[p - pageStart][col], cmp)) {
                found = p;
                break;
            }
        }
        pos = saved;
    }
    if (found >= 0) {
        mode = 0;
        buffer.clear();
        pos = found;
        noMatch = false;
        // The search in the database has already looked at the file. A scan through the pages may
        // have moved on since its look, so the next read is to look again.
        fileCheckDue = c.originColumn.isEmpty();
    } else {
        noMatch = true;
    }
}

} // namespace detail

using namespace detail;

// ---- FieldValue -----------------------------------------------------------

QString FieldValue::Name() const
{
    d->ensureOpen();
    return d->columns[m_column].name;
}

int FieldValue::Type() const
{
    d->ensureOpen();
    return d->columns[m_column].type;
}

int FieldValue::Size() const
{
    d->ensureOpen();
    return d->columns[m_column].size;
}

bool FieldValue::isUpdatable() const
{
    d->ensureOpen();
    return d->updatable && d->columns[m_column].baseField >= 0;
}

// A FieldValue holds no value of its own but asks the recordset at each call, so one handle
// follows the recordset from row to row.
vb::Variant FieldValue::Value() const { return d->read(m_column); }
void FieldValue::setValue(const vb::Variant &value) const { d->write(m_column, value); }

// ---- Recordset ------------------------------------------------------------

RecordsetImpl &Recordset::impl() const
{
    if (!d)
        raiseNotSet();
    d->ensureOpen();
    return *d;
}

bool Recordset::isOpen() const { return d && d->open && d->db->conn->isOpen(); }

// The way in for calls that need a key list; a forward-only recordset is refused here.
RecordsetImpl &Recordset::keyed() const
{
    RecordsetImpl &r = impl();
    if (r.forwardOnly)
        vb::raise(err::NotSupportedForType, QStringLiteral("Operation is not supported for this type of object."),
            QStringLiteral("DAO"));
    return r;
}

bool Recordset::isUpdatable() const { return impl().updatable; }

int Recordset::RecordCount() const
{
    const RecordsetImpl &r = impl();
    // A walk knows just the rows it has reached, so its count grows until the end.
    return r.forwardOnly ? r.cursorRows : r.keyset->live();
}

bool Recordset::Bof() const
{
    const RecordsetImpl &r = impl();
    if (r.forwardOnly)
        return r.cursorRows == 0;
    // A list without live rows is at both ends at once, wherever pos stands, for example after its
    // last row was deleted.
    return r.pos < 0 || r.keyset->live() == 0;
}

bool Recordset::Eof() const
{
    const RecordsetImpl &r = impl();
    if (r.forwardOnly)
        return r.cursorEnd;
    return r.pos >= int(r.keyset->keys.size()) || r.keyset->live() == 0 || (r.pos < 0 && r.keyset->keys.empty());
}

void Recordset::MoveFirst()
{
    RecordsetImpl &r = impl();
    if (r.forwardOnly) {
        // Already there while on the first row; no way back after it.
        if (r.cursorRows == 0)
            noCurrent();
        // Called for its error alone, since the walk cannot go back.
        if (r.cursorRows > 1 || r.cursorEnd)
            keyed();
        return;
    }
    if (r.keyset->live() == 0)
        noCurrent();
    // Like the other moves, this silently drops an Edit or AddNew that was not updated.
    r.mode = 0;
    r.buffer.clear();
    r.forward = true;
    r.pos = r.nextLive(0);
    r.fileCheckDue = true;
}

void Recordset::MoveLast()
{
    RecordsetImpl &r = keyed();
    if (r.keyset->live() == 0)
        noCurrent();
    r.mode = 0;
    r.buffer.clear();
    r.forward = false;
    r.pos = r.prevLive(int(r.keyset->keys.size()) - 1);
    r.fileCheckDue = true;
}

void Recordset::MoveNext()
{
    RecordsetImpl &r = impl();
    if (r.forwardOnly) {
        if (r.cursorEnd)
            noCurrent();
        r.cursorStep();
        return;
    }
    if (r.keyset->keys.empty() || r.pos >= int(r.keyset->keys.size()))
        noCurrent();
    r.mode = 0;
    r.buffer.clear();
    r.forward = true;
    // A deleted current row is no obstacle, as the search starts at the next slot. From before the
    // first row, -1 + 1 leads to the first one. Past the last live row, pos becomes the list's
    // size.
    r.pos = r.nextLive(r.pos + 1);
}

void Recordset::MovePrevious()
{
    RecordsetImpl &r = keyed();
    if (r.keyset->keys.empty() || r.pos < 0)
        noCurrent();
    r.mode = 0;
    r.buffer.clear();
    r.forward = false;
    // At Eof pos is the list's size, so from there this lands on the last live row.
    r.pos = r.prevLive(r.pos - 1);
}

int Recordset::AbsolutePosition() const
{
    const RecordsetImpl &r = keyed();
    if (!r.onRecord())
        return -1;
    if (r.keyset->deadCount == 0)
        return r.pos;
    // Dead slots do not count: with slot 1 dead, slot 3 is at position 2.
    int rank = 0;
    for (int i = 0; i < r.pos; ++i)
        rank += r.keyset->dead[i] ? 0 : 1;
    return rank;
}

void Recordset::setAbsolutePosition(int position)
{
    RecordsetImpl &r = keyed();
    if (position < 0 || position >= r.keyset->live())
        vb::raise(err::InvalidArgument, QStringLiteral("Invalid argument."), QStringLiteral("DAO"));
    int p = position;
    if (r.keyset->deadCount) {
        // Goes back from the position to the slot: with slot 1 dead, position 2 counts slots 0, 2
        // and 3 and stops at 3. The range check above makes sure that the loop finds a slot.
        int rank = -1;
        for (p = 0; p < int(r.keyset->keys.size()); ++p)
            if (!r.keyset->dead[p] && ++rank == position)
                break;
    }
    r.mode = 0;
    r.buffer.clear();
    r.pos = p;
    r.fileCheckDue = true;
}

namespace {

// A bookmark is the keyset's family and the row's key, eight bytes each,
// lowest first. Built and read a byte at a time, so that no read ever goes
// through a pointer that might be the empty array's.
constexpr qsizetype kBookmarkSize = 16;

// Family 1 and key 258 give the byte 01 and seven zero bytes, then 02, 01 and six zero bytes. The
// key is shifted as unsigned, so a negative one keeps its bits.
QByteArray makeBookmark(quint64 family, qint64 key)
{
    QByteArray b;
    b.reserve(kBookmarkSize);
    for (int i = 0; i < 8; ++i)
        b.append(char((family >> (8 * i)) & 0xff));
    for (int i = 0; i < 8; ++i)
        b.append(char((quint64(key) >> (8 * i)) & 0xff));
    return b;
}

struct BookmarkParts {
    quint64 family = 0;
    qint64 key = 0;
};

bool readBookmark(const QByteArray &b, BookmarkParts &out)
{
    if (b.size() != kBookmarkSize)
        return false;
    quint64 family = 0, key = 0;
    int i = 0;
    for (const char c : b) {
        // Goes through uchar because char may be signed: 0xff would then widen to all ones and
        // spoil the bytes above it.
        const quint64 byte = quint64(uchar(c));
        if (i < 8)
            family |= byte << (8 * i);
        else
            key |= byte << (8 * (i - 8));
        ++i;
    }
    out.family = family;
    out.key = qint64(key);
    return true;
}

} // namespace

QByteArray Recordset::Bookmark() const
{
    RecordsetImpl &r = keyed();
    r.requireCurrent();
    return makeBookmark(r.keyset->family, r.keyset->keys[r.pos]);
}

void Recordset::setBookmark(const QByteArray &bookmark)
{
    RecordsetImpl &r = keyed();
    BookmarkParts parts;
    // A clone shares the keyset and accepts the bookmark, and so does this recordset after
    // Requery. A recordset made by OpenRecordset has a family of its own and refuses it.
    if (!readBookmark(bookmark, parts) || parts.family != r.keyset->family)
        vb::raise(err::InvalidBookmark, QStringLiteral("Not a valid bookmark."), QStringLiteral("DAO"));
    const int p = r.keyset->find(parts.key);
    if (p < 0 || r.keyset->dead[p])
        deletedRecord();
    r.mode = 0;
    r.buffer.clear();
    r.pos = p;
    r.fileCheckDue = true;
}

QByteArray Recordset::LastModified() const
{
    const RecordsetImpl &r = impl();
    if (!r.hasLastModified)
        noCurrent();
    // Built from the key, because Update does not move to a row it added. Passing this to
    // setBookmark goes there.
    return makeBookmark(r.keyset->family, r.lastModified);
}

void Recordset::FindFirst(const Criterion &c) { keyed().find(c, 0, true); }

void Recordset::FindNext(const Criterion &c)
{
    RecordsetImpl &r = keyed();
    // The current row is left out, so repeated calls go from match to match.
    r.find(c, r.pos + 1, true);
}

void Recordset::FindLast(const Criterion &c)
{
    RecordsetImpl &r = keyed();
    r.find(c, int(r.keyset->keys.size()) - 1, false);
}

void Recordset::FindPrevious(const Criterion &c)
{
    RecordsetImpl &r = keyed();
    r.find(c, std::min(r.pos, int(r.keyset->keys.size())) - 1, false);
}

bool Recordset::NoMatch() const { return impl().noMatch; }

int Recordset::fieldCount() const { return int(impl().columns.size()); }

QStringList Recordset::fieldNames() const
{
    QStringList out;
    for (const auto &c : impl().columns)
        out << c.name;
    return out;
}

FieldValue Recordset::Fields(const QString &name) const
{
    const int i = impl().column(name);
    if (i < 0)
        raiseNotFound(name);
    FieldValue f;
    f.d = d;
    f.m_column = i;
    return f;
}

FieldValue Recordset::Fields(int index) const
{
    if (index < 0 || index >= int(impl().columns.size()))
        raiseNotFound(QString::number(index));
    FieldValue f;
    f.d = d;
    f.m_column = index;
    return f;
}

void Recordset::Edit()
{
    RecordsetImpl &r = impl();
    r.ensureUpdatable();
    // Has currentRow look at the file first, so that an edit does not start from an old copy of
    // the row.
    r.fileCheckDue = true;
    r.currentRow(); // 3021 without a record, 3167 for one deleted meanwhile
    // Set after currentRow has passed, so an Edit that fails there does not change the mode. The
    // key is noted below because Update writes by it and not by the position.
    r.mode = 1;
    r.editKey = r.keyset->keys[r.pos];
    r.buffer.clear();
}

void Recordset::AddNew()
{
    RecordsetImpl &r = impl();
    r.ensureUpdatable();
    // No current row is needed, and the position stays where it is, also after Update.
    r.mode = 2;
    r.buffer.clear();
}

// Matches the buffered values to base fields, converts them all, and only then inserts or updates.
// Mode and buffer are cleared at the very end, so after an error the edit is still open, and the
// caller can correct a value or cancel.
void Recordset::Update()
{
    RecordsetImpl &r = impl();
    r.ensureUpdatable();
    if (r.mode == 0)
        vb::raise(err::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."),
            QStringLiteral("DAO"));
    Connection &c = r.db->c();
    // Each base field once, with the first value assigned to it; the values
    // are converted (and refused) in the fields' order.
    const int fieldCount = int(r.base.fields.size());
    QVarLengthArray<const vb::Variant *, 64> given(fieldCount, nullptr);
    for (auto it = r.buffer.cbegin(); it != r.buffer.cend(); ++it) {
        // Never negative, as write refuses columns without a base field. Two columns of the query
        // can show the same field, which then must be written once.
        const int bf = r.columns[it.key()].baseField;
        if (!given[bf])
            given[bf] = &it.value();
    }
    QVarLengthArray<char, 64> assigned(fieldCount, 0);
    QVarLengthArray<vb::Variant, 16> values;
    for (int bf = 0; bf < fieldCount; ++bf) {
        if (!given[bf])
            continue;
        assigned[bf] = 1;
        values.push_back(toStored(r.base.fields[bf], *given[bf]));
    }
    if (r.mode == 2) {
        RecordsetImpl::WritePlan &plan = r.writePlan(assigned.data(), true);
        // Without an AUTOINCREMENT key the engine gives the rowid itself, one
        // the table never had, so that no recordset's key names a new row.
        const bool givesKey = !r.base.autoIncrementKey;
        const qint64 givenKey = givesKey ? c.nextKey(r.base.name) : 0;
        Stmt st = c.cached(plan.sql, plan.statement);
        int i = 1;
        // The binds follow the order of writePlan: key, assigned values, defaults.
        if (givesKey)
            st.bindInt64(i++, givenKey);
        for (const vb::Variant &v : std::as_const(values))
            st.bind(i++, v);
        for (const vb::Variant &v : plan.defaults)
            st.bind(i++, v);
        st.step();
        // Read right after the insert, before another insert on this connection could replace it.
        qint64 key = sqlite3_last_insert_rowid(c.db());
        if (givesKey)
            c.keepKey(r.base.name, key);
        else
            key = c.keepCounterKey(r.base.name, key);
        // The new key goes to the end of the list, outside the sort order until Requery. The depth
        // lets a rollback take it out again.
        r.keyset->append(key, c.transDepth);
        r.lastModified = key;
    } else {
        // An Edit with nothing assigned writes nothing, but it still ends the edit and sets
        // LastModified.
        if (!values.isEmpty()) {
            RecordsetImpl::WritePlan &plan = r.writePlan(assigned.data(), false);
            Stmt st = c.cached(plan.sql, plan.statement);
            for (int i = 0; i < values.size(); ++i)
                st.bind(i + 1, values[i]);
            st.bindInt64(int(values.size()) + 1, r.editKey);
            const quint64 before = c.localVersion();
            st.step();
            // SQLite counts a matched row even when its values stay the same, so 0 means that the
            // row is gone.
            if (sqlite3_changes(c.db()) == 0)
                deletedRecord();
            r.refreshRow(r.editKey, before);
        }
        r.lastModified = r.editKey;
    }
    r.hasLastModified = true;
    r.mode = 0;
    r.buffer.clear();
}

void Recordset::CancelUpdate()
{
    RecordsetImpl &r = impl();
    if (r.mode == 0)
        vb::raise(err::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."),
            QStringLiteral("DAO"));
    r.mode = 0;
    r.buffer.clear();
}

int Recordset::editMode() const { return impl().mode; }

// Leaves the position on the slot that is now dead: reading there raises until a move or a find
// leads away from it.
void Recordset::Delete()
{
    RecordsetImpl &r = impl();
    r.ensureUpdatable();
    r.requireCurrent();
    r.mode = 0;
    r.buffer.clear();
    Connection &c = r.db->c();
    const qint64 key = r.keyset->keys[r.pos];
    bool gone = false;
    if (r.base.autoIncrementKey) {
        Stmt st = c.cached(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteIdent(r.base.name)));
        st.bindInt64(1, key);
        st.step();
        gone = sqlite3_changes(c.db()) == 0;
    } else {
        // The key is kept as given, so that the table never gives it again.
        c.exec(QStringLiteral("SAVEPOINT pw_delete"));
        // Delete and kept key belong together: the savepoint sees to it that neither stays without
        // the other, whether or not the caller has a transaction open.
        try {
            Stmt st = c.cached(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteIdent(r.base.name)));
            st.bindInt64(1, key);
            st.step();
            // Read before keepKey, since a write of its own could change the count.
            gone = sqlite3_changes(c.db()) == 0;
            st.reset();
            c.keepKey(r.base.name, key);
            c.exec(QStringLiteral("RELEASE pw_delete"));
        } catch (...) {
            // With autocommit on, SQLite has already rolled everything back, and the savepoint is
            // gone with it.
            if (!sqlite3_get_autocommit(c.db())) {
                c.exec(QStringLiteral("ROLLBACK TO pw_delete"));
                c.exec(QStringLiteral("RELEASE pw_delete"));
            }
            throw;
        }
    }
    // The slot is killed even when the table had no such row, so that a row deleted elsewhere is
    // dead here too before the error is raised.
    r.keyset->kill(r.pos, c.transDepth);
    if (gone)
        deletedRecord();
}

void Recordset::Requery()
{
    RecordsetImpl &r = keyed();
    r.mode = 0;
    r.buffer.clear();
    // The family is handed on, so bookmarks outlive the requery. Clones keep the old keyset and do
    // not see the new list.
    r.keyset = buildKeyset(r.db->c(), r.src, r.src.orderClause, r.keyset->family);
    // A page is matched to its keyset by address, and a new keyset could land where a freed one
    // was, so the page is dropped outright.
    r.pageKeyset = nullptr;
    r.noMatch = false;
    r.firstLive();
}

Recordset Recordset::Clone() const
{
    RecordsetImpl &r = keyed();
    auto c = std::make_shared<RecordsetImpl>();
    c->db = r.db;
    c->src = r.src;
    // Shared, not copied: rows added or deleted through one recordset show in the other's list,
    // and bookmarks fit both. Position, edit state and page are separate.
    c->keyset = r.keyset;
    c->columns = r.columns;
    c->columnIndex = r.columnIndex;
    c->base = r.base;
    c->updatable = r.updatable;
    c->rowSql = r.rowSql;
    c->firstLive();
    r.db->recordsets.push_back(c);
    Recordset out;
    out.d = c;
    return out;
}

QString Recordset::Sort() const { return impl().sort; }

// Nothing is reordered yet: the next OpenRecordset uses the text, and checks its field names then.
void Recordset::setSort(const QString &fields) { impl().sort = fields; }

// Opens a new recordset on the live rows this one holds, ordered by Sort. It has its own keyset,
// so later additions and deletions here do not change its list. The forward-only type gives a
// keyed recordset that cannot be updated.
Recordset Recordset::OpenRecordset(int type) const
{
    RecordsetImpl &r = keyed();
    auto c = std::make_shared<RecordsetImpl>();
    c->db = r.db;
    c->src = r.src;
    c->columns = r.columns;
    c->columnIndex = r.columnIndex;
    c->base = r.base;
    c->updatable = type != dbOpenSnapshot && type != dbOpenForwardOnly && !r.db->readOnly;
    c->rowSql = r.rowSql;
    auto ks = std::make_shared<Keyset>();
    ks->family = newFamily();

    QStringList order = orderFromSort(r, r.sort);
    bool descending = false;
    if (!order.isEmpty() && sortsByKeyAlone(r, r.sort, descending)) {
        // The counter key is the rowid: the keys held give the order.
        for (size_t i = 0; i < r.keyset->keys.size(); ++i)
            if (!r.keyset->dead[i])
                ks->keys.push_back(r.keyset->keys[i]);
        sortKeys(ks->keys, descending);
        c->src.orderClause = descending ? QStringLiteral("pw_key DESC") : QStringLiteral("pw_key");
    } else if (order.isEmpty()) {
        // Without a sort the rows keep the order they have here, with added ones last.
        for (size_t i = 0; i < r.keyset->keys.size(); ++i)
            if (!r.keyset->dead[i])
                ks->keys.push_back(r.keyset->keys[i]);
    } else {
        // The database sorts; rows are the ones this recordset holds. Ties
        // keep key order so that the same sort always gives the same rows.
        order << QStringLiteral("pw_key");
        const QString orderText = order.join(QStringLiteral(", "));
        c->src.orderClause = orderText;
        Source sorted = r.src;
        sorted.whereClause.clear();
        std::unordered_set<qint64> members;
        members.reserve(r.keyset->keys.size() * 2);
        for (size_t i = 0; i < r.keyset->keys.size(); ++i)
            if (!r.keyset->dead[i])
                members.insert(r.keyset->keys[i]);
        // With the recordset's own filter when every member still passes it
        // (the usual case), else over the whole base table.
        auto tryWith = [&](const Source &s) {
            // Succeeds when the statement gave as many keys as there are members. With three
            // members, one of them added here and outside the filter, the first try gives 2 keys
            // and the second, without the filter, gives 3. The list is emptied first so that
            // nothing of a short try stays.
            ks->keys.clear();
            Stmt st = r.db->c().cached(s.keysetSql(orderText));
            s.bindParams(st);
            while (st.step()) {
                const qint64 k = st.int64(0);
                if (members.count(k))
                    ks->keys.push_back(k);
            }
            return ks->keys.size() == members.size();
        };
        if (!tryWith(r.src))
            tryWith(sorted);
        // A Requery of the new recordset applies the filter again, even if its keys have just come
        // from the whole table.
        c->src.whereClause = r.src.whereClause;
    }
    ks->dead.assign(ks->keys.size(), 0);
    ks->builtDepth = r.db->c().transDepth;
    c->keyset = ks;
    c->firstLive();
    r.db->recordsets.push_back(c);
    Recordset out;
    out.d = c;
    return out;
}

void Recordset::Close()
{
    if (d) {
        // Marks the shared state, so copies of this handle and its FieldValues raise from now on.
        // Clones have a state of their own and stay open.
        d->open = false;
        d->cursor = Stmt(); // a walk not ended ends its read here
    }
}

} // namespace dao
