/*
 * Runs the file operations on real files in a scratch folder and checks both their results and the
 * error numbers they raise. The failing cases are a table of closures that one test runs row by
 * row. Before each row the folder is built afresh with a.txt, b.txt, an empty subfolder and a
 * folder without write permission, so no row sees what another changed. Paths derive from the
 * folder name set once at the start, because the table is filled before the files exist.
 */
#include "platform/runtime/Files.h"
#include "platform/runtime/VbError.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using Op = std::function<void()>;
// Lets a closure be stored in a test table column and fetched again.
Q_DECLARE_METATYPE(Op)

class TestFiles : public QObject {
    Q_OBJECT

    QString m_dir;
    QString at(const QString &name) const { return QDir(m_dir).filePath(name); }

    static void put(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Gives a marker for a file that can't be opened, so a lost file does not compare equal to an
    // empty one.
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // A folder the test may not write into, and a file in it: the
    // permission rows. Root passes every mode check, so it is given
    // kernel files that refuse even root.
    QString lockedFolder() const { return ::geteuid() == 0 ? QStringLiteral("/sys/kernel") : at(QStringLiteral("locked")); }
    QString lockedFile() const { return ::geteuid() == 0 ? QStringLiteral("/proc/version") : at(QStringLiteral("locked/keep.txt")); }

private Q_SLOTS:
    void initTestCase() { m_dir = QDir(testsupport::scratchDir()).filePath(QStringLiteral("files")); }

    void init()
    {
        // Gives the locked folder its write permission back first, in case an earlier run ended
        // before doing so; otherwise its contents could not be removed. If the folder is not there
        // yet, the failed chmod is ignored.
        cleanup();
        // The table rows hold paths built from m_dir, so the fresh folder has to be that same one.
        QVERIFY(testsupport::freshDir(QStringLiteral("files")) == m_dir);
        put(at(QStringLiteral("a.txt")), "alpha");
        put(at(QStringLiteral("b.txt")), "beta");
        QDir(m_dir).mkdir(QStringLiteral("sub"));
        QDir(m_dir).mkdir(QStringLiteral("locked"));
        // Must come before the chmod to 0555, after which nothing can be created in this folder.
        put(at(QStringLiteral("locked/keep.txt")), "keep");
        ::chmod(QFile::encodeName(at(QStringLiteral("locked"))).constData(), 0555);
    }

    // Mode 0755 lets the next preparation empty the folder again.
    void cleanup() { ::chmod(QFile::encodeName(at(QStringLiteral("locked"))).constData(), 0755); }

    // The closures capture their paths by value, because they run after this function has
    // returned. Where a name is missing, the number tells whether the file or its folder is
    // absent: none.txt in an existing folder is FileNotFound, nofolder/x.txt is PathNotFound.
    void failuresRaiseTheRuntimeNumbers_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("number");
        const QString a = at(QStringLiteral("a.txt"));
        const QString b = at(QStringLiteral("b.txt"));
        const QString sub = at(QStringLiteral("sub"));
        const QString none = at(QStringLiteral("none.txt"));
        const QString noFolder = at(QStringLiteral("nofolder/x.txt"));
        const QString locked = QDir(lockedFolder()).filePath(QStringLiteral("new.txt"));
        // Needs this->, since the local variable already hides the method's name in its own
        // initializer.
        const QString lockedFile = this->lockedFile();
        // A Linux device that can be opened but refuses writes for lack of space, so a full disk
        // can be tested without filling one.
        const QString full = QStringLiteral("/dev/full");

        QTest::newRow("copy: no source") << Op([=] { vb::FileCopy(none, b); }) << vb::err::FileNotFound;
        QTest::newRow("copy: source folder missing") << Op([=] { vb::FileCopy(noFolder, b); }) << vb::err::PathNotFound;
        QTest::newRow("copy: into a missing folder") << Op([=] { vb::FileCopy(a, noFolder); }) << vb::err::PathNotFound;
        QTest::newRow("copy: a folder") << Op([=] { vb::FileCopy(sub, b); }) << vb::err::PathFileAccess;
        // Refused before harm is done: the check after the row still finds "alpha" in a.txt.
        QTest::newRow("copy: onto itself") << Op([=] { vb::FileCopy(a, a); }) << vb::err::PermissionDenied;
        QTest::newRow("copy: no room") << Op([=] { vb::FileCopy(a, full); }) << vb::err::DiskFull;
        QTest::newRow("copy: folder not writable") << Op([=] { vb::FileCopy(a, locked); }) << vb::err::PermissionDenied;
        QTest::newRow("rename: no source") << Op([=] { vb::RenameFile(none, sub + "/n.txt"); }) << vb::err::FileNotFound;
        // Unlike a copy, a rename does not replace its target, so b.txt keeps "beta".
        QTest::newRow("rename: onto an existing file") << Op([=] { vb::RenameFile(a, b); }) << vb::err::FileExists;
        QTest::newRow("rename: into a missing folder") << Op([=] { vb::RenameFile(a, noFolder); }) << vb::err::PathNotFound;
        QTest::newRow("kill: no file") << Op([=] { vb::Kill(none); }) << vb::err::FileNotFound;
        QTest::newRow("kill: folder missing") << Op([=] { vb::Kill(noFolder); }) << vb::err::PathNotFound;
        QTest::newRow("kill: a folder") << Op([=] { vb::Kill(sub); }) << vb::err::PathFileAccess;
        // Deleting needs write permission on the folder, not on the file, so the 0555 folder is
        // what protects keep.txt.
        QTest::newRow("kill: protected") << Op([=] { vb::Kill(lockedFile); }) << vb::err::PermissionDenied;
        QTest::newRow("mkdir: exists") << Op([=] { vb::MkDir(sub); }) << vb::err::PathFileAccess;
        const QString deeper = at(QStringLiteral("no/deeper"));
        // Two levels are missing here; MkDir makes one level and does not create parents.
        QTest::newRow("mkdir: parent missing") << Op([=] { vb::MkDir(deeper); }) << vb::err::PathNotFound;
        QTest::newRow("length: no file") << Op([=] { vb::FileLen(none); }) << vb::err::FileNotFound;
        QTest::newRow("date: no file") << Op([=] { vb::FileDateTime(none); }) << vb::err::FileNotFound;
        QTest::newRow("read: no file") << Op([=] { vb::ReadText(none); }) << vb::err::FileNotFound;
        QTest::newRow("read: a folder") << Op([=] { vb::ReadText(sub); }) << vb::err::PathFileAccess;
        QTest::newRow("write: folder missing") << Op([=] { vb::WriteText(noFolder, "x"); }) << vb::err::PathNotFound;
        QTest::newRow("write: folder not writable") << Op([=] { vb::WriteText(locked, "x"); }) << vb::err::PermissionDenied;
        QTest::newRow("write: no room") << Op([=] { vb::WriteText(full, "x"); }) << vb::err::DiskFull;
        QTest::newRow("append: no room") << Op([=] { vb::AppendText(full, "x"); }) << vb::err::DiskFull;
        QTest::newRow("append: folder missing") << Op([=] { vb::AppendText(noFolder, "x"); }) << vb::err::PathNotFound;
        // An empty name is rejected as a name, not reported as a missing file.
        QTest::newRow("empty name") << Op([] { vb::Kill(QString()); }) << vb::err::BadFileName;
    }

    void failuresRaiseTheRuntimeNumbers()
    {
        QFETCH(Op, op);
        QFETCH(int, number);
        try {
            op();
            // Reached only when the operation returned normally, which is a failure for these
            // rows.
            QFAIL("no error raised");
        } catch (const vb::VbError &e) {
            QCOMPARE(e.number(), number);
        }
        // A failed operation leaves the files it was given alone.
        QCOMPARE(bytesOf(at(QStringLiteral("a.txt"))), QByteArray("alpha"));
        QCOMPARE(bytesOf(at(QStringLiteral("b.txt"))), QByteArray("beta"));
    }

    void operationsDoTheirWork()
    {
        const QString a = at(QStringLiteral("a.txt"));
        const QString b = at(QStringLiteral("b.txt"));
        const QString t = at(QStringLiteral("sub/t.txt"));

        QVERIFY(vb::FileExists(a));
        QVERIFY(!vb::FileExists(at(QStringLiteral("sub"))));
        QVERIFY(vb::FolderExists(at(QStringLiteral("sub"))));
        QVERIFY(!vb::FileExists(QString()));

        vb::FileCopy(a, b); // replaces
        QCOMPARE(bytesOf(b), QByteArray("alpha"));

        // Mixes characters of one, two and three UTF-8 bytes with CR LF breaks, to show that
        // neither encoding nor line ends change on the way through.
        const QString text = QStringLiteral("Caf\u00e9 \u2022 one\r\ntwo\r\n");
        vb::WriteText(t, text);
        vb::AppendText(t, QStringLiteral("three"));
        QCOMPARE(vb::ReadText(t), text + QStringLiteral("three"));
        // Length is in bytes, not characters: with "three" the text has 22 characters but 25
        // bytes, as the accented letter takes two and the bullet three.
        QCOMPARE(vb::FileLen(t), qint64((text + QStringLiteral("three")).toUtf8().size()));
        // Shorter than what was there, so leftovers of the old text would show.
        vb::WriteText(t, QStringLiteral("short"));
        QCOMPARE(vb::ReadText(t), QStringLiteral("short"));
        QVERIFY(qAbs(vb::FileDateTime(t).secsTo(QDateTime::currentDateTime())) < 60);

        // The target lies one folder up, so this moves the file as well as renaming it.
        vb::RenameFile(t, at(QStringLiteral("moved.txt")));
        QVERIFY(!vb::FileExists(t));
        QCOMPARE(vb::ReadText(at(QStringLiteral("moved.txt"))), QStringLiteral("short"));

        vb::MkDir(at(QStringLiteral("made")));
        QVERIFY(vb::FolderExists(at(QStringLiteral("made"))));
        vb::Kill(at(QStringLiteral("moved.txt")));
        QVERIFY(!vb::FileExists(at(QStringLiteral("moved.txt"))));
    }
};

// No widgets are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
