#pragma once

// Hands what a socket received to the client from the event loop: a delivery
// runs after the socket's handler has returned, deliveries run in the order
// they were posted, and a delivery whose callback runs an event loop of its
// own (a message box) lets the later ones run inside that loop.

#include <QObject>

#include <deque>
#include <functional>

class TZARNDeliveryQueue final : public QObject {
public:
    using TDelivery = std::function<void()>;

    TZARNDeliveryQueue();

    void Post(TDelivery Delivery);
    // Forgets every delivery not yet run.
    void Clear();

protected:
    void timerEvent(QTimerEvent* Event) override;

private:
    void Wake();
    void Sleep();
    void Deliver();

    std::deque<TDelivery> m_pending;
    int m_timer = 0;
};
