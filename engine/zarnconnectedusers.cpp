/*
 * Keeps the peer table. Users are owned through unique_ptr in m_users, found by linear search on
 * network ID or address, and each holds connection records carrying per-connection send serials
 * and last-received values. UserConnected is the usual entry: it adds the user if new, with a
 * client number from TakeClientNumber, reports an existing record through OnReconnect, then
 * appends a record through AddUserConnection. Multicast assignments live in a separate list keyed
 * by connection, network ID and group. Indexes from AddUser and IndexOf shift when RemoveUser
 * erases an earlier user.
 */
#include "zarnconnectedusers.h"

#include <algorithm>

namespace {
const char* const LineBreak = "\r\n";
}

std::string TZARNUserConnectionItem::Text() const
{
    return "ConnID=" + std::to_string(ConnectionID) + " ClientID=" + std::to_string(ClientID)
        + " RemoteID=" + std::to_string(RemoteID) + " Port=" + std::to_string(Port)
        + " GlobSerial=" + std::to_string(GlobSerial) + " LastRec=" + std::to_string(LastRec);
}

TZARNUserConnectionItem* TZARNConnectedUserItem::FindConnection(int ConnectionID)
{
    for (auto it = Connections.rbegin(); it != Connections.rend(); ++it)
        if (it->ConnectionID == ConnectionID)
            return &*it;
    return nullptr;
}

TZARNUserConnectionItem* TZARNConnectedUserItem::ConnectionByID(int ConnectionID)
{
    for (auto& record : Connections)
        if (record.ConnectionID == ConnectionID)
            return &record;
    return nullptr;
}

int TZARNConnectedUserItem::NextSerial(int ConnectionID)
{
    // Serials live on the earliest record, which AddUserConnection never evicts.
    TZARNUserConnectionItem* record = ConnectionByID(ConnectionID);
    if (!record)
        return 0;
    // GlobSerial starts at -1, so the first call gives 0; after 99998 the next serial is 0 again.
    record->GlobSerial = (record->GlobSerial + 1) % SerialModulus;
    return record->GlobSerial;
}

int TZARNConnectedUserItem::LastReceived(int ConnectionID)
{
    const TZARNUserConnectionItem* record = ConnectionByID(ConnectionID);
    // 0 without a record, while a record that never received holds -1.
    return record ? record->LastRec : 0;
}

void TZARNConnectedUserItem::SetLastReceived(int ConnectionID, int Value)
{
    if (TZARNUserConnectionItem* record = ConnectionByID(ConnectionID))
        record->LastRec = Value;
}

void TZARNConnectedUserItem::RemoveConnectionByPort(int Port)
{
    // Only the first record with that port is removed.
    auto it = std::find_if(Connections.begin(), Connections.end(),
        [Port](const TZARNUserConnectionItem& r) { return r.Port == Port; });
    if (it != Connections.end())
        Connections.erase(it);
}

bool TZARNConnectedUserItem::HasPort(int Port) const
{
    return std::any_of(Connections.begin(), Connections.end(),
        [Port](const auto& r) { return r.Port == Port || r.Port == -1; });
}

std::string TZARNConnectedUserItem::Text() const
{
    std::string text = "TZARNConnectedUserItem : " + NetworkID + " " + IPAddress + " ("
        + std::to_string(ApplicationType) + "):" + LineBreak;
    for (const auto& record : Connections)
        text += "  " + record.Text() + LineBreak;
    return text;
}

std::string TZARNUserMulticast::Text() const
{
    return NetworkID + " - " + Group + " (" + std::to_string(ConnectionID) + ")";
}

int TZARNConnectedUsersCollection::IndexOf(const std::string& NetworkID) const
{
    // Linear search; -1 when absent.
    for (std::size_t i = 0; i < m_users.size(); ++i)
        if (m_users[i]->NetworkID == NetworkID)
            return static_cast<int>(i);
    return -1;
}

bool TZARNConnectedUsersCollection::ClientNumberInUse(int Number) const
{
    return std::any_of(m_users.begin(), m_users.end(),
        [Number](const auto& user) { return user->ClientNumber == Number; });
}

// The freed number, else the one after the last; a number a present user
// holds is passed over, so that numbers stay unique among present users.
int TZARNConnectedUsersCollection::TakeClientNumber()
{
    // Example: with users 1 to 4 present and 2 removed, the free number is 2, so the next user
    // gets 2 and last becomes 2. The user after that starts at 3, passes over 3 and 4, and gets 5.
    // Only one freed number is remembered, and m_lastClientNumber starting at 0 makes the first
    // number 1.
    int number = m_freeClientNumber >= 0 ? m_freeClientNumber : m_lastClientNumber + 1;
    m_freeClientNumber = -1;
    while (ClientNumberInUse(number))
        ++number;
    m_lastClientNumber = number;
    return number;
}

void TZARNConnectedUsersCollection::Log(const std::string& Text) const
{
    if (OnLog)
        OnLog(Text);
}

int TZARNConnectedUsersCollection::AddUser(
    const std::string& NetworkID, const std::string& Address, int ApplicationType)
{
    // A known network ID returns its index without updating address or application type.
    if (int index = IndexOf(NetworkID); index >= 0)
        return index;
    // The refusal throws before any client number is taken.
    if (Count() >= MaximumUsers)
        throw EZARNConnectedUsers(
            "[" + NetworkID + "] User table full (" + std::to_string(MaximumUsers) + " users)");
    auto user = std::make_unique<TZARNConnectedUserItem>();
    user->ApplicationType = ApplicationType;
    user->NetworkID = NetworkID;
    user->IPAddress = Address;
    user->ClientNumber = TakeClientNumber();
    m_users.push_back(std::move(user));
    return static_cast<int>(m_users.size()) - 1;
}

int TZARNConnectedUsersCollection::UpdateUser(
    const std::string& NetworkID, const std::string& Address, int ApplicationType)
{
    Log("UpdateUser: " + NetworkID + "/" + Address + "/" + std::to_string(ApplicationType));
    // Falls back to the first user with the same address, which then takes the new network ID; its
    // IPAddress is kept.
    TZARNConnectedUserItem* user = FindByNetworkID(NetworkID);
    if (!user) {
        Log("UpdateUser: " + NetworkID + " niet gevonden. zoeken op ip");
        user = FindByAddress(Address);
    }
    if (!user) {
        Log("UpdateUser: " + NetworkID + " nog niet gevonden");
        return -1;
    }
    Log("UpdateUser: " + NetworkID + " gevonden");
    user->ApplicationType = ApplicationType;
    user->NetworkID = NetworkID;
    Log("UpdateUser: Geupdate = " + NetworkID + " " + std::to_string(ApplicationType)
        + " oude ip=" + user->IPAddress);
    // Returns the client number, or -1 above when neither search matches.
    return user->ClientNumber;
}

void TZARNConnectedUsersCollection::RemoveUser(const std::string& NetworkID)
{
    const int index = IndexOf(NetworkID);
    if (index < 0)
        return;
    // The freed number is the one TakeClientNumber hands out next.
    m_freeClientNumber = m_users[static_cast<std::size_t>(index)]->ClientNumber;
    m_users.erase(m_users.begin() + index);
}

void TZARNConnectedUsersCollection::UserConnected(const std::string& NetworkID,
    const std::string& Address, int ApplicationType, int ConnectionID, int& ClientConnectionID,
    int Port)
{
    TZARNConnectedUserItem& user = Item(AddUser(NetworkID, Address, ApplicationType));
    // The port is copied first, because AddUserConnection's push_back may reallocate Connections
    // and leave existing dangling.
    if (const TZARNUserConnectionItem* existing = user.FindConnection(ConnectionID)) {
        const int existingPort = existing->Port;
        if (OnReconnect)
            OnReconnect(ConnectionID, Address, existingPort);
    }
    // -1 asks for the user's client number, which is written back to the caller.
    if (ClientConnectionID == -1)
        ClientConnectionID = user.ClientNumber;
    AddUserConnection(NetworkID, ConnectionID, ClientConnectionID, Port);
}

int TZARNConnectedUsersCollection::AddUserConnection(
    const std::string& NetworkID, int ConnectionID, int ClientID, int Port)
{
    TZARNConnectedUserItem* user = FindByNetworkID(NetworkID);
    if (!user)
        return -1;
    auto& records = user->Connections;
    const auto sameConnection = [ConnectionID](const TZARNUserConnectionItem& r) {
        return r.ConnectionID == ConnectionID;
    };
    // At the cap, the record after the connection's first one is erased, keeping the earliest,
    // which owns the serials. Example: with 16 records, the second goes and the new one makes 16
    // again.
    if (std::count_if(records.begin(), records.end(), sameConnection)
        >= MaximumRecordsPerConnection)
        records.erase(std::find_if(std::find_if(records.begin(), records.end(), sameConnection) + 1,
            records.end(), sameConnection));
    TZARNUserConnectionItem record;
    record.ClientID = ClientID;
    record.ConnectionID = ConnectionID;
    record.Port = Port;
    user->Connections.push_back(record);
    // Index of the new record in the user's list; -1 above when the user is unknown.
    return static_cast<int>(user->Connections.size()) - 1;
}

void TZARNConnectedUsersCollection::RemoveConnection(const std::string& NetworkID, int ConnectionID)
{
    if (TZARNConnectedUserItem* user = FindByNetworkID(NetworkID))
        std::erase_if(user->Connections,
            [ConnectionID](const auto& r) { return r.ConnectionID == ConnectionID; });
}

TZARNConnectedUserItem* TZARNConnectedUsersCollection::FindByNetworkID(
    const std::string& NetworkID) const
{
    const int index = IndexOf(NetworkID);
    return index < 0 ? nullptr : m_users[static_cast<std::size_t>(index)].get();
}

TZARNConnectedUserItem* TZARNConnectedUsersCollection::FindByAddress(
    const std::string& Address) const
{
    for (const auto& user : m_users)
        if (user->IPAddress == Address)
            return user.get();
    return nullptr;
}

TZARNConnectedUserItem* TZARNConnectedUsersCollection::FindByAddressAndPort(
    const std::string& Address, int Port) const
{
    // Searching from the back, so the most recently added matching user wins.
    for (auto it = m_users.rbegin(); it != m_users.rend(); ++it)
        if ((*it)->IPAddress == Address && (*it)->HasPort(Port))
            return it->get();
    return nullptr;
}

void TZARNConnectedUsersCollection::AddMulticast(
    const std::string& NetworkID, int ConnectionID, const std::string& Group)
{
    // A group may be assigned once per connection, whoever holds it; the check ignores NetworkID.
    for (const auto& assignment : m_groups)
        if (assignment.Group == Group && assignment.ConnectionID == ConnectionID)
            throw EZARNConnectedUsers("[" + NetworkID + "] Adding multicast group " + Group
                + " - already assigned for user " + assignment.NetworkID);
    m_groups.push_back({ ConnectionID, NetworkID, Group });
}

void TZARNConnectedUsersCollection::RemoveMulticast(
    const std::string& NetworkID, int ConnectionID, const std::string& Group)
{
    // Only an assignment matching all three is removed; no match is no error.
    std::erase_if(m_groups, [&](const TZARNUserMulticast& a) {
        return a.NetworkID == NetworkID && a.Group == Group && a.ConnectionID == ConnectionID;
    });
}

bool TZARNConnectedUsersCollection::GetMulticastAssignments(
    const std::string& NetworkID, std::vector<TZARNUserMulticast>* List) const
{
    // A null List gives false; otherwise the list is cleared and refilled, so it may end empty
    // with true.
    if (!List)
        return false;
    List->clear();
    for (const auto& assignment : m_groups)
        if (assignment.NetworkID == NetworkID)
            List->push_back(assignment);
    return true;
}

std::string TZARNConnectedUsersCollection::GroupOf(
    int ConnectionID, const std::string& NetworkID) const
{
    // First matching group, or empty when none matches.
    for (const auto& assignment : m_groups)
        if (assignment.ConnectionID == ConnectionID && assignment.NetworkID == NetworkID)
            return assignment.Group;
    return {};
}

void TZARNConnectedUsersCollection::Dump(std::string& Text) const
{
    // Text is overwritten: users with their connection records, then a separator line and the
    // assignments.
    Text.clear();
    for (const auto& user : m_users)
        Text += user->Text() + LineBreak;
    Text += "==========[multicast]==========";
    Text += LineBreak;
    for (const auto& assignment : m_groups)
        Text += assignment.Text() + LineBreak;
}
