/*
 * Reads and changes the table designs kept in the database file. A TableDef holds a database
 * handle and a table name and looks the design up again on each call, while a Field holds a copy
 * of one field's design, shared by all copies of that Field. Whether the shared data has its db
 * set decides what a setter does: without it the change stays in memory, with it the change is
 * also written to pw_fields. A new field goes through CreateField, any setters and then
 * AppendField, which adds the column and attaches the field.
 */
#include "platform/dao/TableDef.h"

#include "platform/dao/Impl.h"
#include "platform/runtime/VbError.h"

namespace dao {

using namespace detail;

namespace {

// A text field of size 50 gives TEXT(50) COLLATE NOCASE, and one of size 0 falls back to 255. An
// unsupported type raises, which in AppendField happens inside the savepoint and so undoes it.
QString declaredType(const FieldDesign &f)
{
    switch (f.type) {
    case dbText:
        return QStringLiteral("TEXT(%1) COLLATE NOCASE").arg(f.size > 0 ? f.size : 255);
    case dbMemo:
        return QStringLiteral("LONGTEXT COLLATE NOCASE");
    case dbInteger:
        return QStringLiteral("SMALLINT");
    case dbLong:
        return QStringLiteral("INTEGER");
    case dbByte:
        return QStringLiteral("TINYINT");
    case dbBoolean:
        return QStringLiteral("BOOLEAN");
    case dbDate:
        return QStringLiteral("DATETEXT");
    // These three share one column type; only the type number in pw_fields still tells them apart.
    case dbSingle:
    case dbDouble:
    case dbCurrency:
        return QStringLiteral("DOUBLE");
    default:
        vb::raise(err::InvalidArgument, QStringLiteral("Field type %1 is not supported.").arg(f.type),
            QStringLiteral("DAO"));
    }
}

void writeDesign(FieldDefImpl &fi)
{
    Connection &c = fi.db->c();
    Stmt st = c.prepare(QStringLiteral(
        "UPDATE pw_fields SET allow_zero = ?, required = ?, default_value = ? WHERE tbl = ? AND fld = ?"));
    st.bind(1, fi.f.allowZeroLength ? 1 : 0);
    st.bind(2, fi.f.required ? 1 : 0);
    st.bind(3, fi.f.defaultValue);
    st.bind(4, fi.table);
    st.bind(5, fi.f.name);
    st.step();
    // Drops the cached designs so the next lookup reads the changed row. References from designOf
    // must not be kept across this.
    c.forgetDesigns();
}

} // namespace

FieldDefImpl &Field::impl() const
{
    if (!d)
        raiseNotSet();
    // A field not yet appended has no database and skips this check.
    if (d->db && !d->db->conn->isOpen())
        raiseInvalid();
    return *d;
}

QString Field::Name() const { return impl().f.name; }
int Field::Type() const { return impl().f.type; }
int Field::Size() const { return impl().f.size; }
bool Field::AllowZeroLength() const { return impl().f.allowZeroLength; }
vb::Variant Field::DefaultValue() const { return impl().f.defaultValue; }
bool Field::Required() const { return impl().f.required; }

void Field::setAllowZeroLength(bool allow)
{
    impl().f.allowZeroLength = allow;
    if (d->db)
        writeDesign(*d);
}

void Field::setDefaultValue(const vb::Variant &value)
{
    FieldDefImpl &fi = impl();
    // Jet keeps a default as expression text; a quoted text is its content.
    vb::Variant v = value;
    if (v.typeId() == QMetaType::QString) {
        QString s = v.toString();
        // The text "say ""hi""" is kept as say "hi", and two quotes alone become an empty text.
        // The length test leaves a single quote character as it is.
        if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
            v = s.mid(1, s.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    }
    // Tests the value against the field's type alone, with size 0, empty text allowed and Null not
    // refused. The converted result is dropped; v itself is kept. Null means no default and needs
    // no test.
    if (!vb::IsNull(v))
        toStored(FieldDesign{fi.f.name, fi.f.type, 0, true, false, false, {}}, v); // refuses what cannot be stored
    fi.f.defaultValue = v;
    if (fi.db)
        writeDesign(fi);
}

void Field::setRequired(bool required)
{
    impl().f.required = required;
    if (d->db)
        writeDesign(*d);
}

// ---- TableDef -------------------------------------------------------------

static const TableDesign &designOf(const std::shared_ptr<DatabaseImpl> &db, const QString &name)
{
    if (!db)
        raiseNotSet();
    if (!db->conn->isOpen())
        raiseInvalid();
    // The design belongs to the connection's cache, so callers use the reference before anything
    // calls forgetDesigns.
    const TableDesign *t = db->c().tableDesign(name);
    if (!t)
        raiseNotFound(name);
    return *t;
}

QString TableDef::Name() const { return designOf(m_db, m_name).name; }
int TableDef::fieldCount() const { return int(designOf(m_db, m_name).fields.size()); }

QStringList TableDef::fieldNames() const
{
    QStringList out;
    for (const auto &f : designOf(m_db, m_name).fields)
        out << f.name;
    return out;
}

bool TableDef::hasField(const QString &name) const { return designOf(m_db, m_name).indexOf(name) >= 0; }

Field TableDef::Fields(const QString &name) const
{
    const TableDesign &t = designOf(m_db, m_name);
    const int i = t.indexOf(name);
    if (i < 0)
        raiseNotFound(name);
    return Fields(i);
}

Field TableDef::Fields(int index) const
{
    const TableDesign &t = designOf(m_db, m_name);
    if (index < 0 || index >= t.fields.size())
        raiseNotFound(QString::number(index));
    Field f;
    f.d = std::make_shared<FieldDefImpl>();
    f.d->db = m_db;
    // Takes the design's own spelling, since m_name may differ in letter case and writeDesign
    // looks the row up by this text.
    f.d->table = t.name;
    f.d->f = t.fields[index];
    return f;
}

Field TableDef::CreateField(const QString &name, int type, int size) const
{
    // Called only for its checks: the handle is set, the database open and the table known.
    designOf(m_db, m_name);
    Field f;
    f.d = std::make_shared<FieldDefImpl>();
    f.d->table = m_name;
    f.d->f.name = name;
    f.d->f.type = type;
    // Text with size 0 gets 50 and with 80 keeps 80; every other type gets 0, whatever was passed.
    f.d->f.size = type == dbText ? (size > 0 ? size : 50) : 0;
    // Jet's own default for a new field: empty texts are refused.
    f.d->f.allowZeroLength = false;
    return f;
}

void TableDef::AppendField(Field &field) const
{
    const TableDesign &t = designOf(m_db, m_name);
    FieldDefImpl &fi = field.impl();
    // A set db marks a field that already belongs to a table, so one Field cannot be appended
    // twice.
    if (fi.db)
        vb::raise(err::InvalidOperation, QStringLiteral("The field '%1' is already part of a table.").arg(fi.f.name),
            QStringLiteral("DAO"));
    if (fi.f.name.trimmed().isEmpty())
        vb::raise(err::InvalidArgument, QStringLiteral("A field needs a name."), QStringLiteral("DAO"));
    if (t.indexOf(fi.f.name) >= 0)
        vb::raise(3191, QStringLiteral("Cannot define field '%1' more than once.").arg(fi.f.name), QStringLiteral("DAO"));
    Connection &c = m_db->c();
    // Copied because t refers to the cache, which is emptied before the name is last used.
    const QString table = t.name;
    const int ord = int(t.fields.size());
    // Keeps the new column and its pw_fields row together: both stay or neither does. A savepoint
    // also works inside an open transaction, where BEGIN would fail.
    c.exec(QStringLiteral("SAVEPOINT pw_append"));
    try {
        c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                   .arg(quoteIdent(table), quoteIdent(fi.f.name), declaredType(fi.f)));
        Stmt ins = c.prepare(QStringLiteral(
            "INSERT INTO pw_fields (tbl, fld, ord, type, size, allow_zero, required, auto_increment, default_value) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)"));
        ins.bind(1, table);
        ins.bind(2, fi.f.name);
        ins.bind(3, ord);
        ins.bind(4, fi.f.type);
        ins.bind(5, fi.f.size);
        ins.bind(6, fi.f.allowZeroLength ? 1 : 0);
        ins.bind(7, fi.f.required ? 1 : 0);
        ins.bind(8, fi.f.defaultValue);
        ins.step();
        c.exec(QStringLiteral("RELEASE pw_append"));
    } catch (...) {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow.
        c.exec(QStringLiteral("ROLLBACK TO pw_append"));
        c.exec(QStringLiteral("RELEASE pw_append"));
        c.forgetDesigns();
        throw;
    }
    c.forgetDesigns();
    // Attached only after success, so a field whose append failed can be tried again.
    fi.db = m_db;
    fi.table = table;
}

} // namespace dao
