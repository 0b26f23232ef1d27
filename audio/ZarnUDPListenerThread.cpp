/*
 * Runs the receive loop of an open client/server on its own thread. Each pass collects the sockets
 * of the allocated bindings, waits until one is readable or the wakeup fires, then reads and
 * delivers each datagram. Delivery either calls the owner's DoDataIn directly or asks the
 * application's thread, through a thread notice, to run Deliver, blocking until it finishes or
 * Stop cancels it. When the loop ends, the thread records the error that ended it, if any, before
 * marking itself finished.
 */
#include "ZarnUDPListenerThread.h"

#include "ZarnUDPClientServer.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <system_error>

TZarnUDPListenerThread::TZarnUDPListenerThread(TZarnIPUDPClientServer& Owner, int BufferSize)
    : m_owner(Owner)
    , m_buffer(static_cast<std::size_t>(std::max(BufferSize, 0)))
{
    m_datagram.reserve(m_buffer.size());
    if (const int code = udpsocket::CreateWakeup(m_wakeup))
        throw EZarnSocketError(code);
    // Without an application object no notice is created, and HandOver then drops non-threaded
    // deliveries.
    if (const QCoreApplication* application = QCoreApplication::instance()) {
        try {
            m_notice
                = std::make_unique<TThreadNotice>(application->thread(), [this] { Deliver(); });
        } catch (const std::system_error& error) {
            udpsocket::CloseWakeup(m_wakeup);
            // The wakeup is freed here because a constructor that throws never reaches the
            // destructor.
            throw EZarnSocketError(udpsocket::ErrorCodeOf(error.code().value()));
        }
    }
}

TZarnUDPListenerThread::~TZarnUDPListenerThread()
{
    Stop();
    WaitFor();
    // Only when the listener ends itself, after a close from its own delivery.
    if (m_thread.joinable())
        m_thread.detach();
    udpsocket::CloseWakeup(m_wakeup);
}

void TZarnUDPListenerThread::Start()
{
    // The thread may read m_thread (closing from its own delivery), so it
    // waits for the lock until the assignment is done.
    std::lock_guard guard(m_lock);
    // The lambda holds a shared pointer, so the object lives until Execute returns even after the
    // owner resets its own pointer.
    m_thread = std::thread([self = shared_from_this()] { self->Execute(); });
}

void TZarnUDPListenerThread::Stop()
{
    {
        std::lock_guard guard(m_lock);
        if (m_stopped)
            return;
        m_stopped = true;
    }
    udpsocket::SignalWakeup(m_wakeup);
    std::lock_guard guard(m_handOver.Lock);
    m_handOver.Cancelled = true;
    m_handOver.Changed.notify_all();
}

void TZarnUDPListenerThread::WaitFor()
{
    // Joining from the listener's own thread would never return, so that case returns at once and
    // the destructor detaches instead.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool TZarnUDPListenerThread::Stopped() const
{
    std::lock_guard guard(m_lock);
    return m_stopped;
}

bool TZarnUDPListenerThread::Terminated() const
{
    std::lock_guard guard(m_lock);
    return m_stopped || m_finished;
}

std::string TZarnUDPListenerThread::ErrorClass() const
{
    std::lock_guard guard(m_lock);
    return m_errorClass;
}

std::string TZarnUDPListenerThread::ErrorMessage() const
{
    std::lock_guard guard(m_lock);
    return m_errorMessage;
}

void TZarnUDPListenerThread::Execute()
{
    {
        std::lock_guard started(m_lock);
    }
    std::string errorClass;
    std::string errorMessage;
    try {
        while (!Stopped())
            RunPass();
    } catch (const EZarnException& error) {
        errorClass = error.ClassName();
        errorMessage = error.what();
    } catch (const std::exception& error) {
        errorClass = "Exception";
        errorMessage = error.what();
    }
    std::lock_guard guard(m_lock);
    m_errorClass = errorClass;
    m_errorMessage = errorMessage;
    m_finished = true;
}

// A failing wait ends the thread; a failing datagram is dropped.
void TZarnUDPListenerThread::RunPass()
{
    const TZarnSocketHandles& bindings = m_owner.Bindings();
    m_sockets.clear();
    for (int i = 0; i < bindings.Count(); ++i) {
        if (bindings[i].HandleAllocated())
            m_sockets.push_back(bindings[i].Socket());
    }
    // A set above MaximumSockets ends the thread with the stack error instead of being waited on
    // in part.
    if (m_sockets.size() > MaximumSockets)
        throw EZarnStackSetSizeExceeded();
    if (const int code = udpsocket::WaitReadable(m_sockets, m_wakeup, WaitTimeoutMs, m_readable))
        throw EZarnSocketError(code);
    for (const udpsocket::TSocketHandle socket : m_readable) {
        if (Stopped())
            continue;
        try {
            Receive(socket);
        } catch (const std::exception&) {
        }
    }
}

void TZarnUDPListenerThread::Receive(udpsocket::TSocketHandle Socket)
{
    TZarnSocketHandle* binding = m_owner.Bindings().BySocket(Socket);
    if (!binding)
        return;
    udpsocket::TEndpoint source;
    const std::size_t length = binding->ReceiveFrom(m_buffer.data(), m_buffer.size(), source);
    // A length above the buffer size means the datagram did not fit, so it is dropped instead of
    // being delivered in part. For example, a 9000-byte datagram with the default 8192-byte buffer
    // is discarded.
    if (length > m_buffer.size())
        return;
    // m_datagram is shared with Deliver. It can be reused on the next datagram because HandOver
    // blocks until the delivery is done or cancelled.
    m_datagram.assign(m_buffer.data(), length);
    if (m_owner.ThreadedEvent())
        m_owner.DoDataIn(*binding, m_datagram, source);
    else
        HandOver(*binding, source);
}

void TZarnUDPListenerThread::HandOver(TZarnSocketHandle& Binding, udpsocket::TEndpoint Source)
{
    {
        std::lock_guard guard(m_lock);
        if (m_stopped || !m_notice)
            return;
    }
    std::unique_lock lock(m_handOver.Lock);
    if (m_handOver.Cancelled)
        return;
    m_handOver.Binding = &Binding;
    m_handOver.Source = Source;
    m_handOver.Pending = true;
    m_handOver.Done = false;
    m_notice->Signal();
    // The listener blocks here, so only one hand-over is outstanding and m_datagram is not
    // overwritten while Deliver reads it.
    m_handOver.Changed.wait(lock, [&] { return m_handOver.Done || m_handOver.Cancelled; });
}

void TZarnUDPListenerThread::Deliver()
{
    // A close from inside OnDataIn must not end this object before the delivery does.
    const auto self = weak_from_this().lock();
    // When the object is already gone from every owner, a late notice does nothing.
    if (!self)
        return;
    TZarnSocketHandle* binding = nullptr;
    udpsocket::TEndpoint source;
    {
        std::lock_guard guard(m_handOver.Lock);
        if (m_handOver.Cancelled || !m_handOver.Pending)
            return;
        m_handOver.Pending = false;
        binding = m_handOver.Binding;
        source = m_handOver.Source;
    }
    m_owner.DoDataIn(*binding, m_datagram, source);
    std::lock_guard guard(m_handOver.Lock);
    m_handOver.Done = true;
    m_handOver.Changed.notify_all();
}
