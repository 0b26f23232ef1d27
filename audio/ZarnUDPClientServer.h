#pragma once

// A UDP server and client in one: sockets bound to local addresses, a
// listener thread that raises OnDataIn for every datagram received, and
// sending to one remote host and port through the same socket, so that the
// peer's answers to the sending port reach the listener.

#include "ZarnSocketHandle.h"
#include "ZarnSocketHandles.h"
#include "ZarnUDPBase.h"
#include "ZarnUDPExceptions.h"
#include "ZarnUDPListenerThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TZarnIPUDPClientServer : public TZarnUDPBase {
public:
    // Datagram holds the received bytes, complete; it may be empty.
    using TZarnDataInEvent = std::function<void(TZarnIPUDPClientServer* Sender,
        const std::string& Datagram, const std::string& SourceAddress, std::uint16_t SourcePort)>;

    TZarnIPUDPClientServer() = default;
    ~TZarnIPUDPClientServer() override;

    const TZarnSocketHandles& Bindings() const { return m_bindings; }
    // Copies the settings of Value's bindings; an active component reopens on them.
    void SetBindings(const TZarnSocketHandles& Value);
    // Port of a binding added implicitly; 0 means any free port.
    int DefaultPort() const { return m_bindings.DefaultPort(); }
    void SetDefaultPort(int Value) { m_bindings.SetDefaultPort(Value); }
    // Whether OnDataIn runs on the listener thread instead of the application's thread.
    bool ThreadedEvent() const { return m_threadedEvent; }
    void SetThreadedEvent(bool Value) { m_threadedEvent = Value; }
    const std::string& RemoteHost() const { return m_remoteHost; }
    void SetRemoteHost(const std::string& Value) { m_remoteHost = Value; }
    int RemotePort() const { return m_remotePort; }
    void SetRemotePort(int Value) { m_remotePort = Value; }
    // Writing sends the value as one datagram; reading yields an empty text.
    std::string DataToSend() const { return {}; }
    void SetDataToSend(std::string_view Value) { SendText(Value); }
    int ReceiveTimeout() const { return m_receiveTimeout; }
    void SetReceiveTimeout(int Value) { m_receiveTimeout = Value; }

    // Sends Data as one datagram to RemoteHost:RemotePort.
    void SendText(std::string_view Data);

    // The binding sends go through: the first one, or the one that received
    // the latest datagram; nullptr while inactive.
    TZarnSocketHandle* Binding() const { return m_currentBinding; }
    // nullptr while inactive.
    const TZarnUDPListenerThread* ListenerThread() const { return m_listener.get(); }

    TZarnDataInEvent OnDataIn;

protected:
    void Open() override;
    void Close() override;
    TZarnSocketHandle* CurrentBinding() const override { return m_currentBinding; }
    void ApplyBroadcast() override;

private:
    friend class TZarnUDPListenerThread;
    // Runs on the thread that ThreadedEvent selects; an error that OnDataIn
    // lets escape is reported as a warning and goes no further.
    void DoDataIn(TZarnSocketHandle& Source, const std::string& Datagram,
        const udpsocket::TEndpoint& Peer) noexcept;

    TZarnSocketHandles m_bindings;
    std::atomic<TZarnSocketHandle*> m_currentBinding { nullptr };
    std::shared_ptr<TZarnUDPListenerThread> m_listener;
    std::atomic<bool> m_threadedEvent { false };
    std::string m_remoteHost;
    int m_remotePort = 0;
    int m_receiveTimeout = -2;
};
