#include "platform/http/HttpResponse.h"

#include <zlib.h>

#include <algorithm>

namespace http {

namespace {

// A head or a chunk-size or trailer line longer than this is no answer.
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qsizetype kMaxLine = 4096;

QByteArray trimmedLine(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line.trimmed();
}

// Digits only: a sign, a blank or anything else makes no length.
bool parseLength(const QByteArray &text, qint64 *value)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

bool parseChunkSize(const QByteArray &line, qint64 *value)
{
    const qsizetype semi = line.indexOf(';');
    const QByteArray digits = (semi < 0 ? line : line.left(semi)).trimmed();
    if (digits.isEmpty() || digits.size() > 15)
        return false;
    qint64 v = 0;
    for (const char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + d;
    }
    *value = v;
    return true;
}

} // namespace

// zlib's inflater over a gzip or a deflate body. "deflate" is sent both as
// a zlib stream, as the protocol says, and as a bare deflate stream, as
// some servers do: the first two bytes tell which.
struct ResponseReader::Inflater {
    explicit Inflater(bool gzip) : m_gzip(gzip) {}
    ~Inflater()
    {
        if (m_started)
            inflateEnd(&m_z);
    }

    // Appends what data decodes to out; false when it does not decode or
    // out would pass max.
    bool inflateInto(const char *data, qsizetype size, QByteArray &out, qint64 max, bool *tooLarge)
    {
        if (!m_started) {
            m_lead.append(data, size);
            if (!m_gzip && m_lead.size() < 2)
                return true;
            const bool zlibHeader = m_gzip
                || ((uchar(m_lead[0]) & 0x0F) == 8 && ((uchar(m_lead[0]) << 8) | uchar(m_lead[1])) % 31 == 0);
            if (inflateInit2(&m_z, m_gzip ? 16 + MAX_WBITS : (zlibHeader ? MAX_WBITS : -MAX_WBITS)) != Z_OK)
                return false;
            m_started = true;
            const QByteArray lead = std::move(m_lead);
            return inflateInto(lead.constData(), lead.size(), out, max, tooLarge);
        }
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_z.avail_in = uInt(size);
        while (m_z.avail_in > 0 && !m_ended) {
            char buffer[64 * 1024];
            m_z.next_out = reinterpret_cast<Bytef *>(buffer);
            m_z.avail_out = sizeof buffer;
            const int r = inflate(&m_z, Z_NO_FLUSH);
            const qsizetype produced = qsizetype(sizeof buffer - m_z.avail_out);
            if (r != Z_OK && r != Z_STREAM_END)
                return false;
            if (out.size() + produced > max) {
                *tooLarge = true;
                return false;
            }
            out.append(buffer, produced);
            // What follows the end of the stream is not looked at.
            m_ended = r == Z_STREAM_END;
        }
        return true;
    }

    bool m_gzip;
    bool m_started = false;
    bool m_ended = false;
    QByteArray m_lead;
    z_stream m_z{};
};

ResponseReader::ResponseReader() = default;
ResponseReader::~ResponseReader() = default;

void ResponseReader::reset(qint64 maxBody, bool headOnly)
{
    m_state = State::Head;
    m_maxBody = maxBody;
    m_headOnly = headOnly;
    m_received = false;
    m_persistent = false;
    m_head.clear();
    m_status = 0;
    m_headers.clear();
    m_framing = Framing::None;
    m_remaining = 0;
    m_rawBody = 0;
    m_chunk = Chunk::Size;
    m_line.clear();
    m_body.clear();
    m_inflater.reset();
}

QByteArray ResponseReader::header(const QByteArray &name) const
{
    for (const auto &[n, v] : m_headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

qsizetype ResponseReader::feed(const char *data, qsizetype size)
{
    qsizetype used = 0;
    while (used < size && (m_state == State::Head || m_state == State::Body)) {
        m_received = true;
        if (m_state == State::Head) {
            const qsizetype before = m_head.size();
            const qsizetype take = std::min(size - used, kMaxHead + 4 - before);
            m_head.append(data + used, take);
            qsizetype end = -1;
            for (qsizetype i = std::max<qsizetype>(0, before - 3); i < m_head.size() && end < 0; ++i) {
                if (m_head[i] != '\n')
                    continue;
                if (i + 1 < m_head.size() && m_head[i + 1] == '\n')
                    end = i + 2;
                else if (i + 2 < m_head.size() && m_head[i + 1] == '\r' && m_head[i + 2] == '\n')
                    end = i + 3;
            }
            if (end < 0) {
                used += take;
                if (m_head.size() > kMaxHead)
                    m_state = State::Broken;
                continue;
            }
            used += take - (m_head.size() - end);
            m_head.truncate(end);
            headComplete();
            continue;
        }
        switch (m_framing) {
        case Framing::Length: {
            const qsizetype n = qsizetype(std::min<qint64>(m_remaining, size - used));
            used += n;
            m_remaining -= n;
            if (takeBodyBytes(data + used - n, n) && m_remaining == 0)
                finishBody();
            break;
        }
        case Framing::Chunked:
            used += feedChunked(data + used, size - used);
            break;
        case Framing::UntilClose:
        case Framing::None:
            takeBodyBytes(data + used, size - used);
            used = size;
            break;
        }
    }
    return used;
}

void ResponseReader::headComplete()
{
    const QList<QByteArray> lines = m_head.split('\n');
    const QByteArray statusLine = trimmedLine(lines.value(0));
    // "HTTP/1.x nnn reason"
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ') {
        m_state = State::Broken;
        return;
    }
    qint64 status = 0;
    if (!parseLength(statusLine.mid(9, 3), &status) || (statusLine.size() > 12 && statusLine[12] != ' ')) {
        m_state = State::Broken;
        return;
    }
    m_status = int(status);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if ((line[0] == ' ' || line[0] == '\t') && !m_headers.isEmpty()) {
            m_headers.last().second += ' ' + line.trimmed(); // a folded line goes on the header before
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    m_head.clear();
    const QByteArray connection = header("Connection").toLower();
    m_persistent = statusLine[7] == '1' ? !connection.contains("close") : connection.contains("keep-alive");

    // An interim answer (100 Continue and the like): the real one follows.
    if (m_status >= 100 && m_status < 200 && m_status != 101) {
        m_status = 0;
        m_headers.clear();
        return;
    }
    if (m_headOnly || m_status == 204 || m_status == 304 || (m_status >= 100 && m_status < 200)) {
        m_state = State::Done;
        return;
    }

    const QByteArray coding = header("Content-Encoding").trimmed().toLower();
    if (coding == "gzip" || coding == "x-gzip" || coding == "deflate")
        m_inflater = std::make_unique<Inflater>(coding != "deflate");

    m_state = State::Body;
    const QByteArray transfer = header("Transfer-Encoding");
    if (!transfer.isEmpty()) {
        // Chunked only when it is the last transfer coding; otherwise the
        // body runs to the end of the connection.
        const QByteArray last = transfer.split(',').last().trimmed().toLower();
        m_framing = last == "chunked" ? Framing::Chunked : Framing::UntilClose;
        return;
    }
    bool hasLength = false;
    for (const auto &[name, value] : m_headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        qint64 length = 0;
        // Several lengths that disagree, or one that is no number, leave
        // no way to tell where the body ends.
        if (!parseLength(value, &length) || (hasLength && length != m_remaining)) {
            m_state = State::Broken;
            return;
        }
        hasLength = true;
        m_remaining = length;
    }
    if (!hasLength) {
        m_framing = Framing::UntilClose;
        return;
    }
    m_framing = Framing::Length;
    if (m_remaining > m_maxBody)
        m_state = State::TooLarge;
    else if (m_remaining == 0)
        finishBody();
}

qsizetype ResponseReader::feedChunked(const char *data, qsizetype size)
{
    qsizetype used = 0;
    while (used < size && m_state == State::Body) {
        if (m_chunk == Chunk::Data) {
            const qsizetype n = qsizetype(std::min<qint64>(m_remaining, size - used));
            used += n;
            m_remaining -= n;
            if (takeBodyBytes(data + used - n, n) && m_remaining == 0) {
                m_chunk = Chunk::DataEnd;
                m_line.clear();
            }
            continue;
        }
        const char c = data[used++];
        if (m_chunk == Chunk::DataEnd) {
            // CR LF after the chunk's data, or a bare LF.
            if (c == '\n')
                m_chunk = Chunk::Size;
            else if (c != '\r' || !m_line.isEmpty())
                m_state = State::Broken;
            else
                m_line += c;
            if (m_chunk == Chunk::Size)
                m_line.clear();
            continue;
        }
        if (c != '\n') {
            m_line += c;
            if (m_line.size() > kMaxLine)
                m_state = State::Broken;
            continue;
        }
        const QByteArray line = trimmedLine(std::exchange(m_line, QByteArray()));
        if (m_chunk == Chunk::Trailer) {
            if (line.isEmpty())
                finishBody();
            continue;
        }
        qint64 chunkSize = 0;
        if (!parseChunkSize(line, &chunkSize)) {
            m_state = State::Broken;
            break;
        }
        m_remaining = chunkSize;
        m_chunk = chunkSize == 0 ? Chunk::Trailer : Chunk::Data;
    }
    return used;
}

bool ResponseReader::takeBodyBytes(const char *data, qsizetype size)
{
    m_rawBody += size;
    if (m_rawBody > m_maxBody) {
        m_state = State::TooLarge;
        return false;
    }
    if (!m_inflater) {
        m_body.append(data, size);
        return true;
    }
    bool tooLarge = false;
    if (!m_inflater->inflateInto(data, size, m_body, m_maxBody, &tooLarge)) {
        m_state = tooLarge ? State::TooLarge : State::Undecodable;
        return false;
    }
    return true;
}

void ResponseReader::finishBody()
{
    m_state = State::Done;
    m_inflater.reset();
}

void ResponseReader::peerClosed()
{
    if (m_state == State::Head) {
        m_state = State::Broken;
        return;
    }
    if (m_state != State::Body)
        return;
    // The last chunk came and only the end of its trailer is missing: the
    // body itself is whole.
    const bool whole = m_framing == Framing::UntilClose
        || (m_framing == Framing::Chunked && m_chunk == Chunk::Trailer && m_line.isEmpty());
    if (whole)
        finishBody();
    else
        m_state = State::Broken;
}

} // namespace http
