#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <memory>

namespace http {

// Reads one HTTP/1.x answer as its bytes come off the connection: the
// status line and headers, then the body by its framing (length, chunks or
// up to the end of the connection), decoded when it came gzip- or
// deflate-encoded. Nothing is held beyond the head and the decoded body,
// which stops growing at the cap.
class ResponseReader {
public:
    enum class State {
        Head,        // the status line and headers are still coming
        Body,        // the head is in, the body is coming
        Done,        // the whole answer is in
        Broken,      // the answer is not well framed, or ended early
        TooLarge,    // the body went past the cap
        Undecodable, // the body's content encoding could not be undone
    };

    ResponseReader();
    ~ResponseReader();
    ResponseReader(const ResponseReader &) = delete;
    ResponseReader &operator=(const ResponseReader &) = delete;

    // Starts over for a new answer. headOnly: the answer carries no body
    // of interest (the reply to a proxy's CONNECT), so it is done with the
    // head.
    void reset(qint64 maxBody, bool headOnly = false);

    // Takes the next bytes of the connection. Bytes past the end of the
    // answer are left unread; returns how many were taken.
    qsizetype feed(const char *data, qsizetype size);
    // The connection ended: a body that runs to the end of the connection
    // is then complete, anything else unfinished is broken.
    void peerClosed();

    State state() const { return m_state; }
    bool headDone() const { return m_state != State::Head && m_status != 0; }
    // Whether any byte of the answer came at all.
    bool anyReceived() const { return m_received; }
    // Whether the connection may carry another request once this answer is
    // in: its end was framed and neither side asked to close.
    bool connectionReusable() const
    {
        return m_state == State::Done && m_persistent && m_framing != Framing::UntilClose;
    }

    int status() const { return m_status; }
    QByteArray header(const QByteArray &name) const;
    // The decoded body.
    const QByteArray &body() const { return m_body; }
    QByteArray takeBody() { return std::move(m_body); }

private:
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class Chunk { Size, Data, DataEnd, Trailer };
    void headComplete();
    qsizetype feedChunked(const char *data, qsizetype size);
    bool takeBodyBytes(const char *data, qsizetype size);
    bool decode(const char *data, qsizetype size);
    void finishBody();

    State m_state = State::Head;
    qint64 m_maxBody = 0;
    bool m_headOnly = false;
    bool m_received = false;
    bool m_persistent = false;
    QByteArray m_head;
    int m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    Framing m_framing = Framing::None;
    qint64 m_remaining = 0; // of the length or of the current chunk
    qint64 m_rawBody = 0;
    Chunk m_chunk = Chunk::Size;
    QByteArray m_line;
    QByteArray m_body;
    struct Inflater;
    std::unique_ptr<Inflater> m_inflater;
};

} // namespace http
