/*
 * Opens databases and recordsets, finds records by a criterion and adds a missing field to a
 * table, running the engine calls as numbered steps of a core::Trap. An error in a step goes to
 * the trap and does not reach the caller, who sees an empty optional or false instead. A typical
 * path is OpenDB, then OpenTable on its result, then Search on the recordset, with text values put
 * into the criterion through quoteText.
 */
#include "core/clsDAO.h"

#include "core/Trap.h"
#include "core/modPairweave.h"

namespace {
const QString kModule = QStringLiteral("clsDAO");
}

// The text say "hi" becomes "say ""hi""", and an empty text becomes a pair of quotes.
QString clsDAO::quoteText(const QString &value)
{
    return u'"' + QString(value).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString clsDAO::connectString()
{
    return QStringLiteral(";pwd=") + gSettings.DatabasePassword;
}

std::optional<dao::Database> clsDAO::OpenDB(const QString &path)
{
    std::optional<dao::Database> db;
    core::Trap trap(kModule, QStringLiteral("OpenDB"));
    trap(1, [&] { db = gWorkspace.OpenDatabase(path, false, false, connectString()); });
    // Still empty when the open failed, so callers must test the result before using it.
    return db;
}

std::optional<dao::Recordset> clsDAO::OpenTable(const dao::Database &db, const QString &name)
{
    std::optional<dao::Recordset> rs;
    core::Trap trap(kModule, QStringLiteral("OpenTable"));
    trap(1, [&] { rs = db.OpenRecordset(name, dao::dbOpenDynaset); });
    return rs;
}

// Turns the text into a parsed criterion and hands it to the other overload. An empty text, or one
// that does not parse, gives false before the recordset is touched.
bool clsDAO::Search(dao::Recordset &rs, const QString &criterion, bool bReturnToRecord)
{
    if (criterion.isEmpty())
        return false;
    std::optional<dao::Criterion> parsed;
    core::Trap trap(kModule, QStringLiteral("Search"));
    trap(1, [&] { parsed = dao::Criterion::parse(criterion); });
    if (!parsed)
        return false;
    return Search(rs, *parsed, bReturnToRecord);
}

bool clsDAO::Search(dao::Recordset &rs, const dao::Criterion &criterion, bool bReturnToRecord)
{
    if (criterion.field.isEmpty())
        return false;
    bool found = false;
    bool empty = false;
    QByteArray mark;
    core::Trap trap(kModule, QStringLiteral("Search"));
    // Leaves early on an empty recordset, because the moves and bookmarks below need a record.
    trap(2, [&] { empty = rs.RecordCount() == 0 || (rs.Bof() && rs.Eof()); });
    if (trap.leaving() || empty)
        return false;
    // A bookmark exists only while a record is current. Standing before the first or after the
    // last record leaves mark empty, and step 5 then has no place to go back to.
    trap(3, [&] {
        if (!rs.Bof() && !rs.Eof())
            mark = rs.Bookmark();
    });
    trap(4, [&] {
        rs.MoveLast();
        rs.FindFirst(criterion);
    });
    if (trap.leaving())
        return false;
    // A failed search goes back to the marked record even without bReturnToRecord. A successful
    // one stays on the match unless the caller asked to return.
    trap(5, [&] {
        found = !rs.NoMatch();
        if (!mark.isEmpty() && (!found || bReturnToRecord))
            rs.setBookmark(mark);
    });
    if (trap.leaving())
        return false;
    return found;
}

bool clsDAO::AddField(const dao::Database &db, const QString &tblName, const QString &FldName, int FldType,
                      qint16 FldLength, const QVariant &DefaultValue)
{
    core::Trap trap(kModule, QStringLiteral("AddField"));
    dao::TableDef td;
    bool present = false;
    trap(1, [&] { td = db.TableDefs(tblName); });
    if (trap.leaving())
        return false;
    // Field names compare without regard to letter case, as the engine
    // itself treats them.
    trap(2, [&] { present = td.hasField(FldName); });
    // A field that is already there is left as it is, whatever its type or length, and the method
    // still returns true.
    if (!present) {
        dao::Field f;
        trap(3, [&] {
            // FldLength counts for text fields only; for other types it is ignored.
            f = FldType == dao::dbText ? td.CreateField(FldName, FldType, FldLength) : td.CreateField(FldName, FldType);
            td.AppendField(f);
            if (FldType == dao::dbText)
                f.setAllowZeroLength(true);
        });
        trap(4, [&] {
            if (DefaultValue.isValid())
                f.setDefaultValue(DefaultValue);
        });
    }
    return !trap.leaving();
}
