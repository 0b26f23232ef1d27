#pragma once

// The listener of an open UDP client/server: waits on the sockets of all
// bindings (at most 1000 ms per pass), receives each datagram and delivers
// it, on this thread or handed over to the application's thread and waited
// for. Stop() ends a pending hand-over at once: the listener stops waiting
// and the delivery, when the application's thread gets to it, does nothing.

#include "platform/threadnotice.h"
#include "platform/udpsocket.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TZarnIPUDPClientServer;
class TZarnSocketHandle;

class TZarnUDPListenerThread : public std::enable_shared_from_this<TZarnUDPListenerThread> {
public:
    // Created suspended; the owner must outlive the running thread.
    TZarnUDPListenerThread(TZarnIPUDPClientServer& Owner, int BufferSize);
    ~TZarnUDPListenerThread();
    TZarnUDPListenerThread(const TZarnUDPListenerThread&) = delete;
    TZarnUDPListenerThread& operator=(const TZarnUDPListenerThread&) = delete;

    // The thread keeps this object alive until it ends.
    void Start();
    void Stop();
    // Waits until the thread has ended; returns at once when called on the
    // listener thread itself, which ends after its current delivery.
    void WaitFor();
    bool Stopped() const;
    // True once the thread has ended or has been told to stop.
    bool Terminated() const;
    // The error that ended the thread, if one did.
    std::string ErrorClass() const;
    std::string ErrorMessage() const;

private:
    // The delivery handed to the application's thread; one at a time, so it is
    // reused. Cancelled: the listener no longer waits, and a delivery that has not
    // started must not start. It stays set.
    struct THandOver {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Cancelled = false;
        bool Pending = false;
        bool Done = false;
        TZarnSocketHandle* Binding = nullptr;
        udpsocket::TEndpoint Source;
    };

    void Execute();
    void RunPass();
    void Receive(udpsocket::TSocketHandle Socket);
    void HandOver(TZarnSocketHandle& Binding, udpsocket::TEndpoint Source);
    // On the application's thread.
    void Deliver();

    static constexpr int WaitTimeoutMs = 1000;
    static constexpr std::size_t MaximumSockets = 64;

    TZarnIPUDPClientServer& m_owner;
    std::vector<char> m_buffer;
    // The datagram being delivered; its capacity is kept between datagrams.
    std::string m_datagram;
    std::vector<udpsocket::TSocketHandle> m_sockets;
    std::vector<udpsocket::TSocketHandle> m_readable;
    udpsocket::TWakeup m_wakeup;

    mutable std::mutex m_lock;
    bool m_stopped = false;
    bool m_finished = false;
    THandOver m_handOver;
    // Runs Deliver; none without an application.
    std::unique_ptr<TThreadNotice> m_notice;
    std::string m_errorClass;
    std::string m_errorMessage;

    std::thread m_thread;
};
