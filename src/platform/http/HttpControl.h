#pragma once

#include "platform/http/HttpResponse.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>

class QTcpSocket;

namespace http {

// A failed HTTP status (400 and up) is reported as kHttpStatusBase + status,
// above every sockets code. The error reporter relies on the same value.
constexpr int kHttpStatusBase = 20000;

// The codes the control reports. The sockets ones are Windows Sockets
// numbers less 10000, as stored results and the error texts expect.
namespace code {
constexpr int InvalidArgument = 22;      // CR or LF in the address
constexpr int ConnectFailed = 38;        // TLS failure and other connect failures
constexpr int MessageTooLong = 40;       // body above the size cap
constexpr int ProtocolNotSupported = 43; // not an http or https address
constexpr int NetworkDown = 50;          // the network session went away
constexpr int ConnectionAborted = 53;    // protocol failure, undecodable body
constexpr int BrokenBody = kHttpStatusBase + 1; // the answer's framing is broken, or it ended early
constexpr int ConnectionReset = 54;
constexpr int TimedOut = 60;
constexpr int ConnectionRefused = 61;
constexpr int HostNotFound = 49;
constexpr int FileError = 9; // the local file could not be written
} // namespace code

// Where the control puts the page's link targets and image sources. Called
// once per list and fetch, with the entries in document order.
using ListSink = std::function<void(const QStringList &entries)>;

// Fetches one page at a time into a local file and lists its link and
// image addresses. Events, in the order they can come:
//   connected -> (transferComplete | error) ... socketClosed, disconnected
// An error before the connection came up is followed by nothing else.
// close() ends the request for good: what it emits it emits before it
// returns, and nothing of that request arrives afterwards.
class HttpControl : public QObject {
    Q_OBJECT
public:
    explicit HttpControl(QObject *parent = nullptr);
    ~HttpControl() override;

    static constexpr qint64 kDefaultMaxBodySize = 8 * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;
    static constexpr int kDefaultTimeLimitMs = 120000;

    void setAnchorList(ListSink sink) { m_anchorSink = std::move(sink); }
    void setImageList(ListSink sink) { m_imageSink = std::move(sink); }

    // Used when the address names no port. 80 (the site default) or 0 means
    // the scheme's own port, so an https address still goes to 443.
    void setPort(int port) { m_port = port; }
    int port() const { return m_port; }

    // "host", "host:port" or "http://host:port"; empty means no proxy (the
    // system's proxy settings are not used either).
    void setProxyServer(const QString &proxy) { m_proxy = proxy; }
    QString proxyServer() const { return m_proxy; }

    void setURL(const QString &url);
    QString URL() const { return m_url; }
    // The host part of URL, available as soon as URL is set.
    QString hostName() const { return m_hostName; }

    // Header lines ended by CR LF, sent as given, but for Host, Accept-Encoding
    // and Connection: the control names the host from the address, offers
    // gzip and deflate, which it decodes itself, and keeps a connection for
    // the next request to the same server.
    void setRequestHeaders(const QString &block) { m_headers = block; }
    QString requestHeaders() const { return m_headers; }

    void setLocalFile(const QString &path) { m_localFile = path; }
    QString localFile() const { return m_localFile; }

    // On: relative link and image addresses are made absolute against the
    // page's final address (or its <base href>).
    void setExpandLinks(bool on) { m_expand = on; }
    bool expandLinks() const { return m_expand; }

    void setMaxBodySize(qint64 bytes) { m_maxBody = bytes; }
    // The control's own limit for a whole request, connection included.
    void setTimeLimit(int ms) { m_timeLimitMs = ms; }

    // Starts a request for URL. Returns 0 when nothing was started: the
    // address was refused or its host does not resolve (the error event
    // has then been emitted during this call). Any earlier request is
    // closed first.
    int connectToHost();
    // Lets the transfer end in transferComplete once the page is in.
    void startTransfer();
    // Ends the current request; see the class comment.
    void close();

    // The address the page finally came from (after redirects).
    QUrl finalUrl() const { return m_finalUrl; }

signals:
    void connected();
    void transferComplete();
    void error(int code, const QString &description);
    void socketClosed();
    void disconnected();

private:
    void request(const QUrl &url, bool fresh = false);
    void onSocketConnected();
    void sendRequest();
    void onSocketData();
    void onSocketGone();
    void peerEnded();
    void onSocketError();
    void onAnswer();
    void onTimeLimit();
    void markConnected();
    void fail(int code, const QString &description);
    void deliver();
    void keepSocket();
    void dropSocket();
    bool lookUpHost(const QString &host, QString *errorText);

    QPointer<QTcpSocket> m_socket;
    QString m_socketKey;          // the server it talks to
    bool m_reused = false;        // a kept connection
    bool m_leftover = false;      // bytes came past the answer
    QPointer<QTcpSocket> m_idle;  // kept from the last answer
    QString m_idleKey;
    ResponseReader m_reader;
    QUrl m_current;        // the address of the request on the wire
    bool m_viaProxy = false;
    bool m_tunnelling = false; // waiting for the proxy's answer to CONNECT
    int m_redirects = 0;
    QTimer m_limit;
    ListSink m_anchorSink;
    ListSink m_imageSink;
    int m_port = 80;
    QString m_proxy;
    QString m_url;
    QString m_hostName;
    QString m_headers;
    QString m_localFile;
    bool m_expand = true;
    qint64 m_maxBody = kDefaultMaxBodySize;
    int m_timeLimitMs = kDefaultTimeLimitMs;

    // State of the current request.
    quint64 m_generation = 0;
    bool m_open = false;       // connected was emitted and no close yet
    bool m_started = false;    // startTransfer was called
    bool m_bodyDone = false;   // the whole body is in
    bool m_delivered = false;  // transferComplete was emitted
    bool m_failed = false;
    QByteArray m_body;
    QByteArray m_charset;
    QUrl m_finalUrl;
};

} // namespace http
