#pragma once

// A UDP connection: multicast (shared local port, groups joined through
// ConnectPeer, loopback on, TTL 1) or unicast (one socket, every ordinary
// message received is acknowledged). One message per datagram. Qt's socket
// binds and carries the options and groups; the datagrams themselves go
// through the descriptor (TZARNDatagramIO), watched by a notifier of ours.

#include "zarnconnection.h"
#include "zarndatagramio.h"
#include "zarnsocketsupport.h"

#include <QSocketNotifier>
#include <QUdpSocket>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class TZARNUdpConnection final : public TZARNConnection {
public:
    // Milliseconds between the repeats of a reliable unicast message.
    static constexpr int UnicastRepeatIntervalMs = 100;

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
    void WatchDatagrams();
    void ReadPending();
    void Receive(int Index);
    bool WriteDatagram(const std::string& Datagram, const sockaddr_in& To);
    // The address texts and parsed hosts of the last datagram in and out: a
    // connection mostly talks to one peer.
    const std::string& SenderText(const in_addr& Sender);
    bool Destination(const std::string& Host, in_addr& Address);

    TQtPtr<QUdpSocket> m_socket;
    TQtPtr<QSocketNotifier> m_notifier;
    std::unique_ptr<TZARNDatagramIO> m_io;
    QNetworkInterface m_interface;
    std::set<std::string> m_groups;
    in_addr m_lastSender {};
    std::string m_lastSenderText;
    std::string m_lastHost;
    in_addr m_lastDestination {};
    bool m_lastDestinationValid = false;
};
