#pragma once

// The table of known peers ("users"), their connection records and the
// multicast groups assigned to them.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Raised by AddMulticast for a group already assigned on a connection.
class EZARNConnectedUsers : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TZARNUserConnectionItem {
    int ClientID = -1;
    int ConnectionID = -1;
    int Port = -1; // -1: the connection's default remote port
    int GlobSerial = -1;
    int LastRec = -1;
    int RemoteID = 0;

    std::string Text() const;
};

using TZARNUserConnections = std::vector<TZARNUserConnectionItem>;

class TZARNConnectedUserItem {
public:
    int ApplicationType = -1;
    std::string NetworkID;
    std::string IPAddress;
    TZARNUserConnections Connections;
    int ClientNumber = 0;

    // The most recently added record for the connection, or nullptr.
    TZARNUserConnectionItem* FindConnection(int ConnectionID);
    // The earliest added record for the connection, or nullptr.
    TZARNUserConnectionItem* ConnectionByID(int ConnectionID);
    // Next send serial of the connection, 0 … 99998 and round; 0 without a record.
    int NextSerial(int ConnectionID);
    int LastReceived(int ConnectionID);
    void SetLastReceived(int ConnectionID, int Value);
    void RemoveConnectionByPort(int Port);
    bool HasPort(int Port) const;

    std::string Text() const;
};

struct TZARNUserMulticast {
    int ConnectionID = -1;
    std::string NetworkID;
    std::string Group;

    std::string Text() const;
};

inline constexpr int SerialModulus = 99999;

// Peers name themselves in the handshake, so the table is bounded: a new user
// beyond MaximumUsers is refused, and a connection keeps at most
// MaximumRecordsPerConnection records (the earliest, which owns the serials,
// and the newest).
inline constexpr int MaximumUsers = 4096;
inline constexpr int MaximumRecordsPerConnection = 16;

class TZARNConnectedUsersCollection {
public:
    // ConnectionID, Address, Port of the record that already existed.
    std::function<void(int, const std::string&, int)> OnReconnect;
    std::function<void(const std::string&)> OnLog;

    int AddUser(const std::string& NetworkID, const std::string& Address, int ApplicationType);
    int UpdateUser(const std::string& NetworkID, const std::string& Address, int ApplicationType);
    void RemoveUser(const std::string& NetworkID);
    void UserConnected(const std::string& NetworkID, const std::string& Address,
        int ApplicationType, int ConnectionID, int& ClientConnectionID, int Port);
    int AddUserConnection(const std::string& NetworkID, int ConnectionID, int ClientID, int Port);
    void RemoveConnection(const std::string& NetworkID, int ConnectionID);

    TZARNConnectedUserItem* FindByNetworkID(const std::string& NetworkID) const;
    TZARNConnectedUserItem* FindByAddress(const std::string& Address) const;
    TZARNConnectedUserItem* FindByAddressAndPort(const std::string& Address, int Port) const;

    void AddMulticast(const std::string& NetworkID, int ConnectionID, const std::string& Group);
    void RemoveMulticast(const std::string& NetworkID, int ConnectionID, const std::string& Group);
    bool GetMulticastAssignments(
        const std::string& NetworkID, std::vector<TZARNUserMulticast>* List) const;
    std::string GroupOf(int ConnectionID, const std::string& NetworkID) const;

    void Dump(std::string& Text) const;

    int Count() const { return static_cast<int>(m_users.size()); }
    TZARNConnectedUserItem& Item(int Index) const
    {
        return *m_users[static_cast<std::size_t>(Index)];
    }
    int LastClientNumber() const { return m_lastClientNumber; }
    int FreeClientNumber() const { return m_freeClientNumber; }

private:
    int IndexOf(const std::string& NetworkID) const;
    bool ClientNumberInUse(int Number) const;
    int TakeClientNumber();
    void Log(const std::string& Text) const;

    std::vector<std::unique_ptr<TZARNConnectedUserItem>> m_users;
    std::vector<TZARNUserMulticast> m_groups;
    int m_lastClientNumber = 0;
    int m_freeClientNumber = -1;
};
