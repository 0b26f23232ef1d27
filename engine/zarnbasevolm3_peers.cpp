/*
 * Runs the peer handshake and the peer operations on the connected-users collection. Control
 * messages (_UCI, _UCC, _UCO, _UCT) are built with ComposeControlMessage. On receipt,
 * HandleControlMessage turns _UCI into a named connect and _UCO into a disconnect, and stores the
 * remote client ID and port carried by _UCC. EngineConnected and EngineDisconnected treat the "?"
 * network ID as a bare socket event that only logs and raises the socket events, while named
 * events update m_users. The register, connect, disconnect, join and leave operations keep m_users
 * and the communication engine in step, log each step and report failures through Guarded.
 */
#include "zarnbasevolm3.h"

#include "zarncodec.h"
#include "zarnutil.h"

#include <exception>

namespace {
// The network ID that marks a socket-level event, one not tied to a named peer.
const char* const Unnamed = "?";

std::string FieldText(const TVariantArray& Fields, std::size_t Index)
{
    // Returns an empty string for a missing field, so a short message never indexes out of range.
    return Index < Fields.size() ? FieldToString(Fields[Index]) : std::string();
}
} // namespace

// ---- handshake ----

void TZARNBaseVOLM3::HandleControlMessage(int ConnectionID, int aClientConnectionID,
    const TZARNMessage& Msg, const std::string& SourceAddress, int SourcePort)
{
    const std::string& trigger = Msg.Trigger;
    if (trigger == "_UCC") {
        TZARNConnectedUserItem* user = m_users.FindByAddressAndPort(SourceAddress, SourcePort);
        TZARNUserConnectionItem* record = user ? user->FindConnection(ConnectionID) : nullptr;
        // A _UCC from an unknown address and port, or for a connection the user has no record of,
        // is ignored.
        if (!record)
            return;
        record->ClientID = aClientConnectionID;
        // The first field is the remote client ID; it is 0 when the message has no fields.
        record->RemoteID = Msg.Data.empty() ? 0 : FieldToInteger(Msg.Data[0]);
        // Once stored, this learned port replaces the -1 placeholder, so later sends use it
        // instead of the connection's configured remote port.
        record->Port = SourcePort;
        // LastRec is reset to -1 on every record the user holds for this connection, not only on
        // the one found above.
        for (auto& each : user->Connections)
            if (each.ConnectionID == ConnectionID)
                each.LastRec = -1;
    } else if (trigger == "_UCI") {
        // The network ID becomes the first field, "_" and the source port. For example, "POS1"
        // from port 5000 becomes "POS1_5000", so the same ID announced from two ports yields two
        // users.
        EngineConnected(ConnectionID, aClientConnectionID,
            FieldText(Msg.Data, 0) + "_" + std::to_string(SourcePort), SourceAddress, SourcePort);
    } else if (trigger == "_UCO") {
        const std::string sender
            = SenderNetworkID(SourceAddress, SourcePort, IsMulticast(ConnectionID));
        // An unknown sender is ignored.
        if (!sender.empty())
            EngineDisconnected(
                ConnectionID, aClientConnectionID, sender, SourceAddress, SourcePort);
    }
}

void TZARNBaseVOLM3::EngineConnected(int ConnectionID, int aClientConnectionID,
    const std::string& aNetworkID, const std::string& SourceAddress, int SourcePort)
{
    const std::string where = SourceAddress + ":" + std::to_string(SourcePort);
    // Socket-level connects create no user record and send no reply.
    if (aNetworkID == Unnamed) {
        WriteLog(ConnectionID, aClientConnectionID, LogConnected, aNetworkID, SourceAddress,
            SourcePort, "Socket connected to " + where);
        if (OnSocketConnected)
            Guarded([&] {
                OnSocketConnected(
                    ConnectionID, aClientConnectionID, aNetworkID, SourceAddress, SourcePort);
            });
        return;
    }
    // A local copy is passed to UserConnected and then used for the log, the _UCC reply and
    // OnConnected.
    int clientID = aClientConnectionID;
    bool recorded = false;
    Guarded([&] {
        m_users.UserConnected(aNetworkID, SourceAddress, -1, ConnectionID, clientID, SourcePort);
        recorded = true;
    });
    // If recording the connection threw, the error has been reported and no log, reply or event
    // follows.
    if (!recorded)
        return;
    WriteLog(ConnectionID, clientID, LogConnected, aNetworkID, SourceAddress, SourcePort,
        "Connected to " + where + ". NetworkID " + aNetworkID);
    // On unicast the peer gets a _UCC reply with the client ID, the address seen here and the
    // master ID. With delimiter ';', client 7, host H and master "HQ", the payload is "7;H;HQ",
    // matching the field the _UCC handler reads as RemoteID.
    if (!IsMulticast(ConnectionID))
        Guarded([&] {
            const std::string d(1, m_messageDelimiter);
            SendRaw(ConnectionID, SourceAddress, SourcePort,
                ComposeControlMessage(
                    "_UCC", std::to_string(clientID) + d + SourceAddress + d + m_masterNetworkID));
        });
    if (OnConnected)
        Guarded(
            [&] { OnConnected(ConnectionID, clientID, aNetworkID, SourceAddress, SourcePort); });
}

void TZARNBaseVOLM3::EngineDisconnected(int ConnectionID, int aClientConnectionID,
    const std::string& aNetworkID, const std::string& SourceAddress, int SourcePort)
{
    const std::string where = SourceAddress + ":" + std::to_string(SourcePort);
    if (aNetworkID == Unnamed) {
        // The socket-level disconnect names the user found by address and port, or stays "?" when
        // none matches. Only the user's connection on that port is dropped.
        std::string networkID = aNetworkID;
        if (TZARNConnectedUserItem* user
            = m_users.FindByAddressAndPort(SourceAddress, SourcePort)) {
            networkID = user->NetworkID;
            user->RemoveConnectionByPort(SourcePort);
        }
        WriteLog(ConnectionID, aClientConnectionID, LogDisconnected, networkID, SourceAddress,
            SourcePort, "Socket disconnected from " + where + " NetworkID=" + networkID);
        if (OnSocketDisconnected)
            Guarded([&] {
                OnSocketDisconnected(
                    ConnectionID, aClientConnectionID, networkID, SourceAddress, SourcePort);
            });
        return;
    }
    // The user stays registered. Setting LastReceived to -1 makes IsDuplicate accept the next
    // serial from 0 up after a reconnect.
    if (TZARNConnectedUserItem* user = m_users.FindByNetworkID(aNetworkID))
        user->SetLastReceived(ConnectionID, -1);
    WriteLog(ConnectionID, aClientConnectionID, LogDisconnected, aNetworkID, SourceAddress,
        SourcePort, "Disconnected from " + where + ". NetworkID " + aNetworkID);
    if (OnDisconnected)
        Guarded([&] {
            OnDisconnected(
                ConnectionID, aClientConnectionID, aNetworkID, SourceAddress, SourcePort);
        });
}

void TZARNBaseVOLM3::SendReconnectNotice(int ConnectionID, const std::string& Address, int Port)
{
    // Called through m_users.OnReconnect. Multicast connections get no notice.
    if (IsMulticast(ConnectionID))
        return;
    const int port = Port == -1 ? ConnectionInfo(ConnectionID).RemotePort : Port;
    // The payload starts with the delimiter, for example ";HQ", so the master ID is the second
    // field.
    SendRaw(ConnectionID, Address, port,
        ComposeControlMessage("_UCT", std::string(1, m_messageDelimiter) + m_masterNetworkID));
}

// ---- peer operations ----

bool TZARNBaseVOLM3::RegisterApplication(
    const std::string& NetworkID, int ApplicationType, const std::string& Address)
{
    // Returns true only when a new user is added. An update of an existing user, or a failure
    // inside Guarded, returns false.
    bool added = false;
    Guarded([&] {
        const std::string type = " (type=" + std::to_string(ApplicationType) + ")";
        WriteLog(-1, -1, LogInformation, NetworkID, Address, 0,
            "REGISTER APPLICATION: " + NetworkID + type);
        if (m_users.FindByNetworkID(NetworkID)) {
            WriteLog(-1, -1, LogInformation, NetworkID, Address, 0,
                "REGISTER APPLICATION: UpdateUser" + NetworkID + "/" + Address + type);
            m_users.UpdateUser(NetworkID, Address, ApplicationType);
            return;
        }
        WriteLog(-1, -1, LogInformation, NetworkID, Address, 0,
            "REGISTER APPLICATION: AddUser" + NetworkID + "/" + Address + type);
        m_users.AddUser(NetworkID, Address, ApplicationType);
        added = true;
    });
    return added;
}

void TZARNBaseVOLM3::UnregisterApplication(const std::string& NetworkID)
{
    WriteLog(-1, -1, LogInformation, NetworkID, {}, 0, "UNREGISTER APPLICATION: " + NetworkID);
    m_users.RemoveUser(NetworkID);
}

void TZARNBaseVOLM3::ConnectUser(
    const std::string& NetworkID, const std::string& Address, int ConnectionID)
{
    TZARNConnectedUserItem* user = m_users.FindByNetworkID(NetworkID);
    // An unknown network ID does nothing, not even a log line.
    if (!user)
        return;
    // An existing connection only has its serial tracking reset; no new _UCI is sent.
    if (user->FindConnection(ConnectionID)) {
        user->SetLastReceived(ConnectionID, -1);
        return;
    }
    // The record is added before the engine is contacted, so it exists even if ConnectPeer throws.
    m_users.AddUserConnection(NetworkID, ConnectionID, -1, -1);
    Guarded([&] {
        if (m_engine)
            m_engine->ConnectPeer(ConnectionID, Address);
        WriteLog(ConnectionID, -1, LogConnected, NetworkID, "CONNECT", 0,
            "Connect to user " + NetworkID + " [" + Address + "]");
        // Unicast peers are told our master ID with _UCI, which the peer's HandleControlMessage
        // turns into a named connect.
        if (m_engine && !IsMulticast(ConnectionID))
            m_engine->SendTo(
                ConnectionID, Address, ComposeControlMessage("_UCI", m_masterNetworkID));
    });
}

void TZARNBaseVOLM3::DisconnectUser(const std::string& NetworkID, int ConnectionID)
{
    // The address is read first because the user's connection record is removed below.
    const std::string address = GetUserAddress(NetworkID);
    // Leaving multicast only drops the record: no _UCO, no engine call and no log line.
    if (IsMulticast(ConnectionID)) {
        m_users.RemoveConnection(NetworkID, ConnectionID);
        return;
    }
    // _UCO goes out before the record is removed because SendToUser needs the record to find host
    // and port.
    SendToUser(ConnectionID, NetworkID, ComposeControlMessage("_UCO", m_masterNetworkID));
    if (address.empty())
        return;
    TZARNConnectedUserItem* user = m_users.FindByNetworkID(NetworkID);
    const TZARNUserConnectionItem* record = user ? user->FindConnection(ConnectionID) : nullptr;
    // The port is read before RemoveConnection, which removes the record.
    const int port = record ? record->Port : -1;
    m_users.RemoveConnection(NetworkID, ConnectionID);
    // The engine drops the peer only when a port was learned, so a record still holding -1 is
    // removed without an engine call.
    if (port != -1 && m_engine)
        Guarded([&] { m_engine->DisconnectPeer(ConnectionID, address, port); });
    WriteLog(ConnectionID, -1, LogDisconnected, NetworkID, "DISCONNECT", 0,
        "Disconnect user " + NetworkID + " [" + address + "]");
}

std::string TZARNBaseVOLM3::GetUserAddress(const std::string& NetworkID)
{
    const TZARNConnectedUserItem* user = m_users.FindByNetworkID(NetworkID);
    return user ? user->IPAddress : std::string();
}

bool TZARNBaseVOLM3::LookupUserAddress(
    int ConnectionID, const std::string& NetworkID, std::string& Host, int& Port)
{
    // Each error text names the connection and the network ID, plus the user's IP when the user is
    // known.
    const std::string ids = "Lookup user info error: Conn=" + std::to_string(ConnectionID)
        + " NetworkID=" + NetworkID;
    TZARNConnectedUserItem* user = m_users.FindByNetworkID(NetworkID);
    if (!user) {
        EngineError(0, ids);
        return false;
    }
    const TZARNUserConnectionItem* record = user->FindConnection(ConnectionID);
    if (!record) {
        EngineError(0, ids + " IP=" + user->IPAddress);
        return false;
    }
    Host = user->IPAddress;
    // Falls back to the connection's remote port while no port has been learned.
    Port = record->Port == -1 ? ConnectionInfo(ConnectionID).RemotePort : record->Port;
    return true;
}

void TZARNBaseVOLM3::SendToUser(
    int ConnectionID, const std::string& NetworkID, const std::string& Datagram)
{
    std::string host;
    int port = 0;
    // A failed lookup is reported twice: once with details by LookupUserAddress and once here.
    if (!LookupUserAddress(ConnectionID, NetworkID, host, port)) {
        EngineError(0,
            "Gebruiker informatie niet gevonden voor " + NetworkID
                + " ConnID=" + std::to_string(ConnectionID));
        return;
    }
    SendRaw(ConnectionID, host, port, Datagram);
}

int TZARNBaseVOLM3::MulticastConnection(int ConnectionID)
{
    // -1 asks for the engine's multicast connection. Any other ID, or a call without an engine, is
    // returned unchanged.
    if (ConnectionID != -1 || !m_engine)
        return ConnectionID;
    Guarded([&] {
        TConnectionInfo info;
        m_engine->GetConnectionInfoByType(TZARNConnectionType::Multicast, info);
        // When no multicast connection exists, -1 is returned and the callers do nothing.
        if (info.Exists)
            ConnectionID = info.ConnectionID;
    });
    return ConnectionID;
}

void TZARNBaseVOLM3::JoinMulticast(
    const std::string& NetworkID, int ConnectionID, const std::string& Group)
{
    ConnectionID = MulticastConnection(ConnectionID);
    if (ConnectionID == -1)
        return;
    Guarded([&] {
        // Membership is recorded before the engine joins the group, the reverse of the order in
        // LeaveMulticast.
        m_users.AddMulticast(NetworkID, ConnectionID, Group);
        if (m_engine)
            m_engine->ConnectPeer(ConnectionID, Group);
        WriteLog(ConnectionID, -1, LogInformation, NetworkID, Group, 0,
            "JOIN MULTICAST [" + Group + "]");
    });
}

void TZARNBaseVOLM3::LeaveMulticast(
    const std::string& NetworkID, int ConnectionID, const std::string& Group)
{
    ConnectionID = MulticastConnection(ConnectionID);
    if (ConnectionID == -1)
        return;
    Guarded([&] {
        if (m_engine)
            m_engine->LeaveGroup(ConnectionID, Group);
        m_users.RemoveMulticast(NetworkID, ConnectionID, Group);
        WriteLog(ConnectionID, -1, LogInformation, NetworkID, Group, 0,
            "LEAVE MULTICAST [" + Group + "]");
    });
}

void TZARNBaseVOLM3::LeaveAllMulticast(const std::string& NetworkID)
{
    // Works on a copy of the assignments because each LeaveMulticast removes one from m_users. The
    // copy is walked from the last to the first.
    std::vector<TZARNUserMulticast> assignments;
    m_users.GetMulticastAssignments(NetworkID, &assignments);
    for (auto it = assignments.rbegin(); it != assignments.rend(); ++it)
        LeaveMulticast(NetworkID, it->ConnectionID, it->Group);
}
