/*
 * Drives one link's heartbeat with two Qt timers. The interval timer calls Heartbeat, which first
 * checks the previous request for a missing answer and then opens the next numbered request in a
 * shifting history of HistorySize slots. The single-shot answer timer runs MissCheck when no
 * answer comes within BadQualityTime. AnswerReceived closes requests, and Recompute turns the
 * answered slots into last and average times and quality classes. Every event goes through Raise,
 * so a throwing handler reaches OnError instead of unwinding into the timers.
 */
#include "CheckAliveSystemV3.h"

#include "zarnclock.h"

#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <limits>

namespace {
constexpr int InitialAnswerTimeoutMs = 5000;

int ClampToInt(std::int64_t Value)
{
    return static_cast<int>(std::clamp<std::int64_t>(Value, 0, std::numeric_limits<int>::max()));
}
} // namespace

TZARN_CheckAliveClient_V300::TZARN_CheckAliveClient_V300()
{
    m_intervalTimer.setTimerType(Qt::PreciseTimer);
    m_intervalTimer.setInterval(IntervalMs());
    m_answerTimer.setTimerType(Qt::PreciseTimer);
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(InitialAnswerTimeoutMs);
    // The timers are the connection contexts and are members, so neither lambda can outlive this
    // object.
    QObject::connect(&m_intervalTimer, &QTimer::timeout, &m_intervalTimer, [this] { Heartbeat(); });
    QObject::connect(&m_answerTimer, &QTimer::timeout, &m_answerTimer, [this] { AnswerTimeout(); });
}

template <typename Handler, typename... Args>
void TZARN_CheckAliveClient_V300::Raise(const Handler& Event, const Args&... Arguments)
{
    if (!Event)
        return;
    try {
        // The copy keeps the handler alive if it reassigns or clears its own event member while
        // running.
        const Handler handler = Event;
        handler(this, Arguments...);
    } catch (const std::exception& e) {
        ReportError(e.what());
    } catch (...) {
        ReportError("Unknown exception");
    }
}

void TZARN_CheckAliveClient_V300::ReportError(const std::string& Message)
{
    if (!OnError) {
        qWarning("Check-alive handler failed: %s", Message.c_str());
        return;
    }
    try {
        const TErrorEvent handler = OnError;
        handler(this, Message);
    } catch (...) {
        // A failing error handler has nowhere left to report to.
    }
}

void TZARN_CheckAliveClient_V300::SetActive(bool Value)
{
    m_active = Value;
    Reset();
    m_answerTimer.stop();
    m_intervalTimer.stop();
    UpdateIntervalTimer();
}

void TZARN_CheckAliveClient_V300::SetCheckAliveInterval(int Seconds)
{
    m_checkAliveInterval = Seconds;
    UpdateIntervalTimer();
}

// An interval of 0 or less is a timer that never fires, not one that fires
// on every pass of the event loop.
void TZARN_CheckAliveClient_V300::UpdateIntervalTimer()
{
    const int interval = IntervalMs();
    if (interval <= 0) {
        m_intervalTimer.stop();
        return;
    }
    m_intervalTimer.setInterval(interval);
    if (m_active && !m_intervalTimer.isActive())
        m_intervalTimer.start();
}

void TZARN_CheckAliveClient_V300::SetBadQualityTime(int Ms)
{
    m_badQualityTime = Ms;
    if (Ms > 0)
        m_answerTimer.setInterval(Ms);
    else
        m_answerTimer.stop();
}

int TZARN_CheckAliveClient_V300::Quality(int TimeMs) const
{
    // With the defaults (good 0, average 0, bad 5000), 0 ms is class 1, 300 ms is class 3 and 6000
    // ms is class 4.
    if (TimeMs <= m_goodQualityTime)
        return 1;
    if (TimeMs <= m_averageQualityTime)
        return 2;
    if (TimeMs <= m_badQualityTime)
        return 3;
    return 4;
}

void TZARN_CheckAliveClient_V300::AnswerReceived(int RequestID, bool ResetMissed)
{
    m_answerTimer.stop();
    if (ResetMissed)
        m_missed = 0;

    // The newest request was answered, so its round trip is the time since OpenRequest.
    if (RequestID > 0 && RequestID == m_lastRequestID) {
        m_lastTime = ElapsedMs(m_lastStartCounter);
        m_history.back().AnswerTime = m_lastTime;
        Recompute();
        return;
    }

    // Any other answer counts as a miss; an older request still in history gets the full interval
    // as its time.
    ++m_missed;
    if (RequestID > 0) {
        for (std::size_t i = 0; i < m_history.size(); ++i) {
            if (m_history[i].RequestID != RequestID)
                continue;
            m_history[i].AnswerTime = IntervalMs();
            m_lastTime = IntervalMs();
            Recompute();
        }
    }
    Raise(OnRequestMissed, m_lastRequestID, RequestID, m_missed);
}

void TZARN_CheckAliveClient_V300::Heartbeat()
{
    // Runs before OpenRequest, which would otherwise push the unanswered newest request out of the
    // back slot.
    MissCheck();
    if (!m_active)
        return;
    OpenRequest();
    Raise(OnSendCheckAlive, m_lastRequestID, m_lastTime, m_averageTime, m_lastStatus,
        m_averageStatus);
}

void TZARN_CheckAliveClient_V300::AnswerTimeout()
{
    m_answerTimer.stop();
    MissCheck();
}

void TZARN_CheckAliveClient_V300::MissCheck()
{
    const TRequest& newest = m_history.back();
    // There is nothing to check when no request has been opened since the last reset (ID 0) or
    // when the newest already has a time.
    if (newest.RequestID <= 0 || newest.AnswerTime >= 0)
        return;

    ++m_missed;
    // The newest ID equals m_lastRequestID here, so this records its elapsed time; a later
    // MissCheck on the same request then returns early instead of counting it again.
    AnswerReceived(newest.RequestID, false);
    Raise(OnRequestMissed, m_lastRequestID, 0, m_missed);
    // Reset happens only when a handler for the maximum is set; with the defaults, the third miss
    // triggers it.
    if (m_missed >= m_maximumMissed && OnRequestMissedMaximum) {
        Raise(OnRequestMissedMaximum, m_missed);
        Reset();
    }
}

void TZARN_CheckAliveClient_V300::OpenRequest()
{
    // After a reset the back slot holds ID 0, so numbering restarts at 1.
    const std::int32_t requestID = m_history.back().RequestID + 1;
    std::shift_left(m_history.begin(), m_history.end(), 1);
    m_lastStartCounter = TZARNClock::Current().MonotonicNanoseconds();
    m_lastRequestID = requestID;
    m_history.back() = TRequest { requestID, m_lastStartCounter, -1 };
    if (m_badQualityTime > 0)
        m_answerTimer.start(m_badQualityTime);
}

void TZARN_CheckAliveClient_V300::Recompute()
{
    std::int64_t sum = 0;
    m_validCount = 0;
    for (const TRequest& request : m_history) {
        if (request.AnswerTime < 0)
            continue;
        sum += request.AnswerTime;
        ++m_validCount;
    }
    // Integer average over the answered slots; answers of 100 and 250 ms give 175.
    m_averageTime = m_validCount > 0 ? static_cast<int>(sum / m_validCount) : 0;
    m_lastStatus = Quality(m_lastTime);
    m_averageStatus = Quality(m_averageTime);
    Raise(OnNewAverageTime);
}

void TZARN_CheckAliveClient_V300::Reset()
{
    m_history.fill(TRequest {});
    m_lastRequestID = 0;
    m_lastStartCounter = 0;
    m_lastTime = 0;
    m_averageTime = 0;
    m_lastStatus = 0;
    m_averageStatus = 0;
    m_validCount = 0;
    m_missed = 0;
}

int TZARN_CheckAliveClient_V300::IntervalMs() const
{
    // Negative seconds become 0 and results past int range become INT_MAX; 3,000,000 seconds (3e9
    // ms) clamps to 2147483647.
    return ClampToInt(std::int64_t { m_checkAliveInterval } * 1000);
}

int TZARN_CheckAliveClient_V300::ElapsedMs(std::int64_t StartCounter) const
{
    // Nanoseconds become whole milliseconds, truncated, so 1,999,999 ns gives 1.
    return ClampToInt((TZARNClock::Current().MonotonicNanoseconds() - StartCounter) / 1'000'000);
}
