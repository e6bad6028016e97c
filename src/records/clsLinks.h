#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class SheetFactory;

// Opens the link sheet and tells its owner (the main window) what the
// sheet did while it was open.
//
//     clsLinks cLinks(mainWindow, &linkSheets);
//     connect(&cLinks, &clsLinks::NewRecord, mainWindow, &frmMain::cLinks_NewRecord);
//     cLinks.LinkProperties(glCurrentLinkID);
class clsLinks : public QObject {
    Q_OBJECT
public:
    explicit clsLinks(QWidget *owner = nullptr, SheetFactory *sheets = nullptr, QObject *parent = nullptr);

    void setOwner(QWidget *owner) { m_owner = owner; }
    void setSheetFactory(SheetFactory *sheets) { m_sheets = sheets; }

    // Shows the link sheet for lLink and returns when it has closed. lLink
    // is glCurrentLinkID itself: the ID of the link to show, or -1 for a new
    // link; every save from the sheet puts the saved ID there.
    void LinkProperties(qint32 &lLink);

    static QString sheetName() { return QStringLiteral("frmLinks"); }
    static QString keyBoxName() { return QStringLiteral("txtLinkID"); }

Q_SIGNALS:
    // The sheet moved to another stored link.
    void RecordChanged(qint32 ID);
    // The sheet stored a new link (its ID is in glCurrentLinkID) and is
    // still open.
    void NewRecord();

private:
    QPointer<QWidget> m_owner;
    SheetFactory *m_sheets = nullptr;
};
