/*
 * Puts one LAN clock on an AuctionNode. The node joins the multicast port, listens for unicast on
 * 8001 and registers the audience "GROUPn" at MulticastMask followed by the clock number, for
 * example "GROUP3". Bids go to OnBid, and Broadcast sends to that audience.
 */
#include "auction/lanclock.h"

#include "auction/clockrun.h"

namespace volm3::auction {

LanClock::LanClock(const Clock& Settings, const Config& Auction, AuctionLog& Log)
    : m_node("clock" + std::to_string(Settings.Number), Settings.ClusterID, Log)
    , m_audience("GROUP" + std::to_string(Settings.Number))
{
    m_node.OnMessage = [this](const Received& Message) {
        if (IsBid(Message.Trigger) && OnBid)
            OnBid(Message);
    };
    m_node.OpenMulticast(Settings.Address, Auction.MulticastPort);
    // Traffic from the clock's own address and port is ignored on the multicast port.
    m_node.IgnoreFrom(Settings.Address, Auction.MulticastPort);
    m_node.OpenUnicast(Settings.Address, UnicastPort);
    m_node.AddAudience(m_audience, Auction.MulticastMask + std::to_string(Settings.Number));
}

void LanClock::Broadcast(const std::string& Trigger, const Fields& Values)
{
    m_node.Send(m_audience, Trigger, Values);
}

} // namespace volm3::auction
