// The MIME encoder: the part it writes, and how it reports.
#include "platform/mime/MimeControl.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using mime::MimeControl;

namespace {

// The returned path is what the tests hand on as the encoder's source.
QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    return testsupport::writeFile(QDir(dir).filePath(name), bytes);
}

using testsupport::randomBytes;

// A file that cannot be opened gives an empty array, so missing output shows up as a failed
// comparison in the caller.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

// Each slot ending in _data supplies the rows for the slot named without that ending. Most tests
// go through MIMEEncode and have to run the event loop until EncodingFinished arrives;
// fileNameInHeader calls the static encodeFile and gets its result directly.
class TestMimeControl : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test and again before every data row. The tests reuse names
    // such as out.tmp and rely on starting without them: the failure rows need missing.bin to be
    // absent.
    void init() { m_dir = testsupport::freshDir(QStringLiteral("mime")); }

    void encodesFile_data();
    void encodesFile();
    void fileNameInHeader_data();
    void fileNameInHeader();
    void reportsOnOwnerThreadInOrder();
    void failuresReportAtOnce_data();
    void failuresReportAtOnce();
    void secondEncodeWhileBusyIsRefused();

private:
    QString m_dir;
};

// The sizes sit around the line length: 57 bytes are 19 groups of three, which become 19 * 4 = 76
// characters. With 58 bytes, one byte spills into a second line of four characters, two of them
// padding.
void TestMimeControl::encodesFile_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("empty") << qsizetype(0);
    QTest::newRow("one byte") << qsizetype(1);
    QTest::newRow("57 bytes, one full line") << qsizetype(57);
    QTest::newRow("58 bytes") << qsizetype(58);
    QTest::newRow("114 bytes, two full lines") << qsizetype(114);
    // Larger than the encoder's read chunk, not a multiple of it.
    QTest::newRow("3 MB binary") << qsizetype(3 * 1024 * 1024 + 7);
}

void TestMimeControl::encodesFile()
{
    QFETCH(qsizetype, size);
    const QByteArray bytes = randomBytes(size);
    const QString src = writeFile(m_dir, QStringLiteral("data.bin"), bytes);
    // The old content is longer than the output of every row but the last, so any leftover would
    // spoil the checks on the body.
    const QString dst = QDir(m_dir).filePath(QStringLiteral("$$$mime.tmp"));
    // An older file is replaced, not appended to.
    writeFile(m_dir, QStringLiteral("$$$mime.tmp"), QByteArray(100000, 'z'));

    MimeControl ctl;
    // The spy must be connected before the encoding starts, or it could miss the signal.
    QSignalSpy finished(&ctl, &MimeControl::EncodingFinished);
    ctl.setSourceFilename(src);
    ctl.setDestinationFilename(dst);
    // Zero only says that the job was accepted. Whether it worked comes later, in the signal's
    // bool.
    QCOMPARE(ctl.MIMEEncode(), 0);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toBool(), true);

    const QByteArray part = readAll(dst);
    const QByteArray head = "Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
                            "Content-Transfer-Encoding: base64\r\n"
                            "Mime-Version: 1.0\r\n"
                            "\r\n";
    QVERIFY(part.startsWith(head));
    const QByteArray body = part.mid(head.size());
    // Splitting at LF leaves the CR on each full line, hence 77 and not 76 below. The last element
    // is whatever follows the final LF, and it is empty for 57 bytes.
    const QList<QByteArray> lines = body.split('\n');
    // Every full line is 76 characters and ends with CR LF; a shorter last
    // line has no line break, so a multiple of 57 bytes ends with CR LF.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        QCOMPARE(lines[i].size(), 77);
    QCOMPARE(body.endsWith("\r\n"), size > 0 && size % 57 == 0);
    QVERIFY(lines.last().size() < 76);
    QVERIFY(!lines.last().contains('\r'));
    // replace() changes the array in place, so it works on a copy; body is still needed for the
    // length check. The abort option makes a stray character fail the decoding instead of being
    // skipped.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(body).replace("\r\n", ""),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(decoded);
    QCOMPARE(*decoded, bytes);
    // Four characters for each started group of three bytes, plus CR LF for each full line. For 58
    // bytes: 60 / 3 * 4 = 80, plus 1 * 2, gives 82, which is 76 + 2 + 4.
    QCOMPARE(body.size(), (size + 2) / 3 * 4 + size / 57 * 2);
}

// Plain ASCII names stay in a quoted string, with a backslash before each quote or backslash.
// Names with other letters or control characters switch to the name* form, percent-encoded as
// UTF-8.
void TestMimeControl::fileNameInHeader_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::newRow("plain") << "offer 2024.pdf"
                           << QByteArray("Content-Type: application/octet-stream; name=\"offer 2024.pdf\"");
    QTest::newRow("quote and backslash") << "a\"b\\c.txt"
                                         << QByteArray("Content-Type: application/octet-stream; name=\"a\\\"b\\\\c.txt\"");
    QTest::newRow("not ASCII") << QStringLiteral("\u00c5ngstr\u00f6m r\u00e9sum\u00e9.pdf")
                               << QByteArray("Content-Type: application/octet-stream; "
                                             "name*=utf-8''%C3%85ngstr%C3%B6m%20r%C3%A9sum%C3%A9.pdf");
    // Written raw, the CR LF would end the header line and make the rest of the name a header of
    // its own.
    QTest::newRow("line break in the name") << "a\r\nBcc: x.txt"
                                            << QByteArray("Content-Type: application/octet-stream; "
                                                          "name*=utf-8''a%0D%0ABcc%3A%20x.txt");
}

// The source file is really created under each name, so the file system must accept quotes,
// backslashes and line breaks in names.
void TestMimeControl::fileNameInHeader()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, firstLine);
    const QString src = writeFile(m_dir, name, "abc");
    const QString dst = QDir(m_dir).filePath(QStringLiteral("out.tmp"));
    QString error;
    QVERIFY2(MimeControl::encodeFile(src, dst, QStringLiteral("application/octet-stream"), &error), qPrintable(error));
    const QByteArray part = readAll(dst);
    QCOMPARE(part.left(part.indexOf("\r\n")), firstLine);
}

void TestMimeControl::reportsOnOwnerThreadInOrder()
{
    const QString src = writeFile(m_dir, QStringLiteral("big.bin"), randomBytes(2 * 1024 * 1024));
    MimeControl ctl;
    QStringList events;
    QList<QThread *> threads;
    // Both handlers append to the same two lists, so the order of the entries is the order in
    // which the signals were delivered.
    connect(&ctl, &MimeControl::EncodingStarted, this, [&] {
        events << QStringLiteral("started");
        threads << QThread::currentThread();
    });
    connect(&ctl, &MimeControl::EncodingFinished, this, [&](bool ok) {
        events << (ok ? QStringLiteral("finished ok") : QStringLiteral("finished failed"));
        threads << QThread::currentThread();
    });
    ctl.setSourceFilename(src);
    ctl.setDestinationFilename(QDir(m_dir).filePath(QStringLiteral("out.tmp")));
    ctl.MIMEEncode();
    // MIMEEncode returns before anything is reported.
    QVERIFY(events.isEmpty());
    // This keeps the event loop running until both signals have been delivered, or gives up after
    // 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 20000);
    QCOMPARE(events, QStringList({QStringLiteral("started"), QStringLiteral("finished ok")}));
    QCOMPARE(threads, QList<QThread *>({QThread::currentThread(), QThread::currentThread()}));
}

// present.bin is written for every row and missing.bin for none, so each row has just one cause of
// failure.
void TestMimeControl::failuresReportAtOnce_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::newRow("missing source") << "missing.bin" << "out.tmp";
    QTest::newRow("destination folder missing") << "present.bin" << "no/such/folder/out.tmp";
    QTest::newRow("destination is a folder") << "present.bin" << "folder";
}

void TestMimeControl::failuresReportAtOnce()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    writeFile(m_dir, QStringLiteral("present.bin"), "abc");
    QDir(m_dir).mkdir(QStringLiteral("folder"));
    MimeControl ctl;
    QSignalSpy finished(&ctl, &MimeControl::EncodingFinished);
    ctl.setSourceFilename(QDir(m_dir).filePath(source));
    ctl.setDestinationFilename(QDir(m_dir).filePath(destination));
    QElapsedTimer t;
    t.start();
    ctl.MIMEEncode();
    // The wait allows more time than the check after it, so a late report is told apart from one
    // that never comes.
    QVERIFY(finished.wait(5000));
    QVERIFY(t.elapsed() < 2000);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // In the folder row the path exists but is a directory. In the other rows this shows that no
    // partial file was left behind.
    QVERIFY(!QFileInfo(QDir(m_dir).filePath(destination)).isFile());
}

// The large source is there to keep the first job running while the second call is made.
void TestMimeControl::secondEncodeWhileBusyIsRefused()
{
    const QString src = writeFile(m_dir, QStringLiteral("big.bin"), randomBytes(8 * 1024 * 1024));
    MimeControl ctl;
    QSignalSpy finished(&ctl, &MimeControl::EncodingFinished);
    ctl.setSourceFilename(src);
    ctl.setDestinationFilename(QDir(m_dir).filePath(QStringLiteral("out.tmp")));
    QCOMPARE(ctl.MIMEEncode(), 0);
    QVERIFY(ctl.isBusy());
    QCOMPARE(ctl.MIMEEncode(), -1);
    QVERIFY(finished.wait(20000));
    // A signal wrongly sent for the refused call would come through the event loop, so it gets
    // time to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!ctl.isBusy());
}

// No window or font is needed here; a core application provides the event loop that the signals
// rely on.
QTEST_GUILESS_MAIN(TestMimeControl)
#include "tst_mimecontrol.moc"
