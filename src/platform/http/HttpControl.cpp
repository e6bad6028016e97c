#include "platform/http/HttpControl.h"

#include "platform/http/PageEncoding.h"
#include "platform/http/PageLinks.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace http {

namespace {

QString statusText(int status) { return QStringLiteral("HTTP status %1").arg(status); }

// "host", "host:port" or "scheme://host:port". A proxy without a port is
// taken to listen on the web port.
QNetworkProxy parseProxy(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QUrl u = QUrl::fromUserInput(t.contains(QLatin1String("://")) ? t : QStringLiteral("http://") + t);
    return QNetworkProxy(QNetworkProxy::HttpProxy, u.host(), quint16(u.port(80)));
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

HttpControl::HttpControl(QObject *parent) : QObject(parent), m_nam(new QNetworkAccessManager(this))
{
    m_limit.setSingleShot(true);
    QObject::connect(&m_limit, &QTimer::timeout, this, &HttpControl::onTimeLimit);
}

HttpControl::~HttpControl()
{
    // Destruction is silent: nobody is left to hear the events.
    ++m_generation;
    dropReply();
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

    const QNetworkProxy proxy = parseProxy(m_proxy);
    m_nam->setProxy(proxy);

    // Without a proxy the name is resolved here, so that an unknown host is
    // reported during this call. Through a proxy, the proxy resolves it.
    m_limit.start(m_timeLimitMs);
    if (proxy.type() == QNetworkProxy::NoProxy) {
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

    QNetworkRequest req(url);
    req.setMaximumRedirectsAllowed(kMaxRedirects);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setTransferTimeout(0);
    for (const QString &line : m_headers.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (line.contains(u'\r') || line.contains(u'\n'))
            continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLatin1();
        const QByteArray value = line.mid(colon + 1).trimmed().toLatin1();
        // The stack owns these two: it fills Host from the address and only
        // decodes compressed bodies when it negotiated the encoding itself.
        if (name.compare("Host", Qt::CaseInsensitive) == 0 || name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0)
            continue;
        req.setRawHeader(name, value);
    }

    QNetworkReply *reply = m_nam->get(req);
    m_reply = reply;
    QObject::connect(reply, &QNetworkReply::requestSent, this, &HttpControl::onRequestSent);
    QObject::connect(reply, &QNetworkReply::readyRead, this, &HttpControl::onReadyRead);
    QObject::connect(reply, &QNetworkReply::finished, this, &HttpControl::onFinished);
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

void HttpControl::markConnected()
{
    if (m_open || m_failed)
        return;
    m_open = true;
    emit connected();
}

void HttpControl::onRequestSent()
{
    if (sender() == m_reply)
        markConnected();
}

void HttpControl::onReadyRead()
{
    QNetworkReply *reply = m_reply;
    if (!reply || sender() != reply)
        return;
    markConnected();
    if (!m_reply)
        return; // closed by a handler of connected
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400)
        return; // a redirect's own body is of no interest
    m_body += reply->readAll();
    if (m_body.size() > m_maxBody)
        fail(code::MessageTooLong, QStringLiteral("The page is larger than %1 bytes").arg(m_maxBody));
}

int HttpControl::codeOfReply(QNetworkReply *reply) const
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (reply->error()) {
    case QNetworkReply::NoError:
        return status >= 400 ? kHttpStatusBase + status : 0;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return code::ConnectionRefused;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return code::ConnectionReset;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return code::HostNotFound;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return code::TimedOut;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return code::NetworkDown;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        // The last answer was a redirect we would not follow.
        return kHttpStatusBase + (status >= 300 && status < 400 ? status : 310);
    case QNetworkReply::ProtocolUnknownError:
        return code::ProtocolNotSupported;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolInvalidOperationError:
        return code::ConnectionAborted;
    default:
        break;
    }
    if (status >= 400)
        return kHttpStatusBase + status;
    if (reply->error() == QNetworkReply::ProxyAuthenticationRequiredError)
        return kHttpStatusBase + 407;
    return code::ConnectFailed;
}

void HttpControl::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply || sender() != reply)
        return;
    const int c = codeOfReply(reply);
    if (c != 0) {
        fail(c, reply->error() != QNetworkReply::NoError
                    ? reply->errorString()
                    : statusText(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
        return;
    }
    markConnected();
    if (!m_reply)
        return;
    m_body += reply->readAll();
    if (m_body.size() > m_maxBody) {
        fail(code::MessageTooLong, QStringLiteral("The page is larger than %1 bytes").arg(m_maxBody));
        return;
    }
    m_finalUrl = reply->url();
    m_charset = charsetOfContentType(QString::fromLatin1(reply->rawHeader("Content-Type")));
    m_bodyDone = true;
    m_limit.stop();
    m_reply = nullptr;
    reply->deleteLater();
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
    if (m_reply)
        fail(code::TimedOut, QStringLiteral("The request took longer than %1 ms").arg(m_timeLimitMs));
}

void HttpControl::fail(int c, const QString &description)
{
    if (m_failed)
        return;
    m_failed = true;
    m_limit.stop();
    dropReply();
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

void HttpControl::dropReply()
{
    if (QNetworkReply *r = m_reply) {
        m_reply = nullptr;
        QObject::disconnect(r, nullptr, this, nullptr);
        r->abort();
        r->deleteLater();
    }
}

void HttpControl::close()
{
    ++m_generation;
    m_limit.stop();
    dropReply();
    m_body.clear();
    if (m_open) {
        m_open = false;
        emit socketClosed();
        emit disconnected();
    }
}

} // namespace http
