#include "zarndeliveryqueue.h"

#include <QTimerEvent>

void TZARNDeliveryQueue::Post(TDelivery Delivery)
{
    m_pending.push_back(std::move(Delivery));
    Wake();
}

void TZARNDeliveryQueue::Clear()
{
    m_pending.clear();
}

// A zero timer of its own, started afresh each time: a timer never fires
// inside its own handler, a new one does.
void TZARNDeliveryQueue::Wake()
{
    if (m_timer == 0)
        m_timer = startTimer(0);
}

void TZARNDeliveryQueue::timerEvent(QTimerEvent* Event)
{
    if (Event->timerId() != m_timer)
        return;
    killTimer(m_timer);
    m_timer = 0;
    while (!m_pending.empty()) {
        const TDelivery delivery = std::move(m_pending.front());
        m_pending.pop_front();
        // A nested event loop in this delivery runs the ones after it.
        if (!m_pending.empty())
            Wake();
        delivery();
    }
    // Woken for a nested loop that never came: nothing is left to deliver.
    if (m_timer != 0) {
        killTimer(m_timer);
        m_timer = 0;
    }
}
