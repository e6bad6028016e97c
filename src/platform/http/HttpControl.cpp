#include "platform/http/HttpControl.h"

#include "platform/http/PageEncoding.h"
#include "platform/http/PageLinks.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace http {

namespace {

constexpr qint64 kSocketBuffer = 64 * 1024;

QString statusText(int status) { return QStringLiteral("HTTP status %1").arg(status); }

struct Proxy {
    QString host;
    quint16 port;
};

// "host", "host:port" or "scheme://host:port". A proxy without a port is
// taken to listen on the web port.
Proxy parseProxy(const QString &text)
{
    const QString t = text.trimmed();
    QUrl u = QUrl::fromUserInput(t.contains(QLatin1String("://")) ? t : QStringLiteral("http://") + t);
    return {u.host(), quint16(u.port(80))};
}

// Writes the page over the file in place and cuts it to length where the
// old page was longer: a file truncated to nothing and written again is
// flushed to disk on close by ext4 (its guard against losing the replaced
// contents), which cost more than the rest of a loopback fetch. Plain
// system calls, as QFile's buffering and checks around them were a good
// part of what the write cost. Gives a null string on success.
QString writeLocalFile(const QString &path, const QByteArray &body)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    for (qsizetype done = 0; ok && done < body.size();) {
        const ssize_t n = ::write(fd, body.constData() + done, size_t(body.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    if (ok && st.st_size > body.size())
        ok = ::ftruncate(fd, off_t(body.size())) == 0;
    const int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok)
        return QString::fromLocal8Bit(std::strerror(errno));
    return ok ? QString() : QString::fromLocal8Bit(std::strerror(err ? err : EIO));
}

} // namespace

HttpControl::HttpControl(QObject *parent) : QObject(parent)
{
    m_limit.setSingleShot(true);
    QObject::connect(&m_limit, &QTimer::timeout, this, &HttpControl::onTimeLimit);
}

HttpControl::~HttpControl()
{
    // Destruction is silent: nobody is left to hear the events.
    ++m_generation;
    dropSocket();
    if (QTcpSocket *idle = m_idle)
        idle->abort();
}

void HttpControl::setURL(const QString &url)
{
    m_url = url;
    m_hostName = QUrl(url, QUrl::TolerantMode).host();
}

int HttpControl::connectToHost()
{
    close();
    const quint64 gen = ++m_generation;
    m_started = m_bodyDone = m_delivered = m_failed = false;
    m_body.clear();
    m_charset.clear();
    m_finalUrl = QUrl();
    m_redirects = 0;

    // The address goes onto the request line: no line breaks in it.
    if (m_url.contains(u'\r') || m_url.contains(u'\n')) {
        emit error(code::InvalidArgument, QStringLiteral("The address holds a line break"));
        return 0;
    }
    QUrl url(m_url.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        emit error(code::ProtocolNotSupported, QStringLiteral("Only http and https addresses can be fetched"));
        return 0;
    }
    if (url.host().isEmpty()) {
        emit error(code::InvalidArgument, QStringLiteral("The address names no host"));
        return 0;
    }
    if (url.port() < 0 && m_port > 0 && m_port != 80)
        url.setPort(m_port);

    m_viaProxy = !m_proxy.trimmed().isEmpty();
    // Without a proxy the name is resolved here, so that an unknown host is
    // reported during this call. Through a proxy, the proxy resolves it.
    m_limit.start(m_timeLimitMs);
    if (!m_viaProxy) {
        QString why;
        const bool ok = lookUpHost(url.host(), &why);
        if (gen != m_generation)
            return 0; // closed while the lookup ran
        if (!ok) {
            m_limit.stop();
            emit error(code::HostNotFound, why);
            return 0;
        }
    }
    request(url);
    return 1;
}

bool HttpControl::lookUpHost(const QString &host, QString *errorText)
{
    QHostAddress literal;
    if (literal.setAddress(host))
        return true;
    QHostInfo found;
    bool done = false;
    QEventLoop loop;
    QObject::connect(&m_limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    const int id = QHostInfo::lookupHost(host, &loop, [&](const QHostInfo &info) {
        found = info;
        done = true;
        loop.quit();
    });
    const quint64 gen = m_generation;
    if (!done)
        loop.exec();
    if (!done) {
        QHostInfo::abortHostLookup(id);
        if (gen == m_generation)
            *errorText = QStringLiteral("The host name lookup timed out");
        return false;
    }
    if (found.error() != QHostInfo::NoError || found.addresses().isEmpty()) {
        *errorText = found.errorString();
        return false;
    }
    return true;
}

// The answer is read on this thread as the bytes come: what is held is the
// answer so far, never more than the cap, and closing the socket ends the
// download there and then. A connection whose answer ended cleanly is kept
// for the next request to the same server.
void HttpControl::request(const QUrl &url, bool fresh)
{
    dropSocket();
    m_current = url;
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const QString key = (m_viaProxy ? m_proxy.trimmed() : QString()) + u'|' + url.scheme().toLower() + u'|'
                        + url.host().toLower() + u'|' + QString::number(url.port(tls ? 443 : 80));
    QTcpSocket *idle = m_idle;
    m_idle = nullptr;
    if (idle && (fresh || m_idleKey != key || idle->state() != QAbstractSocket::ConnectedState || idle->bytesAvailable() > 0)) {
        idle->abort();
        idle->deleteLater();
        idle = nullptr;
    }
    m_reused = idle != nullptr;
    QTcpSocket *socket = idle ? idle : tls ? new QSslSocket(this) : new QTcpSocket(this);
    m_socket = socket;
    m_socketKey = key;
    m_leftover = false;
    m_tunnelling = tls && m_viaProxy && !idle;
    m_reader.reset(m_maxBody, m_tunnelling);
    QObject::connect(socket, &QTcpSocket::readyRead, this, &HttpControl::onSocketData);
    QObject::connect(socket, &QTcpSocket::disconnected, this, &HttpControl::onSocketGone);
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, &HttpControl::onSocketError);
    if (idle) {
        // Sent from the event loop, as on a new connection.
        const quint64 gen = m_generation;
        QMetaObject::invokeMethod(this, [this, gen, socket] {
            if (gen == m_generation && m_socket == socket)
                sendRequest();
        }, Qt::QueuedConnection);
        return;
    }

    socket->setProxy(QNetworkProxy::NoProxy);
    // What the socket buffers before it is read stays small.
    socket->setReadBufferSize(kSocketBuffer);
    if (m_viaProxy) {
        const Proxy proxy = parseProxy(m_proxy);
        QObject::connect(socket, &QTcpSocket::connected, this, &HttpControl::onSocketConnected);
        socket->connectToHost(proxy.host, proxy.port);
    } else if (tls) {
        auto *ssl = static_cast<QSslSocket *>(socket);
        QObject::connect(ssl, &QSslSocket::encrypted, this, &HttpControl::sendRequest);
        ssl->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else {
        QObject::connect(socket, &QTcpSocket::connected, this, &HttpControl::sendRequest);
        socket->connectToHost(url.host(), quint16(url.port(80)));
    }
}

void HttpControl::onSocketConnected()
{
    QTcpSocket *socket = m_socket;
    if (!socket || sender() != socket)
        return;
    if (!m_tunnelling) {
        sendRequest();
        return;
    }
    const QByteArray authority = m_current.host(QUrl::FullyEncoded).toLatin1() + ':'
        + QByteArray::number(m_current.port(443));
    socket->write("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
}

void HttpControl::sendRequest()
{
    QTcpSocket *socket = m_socket;
    if (!socket)
        return;
    QUrl bare = m_current.adjusted(QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    QByteArray target;
    if (m_viaProxy && !m_tunnelling && bare.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
        target = bare.toEncoded();
    } else {
        target = bare.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (bare.hasQuery())
            target += '?' + bare.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + bare.authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const QString &line : m_headers.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (line.contains(u'\r') || line.contains(u'\n'))
            continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLatin1();
        if (name.compare("Host", Qt::CaseInsensitive) == 0 || name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0
            || name.compare("Connection", Qt::CaseInsensitive) == 0)
            continue;
        head += name + ": " + line.mid(colon + 1).trimmed().toLatin1() + "\r\n";
    }
    head += "Accept-Encoding: gzip, deflate\r\n\r\n";
    socket->write(head);
    markConnected();
}

void HttpControl::markConnected()
{
    if (m_open || m_failed)
        return;
    m_open = true;
    emit connected();
}

void HttpControl::onSocketData()
{
    const quint64 gen = m_generation;
    char buffer[kSocketBuffer];
    while (m_socket && sender() == m_socket && gen == m_generation) {
        QTcpSocket *socket = m_socket;
        const qint64 n = socket->read(buffer, sizeof buffer);
        if (n <= 0)
            return;
        if (m_reader.feed(buffer, qsizetype(n)) < n)
            m_leftover = true; // bytes past the answer: the connection is not reused
        if (m_reader.state() != ResponseReader::State::Head && m_reader.state() != ResponseReader::State::Body) {
            onAnswer();
            return;
        }
    }
}

void HttpControl::onSocketGone()
{
    if (m_socket && sender() == m_socket)
        peerEnded();
}

// The server ended the connection: the answer is whole or it is not.
void HttpControl::peerEnded()
{
    // Whatever is still buffered is part of the answer.
    onSocketData();
    if (!m_socket)
        return;
    if (m_reader.state() == ResponseReader::State::Head && !m_reader.anyReceived()) {
        // A kept connection the server had closed meanwhile: once more on a
        // new one.
        if (m_reused) {
            request(m_current, true);
            return;
        }
        fail(code::ConnectionReset, QStringLiteral("The server closed the connection without an answer"));
        return;
    }
    m_reader.peerClosed();
    onAnswer();
}

void HttpControl::onSocketError()
{
    QTcpSocket *socket = m_socket;
    if (!socket || sender() != socket)
        return;
    int c = code::ConnectFailed;
    switch (socket->error()) {
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::ProxyConnectionClosedError:
        // The end of the connection, judged once the socket is closed.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            peerEnded();
        return;
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError: c = code::ConnectionRefused; break;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError: c = code::HostNotFound; break;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError: c = code::TimedOut; break;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError: c = code::NetworkDown; break;
    case QAbstractSocket::ProxyAuthenticationRequiredError: c = kHttpStatusBase + 407; break;
    case QAbstractSocket::ProxyProtocolError: c = code::ConnectionAborted; break;
    default: break;
    }
    fail(c, socket->errorString());
}

// The answer is in, or reading it went wrong.
void HttpControl::onAnswer()
{
    switch (m_reader.state()) {
    case ResponseReader::State::Head:
    case ResponseReader::State::Body: return;
    case ResponseReader::State::Broken:
        fail(code::BrokenBody, m_reader.headDone() ? QStringLiteral("The page did not arrive whole")
                                                   : QStringLiteral("The server's answer is not HTTP"));
        return;
    case ResponseReader::State::TooLarge:
        fail(code::MessageTooLong, QStringLiteral("The page is larger than %1 bytes").arg(m_maxBody));
        return;
    case ResponseReader::State::Undecodable:
        fail(code::ConnectionAborted, QStringLiteral("The page's content encoding could not be decoded"));
        return;
    case ResponseReader::State::Done: break;
    }
    const int status = m_reader.status();
    if (m_tunnelling) {
        if (status < 200 || status >= 300) {
            fail(kHttpStatusBase + (status >= 400 ? status : 502), statusText(status));
            return;
        }
        // The tunnel stands: talk TLS to the server through it.
        m_tunnelling = false;
        m_reader.reset(m_maxBody);
        auto *ssl = static_cast<QSslSocket *>(m_socket.data());
        QObject::connect(ssl, &QSslSocket::encrypted, this, &HttpControl::sendRequest);
        ssl->setPeerVerifyName(m_current.host());
        ssl->startClientEncryption();
        return;
    }
    if (status >= 400) {
        fail(kHttpStatusBase + status, statusText(status));
        return;
    }
    const QByteArray location = m_reader.header("Location");
    if (status >= 300 && status < 400 && status != 304 && !location.isEmpty()) {
        const QUrl target = m_current.resolved(QUrl::fromEncoded(location.trimmed()));
        const QString scheme = target.scheme().toLower();
        if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            fail(code::ProtocolNotSupported, QStringLiteral("Redirected to an address that cannot be fetched"));
            return;
        }
        // At most kMaxRedirects, and never from https down to plain http.
        if (m_redirects >= kMaxRedirects
            || (scheme == QLatin1String("http") && m_current.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)) {
            fail(kHttpStatusBase + status, statusText(status));
            return;
        }
        ++m_redirects;
        keepSocket();
        request(target);
        return;
    }
    markConnected();
    if (!m_socket)
        return;
    m_body = m_reader.takeBody();
    m_finalUrl = m_current;
    m_charset = charsetOfContentType(QString::fromLatin1(m_reader.header("Content-Type")));
    m_bodyDone = true;
    m_limit.stop();
    keepSocket();
    if (m_started)
        deliver();
}

void HttpControl::startTransfer()
{
    if (!m_open || m_started)
        return;
    m_started = true;
    if (m_bodyDone) {
        // The page came in before the caller asked for it: hand it over from
        // the event loop, as a transfer normally ends.
        const quint64 gen = m_generation;
        QMetaObject::invokeMethod(this, [this, gen] {
            if (gen == m_generation)
                deliver();
        }, Qt::QueuedConnection);
    }
}

void HttpControl::deliver()
{
    if (m_delivered || m_failed || !m_open)
        return;
    m_delivered = true;
    const quint64 gen = m_generation;

    const QByteArray html = pageAsUtf8(m_body, m_charset);
    const PageLinks links = extractPageLinks(html, m_finalUrl, m_expand);
    if (m_anchorSink)
        m_anchorSink(links.anchors);
    if (gen != m_generation)
        return;
    if (m_imageSink)
        m_imageSink(links.images);
    if (gen != m_generation)
        return;

    if (!m_localFile.isEmpty()) {
        const QString why = writeLocalFile(m_localFile, m_body);
        if (!why.isNull()) {
            m_delivered = false;
            fail(code::FileError, QStringLiteral("Could not write %1: %2").arg(m_localFile, why));
            return;
        }
    }
    emit transferComplete();
}

void HttpControl::onTimeLimit()
{
    if (m_socket)
        fail(code::TimedOut, QStringLiteral("The request took longer than %1 ms").arg(m_timeLimitMs));
}

void HttpControl::fail(int c, const QString &description)
{
    if (m_failed)
        return;
    m_failed = true;
    m_limit.stop();
    dropSocket();
    const quint64 gen = m_generation;
    const bool wasOpen = m_open;
    m_open = false;
    emit error(c, description);
    // A connection that came up has gone with the failure.
    if (wasOpen && gen == m_generation) {
        emit socketClosed();
        if (gen == m_generation)
            emit disconnected();
    }
}

// Keeps the connection of the answer just read for the next request, when
// it can carry one.
void HttpControl::keepSocket()
{
    QTcpSocket *socket = m_socket;
    if (!socket || !m_reader.connectionReusable() || m_leftover || m_tunnelling) {
        dropSocket();
        return;
    }
    m_socket = nullptr;
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (QTcpSocket *old = m_idle) {
        old->abort();
        old->deleteLater();
    }
    m_idle = socket;
    m_idleKey = m_socketKey;
}

void HttpControl::dropSocket()
{
    if (QTcpSocket *socket = m_socket) {
        m_socket = nullptr;
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
}

void HttpControl::close()
{
    ++m_generation;
    m_limit.stop();
    dropSocket();
    m_body.clear();
    if (m_open) {
        m_open = false;
        emit socketClosed();
        emit disconnected();
    }
}

} // namespace http
