#pragma once

// A message engine on the communication engine library, hosted by the
// commands that talk to peers (listen, send): every event it raises becomes
// one JSON line on standard output.

#include "cli.h"
#include "json.h"
#include "zarnbasevolm3.h"
#include "zarncodec.h"
#include "zarnutil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace volm3 {

// Connection IDs as the client numbers its connections.
enum : int { MulticastConnection = 0, UnicastConnection = 2, TcpConnection = 4 };

class PeerHost {
public:
    explicit PeerHost(const std::string& NetworkID)
        : m_engine(std::make_unique<TZARNBaseVOLM3>())
    {
        if (!m_engine->CommEngine())
            throw std::runtime_error("the communication engine library is missing");
        m_engine->SetMasterNetworkID(NetworkID);
        m_engine->OnConnected = PeerEvent("connected");
        m_engine->OnDisconnected = PeerEvent("disconnected");
        m_engine->OnSocketConnected = PeerEvent("socketConnected");
        m_engine->OnSocketDisconnected = PeerEvent("socketDisconnected");
        m_engine->OnDataIn = DatagramEvent("dataIn");
        m_engine->OnDataOut = DatagramEvent("dataOut");
        m_engine->OnError = [this](int Code, const std::string& Message) {
            ++m_errors;
            PrintLine(JsonObject()
                          .Add("event", "error")
                          .Add("code", Code)
                          .Add("message", Message)
                          .Text());
        };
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

    TZARNBaseVOLM3& Engine() { return *m_engine; }
    int ErrorCount() const { return m_errors; }

    // Declares the connection and opens it now.
    void AddConnection(int ID, const std::string& Name, TZARNConnectionType Type,
        const std::string& Adapter, int LocalPort, int RemotePort)
    {
        m_engine->CommEngine()->AddConnection(
            ID, Name, Type, Adapter, LocalPort, "", RemotePort, true);
    }

    // One line naming the host and what its connections hold once opened.
    void PrintReady() const
    {
        PrintLine(JsonObject()
                      .Add("event", "ready")
                      .Add("networkId", m_engine->MasterNetworkID())
                      .Add("connections", m_engine->CommEngine()->GetConnectionsDump())
                      .Text());
    }

    // Runs after a datagram has gone out on a connection.
    std::function<void(int ConnectionID, const std::string& Datagram)> OnSent;

private:
    static TZARNCEConnectedEventHandler PeerEvent(const char* Kind)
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

    TZARNCEDataInEventHandler DatagramEvent(const char* Kind)
    {
        const bool out = std::string(Kind) == "dataOut";
        return [this, Kind, out](int ConnectionID, int ClientID, const std::string& Datagram,
                   const std::string& Address, int Port) {
            TConnectionInfo info;
            m_engine->CommEngine()->GetConnectionInfo(ConnectionID, info);
            TZARNMessage msg;
            ParseDatagram(Datagram, info.ConnectionType, m_engine->MessageDelimiter(), msg);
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
            if (out && OnSent)
                OnSent(ConnectionID, Datagram);
        };
    }

    std::unique_ptr<TZARNBaseVOLM3> m_engine;
    int m_errors = 0;
};

// Runs the event loop until Done() holds or TimeoutMs passes; returns Done().
inline bool RunUntil(const std::function<bool()>& Done, int TimeoutMs)
{
    QDeadlineTimer deadline(TimeoutMs);
    QTimer wake; // so that the deadline is seen while nothing else happens
    wake.start(10);
    while (!Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return Done();
}

// Host must be a literal IPv4 address given with Option, a multicast group
// exactly when Group is set.
inline void RequireIPv4(const std::string& Host, const std::string& Option, bool Group)
{
    const QHostAddress address(QString::fromStdString(Host));
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        throw UsageError(Option + ": " + Host + " is not an IPv4 address");
    if (Group != address.isMulticast())
        throw UsageError(
            Option + ": " + Host + (Group ? " is not a multicast group" : " is a multicast group"));
}

// HOST:PORT of an option, with RequireIPv4's rule for the host.
inline HostPort ParseEndpoint(const std::string& Text, const std::string& Option, bool Group)
{
    HostPort endpoint = ParseHostPort(Text, Option);
    RequireIPv4(endpoint.Host, Option, Group);
    return endpoint;
}

} // namespace volm3
