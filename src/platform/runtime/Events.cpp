#include "platform/runtime/Events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace vb {

namespace {

int g_depth = 0;

struct DepthGuard {
    DepthGuard() { ++g_depth; }
    ~DepthGuard() { --g_depth; }
};

class RealClock : public WaitClock {
public:
    RealClock() : m_start(QDateTime::currentDateTime()) { m_timer.start(); }

    QDateTime now() override { return m_start.addMSecs(m_timer.elapsed()); }

    void idle(int ms) override
    {
        if (!QCoreApplication::instance()) {
            QThread::msleep(ulong(qMax(ms, 1)));
            return;
        }
        // A nested loop sleeps in the event dispatcher until an event or
        // the timer wakes it: no spinning.
        QEventLoop loop;
        QTimer::singleShot(qMax(ms, 1), &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    QDateTime m_start;
    QElapsedTimer m_timer;
};

WaitClock *g_clock = nullptr;
std::function<void()> g_endNow;

} // namespace

void DoEvents()
{
    if (!QCoreApplication::instance())
        return;
    DepthGuard depth;
    QCoreApplication::processEvents();
}

int eventsDepth() { return g_depth; }

WaitClock &waitClock()
{
    static RealClock real;
    return g_clock ? *g_clock : real;
}

void setWaitClock(WaitClock *clock) { g_clock = clock; }

bool WaitFor(const std::function<bool()> &done, int limitMs, int pollMs)
{
    DepthGuard depth;
    WaitClock &clock = waitClock();
    const QDateTime start = clock.now();
    for (;;) {
        if (done())
            return true;
        const qint64 elapsed = start.msecsTo(clock.now());
        if (elapsed >= limitMs)
            return false;
        clock.idle(int(qMin<qint64>(qMax(pollMs, 1), limitMs - elapsed)));
    }
}

bool WaitForFlag(const bool &flag, int limitMs, int pollMs)
{
    return WaitFor([&flag] { return flag; }, limitMs, pollMs);
}

void Pause(int ms)
{
    WaitFor([] { return false; }, ms);
}

void EndNow()
{
    if (g_endNow) {
        g_endNow();
        return;
    }
    std::fflush(nullptr);
    ::_exit(0);
}

void setEndNowHook(std::function<void()> hook) { g_endNow = std::move(hook); }

} // namespace vb
