#pragma once

// One TCP socket of a TCP connection: an accepted peer of a server, or an
// outgoing link of a client. Cuts the stream into messages, queues sends
// until the link is up, and remembers the peer's network ID once the
// handshake names it, so that a drop is reported by name.

#include "zarndeliveryqueue.h"
#include "zarnframecutter.h"
#include "zarnsocketsupport.h"

#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>

class TZARNEventSink;

class TZARNTcpLink : public std::enable_shared_from_this<TZARNTcpLink> {
public:
    static constexpr int ConnectTimeoutMs = 10000;
    static constexpr qint64 ReadChunk = 64 * 1024;

    struct TOwner {
        TZARNEventSink& Sink;
        int ConnectionID;
        std::string Label; // prefix of error texts
        std::function<void(TZARNTcpLink*)> Gone; // the network dropped the link
        std::function<void(TZARNDeliveryQueue::TDelivery)> Post; // to the event queue
    };

    TZARNTcpLink(TOwner Owner, int ClientID, QTcpSocket* Socket, std::string Host, int Port);

    // An accepted socket: reports it connected and reads what it holds.
    void StartAccepted();
    // A new socket: connects to the host and port given at construction.
    void StartConnecting();
    // Sends now, or once connected.
    void Send(const std::string& Datagram);
    // Closes without any callback, also for what it received before;
    // queued sends are dropped.
    void Close();

    bool Matches(const std::string& Host, int Port) const;
    std::string Dump() const;

private:
    void HookSignals();
    void OnConnected();
    void OnDisconnected();
    void OnError(QAbstractSocket::SocketError Error);
    void OnConnectTimeout();
    void Fail(int Code, const std::string& What);
    void Drop();
    void Shut();
    // Posts every whole message the socket holds; false once closed.
    bool ReadAvailable();
    void CutMessages();
    bool Write(const std::string& Datagram);
    void LearnName(const std::string& Message);
    std::string Endpoint() const;
    void ReportError(int Code, const std::string& What) const;

    TOwner m_owner;
    int m_clientID;
    TQtPtr<QTcpSocket> m_socket;
    TQtPtr<QTimer> m_connectTimer;
    std::string m_host;
    int m_port;
    TZARNFrameCutter m_cutter;
    std::deque<std::string> m_queue;
    std::string m_peerName;
    bool m_connected = false;
    bool m_closed = false;
    bool m_silenced = false; // closed by the owner: nothing more is delivered
};
