#include "zarndeliveryqueue.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

QEvent::Type DeliverType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

void TZARNDeliveryQueue::Post(TDelivery Delivery)
{
    m_pending.push_back(std::move(Delivery));
    Wake();
}

void TZARNDeliveryQueue::Clear()
{
    m_pending.clear();
}

void TZARNDeliveryQueue::Wake()
{
    if (m_woken)
        return;
    m_woken = true;
    QCoreApplication::postEvent(this, new QEvent(DeliverType()));
}

void TZARNDeliveryQueue::customEvent(QEvent* Event)
{
    if (Event->type() != DeliverType())
        return;
    m_woken = false;
    while (!m_pending.empty()) {
        const TDelivery delivery = std::move(m_pending.front());
        m_pending.pop_front();
        // A nested event loop in this delivery runs the ones after it.
        if (!m_pending.empty())
            Wake();
        delivery();
    }
}
