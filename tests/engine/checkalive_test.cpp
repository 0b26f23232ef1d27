/*
 * Tests the check-alive client. Each heartbeat closes out the previous request, opens the next
 * numbered one and sends it with the last and average answer times and their quality classes. When
 * BadQualityTime is above zero, the answer timer uses it as the time-out in milliseconds. Answers
 * are timed on the current TZARNClock in whole milliseconds, kept in a ten-entry history and
 * graded against three thresholds. Misses are counted, and a maximum-missed handler restarts the
 * sequence. A test clock is installed so elapsed times are exact, and a probe drives heartbeat and
 * time-out directly instead of waiting for timers.
 */
#include "CheckAliveSystemV3.h"
#include "zarnclock.h"

#include "eventloop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Calls the client's heartbeat and answer time-out steps and reads its two timers, so tests need
// no running event loop.
class CheckAliveClientProbe {
public:
    static void Heartbeat(TZARN_CheckAliveClient_V300& Client) { Client.Heartbeat(); }
    static void AnswerTimeout(TZARN_CheckAliveClient_V300& Client) { Client.AnswerTimeout(); }
    static const QTimer& IntervalTimer(TZARN_CheckAliveClient_V300& Client)
    {
        return Client.m_intervalTimer;
    }
    static const QTimer& AnswerTimer(TZARN_CheckAliveClient_V300& Client)
    {
        return Client.m_answerTimer;
    }
};

namespace {

// Time is held in nanoseconds, so AdvanceMs multiplies by 1,000,000 and AdvanceUs by 1,000.
class FakeClock : public TZARNClock {
public:
    std::int64_t MonotonicNanoseconds() const override { return Now; }
    void AdvanceMs(std::int64_t Ms) { Now += Ms * 1'000'000; }
    // Sub-millisecond remainders are cut off, not rounded.
    void AdvanceUs(std::int64_t Us) { Now += Us * 1'000; }

    std::int64_t Now = 5'000'000'000;
};

// The five arguments of one OnSendCheckAlive call, in order.
struct TSent {
    int RequestID, LastTime, AverageTime, LastStatus, AverageStatus;
    bool operator==(const TSent&) const = default;
};

// The last three arguments of one OnRequestMissed call.
struct TMissed {
    int MissedRequestId, ReceivedRequestId, Missed;
    bool operator==(const TMissed&) const = default;
};

class CheckAliveTest : public testing::Test {
protected:
    // The thresholds 20, 40 and 60 ms give classes 1 to 4. The bad-quality value of 60 also
    // becomes the answer time-out.
    void SetUp() override
    {
        TZARNClock::SetCurrent(&clock);
        client.SetGoodQualityTime(20);
        client.SetAverageQualityTime(40);
        client.SetBadQualityTime(60);
        client.OnSendCheckAlive
            = [this](TZARN_CheckAliveClient_V300* Sender, int RequestID, int LastTime,
                  int AverageTime, int LastStatus, int AverageStatus) {
                  EXPECT_EQ(Sender, &client);
                  sent.push_back({ RequestID, LastTime, AverageTime, LastStatus, AverageStatus });
              };
        client.OnRequestMissed = [this](TZARN_CheckAliveClient_V300* Sender, int MissedRequestId,
                                     int ReceivedRequestId, int Missed) {
            EXPECT_EQ(Sender, &client);
            missed.push_back({ MissedRequestId, ReceivedRequestId, Missed });
        };
        client.OnNewAverageTime = [this](TZARN_CheckAliveClient_V300* Sender) {
            EXPECT_EQ(Sender, &client);
            ++newAverages;
        };
    }
    void TearDown() override { TZARNClock::SetCurrent(nullptr); }

    void Heartbeat() { CheckAliveClientProbe::Heartbeat(client); }
    void AnswerTimeout() { CheckAliveClientProbe::AnswerTimeout(client); }
    // One heartbeat, then the answer to it after Ms.
    void Measure(int Ms)
    {
        Heartbeat();
        clock.AdvanceMs(Ms);
        client.AnswerReceived(client.RequestID(), true);
    }
    void ExpectStatistics(
        int LastTime, int AverageTime, int LastStatus, int AverageStatus, int ValidCount)
    {
        EXPECT_EQ(client.LastTime(), LastTime);
        EXPECT_EQ(client.AverageTime(), AverageTime);
        EXPECT_EQ(client.LastStatus(), LastStatus);
        EXPECT_EQ(client.AverageStatus(), AverageStatus);
        EXPECT_EQ(client.ValidCount(), ValidCount);
    }

    FakeClock clock;
    TZARN_CheckAliveClient_V300 client;
    std::vector<TSent> sent;
    std::vector<TMissed> missed;
    int newAverages = 0;
};

TEST(CheckAliveClient, BeforeActivationEverythingIsResetAndTimersAreOff)
{
    TZARN_CheckAliveClient_V300 client;
    EXPECT_FALSE(client.Active());
    // The interval is 10 seconds by default, and the bad-quality time of 5000 ms is also the
    // answer timer's interval.
    EXPECT_EQ(client.CheckAliveInterval(), 10);
    EXPECT_EQ(client.MaximumMissed(), 3);
    EXPECT_EQ(client.BadQualityTime(), 5000);
    EXPECT_EQ(client.RequestID(), 0);
    EXPECT_EQ(client.Missed(), 0);
    EXPECT_EQ(client.LastStatus(), 0);
    EXPECT_EQ(client.AverageStatus(), 0);
    EXPECT_FALSE(CheckAliveClientProbe::IntervalTimer(client).isActive());
    EXPECT_FALSE(CheckAliveClientProbe::AnswerTimer(client).isActive());
    EXPECT_EQ(CheckAliveClientProbe::AnswerTimer(client).interval(), 5000);
}

TEST_F(CheckAliveTest, ActivationStartsTheIntervalTimerAndTheFirstRequestIsOne)
{
    client.SetCheckAliveInterval(7);
    client.SetActive(true);
    EXPECT_TRUE(CheckAliveClientProbe::IntervalTimer(client).isActive());
    // The interval is set in seconds and stored in milliseconds: 7 becomes 7000.
    EXPECT_EQ(CheckAliveClientProbe::IntervalTimer(client).interval(), 7000);
    EXPECT_FALSE(CheckAliveClientProbe::AnswerTimer(client).isActive());

    Heartbeat();
    // The first request is 1 and carries zero statistics.
    EXPECT_EQ(sent, (std::vector<TSent> { { 1, 0, 0, 0, 0 } }));
    EXPECT_TRUE(CheckAliveClientProbe::AnswerTimer(client).isActive());
    EXPECT_EQ(CheckAliveClientProbe::AnswerTimer(client).interval(), 60);

    client.SetActive(false);
    EXPECT_FALSE(CheckAliveClientProbe::IntervalTimer(client).isActive());
    EXPECT_FALSE(CheckAliveClientProbe::AnswerTimer(client).isActive());
    // Deactivation stops both timers and resets the request counter to 0.
    EXPECT_EQ(client.RequestID(), 0);
}

TEST_F(CheckAliveTest, QualityClassesAgainstTheThreeThresholds)
{
    const std::vector<std::pair<int, int>> cases
        = { { 0, 1 }, { 20, 1 }, { 21, 2 }, { 40, 2 }, { 41, 3 }, { 60, 3 }, { 61, 4 } };
    for (auto [time, quality] : cases)
        EXPECT_EQ(client.Quality(time), quality) << time << " ms";
}

TEST_F(CheckAliveTest, AverageOfTenTwentyAndFortyFive)
{
    client.SetActive(true);
    Measure(10);
    ExpectStatistics(10, 10, 1, 1, 1);
    Measure(20);
    Measure(45);
    // The average is (10 + 20 + 45) / 3 = 25. The last class is 3, since 45 lies in 41 to 60, and
    // the average class is 2, since 25 lies in 21 to 40.
    ExpectStatistics(45, 25, 3, 2, 3);
    EXPECT_EQ(newAverages, 3);

    Heartbeat();
    // The next request, 4, carries the statistics of the answered ones.
    EXPECT_EQ(sent.back(), (TSent { 4, 45, 25, 3, 2 }));
}

TEST_F(CheckAliveTest, ElapsedTimeIsCutToWholeMilliseconds)
{
    client.SetActive(true);
    Heartbeat();
    // 12,999 µs is cut to 12 ms, not rounded to 13.
    clock.AdvanceUs(12'999);
    client.AnswerReceived(1, true);
    EXPECT_EQ(client.LastTime(), 12);
}

TEST_F(CheckAliveTest, NewestRequestCountsOnlyOnceAnswered)
{
    client.SetActive(true);
    Measure(10);
    Measure(20);
    Heartbeat();
    clock.AdvanceMs(30);
    // The open request 3, already 30 ms old, is not counted until it is answered.
    ExpectStatistics(20, 15, 1, 1, 2);
    client.AnswerReceived(3, true);
    // Once answered it enters the history: the average becomes (10 + 20 + 30) / 3 = 20.
    ExpectStatistics(30, 20, 2, 1, 3);
}

TEST_F(CheckAliveTest, HistoryKeepsTheLastTenAnswers)
{
    client.SetActive(true);
    for (int i = 0; i < 10; ++i)
        Measure(1000);
    EXPECT_EQ(client.AverageTime(), 1000);
    for (int i = 0; i < 5; ++i)
        Measure(0);
    // Only ten answers are kept: five of 1000 and five of 0 average to 500, which is class 4, and
    // ValidCount stops at 10.
    ExpectStatistics(0, 500, 1, 4, 10);
}

TEST_F(CheckAliveTest, AnswerTimeOutCountsAMissWithoutANewRequest)
{
    client.SetActive(true);
    Heartbeat();
    clock.AdvanceMs(60);
    AnswerTimeout();
    // The time-out reports request 1 as missed with received ID 0, and opens no new request.
    EXPECT_EQ(missed, (std::vector<TMissed> { { 1, 0, 1 } }));
    EXPECT_EQ(client.Missed(), 1);
    EXPECT_EQ(client.RequestID(), 1);
    EXPECT_EQ(sent.size(), 1u);
    // The time-out records the elapsed 60 ms as the answer time.
    ExpectStatistics(60, 60, 3, 3, 1);

    // The answer comes after all: its true time replaces the recorded one.
    clock.AdvanceMs(15);
    // The late answer replaces that entry with 75 ms, so the count stays 1 and the miss count
    // falls back to 0.
    client.AnswerReceived(1, true);
    EXPECT_EQ(client.Missed(), 0);
    ExpectStatistics(75, 75, 4, 4, 1);
    EXPECT_EQ(missed.size(), 1u);

    // A second time-out finds the request answered.
    AnswerTimeout();
    EXPECT_EQ(missed.size(), 1u);
}

TEST_F(CheckAliveTest, WithoutBadQualityTimeTheNextHeartbeatNoticesTheMiss)
{
    // With bad-quality time 0 there is no answer timer, so only the next heartbeat can find
    // request 1 unanswered.
    client.SetBadQualityTime(0);
    client.SetActive(true);
    Heartbeat();
    EXPECT_FALSE(CheckAliveClientProbe::AnswerTimer(client).isActive());

    clock.AdvanceMs(10'000);
    Heartbeat();
    EXPECT_EQ(missed, (std::vector<TMissed> { { 1, 0, 1 } }));
    // The 10,000 ms waited is recorded as the time of the missed request and sent with request 2.
    EXPECT_EQ(sent.back(), (TSent { 2, 10'000, 10'000, 4, 4 }));
    EXPECT_FALSE(CheckAliveClientProbe::AnswerTimer(client).isActive());
}

TEST_F(CheckAliveTest, SettingBadQualityTimeSetsTheAnswerTimeOut)
{
    client.SetActive(true);
    client.SetBadQualityTime(300);
    Heartbeat();
    EXPECT_EQ(CheckAliveClientProbe::AnswerTimer(client).interval(), 300);
    EXPECT_TRUE(CheckAliveClientProbe::AnswerTimer(client).isActive());
    // Setting 0 also stops an answer timer that is already running.
    client.SetBadQualityTime(0);
    EXPECT_FALSE(CheckAliveClientProbe::AnswerTimer(client).isActive());
}

TEST_F(CheckAliveTest, AnswerToAnOlderRequestIsAMissAtOneIntervalTime)
{
    client.SetCheckAliveInterval(2);
    client.SetActive(true);
    Heartbeat();
    AnswerTimeout();
    Heartbeat();
    ASSERT_EQ(client.Missed(), 1);
    const int averagesBefore = newAverages;

    // Request 2 is open, so an answer to request 1 counts as a miss of 2. Its recorded time is one
    // interval, 2 s, and the request number stays at 2.
    client.AnswerReceived(1, true);
    EXPECT_EQ(client.Missed(), 1);
    EXPECT_EQ(missed.back(), (TMissed { 2, 1, 1 }));
    EXPECT_EQ(newAverages, averagesBefore + 1);
    ExpectStatistics(2000, 2000, 4, 4, 1);
    EXPECT_EQ(client.RequestID(), 2);
}

// An answer that matches no request only counts a miss: no entry, time or
// average changes, the empty history entries included.
TEST_F(CheckAliveTest, AnswerMatchingNoRequestOnlyCountsAMiss)
{
    // Each round reactivates the client, which resets it, so Measure answers request 1 again and
    // request 2 is the one open.
    for (int requestID : { 0, -1, 99 }) {
        SCOPED_TRACE(requestID);
        missed.clear();
        client.SetActive(true);
        Measure(10);
        Heartbeat();
        const int averagesBefore = newAverages;

        client.AnswerReceived(requestID, true);
        EXPECT_EQ(missed, (std::vector<TMissed> { { 2, requestID, 1 } }));
        EXPECT_EQ(newAverages, averagesBefore);
        ExpectStatistics(10, 10, 1, 1, 1);
    }

    // No request open at all: request 0 is not "the newest".
    missed.clear();
    newAverages = 0;
    // Once inactive the counter is 0, yet an answer with ID 0 is still a miss of request 0.
    client.SetActive(false);
    client.AnswerReceived(0, true);
    EXPECT_EQ(missed, (std::vector<TMissed> { { 0, 0, 1 } }));
    EXPECT_EQ(newAverages, 0);
    ExpectStatistics(0, 0, 0, 0, 0);
}

TEST_F(CheckAliveTest, MaximumMissedResetsOnlyWithAHandler)
{
    for (bool withHandler : { true, false }) {
        SCOPED_TRACE(withHandler);
        std::vector<int> maxima;
        // The handler is cleared first so the round without one really has none.
        client.OnRequestMissedMaximum = nullptr;
        if (withHandler)
            client.OnRequestMissedMaximum = [&](TZARN_CheckAliveClient_V300*, int TotalMissed) {
                maxima.push_back(TotalMissed);
            };
        sent.clear();
        client.SetBadQualityTime(0);
        client.SetActive(true);
        for (int i = 0; i < 5; ++i) {
            Heartbeat();
            clock.AdvanceMs(10'000);
        }

        std::vector<int> requestIDs;
        for (const TSent& s : sent)
            requestIDs.push_back(s.RequestID);
        if (withHandler) {
            EXPECT_EQ(maxima, std::vector<int> { 3 });
            // With misses noticed at heartbeats 2, 3 and 4, the third reaches the maximum of 3.
            // The handler gets 3 and the client restarts, so request 1 is sent again with zero
            // statistics, and heartbeat 5 counts a new first miss.
            EXPECT_EQ(requestIDs, (std::vector<int> { 1, 2, 3, 1, 2 }));
            EXPECT_EQ(sent[3], (TSent { 1, 0, 0, 0, 0 }));
            EXPECT_EQ(client.Missed(), 1);
        } else {
            EXPECT_EQ(requestIDs, (std::vector<int> { 1, 2, 3, 4, 5 }));
            // Without a handler nothing restarts: requests run to 5 and four misses accumulate.
            EXPECT_EQ(client.Missed(), 4);
        }
    }
}

// A handler that switches the client off during the miss check ends that
// heartbeat: nothing is opened or sent after it.
TEST_F(CheckAliveTest, SwitchedOffDuringTheMissCheckStopsTheHeartbeat)
{
    client.SetBadQualityTime(0);
    // The fourth miss is noticed at the fifth heartbeat, so only requests 1 to 4 are sent.
    client.OnRequestMissed = [this](TZARN_CheckAliveClient_V300*, int, int, int Missed) {
        if (Missed == 4)
            client.SetActive(false);
    };
    client.SetActive(true);
    for (int i = 0; i < 5; ++i)
        Heartbeat();

    EXPECT_EQ(sent.size(), 4u);
    EXPECT_FALSE(client.Active());
    EXPECT_EQ(client.RequestID(), 0);
    EXPECT_FALSE(CheckAliveClientProbe::IntervalTimer(client).isActive());
}

TEST_F(CheckAliveTest, ReactivationResetsTheStatistics)
{
    client.SetActive(true);
    Measure(30);
    Heartbeat();
    AnswerTimeout();
    // Setting active while already active also resets the statistics and the miss count.
    client.SetActive(true);
    ExpectStatistics(0, 0, 0, 0, 0);
    EXPECT_EQ(client.Missed(), 0);
    Heartbeat();
    EXPECT_EQ(sent.back(), (TSent { 1, 0, 0, 0, 0 }));
}

// Whichever handler throws, the failure goes to OnError and every heartbeat
// still sends its request.
TEST_F(CheckAliveTest, AThrowingHandlerIsReportedAndTheHeartbeatGoesOn)
{
    const auto fail = [] { throw std::runtime_error("handler broke"); };
    // In each case one handler throws. The OnSendCheckAlive case records the request before
    // throwing, so all three sends are still counted.
    const std::vector<std::pair<const char*, std::function<void()>>> cases {
        { "OnSendCheckAlive",
            [&] {
                client.OnSendCheckAlive
                    = [&](TZARN_CheckAliveClient_V300*, int RequestID, int, int, int, int) {
                          sent.push_back({ RequestID, 0, 0, 0, 0 });
                          fail();
                      };
            } },
        { "OnRequestMissed",
            [&] {
                client.OnRequestMissed
                    = [&](TZARN_CheckAliveClient_V300*, int, int, int) { fail(); };
            } },
        { "OnNewAverageTime",
            [&] { client.OnNewAverageTime = [&](TZARN_CheckAliveClient_V300*) { fail(); }; } },
        { "OnRequestMissedMaximum",
            [&] {
                client.SetMaximumMissed(1);
                client.OnRequestMissedMaximum = [&](TZARN_CheckAliveClient_V300*, int) { fail(); };
            } },
    };
    for (const auto& [name, install] : cases) {
        SCOPED_TRACE(name);
        // SetUp runs again to reinstall the recording handlers and thresholds on the same client.
        // SetUp never sets the maximum handler or the maximum, so both are reset by hand.
        SetUp();
        client.SetMaximumMissed(3);
        client.OnRequestMissedMaximum = nullptr;
        std::vector<std::string> errors;
        client.OnError = [&](TZARN_CheckAliveClient_V300* Sender, const std::string& Message) {
            EXPECT_EQ(Sender, &client);
            errors.push_back(Message);
        };
        install();
        client.SetActive(true);
        sent.clear();
        for (int i = 0; i < 3; ++i)
            EXPECT_NO_THROW(Heartbeat());
        EXPECT_EQ(sent.size(), 3u);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front(), "handler broke");
    }
}

TEST_F(CheckAliveTest, AnIntervalOfZeroOrLessNeverFires)
{
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit in an int
    // literal.
    for (const int seconds : { 0, -1, -2147483647 - 1 }) {
        SCOPED_TRACE(seconds);
        client.SetCheckAliveInterval(seconds);
        client.SetActive(true);
        EXPECT_FALSE(CheckAliveClientProbe::IntervalTimer(client).isActive());
        // Events run for 30 ms to show that no timer fires while the interval is zero or negative.
        ProcessEventsFor(30);
        EXPECT_TRUE(sent.empty());

        // Active all along: a usable interval starts it, another 0 stops it.
        client.SetCheckAliveInterval(1);
        EXPECT_TRUE(CheckAliveClientProbe::IntervalTimer(client).isActive());
        EXPECT_EQ(CheckAliveClientProbe::IntervalTimer(client).interval(), 1000);
        client.SetCheckAliveInterval(seconds);
        EXPECT_FALSE(CheckAliveClientProbe::IntervalTimer(client).isActive());
        client.SetActive(false);
    }
}

TEST(CheckAliveClientTimers, RealTimersSendAndTimeOut)
{
    TZARN_CheckAliveClient_V300 client;
    std::vector<int> sentIDs;
    std::vector<TMissed> missed;
    client.OnSendCheckAlive = [&](TZARN_CheckAliveClient_V300*, int RequestID, int, int, int, int) {
        sentIDs.push_back(RequestID);
    };
    client.OnRequestMissed = [&](TZARN_CheckAliveClient_V300*, int MissedRequestId,
                                 int ReceivedRequestId, int Missed) {
        missed.push_back({ MissedRequestId, ReceivedRequestId, Missed });
    };
    // Real timers on the real clock: heartbeats every second, and answers time out after 50 ms.
    client.SetCheckAliveInterval(1);
    client.SetBadQualityTime(50);
    client.SetActive(true);

    // Events run until the first miss, waiting at most 5 s.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !missed.empty(); }, 5000));
    EXPECT_EQ(sentIDs, std::vector<int> { 1 });
    EXPECT_EQ(missed.front(), (TMissed { 1, 0, 1 }));
    // The time recorded for the timed-out request is checked only as a lower bound.
    EXPECT_GE(client.LastTime(), 40);
}

} // namespace
