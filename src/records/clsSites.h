#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class SheetFactory;

// Opens the site sheet and tells its owner (the main window) what the
// sheet did while it was open.
//
//     clsSites cSites(mainWindow, &siteSheets);
//     connect(&cSites, &clsSites::RecordChanged, mainWindow, &frmMain::cSites_RecordChanged);
//     cSites.SiteProperties(gsCurrentSite);
class clsSites : public QObject {
    Q_OBJECT
public:
    // owner: the window that takes no input while the sheet is open.
    // sheets: makes the site sheet; not owned.
    explicit clsSites(QWidget *owner = nullptr, SheetFactory *sheets = nullptr, QObject *parent = nullptr);

    void setOwner(QWidget *owner) { m_owner = owner; }
    void setSheetFactory(SheetFactory *sheets) { m_sheets = sheets; }

    // Shows the site sheet for sSite and returns when it has closed. sSite
    // is gsCurrentSite itself: the SiteID to show, or "*New" for a new site.
    // The sheet's saves change it; after a save by OK the caller finds the
    // saved SiteID there.
    void SiteProperties(QString &sSite);

    static QString sheetName() { return QStringLiteral("frmSites"); }
    static QString keyBoxName() { return QStringLiteral("txtSiteID"); }

Q_SIGNALS:
    // The sheet moved to another stored site, or a save from the sheet made
    // that site current.
    void RecordChanged(const QString &ID);
    // The sheet stored a new site and is still open.
    void NewRecord(const QString &ID);

private:
    QPointer<QWidget> m_owner;
    SheetFactory *m_sheets = nullptr;
};
