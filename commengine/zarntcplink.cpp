/*
 * Implements one TCP peer of a connection: a socket, a frame cutter for the incoming bytes, and a
 * queue for messages sent before the connect finishes. Socket signals drive OnConnected,
 * ReadAvailable, OnDisconnected and OnError. Cut messages and disconnects reach the client through
 * the owner's Post, while connects, sent data and errors go to the sink directly. Shut ends the
 * link for good, Drop also removes it from its owner, and Close also silences deliveries already
 * posted. Methods that call out hold shared_from_this, so a callback that drops the link does not
 * destroy it mid-call.
 */
#include "zarntcplink.h"

#include "zarneventsink.h"
#include "zarnwire.h"

#include <QVariant>

#include <cerrno>

TZARNTcpLink::TZARNTcpLink(
    TOwner Owner, int ClientID, QTcpSocket* Socket, std::string Host, int Port)
    : m_owner(std::move(Owner))
    , m_clientID(ClientID)
    , m_socket(Socket)
    , m_host(std::move(Host))
    , m_port(Port)
{
}

void TZARNTcpLink::HookSignals()
{
    QTcpSocket* socket = m_socket.get();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, QVariant(1));
    // Each lambda has the socket as its context, so it stops when TDeferredDelete cuts the
    // socket's signals.
    QObject::connect(socket, &QTcpSocket::connected, socket, [this] { OnConnected(); });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { ReadAvailable(); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { OnDisconnected(); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
        [this](QAbstractSocket::SocketError Error) { OnError(Error); });
}

void TZARNTcpLink::StartAccepted()
{
    const auto self = shared_from_this();
    HookSignals();
    m_connected = true;
    // An accepted peer counts as connected at once; bytes that arrived before the signals were
    // hooked are read right after.
    m_owner.Sink.Connected(m_owner.ConnectionID, m_clientID, "?", m_host, m_port);
    // The Connected callback may already have closed the link.
    if (!m_closed)
        ReadAvailable();
}

void TZARNTcpLink::StartConnecting()
{
    const auto self = shared_from_this();
    HookSignals();
    m_connectTimer.reset(new QTimer);
    m_connectTimer->setSingleShot(true);
    QObject::connect(m_connectTimer.get(), &QTimer::timeout, m_connectTimer.get(),
        [this] { OnConnectTimeout(); });
    // The timer starts before connectToHost, so a connect that never finishes ends in
    // OnConnectTimeout with ETIMEDOUT.
    m_connectTimer->start(ConnectTimeoutMs);
    m_socket->connectToHost(QString::fromStdString(m_host), static_cast<quint16>(m_port));
}

void TZARNTcpLink::Send(const std::string& Datagram)
{
    if (m_closed)
        return;
    if (!m_connected) {
        // Until the connect finishes, messages wait in m_queue; OnConnected then sends them in
        // order.
        m_queue.push_back(Datagram);
        return;
    }
    if (Write(Datagram))
        m_owner.Sink.DataOut(m_owner.ConnectionID, m_clientID, Datagram, m_host, m_port);
}

void TZARNTcpLink::Close()
{
    // Deliveries already posted still run but raise nothing once the link is silenced.
    m_silenced = true;
    Shut();
}

void TZARNTcpLink::Shut()
{
    if (m_closed)
        return;
    m_closed = true;
    m_queue.clear();
    m_cutter.Reset();
    m_connectTimer.reset();
    // A connected socket is closed gracefully so its buffered data is still sent; a socket still
    // connecting is aborted.
    if (m_connected)
        m_socket->disconnectFromHost();
    else
        m_socket->abort();
    m_socket.reset();
}

bool TZARNTcpLink::Matches(const std::string& Host, int Port) const
{
    // A closed link matches nothing; a Port of 0 or less matches any port.
    if (m_closed || (Port > 0 && Port != m_port))
        return false;
    // Host may be the text given at creation or the peer's address in AddressText form, so a link
    // created with a host name also matches by its address.
    return Host == m_host || (m_socket && Host == AddressText(m_socket->peerAddress()));
}

std::string TZARNTcpLink::Dump() const
{
    std::string line = "  peer " + std::to_string(m_clientID) + " " + Endpoint()
        + (m_connected ? " connected" : " connecting");
    if (!m_peerName.empty())
        line += " " + m_peerName;
    if (!m_queue.empty())
        line += " queued " + std::to_string(m_queue.size());
    return line + "\r\n";
}

void TZARNTcpLink::OnConnected()
{
    const auto self = shared_from_this();
    m_connected = true;
    m_connectTimer.reset();
    // Qt drops socket options set before the socket exists.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, QVariant(1));
    m_owner.Sink.Connected(m_owner.ConnectionID, m_clientID, "?", m_host, m_port);
    // The loop rechecks m_closed because a DataOut callback during Send may close the link.
    while (!m_closed && !m_queue.empty()) {
        const std::string datagram = std::move(m_queue.front());
        m_queue.pop_front();
        Send(datagram);
    }
}

void TZARNTcpLink::OnDisconnected()
{
    const auto self = shared_from_this();
    // Bytes still buffered are cut and posted first, so the disconnect is delivered after them; if
    // reading closed the link, no disconnect is posted.
    if (m_closed || !ReadAvailable())
        return;
    const bool wasConnected = m_connected;
    // This is the name learned from the peer's control messages, or '?' when none came.
    std::string name = m_peerName.empty() ? "?" : m_peerName;
    Drop();
    // A link that never connected raised no Connected, so it raises no Disconnected either.
    if (wasConnected)
        m_owner.Post([self, name = std::move(name)] {
            if (!self->m_silenced)
                self->m_owner.Sink.Disconnected(
                    self->m_owner.ConnectionID, self->m_clientID, name, self->m_host, self->m_port);
        });
}

void TZARNTcpLink::OnError(QAbstractSocket::SocketError Error)
{
    // A peer's ordinary close is reported as a disconnect, not an error.
    if (m_closed || Error == QAbstractSocket::RemoteHostClosedError)
        return;
    const std::string text = m_socket->errorString().toStdString();
    // Once connected, an error is only reported and the link stays; before that, the link fails
    // and is dropped.
    if (m_connected) {
        ReportError(PlatformErrorCode(Error), Endpoint() + ": " + text);
        return;
    }
    Fail(PlatformErrorCode(Error), text);
}

void TZARNTcpLink::OnConnectTimeout()
{
    if (!m_closed && !m_connected)
        Fail(ETIMEDOUT, "connection timed out");
}

// The link never came up: report it with what was waiting, and forget it.
void TZARNTcpLink::Fail(int Code, const std::string& What)
{
    const auto self = shared_from_this();
    std::string text = "connect to " + Endpoint() + ": " + What;
    // Two waiting messages, for example, add ' (2 queued messages dropped)'.
    if (!m_queue.empty())
        text += " (" + std::to_string(m_queue.size()) + " queued messages dropped)";
    TZARNEventSink& sink = m_owner.Sink;
    const std::string label = m_owner.Label;
    Drop();
    // The error goes to the sink directly after Drop, because ReportError stays silent once the
    // link is closed.
    sink.Error(Code, label + text);
}

void TZARNTcpLink::Drop()
{
    // Gone is copied so that it stays valid while it runs, since removing the link from its owner
    // can release the link, and m_owner with it.
    const auto gone = m_owner.Gone;
    Shut();
    gone(this);
}

bool TZARNTcpLink::ReadAvailable()
{
    // Reads at most ReadChunk bytes at a time and cuts messages after each read, until the socket
    // is empty or an error callback closes the link.
    while (!m_closed && m_socket->bytesAvailable() > 0) {
        const QByteArray chunk = m_socket->read(ReadChunk);
        m_cutter.Feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
        CutMessages();
    }
    return !m_closed;
}

void TZARNTcpLink::CutMessages()
{
    std::string message;
    for (;;) {
        switch (m_cutter.Next(message)) {
        case TZARNFrameCutter::TResult::NeedMore:
            return;
        case TZARNFrameCutter::TResult::Overflow:
            // The overflow is reported and cutting goes on from the next SOH.
            ReportError(EMSGSIZE,
                Endpoint() + ": message longer than " + std::to_string(m_cutter.Limit())
                    + " bytes dropped");
            break;
        case TZARNFrameCutter::TResult::Frame:
            // Control messages, which start with SOH followed by '_', are read for the peer's name
            // before delivery.
            LearnName(message);
            // The posted delivery holds the link alive; a silenced link delivers nothing.
            m_owner.Post([self = shared_from_this(), message = std::move(message)] {
                if (!self->m_silenced)
                    self->m_owner.Sink.DataIn(self->m_owner.ConnectionID, self->m_clientID, message,
                        self->m_host, self->m_port);
            });
            message.clear();
            break;
        }
    }
}

bool TZARNTcpLink::Write(const std::string& Datagram)
{
    const auto size = static_cast<qint64>(Datagram.size());
    if (m_socket->write(Datagram.data(), size) == size) {
        // flush writes what it can at once instead of waiting for the event loop.
        m_socket->flush();
        return true;
    }
    // A short or failed write is reported, but the link stays open.
    ReportError(PlatformErrorCode(m_socket->error()),
        "send to " + Endpoint() + ": " + m_socket->errorString().toStdString());
    return false;
}

void TZARNTcpLink::LearnName(const std::string& Message)
{
    if (Message.size() < 2 || Message[0] != ZARNWire::SOH || Message[1] != '_')
        return;
    const ZARNWire::TControlNote note = ZARNWire::ReadControl(Message, m_port);
    // A farewell clears the learned name; any other control note that carries a name replaces it.
    if (note.Kind == ZARNWire::TControl::Farewell)
        m_peerName.clear();
    else if (!note.PeerName.empty())
        m_peerName = note.PeerName;
}

std::string TZARNTcpLink::Endpoint() const
{
    return m_host + ":" + std::to_string(m_port);
}

void TZARNTcpLink::ReportError(int Code, const std::string& What) const
{
    // Errors of a closed link are not reported.
    if (!m_closed)
        m_owner.Sink.Error(Code, m_owner.Label + What);
}
