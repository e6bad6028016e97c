#pragma once

#include "platform/dao/Handles.h"
#include "platform/runtime/Variant.h"

#include <QString>
#include <QStringList>

namespace dao {

// A field of a table design. Made by TableDef::CreateField, it is a plain
// description until appended; after that its setters change the design.
class Field {
public:
    Field() = default;

    QString Name() const;
    int Type() const;
    int Size() const;
    bool AllowZeroLength() const;
    void setAllowZeroLength(bool allow);
    vb::Variant DefaultValue() const;
    void setDefaultValue(const vb::Variant &value);
    bool Required() const;
    void setRequired(bool required);

private:
    friend class TableDef;
    std::shared_ptr<detail::FieldDefImpl> d;
    detail::FieldDefImpl &impl() const;
};

// A table's design: its fields with their types and sizes.
class TableDef {
public:
    TableDef() = default;

    QString Name() const;
    int fieldCount() const;
    QStringList fieldNames() const;
    // By name, ignoring letter case; 3265 when there is none.
    Field Fields(const QString &name) const;
    Field Fields(int index) const;
    bool hasField(const QString &name) const;

    Field CreateField(const QString &name, int type, int size = 0) const;
    // Adds the field's column to the table; rows already there hold Null in
    // it, rows added later its default value.
    void AppendField(Field &field) const;

private:
    friend class Database;
    std::shared_ptr<detail::DatabaseImpl> m_db;
    QString m_name;
};

} // namespace dao
