#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QThread;

namespace mime {

// Encodes one file into one base64 MIME body part written to a destination
// file. The work runs on a thread of its own and streams the file, so a
// large attachment never sits whole in memory; EncodingStarted and
// EncodingFinished arrive on the thread that owns the control.
//
//     ctl.setSourceFilename("/home/ann/offer.pdf");
//     ctl.setDestinationFilename(tmpPath);
//     ctl.MIMEEncode();   // returns at once; wait for EncodingFinished(ok)
//
// The part: "Content-Type: <type>; name=<file name>", then
// "Content-Transfer-Encoding: base64", "Mime-Version: 1.0", an empty line
// and the base64 text in lines of 76 characters, each full line followed by
// CR LF (a last, shorter line has none).
class MimeControl : public QObject {
    Q_OBJECT
public:
    explicit MimeControl(QObject *parent = nullptr);
    // Waits for an encoding under way.
    ~MimeControl() override;

    void setContentType(const QString &type) { m_contentType = type; }
    QString contentType() const { return m_contentType; }
    void setSourceFilename(const QString &path) { m_source = path; }
    QString sourceFilename() const { return m_source; }
    void setDestinationFilename(const QString &path) { m_destination = path; }
    QString destinationFilename() const { return m_destination; }

    // Starts the encoding: 0 when it started, -1 when one is still running
    // (no events follow then).
    int MIMEEncode();
    bool isBusy() const { return m_worker != nullptr; }

    // The part's header block (with the empty line that ends it) for a
    // file name: the name quoted, or as an RFC 2231 value when it is not
    // printable ASCII or holds "=?" (as an encoded word would).
    static QByteArray partHeader(const QString &contentType, const QString &fileName);
    // Does the whole encoding on the calling thread: true on success; on
    // failure the destination is removed and *error says why.
    static bool encodeFile(const QString &source, const QString &destination, const QString &contentType,
                           QString *error = nullptr);

signals:
    void EncodingStarted();
    void EncodingFinished(bool ok);

private:
    void finished(bool ok);

    QString m_contentType = QStringLiteral("application/octet-stream");
    QString m_source;
    QString m_destination;
    QThread *m_worker = nullptr;
};

} // namespace mime
