#pragma once

// A fresh copy of the prepared main database per test, opened as the
// program opens it, and a small builder of sites and links.

#include "core/clsDAO.h"
#include "core/modPairweave.h"
#include "platform/dao/Dao.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace recfix {

// Copies the build's prepared database into a scratch folder and opens it
// in gWorkspace as gDB with the default password.
inline bool openFreshDatabase()
{
    testsupport::freshHome();
    gSettings.DatabasePassword = QStringLiteral("VazoZoda");
    const QString dir = testsupport::freshDir(QStringLiteral("db"));
    const QString path = QDir(dir).filePath(QStringLiteral("Tandrel.mdb"));
    if (!QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Data/Tandrel.mdb")), path))
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    gWorkspace = dao::DBEngine::CreateWorkspace();
    clsDAO dao;
    auto db = dao.OpenDB(path);
    if (!db)
        return false;
    gDB = *db;
    return true;
}

inline void closeDatabase()
{
    gDB.Close();
    gWorkspace.Close();
    gDB = dao::Database();
}

// Adds a site with a title and a home page; returns nothing, fails loudly
// through the engine's errors.
inline void addSite(const QString &site)
{
    dao::Recordset s = gDB.OpenRecordset(QStringLiteral("tblSites"));
    s.AddNew();
    s.setValue(QStringLiteral("SiteID"), site);
    s.setValue(QStringLiteral("SiteName"), site + QStringLiteral(" title"));
    s.setValue(QStringLiteral("HomePage"), QStringLiteral("http://site.example/"));
    s.Update();
    s.Close();
}

// Adds one link of a site; returns its ID.
inline qint32 addLink(const QString &site, const QString &title, int status)
{
    dao::Recordset l = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
    l.AddNew();
    l.setValue(QStringLiteral("SiteName"), site);
    l.setValue(QStringLiteral("Title"), title);
    l.setValue(QStringLiteral("HomePage"), QStringLiteral("http://partner.example/"));
    l.setValue(QStringLiteral("Status"), status);
    l.Update();
    l.setBookmark(l.LastModified());
    const qint32 id = l.value(QStringLiteral("ID")).toInt();
    l.Close();
    return id;
}

// Every row of a table as the values of one field, in table order.
inline QStringList column(const QString &table, const QString &field)
{
    QStringList out;
    dao::Recordset rs = gDB.OpenRecordset(table);
    if (rs.RecordCount() > 0)
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            out << rs.value(field).toString();
    rs.Close();
    return out;
}

} // namespace recfix
