#pragma once

#include "core/clsStatusLog.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QListWidget;
class QPlainTextEdit;

namespace http {
class HttpControl;
}
namespace smtp {
class SmtpControl;
}
namespace mime {
class MimeControl;
}

// The hidden window that hosts the non-visual controls. The default
// instance (frmResources::instance()) serves the whole program; every
// page-fetch engine and mail engine makes a private copy whose control
// events it receives through Parent.
class frmResources : public QWidget {
    Q_OBJECT
public:
    explicit frmResources(QWidget *parent = nullptr);
    ~frmResources() override;

    // The default instance, created on first use and again after it was
    // closed.
    static frmResources &instance();

    http::HttpControl *HTTPControl;
    QListWidget *AnchorList;
    QListWidget *ImageFileList;
    smtp::SmtpControl *smtp;
    mime::MimeControl *MimeControl;

    void setStatusLog(QPlainTextEdit *box);
    QPlainTextEdit *StatusLog() const;
    // The window's own log, once a box was set.
    clsStatusLog *log() const { return m_log.get(); }

    // The common dialog's help file (the main window's load sets it) and
    // help by context number through it.
    QString HelpFile;
    void ShowHelpContext(int context);
    // Any other help command (contents, search, help on help) on that file.
    void ShowHelpCommand(int command);

    // The spelling checker's lexicons, each list one text of full paths
    // joined by commas (the main window's load sets them).
    QString MainLexicons;
    QString UserLexicons;

    void setParent(QObject *owner) { m_parent = owner; }
    QObject *Parent() const { return m_parent; }

    // Releases the own log, Parent and StatusLog.
    void Form_Unload();

    // Handlers of the hosted controls' events. They are connected by the
    // engine that owns this copy and set that engine's flags through Parent.
    void HTTPControl_Connected();
    void HTTPControl_Disconnected();
    void HTTPControl_TransferComplete();
    void HTTPControl_SocketClosed();
    void HTTPControl_Error(int code, const QString &description);
    void smtp_Error(int code, const QString &description);
    void smtp_SocketClosed();
    void MimeControl_EncodingStarted();
    void MimeControl_EncodingFinished(bool ok);

private:
    QPointer<QObject> m_parent;
    QPointer<QPlainTextEdit> m_statusBox;
    std::unique_ptr<clsStatusLog> m_log;
};
