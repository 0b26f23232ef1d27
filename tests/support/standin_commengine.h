#pragma once

// A scriptable stand-in for the communication engine library: it records
// every call, keeps declared connections, echoes sends as data-out the way
// the real library does, and lets a test raise any callback.

#include "commengine.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class TStandInCommEngine : public TCommEngine {
public:
    struct Call {
        std::string Operation;
        int ConnectionID = -1;
        std::string Address;
        int Port = 0;
        std::string Datagram;
    };

    TStandInCommEngine();
    ~TStandInCommEngine() override;

    // The instance created last, or nullptr once it is destroyed.
    static TStandInCommEngine* Latest();

    std::vector<Call> Calls;
    std::map<int, TConnectionInfo> Connections;
    int DefaultRepeatInterval = 100;
    bool EchoDataOut = true;
    std::string Version = "9.87";
    // Run when the instance is destroyed (a library may still raise callbacks then).
    std::function<void(TStandInCommEngine&)> OnDestroy;

    // Calls of one operation, in order.
    std::vector<Call> CallsOf(const std::string& Operation) const;

    void RaiseConnected(int ConnectionID, int ClientID, const std::string& NetworkID,
        const std::string& Address, int Port);
    void RaiseDisconnected(int ConnectionID, int ClientID, const std::string& NetworkID,
        const std::string& Address, int Port);
    void RaiseDataIn(int ConnectionID, int ClientID, const std::string& Datagram,
        const std::string& Address, int Port);
    void RaiseDataOut(int ConnectionID, int ClientID, const std::string& Datagram,
        const std::string& Address, int Port);
    void RaiseError(int Code, const std::string& Message);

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
    TZARNCEConnectedEvent m_onConnected;
    TZARNCEConnectedEvent m_onDisconnected;
    TZARNCEDataInEvent m_onDataIn;
    TZARNCEDataInEvent m_onDataOut;
    TZARNCEErrorEvent m_onError;
};
