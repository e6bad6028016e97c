#pragma once

#include "platform/dao/Dao.h"

#include <QString>
#include <QVariant>
#include <optional>

// The small data-access class: opens the password-protected databases,
// their tables and stored queries, finds records and adds a missing field.
// It keeps no state between calls; every user makes its own.
class clsDAO {
public:
    // Opens a database file in gWorkspace with the database password.
    std::optional<dao::Database> OpenDB(const QString &path);
    // A table, or a stored query without parameters, as an updatable dynaset.
    std::optional<dao::Recordset> OpenTable(const dao::Database &db, const QString &name);
    // Finds the first record matching the criterion (see quoteText for
    // putting a text value into one). With bReturnToRecord the recordset goes
    // back to the record it stood on.
    bool Search(dao::Recordset &rs, const QString &criterion, bool bReturnToRecord = false);
    bool Search(dao::Recordset &rs, const dao::Criterion &criterion, bool bReturnToRecord = false);
    // Adds a field to a table when the table has none of that name.
    bool AddField(const dao::Database &db, const QString &tblName, const QString &FldName, int FldType,
                  qint16 FldLength, const QVariant &DefaultValue = QVariant());

    // A text as a quoted literal of a criterion, inner double quotes doubled,
    // so that no value can change the expression.
    static QString quoteText(const QString &value);
    // The connect string of every open: ";pwd=" and the database password.
    static QString connectString();
};
