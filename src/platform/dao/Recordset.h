#pragma once

#include "platform/dao/Criterion.h"
#include "platform/dao/DaoTypes.h"
#include "platform/dao/Handles.h"
#include "platform/runtime/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dao {

// One field of a recordset's current record.
class FieldValue {
public:
    QString Name() const;
    int Type() const;      // 0 for a computed column
    int Size() const;      // defined size of a text field, else 0
    bool isUpdatable() const;
    vb::Variant Value() const;
    void setValue(const vb::Variant &value) const;

private:
    friend class Recordset;
    std::shared_ptr<detail::RecordsetImpl> d;
    int m_column = -1;
};

// A keyset recordset: the keys of its rows are read when it opens (and at
// Requery); each row's values are read from the database when it is visited,
// so several recordsets see each other's changes. Rows it adds stay in it
// until Requery; rows it deletes leave it at once.
//
// Opened dbOpenForwardOnly it is a read-only walk instead: one statement
// reads the rows in order as MoveNext goes on, holding its read of the file
// until the last row was passed or the recordset closes. RecordCount is the
// number of rows reached so far; MoveFirst is taken only on the first row;
// moving back, positions, bookmarks, finds, clones and Requery are refused
// (3251).
class Recordset {
public:
    Recordset() = default;

    bool isOpen() const;
    bool isUpdatable() const;

    int RecordCount() const;
    bool Bof() const;
    bool Eof() const;
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();

    // 0-based position of the current record among the rows; -1 without one.
    int AbsolutePosition() const;
    void setAbsolutePosition(int position);

    // Valid in this recordset and its clones; refused (3159) elsewhere.
    QByteArray Bookmark() const;
    void setBookmark(const QByteArray &bookmark);
    QByteArray LastModified() const;

    void FindFirst(const Criterion &c);
    void FindNext(const Criterion &c);
    void FindLast(const Criterion &c);
    void FindPrevious(const Criterion &c);
    void FindFirst(const QString &criterion) { FindFirst(Criterion::parse(criterion)); }
    void FindNext(const QString &criterion) { FindNext(Criterion::parse(criterion)); }
    void FindLast(const QString &criterion) { FindLast(Criterion::parse(criterion)); }
    void FindPrevious(const QString &criterion) { FindPrevious(Criterion::parse(criterion)); }
    // After a miss the current record is the one before the search.
    bool NoMatch() const;

    int fieldCount() const;
    QStringList fieldNames() const;
    FieldValue Fields(const QString &name) const; // 3265 when missing
    FieldValue Fields(int index) const;
    vb::Variant value(const QString &name) const { return Fields(name).Value(); }
    void setValue(const QString &name, const vb::Variant &v) const { Fields(name).setValue(v); }

    // Edit and AddNew collect assigned values; Update writes those alone
    // (defaults fill a new row's other fields); CancelUpdate drops them.
    void Edit();
    void AddNew();
    void Update();
    void CancelUpdate();
    int editMode() const; // 0 none, 1 Edit, 2 AddNew
    void Delete();

    void Requery();
    Recordset Clone() const;
    QString Sort() const;
    void setSort(const QString &fields); // "Title" or "Title DESC, ID"
    Recordset OpenRecordset(int type = dbOpenDynaset) const;

    void Close();

private:
    friend class Database;
    friend class QueryDef;
    friend class FieldValue;
    std::shared_ptr<detail::RecordsetImpl> d;
    detail::RecordsetImpl &impl() const;
    detail::RecordsetImpl &keyed() const; // impl(), refused when forward-only
};

} // namespace dao
