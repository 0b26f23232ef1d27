#pragma once

// One binding of the UDP client/server: a local address and port and, once
// open, the socket bound to them.

#include "platform/udpsocket.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TZarnSocketHandle {
public:
    TZarnSocketHandle() = default;
    ~TZarnSocketHandle();
    TZarnSocketHandle(const TZarnSocketHandle&) = delete;
    TZarnSocketHandle& operator=(const TZarnSocketHandle&) = delete;

    // Local address as dotted text; empty means all local addresses.
    const std::string& IP() const { return m_ip; }
    void SetIP(const std::string& Value) { m_ip = Value; }
    // Local port; 0 means any free port (or the first free one of the client port range).
    int Port() const { return m_port; }
    void SetPort(int Value) { m_port = Value; }
    int ClientPortMin() const { return m_clientPortMin; }
    void SetClientPortMin(int Value) { m_clientPortMin = Value; }
    int ClientPortMax() const { return m_clientPortMax; }
    void SetClientPortMax(int Value) { m_clientPortMax = Value; }
    // Copies the settings above; the socket is not copied.
    void AssignSettings(const TZarnSocketHandle& Source);

    udpsocket::TSocketHandle Socket() const { return m_socket; }
    bool HandleAllocated() const { return m_socket != udpsocket::InvalidSocket; }
    const std::string& PeerIP() const { return m_peerIP; }
    std::uint16_t PeerPort() const { return m_peerPort; }
    void SetPeer(const udpsocket::TEndpoint& Peer);

    // Closes a socket held before and creates a fresh one.
    void AllocateHandle();
    // Binds the socket and reads the bound address and port back into IP and Port.
    void Bind();
    void SetBroadcastFlag(bool Enabled);
    void SendTo(std::uint32_t Address, int Port, std::string_view Data);
    // Takes one datagram and returns its real length, which exceeds Size for a
    // datagram that did not fit.
    std::size_t ReceiveFrom(char* Buffer, std::size_t Size, udpsocket::TEndpoint& Source);
    // Shuts the sending direction down and closes the socket.
    void CloseHandle();

private:
    bool TryBind(const udpsocket::TEndpoint& Local);

    std::string m_ip;
    int m_port = 0;
    int m_clientPortMin = 0;
    int m_clientPortMax = 0;
    udpsocket::TSocketHandle m_socket = udpsocket::InvalidSocket;
    std::string m_peerIP;
    std::uint16_t m_peerPort = 0;
};
