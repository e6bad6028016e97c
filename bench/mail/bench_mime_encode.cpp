// Encoding a 50 MB attachment with the MIME control against coreutils'
// "base64 -w 76" of the same file, each in a process of its own, and the
// encoder's peak memory (the whole process's maximum resident set).
//
//     bench_mime_encode [--mb N]
//     bench_mime_encode --encode SOURCE DESTINATION   (the child)
#include "platform/mime/MimeControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

// The child: encodes through the control as the mail engine does (worker
// thread, finished event) and prints its peak resident set in KiB.
int encodeChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    mime::MimeControl ctl;
    bool ok = false;
    QObject::connect(&ctl, &mime::MimeControl::EncodingFinished, &app, [&](bool result) {
        ok = result;
        app.quit();
    });
    ctl.setSourceFilename(QString::fromLocal8Bit(argv[2]));
    ctl.setDestinationFilename(QString::fromLocal8Bit(argv[3]));
    ctl.MIMEEncode();
    app.exec();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return ok ? 0 : 1;
}

double timed(const QString &program, const QStringList &args, QByteArray *out = nullptr,
             const QString &stdoutFile = {})
{
    QProcess p;
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    const double s = double(t.nsecsElapsed()) / 1e9;
    if (out)
        *out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--encode")
        return encodeChild(argc, argv);
    QCoreApplication app(argc, argv);
    int mb = 50;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--mb")); i >= 0 && i + 1 < args.size())
        mb = args.at(i + 1).toInt();

    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("attachment.bin"));
    {
        QFile f(src);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < mb; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            f.write(block);
        }
    }
    const QString self = QCoreApplication::applicationFilePath();
    const QString ours = dir.filePath(QStringLiteral("ours.tmp"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.b64"));

    // Warm the page cache so neither side pays for the first read.
    timed(QStringLiteral("cat"), {src}, nullptr, QStringLiteral("/dev/null"));
    double best = 1e9, bestBase = 1e9;
    long peakKiB = 0;
    for (int round = 0; round < 3; ++round) {
        QByteArray out;
        const double s = timed(self, {QStringLiteral("--encode"), src, ours}, &out);
        const double b = timed(QStringLiteral("base64"), {QStringLiteral("-w"), QStringLiteral("76"), src}, nullptr,
                               theirs);
        if (s < 0 || b < 0) {
            std::fprintf(stderr, "an encoder failed\n");
            return 1;
        }
        best = qMin(best, s);
        bestBase = qMin(bestBase, b);
        peakKiB = qMax(peakKiB, out.trimmed().toLong());
    }
    // Same base64 text, line ends aside, and the part header in front.
    QFile a(ours), b(theirs);
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadOnly);
    const QByteArray oursText = a.readAll();
    const QByteArray theirsText = b.readAll();
    const qsizetype body = oursText.indexOf("\r\n\r\n") + 4;
    if (QByteArray(oursText.mid(body)).replace("\r\n", "\n") + "\n" != theirsText) {
        std::fprintf(stderr, "the two encodings differ\n");
        return 1;
    }
    std::printf("encode a %d MB attachment\n", mb);
    std::printf("  MIME control       %8.3f s\n", best);
    std::printf("  base64 -w 76       %8.3f s\n", bestBase);
    std::printf("  ratio control/base64: %.2f  (goal <= 1.50)\n", best / bestBase);
    std::printf("  encoder peak memory: %.1f MB  (goal < 32 MB)\n", double(peakKiB) / 1024);
    return 0;
}
