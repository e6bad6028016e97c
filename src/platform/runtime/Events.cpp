#include "platform/runtime/Events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <vector>
#include <unistd.h>

namespace vb {

namespace {

int g_depth = 0;
bool g_mainLoopRunning = false;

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
        if (m_woken) {
            m_woken = false; // a wake-up came before this idle began
            return;
        }
        // A nested loop sleeps in the event dispatcher until an event, the
        // poll timer or WakeWaits ends it: no spinning. The loops and the
        // timer are kept from one idle to the next (a wait idles many times,
        // and making them afresh each time showed in short waits); one loop
        // per nesting depth, as a handler run from a wait may wait itself.
        Kit &kit = this->kit();
        if (m_depth == kit.loops.size())
            kit.loops.push_back(new QEventLoop(kit.holder));
        QEventLoop *loop = kit.loops[m_depth];
        QEventLoop *outer = m_loop;
        m_loop = loop;
        ++m_depth;
        kit.timer->start(qMax(ms, 1));
        loop->exec();
        --m_depth;
        m_loop = outer;
        m_woken = false;
        // The outer idle goes on with a poll interval of its own.
        if (outer)
            kit.timer->start(qMax(ms, 1));
        else
            kit.timer->stop();
    }

    void wake()
    {
        if (m_loop)
            m_loop->quit();
        else
            m_woken = true;
    }

private:
    // Owned by the application object, so that they go with it.
    struct Kit {
        QPointer<QObject> holder;
        QTimer *timer = nullptr;
        std::vector<QEventLoop *> loops;
    };
    Kit &kit()
    {
        if (!m_kit.holder) {
            m_kit.loops.clear();
            m_kit.holder = new QObject(QCoreApplication::instance());
            m_kit.timer = new QTimer(m_kit.holder);
            m_kit.timer->setSingleShot(true);
            QObject::connect(m_kit.timer, &QTimer::timeout, m_kit.holder, [this] {
                if (m_loop)
                    m_loop->quit();
            });
        }
        return m_kit;
    }

    QDateTime m_start;
    QElapsedTimer m_timer;
    Kit m_kit;
    size_t m_depth = 0;
    QEventLoop *m_loop = nullptr;
    bool m_woken = false;
};

RealClock &realClock()
{
    static RealClock c;
    return c;
}

WaitClock *g_clock = nullptr;
std::function<void()> g_endNow;

} // namespace

void DoEvents()
{
    if (!QCoreApplication::instance())
        return;
    WaitScope depth;
    QCoreApplication::processEvents();
}

int eventsDepth() { return g_depth; }

WaitScope::WaitScope() { ++g_depth; }
WaitScope::~WaitScope() { --g_depth; }

int RunMainLoop()
{
    g_mainLoopRunning = true;
    const int code = QCoreApplication::exec();
    g_mainLoopRunning = false;
    return code;
}

bool AtRest()
{
    const int restLevel = g_mainLoopRunning ? 1 : 0;
    return g_depth == 0 && int(QThread::currentThread()->loopLevel()) <= restLevel;
}

WaitClock &waitClock()
{
    return g_clock ? *g_clock : realClock();
}

void WakeWaits()
{
    realClock().wake();
}

void setWaitClock(WaitClock *clock) { g_clock = clock; }

bool WaitFor(const std::function<bool()> &done, int limitMs, int pollMs)
{
    WaitScope depth;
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
