#pragma once

// A TCP connection: a client that opens one link per peer on ConnectPeer
// (to the connection's remote port), or a server that accepts its peers.

#include "zarnconnection.h"
#include "zarnsocketsupport.h"

#include <QTcpServer>

#include <memory>
#include <vector>

class TZARNTcpLink;

class TZARNTcpConnection final : public TZARNConnection {
public:
    TZARNTcpConnection(TZARNEventSink& Sink, const TConnectionInfo& Info);
    ~TZARNTcpConnection() override;

    void ConnectPeer(const std::string& Address) override;
    void DisconnectPeer(const std::string& Address, int Port) override;
    void Send(const std::string& Host, int Port, const std::string& Datagram) override;

private:
    bool DoOpen() override;
    void DoClose() override;
    std::string LocalText() const override;
    std::string DetailLines() const override;

    bool IsServer() const { return Type() == TZARNConnectionType::TCPServer; }
    void Accept();
    std::shared_ptr<TZARNTcpLink> NewLink(QTcpSocket* Socket, const std::string& Host, int Port);
    std::shared_ptr<TZARNTcpLink> FindLink(const std::string& Host, int Port) const;
    void Forget(const TZARNTcpLink* Link);

    TQtPtr<QTcpServer> m_server;
    std::vector<std::shared_ptr<TZARNTcpLink>> m_links;
    int m_nextClientID = 1;
};
