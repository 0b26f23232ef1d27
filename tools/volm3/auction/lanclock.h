#pragma once

// A clock in the auction's local network: it multicasts to its group
// (MulticastMask followed by its number) on the multicast port and receives
// buys by multicast ("KKM") and by unicast on 8001 with acknowledgements
// ("BR"). Runs only inside a private network namespace.

#include "auction/auctionconfig.h"
#include "auction/auctionnode.h"

#include <functional>
#include <string>

namespace volm3::auction {

class AuctionLog;

class LanClock {
public:
    static constexpr int UnicastPort = 8001;

    LanClock(const Clock& Settings, const Config& Auction, AuctionLog& Log);

    void Broadcast(const std::string& Trigger, const Fields& Values);

    std::function<void(const Received& Message)> OnBid;

private:
    AuctionNode m_node;
    std::string m_audience;
};

} // namespace volm3::auction
