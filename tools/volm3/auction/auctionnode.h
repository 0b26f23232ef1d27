#pragma once

// One message engine of the auction, playing one peer of the client (the
// Mezo server, a gateway, a clock) on our own engine and communication
// engine library. Buyers are the peers that greeted it ("_UCI"); a group
// audience is a peer standing for a multicast group. Routes are added as
// triggers are first sent.

#include "zarnmessage.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TZARNBaseVOLM3;

namespace volm3::auction {

class AuctionLog;
struct Clock;
struct Lot;

struct Received {
    std::string Peer; // the sender's network ID, empty when unknown
    std::string Address;
    int Port = 0;
    std::string Trigger;
    std::vector<std::string> Fields;

    std::string Field(std::size_t Index) const
    {
        return Index < Fields.size() ? Fields[Index] : std::string();
    }
    int Integer(std::size_t Index) const;
};

// A field list to send: texts, integers and Booleans ("T"/"F").
class Fields {
public:
    Fields& operator<<(const std::string& Text);
    Fields& operator<<(const char* Text) { return *this << std::string(Text); }
    Fields& operator<<(int Number);
    Fields& operator<<(bool Flag) { return *this << (Flag ? "T" : "F"); }
    const TVariantArray& Data() const { return m_data; }
    std::vector<std::string> Texts() const;

private:
    TVariantArray m_data;
};

// "LgU": the clock to follow, reached through GatewayAddress ("" for none).
Fields ClockInformation(const Clock& Which, const std::string& GatewayAddress);
// "rta": the answer to the heartbeat request Request.
Fields HeartbeatAnswer(const Received& Request);
// "AO": the lot Offer on clock Number, for the buyers of the other clocks.
Fields OfferElsewhere(int Number, const Lot& Offer);

class AuctionNode {
public:
    AuctionNode(std::string Name, const std::string& NetworkID, AuctionLog& Log);
    ~AuctionNode();
    AuctionNode(const AuctionNode&) = delete;
    AuctionNode& operator=(const AuctionNode&) = delete;

    const std::string& Name() const { return m_name; }

    // Each throws std::runtime_error when the socket cannot be opened.
    void OpenTcpServer(const std::string& Address, int Port);
    void OpenUnicast(const std::string& Address, int Port);
    // Sends from and joins on the interface of Address.
    void OpenMulticast(const std::string& Address, int Port);
    // A peer named AudienceID for Group, joined on the multicast connection.
    void AddAudience(const std::string& AudienceID, const std::string& Group);

    // Datagrams from Address:Port (this node's own multicast, looped back)
    // are not messages to it.
    void IgnoreFrom(const std::string& Address, int Port);

    void Send(const std::string& Peer, const std::string& Trigger, const Fields& Values);
    // Closes a buyer's TCP link without a farewell, as a broken network would.
    void Drop(const std::string& Peer, const std::string& Address, int Port);

    std::function<void(const Received&)> OnMessage;
    // A buyer's link went down (named disconnect or farewell).
    std::function<void(const std::string& Peer)> OnPeerGone;

private:
    void Open(int ConnectionID, const char* Name, int Type, const std::string& Adapter,
        int LocalPort, int RemotePort);
    int ConnectionFor(const std::string& Peer) const;

    std::string m_name;
    AuctionLog& m_log;
    std::unique_ptr<TZARNBaseVOLM3> m_engine;
    std::vector<std::string> m_audiences;
    std::string m_ignoredAddress;
    int m_ignoredPort = -1;
    int m_peerConnection = -1;
    int m_errors = 0;
};

} // namespace volm3::auction
