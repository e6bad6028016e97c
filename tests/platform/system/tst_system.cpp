/*
 * Exercises the platform layer's system calls from Qt Test slots: connection state, opening of
 * addresses, free disk space, sound playback and the search for a program on PATH. Each slot whose
 * name ends in _data fills a table, and Qt runs the slot of the same name once per row. The URL
 * opener and the PATH variable are shared by the whole process, so the tests that replace them put
 * them back before comparing, since a failed QCOMPARE returns from the slot at once.
 */
#include "platform/system/Connection.h"
#include "platform/system/Desktop.h"
#include "platform/system/Sound.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <QtTest>

using Reach = QNetworkInformation::Reachability;
// Makes the enum known to the meta-type system, so it can be a column type and be read back by
// QFETCH.
Q_DECLARE_METATYPE(QNetworkInformation::Reachability)

namespace {
// A short, silent PCM WAV file.
QByteArray silentWav(int ms)
{
    const quint32 rate = 8000;
    // Multiplies before dividing, so lengths under a second do not round to zero: 200 ms gives
    // 8000 * 200 / 1000 = 1600 samples. The product must fit 32 bits, which limits ms to about
    // 536,000.
    const quint32 samples = rate * quint32(ms) / 1000;
    QByteArray b;
    // WAV numbers are little-endian; converting first lets the raw bytes be appended on a host of
    // either byte order.
    auto u32 = [&b](quint32 v) { v = qToLittleEndian(v); b.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&b](quint16 v) { v = qToLittleEndian(v); b.append(reinterpret_cast<const char *>(&v), 2); };
    b.append("RIFF");
    // The RIFF size leaves out the 8 bytes of its own tag and size. For 200 ms it is 36 + 3200 =
    // 3236, in a file of 3244 bytes.
    u32(36 + samples * 2);
    b.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // Byte rate, block size and sample width must agree: one 16-bit channel makes blocks of 2
    // bytes, so 8000 * 2 = 16000 bytes a second.
    u32(rate * 2);
    u16(2);
    u16(16);
    b.append("data");
    u32(samples * 2);
    b.append(QByteArray(int(samples * 2), '\0'));
    return b;
}
} // namespace

class TestSystem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connection_data()
    {
        QTest::addColumn<Reach>("reach");
        QTest::addColumn<bool>("interfaceUp");
        QTest::addColumn<bool>("connected");
        // The interface is down in this row, which shows that a definite answer from the backend
        // outweighs the interface flag.
        QTest::newRow("online") << Reach::Online << false << true;
        QTest::newRow("disconnected, cable in") << Reach::Disconnected << true << false;
        QTest::newRow("local network only") << Reach::Local << true << false;
        QTest::newRow("site only") << Reach::Site << true << false;
        // With reachability unknown the interface flag decides, so these two rows differ in that
        // flag and in the result.
        QTest::newRow("no backend, interface up") << Reach::Unknown << true << true;
        QTest::newRow("no backend, nothing up") << Reach::Unknown << false << false;
    }

    void connection()
    {
        QFETCH(Reach, reach);
        QFETCH(bool, interfaceUp);
        QFETCH(bool, connected);
        QCOMPARE(sys::connectedFrom(reach, interfaceUp), connected);
    }

    void noDialUpOnThisSystem()
    {
        QVERIFY(!sys::InternetAutodial());
        QVERIFY(sys::InternetAutodialHangup());
        sys::InternetGetConnectedState(); // answers without hanging or crashing
    }

    void browserAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened"); // empty: refused
        QTest::newRow("http") << "http://example.com/links.htm" << "http://example.com/links.htm";
        QTest::newRow("https") << "https://example.com/" << "https://example.com/";
        QTest::newRow("upper-case scheme") << "HTTP://example.com/" << "http://example.com/";
        QTest::newRow("local file") << "file:///tmp/page.htm" << "file:///tmp/page.htm";
        // A bare absolute path becomes a file URL. The blank stays readable in the expected text
        // because the comparison uses toDisplayString.
        QTest::newRow("local path") << "/tmp/My Links.htm" << "file:///tmp/My Links.htm";
        QTest::newRow("blanks around") << "  https://example.com/  " << "https://example.com/";
        QTest::newRow("mail") << "mailto:someone@example.com" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("ftp") << "ftp://example.com/" << "";
        // A web scheme is not enough by itself: an address without a host is refused.
        QTest::newRow("no host") << "http:///path" << "";
        QTest::newRow("relative") << "links.htm" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("shell text") << "http://example.com/;rm -rf ~" << "";
    }

    void browserAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, opened);
        QList<QUrl> seen;
        // Records the URL in place of starting a browser, and reports success so that the result
        // of OpenUrl depends on the address.
        sys::setUrlOpener([&seen](const QUrl &u) {
            seen.append(u);
            return true;
        });
        const bool ok = sys::OpenUrl(address);
        // The opener refers to the local list, so it must be gone before the slot can return.
        sys::setUrlOpener(nullptr);
        QCOMPARE(ok, !opened.isEmpty());
        // A refused address must not reach the opener at all, which the return value alone would
        // not show.
        QCOMPARE(seen.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(seen.first().toDisplayString(), opened);
    }

    void freeDiskSpace()
    {
        QVERIFY(sys::FreeDiskSpace(testsupport::scratchDir()) > 0);
        // Failure is -1, which cannot be mistaken for the 0 of a full disk.
        QCOMPARE(sys::FreeDiskSpace(QDir(testsupport::scratchDir()).filePath(QStringLiteral("missing"))), qint64(-1));
        QCOMPARE(sys::FreeDiskSpace(QString()), qint64(-1));
    }

    void completionSound()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("sound"));
        QVERIFY(!sys::PlaySound(QDir(dir).filePath(QStringLiteral("missing.wav"))));
        QVERIFY(!sys::PlaySound(dir)); // a folder is no sound file
        const QString wav = QDir(dir).filePath(QStringLiteral("done.wav"));
        QFile f(wav);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(silentWav(200));
        // Closing flushes the buffered bytes, so the player finds a complete file.
        f.close();
        QElapsedTimer t;
        t.start();
        QVERIFY(sys::PlaySound(wav, 5000));
        QVERIFY(t.elapsed() < 6000);
        // Not a sound at all: still harmless.
        const QString junk = QDir(dir).filePath(QStringLiteral("junk.wav"));
        QFile j(junk);
        QVERIFY(j.open(QIODevice::WriteOnly));
        j.write("not a wave file");
        j.close();
        // The result is true here, unlike for the missing file and the folder: unplayable content
        // in an existing file does not count as failure.
        QVERIFY(sys::PlaySound(junk, 2000));
    }

    void systemInfoProgramIsFoundOnPath()
    {
        const QString bin = testsupport::freshDir(QStringLiteral("bin"));
        const QString prog = QDir(bin).filePath(QStringLiteral("pw-fake-sysinfo"));
        QFile f(prog);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const QByteArray oldPath = qgetenv("PATH");
        // The scratch folder goes in front of the old PATH, so it is searched first and the usual
        // programs stay reachable.
        qputenv("PATH", bin.toUtf8() + ':' + oldPath);
        // The first name matches nothing, so the search has to go on to the second candidate.
        const QString found = sys::FindSystemInfoProgram({QStringLiteral("pw-no-such-program"), QStringLiteral("pw-fake-sysinfo")});
        const QString none = sys::FindSystemInfoProgram({QStringLiteral("pw-no-such-program")});
        qputenv("PATH", oldPath);
        QCOMPARE(found, prog);
        QCOMPARE(none, QString());
        // Looks at the list of candidate names, so the test does not depend on hardinfo being
        // installed.
        QVERIFY(sys::systemInfoPrograms().contains(QStringLiteral("hardinfo")));
    }
};

QTEST_MAIN(TestSystem)
#include "tst_system.moc"
