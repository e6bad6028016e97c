#include "web/FetchWait.h"

#include "core/modPairweave.h"
#include "platform/runtime/Events.h"

#include <QElapsedTimer>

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

    void pump(int ms) override { vb::waitClock().idle(ms); }

private:
    static constexpr qint64 kResyncMs = 1000;
    static constexpr qint64 kDayMs = 86400000;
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

void wakeFetchWait() { vb::WakeWaits(); }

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
