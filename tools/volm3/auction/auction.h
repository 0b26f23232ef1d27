#pragma once

// The whole simulated auction: the Mezo server, the clocks with their lot
// catalogues (in the local network, or behind the internet gateway), the
// audio gateway with the auctioneer's announcements, and the operator's
// commands.

#include "auction/auctionconfig.h"

#include <memory>
#include <vector>

namespace volm3 {
class AudioGateway;
class GsmWavWriter;
} // namespace volm3

namespace volm3::auction {

class Announcer;
class AuctionLog;
class ClockRun;
class ControlInput;
class InternetGateway;
class LanClock;
class MezoServer;
struct Received;

class Auction {
public:
    // Opens every socket; throws std::runtime_error when one cannot be opened.
    Auction(Config Settings, AuctionLog& Log);
    ~Auction();
    Auction(const Auction&) = delete;
    Auction& operator=(const Auction&) = delete;

private:
    void OpenClocks();
    void OpenAudio();
    ClockRun* Run(int Clock) const;
    void Follow(int Clock, const Buyer& Who, const std::string& ClusterID);
    void LotStarted(const ClockRun& Source, const Lot& Current, std::size_t Index);
    void Bid(int Clock, const Received& Message);
    void Command(const std::string& Name, const std::string& Argument);

    Config m_config;
    AuctionLog& m_log;
    std::unique_ptr<MezoServer> m_mezo;
    std::unique_ptr<InternetGateway> m_gateway;
    std::vector<std::unique_ptr<LanClock>> m_lanClocks;
    std::vector<std::unique_ptr<ClockRun>> m_runs;
    std::unique_ptr<AudioGateway> m_audio;
    std::unique_ptr<GsmWavWriter> m_audioCopy;
    std::unique_ptr<Announcer> m_announcer;
    std::unique_ptr<ControlInput> m_control;
};

} // namespace volm3::auction
