/*
 * Owns a set of network connections keyed by caller-chosen ids and passes client calls on to them.
 * Each public operation runs inside Guarded, which turns any exception into an error event with
 * code 0. Operations on one connection find it through Find, which reports an unknown id the same
 * way. Connections are created as UDP or TCP objects by type. Connected, Disconnected, DataIn,
 * DataOut and Error forward events to the client's handlers through Call, so a throwing handler is
 * reported rather than propagated.
 */
#include "zarncommengine.h"

#include "zarnconnection.h"
#include "zarntcpconnection.h"
#include "zarnudpconnection.h"

#include <algorithm>
#include <exception>

namespace {

// Calls a client's handler on a copy, so that the handler may replace
// itself; what it throws is handed to OnFailure.
template <typename Handler, typename Failure, typename... Args>
void Call(const Handler& Installed, Failure&& OnFailure, const Args&... Arguments) noexcept
{
    if (!Installed)
        return;
    try {
        // The copy keeps the callable alive even if the handler assigns a new one to its own slot
        // during the call.
        const Handler handler = Installed;
        handler(Arguments...);
    } catch (const std::exception& e) {
        OnFailure(std::string("callback failed: ") + e.what());
    } catch (...) {
        OnFailure("callback failed");
    }
}

} // namespace

TZARNCommEngine::TZARNCommEngine() = default;

TZARNCommEngine::~TZARNCommEngine()
{
    // Handlers are cleared before closing, so events raised while connections shut down find no
    // handler and go nowhere.
    m_onConnected = nullptr;
    m_onDisconnected = nullptr;
    m_onDataIn = nullptr;
    m_onDataOut = nullptr;
    m_onError = nullptr;
    CloseAll();
}

template <typename Body> void TZARNCommEngine::Guarded(const char* Operation, Body&& Run) noexcept
{
    try {
        Run();
    } catch (const std::exception& e) {
        // Every failure is reported with code 0, with the exception's text after the operation
        // name.
        Error(0, std::string(Operation) + ": " + e.what());
    } catch (...) {
        Error(0, std::string(Operation) + ": unexpected failure");
    }
}

std::shared_ptr<TZARNConnection> TZARNCommEngine::Find(int ConnectionID, const char* Operation)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
        [ConnectionID](const auto& c) { return c->ID() == ConnectionID; });
    if (it != m_connections.end())
        return *it;
    Error(0, std::string(Operation) + ": no connection " + std::to_string(ConnectionID));
    return nullptr;
}

void TZARNCommEngine::AddConnection(int ConnectionID, const std::string& ConnectionName,
    TZARNConnectionType ConnectionType, const std::string& NetworkAdapter, int LocalPort,
    const std::string& RemoteHost, int RemotePort, bool AutoStart)
{
    Guarded("AddConnection", [&] {
        const bool known = std::any_of(m_connections.begin(), m_connections.end(),
            [ConnectionID](const auto& c) { return c->ID() == ConnectionID; });
        // A duplicate id is ignored silently, with no error event, and the existing connection is
        // left unchanged.
        if (known)
            return;
        // Only the local port is range-checked here; RemotePort is stored as given.
        if (LocalPort < 0 || LocalPort > 65535) {
            Error(0, "AddConnection: local port " + std::to_string(LocalPort) + " out of range");
            return;
        }
        TConnectionInfo info;
        info.Exists = true;
        info.ConnectionID = ConnectionID;
        info.ConnectionType = ConnectionType;
        info.RemotePort = RemotePort;
        info.ConnectionName = ConnectionName;
        info.NetworkAdapter = NetworkAdapter;
        info.LocalPort = LocalPort;
        info.RemoteHost = RemoteHost;
        info.AutoStart = AutoStart;
        std::shared_ptr<TZARNConnection> connection;
        switch (ConnectionType) {
        case TZARNConnectionType::Multicast:
        case TZARNConnectionType::Unicast:
            connection = std::make_shared<TZARNUdpConnection>(Sink(), info);
            break;
        case TZARNConnectionType::TCPClient:
        case TZARNConnectionType::TCPServer:
            connection = std::make_shared<TZARNTcpConnection>(Sink(), info);
            break;
        default:
            Error(0,
                "AddConnection: connection " + std::to_string(ConnectionID) + " has no known type");
            return;
        }
        // The connection is listed before EnsureOpen, so a failed start is reported through
        // Guarded but the connection stays registered.
        m_connections.push_back(connection);
        if (AutoStart)
            connection->EnsureOpen();
    });
}

void TZARNCommEngine::GetConnectionInfo(int ConnectionID, TConnectionInfo& Info)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
        [ConnectionID](const auto& c) { return c->ID() == ConnectionID; });
    // An unknown id yields a default-constructed TConnectionInfo rather than an error event.
    Info = it != m_connections.end() ? (*it)->Info() : TConnectionInfo {};
}

void TZARNCommEngine::GetConnectionInfoByType(
    TZARNConnectionType ConnectionType, TConnectionInfo& Info)
{
    Info = TConnectionInfo {};
    // Only the first connection of that type, in insertion order, is reported.
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
        [ConnectionType](const auto& c) { return c->Type() == ConnectionType; });
    if (it != m_connections.end())
        Info = (*it)->Info();
}

void TZARNCommEngine::DisconnectPeer(int ConnectionID, const std::string& Address, int Port)
{
    Guarded("DisconnectPeer", [&] {
        if (const auto connection = Find(ConnectionID, "DisconnectPeer"))
            connection->DisconnectPeer(Address, Port);
    });
}

void TZARNCommEngine::ConnectPeer(int ConnectionID, const std::string& Address)
{
    Guarded("ConnectPeer", [&] {
        if (const auto connection = Find(ConnectionID, "ConnectPeer"))
            connection->ConnectPeer(Address);
    });
}

void TZARNCommEngine::LeaveGroup(int ConnectionID, const std::string& Group)
{
    Guarded("LeaveGroup", [&] {
        if (const auto connection = Find(ConnectionID, "LeaveGroup"))
            connection->LeaveGroup(Group);
    });
}

void TZARNCommEngine::CloseAll()
{
    Guarded("CloseAll", [&] {
        // Moving the list out first empties m_connections before any Close runs, so calls made
        // during closing find no connection. clear makes the moved-from vector definitely empty.
        const auto connections = std::move(m_connections);
        m_connections.clear();
        for (const auto& connection : connections)
            connection->Close();
    });
}

void TZARNCommEngine::SendTo(
    int ConnectionID, const std::string& Address, const std::string& Datagram)
{
    Guarded("SendTo", [&] {
        if (const auto connection = Find(ConnectionID, "SendTo"))
            connection->Send(Address, connection->Info().RemotePort, Datagram);
    });
}

void TZARNCommEngine::SendData(
    int ConnectionID, const std::string& Host, int Port, const std::string& Datagram)
{
    Guarded("SendData", [&] {
        if (const auto connection = Find(ConnectionID, "SendData"))
            connection->Send(Host, Port, Datagram);
    });
}

std::string TZARNCommEngine::GetConnectionsDump()
{
    std::string dump;
    Guarded("GetConnectionsDump", [&] {
        for (const auto& connection : m_connections)
            dump += connection->Dump();
    });
    return dump;
}

std::string TZARNCommEngine::GetVersion()
{
    return ZARN_COMMENGINE_VERSION;
}

void TZARNCommEngine::SetOnConnected(TZARNCEConnectedEvent Handler)
{
    m_onConnected = std::move(Handler);
}
void TZARNCommEngine::SetOnDisconnected(TZARNCEConnectedEvent Handler)
{
    m_onDisconnected = std::move(Handler);
}
void TZARNCommEngine::SetOnDataIn(TZARNCEDataInEvent Handler)
{
    m_onDataIn = std::move(Handler);
}
void TZARNCommEngine::SetOnDataOut(TZARNCEDataInEvent Handler)
{
    m_onDataOut = std::move(Handler);
}
void TZARNCommEngine::SetOnError(TZARNCEErrorEvent Handler)
{
    m_onError = std::move(Handler);
}

void TZARNCommEngine::Connected(int ConnectionID, int ClientID, const std::string& NetworkID,
    const std::string& Address, int Port)
{
    Call(
        m_onConnected, [this](const std::string& Text) { Error(0, Text); }, ConnectionID, ClientID,
        NetworkID, Address, Port);
}

void TZARNCommEngine::Disconnected(int ConnectionID, int ClientID, const std::string& NetworkID,
    const std::string& Address, int Port)
{
    Call(
        m_onDisconnected, [this](const std::string& Text) { Error(0, Text); }, ConnectionID,
        ClientID, NetworkID, Address, Port);
}

void TZARNCommEngine::DataIn(int ConnectionID, int ClientID, const std::string& Datagram,
    const std::string& Address, int Port)
{
    Call(
        m_onDataIn, [this](const std::string& Text) { Error(0, Text); }, ConnectionID, ClientID,
        Datagram, Address, Port);
}

void TZARNCommEngine::DataOut(int ConnectionID, int ClientID, const std::string& Datagram,
    const std::string& Address, int Port)
{
    Call(
        m_onDataOut, [this](const std::string& Text) { Error(0, Text); }, ConnectionID, ClientID,
        Datagram, Address, Port);
}

void TZARNCommEngine::Error(int Code, const std::string& Message)
{
    // The failure callback does nothing here, so a throwing error handler cannot recurse into
    // itself.
    Call(
        m_onError, [](const std::string&) {}, Code, Message);
}
