#pragma once

// The communication engine: every socket of the Volm3 traffic, behind the
// TCommEngine interface. Created, called and destroyed on one thread with an
// event loop; every callback comes on that thread, for what the network did
// only (never for a drop the caller asked for). Received messages and drops
// come from the event queue, in order per connection, so that a callback may
// run an event loop of its own and still receive. No operation throws.

#include "commengine.h"
#include "zarneventsink.h"

#include <memory>
#include <string>
#include <vector>

class TZARNConnection;

class TZARNCommEngine final : public TCommEngine, private TZARNEventSink {
public:
    TZARNCommEngine();
    ~TZARNCommEngine() override;
    TZARNCommEngine(const TZARNCommEngine&) = delete;
    TZARNCommEngine& operator=(const TZARNCommEngine&) = delete;

    void AddConnection(int ConnectionID, const std::string& ConnectionName,
        TZARNConnectionType ConnectionType, const std::string& NetworkAdapter, int LocalPort,
        const std::string& RemoteHost, int RemotePort, bool AutoStart) override;
    void GetConnectionInfo(int ConnectionID, TConnectionInfo& Info) override;
    void GetConnectionInfoByType(
        TZARNConnectionType ConnectionType, TConnectionInfo& Info) override;
    void DisconnectPeer(int ConnectionID, const std::string& Address, int Port) override;
    void ConnectPeer(int ConnectionID, const std::string& Address) override;
    void LeaveGroup(int ConnectionID, const std::string& Group) override;
    void CloseAll() override;
    void SendTo(int ConnectionID, const std::string& Address, const std::string& Datagram) override;
    void SendData(
        int ConnectionID, const std::string& Host, int Port, const std::string& Datagram) override;
    std::string GetConnectionsDump() override;
    std::string GetVersion() override;
    void SetOnConnected(TZARNCEConnectedEvent Handler) override;
    void SetOnDisconnected(TZARNCEConnectedEvent Handler) override;
    void SetOnDataIn(TZARNCEDataInEvent Handler) override;
    void SetOnDataOut(TZARNCEDataInEvent Handler) override;
    void SetOnError(TZARNCEErrorEvent Handler) override;

private:
    void Connected(int ConnectionID, int ClientID, const std::string& NetworkID,
        const std::string& Address, int Port) override;
    void Disconnected(int ConnectionID, int ClientID, const std::string& NetworkID,
        const std::string& Address, int Port) override;
    void DataIn(int ConnectionID, int ClientID, const std::string& Datagram,
        const std::string& Address, int Port) override;
    void DataOut(int ConnectionID, int ClientID, const std::string& Datagram,
        const std::string& Address, int Port) override;
    void Error(int Code, const std::string& Message) override;

    TZARNEventSink& Sink() { return *this; }
    // Runs an operation; anything it throws goes to the error callback.
    template <typename Body> void Guarded(const char* Operation, Body&& Run) noexcept;
    // The connection, or nullptr after reporting that there is none.
    std::shared_ptr<TZARNConnection> Find(int ConnectionID, const char* Operation);

    std::vector<std::shared_ptr<TZARNConnection>> m_connections; // in declaration order
    TZARNCEConnectedEvent m_onConnected;
    TZARNCEConnectedEvent m_onDisconnected;
    TZARNCEDataInEvent m_onDataIn;
    TZARNCEDataInEvent m_onDataOut;
    TZARNCEErrorEvent m_onError;
};
