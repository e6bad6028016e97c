#include "web/FetchWait.h"

#include "core/modPairweave.h"
#include "platform/runtime/Events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <vector>

namespace web {

namespace {

// How often a wait looks at the stop flag when no control event wakes it.
constexpr int kPollMs = 20;

class RealFetchClock : public FetchClock {
public:
    float timeOfDay() override
    {
        // The runtime's clock: the time of day it started with plus a
        // monotonic timer. Reading it means a local-time conversion, which
        // several readings a fetch made a noticeable part of a loopback
        // fetch; within a second of a reading the time of day follows from
        // that reading and a monotonic timer of our own, and every second
        // it is taken from the runtime's clock again, so that a change of
        // the local time (summer time) shows as it did.
        const qint64 since = m_sinceReading.isValid() ? m_sinceReading.elapsed() : kResyncMs;
        if (since >= kResyncMs) {
            m_readingMs = vb::waitClock().now().time().msecsSinceStartOfDay();
            m_sinceReading.start();
            return float(m_readingMs) / 1000.0f;
        }
        return float((m_readingMs + since) % kDayMs) / 1000.0f;
    }

    void pump(int ms) override
    {
        if (!QCoreApplication::instance())
            return;
        if (m_woken) {
            m_woken = false; // an event came before the pump began
            return;
        }
        // The loops and the poll timer are kept from one pump to the next:
        // a fetch pumps a few times, and making them afresh each time was a
        // measurable part of a loopback fetch. A loop per nesting depth, as
        // a handler may itself wait.
        Kit &kit = this->kit();
        if (m_depth == kit.loops.size())
            kit.loops.push_back(new QEventLoop(kit.holder));
        QEventLoop *loop = kit.loops[m_depth];
        QEventLoop *outer = m_loop;
        m_loop = loop;
        ++m_depth;
        kit.timer->start(ms);
        loop->exec();
        --m_depth;
        m_loop = outer;
        m_woken = false;
        // The outer pump goes on with a poll interval of its own.
        if (outer)
            kit.timer->start(ms);
        else
            kit.timer->stop();
    }

    void wake()
    {
        if (m_loop)
            m_loop->quit();
        else
            m_woken = true; // an event that came before the pump began
    }

private:
    static constexpr qint64 kResyncMs = 1000;
    static constexpr qint64 kDayMs = 86400000;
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

    Kit m_kit;
    size_t m_depth = 0;
    QEventLoop *m_loop = nullptr;
    bool m_woken = false;
    QElapsedTimer m_sinceReading;
    qint64 m_readingMs = 0;
};

RealFetchClock &realClock()
{
    static RealFetchClock c;
    return c;
}

FetchClock *g_clock = nullptr;

} // namespace

FetchClock &fetchClock() { return g_clock ? *g_clock : realClock(); }

void setFetchClock(FetchClock *clock) { g_clock = clock; }

void wakeFetchWait() { realClock().wake(); }

float elapsedSince(float noted, float now)
{
    float e = now - noted;
    if (now < noted)
        e += 86400.0f;
    return e;
}

float FetchWait(const std::function<bool()> &done)
{
    FetchClock &clock = fetchClock();
    const float noted = clock.timeOfDay();
    while (!done() && !gbStopRequested && elapsedSince(noted, clock.timeOfDay()) < kFetchWaitSeconds)
        clock.pump(kPollMs);
    return noted;
}

} // namespace web
