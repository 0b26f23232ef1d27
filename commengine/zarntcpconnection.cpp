/*
 * Implements a TCP connection as a set of links, one per peer, kept in m_links. A client opens
 * through EnsureOpen, connecting to the declared remote host if there is one, and adds a link on
 * each ConnectPeer. A server listens and adds a link for each socket it accepts. Links remove
 * themselves through the Gone callback passed in NewLink and post deliveries through this
 * connection's queue, so a close drops whatever they had not yet delivered.
 */
#include "zarntcpconnection.h"

#include "zarneventsink.h"
#include "zarntcplink.h"

#include <algorithm>
#include <cerrno>

TZARNTcpConnection::TZARNTcpConnection(TZARNEventSink& Sink, const TConnectionInfo& Info)
    : TZARNConnection(Sink, Info)
{
    // RepeatInterval is reset to 0, whatever was declared.
    m_info.RepeatInterval = 0;
}

TZARNTcpConnection::~TZARNTcpConnection()
{
    // Close is called here because the base destructor cannot reach the overridden DoClose.
    Close();
}

bool TZARNTcpConnection::DoOpen()
{
    if (!IsServer()) {
        // EnsureOpen marks the connection open before calling DoOpen, so the EnsureOpen inside
        // this ConnectPeer returns true instead of recursing.
        if (!m_info.RemoteHost.empty())
            ConnectPeer(m_info.RemoteHost);
        return true;
    }
    m_server.reset(new QTcpServer);
    const QHostAddress adapter = ParseAddress(m_info.NetworkAdapter);
    // Without an adapter address, the server listens on every IPv4 interface.
    const QHostAddress local = adapter.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : adapter;
    // errno is cleared so that a listen failure Qt cannot classify does not pick up a stale system
    // code.
    errno = 0;
    if (!m_server->listen(local, static_cast<quint16>(m_info.LocalPort))) {
        const int code = PlatformErrorCode(m_server->serverError(), errno);
        ReportError(code,
            "listen on " + AddressText(local) + ":" + std::to_string(m_info.LocalPort) + ": "
                + m_server->errorString().toStdString());
        m_server.reset();
        return false;
    }
    QObject::connect(
        m_server.get(), &QTcpServer::newConnection, m_server.get(), [this] { Accept(); });
    return true;
}

void TZARNTcpConnection::DoClose()
{
    // The links are moved out first, so the loop runs on its own list while m_links is already
    // empty.
    const auto links = std::move(m_links);
    m_links.clear();
    for (const auto& link : links)
        link->Close();
    if (m_server)
        m_server->close();
    m_server.reset();
}

void TZARNTcpConnection::ConnectPeer(const std::string& Address)
{
    if (IsServer()) {
        ReportError(0, "cannot connect to " + Address + ": a server accepts its peers");
        return;
    }
    // FindLink skips closed links, so a peer that already has a live link on RemotePort is not
    // connected twice.
    if (!EnsureOpen() || FindLink(Address, m_info.RemotePort))
        return;
    if (Address.empty() || m_info.RemotePort <= 0 || m_info.RemotePort > 65535) {
        ReportError(0,
            "cannot connect to " + Address + ":" + std::to_string(m_info.RemotePort)
                + ": no host or port");
        return;
    }
    auto* socket = new QTcpSocket;
    const QHostAddress adapter = ParseAddress(m_info.NetworkAdapter);
    // The socket is bound only when an adapter address or a local port is given; otherwise the
    // system picks both.
    if (!adapter.isNull() || m_info.LocalPort != 0) {
        const QHostAddress local = adapter.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : adapter;
        errno = 0;
        if (!socket->bind(local, static_cast<quint16>(m_info.LocalPort))) {
            const int code = PlatformErrorCode(socket->error(), errno);
            ReportError(code,
                "bind " + AddressText(local) + ":" + std::to_string(m_info.LocalPort) + ": "
                    + socket->errorString().toStdString());
            TDeferredDelete()(socket);
            return;
        }
    }
    // The link enters m_links before it connects, so a Send to it queues messages until the
    // connect finishes.
    NewLink(socket, Address, m_info.RemotePort)->StartConnecting();
}

void TZARNTcpConnection::DisconnectPeer(const std::string& Address, int Port)
{
    // Loops until no link matches, so a Port of 0 or less closes every link to Address on any
    // port; Close silences each link, so no disconnect callback follows.
    while (const auto link = FindLink(Address, Port)) {
        Forget(link.get());
        link->Close();
    }
}

void TZARNTcpConnection::Send(const std::string& Host, int Port, const std::string& Datagram)
{
    const auto link = EnsureOpen() ? FindLink(Host, Port) : nullptr;
    if (!link) {
        // If opening failed, that failure was already reported, so only an open connection reports
        // the missing peer.
        if (IsOpen())
            ReportError(0,
                "cannot send to " + Host + ":" + std::to_string(Port)
                    + ": no connection to that peer");
        return;
    }
    link->Send(Datagram);
}

void TZARNTcpConnection::Accept()
{
    // self keeps the connection alive if a Connected callback closes and releases it during the
    // loop.
    const auto self = shared_from_this();
    while (!Closed() && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        // The socket is taken out of the server's ownership, so the link's TQtPtr alone deletes
        // it.
        socket->setParent(nullptr);
        NewLink(socket, AddressText(socket->peerAddress()), socket->peerPort())->StartAccepted();
    }
}

std::shared_ptr<TZARNTcpLink> TZARNTcpConnection::NewLink(
    QTcpSocket* Socket, const std::string& Host, int Port)
{
    // The label prefixes every error the link reports, for example 'feed (3): '.
    TZARNTcpLink::TOwner owner { m_sink, ID(),
        m_info.ConnectionName + " (" + std::to_string(ID()) + "): ",
        [this](TZARNTcpLink* Link) { Forget(Link); },
        [this](TZARNDeliveryQueue::TDelivery Delivery) { Post(std::move(Delivery)); } };
    auto link
        = std::make_shared<TZARNTcpLink>(std::move(owner), m_nextClientID++, Socket, Host, Port);
    m_links.push_back(link);
    return link;
}

std::shared_ptr<TZARNTcpLink> TZARNTcpConnection::FindLink(const std::string& Host, int Port) const
{
    const auto it = std::find_if(m_links.begin(), m_links.end(),
        [&](const auto& link) { return link->Matches(Host, Port); });
    // Only the first matching link is returned.
    return it == m_links.end() ? nullptr : *it;
}

void TZARNTcpConnection::Forget(const TZARNTcpLink* Link)
{
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(),
                      [Link](const auto& link) { return link.get() == Link; }),
        m_links.end());
}

std::string TZARNTcpConnection::LocalText() const
{
    // Once the server listens, the bound address and port are shown; otherwise the declared
    // adapter (or '*') and the local port are shown.
    if (m_server)
        return AddressText(m_server->serverAddress()) + ":"
            + std::to_string(m_server->serverPort());
    return (m_info.NetworkAdapter.empty() ? "*" : m_info.NetworkAdapter) + ":"
        + std::to_string(m_info.LocalPort);
}

std::string TZARNTcpConnection::DetailLines() const
{
    std::string lines;
    for (const auto& link : m_links)
        lines += link->Dump();
    return lines;
}
