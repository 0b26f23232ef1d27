/*
 * Wraps a precise child QTimer whose timeout calls OnTimer; SetEnabled and SetInterval store the
 * state, and Apply starts or stops the QTimer to match, so an interval of 0 keeps it stopped.
 */
#include "StapTimer.h"

#include <QTimer>

TThreadedTimer::TThreadedTimer(QObject* Parent)
    : QObject(Parent)
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(m_interval);
    connect(m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

TThreadedTimer::~TThreadedTimer() = default;

void TThreadedTimer::SetEnabled(bool Value)
{
    m_enabled = Value;
    Apply();
}

void TThreadedTimer::SetInterval(std::uint16_t Value)
{
    m_interval = Value;
    m_timer->setInterval(Value);
    SetEnabled(false);
}

void TThreadedTimer::Apply()
{
    if (m_enabled && m_interval != 0) {
        // An active timer is left running, so calling SetEnabled(true) again does not restart the
        // current tick period.
        if (!m_timer->isActive())
            m_timer->start();
    } else {
        m_timer->stop();
    }
}

void TThreadedTimer::Tick()
{
    if (OnTimer)
        OnTimer();
}
