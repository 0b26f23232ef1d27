#pragma once

// Base of the UDP client/server: the active state, the receive buffer size,
// the broadcast option, and sending a datagram to a host and port.

#include <cstdint>
#include <string>
#include <string_view>

class TZarnSocketHandle;

class TZarnUDPBase {
public:
    TZarnUDPBase() = default;
    virtual ~TZarnUDPBase() = default;
    TZarnUDPBase(const TZarnUDPBase&) = delete;
    TZarnUDPBase& operator=(const TZarnUDPBase&) = delete;

    bool Active() const { return CurrentBinding() != nullptr; }
    void SetActive(bool Value);
    // The largest datagram received; takes effect at the next opening.
    int BufferSize() const { return m_bufferSize; }
    void SetBufferSize(int Value) { m_bufferSize = Value; }
    bool BroadcastEnabled() const { return m_broadcastEnabled; }
    void SetBroadcastEnabled(bool Value);

    // Sends Data as one datagram, opening the component first if needed.
    // Host is "localhost", a dotted IPv4 address or a host name; a name is
    // looked up when it differs from the last one resolved.
    void SendDatagram(const std::string& Host, int Port, std::string_view Data);

protected:
    // 0 and the name's first IPv4 address, or the lookup's error code.
    virtual int LookUpHost(const std::string& Name, std::uint32_t& Address) const;
    // Both do nothing when already in the state asked for.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // The binding sends go through; nullptr while inactive.
    virtual TZarnSocketHandle* CurrentBinding() const = 0;
    virtual void ApplyBroadcast() = 0;

private:
    std::uint32_t Resolve(const std::string& Host);

    int m_bufferSize = 8192;
    bool m_broadcastEnabled = false;
    std::string m_resolvedHost;
    std::uint32_t m_resolvedAddress = 0;
};
