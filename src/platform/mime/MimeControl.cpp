/*
 * Writes a file as a base64 MIME part, on the calling thread or on a worker. MIMEEncode copies the
 * settings and starts a worker that runs encodeFile, which uses none of the object's state. The
 * worker posts its result back to the control's thread, where finished disposes of it and reports.
 * m_worker doubles as the busy flag, so one control runs one encoding at a time.
 */
#include "platform/mime/MimeControl.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <memory>

namespace mime {

namespace {

// Input is read in whole lines' worth of bytes (57 bytes make one line of
// 76 characters); about 1 MB in and 1.3 MB out at a time.
constexpr qsizetype kGroup = 57;
constexpr qsizetype kChunk = kGroup * 18 * 1024;
constexpr qsizetype kLine = 76;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes n bytes (n <= 57) as one line; returns the characters written.
inline char *encodeLine(const uchar *in, qsizetype n, char *out)
{
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indexes: "Man" gives 19, 22, 5, 46, hence
        // "TWFu".
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    // One or two bytes left over are filled up with zero bits and padded: "M" gives "TQ==", "Ma"
    // gives "TWE=".
    if (i < n) {
        const unsigned v = (unsigned(in[i]) << 16) | (i + 1 < n ? unsigned(in[i + 1]) << 8 : 0u);
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    return out;
}

bool isAttrChar(uchar c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '&': case '+': case '-': case '.': case '^': case '_': case '`':
    case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool isPrintableAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

} // namespace

MimeControl::MimeControl(QObject *parent) : QObject(parent) {}

MimeControl::~MimeControl()
{
    // The worker's function uses this object, so it must end before the members go.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

QByteArray MimeControl::partHeader(const QString &contentType, const QString &fileName)
{
    QByteArray type = contentType.toLatin1();
    // The check also refuses CR and LF, which would split the header into further lines.
    if (!isPrintableAscii(contentType) || contentType.isEmpty())
        type = "application/octet-stream";
    QByteArray name;
    // A quoted name that looks like an encoded word is decoded by readers
    // into another name; the RFC 2231 form is read literally by all.
    if (isPrintableAscii(fileName) && !fileName.contains(QLatin1String("=?"))) {
        name = "name=\"";
        for (QChar c : fileName) {
            if (c == u'"' || c == u'\\')
                name += '\\';
            name += char(c.unicode());
        }
        name += '"';
    } else {
        static const char hex[] = "0123456789ABCDEF";
        name = "name*=utf-8''";
        // Escapes work on UTF-8 bytes, not characters: "é" becomes %C3%A9 and a blank %20.
        for (uchar c : fileName.toUtf8()) {
            if (isAttrChar(c)) {
                name += char(c);
            } else {
                name += '%';
                name += hex[c >> 4];
                name += hex[c & 15];
            }
        }
    }
    return "Content-Type: " + type + "; " + name + "\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Mime-Version: 1.0\r\n"
           "\r\n";
}

bool MimeControl::encodeFile(const QString &source, const QString &destination, const QString &contentType,
                             QString *error)
{
    auto failed = [&](QFile *out, const QString &why) {
        if (error)
            *error = why;
        // A null out means the destination was not opened, so whatever lies at that path is left
        // alone.
        if (out) {
            out->close();
            out->remove();
        }
        return false;
    };
    QFile in(source);
    if (source.isEmpty() || !in.open(QIODevice::ReadOnly))
        return failed(nullptr, QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    QFile out(destination);
    if (destination.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(nullptr, QStringLiteral("cannot write %1: %2").arg(destination, out.errorString()));

    const QByteArray header = partHeader(contentType, QFileInfo(source).fileName());
    if (out.write(header) != header.size())
        return failed(&out, out.errorString());

    std::unique_ptr<uchar[]> buffer(new uchar[kChunk]);
    // Room for 18432 full lines with their CR LF, plus one spare line.
    std::unique_ptr<char[]> text(new char[kChunk / kGroup * (kLine + 2) + kLine + 2]);
    for (;;) {
        qsizetype got = 0;
        // A read may return less than asked. The chunk is filled up regardless, because a short
        // one counts as the end of the file below.
        while (got < kChunk) {
            const qint64 n = in.read(reinterpret_cast<char *>(buffer.get()) + got, kChunk - got);
            if (n < 0)
                return failed(&out, in.errorString());
            if (n == 0)
                break;
            got += n;
        }
        if (got == 0)
            break;
        char *o = text.get();
        qsizetype pos = 0;
        for (; pos + kGroup <= got; pos += kGroup) {
            o = encodeLine(buffer.get() + pos, kGroup, o);
            *o++ = '\r';
            *o++ = '\n';
        }
        // Only the end of the file leaves a short line (a full chunk is whole
        // lines), and that line has no line break of its own.
        if (pos < got)
            o = encodeLine(buffer.get() + pos, got - pos, o);
        const qint64 len = o - text.get();
        if (out.write(text.get(), len) != len)
            return failed(&out, out.errorString());
        if (got < kChunk)
            break;
    }
    // Writes are buffered, so a full disk may show only at the flush or close; both are checked
    // before success is reported.
    if (!out.flush())
        return failed(&out, out.errorString());
    out.close();
    if (out.error() != QFileDevice::NoError)
        return failed(&out, out.errorString());
    return true;
}

int MimeControl::MIMEEncode()
{
    if (m_worker)
        return -1;
    // The worker gets copies, so the setters may be called while it runs.
    const QString source = m_source;
    const QString destination = m_destination;
    const QString type = m_contentType;
    // Queued before the worker starts, so it arrives ahead of EncodingFinished and after
    // MIMEEncode has returned to the event loop.
    QMetaObject::invokeMethod(this, [this] { emit EncodingStarted(); }, Qt::QueuedConnection);
    m_worker = QThread::create([this, source, destination, type] {
        const bool ok = encodeFile(source, destination, type);
        QMetaObject::invokeMethod(this, [this, ok] { finished(ok); }, Qt::QueuedConnection);
    });
    m_worker->start();
    return 0;
}

void MimeControl::finished(bool ok)
{
    if (m_worker) {
        // The result is posted from inside the thread's function, so the thread may still be
        // winding down; deleting a running QThread aborts the program.
        m_worker->wait();
        delete m_worker;
        // Cleared before the signal, so a slot connected to it can start the next encoding.
        m_worker = nullptr;
    }
    emit EncodingFinished(ok);
}

} // namespace mime
