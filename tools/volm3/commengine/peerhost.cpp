/*
 * Wraps the message engine so that each event it raises is printed as one JSON line, and provides
 * the event-loop and address helpers the peer commands share. The constructor installs every
 * handler: connection events print the peer's details, dataIn and dataOut parse the datagram to
 * show its route fields, errors also raise the count read by ErrorCount, and dispatched messages
 * list their fields as strings. After printing, the dataOut handler forwards to OnSent, which is
 * how a caller counts transmissions. Handlers only fire while RunUntil or the Qt event loop
 * processes events, and ParseEndpoint combines HOST:PORT parsing with the IPv4 rule.
 */
#include "commengine/peerhost.h"

#include "cli.h"
#include "json.h"
#include "zarnbasevolm3.h"
#include "zarncodec.h"
#include "zarnutil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTimer>

#include <stdexcept>
#include <vector>

namespace volm3 {

namespace {

// Kind is captured as a raw pointer, so it must outlive the handler; the callers pass string
// literals.
TZARNCEConnectedEventHandler PeerEvent(const char* Kind)
{
    return [Kind](int ConnectionID, int ClientID, const std::string& PeerID,
               const std::string& Address, int Port) {
        PrintLine(JsonObject()
                      .Add("event", Kind)
                      .Add("connection", ConnectionID)
                      .Add("clientId", ClientID)
                      .Add("networkId", PeerID)
                      .Add("address", Address)
                      .Add("port", Port)
                      .Text());
    };
}

// Host is captured by reference, so the handler may run only while that PeerHost exists.
TZARNCEDataInEventHandler DatagramEvent(PeerHost& Host, const char* Kind)
{
    // Worked out once here rather than on every datagram.
    const bool out = std::string(Kind) == "dataOut";
    return [&Host, Kind, out](int ConnectionID, int ClientID, const std::string& Datagram,
               const std::string& Address, int Port) {
        TZARNBaseVOLM3& engine = Host.Engine();
        TConnectionInfo info;
        // The connection's type is looked up so the datagram is parsed with the framing that
        // connection uses, and with the engine's own delimiter.
        engine.CommEngine()->GetConnectionInfo(ConnectionID, info);
        TZARNMessage msg;
        ParseDatagram(Datagram, info.ConnectionType, engine.MessageDelimiter(), msg);
        const auto& route = msg.RouteInformation;
        PrintLine(JsonObject()
                      .Add("event", Kind)
                      .Add("connection", ConnectionID)
                      .Add("clientId", ClientID)
                      .Add("address", Address)
                      .Add("port", Port)
                      .Add("trigger", DatagramTrigger(Datagram))
                      .Add("acknowledge", route.Acknowledge)
                      .Add("clientNumber", route.ClientNumber)
                      .Add("serial", route.Serial)
                      .Add("repeatCount", route.RepeatCount)
                      .Add("datagram", Datagram)
                      .Text());
        // Runs after the line is printed, only for outgoing datagrams and only when a callback was
        // set.
        if (out && Host.OnSent)
            Host.OnSent(ConnectionID, Datagram);
    };
}

} // namespace

PeerHost::PeerHost(const std::string& NetworkID)
    : m_engine(std::make_unique<TZARNBaseVOLM3>())
{
    // A null communication engine means no connection can be opened, so construction fails early.
    if (!m_engine->CommEngine())
        throw std::runtime_error("the communication engine library is missing");
    m_engine->SetMasterNetworkID(NetworkID);
    m_engine->OnConnected = PeerEvent("connected");
    m_engine->OnDisconnected = PeerEvent("disconnected");
    m_engine->OnSocketConnected = PeerEvent("socketConnected");
    m_engine->OnSocketDisconnected = PeerEvent("socketDisconnected");
    m_engine->OnDataIn = DatagramEvent(*this, "dataIn");
    m_engine->OnDataOut = DatagramEvent(*this, "dataOut");
    // Captures this, so m_errors is raised on the host that owns the engine.
    m_engine->OnError = [this](int Code, const std::string& Message) {
        ++m_errors;
        PrintLine(
            JsonObject().Add("event", "error").Add("code", Code).Add("message", Message).Text());
    };
    // Prints each dispatched message with its fields converted by FieldToString and leaves the
    // bool out-parameter untouched.
    m_engine->OnMessageDispatch
        = [](int ConnectionID, const std::string& PeerID, const std::string& Host, int Port,
              const std::string& Trigger, const TVariantArray& Data, bool&) {
              std::vector<std::string> fields;
              for (const auto& field : Data)
                  fields.push_back(FieldToString(field));
              PrintLine(JsonObject()
                            .Add("event", "message")
                            .Add("connection", ConnectionID)
                            .Add("networkId", PeerID)
                            .Add("address", Host)
                            .Add("port", Port)
                            .Add("trigger", Trigger)
                            .Add("fields", fields)
                            .Text());
          };
}

PeerHost::~PeerHost() = default;

void PeerHost::AddConnection(int ID, const std::string& Name, TZARNConnectionType Type,
    const std::string& Adapter, int LocalPort, int RemotePort)
{
    m_engine->CommEngine()->AddConnection(ID, Name, Type, Adapter, LocalPort, "", RemotePort, true);
}

void PeerHost::PrintReady() const
{
    PrintLine(JsonObject()
                  .Add("event", "ready")
                  .Add("networkId", m_engine->MasterNetworkID())
                  .Add("connections", m_engine->CommEngine()->GetConnectionsDump())
                  .Text());
}

bool RunUntil(const std::function<bool()>& Done, int TimeoutMs)
{
    QDeadlineTimer deadline(TimeoutMs);
    QTimer wake; // so that the deadline is seen while nothing else happens
    wake.start(10);
    // Done is tested before each wait and the deadline after it; with TimeoutMs 100 and Done never
    // true, the loop wakes about every 10 ms and leaves after roughly 100 ms.
    while (!Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Done is evaluated once more, so a condition met during the last wait still reports true.
    return Done();
}

void RequireIPv4(const std::string& Host, const std::string& Option, bool Group)
{
    // QHostAddress accepts only literal addresses, so a host name such as localhost, or an IPv6
    // address, fails the protocol check.
    const QHostAddress address(QString::fromStdString(Host));
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        throw UsageError(Option + ": " + Host + " is not an IPv4 address");
    if (Group != address.isMulticast())
        throw UsageError(
            Option + ": " + Host + (Group ? " is not a multicast group" : " is a multicast group"));
}

HostPort ParseEndpoint(const std::string& Text, const std::string& Option, bool Group)
{
    // ParseHostPort splits the text; only the host part is checked here.
    HostPort endpoint = ParseHostPort(Text, Option);
    RequireIPv4(endpoint.Host, Option, Group);
    return endpoint;
}

} // namespace volm3
