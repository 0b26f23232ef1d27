/*
 * Plays the Mezo server over TCP. Logins are checked against the configured buyers, and each login
 * gets a Session in m_sessions, even a refused one. An accepted login is sent its clock
 * information, heartbeat thresholds and, if audio is enabled, the audio gateway. Clock switches go
 * to OnFollow, LoggedIn lets the gateway check buyers, and ForceLogout, DropLink and
 * AnswerHeartbeats serve the operator. Sessions disappear when a link goes, when dropped, or
 * shortly after a refusal.
 */
#include "auction/mezoserver.h"

#include "auction/auctionlog.h"

#include <QTimer>

#include <algorithm>
#include <cctype>
#include <vector>

namespace volm3::auction {

namespace {

// Result codes sent back as the first field of "LA".
enum LoginCode : int {
    Accepted = 0,
    UnknownClusterID = 1,
    WrongPassword = 2,
    Blocked = 3,
    AlreadyLoggedIn = 7
};

// A refused buyer's link is dropped after this, as the server gives up on it.
constexpr int RefusedDropMs = 1000;

} // namespace

// Compares case-insensitively byte by byte, so "ab12" matches "AB12"; different lengths never
// match.
bool SameID(const std::string& A, const std::string& B)
{
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a))
            == std::toupper(static_cast<unsigned char>(b));
    });
}

// With duplicate IDs the first configured buyer wins.
const Buyer* FindBuyer(const Config& Settings, const std::string& ClusterID)
{
    for (const auto& buyer : Settings.Buyers)
        if (SameID(buyer.ClusterID, ClusterID))
            return &buyer;
    return nullptr;
}

MezoServer::MezoServer(const Config& Settings, AuctionLog& Log)
    : m_config(Settings)
    , m_log(Log)
    , m_node("mezo", Settings.MezoNetworkID, Log)
{
    m_node.OnMessage = [this](const auction::Received& Message) { Received(Message); };
    // A peer that never sent "LI" has no session, so nothing is logged when it goes.
    m_node.OnPeerGone = [this](const std::string& Peer) {
        const auto session = m_sessions.find(Peer);
        if (session == m_sessions.end())
            return;
        m_log.Write(m_log.Event("session")
                        .Add("state", "closed")
                        .Add("clusterId", session->second.ClusterID));
        m_sessions.erase(session);
    };
    m_node.OpenTcpServer(Settings.Mezo.Address, Settings.Mezo.Port);
}

void MezoServer::Received(const auction::Received& Message)
{
    const std::string& t = Message.Trigger;
    if (t == "LI")
        Login(Message);
    else if (t == "rtr")
        Heartbeat(Message);
    else if (t == "KW")
        ClockSwitch(Message);
    else if (t == "LU") {
        // "LU" keeps the session but marks it logged out. The buyer can then log in from another
        // peer, and operator commands no longer reach it.
        if (const auto session = m_sessions.find(Message.Peer); session != m_sessions.end())
            session->second.LoggedIn = false;
    }
}

// The checks run in order: a blocked buyer with a wrong password gets WrongPassword. The duplicate
// check compares Buyer pointers, which works because FindBuyer returns pointers into
// m_config.Buyers.
int MezoServer::LoginResult(
    const std::string& Peer, const Buyer* Who, const std::string& Password) const
{
    if (!Who)
        return UnknownClusterID;
    if (Password != Who->Password)
        return WrongPassword;
    if (Who->Blocked)
        return Blocked;
    for (const auto& [peer, session] : m_sessions)
        if (peer != Peer && session.LoggedIn && session.Who == Who)
            return AlreadyLoggedIn;
    return Accepted;
}

void MezoServer::Login(const auction::Received& Message)
{
    const std::string clusterID = Message.Field(1);
    const Buyer* who = FindBuyer(m_config, clusterID);
    const int result = LoginResult(Message.Peer, who, Message.Field(3));
    m_log.Write(m_log.Event("login")
                    .Add("clusterId", clusterID)
                    .Add("version", Message.Integer(2))
                    .Add("result", result));
    // Every "LI" overwrites the peer's session, refused or not, so the drop timer can find the
    // refused peer's address.
    Session& session = m_sessions[Message.Peer];
    session = { who, clusterID, Message.Address, Message.Port, result == Accepted };
    const bool lan = m_config.Lan();
    // "LA" carries the result, mask, port and the admin group (only on LAN), then both versions,
    // the Mezo address twice, the update URL and two empty fields.
    m_node.Send(Message.Peer, "LA",
        Fields() << result << m_config.MulticastMask << m_config.MulticastPort
                 << (lan ? m_config.AdminMulticastGroup : std::string()) << m_config.CurrentVersion
                 << m_config.WorkVersion << m_config.Mezo.Address << m_config.Mezo.Address
                 << m_config.UpdateUrl << ""
                 << "");
    if (result == Accepted) {
        SendClockInformation(Message.Peer, *who);
        return;
    }
    const std::string peer = Message.Peer;
    // The peer is captured by value. If it logged in successfully meanwhile or its session is
    // already gone, nothing is dropped.
    QTimer::singleShot(RefusedDropMs, [this, peer] {
        const auto refused = m_sessions.find(peer);
        if (refused == m_sessions.end() || refused->second.LoggedIn)
            return;
        m_node.Drop(peer, refused->second.Address, refused->second.Port);
        m_sessions.erase(peer);
    });
}

void MezoServer::SendClockInformation(const std::string& Peer, const Buyer& Who)
{
    const Clock* clock = &BuyerClock(m_config, Who);
    const bool lan = m_config.Lan();
    // On LAN the gateway address is left empty; internet clients are sent the gateway's address.
    m_node.Send(
        Peer, "LgU", ClockInformation(*clock, lan ? std::string() : m_config.Gateway.Address));
    m_node.Send(Peer, "cst",
        Fields() << clock->ClusterID << clock->Number << m_config.Heartbeat.Good
                 << m_config.Heartbeat.Average << m_config.Heartbeat.Bad << "");
    SendAudioGatewayInformation(Peer, clock->Number);
}

void MezoServer::SendAudioGatewayInformation(const std::string& Peer, int Clock)
{
    if (!m_config.Audio.Enabled)
        return;
    const auto& audio = m_config.Audio;
    m_node.Send(Peer, "agi",
        Fields() << audio.ClusterID << Clock << audio.Local.Address << audio.Local.Port
                 << audio.Public.Address << audio.Public.Port << 0);
}

void MezoServer::Heartbeat(const auction::Received& Message)
{
    // With answers off, each request is only logged by its field 2.
    if (!m_answerHeartbeats) {
        m_log.Write(m_log.Event("heartbeatUnanswered").Add("request", Message.Integer(2)));
        return;
    }
    m_node.Send(Message.Peer, "rta", HeartbeatAnswer(Message));
}

void MezoServer::ClockSwitch(const auction::Received& Message)
{
    const auto session = m_sessions.find(Message.Peer);
    // "KW" is ignored from peers not logged in or when no OnFollow handler is set; field 2 is the
    // clock number.
    if (session == m_sessions.end() || !session->second.LoggedIn || !OnFollow)
        return;
    OnFollow(Message.Integer(2), *session->second.Who, session->second.ClusterID);
    // Selecting a clock drops the client's audio stream: name the clock's audio gateway again.
    SendAudioGatewayInformation(Message.Peer, Message.Integer(2));
}

const Buyer* MezoServer::LoggedIn(const std::string& ClusterID) const
{
    // The first logged-in session with a matching ID wins.
    for (const auto& [peer, session] : m_sessions)
        if (session.LoggedIn && SameID(session.ClusterID, ClusterID))
            return session.Who;
    return nullptr;
}

void MezoServer::ForEach(const std::string& ClusterID,
    const std::function<void(const std::string& Peer, Session&)>& Action)
{
    // Peers are collected first because Action may erase sessions, as DropLink does, which would
    // break iteration over the map.
    std::vector<std::string> peers;
    for (const auto& [peer, session] : m_sessions)
        if (session.LoggedIn && (ClusterID.empty() || SameID(session.ClusterID, ClusterID)))
            peers.push_back(peer);
    // Each peer is looked up again, so a session erased by an earlier Action is skipped.
    for (const auto& peer : peers)
        if (const auto session = m_sessions.find(peer); session != m_sessions.end())
            Action(peer, session->second);
}

void MezoServer::ForceLogout(const std::string& ClusterID)
{
    ForEach(ClusterID, [this](const std::string& Peer, Session& Who) {
        // Only the message is sent; the session stays until the client logs out or its link goes.
        m_node.Send(Peer, "flo", Fields() << Who.ClusterID << 1);
    });
}

void MezoServer::DropLink(const std::string& ClusterID)
{
    ForEach(ClusterID, [this](const std::string& Peer, Session& Who) {
        m_node.Drop(Peer, Who.Address, Who.Port);
        // Erasing here makes the buyer count as logged out at once.
        m_sessions.erase(Peer);
    });
}

void MezoServer::AnswerHeartbeats(bool Answer)
{
    m_answerHeartbeats = Answer;
    m_log.Write(m_log.Event("heartbeats").Add("answered", Answer));
}

} // namespace volm3::auction
