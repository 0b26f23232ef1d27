#pragma once

// The Mezo server: buyers log in over TCP ("LI" → "LA" with its result code
// and the versions), then get their clock's information ("LgU"), the
// heartbeat thresholds ("cst") and the audio gateway ("agi"); heartbeats
// ("rtr") are answered ("rta"); link status ("bst"), clock switches ("KW")
// and logouts ("LU") are recorded. On command it forces a logout ("flo"),
// drops a buyer's link or stops answering heartbeats.

#include "auction/auctionconfig.h"
#include "auction/auctionnode.h"

#include <functional>
#include <map>
#include <string>

namespace volm3::auction {

class AuctionLog;

class MezoServer {
public:
    MezoServer(const Config& Settings, AuctionLog& Log);

    // The buyer logged in under ClusterID (any case), or nullptr.
    const Buyer* LoggedIn(const std::string& ClusterID) const;

    // Commands; an empty ClusterID means every buyer logged in.
    void ForceLogout(const std::string& ClusterID);
    void DropLink(const std::string& ClusterID);
    void AnswerHeartbeats(bool Answer);

    // A buyer settled on a clock ("KW").
    std::function<void(int Clock, const Buyer& Who, const std::string& ClusterID)> OnFollow;

private:
    struct Session {
        const Buyer* Who = nullptr;
        std::string ClusterID; // as the buyer sent it
        std::string Address;
        int Port = 0;
        bool LoggedIn = false;
    };

    void Received(const auction::Received& Message);
    void Login(const auction::Received& Message);
    int LoginResult(const std::string& Peer, const Buyer* Who, const std::string& Password) const;
    void SendClockInformation(const std::string& Peer, const Buyer& Who);
    void SendAudioGatewayInformation(const std::string& Peer, int Clock);
    void Heartbeat(const auction::Received& Message);
    void ClockSwitch(const auction::Received& Message);
    // Runs Action for each session of ClusterID (every logged-in one when empty).
    void ForEach(const std::string& ClusterID,
        const std::function<void(const std::string& Peer, Session&)>& Action);

    const Config& m_config;
    AuctionLog& m_log;
    AuctionNode m_node;
    std::map<std::string, Session> m_sessions; // by the buyer's network ID
    bool m_answerHeartbeats = true;
};

// Buyers are known by their cluster ID in any case.
const Buyer* FindBuyer(const Config& Settings, const std::string& ClusterID);
bool SameID(const std::string& A, const std::string& B);

} // namespace volm3::auction
