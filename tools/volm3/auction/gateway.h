#pragma once

// The gateway through which internet buyers reach the clocks over TCP: a
// buyer logs in to it ("li") after the Mezo server sent the gateway's
// address, is told its clock again without a gateway ("LgU"), and from then
// on gets that clock's messages and sends its buys ("KKU", "BR") here.

#include "auction/auctionconfig.h"
#include "auction/auctionnode.h"

#include <functional>
#include <map>
#include <string>

namespace volm3::auction {

class AuctionLog;

class InternetGateway {
public:
    // LoggedIn: the buyer logged in to the Mezo server under a cluster ID, or nullptr.
    InternetGateway(const Config& Settings, AuctionLog& Log,
        std::function<const Buyer*(const std::string& ClusterID)> LoggedIn);

    void Broadcast(int Clock, const std::string& Trigger, const Fields& Values);

    std::function<void(int Clock, const Received& Message)> OnBid;

private:
    void Login(const Received& Message);

    const Config& m_config;
    AuctionLog& m_log;
    std::function<const Buyer*(const std::string&)> m_loggedIn;
    AuctionNode m_node;
    std::map<std::string, int> m_clockOf; // buyer's network ID → clock number
};

} // namespace volm3::auction
