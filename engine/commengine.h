#pragma once

// The contract between the message engine and the communication engine
// library, which owns every socket of the Volm3 traffic. Both sides include
// this header; the library exports `GetCommEngine` with C linkage.
//
// Threading: the engine is created, called and destroyed on one thread, and
// every callback is raised on that thread, one at a time.
// Errors: no operation throws; failures go to the error callback.

#include <cstdint>
#include <functional>
#include <string>

enum class TZARNConnectionType : std::uint8_t {
    None = 0,
    Multicast = 1, // multicast UDP
    TCPClient = 2, // TCP client
    Unicast = 3, // unicast UDP client
    TCPServer = 4, // TCP server (peers and the simulated auction)
};

struct TConnectionInfo {
    bool Exists = false;
    int ConnectionID = -1;
    TZARNConnectionType ConnectionType = TZARNConnectionType::None;
    int RepeatInterval = 0; // ms between repeats of a reliable message
    int RemotePort = 0; // default peer port
    std::string ConnectionName;
    std::string NetworkAdapter;
    int LocalPort = 0;
    std::string RemoteHost;
    bool AutoStart = false;
    bool Active = false;
};

// ConnectionID, aClientConnectionID, aNetworkID ("?" when unknown), SourceAddress, SourcePort
using TZARNCEConnectedEvent
    = std::function<void(int, int, const std::string&, const std::string&, int)>;
// ConnectionID, aClientConnectionID, DataGram (one whole message), SourceAddress, SourcePort
using TZARNCEDataInEvent
    = std::function<void(int, int, const std::string&, const std::string&, int)>;
// ErrorCode, ErrorMessage
using TZARNCEErrorEvent = std::function<void(int, const std::string&)>;

class TCommEngine {
public:
    virtual ~TCommEngine() = default;

    virtual void AddConnection(int ConnectionID, const std::string& ConnectionName,
        TZARNConnectionType ConnectionType, const std::string& NetworkAdapter, int LocalPort,
        const std::string& RemoteHost, int RemotePort, bool AutoStart)
        = 0;
    virtual void GetConnectionInfo(int ConnectionID, TConnectionInfo& Info) = 0;
    virtual void GetConnectionInfoByType(TZARNConnectionType ConnectionType, TConnectionInfo& Info)
        = 0;
    virtual void DisconnectPeer(int ConnectionID, const std::string& Address, int Port) = 0;
    virtual void ConnectPeer(int ConnectionID, const std::string& Address) = 0;
    virtual void LeaveGroup(int ConnectionID, const std::string& Group) = 0;
    virtual void CloseAll() = 0;
    virtual void SendTo(int ConnectionID, const std::string& Address, const std::string& Datagram)
        = 0;
    virtual void SendData(
        int ConnectionID, const std::string& Host, int Port, const std::string& Datagram)
        = 0;
    virtual std::string GetConnectionsDump() = 0;
    virtual std::string GetVersion() = 0;
    virtual void SetOnConnected(TZARNCEConnectedEvent Handler) = 0;
    virtual void SetOnDisconnected(TZARNCEConnectedEvent Handler) = 0;
    virtual void SetOnDataIn(TZARNCEDataInEvent Handler) = 0;
    virtual void SetOnDataOut(TZARNCEDataInEvent Handler) = 0;
    virtual void SetOnError(TZARNCEErrorEvent Handler) = 0;
};

// The library's export: a new engine instance, owned by the caller.
using TGetCommEngine = TCommEngine* (*)();
inline constexpr const char* GetCommEngineExport = "GetCommEngine";
inline constexpr const char* CommEngineLibraryName = "zarncommunicationengine_d5";
inline constexpr int CommEngineLibraryVersion = 1;
inline constexpr const char* CommEngineEnvVariable = "ZARN_COMMENGINE";
