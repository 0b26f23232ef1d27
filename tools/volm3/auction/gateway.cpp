/*
 * Serves internet buyers over TCP. A login is accepted only if LoggedIn finds the buyer on the
 * Mezo server, and the peer is then mapped to that buyer's clock in m_clockOf. Broadcast sends a
 * clock's messages to the peers mapped to it, and bids from mapped peers reach OnBid with their
 * clock. Heartbeats are answered directly, and a peer that disconnects is unmapped.
 */
#include "auction/gateway.h"

#include "auction/auctionlog.h"
#include "auction/clockrun.h"

namespace volm3::auction {

InternetGateway::InternetGateway(const Config& Settings, AuctionLog& Log,
    std::function<const Buyer*(const std::string& ClusterID)> LoggedIn)
    : m_config(Settings)
    , m_log(Log)
    , m_loggedIn(std::move(LoggedIn))
    , m_node("gateway", "GATEWAY", Log)
{
    m_node.OnMessage = [this](const Received& Message) {
        if (Message.Trigger == "li")
            Login(Message);
        else if (Message.Trigger == "rtr")
            m_node.Send(Message.Peer, "rta", HeartbeatAnswer(Message));
        else if (IsBid(Message.Trigger)) {
            // Bids from peers that have not logged in here are dropped.
            const auto clock = m_clockOf.find(Message.Peer);
            if (clock != m_clockOf.end() && OnBid)
                OnBid(clock->second, Message);
        }
    };
    m_node.OnPeerGone = [this](const std::string& Peer) { m_clockOf.erase(Peer); };
    m_node.OpenTcpServer(Settings.Gateway.Address, Settings.Gateway.Port);
}

void InternetGateway::Login(const Received& Message)
{
    const Buyer* who = m_loggedIn(Message.Field(0));
    // A buyer not logged in to the Mezo server is refused: it is logged, not mapped, and gets no
    // answer.
    const Clock* clock = who ? &BuyerClock(m_config, *who) : nullptr;
    m_log.Write(m_log.Event("gatewayLogin")
                    .Add("clusterId", Message.Field(0))
                    .Add("accepted", clock != nullptr));
    if (!clock)
        return;
    // A repeated login from the same peer replaces its clock.
    m_clockOf[Message.Peer] = clock->Number;
    // The empty gateway address tells the client to stay on this link.
    m_node.Send(Message.Peer, "LgU", ClockInformation(*clock, ""));
}

void InternetGateway::Broadcast(int Clock, const std::string& Trigger, const Fields& Values)
{
    for (const auto& [peer, clock] : m_clockOf)
        if (clock == Clock)
            m_node.Send(peer, Trigger, Values);
}

} // namespace volm3::auction
