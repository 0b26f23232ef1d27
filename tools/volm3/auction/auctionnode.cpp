/*
 * Wraps one engine instance as a named auction peer. The constructor connects the engine's
 * callbacks to the log and to OnMessage and OnPeerGone, the Open calls add sockets, and Send picks
 * a route by the connection its peer uses. Socket and join failures show up only through the error
 * callback, which counts them, so a changed count after a call means that call failed. Helper
 * functions build the field lists of a few replies.
 */
#include "auction/auctionnode.h"

#include "auction/auctionconfig.h"
#include "auction/auctionlog.h"
#include "commengine/peerhost.h"
#include "zarnbasevolm3.h"
#include "zarnutil.h"

#include <QTime>

#include <stdexcept>

namespace volm3::auction {

namespace {

// The user table's type of an audience; buyers that greeted us have -1.
constexpr int AudienceType = 10;
// When Send adds a route, it uses AudienceType for peers on the multicast connection and BuyerType
// for all others.
constexpr int BuyerType = -1;

} // namespace

int Received::Integer(std::size_t Index) const
{
    // A missing field reaches FieldToInteger as empty text.
    return FieldToInteger(TVariant { Field(Index) });
}

Fields& Fields::operator<<(const std::string& Text)
{
    m_data.emplace_back(Text);
    return *this;
}

Fields& Fields::operator<<(int Number)
{
    // Integers are stored as 64-bit values.
    m_data.emplace_back(std::int64_t { Number });
    return *this;
}

// Text forms of the fields, used only for the log.
std::vector<std::string> Fields::Texts() const
{
    std::vector<std::string> texts;
    for (const auto& value : m_data)
        texts.push_back(FieldToString(value));
    return texts;
}

Fields ClockInformation(const Clock& Which, const std::string& GatewayAddress)
{
    // The short name is the first eight characters, so a ten-character name loses its last two and
    // shorter names stay whole.
    return Fields() << Which.Number << Which.AuctionName << Which.AuctionName.substr(0, 8) << true
                    << Which.Address << GatewayAddress << false << Which.ClusterID;
}

Fields HeartbeatAnswer(const Received& Request)
{
    // Echoes the request's field 0 and field 2 (as an integer) and adds the local milliseconds
    // since midnight.
    return Fields() << Request.Field(0) << Request.Integer(2)
                    << QTime::currentTime().msecsSinceStartOfDay();
}

Fields OfferElsewhere(int Number, const Lot& Offer)
{
    // Sends the total weight: 30 kg per box over 12 boxes gives 360.
    return Fields() << Number << Offer.Vessel << Offer.Species << Offer.WeightKg * Offer.Boxes << 0;
}

AuctionNode::AuctionNode(std::string Name, const std::string& NetworkID, AuctionLog& Log)
    : m_name(std::move(Name))
    , m_log(Log)
    , m_engine(std::make_unique<TZARNBaseVOLM3>())
{
    // Without the communication engine no socket could be opened, so construction fails here.
    if (!m_engine->CommEngine())
        throw std::runtime_error("the communication engine library is missing");
    m_engine->SetMasterNetworkID(NetworkID);
    m_engine->OnError = [this](int Code, const std::string& Message) {
        ++m_errors;
        m_log.Write(
            m_log.Event("error").Add("node", m_name).Add("code", Code).Add("message", Message));
    };
    m_engine->OnMessageDispatch
        = [this](int, const std::string& Peer, const std::string& Host, int Port,
              const std::string& Trigger, const TVariantArray& Data, bool& Handled) {
              // Every dispatched message is marked handled, even the ignored ones.
              Handled = true;
              if (Host == m_ignoredAddress && Port == m_ignoredPort)
                  return;
              // Fields are turned into text before logging and dispatch, so handlers see only
              // strings.
              Received message { Peer, Host, Port, Trigger, {} };
              for (const auto& field : Data)
                  message.Fields.push_back(FieldToString(field));
              m_log.Message(
                  "in", m_name, Peer, Trigger, message.Fields, Host + ":" + std::to_string(Port));
              if (OnMessage)
                  OnMessage(message);
          };
    // Only disconnections are bound to this handler; connections are logged but not passed on.
    const auto gone = [this](int, int, const std::string& Peer, const std::string&, int) {
        m_log.Write(m_log.Event("disconnected").Add("node", m_name).Add("peer", Peer));
        if (OnPeerGone)
            OnPeerGone(Peer);
    };
    m_engine->OnDisconnected = gone;
    m_engine->OnConnected
        = [this](int, int, const std::string& Peer, const std::string& Address, int Port) {
              m_log.Write(m_log.Event("connected")
                              .Add("node", m_name)
                              .Add("peer", Peer)
                              .Add("address", Address)
                              .Add("port", Port));
          };
}

AuctionNode::~AuctionNode() = default;

void AuctionNode::Open(int ConnectionID, const char* Name, int Type, const std::string& Adapter,
    int LocalPort, int RemotePort)
{
    const int before = m_errors;
    // RemotePort is nonzero only for multicast, which sends to the same port it listens on.
    m_engine->CommEngine()->AddConnection(ConnectionID, Name,
        static_cast<TZARNConnectionType>(Type), Adapter, LocalPort, "", RemotePort, true);
    if (m_errors != before)
        throw std::runtime_error(
            m_name + ": cannot open " + Name + " on " + Adapter + ":" + std::to_string(LocalPort));
}

void AuctionNode::OpenTcpServer(const std::string& Address, int Port)
{
    Open(TcpConnection, "TCPServer", static_cast<int>(TZARNConnectionType::TCPServer), Address,
        Port, 0);
    // The most recently opened TCP server or unicast socket carries every send to a non-audience
    // peer and every Drop; before either is opened it is -1.
    m_peerConnection = TcpConnection;
}

void AuctionNode::OpenUnicast(const std::string& Address, int Port)
{
    Open(UnicastConnection, "Unicast", static_cast<int>(TZARNConnectionType::Unicast), Address,
        Port, 0);
    m_peerConnection = UnicastConnection;
}

void AuctionNode::OpenMulticast(const std::string& Address, int Port)
{
    Open(MulticastConnection, "Multicast", static_cast<int>(TZARNConnectionType::Multicast),
        Address, Port, Port);
}

void AuctionNode::AddAudience(const std::string& AudienceID, const std::string& Group)
{
    const int before = m_errors;
    // The audience is listed only after both steps succeed, so after a failed join Send routes
    // that name to the peer connection.
    m_engine->RegisterApplication(AudienceID, AudienceType, Group);
    m_engine->JoinMulticast(AudienceID, MulticastConnection, Group);
    if (m_errors != before)
        throw std::runtime_error(m_name + ": cannot join " + Group);
    m_audiences.push_back(AudienceID);
}

int AuctionNode::ConnectionFor(const std::string& Peer) const
{
    for (const auto& audience : m_audiences)
        if (audience == Peer)
            return MulticastConnection;
    return m_peerConnection;
}

void AuctionNode::IgnoreFrom(const std::string& Address, int Port)
{
    m_ignoredAddress = Address;
    m_ignoredPort = Port;
}

void AuctionNode::Send(const std::string& Peer, const std::string& Trigger, const Fields& Values)
{
    const int connection = ConnectionFor(Peer);
    const int type = connection == MulticastConnection ? AudienceType : BuyerType;
    // A route for each trigger and peer type is added on the first send and reused after that.
    if (!m_engine->Routes().Find(Trigger, type))
        m_engine->Routes().Add(Trigger, type, connection, false);
    m_log.Message("out", m_name, Peer, Trigger, Values.Texts());
    m_engine->SendMessage(Peer, Trigger, Values.Data(), false);
}

void AuctionNode::Drop(const std::string& Peer, const std::string& Address, int Port)
{
    m_log.Write(m_log.Event("drop").Add("node", m_name).Add("peer", Peer));
    // Peer serves only the log; the link is found by Address and Port on the peer connection.
    m_engine->CommEngine()->DisconnectPeer(m_peerConnection, Address, Port);
}

} // namespace volm3::auction
