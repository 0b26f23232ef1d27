#pragma once

// Runs a handler on one thread, through that thread's event loop, whenever any
// thread signals it. Signals that come before the handler runs are merged into
// one run. Neither signalling nor running the handler allocates memory.

#include <QMetaObject>

#include <functional>

class QSocketNotifier;
class QThread;

class TThreadNotice {
public:
    // The handler runs on Target, which must have an event loop. Throws
    // std::system_error when no descriptor is left.
    TThreadNotice(QThread* Target, std::function<void()> Handler);
    // Once this returns the handler does not start again. Destroy it on the target
    // thread, or once no handler can be running; the handler may destroy it.
    ~TThreadNotice();
    TThreadNotice(const TThreadNotice&) = delete;
    TThreadNotice& operator=(const TThreadNotice&) = delete;

    // Any thread.
    void Signal();

private:
    int m_fd = -1;
    // Deleted later on the target thread.
    QSocketNotifier* m_notifier = nullptr;
    QMetaObject::Connection m_activation;
};
