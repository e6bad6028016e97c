#pragma once

#include "web/FetchWait.h"

#include <QCoreApplication>
#include <QThread>
#include <functional>

// A fetch clock whose time moves by `step` seconds per pump. With events
// on, each pump also lets real events run for a moment; `onPump` runs
// after the time moved (to press Stop at a chosen moment).
class FakeFetchClock : public web::FetchClock {
public:
    FakeFetchClock(float start, float step, bool events) : time(start), m_step(step), m_events(events)
    {
        web::setFetchClock(this);
    }
    ~FakeFetchClock() override { web::setFetchClock(nullptr); }

    float timeOfDay() override { return time; }
    void pump(int) override
    {
        ++pumps;
        if (m_events) {
            QThread::msleep(2);
            QCoreApplication::processEvents();
        }
        time += m_step;
        if (time >= 86400.0f)
            time -= 86400.0f;
        if (onPump)
            onPump(*this);
    }

    float time;
    int pumps = 0;
    std::function<void(FakeFetchClock &)> onPump;

private:
    float m_step;
    bool m_events;
};
