#pragma once

#include "core/clsDAO.h"
#include "platform/dao/Dao.h"
#include "platform/runtime/Variant.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace vb {
class ComboBox;
}

// The store of e-mail templates (tblMailMessages) as the site sheet and the
// template editor see it: a window of templates (all of them, or those of
// one message type) through the object's own recordset, a current row in
// that window, and public fields holding one template for showing and
// editing. Loading copies the current row into the fields; Update writes
// the fields into the current row or a new one, as EditMode says.
class clsMailTemplate {
public:
    // Opens qryMailMessages on gDB with the window of every template. The
    // main database must be open; a failure is reported and leaves an
    // object whose operations report their own errors and return false.
    clsMailTemplate();
    ~clsMailTemplate();
    clsMailTemplate(const clsMailTemplate &) = delete;
    clsMailTemplate &operator=(const clsMailTemplate &) = delete;

    // Deletes the current row; the row before it (or the new first row)
    // becomes current, an emptied window clears the fields.
    bool Delete();
    // Prepares a new template: empty fields, EditMode "New".
    void NewRecord();
    // Makes the first row of that name (letter case ignored) current. With
    // KeepRecordPos the row loaded last becomes current again afterwards,
    // found or not. The fields never change.
    bool FindMessage(const QString &sName, bool KeepRecordPos = false);
    // Loads the template with that key from the current window; false (and
    // nothing changed) for a null or empty key or one the window lacks.
    bool GetMessage(const vb::Variant &vData);
    // Sets the window to the templates of type iID (all for 0 or less).
    bool BuildNewQuery(qint16 iID);
    // Sets the window as BuildNewQuery does and appends each template's
    // name to the box, its MessageID as the item's data.
    bool LoadMessageNames(vb::ComboBox &combo, qint16 iID);
    // Writes the fields into the current row, or a new one for EditMode
    // "New" or "Copy"; the saved row becomes current and MessageID its key.
    bool Update();

    // The window's bounds for a type number (both exclusive).
    static std::pair<qint16, qint16> windowFor(qint16 iID);

    qint32 MessageID = 0;
    qint16 TemplateType = 0;
    QString Template;
    QString Subject;
    QString Body;
    QString AttachedFile;
    // nullopt: nothing loaded yet; a null Variant after ClearFields; an
    // empty text for a row without a date; else the date and time.
    std::optional<vb::Variant> LastModified;
    QString EditMode;
    bool Dirty = false;
    dao::Recordset rsData;

private:
    void ClearFields();
    // Gives the query the window's parameters and opens rsData anew.
    void setWindow(qint16 iID);

    dao::QueryDef qdfMailMessages;
    // The row GetMessage loaded last, and the window it was loaded in.
    QByteArray LoadedPosition;
    int m_loadedWindow = -1;
    int m_window = 0;
    clsDAO objDAO;
};
