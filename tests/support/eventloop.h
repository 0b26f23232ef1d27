#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

// Runs the event loop until Done() holds or TimeoutMs passes; returns Done().
inline bool ProcessEventsUntil(const std::function<bool()>& Done, int TimeoutMs = 5000)
{
    QDeadlineTimer deadline(TimeoutMs);
    while (!Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return Done();
}

// Runs the event loop for Ms milliseconds.
inline void ProcessEventsFor(int Ms)
{
    ProcessEventsUntil([] { return false; }, Ms);
}
