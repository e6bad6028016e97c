/*
 * Keeps a query recordset of mail templates open and copies single rows between it and the public
 * fields. The type window is set first, by the constructor, BuildNewQuery or LoadMessageNames;
 * GetMessage then finds a row and fills the fields, and Update writes them back to the current row
 * or a new one. FindMessage and Delete move the same current row, so the order of calls decides
 * which row a later save touches. Errors are trapped in each operation and come back as false.
 */
#include "records/clsMailTemplate.h"

#include "core/Trap.h"
#include "core/modPairweave.h"
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/VbError.h"

#include <QDateTime>

namespace {
const QString kModule = QStringLiteral("clsMailTemplate");

QString textOf(const dao::Recordset &rs, const QString &field)
{
    return vb::NzText(rs.value(field));
}

// Edit and Delete need a row to act on. The open test comes first so that the other properties are
// read only from an open recordset.
bool hasCurrentRow(const dao::Recordset &rs)
{
    return rs.isOpen() && rs.RecordCount() > 0 && !rs.Bof() && !rs.Eof();
}
} // namespace

clsMailTemplate::clsMailTemplate()
{
    core::Trap trap(kModule, QStringLiteral("Class_Initialize"));
    trap(1, [&] { qdfMailMessages = gDB.QueryDefs(QStringLiteral("qryMailMessages")); });
    trap(2, [&] { setWindow(0); });
}

clsMailTemplate::~clsMailTemplate()
{
    // The recordset goes before the query it was opened from, each under its own guard, so that a
    // failure in the first close does not skip the second.
    core::ignoreErrors([&] {
        if (rsData.isOpen())
            rsData.Close();
    });
    core::ignoreErrors([&] { qdfMailMessages.Close(); });
}

// The bounds are exclusive: type 3 gives 2 and 4, leaving only 3 between them, while 0 or a
// negative number gives 0 and 999.
std::pair<qint16, qint16> clsMailTemplate::windowFor(qint16 iID)
{
    if (iID > 0)
        return {qint16(iID - 1), qint16(iID + 1)};
    return {0, 999};
}

void clsMailTemplate::setWindow(qint16 iID)
{
    const auto [low, high] = windowFor(iID);
    qdfMailMessages.Parameters(QStringLiteral("IDLow")).setValue(low);
    qdfMailMessages.Parameters(QStringLiteral("IDHigh")).setValue(high);
    // Opened into a local first: if this throws, rsData and the window number stay as they were.
    dao::Recordset fresh = qdfMailMessages.OpenRecordset(dao::dbOpenDynaset);
    if (rsData.isOpen())
        core::ignoreErrors([&] { rsData.Close(); });
    rsData = fresh;
    // A bookmark of the old recordset means nothing in the new one.
    ++m_window;
}

// MessageID, TemplateType and the remembered bookmark are left alone.
void clsMailTemplate::ClearFields()
{
    core::ignoreErrors([&] {
        EditMode.clear();
        Template.clear();
        Subject.clear();
        Body.clear();
        AttachedFile.clear();
        LastModified = vb::Null();
    });
}

void clsMailTemplate::NewRecord()
{
    core::ignoreErrors([&] {
        ClearFields();
        // Must follow ClearFields, which empties EditMode.
        EditMode = QStringLiteral("New");
        Dirty = false;
    });
}

bool clsMailTemplate::BuildNewQuery(qint16 iID)
{
    core::Trap trap(kModule, QStringLiteral("BuildNewQuery"));
    trap(1, [&] { setWindow(iID); });
    return !trap.leaving();
}

bool clsMailTemplate::LoadMessageNames(vb::ComboBox &combo, qint16 iID)
{
    core::Trap trap(kModule, QStringLiteral("LoadMessageNames"));
    trap(1, [&] { setWindow(iID); });
    trap(2, [&] {
        // An empty window is no failure: the box gets no items and the result is true. MoveLast
        // needs at least one row.
        if (rsData.RecordCount() == 0)
            return;
        rsData.MoveLast();
        rsData.MoveFirst();
        // The loop ends past the last row, so a row must be found again before Update can edit or
        // Delete can remove one.
        while (!rsData.Eof()) {
            combo.AddItem(textOf(rsData, QStringLiteral("Template")));
            combo.setItemData(combo.NewIndex(), vb::CLng(rsData.value(QStringLiteral("MessageID"))));
            rsData.MoveNext();
        }
    });
    return !trap.leaving();
}

bool clsMailTemplate::GetMessage(const vb::Variant &vData)
{
    // Turned away before the trap, so a missing key is a plain false and never reaches CLng.
    if (vb::IsNull(vData) || vData.toString().isEmpty())
        return false;
    core::Trap trap(kModule, QStringLiteral("GetMessage"));
    bool found = false;
    trap(1, [&] {
        if (!rsData.isOpen())
            vb::raise(vb::err::ObjectNotSet);
        found = objDAO.Search(rsData, dao::Criterion::equals(QStringLiteral("MessageID"), vb::CLng(vData)));
    });
    if (trap.leaving() || !found)
        return false;
    trap(2, [&] {
        // This also empties EditMode, so an Update after loading edits this row instead of adding
        // one.
        ClearFields();
        MessageID = vb::CLng(rsData.value(QStringLiteral("MessageID")));
        TemplateType = vb::CInt(rsData.value(QStringLiteral("Type")));
        Template = textOf(rsData, QStringLiteral("Template"));
        Subject = textOf(rsData, QStringLiteral("Subject"));
        Body = textOf(rsData, QStringLiteral("Body"));
        AttachedFile = textOf(rsData, QStringLiteral("AttachedFile"));
        const vb::Variant when = rsData.value(QStringLiteral("LastModified"));
        LastModified = vb::IsNull(when) ? vb::Variant(QString()) : when;
        LoadedPosition = rsData.Bookmark();
        m_loadedWindow = m_window;
        Dirty = false;
    });
    return !trap.leaving();
}

bool clsMailTemplate::FindMessage(const QString &sName, bool KeepRecordPos)
{
    core::Trap trap(kModule, QStringLiteral("FindMessage"));
    bool found = false;
    trap(1, [&] {
        if (!rsData.isOpen())
            vb::raise(vb::err::ObjectNotSet);
        // The name travels as a value: no character of it can change what
        // the search tests.
        found = objDAO.Search(rsData, dao::Criterion::equals(QStringLiteral("Template"), sName));
    });
    if (trap.leaving())
        return false;
    trap(2, [&] {
        // A bookmark taken in window 1 is not used once the window number is 2. Failure to go back
        // is ignored and leaves the search result as it was.
        if (KeepRecordPos && !LoadedPosition.isEmpty() && m_loadedWindow == m_window)
            core::ignoreErrors([&] { rsData.setBookmark(LoadedPosition); });
    });
    return found && !trap.leaving();
}

bool clsMailTemplate::Update()
{
    core::Trap trap(kModule, QStringLiteral("Update"));
    const bool adding = EditMode == QLatin1String("New") || EditMode == QLatin1String("Copy");
    bool begun = false;
    trap(1, [&] {
        if (!rsData.isOpen())
            vb::raise(vb::err::ObjectNotSet);
        if (adding) {
            rsData.AddNew();
        } else {
            if (!hasCurrentRow(rsData))
                vb::raise(vb::err::NoCurrentRecord);
            rsData.Edit();
        }
        // Set only once AddNew or Edit has succeeded; the cleanup below relies on it.
        begun = true;
    });
    trap(2, [&] {
        rsData.setValue(QStringLiteral("Type"), TemplateType);
        const int nameSize = rsData.Fields(QStringLiteral("Template")).Size();
        const int subjectSize = rsData.Fields(QStringLiteral("Subject")).Size();
        // Text is cut to the column's size: with size 50, a name of 60 characters is stored as its
        // first 50. A size of 0 means no cut.
        rsData.setValue(QStringLiteral("Template"), nameSize > 0 ? Template.left(nameSize) : Template);
        rsData.setValue(QStringLiteral("Subject"), subjectSize > 0 ? Subject.left(subjectSize) : Subject);
        rsData.setValue(QStringLiteral("Body"), Body);
        rsData.setValue(QStringLiteral("AttachedFile"), AttachedFile);
        rsData.setValue(QStringLiteral("LastModified"), QDateTime::currentDateTime());
    });
    trap(3, [&] {
        rsData.Update();
        // After AddNew, DAO does not make the added row current by itself. This LastModified is
        // the recordset's bookmark of the saved row, not the date field, and step 4 reads the key
        // from that row.
        rsData.setBookmark(rsData.LastModified());
    });
    trap(4, [&] {
        MessageID = vb::CLng(rsData.value(QStringLiteral("MessageID")));
        // The template is stored now: it has the date just written.
        LastModified = rsData.value(QStringLiteral("LastModified"));
    });
    if (trap.leaving()) {
        if (begun)
            core::ignoreErrors([&] {
                if (rsData.editMode() != 0)
                    rsData.CancelUpdate();
            });
        return false;
    }
    Dirty = false;
    // A second Update then edits the saved row rather than adding another.
    EditMode.clear();
    return true;
}

bool clsMailTemplate::Delete()
{
    core::Trap trap(kModule, QStringLiteral("Delete"));
    int position = -1;
    trap(1, [&] {
        if (!rsData.isOpen())
            vb::raise(vb::err::ObjectNotSet);
        if (!hasCurrentRow(rsData))
            vb::raise(vb::err::NoCurrentRecord);
        // Read before the delete, while the row still has a position.
        position = rsData.AbsolutePosition();
        rsData.Delete();
    });
    if (trap.leaving())
        return false;
    trap(2, [&] {
        if (rsData.RecordCount() > 0) {
            // Positions count from 0. Deleting position 3 of 5 rows leaves 4 and selects min(2, 3)
            // = 2, the row before; deleting position 0 selects the new first row.
            if (position <= 0)
                rsData.MoveFirst();
            else
                rsData.setAbsolutePosition(qMin(position - 1, rsData.RecordCount() - 1));
        } else {
            ClearFields();
        }
    });
    if (trap.leaving())
        return false;
    Dirty = false;
    return true;
}
