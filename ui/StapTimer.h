#pragma once

// A timer component for steady, short cadences: ticks on the user-interface
// thread at Interval milliseconds, measured on the monotonic clock with
// millisecond precision. A tick is never delivered again while its handler
// runs (also when the handler runs a nested event loop), and the timer
// sleeps between ticks.

#include <QObject>
#include <QThread>

#include <cstdint>
#include <functional>

class QTimer;

class TThreadedTimer : public QObject {
public:
    explicit TThreadedTimer(QObject* Parent = nullptr);
    ~TThreadedTimer() override;

    bool Enabled() const { return m_enabled; }
    // Ticks start only while Interval is not 0.
    void SetEnabled(bool Value);
    std::uint16_t Interval() const { return m_interval; }
    // Disables the timer.
    void SetInterval(std::uint16_t Value);
    // Kept for the component's users; the ticks run on the user-interface thread.
    QThread::Priority ThreadPriority() const { return m_threadPriority; }
    void SetThreadPriority(QThread::Priority Value) { m_threadPriority = Value; }

    std::function<void()> OnTimer;

private:
    void Tick();
    void Apply();

    QTimer* m_timer; // child
    bool m_enabled = false;
    std::uint16_t m_interval = 1000;
    QThread::Priority m_threadPriority = QThread::NormalPriority;
};
