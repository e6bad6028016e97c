/*
 * Writes and reads table rows directly through gDB, so a test can prepare records and check what
 * was stored without going through a sheet. Each helper that touches a table opens its own
 * recordset and closes it at the end, so gDB must already be open, as openFreshDatabase leaves it.
 * The IDs returned for templates and categories serve as keys for later lookups.
 */
#pragma once

// Rows the real sheets' tests start from: complete sites, templates of
// several types, categories, links with every queue state.

#include "RecordsFixture.h"

#include "core/modPairweave.h"
#include "platform/dao/Dao.h"

#include <QMap>

namespace sheetfix {

// The caller must have started AddNew or Edit on rs, and must call Update afterwards to store the
// values.
inline void setValues(dao::Recordset &rs, const QMap<QString, QVariant> &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        rs.setValue(it.key(), it.value());
}

// A site that passes every check of the site sheet, changed by extra.
inline void addFullSite(const QString &site, const QMap<QString, QVariant> &extra = {})
{
    dao::Recordset s = gDB.OpenRecordset(QStringLiteral("tblSites"));
    s.AddNew();
    QMap<QString, QVariant> v{{"SiteID", site}, {"SiteName", site + " title"}, {"HomePage", "http://my.example/"},
        {"LinkPage", "http://my.example/links.htm"}, {"Email", "me@my.example"}, {"HostName", "mail.my.example"},
        {"MailPort", 25}, {"HTTPPort", 80}, {"TestForMyLinkAtRecipSite", true}, {"TestForRecipLinkAtMySite", true},
        {"TestForMyImageAtRecipSite", false}, {"TestForRecipImageAtMySite", false}};
    // Inserting replaces a key that is already there, so extra can override a default as well as
    // add a field: MailPort given as 0 replaces 25.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        v.insert(it.key(), it.value());
    setValues(s, v);
    s.Update();
    s.Close();
}

inline qint32 addTemplate(int type, const QString &name)
{
    dao::Recordset t = gDB.OpenRecordset(QStringLiteral("tblMailMessages"));
    t.AddNew();
    t.setValue(QStringLiteral("Type"), type);
    t.setValue(QStringLiteral("Template"), name);
    t.setValue(QStringLiteral("Subject"), name + QStringLiteral(" subject"));
    t.setValue(QStringLiteral("Body"), QStringLiteral("Body of ") + name);
    t.Update();
    // In DAO, Update does not make the added row current, so this moves to it before the ID is
    // read.
    t.setBookmark(t.LastModified());
    const qint32 id = t.value(QStringLiteral("MessageID")).toInt();
    t.Close();
    return id;
}

inline void deleteTemplate(qint32 id)
{
    dao::Recordset t = gDB.OpenRecordset(QStringLiteral("tblMailMessages"));
    t.FindFirst(dao::Criterion::equals(QStringLiteral("MessageID"), id));
    // An unknown ID leaves the table as it was.
    if (!t.NoMatch())
        t.Delete();
    t.Close();
}

// One field of the row of a table whose key field has a value.
inline QVariant field(const QString &table, const QString &key, const QVariant &value, const QString &name)
{
    dao::Recordset rs = gDB.OpenRecordset(table);
    rs.FindFirst(dao::Criterion::equals(key, value));
    // The marker text tells an absent row apart from a field that is empty or Null.
    const QVariant v = rs.NoMatch() ? QVariant(QStringLiteral("<missing>")) : rs.value(name);
    rs.Close();
    return v;
}

// The row must exist, as the search result goes straight to Edit.
inline void setField(const QString &table, const QString &key, const QVariant &value, const QString &name,
    const QVariant &v)
{
    dao::Recordset rs = gDB.OpenRecordset(table);
    rs.FindFirst(dao::Criterion::equals(key, value));
    rs.Edit();
    rs.setValue(name, v);
    rs.Update();
    rs.Close();
}

inline qint32 addCategory(const QString &site, const QString &name)
{
    dao::Recordset c = gDB.OpenRecordset(QStringLiteral("tblCategory"));
    c.AddNew();
    c.setValue(QStringLiteral("SiteID"), site);
    c.setValue(QStringLiteral("Category"), name);
    c.Update();
    // Moves to the added row, so the ID read next belongs to it.
    c.setBookmark(c.LastModified());
    const qint32 id = c.value(QStringLiteral("ID")).toInt();
    c.Close();
    return id;
}

// The message types and status names as the program loads them.
inline void loadNames()
{
    LoadMessageTypes();
    InitStatusNames();
}

} // namespace sheetfix
