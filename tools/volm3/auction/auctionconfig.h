#pragma once

// The simulated auction's configuration: one JSON file whose every key has a
// default, so that an empty object is a whole auction (internet mode on
// loopback addresses, no multicast).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace volm3::auction {

struct Endpoint {
    std::string Address;
    int Port = 0;
};

struct Buyer {
    std::string ClusterID;
    std::string Password;
    int BuyerNumber = 0;
    bool Locked = false; // may not buy
    bool Blocked = false; // may not log in
    int Limit = 0; // percent
    int Clock = 1; // the clock the Mezo server sends this buyer to
};

// A buyer of the hall who buys the lot at Price unless someone buys first.
struct Competitor {
    int BuyerNumber = 0;
    int Price = 0;
};

struct Lot {
    std::string Species;
    std::string Vessel;
    std::string Size;
    int WeightKg = 0; // per box
    int Boxes = 0;
    int StartPrice = 0; // hundredths
    int MinimumPrice = 0; // below it the lot goes unsold
    int CurrencyCode = 10; // hundredths per dial position: 1, 10 or 100
    bool SetBack = true;
    std::optional<Competitor> Rival;
};

struct Clock {
    int Number = 1;
    std::string ClusterID;
    std::string Address;
    std::string AuctionName;
    std::vector<Lot> Catalogue;
    bool Repeat = false; // the catalogue starts again after its last lot, instead of "LV"
};

struct Speeds {
    int UpMs = 20; // per price step upward
    int DownMs = 30; // per price step downward
    int SetBackSteps = 10; // price units of the upward phase
    int PriceChangeMs = 500; // between "PC" messages
    int AgreementWindowMs = 1500; // after a buyer agreement, before the transaction
    int PauseMs = 2500; // between lots
};

struct Competition {
    std::vector<int> BuyerNumbers;
    double Chance = 0; // of a rival for a lot without one, drawn anew for every lot
    std::uint32_t Seed = 1;
};

struct Thresholds {
    int Good = 100;
    int Average = 300;
    int Bad = 1000;
};

struct AudioGatewaySettings {
    bool Enabled = true;
    std::string ClusterID;
    Endpoint Local; // inside the auction's network
    Endpoint Public; // for internet buyers
    std::string Voice; // espeak-ng voice name
    std::string Copy; // a GSM WAV file of everything streamed, when set
};

struct Config {
    std::string Mode = "internet"; // or "lan"
    std::string MezoNetworkID;
    Endpoint Mezo;
    std::string MulticastMask;
    int MulticastPort = 8002;
    std::string AdminMulticastGroup;
    int CurrentVersion = 3000;
    int WorkVersion = 3000;
    std::string UpdateUrl;
    Endpoint Gateway;
    AudioGatewaySettings Audio;
    Thresholds Heartbeat;
    Speeds Speed;
    Competition Rivals;
    std::vector<Buyer> Buyers;
    std::vector<Clock> Clocks;

    bool Lan() const { return Mode == "lan"; }
};

// The clock the Mezo server sends Who to: the buyer's own, else the first.
const Clock& BuyerClock(const Config& Settings, const Buyer& Who);

Config DefaultConfig();
// Keys missing from Json keep their defaults; a malformed file or value
// throws std::runtime_error naming the key.
Config ParseConfig(const std::string& Json);
std::string ConfigJson(const Config& Value);

} // namespace volm3::auction
