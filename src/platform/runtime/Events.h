#pragma once

#include <QDateTime>
#include <functional>

namespace vb {

// Lets pending window events run (the runtime's DoEvents).
void DoEvents();
// How many DoEvents, waits or modal windows are running on the call stack.
int eventsDepth();

// Counts as one of the waits eventsDepth() sees for as long as it lives: a
// modal window shown without an event loop of its own (as a test's scripted
// dialog is) holds its caller just as a loop would.
class WaitScope {
public:
    WaitScope();
    ~WaitScope();
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;
};

// Runs the program's main event loop (QApplication::exec) and returns its
// exit code. The handlers it dispatches directly are at rest.
int RunMainLoop();
// True when no handler is held in DoEvents, a wait, a modal window or any
// other event loop nested in the one that dispatched it: whatever command
// was under way has returned. Before the main loop runs, every event loop
// counts as nested.
bool AtRest();

// The clock the waits read and the way they pass time. The real one keeps
// the time of day it started with and adds a monotonic timer to it, so a
// wait is neither cut short nor stretched by midnight or a clock change.
class WaitClock {
public:
    virtual ~WaitClock() = default;
    virtual QDateTime now() = 0;
    // Lets events run for about ms milliseconds without spinning.
    virtual void idle(int ms) = 0;
};

WaitClock &waitClock();
// Installs a clock (nullptr puts the real one back). Not owned.
void setWaitClock(WaitClock *clock);

// Waits until done() is true or limitMs have passed, letting events run
// meanwhile and checking every pollMs. True when done() became true.
bool WaitFor(const std::function<bool()> &done, int limitMs, int pollMs = 20);
// The same for a flag another handler sets.
bool WaitForFlag(const bool &flag, int limitMs, int pollMs = 20);
// Lets events run for ms milliseconds.
void Pause(int ms);
// Ends the idle of the innermost wait at once, so that it looks at its
// condition without sitting out its poll interval (a control calls it from
// its event handlers). A wake-up that comes while no wait idles ends the
// next idle at once.
void WakeWaits();

// Ends the process at once, running no further handler. The default flushes
// the standard streams and calls _exit(0); tests install their own (which
// then returns to the caller).
void EndNow();
// nullptr puts the default back.
void setEndNowHook(std::function<void()> hook);

} // namespace vb
