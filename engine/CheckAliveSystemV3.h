#pragma once

// Heartbeat of one link: numbered requests every CheckAliveInterval seconds,
// their round-trip times, averages and quality classes, and missed answers.
// The owner sends the requests (OnSendCheckAlive) and hands every answer
// back (AnswerReceived). Main thread only. What a handler throws goes to
// OnError and never stops the heartbeat.

#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class TZARN_CheckAliveClient_V300 {
public:
    using TNotifyEvent = std::function<void(TZARN_CheckAliveClient_V300* Sender)>;
    using TRequestMissedEvent = std::function<void(TZARN_CheckAliveClient_V300* Sender,
        int MissedRequestId, int ReceivedRequestId, int Missed)>;
    using TSendCheckAliveEvent = std::function<void(TZARN_CheckAliveClient_V300* Sender,
        int RequestID, int LastTime, int AverageTime, int LastStatus, int AverageStatus)>;
    using TRequestMissedMaximumEvent
        = std::function<void(TZARN_CheckAliveClient_V300* Sender, int TotalMissed)>;
    using TErrorEvent
        = std::function<void(TZARN_CheckAliveClient_V300* Sender, const std::string& ErrorMessage)>;

    static constexpr int HistorySize = 10;

    // Inactive, statistics reset, both timers off.
    TZARN_CheckAliveClient_V300();
    TZARN_CheckAliveClient_V300(const TZARN_CheckAliveClient_V300&) = delete;
    TZARN_CheckAliveClient_V300& operator=(const TZARN_CheckAliveClient_V300&) = delete;

    bool Active() const { return m_active; }
    // Either value resets the statistics; true (re)starts the heartbeat.
    void SetActive(bool Value);

    int CheckAliveInterval() const { return m_checkAliveInterval; }
    // 0 or less: the heartbeat never fires.
    void SetCheckAliveInterval(int Seconds);
    // Also the answer time-out; 0 means none.
    int BadQualityTime() const { return m_badQualityTime; }
    void SetBadQualityTime(int Ms);
    int GoodQualityTime() const { return m_goodQualityTime; }
    void SetGoodQualityTime(int Ms) { m_goodQualityTime = Ms; }
    int AverageQualityTime() const { return m_averageQualityTime; }
    void SetAverageQualityTime(int Ms) { m_averageQualityTime = Ms; }
    int MaximumMissed() const { return m_maximumMissed; }
    void SetMaximumMissed(int Value) { m_maximumMissed = Value; }

    // The request opened last (0: none since the last reset).
    int RequestID() const { return m_lastRequestID; }
    int LastTime() const { return m_lastTime; }
    int AverageTime() const { return m_averageTime; }
    int LastStatus() const { return m_lastStatus; }
    int AverageStatus() const { return m_averageStatus; }
    int ValidCount() const { return m_validCount; }
    int Missed() const { return m_missed; }

    // Quality class of a time: 1 good, 2 average, 3 bad, 4 worse.
    int Quality(int TimeMs) const;

    void AnswerReceived(int RequestID, bool ResetMissed);

    TNotifyEvent OnNewAverageTime;
    TRequestMissedEvent OnRequestMissed;
    TSendCheckAliveEvent OnSendCheckAlive;
    TRequestMissedMaximumEvent OnRequestMissedMaximum;
    // A handler above failed; without a handler the text goes to the Qt log.
    TErrorEvent OnError;

private:
    struct TRequest {
        std::int32_t RequestID = 0;
        std::int64_t StartCounter = 0;
        std::int32_t AnswerTime = -1;
    };

    friend class CheckAliveClientProbe;

    // Raises an event on a copy of its handler; what it throws goes to OnError.
    template <typename Handler, typename... Args>
    void Raise(const Handler& Event, const Args&... Arguments);
    void ReportError(const std::string& Message);
    void UpdateIntervalTimer();
    void Heartbeat();
    void AnswerTimeout();
    void MissCheck();
    void OpenRequest();
    void Recompute();
    void Reset();
    int IntervalMs() const;
    int ElapsedMs(std::int64_t StartCounter) const;

    QTimer m_intervalTimer;
    QTimer m_answerTimer;
    std::array<TRequest, HistorySize> m_history {};
    int m_validCount = 0;
    int m_missed = 0;
    std::int32_t m_lastRequestID = 0;
    std::int64_t m_lastStartCounter = 0;
    int m_lastTime = 0;
    int m_averageTime = 0;
    int m_lastStatus = 0;
    int m_averageStatus = 0;

    bool m_active = false;
    int m_checkAliveInterval = 10;
    int m_badQualityTime = 5000;
    int m_goodQualityTime = 0;
    int m_averageQualityTime = 0;
    int m_maximumMissed = 3;
};
