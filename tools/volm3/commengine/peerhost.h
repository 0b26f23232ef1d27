#pragma once

// A message engine on the communication engine library, hosted by the
// commands that talk to peers (listen, send): every event it raises becomes
// one JSON line on standard output.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TZARNBaseVOLM3;
enum class TZARNConnectionType : std::uint8_t;

namespace volm3 {

struct HostPort;

// Connection IDs as the client numbers its connections.
enum : int { MulticastConnection = 0, UnicastConnection = 2, TcpConnection = 4 };

class PeerHost {
public:
    explicit PeerHost(const std::string& NetworkID);
    ~PeerHost();
    PeerHost(const PeerHost&) = delete;
    PeerHost& operator=(const PeerHost&) = delete;

    TZARNBaseVOLM3& Engine() { return *m_engine; }
    int ErrorCount() const { return m_errors; }

    // Declares the connection and opens it now.
    void AddConnection(int ID, const std::string& Name, TZARNConnectionType Type,
        const std::string& Adapter, int LocalPort, int RemotePort);

    // One line naming the host and what its connections hold once opened.
    void PrintReady() const;

    // Runs after a datagram has gone out on a connection.
    std::function<void(int ConnectionID, const std::string& Datagram)> OnSent;

private:
    std::unique_ptr<TZARNBaseVOLM3> m_engine;
    int m_errors = 0;
};

// Runs the event loop until Done() holds or TimeoutMs passes; returns Done().
bool RunUntil(const std::function<bool()>& Done, int TimeoutMs);

// Host must be a literal IPv4 address given with Option, a multicast group
// exactly when Group is set.
void RequireIPv4(const std::string& Host, const std::string& Option, bool Group);

// HOST:PORT of an option, with RequireIPv4's rule for the host.
HostPort ParseEndpoint(const std::string& Text, const std::string& Option, bool Group);

} // namespace volm3
