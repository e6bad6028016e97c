#pragma once

#include "platform/dao/DaoTypes.h"
#include "platform/dao/Handles.h"
#include "platform/runtime/Variant.h"

#include <QString>
#include <QStringList>

namespace dao {

// One named parameter of a stored query.
class Parameter {
public:
    QString Name() const;
    int Type() const;
    vb::Variant Value() const;
    // Converted to the parameter's type at once (3421 or 3349 when it cannot be).
    void setValue(const vb::Variant &value) const;

private:
    friend class QueryDef;
    std::shared_ptr<detail::QueryDefImpl> d;
    int m_index = -1;
};

// A stored query of the database with its parameter values.
class QueryDef {
public:
    QueryDef() = default;

    QString Name() const;
    QString SQL() const;
    bool isSelect() const;
    QStringList parameterNames() const;
    Parameter Parameters(const QString &name) const; // 3265 when missing

    // Action queries only (3065 for a select query).
    void Execute() const;
    int RecordsAffected() const;

    // Select queries only: a keyset recordset for the present parameter values.
    Recordset OpenRecordset(int type = dbOpenDynaset) const;
    // The same rows sorted by sort ("Title", "Title DESC, ID"), as Sort and
    // OpenRecordset on the opened rows would give them, in one opening.
    Recordset OpenRecordset(int type, const QString &sort) const;

    void Close();

private:
    friend class Database;
    std::shared_ptr<detail::QueryDefImpl> d;
    detail::QueryDefImpl &impl() const;
};

} // namespace dao
