// The arithmetic and design mapping the splash and About box are built on.
#include "mainwindow/Presentation.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

using namespace presentation;

using Slots = QList<Slot>;
using Ints = QList<int>;
// The flowing table stores Slots in a test column, and addColumn and QFETCH need a metatype for
// that. A list of int needs no declaration, as Qt knows its element type already.
Q_DECLARE_METATYPE(Slots)

class tst_Presentation : public QObject {
    Q_OBJECT
private slots:
    void versionAndBuild_data();
    void versionAndBuild();
    void centring_data();
    void centring();
    void flowing_data();
    void flowing();
    void client_data();
    void client();
    void colours();
    void fonts_data();
    void fonts();
};

// The build is filled up with zeros to at least three digits and never cut: 5 gives "005", 1234
// stays "1234".
void tst_Presentation::versionAndBuild_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");

    QTest::newRow("2.0 revision 15") << 2 << 0 << 15 << "2.0" << "015";
    QTest::newRow("revision 5") << 2 << 0 << 5 << "2.0" << "005";
    QTest::newRow("revision 0") << 0 << 1 << 0 << "0.1" << "000";
    QTest::newRow("revision 100") << 1 << 2 << 100 << "1.2" << "100";
    QTest::newRow("revision 1234") << 2 << 0 << 1234 << "2.0" << "1234";
    // Minor is a whole number, not a decimal fraction, so 10 keeps its zero.
    QTest::newRow("minor 10, not 2.1") << 2 << 10 << 7 << "2.10" << "007";
    QTest::newRow("two-digit major") << 10 << 5 << 65535 << "10.5" << "65535";
}

void tst_Presentation::versionAndBuild()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, version);
    QFETCH(QString, build);
    QCOMPARE(versionText(major, minor), version);
    QCOMPARE(buildText(revision), build);
}

// Half the difference in size is rounded away from zero first, and the owner's corner is added
// afterwards. For the default window (9480 - 5745) / 2 = 1867.5 becomes 1868. With the owner at
// -9480 that gives -7612, where rounding the finished sum away from zero would give -7613. A box
// larger than its owner gets a negative offset and isn't pushed back: 100 - 1373 = -1273.
void tst_Presentation::centring_data()
{
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QPoint>("at");

    const QSize about(5745, 5430);
    QTest::newRow("default main window") << QRect(0, 0, 9480, 6555) << about << QPoint(1868, 563);
    QTest::newRow("moved main window") << QRect(1500, 900, 12000, 9000) << about << QPoint(4628, 2685);
    QTest::newRow("even split") << QRect(100, 200, 8000, 6000) << QSize(4000, 3000) << QPoint(2100, 1700);
    QTest::newRow("same size") << QRect(300, 300, 5745, 5430) << about << QPoint(300, 300);
    QTest::newRow("box larger than owner") << QRect(100, 100, 3000, 2000) << about << QPoint(-1273, -1615);
    QTest::newRow("owner on a screen to the left") << QRect(-9480, 0, 9480, 6555) << about << QPoint(-7612, 563);
    QTest::newRow("splash on a screen") << QRect(0, 0, 19200, 10800) << QSize(4290, 3270) << QPoint(7455, 3765);
}

void tst_Presentation::centring()
{
    QFETCH(QRect, owner);
    QFETCH(QSize, box);
    QFETCH(QPoint, at);
    QCOMPARE(centredOver(owner, box), at);
}

// A slot is a start and the room it has. What a text needs beyond its room moves all later slots
// down, and the excesses add up: needs of 250 and 150 in rooms of 200 and 100 push the third start
// from 400 to 500. Growth is the sum of all excesses, the last slot's included, although that one
// moves no start. Unused room is not given back.
void tst_Presentation::flowing_data()
{
    QTest::addColumn<Slots>("places");
    QTest::addColumn<Ints>("needed");
    QTest::addColumn<Ints>("starts");
    QTest::addColumn<int>("growth");

    const Slots three = {{100, 200}, {300, 100}, {400, 50}};
    QTest::newRow("all fit") << three << Ints{200, 100, 50} << Ints{100, 300, 400} << 0;
    QTest::newRow("all smaller than their room") << three << Ints{10, 0, 1} << Ints{100, 300, 400} << 0;
    QTest::newRow("first needs more") << three << Ints{260, 100, 50} << Ints{100, 360, 460} << 60;
    QTest::newRow("middle needs more") << three << Ints{200, 130, 50} << Ints{100, 300, 430} << 30;
    QTest::newRow("two need more, pushes add up") << three << Ints{250, 150, 50} << Ints{100, 350, 500} << 100;
    QTest::newRow("only the last") << three << Ints{0, 0, 80} << Ints{100, 300, 400} << 30;
    QTest::newRow("missing needs count as none") << three << Ints{250} << Ints{100, 350, 450} << 50;
    QTest::newRow("nothing") << Slots{} << Ints{} << Ints{} << 0;
}

void tst_Presentation::flowing()
{
    QFETCH(Slots, places);
    QFETCH(Ints, needed);
    QFETCH(Ints, starts);
    QFETCH(int, growth);
    const Flow f = flow(places, needed);
    QCOMPARE(f.starts, starts);
    QCOMPARE(f.growth, growth);
}

// The client size is outer minus decoration, but in each direction at least the content's end plus
// the margin, 120 here. 5430 - 390 = 5040 is too low for content ending at 5160, so the height
// becomes 5280 while the width stays 5655.
void tst_Presentation::client_data()
{
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QSize>("decoration");
    QTest::addColumn<QPoint>("contentEnd");
    QTest::addColumn<QSize>("client");

    QTest::newRow("content inside") << QSize(5745, 5430) << QSize(90, 390) << QPoint(5000, 4000) << QSize(5655, 5040);
    QTest::newRow("content lower than the design") << QSize(5745, 5430) << QSize(90, 390) << QPoint(5000, 5160) << QSize(5655, 5280);
    QTest::newRow("content wider than the design") << QSize(5745, 5430) << QSize(90, 390) << QPoint(5600, 4000) << QSize(5720, 5040);
    QTest::newRow("no decoration") << QSize(4290, 3270) << QSize(0, 0) << QPoint(4000, 3000) << QSize(4290, 3270);
}

void tst_Presentation::client()
{
    QFETCH(QSize, outer);
    QFETCH(QSize, decoration);
    QFETCH(QPoint, contentEnd);
    QFETCH(QSize, client);
    QCOMPARE(clientSize(outer, decoration, contentEnd, 120), client);
}

void tst_Presentation::colours()
{
    // &H00BBGGRR: blue in the high byte.
    QCOMPARE(vbColor(0x00FF0000), QColor(0, 0, 255));
    QCOMPARE(vbColor(0x00400000), QColor(0, 0, 64));
    QCOMPARE(vbColor(0x000000FF), QColor(255, 0, 0));
    QCOMPARE(vbColor(0x0000FF00), QColor(0, 255, 0));
    // Three different bytes in one value: 0x56, the lowest, is red, 0x34 green and 0x12 blue.
    QCOMPARE(vbColor(0x00123456), QColor(0x56, 0x34, 0x12));
}

void tst_Presentation::fonts_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<QString>("family");

    QTest::newRow("Arial") << "Arial" << "Liberation Sans";
    QTest::newRow("Courier New") << "Courier New" << "Liberation Mono";
    // The expected family is asked of the running system, because the general font differs between
    // machines.
    QTest::newRow("MS Sans Serif")
        << "MS Sans Serif" << QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
}

void tst_Presentation::fonts()
{
    QFETCH(QString, design);
    QFETCH(QString, family);
    const QFont f = designFont(design, 8.25, true, true);
    // QFontInfo names the font really matched, not the one requested, so the Liberation rows need
    // those fonts installed.
    QCOMPARE(QFontInfo(f).family(), family);
    QCOMPARE(f.pointSizeF(), 8.25);
    QVERIFY(f.bold());
    QVERIFY(f.underline());
}

QTEST_MAIN(tst_Presentation)
#include "tst_presentation.moc"
