#pragma once

#include <functional>

// The wait of a page fetch: pump window events until a flag is set, the
// stop flag is set, or 60 seconds have passed by the time of day, also when
// the wait crosses midnight.
namespace web {

// The clock the fetch waits read and the pump they run. Tests install a
// fake one to pass time at will.
class FetchClock {
public:
    virtual ~FetchClock() = default;
    // Seconds since midnight.
    virtual float timeOfDay() = 0;
    // Lets events run for at most ms milliseconds; returns early after
    // wakeFetchWait() was called.
    virtual void pump(int ms) = 0;
};

FetchClock &fetchClock();
// Installs a clock (nullptr puts the real one back). Not owned.
void setFetchClock(FetchClock *clock);
// Ends the current pump at once; the engine calls it on every control event
// so that a wait does not sit out its poll interval after the event came.
void wakeFetchWait();

// Seconds from `noted` to `now`, both times of day; a reading below the
// noted one means the day changed.
float elapsedSince(float noted, float now);

constexpr float kFetchWaitSeconds = 60.0f;

// Waits while done() is false, the stop flag is clear and less than 60
// seconds have passed. Returns the time of day noted at the start.
float FetchWait(const std::function<bool()> &done);

} // namespace web
