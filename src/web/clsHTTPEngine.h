#pragma once

#include "core/EngineState.h"
#include "core/clsStatusLog.h"
#include "core/frmResources.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QListWidget;
class QPlainTextEdit;

// One page fetch at a time over the HTTP control of the engine's own hidden
// copy of the resources window. The engine connects and starts the
// transfer; the caller waits for GetComplete (web::FetchWait), reads the
// two list boxes and calls EndConnectToServer:
//
//     engine.AnchorListBox->clear(); engine.ImageFileListBox->clear();
//     engine.GetComplete = false;
//     engine.setURL(address);
//     if (engine.ConnectToServer()) web::FetchWait([&] { return engine.GetComplete; });
//
// The flags of HttpEngineState are set by the copy's event handlers.
class clsHTTPEngine : public QObject, public HttpEngineState {
    Q_OBJECT
public:
    // Reasons of the engine's own (ErrNumber).
    static constexpr int kConnectTimedOut = 501;
    static constexpr int kConnectWaitUnclear = 999;

    clsHTTPEngine();
    ~clsHTTPEngine() override;

    qint16 HTTPPort = 80;
    QString ProxyServer;
    // The page's host as the control reported it when the connection
    // attempt started.
    QString HostName;
    QListWidget *AnchorListBox = nullptr;
    QListWidget *ImageFileListBox = nullptr;

    void setStatusLog(QPlainTextEdit *box);
    QPlainTextEdit *StatusLog() const;

    void setURL(const QString &url) { m_url = url; }
    QString URL() const { return m_url; }

    // Empty means the program folder's "$$$http.tmp".
    void setLocalFile(const QString &path) { m_localFile = path; }
    QString LocalFile() const;

    // The caller (the link test's window, the harvest wizard); kept only
    // to be handed back. Not the QObject parent.
    void setParent(QObject *owner) { m_parent = owner; }
    QObject *Parent() const { return m_parent; }

    bool ConnectToServer(bool bExpandLinks = true);
    void EndConnectToServer();

    // The block sent with every request; its last line names hostName.
    static QString RequestHeaders(const QString &hostName);

    frmResources *resources() const { return m_resources; }

private:
    void makeResources();

    QPointer<frmResources> m_resources;
    clsStatusLog m_log;
    QString m_url;
    QString m_localFile;
    QPointer<QObject> m_parent;
};
