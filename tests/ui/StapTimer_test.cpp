/*
 * Tests for TThreadedTimer. It starts disabled at 1000 ms and normal priority, and fires OnTimer
 * from the event loop only while enabled. Changing the interval disables it, an interval of 0
 * never fires, and it never nests a tick inside a running handler.
 */
#include "StapTimer.h"

#include "eventloop.h"

#include <gtest/gtest.h>

TEST(ThreadedTimer, StartsDisabledAtASecond)
{
    TThreadedTimer timer;
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000);
    EXPECT_EQ(timer.ThreadPriority(), QThread::NormalPriority);
}

TEST(ThreadedTimer, TicksWhileEnabledAndStopsWhenDisabled)
{
    TThreadedTimer timer;
    timer.SetInterval(5);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetEnabled(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ticks >= 3; }));
    timer.SetEnabled(false);
    const int stopped = ticks;
    ProcessEventsFor(30);
    EXPECT_EQ(ticks, stopped);
}

TEST(ThreadedTimer, ChangingTheIntervalDisablesAndIntervalZeroNeverTicks)
{
    TThreadedTimer timer;
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetEnabled(true);
    timer.SetInterval(0);
    EXPECT_FALSE(timer.Enabled());
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    ProcessEventsFor(30);
    EXPECT_EQ(ticks, 0);
}

TEST(ThreadedTimer, ATickIsNotDeliveredAgainWhileItsHandlerRunsAnEventLoop)
{
    TThreadedTimer timer;
    timer.SetInterval(2);
    int depth = 0;
    int deepest = 0;
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        deepest = std::max(deepest, ++depth);
        // The first handler runs a 30 ms nested loop, during which several 2 ms ticks fall due.
        // None of them re-enters the handler, so the depth stays at 1.
        if (ticks == 1)
            ProcessEventsFor(30);
        --depth;
    };
    timer.SetEnabled(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(deepest, 1);
}
