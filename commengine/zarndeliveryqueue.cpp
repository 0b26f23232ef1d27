#include "zarndeliveryqueue.h"

#include <QAbstractEventDispatcher>
#include <QTimerEvent>

// The event loop says it is awake when it has finished the pass that
// received a message, or before its next pass: delivering then costs no
// pass of its own. The zero timer wakes a loop that never says so.
TZARNDeliveryQueue::TZARNDeliveryQueue()
{
    if (const auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &TZARNDeliveryQueue::Deliver);
}

void TZARNDeliveryQueue::Post(TDelivery Delivery)
{
    m_pending.push_back(std::move(Delivery));
    Wake();
}

void TZARNDeliveryQueue::Clear()
{
    m_pending.clear();
    Sleep();
}

// A zero timer of its own, started afresh each time: a timer never fires
// inside its own handler, a new one does.
void TZARNDeliveryQueue::Wake()
{
    if (m_timer == 0)
        m_timer = startTimer(0);
}

void TZARNDeliveryQueue::Sleep()
{
    if (m_timer != 0) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void TZARNDeliveryQueue::timerEvent(QTimerEvent* Event)
{
    if (Event->timerId() == m_timer)
        Deliver();
}

void TZARNDeliveryQueue::Deliver()
{
    if (m_pending.empty())
        return;
    Sleep();
    while (!m_pending.empty()) {
        const TDelivery delivery = std::move(m_pending.front());
        m_pending.pop_front();
        // A nested event loop in this delivery runs the ones after it.
        if (!m_pending.empty())
            Wake();
        delivery();
    }
    Sleep();
}
