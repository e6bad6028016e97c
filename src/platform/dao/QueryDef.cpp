#include "platform/dao/QueryDef.h"

#include "platform/dao/Impl.h"
#include "platform/dao/Recordset.h"
#include "platform/runtime/VbError.h"

#include <sqlite3.h>

namespace dao {

using namespace detail;

void QueryDefImpl::ensureOpen() const
{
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
            Parameter p;
            p.d = d;
            p.m_index = i;
            return p;
        }
    }
    raiseNotFound(name);
}

void QueryDef::Execute() const
{
    QueryDefImpl &q = impl();
    if (q.design.isSelect())
        vb::raise(err::CannotExecuteSelect, QStringLiteral("Cannot execute a select query."), QStringLiteral("DAO"));
    if (q.db->readOnly)
        vb::raise(err::CannotUpdateReadOnly, QStringLiteral("Cannot update. Database or object is read-only."),
            QStringLiteral("DAO"));
    Connection &c = q.db->c();
    Stmt st = c.cached(q.design.actionSql);
    for (int i = 0; i < q.design.params.size(); ++i)
        st.bind(q.design.params[i].name, q.values[i]);
    st.step();
    q.recordsAffected = sqlite3_changes(c.db());
    c.bumpVersion();
}

int QueryDef::RecordsAffected() const { return impl().recordsAffected; }

Recordset QueryDef::OpenRecordset(int type) const
{
    QueryDefImpl &q = impl();
    if (!q.design.isSelect())
        vb::raise(err::InvalidOperation, QStringLiteral("'%1' is an action query.").arg(q.design.name),
            QStringLiteral("DAO"));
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
    rs.d = openRecordset(q.db, std::move(src), type);
    return rs;
}

void QueryDef::Close()
{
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
    FieldDesign f;
    f.name = p.name;
    f.type = p.type;
    d->values[m_index] = toStored(f, value);
}

} // namespace dao
