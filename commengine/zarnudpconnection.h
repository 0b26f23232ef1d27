#pragma once

// A UDP connection: multicast (shared local port, groups joined through
// ConnectPeer, loopback on, TTL 1) or unicast (one socket, every ordinary
// message received is acknowledged). One message per datagram.

#include "zarnconnection.h"
#include "zarnsocketsupport.h"

#include <QUdpSocket>

#include <set>
#include <string>
#include <vector>

class TZARNUdpConnection final : public TZARNConnection {
public:
    // Milliseconds between the repeats of a reliable unicast message.
    static constexpr int UnicastRepeatIntervalMs = 100;
    // Above the largest UDP payload, so that no datagram is cut.
    static constexpr std::size_t MaxDatagramSize = 65536;

    TZARNUdpConnection(TZARNEventSink& Sink, const TConnectionInfo& Info);
    ~TZARNUdpConnection() override;

    void ConnectPeer(const std::string& Address) override;
    void DisconnectPeer(const std::string& Address, int Port) override;
    void LeaveGroup(const std::string& Group) override;
    void Send(const std::string& Host, int Port, const std::string& Datagram) override;

private:
    bool DoOpen() override;
    void DoClose() override;
    std::string LocalText() const override;
    std::string DetailLines() const override;

    bool IsMulticast() const { return Type() == TZARNConnectionType::Multicast; }
    bool Bind();
    bool SetUpMulticast();
    int UseAdapter();
    void ReadPending();
    qint64 ReadDatagram(QHostAddress& Sender, quint16& Port);
    void OnSocketError(QAbstractSocket::SocketError Error);
    bool WriteDatagram(const std::string& Datagram, const QHostAddress& To, int Port);
    // Address texts and parsed hosts of the last datagram in and out: a
    // connection mostly talks to one peer.
    const std::string& SenderText(const QHostAddress& Sender);
    const QHostAddress& Destination(const std::string& Host);

    TQtPtr<QUdpSocket> m_socket;
    QNetworkInterface m_interface;
    std::set<std::string> m_groups;
    std::vector<char> m_buffer;
    QHostAddress m_lastSender;
    std::string m_lastSenderText;
    std::string m_lastHost;
    QHostAddress m_lastDestination;
};
