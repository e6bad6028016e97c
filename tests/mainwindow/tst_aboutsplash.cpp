// The splash window and the About box as the user meets them: real widgets
// offscreen, boxes answered through the scripted dialog service.
#include "core/modPairweave.h"
#include "mainwindow/Presentation.h"
#include "mainwindow/frmAbout.h"
#include "mainwindow/frmSplash.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Forms.h"
#include "platform/system/Desktop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace vb;
using presentation::pxX;
using presentation::pxY;

namespace {

// PW_SCREENSHOT_DIR set: the windows are kept as pictures for a look.
void keepPicture(QWidget &w, const QString &name)
{
    // Unset and empty both mean no picture. With /tmp/pics the splash is saved as
    // /tmp/pics/splash.png; the directory must exist, since save() does not create it.
    const QString dir = qEnvironmentVariable("PW_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Text shown in full: a label is at least as large as its text needs,
// and no two texts of a window overlap.
void checkNothingCut(QWidget &window)
{
    // Gathers the visible texts first, because overlaps can be judged only once all are known. A
    // failing QVERIFY2 returns from this helper alone: the test is marked failed, but its caller
    // carries on.
    QList<QWidget *> texts;
    for (QLabel *l : window.findChildren<QLabel *>()) {
        // isVisibleTo() tells whether the label would show along with the window, so labels hidden
        // on purpose are skipped. Empty ones draw nothing that could be cut.
        if (l->text().isEmpty() || !l->isVisibleTo(&window))
            continue;
        // A wrapped label's size hint assumes a width of its own choosing, so the height needed at
        // the actual width is what counts.
        if (l->wordWrap())
            QVERIFY2(l->heightForWidth(l->width()) <= l->height(), qPrintable(l->objectName()));
        else
            QVERIFY2(l->sizeHint().width() <= l->width() && l->sizeHint().height() <= l->height(),
                     qPrintable(l->objectName()));
        texts.append(l);
    }
    for (QPushButton *b : window.findChildren<QPushButton *>()) {
        QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->objectName()));
        texts.append(b);
    }
    for (QWidget *w : texts) {
        // geometry() is relative to the parent and window.rect() starts at 0,0, so both agree for
        // direct children of the window.
        QVERIFY2(window.rect().contains(w->geometry()), qPrintable(w->objectName()));
        // Touching is allowed: a text ending at pixel 99 does not intersect one that starts at
        // 100.
        for (QWidget *other : texts)
            if (w != other)
                QVERIFY2(!w->geometry().intersects(other->geometry()),
                         qPrintable(w->objectName() + QStringLiteral(" overlaps ") + other->objectName()));
    }
}

// A missing label yields, for example, "<no Label2>", so the failed comparison names the label
// instead of showing an empty text.
QString textOf(const QWidget &window, const char *name)
{
    const auto *l = window.findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// An executable script on a PATH the test controls.
void writeProgram(const QString &path, const QByteArray &body, bool executable)
{
    testsupport::writeFile(path, body);
    // setPermissions() replaces the whole set, so the file is executable only if the bit is added
    // here, whatever writeFile() left.
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        p |= QFile::ExeOwner;
    QFile::setPermissions(path, p);
}

} // namespace

// Each About test queues its actions with a ScriptedDialogs and then opens the box modally, so its
// clicks and checks run inside showModal(). Results needed afterwards are copied into local
// variables.
class tst_AboutSplash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void splash();
    void aboutContents();
    void aboutCentredOverMainWindow_data();
    void aboutCentredOverMainWindow();
    void aboutCloses_data();
    void aboutCloses();
    void systemInfo_data();
    void systemInfo();
    void homePage_data();
    void homePage();

private:
    // Shows the About box over m_main; act runs while it is up.
    void runAbout(ScriptedDialogs &d, const std::function<void(frmAbout &)> &act);
    // A plain widget that plays the box's owner. It is a member shared by all tests, so cleanup()
    // must not unload it.
    QWidget m_main;
    // PATH as found at the start; cleanup() restores it because systemInfo() replaces it.
    QByteArray m_path;
};

void tst_AboutSplash::initTestCase()
{
    m_path = qgetenv("PATH");
    // Main() is not run in these tests, so the title is built here before any window is shown.
    gsProgramTitle = BuildProgramTitle();
    m_main.setObjectName(QStringLiteral("frmMain"));
    // The position is in pixels, the size in twips: at 15 twips to the pixel 9480 x 6555 becomes
    // 632 x 437.
    m_main.setGeometry(200, 150, pxX(9480), pxY(6555));
    m_main.show();
}

// Reports success without starting a browser; homePage() installs its own opener over this one.
void tst_AboutSplash::init() { sys::setUrlOpener([](const QUrl &) { return true; }); }

// Qt Test calls this after a failed test as well, so the environment is restored even when a check
// ends the test early.
void tst_AboutSplash::cleanup()
{
    qputenv("PATH", m_path);
    // The opener set by homePage() refers to that function's local variables and must not stay
    // installed.
    sys::setUrlOpener(nullptr);
    for (QWidget *w : Forms::all())
        if (w != &m_main)
            Forms::Unload(w);
}

void tst_AboutSplash::runAbout(ScriptedDialogs &d, const std::function<void(frmAbout &)> &act)
{
    // Queued before the box opens, because showModal() does not return until it has closed. A
    // failing check inside the lambda leaves only the lambda, so the code after runAbout() still
    // runs.
    d.answerWindow([&](QDialog &w) {
        auto *box = qobject_cast<frmAbout *>(&w);
        QVERIFY(box);
        act(*box);
    });
    frmAbout::showModal(&m_main);
}

void tst_AboutSplash::splash()
{
    frmSplash::showSplash();
    auto *s = qobject_cast<frmSplash *>(Forms::byName(QStringLiteral("frmSplash")));
    QVERIFY(s);
    QVERIFY(s->isVisible());
    QVERIFY(s->windowFlags() & Qt::FramelessWindowHint);
    // At 15 twips to the pixel this is 286 x 218.
    QCOMPARE(s->size(), QSize(pxX(4290), pxY(3270)));
    // In the middle of the screen.
    const QRect area = s->screen()->availableGeometry();
    // One pixel of slack covers the rounding of the centre when sizes are even or odd.
    QVERIFY(qAbs(s->geometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(s->geometry().center().y() - area.center().y()) <= 1);

    QCOMPARE(textOf(*s, "Label2"), QStringLiteral("Rovirazavi Zide Ziduzav"));
    QCOMPARE(textOf(*s, "Label1_0"), QStringLiteral("Release:"));
    QCOMPARE(textOf(*s, "Label1_1"), QStringLiteral("Build:"));
    QCOMPARE(textOf(*s, "lblVersion"), QString::number(App::Major()) + u'.' + QString::number(App::Minor()));
    // The build is padded to three digits: 7 reads "007", while 1234 stays as it is.
    QCOMPARE(textOf(*s, "lblBuild"), QStringLiteral("%1").arg(App::Revision(), 3, 10, QLatin1Char('0')));
    for (QLabel *l : s->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            QCOMPARE(l->accessibleName(), l->text());
    // QFontInfo gives the font really used, not the one asked for, so this fails where the family
    // cannot be resolved.
    QCOMPARE(QFontInfo(s->Label2->font()).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(s->Label2->palette().color(QPalette::WindowText), QColor(0, 0, 0x40));

    // White ground, the frame drawn, the logo not blank.
    const QImage shot = s->grab().toImage();
    keepPicture(*s, QStringLiteral("splash"));
    // Single-pixel probes. At 15 twips to the pixel, pxX(30) is column 2, where the left frame
    // line must run, while the bottom edge lies outside the frame and stays white. Moving the
    // frame by a pixel or so can break them.
    QCOMPARE(QColor(shot.pixel(shot.width() / 2, shot.height() - pxY(20))), QColor(Qt::white));
    QCOMPARE(QColor(shot.pixel(pxX(30), shot.height() / 2)), QColor(0x40, 0x40, 0x40));
    const QImage logo = s->imgLogo->pixmap().toImage();
    QVERIFY(!logo.isNull());
    // Every second pixel in both directions is sampled, a quarter of the image, and a tenth of the
    // samples must be mostly opaque. For a 200 x 100 logo that is more than 500 of 5000.
    int inked = 0;
    for (int y = 0; y < logo.height(); y += 2)
        for (int x = 0; x < logo.width(); x += 2)
            inked += qAlpha(logo.pixel(x, y)) > 128;
    QVERIFY2(inked > logo.width() * logo.height() / 40, "the logo is nearly empty");
    checkNothingCut(*s);
}

void tst_AboutSplash::aboutContents()
{
    ScriptedDialogs d;
    runAbout(d, [&](frmAbout &box) {
        QCOMPARE(box.windowTitle(), QStringLiteral("About Pairweave Ultrel"));
        QCOMPARE(box.parentWidget(), &m_main);
        QVERIFY(!(box.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(box.lblTitle->text(), QStringLiteral("Pairweave Ultrel\u2122"));
        QCOMPARE(textOf(box, "Label1_2"), QStringLiteral("Release:"));
        QCOMPARE(textOf(box, "Label1_1"), QStringLiteral("Build:"));
        // The expected texts come from the presentation helpers, so this checks that the labels
        // use them, not how the numbers are formatted.
        QCOMPARE(box.lblVersion->text(), presentation::versionText(App::Major(), App::Minor()));
        QCOMPARE(box.lblBuild->text(), presentation::buildText(App::Revision()));
        QCOMPARE(box.lblDescription->text(),
                 QStringLiteral("Pairweave Ultrel is designed to assist you in managing reciprocal website links from "
                                "your initial offering to the testing of each implemented link.  We expect you to "
                                "follow proper Internet etiquette in its use."));
        QCOMPARE(textOf(box, "Label1_0"), QStringLiteral("For technical support and other related questions, send "
                                                         "email to ")
                                              + presentation::supportMailbox() + u'.');
        QCOMPARE(box.Label2->text(), presentation::homePageAddress());
        QCOMPARE(box.lblDisclaimer->text(), QString());
        // Credits name what the program is built with, and their licences.
        const QString credits = box.Label5->text() + u' ' + box.Label6->text();
        for (const char *part : {"Qt", "GNU LGPL 3", "SQLCipher", "BSD", "Hunspell", "MPL 1.1", "Tango", "public domain"})
            QVERIFY2(credits.contains(QString::fromLatin1(part)), part);
        QVERIFY(!credits.contains(QStringLiteral("WSpell")));

        // The home page looks like a link.
        QCOMPARE(box.Label2->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(box.Label2->font().underline());
        QCOMPARE(box.Label2->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(QFontInfo(box.lblTitle->font()).family(), QStringLiteral("Liberation Sans"));
        QVERIFY(box.lblTitle->font().bold());

        // Names for screen readers and the black-box tests.
        QCOMPARE(box.cmdOK->text(), QStringLiteral("OK"));
        QCOMPARE(box.cmdSysInfo->text(), QStringLiteral("&System Info..."));
        // The ampersand only marks the shortcut key, so the accessible name leaves it out.
        QCOMPARE(box.cmdSysInfo->accessibleName(), QStringLiteral("System Info..."));
        // The default button is what Enter presses; aboutCloses() relies on it.
        QVERIFY(box.cmdOK->isDefault());
        for (const char *name : {"picIcon", "lblTitle", "Label1_0", "Label1_1", "Label1_2", "lblVersion", "lblBuild",
                                 "Label2", "Label5", "Label6", "Line1_2", "Line1_3", "Line1_4", "Line1_6",
                                 "lblDescription", "lblDisclaimer", "cmdOK", "cmdSysInfo"})
            QVERIFY2(box.findChild<QWidget *>(QString::fromLatin1(name)), name);
        for (QLabel *l : box.findChildren<QLabel *>())
            if (!l->text().isEmpty())
                QCOMPARE(l->accessibleName(), l->text());
        QVERIFY(!box.picIcon->pixmap().isNull());

        // At least the designed size, and nothing cut in this platform's fonts.
        QVERIFY(box.outerTwips().width() >= frmAbout::kWidth);
        QVERIFY(box.outerTwips().height() >= frmAbout::kHeight);
        checkNothingCut(box);
        // The etched rules lie between the texts they separate.
        QVERIFY(box.Line1[2]->geometry().top() >= box.Label6->geometry().bottom());
        QVERIFY(box.Line1[3]->geometry().bottom() < box.lblDescription->geometry().top());
        QVERIFY(box.Line1[4]->geometry().top() > box.Label1[0]->geometry().bottom());
        QVERIFY(box.Line1[6]->geometry().bottom() < box.cmdOK->geometry().top());
        keepPicture(box, QStringLiteral("about"));
        // Comes last, as it ends the modal box and with it the chance to inspect the widgets.
        box.cmdOK->click();
    });
    // No box appeared without a scripted answer, and no answer was left over. The second check
    // also shows that the lambda with the checks was really taken up.
    QCOMPARE(d.unexpected().size(), 0);
    QCOMPARE(d.pending(), 0);
}

void tst_AboutSplash::aboutCentredOverMainWindow_data()
{
    QTest::addColumn<QRect>("mainTwips");
    QTest::addColumn<bool>("withMain");

    QTest::newRow("default size") << QRect(3000, 2250, 9480, 6555) << true;
    QTest::newRow("large") << QRect(0, 0, 18000, 12000) << true;
    // The offset turns negative here: with an owner 200 pixels wide at x = 400, a box 380 wide
    // belongs at 400 + (200 - 380) / 2 = 310, beyond the owner's left edge.
    QTest::newRow("smaller than the box") << QRect(6000, 6000, 3000, 2400) << true;
    // Without an owner the box is centred on the primary screen; the empty rectangle is not used.
    QTest::newRow("no main window") << QRect() << false;
}

void tst_AboutSplash::aboutCentredOverMainWindow()
{
    QFETCH(QRect, mainTwips);
    QFETCH(bool, withMain);

    if (withMain)
        m_main.setGeometry(pxX(mainTwips.x()), pxY(mainTwips.y()), pxX(mainTwips.width()), pxY(mainTwips.height()));
    // The frame counts on both sides of the sum: frameGeometry() here and outerTwips() for the
    // box.
    const QRect owner = withMain ? m_main.frameGeometry() : QApplication::primaryScreen()->availableGeometry();
    QPoint shownAt;
    QSize outer;
    ScriptedDialogs d;
    d.answerWindow([&](QDialog &w) {
        // Position and size are copied out while the box is up, for comparison after showModal()
        // has returned.
        shownAt = w.frameGeometry().topLeft();
        outer = QSize(pxX(static_cast<frmAbout &>(w).outerTwips().width()),
                      pxY(static_cast<frmAbout &>(w).outerTwips().height()));
        w.accept();
    });
    frmAbout::showModal(withMain ? &m_main : nullptr);
    QCOMPARE(d.unexpected().size(), 0);
    // left = owner's left + (owner's width - box width) / 2, and the same for top.
    const QPoint expected(owner.left() + (owner.width() - outer.width()) / 2,
                          owner.top() + (owner.height() - outer.height()) / 2);
    // The distances in x and y are added, and two pixels in total are allowed for rounding between
    // twips and pixels.
    QVERIFY2((shownAt - expected).manhattanLength() <= 2,
             qPrintable(QStringLiteral("at %1,%2, expected %3,%4")
                            .arg(shownAt.x()).arg(shownAt.y()).arg(expected.x()).arg(expected.y())));
    // m_main is shared and cleanup() does not reset its geometry, so later rows and tests get the
    // starting size back here.
    m_main.setGeometry(200, 150, pxX(9480), pxY(6555));
}

void tst_AboutSplash::aboutCloses_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("OK") << "ok";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "close";
}

void tst_AboutSplash::aboutCloses()
{
    QFETCH(QString, how);
    // Starts false, so the test also fails if the box never comes up.
    bool closed = false;
    ScriptedDialogs d;
    // Return reaches the default button and Escape rejects the dialog, so neither key needs the
    // focus on a particular widget. The "close" row takes the last branch.
    runAbout(d, [&](frmAbout &box) {
        if (how == QLatin1String("ok"))
            box.cmdOK->click();
        else if (how == QLatin1String("enter"))
            QTest::keyClick(&box, Qt::Key_Return);
        else if (how == QLatin1String("esc"))
            QTest::keyClick(&box, Qt::Key_Escape);
        else
            box.close();
        // Read inside the lambda, while the box object certainly still exists.
        closed = !box.isVisible();
    });
    QVERIFY(closed);
    QCOMPARE(d.unexpected().size(), 0);
}

void tst_AboutSplash::systemInfo_data()
{
    QTest::addColumn<QString>("program");   // name on the test's PATH, empty: none
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("starts");

    // The mark file is the evidence that the program ran. The script works with PATH cut down to
    // the test's directory, because /bin/sh is an absolute path and echo is built into the shell.
    const QByteArray runs = "#!/bin/sh\necho started > \"$PW_SYSINFO_MARK\"\n";
    QTest::newRow("none on PATH") << QString() << QByteArray() << false << false;
    QTest::newRow("first known program") << sys::systemInfoPrograms().first() << runs << true << true;
    // With only the last name present, the search has to go through the whole list.
    QTest::newRow("last known program") << sys::systemInfoPrograms().last() << runs << true << true;
    QTest::newRow("not executable") << sys::systemInfoPrograms().first() << runs << false << false;
    // The file is found and has its executable bit, but its interpreter does not exist, so the
    // failure comes only at the start itself.
    QTest::newRow("fails to start") << sys::systemInfoPrograms().first() << QByteArray("#!/nonexistent/shell\n") << true
                                    << false;
}

void tst_AboutSplash::systemInfo()
{
    QFETCH(QString, program);
    QFETCH(QByteArray, body);
    QFETCH(bool, executable);
    QFETCH(bool, starts);

    // New directories for each row, so a program or mark from an earlier row cannot decide this
    // one.
    const QString bin = testsupport::freshDir(QStringLiteral("bin"));
    const QString mark = QDir(testsupport::freshDir(QStringLiteral("mark"))).filePath(QStringLiteral("started"));
    if (!program.isEmpty())
        writeProgram(QDir(bin).filePath(program), body, executable);
    // Replaces PATH instead of extending it; otherwise an information program installed on the
    // machine could be found.
    qputenv("PATH", bin.toLocal8Bit());
    // The started program inherits this variable and learns from it where to write the mark.
    qputenv("PW_SYSINFO_MARK", mark.toLocal8Bit());

    ScriptedDialogs d;
    bool stillOpen = false;
    runAbout(d, [&](frmAbout &box) {
        // The message box opens during the click below, so its answer has to be queued beforehand.
        if (!starts)
            d.answer(vbOK);
        QTest::mouseClick(box.cmdSysInfo, Qt::LeftButton);
        // Neither starting the program nor the failure message may close the About box.
        stillOpen = box.isVisible();
        box.cmdOK->click();
    });
    // cleanup() does not remove this variable, so it goes before the first check that could end
    // the test. A program already started keeps its own copy.
    qunsetenv("PW_SYSINFO_MARK");
    QVERIFY(stillOpen);
    QCOMPARE(d.unexpected().size(), 0);
    QCOMPARE(d.pending(), 0);
    if (starts) {
        QCOMPARE(d.shown().size(), 1); // the About box alone
        // The program runs in a process of its own and may write the mark after the click has
        // returned, so the check is repeated until it holds or times out.
        QTRY_VERIFY(QFile::exists(mark));
    } else {
        QCOMPARE(d.shown().size(), 2);
        // Entry 0 is the About box, entry 1 the message shown over it.
        const ShownDialog &box = d.shown().at(1);
        QCOMPARE(box.kind, DialogKind::MessageBox);
        QCOMPARE(box.text, QStringLiteral("System Information Is Unavailable At This Time"));
        QCOMPARE(box.style, int(vbOKOnly));
        QCOMPARE(box.title, App::Title());
        QVERIFY(!QFile::exists(mark));
    }
}

void tst_AboutSplash::homePage_data()
{
    QTest::addColumn<bool>("browserOpens");
    QTest::newRow("browser opens it") << true;
    QTest::newRow("no browser") << false;
}

void tst_AboutSplash::homePage()
{
    QFETCH(bool, browserOpens);
    QList<QUrl> opened;
    // Records each address before answering, so the request is seen in the "no browser" row too.
    sys::setUrlOpener([&](const QUrl &u) {
        opened.append(u);
        return browserOpens;
    });
    ScriptedDialogs d;
    runAbout(d, [&](frmAbout &box) {
        // Only a failed opening brings up a message, and an answer queued in the other row would
        // remain pending.
        if (!browserOpens)
            d.answer(vbOK);
        // A click elsewhere opens nothing.
        QTest::mouseClick(box.lblDescription, Qt::LeftButton);
        QTest::mouseClick(box.Label2, Qt::LeftButton);
        QVERIFY(box.isVisible());
        box.cmdOK->click();
    });
    // Exactly one entry: the click on the description added none, and the click on the link did
    // not open the page twice.
    QCOMPARE(opened, QList<QUrl>{QUrl(presentation::homePageAddress())});
    QCOMPARE(d.unexpected().size(), 0);
    QCOMPARE(d.pending(), 0);
    if (!browserOpens) {
        QCOMPARE(d.shown().size(), 2);
        QCOMPARE(d.shown().at(1).text, QStringLiteral("Could not find associated Browser"));
    }
}

// Creates the QApplication the widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(tst_AboutSplash)
#include "tst_aboutsplash.moc"
