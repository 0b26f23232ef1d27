#include "standin_commengine.h"

namespace {
TStandInCommEngine* LatestInstance = nullptr;
}

TStandInCommEngine::TStandInCommEngine()
{
    // Each new instance replaces the previous one as Latest.
    LatestInstance = this;
}

TStandInCommEngine::~TStandInCommEngine()
{
    // OnDestroy runs before the pointer is cleared, so the hook still sees this instance as
    // Latest.
    if (OnDestroy)
        OnDestroy(*this);
    // The check keeps the destruction of an older instance from clearing a newer one.
    if (LatestInstance == this)
        LatestInstance = nullptr;
}

TStandInCommEngine* TStandInCommEngine::Latest()
{
    return LatestInstance;
}

std::vector<TStandInCommEngine::Call> TStandInCommEngine::CallsOf(
    const std::string& Operation) const
{
    std::vector<Call> result;
    for (const auto& call : Calls)
        if (call.Operation == Operation)
            result.push_back(call);
    return result;
}

void TStandInCommEngine::RaiseConnected(int ConnectionID, int ClientID,
    const std::string& NetworkID, const std::string& Address, int Port)
{
    // Each Raise method does nothing when no handler is set.
    if (m_onConnected)
        m_onConnected(ConnectionID, ClientID, NetworkID, Address, Port);
}

void TStandInCommEngine::RaiseDisconnected(int ConnectionID, int ClientID,
    const std::string& NetworkID, const std::string& Address, int Port)
{
    if (m_onDisconnected)
        m_onDisconnected(ConnectionID, ClientID, NetworkID, Address, Port);
}

void TStandInCommEngine::RaiseDataIn(int ConnectionID, int ClientID, const std::string& Datagram,
    const std::string& Address, int Port)
{
    if (m_onDataIn)
        m_onDataIn(ConnectionID, ClientID, Datagram, Address, Port);
}

void TStandInCommEngine::RaiseDataOut(int ConnectionID, int ClientID, const std::string& Datagram,
    const std::string& Address, int Port)
{
    if (m_onDataOut)
        m_onDataOut(ConnectionID, ClientID, Datagram, Address, Port);
}

void TStandInCommEngine::RaiseError(int Code, const std::string& Message)
{
    if (m_onError)
        m_onError(Code, Message);
}

void TStandInCommEngine::AddConnection(int ConnectionID, const std::string& ConnectionName,
    TZARNConnectionType ConnectionType, const std::string& NetworkAdapter, int LocalPort,
    const std::string& RemoteHost, int RemotePort, bool AutoStart)
{
    // The call is recorded even for a duplicate ID, with the connection name in the last slot.
    Calls.push_back({ "AddConnection", ConnectionID, RemoteHost, RemotePort, ConnectionName });
    // A duplicate ID keeps the first connection's settings unchanged.
    if (Connections.count(ConnectionID))
        return;
    TConnectionInfo& info = Connections[ConnectionID];
    info.Exists = true;
    info.ConnectionID = ConnectionID;
    info.ConnectionType = ConnectionType;
    info.RepeatInterval = DefaultRepeatInterval;
    info.RemotePort = RemotePort;
    info.ConnectionName = ConnectionName;
    info.NetworkAdapter = NetworkAdapter;
    info.LocalPort = LocalPort;
    info.RemoteHost = RemoteHost;
    info.AutoStart = AutoStart;
    // A connection counts as active from the start only when added with AutoStart.
    info.Active = AutoStart;
}

void TStandInCommEngine::GetConnectionInfo(int ConnectionID, TConnectionInfo& Info)
{
    auto it = Connections.find(ConnectionID);
    // An unknown ID yields a default-constructed info, overwriting whatever Info held.
    Info = it == Connections.end() ? TConnectionInfo {} : it->second;
}

void TStandInCommEngine::GetConnectionInfoByType(
    TZARNConnectionType ConnectionType, TConnectionInfo& Info)
{
    // Info is reset first, so with no match it comes back default-constructed. Otherwise it holds
    // the first match in the map's iteration order.
    Info = TConnectionInfo {};
    for (const auto& [id, info] : Connections)
        if (info.ConnectionType == ConnectionType) {
            Info = info;
            return;
        }
}

void TStandInCommEngine::DisconnectPeer(int ConnectionID, const std::string& Address, int Port)
{
    Calls.push_back({ "DisconnectPeer", ConnectionID, Address, Port, {} });
}

void TStandInCommEngine::ConnectPeer(int ConnectionID, const std::string& Address)
{
    Calls.push_back({ "ConnectPeer", ConnectionID, Address, 0, {} });
}

void TStandInCommEngine::LeaveGroup(int ConnectionID, const std::string& Group)
{
    Calls.push_back({ "LeaveGroup", ConnectionID, Group, 0, {} });
}

void TStandInCommEngine::CloseAll()
{
    // CloseAll concerns no single connection, so it is recorded with ID -1. Clearing the table
    // makes later lookups come back empty and SendTo ports 0.
    Calls.push_back({ "CloseAll", -1, {}, 0, {} });
    Connections.clear();
}

void TStandInCommEngine::SendTo(
    int ConnectionID, const std::string& Address, const std::string& Datagram)
{
    auto it = Connections.find(ConnectionID);
    // The recorded port is the connection's RemotePort, or 0 for an unknown ID.
    const int port = it == Connections.end() ? 0 : it->second.RemotePort;
    Calls.push_back({ "SendTo", ConnectionID, Address, port, Datagram });
    // Echoed events carry client ID -1.
    if (EchoDataOut)
        RaiseDataOut(ConnectionID, -1, Datagram, Address, port);
}

void TStandInCommEngine::SendData(
    int ConnectionID, const std::string& Host, int Port, const std::string& Datagram)
{
    Calls.push_back({ "SendData", ConnectionID, Host, Port, Datagram });
    if (EchoDataOut)
        RaiseDataOut(ConnectionID, -1, Datagram, Host, Port);
}

std::string TStandInCommEngine::GetConnectionsDump()
{
    std::string text;
    for (const auto& [id, info] : Connections)
        text += std::to_string(id) + " " + info.ConnectionName + "\r\n";
    return text;
}

std::string TStandInCommEngine::GetVersion()
{
    return Version;
}

void TStandInCommEngine::SetOnConnected(TZARNCEConnectedEvent Handler)
{
    m_onConnected = std::move(Handler);
}
void TStandInCommEngine::SetOnDisconnected(TZARNCEConnectedEvent Handler)
{
    m_onDisconnected = std::move(Handler);
}
void TStandInCommEngine::SetOnDataIn(TZARNCEDataInEvent Handler)
{
    m_onDataIn = std::move(Handler);
}
void TStandInCommEngine::SetOnDataOut(TZARNCEDataInEvent Handler)
{
    m_onDataOut = std::move(Handler);
}
void TStandInCommEngine::SetOnError(TZARNCEErrorEvent Handler)
{
    m_onError = std::move(Handler);
}

extern "C" __attribute__((visibility("default"))) TCommEngine* GetCommEngine()
{
    // C linkage and default visibility keep the symbol unmangled and exported. Each call makes a
    // new instance, which also becomes Latest.
    return new TStandInCommEngine;
}
