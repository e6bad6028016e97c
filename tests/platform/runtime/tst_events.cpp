/*
 * Tests waiting, the replaceable program end, the mouse pointer and the twip conversions. The wait
 * tests come in two kinds: a fake clock that advances by the requested idle time makes long waits
 * instant and exact, and one real wait checks that events run and the processor rests. The clock,
 * the end hook and the override cursor are global state, so the tests that set them put them back.
 */
#include "platform/runtime/Events.h"
#include "platform/runtime/Screen.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QtTest>

#include <ctime>

namespace {

// A clock that moves only when the wait idles, and may set the flag the
// wait is watching when a given moment has passed.
class FakeClock : public vb::WaitClock {
public:
    explicit FakeClock(QDateTime start) : m_now(std::move(start)) {}
    QDateTime now() override { return m_now; }
    // Time moves first and the flag is looked at afterwards, so a flag due at 5000 ms is set by
    // the fifth idle of 1000 ms.
    void idle(int ms) override
    {
        ++idles;
        m_now = m_now.addMSecs(ms);
        if (flag && setAt.isValid() && m_now >= setAt)
            *flag = true;
    }

    int idles = 0;
    bool *flag = nullptr;
    // Left invalid, this means the flag is never set by the clock.
    QDateTime setAt;

private:
    QDateTime m_now;
};

} // namespace

class TestEvents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The installed clock is a local of the test, so the pointer must be dropped before another
    // test waits. Running it here also covers a test that left early on a failed check.
    void cleanup() { vb::setWaitClock(nullptr); }

    void waitForFlag_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("setAfterMs"); // -1: never set
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("result");
        QTest::addColumn<qint64>("elapsedMs");

        const QDateTime noon(QDate(2024, 3, 5), QTime(12, 0));
        // Thirty seconds before midnight, so a wait of 60 s crosses into the next day. Elapsed
        // time taken from the time of day alone would come out wrong.
        const QDateTime beforeMidnight(QDate(2024, 3, 5), QTime(23, 59, 30));
        QTest::newRow("time runs out") << noon << -1 << 60000 << false << qint64(60000);
        QTest::newRow("flag set during the wait") << noon << 5000 << 60000 << true << qint64(5000);
        QTest::newRow("flag already set") << noon << 0 << 60000 << true << qint64(0);
        QTest::newRow("time runs out across midnight") << beforeMidnight << -1 << 60000 << false << qint64(60000);
        QTest::newRow("flag set after midnight") << beforeMidnight << 40000 << 60000 << true << qint64(40000);
        QTest::newRow("no time at all") << noon << -1 << 0 << false << qint64(0);
    }

    void waitForFlag()
    {
        QFETCH(QDateTime, start);
        QFETCH(int, setAfterMs);
        QFETCH(int, limitMs);
        QFETCH(bool, result);
        QFETCH(qint64, elapsedMs);

        FakeClock clock(start);
        // A delay of 0 means the flag is true before the wait starts, and the wait must then
        // return without idling.
        bool flag = setAfterMs == 0;
        clock.flag = &flag;
        if (setAfterMs > 0)
            clock.setAt = start.addMSecs(setAfterMs);
        vb::setWaitClock(&clock);

        QCOMPARE(vb::WaitForFlag(flag, limitMs, 1000), result);
        // Measured on the fake clock, so a full 60000 ms wait passes in 60 idles without real
        // delay.
        QCOMPARE(start.msecsTo(clock.now()), elapsedMs);
        // Polled once a second, never faster.
        QCOMPARE(qint64(clock.idles), elapsedMs / 1000);
    }

    void realWaitSeesEventsAndDoesNotSpin()
    {
        bool flag = false;
        // Fires only if the wait runs the event loop.
        QTimer::singleShot(150, this, [&] { flag = true; });
        QElapsedTimer wall;
        wall.start();
        // Counts processor time, so time spent asleep does not add to it. The reading covers both
        // waits below.
        const std::clock_t cpu0 = std::clock();
        QVERIFY(vb::WaitForFlag(flag, 5000));
        QVERIFY(wall.elapsed() >= 140);
        QVERIFY(wall.elapsed() < 2000);

        wall.restart();
        // A condition that never holds must use up its whole limit; 5 ms are allowed for timer
        // rounding.
        QVERIFY(!vb::WaitFor([] { return false; }, 300));
        QVERIFY2(wall.elapsed() >= 295, qPrintable(QString::number(wall.elapsed())));
        const double cpuMs = double(std::clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC;
        // 450 ms of waiting; a spinning wait would burn about all of it.
        QVERIFY2(cpuMs < 150, qPrintable(QString::number(cpuMs)));
    }

    void endNowIsReplaceable()
    {
        int ended = 0;
        vb::setEndNowHook([&] { ++ended; });
        vb::EndNow();
        // Removed before the counter it captures goes out of scope.
        vb::setEndNowHook(nullptr);
        QCOMPARE(ended, 1);
    }

    void mousePointerIsOneValue()
    {
        auto shape = [] { return QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::CustomCursor; };
        vb::Screen::setMousePointer(vb::vbHourglass);
        // Qt keeps override cursors on a stack. A repeated set must not push a second entry, or
        // the single default further down would leave one behind.
        vb::Screen::setMousePointer(vb::vbHourglass);
        QCOMPARE(vb::Screen::mousePointer(), int(vb::vbHourglass));
        QCOMPARE(shape(), Qt::WaitCursor);
        vb::Screen::setMousePointer(vb::vbArrowHourglass);
        QCOMPARE(shape(), Qt::BusyCursor);
        // However often it was set, one default gives the widgets' own
        // cursors back.
        vb::Screen::setMousePointer(vb::vbDefault);
        QCOMPARE(vb::Screen::mousePointer(), int(vb::vbDefault));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // A second default has nothing left to undo and must do no harm.
        vb::Screen::setMousePointer(vb::vbDefault);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // An override of someone else's stays.
        QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        // This goes on top of the cross cursor, so the default that follows may take off just its
        // own entry.
        vb::Screen::setMousePointer(vb::vbHourglass);
        vb::Screen::setMousePointer(vb::vbDefault);
        QCOMPARE(shape(), Qt::CrossCursor);
        QGuiApplication::restoreOverrideCursor();
    }

    // An inch is 1440 twips, so pixels are twips * dpi / 1440, rounded to the nearest. For example
    // 6045 * 120 / 1440 = 503.75 gives 504, and 8 twips at 96 dpi are 0.53, which gives 1.
    void twips_data()
    {
        QTest::addColumn<int>("twips");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("pixels");
        QTest::newRow("one pixel at 96") << 15 << 96.0 << 1;
        QTest::newRow("one inch at 96") << 1440 << 96.0 << 96;
        QTest::newRow("main window width") << 9480 << 96.0 << 632;
        QTest::newRow("main window height") << 6555 << 96.0 << 437;
        QTest::newRow("half a pixel rounds up") << 8 << 96.0 << 1;
        QTest::newRow("under half rounds down") << 7 << 96.0 << 0;
        QTest::newRow("one inch at 120") << 1440 << 120.0 << 120;
        QTest::newRow("large fonts") << 6045 << 120.0 << 504;
        QTest::newRow("high density") << 15 << 192.0 << 2;
        QTest::newRow("printer at 600") << 720 << 600.0 << 300;
        QTest::newRow("negative") << -15 << 96.0 << -1;
    }

    void twips()
    {
        QFETCH(int, twips);
        QFETCH(double, dpi);
        QFETCH(int, pixels);
        // The way back loses what rounding took: 8 twips give 1 pixel, which is 15 twips, a
        // difference of 7 against the 8 allowed at 96 dpi.
        QCOMPARE(vb::twipsToPixels(twips, dpi), pixels);
        // Back again within half a pixel.
        QVERIFY(qAbs(vb::pixelsToTwips(pixels, dpi) - twips) <= vb::twipsPerPixel(dpi) / 2 + 0.5);
    }

    void screenTwips()
    {
        QCOMPARE(vb::twipsPerPixel(96), 15.0);
        // The screen's resolution varies by machine, so the expected value is worked out from it.
        QCOMPARE(vb::Screen::TwipsPerPixelX(), 1440.0 / vb::Screen::logicalDpiX());
        QVERIFY(vb::Screen::Width() > 0);
        QCOMPARE(vb::twipsToPixels(QSize(9480, 6555), 96), QSize(632, 437));
    }
};

QTEST_MAIN(TestEvents)
#include "tst_events.moc"
