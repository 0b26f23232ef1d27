/*
 * Implements the UDP connection. DoOpen creates a Qt socket, binds it, sets the multicast options,
 * and then hands the socket's descriptor to a TZARNDatagramIO and a read notifier; any failure
 * drops the socket again. ReadPending reads datagrams in batches and posts each one to the event
 * queue, where the sink receives it and, on unicast, an acknowledgement goes back to the sender.
 * Groups joined through ConnectPeer are recorded in m_groups so that LeaveGroup and DoClose can
 * leave them. Send parses the host through a one-entry cache and reports DataOut only after the
 * descriptor accepted the datagram.
 */
#include "zarnudpconnection.h"

#include "zarneventsink.h"
#include "zarnwire.h"

#include <QSignalBlocker>
#include <QVariant>

#include <arpa/inet.h>

#include <cerrno>
#include <system_error>

namespace {

// Returns errno and resets it to zero. Callers clear errno just before the Qt call, so the value
// read here comes from that call.
int ConsumeErrno()
{
    const int code = errno;
    errno = 0;
    return code;
}

} // namespace

TZARNUdpConnection::TZARNUdpConnection(TZARNEventSink& Sink, const TConnectionInfo& Info)
    : TZARNConnection(Sink, Info)
{
    // Multicast messages are never repeated (interval 0); unicast reliable messages are repeated
    // every 100 ms.
    m_info.RepeatInterval = IsMulticast() ? 0 : UnicastRepeatIntervalMs;
}

TZARNUdpConnection::~TZARNUdpConnection()
{
    Close();
}

bool TZARNUdpConnection::DoOpen()
{
    m_socket.reset(new QUdpSocket);
    // Bind and SetUpMulticast have already reported their own error, so this only drops the socket
    // and leaves the connection unopened.
    if (!Bind() || (IsMulticast() && !SetUpMulticast())) {
        m_socket.reset();
        return false;
    }
    // Runs only after a successful bind, because Qt gives the socket a descriptor only once it is
    // bound.
    WatchDatagrams();
    // A multicast connection with a RemoteHost joins that address as its first group at once.
    if (!m_info.RemoteHost.empty() && IsMulticast())
        ConnectPeer(m_info.RemoteHost);
    return true;
}

// Qt's socket is never read: its own notifier falls silent after one
// unanswered readyRead.
void TZARNUdpConnection::WatchDatagrams()
{
    const qintptr descriptor = m_socket->socketDescriptor();
    // m_io and the notifier share the same descriptor. The notifier calls ReadPending each time
    // the descriptor becomes readable.
    m_io = std::make_unique<TZARNDatagramIO>(static_cast<int>(descriptor));
    m_notifier.reset(new QSocketNotifier(descriptor, QSocketNotifier::Read));
    QObject::connect(
        m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { ReadPending(); });
}

bool TZARNUdpConnection::Bind()
{
    QHostAddress local(QHostAddress::AnyIPv4);
    const QHostAddress adapter = ParseAddress(m_info.NetworkAdapter);
    // Group traffic only reaches a socket bound to any address.
    if (!IsMulticast() && !adapter.isNull())
        local = adapter;
    // Shared binding lets several sockets on the host listen on the same multicast port. Unicast
    // takes its port exclusively.
    const auto mode = IsMulticast()
        ? QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint
        : QAbstractSocket::DontShareAddress;
    errno = 0;
    if (m_socket->bind(local, static_cast<quint16>(m_info.LocalPort), mode))
        return true;
    // The reported code is PlatformErrorCode of Qt's error and the errno of this bind.
    const int code = PlatformErrorCode(m_socket->error(), ConsumeErrno());
    ReportError(code,
        "bind " + AddressText(local) + ":" + std::to_string(m_info.LocalPort) + ": "
            + m_socket->errorString().toStdString());
    return false;
}

bool TZARNUdpConnection::SetUpMulticast()
{
    // Loopback lets listeners on this host receive the group datagrams it sends, and a TTL of 1
    // keeps them on the local subnet.
    m_socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, QVariant(1));
    m_socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(1));
    // The steps stop at the first nonzero code, which is treated as an errno value in the error
    // text.
    int code = ReceiveOwnGroupsOnly(*m_socket);
    if (code == 0)
        code = UseAdapter();
    if (code == 0)
        return true;
    ReportError(code,
        "multicast options (adapter \"" + m_info.NetworkAdapter
            + "\"): " + std::generic_category().message(code));
    return false;
}

// Joins and sends on the adapter's interface; from its address when it is one.
int TZARNUdpConnection::UseAdapter()
{
    // With no adapter configured, the system's default interface is used.
    if (m_info.NetworkAdapter.empty())
        return 0;
    // Looked up even when the adapter is an address, so that later joins and leaves use it
    // whenever it is valid.
    m_interface = FindInterface(m_info.NetworkAdapter);
    const QHostAddress source = ParseAddress(m_info.NetworkAdapter);
    // An adapter given as an address chooses the source of outgoing group datagrams. Its code is
    // returned and the interface is not set.
    if (!source.isNull())
        return SetMulticastSource(*m_socket, source);
    if (!m_interface.isValid())
        return ENODEV;
    m_socket->setMulticastInterface(m_interface);
    return 0;
}

void TZARNUdpConnection::DoClose()
{
    if (!m_socket)
        return;
    // The notifier goes first, then m_io, so that no ReadPending can run on a freed m_io. Groups
    // are left while the socket is still open.
    m_notifier->setEnabled(false);
    m_notifier.reset();
    m_io.reset();
    for (const auto& group : m_groups)
        m_socket->leaveMulticastGroup(ParseAddress(group), m_interface);
    m_groups.clear();
    m_socket->close();
    m_socket.reset();
}

void TZARNUdpConnection::ConnectPeer(const std::string& Address)
{
    // Only multicast connections join groups. An address that was already joined is skipped, so
    // calling this twice does nothing.
    if (!EnsureOpen() || !IsMulticast() || m_groups.count(Address))
        return;
    const QHostAddress group = ParseAddress(Address);
    if (group.isNull()) {
        // Code 0 means no platform error, only the text.
        ReportError(0, "cannot join " + Address + ": not a multicast group");
        return;
    }
    // A peer's own address: its datagrams to the groups reach this socket without a join.
    if (!group.isMulticast())
        return;
    const QSignalBlocker quiet(m_socket.get());
    errno = 0;
    const bool joined = m_interface.isValid() ? m_socket->joinMulticastGroup(group, m_interface)
                                              : m_socket->joinMulticastGroup(group);
    if (!joined) {
        const int code = PlatformErrorCode(m_socket->error(), ConsumeErrno());
        ReportError(code, "join " + Address + ": " + m_socket->errorString().toStdString());
        return;
    }
    // Recorded only after a successful join, so a failed group can be tried again.
    m_groups.insert(Address);
}

// Has no effect for UDP: groups are left only through LeaveGroup or DoClose.
void TZARNUdpConnection::DisconnectPeer(const std::string&, int)
{
}

void TZARNUdpConnection::LeaveGroup(const std::string& Group)
{
    if (!IsMulticast()) {
        TZARNConnection::LeaveGroup(Group);
        return;
    }
    // A group that was never joined, or a closed socket, does nothing. The group is removed from
    // the set before leaving, so it is forgotten even if the leave fails.
    if (!m_socket || m_groups.erase(Group) == 0)
        return;
    const QSignalBlocker quiet(m_socket.get());
    errno = 0;
    const bool left = m_interface.isValid()
        ? m_socket->leaveMulticastGroup(ParseAddress(Group), m_interface)
        : m_socket->leaveMulticastGroup(ParseAddress(Group));
    if (!left) {
        const int code = PlatformErrorCode(m_socket->error(), ConsumeErrno());
        ReportError(code, "leave " + Group + ": " + m_socket->errorString().toStdString());
    }
}

void TZARNUdpConnection::Send(const std::string& Host, int Port, const std::string& Datagram)
{
    if (!EnsureOpen())
        return;
    in_addr to {};
    // A host that does not parse as IPv4, or a port outside 1..65535, is reported with code 0 and
    // nothing is sent.
    if (!Destination(Host, to) || Port <= 0 || Port > 65535) {
        ReportError(
            0, "cannot send to " + Host + ":" + std::to_string(Port) + ": not an IPv4 address");
        return;
    }
    if (WriteDatagram(Datagram, IPv4Endpoint(to, Port)))
        m_sink.DataOut(ID(), -1, Datagram, Host, Port);
}

bool TZARNUdpConnection::WriteDatagram(const std::string& Datagram, const sockaddr_in& To)
{
    // Returns 0 on success or an errno value.
    const int code = m_io->Send(Datagram, To);
    if (code == 0)
        return true;
    ReportError(code,
        "send to " + IPv4Text(To.sin_addr) + ":" + std::to_string(ntohs(To.sin_port)) + ": "
            + std::generic_category().message(code));
    return false;
}

// One batch a wake-up: the notifier fires again while datagrams wait.
void TZARNUdpConnection::ReadPending()
{
    // Returns the number of datagrams read, or a negative errno value.
    const int count = m_io->Receive();
    if (count < 0) {
        ReportError(-count, "receive: " + std::generic_category().message(-count));
        return;
    }
    for (int i = 0; i < count; ++i)
        Receive(i);
}

// The message first, its acknowledgement after: the peer repeats on its own
// clock whatever comes back, so only the receiver's latency depends on the
// order.
void TZARNUdpConnection::Receive(int Index)
{
    const sockaddr_in sender = m_io->Sender(Index);
    // The datagram and the sender text are copied into the task, which runs later on the event
    // queue. The weak pointer lets the task do nothing if the connection was destroyed in the
    // meantime.
    Post([weak = weak_from_this(), this, message = std::string(m_io->Datagram(Index)),
             address = SenderText(sender.sin_addr), sender] {
        const auto self = weak.lock();
        if (!self)
            return;
        const int port = ntohs(sender.sin_port);
        m_sink.DataIn(ID(), -1, message, address, port);
        if (Closed() || IsMulticast())
            return;
        // Empty for acknowledgements, control messages and unreadable headers, so these get no
        // reply. The acknowledgement goes back to the sender's own address and port.
        const std::string ack = ZARNWire::Acknowledgement(message);
        if (!ack.empty() && WriteDatagram(ack, sender))
            m_sink.DataOut(ID(), -1, ack, address, port);
    });
}

const std::string& TZARNUdpConnection::SenderText(const in_addr& Sender)
{
    // The empty check makes the first call fill the cache even when the sender equals the
    // zero-initialized m_lastSender. The returned reference stays valid only until the next call,
    // so callers copy it.
    if (Sender.s_addr != m_lastSender.s_addr || m_lastSenderText.empty()) {
        m_lastSender = Sender;
        m_lastSenderText = IPv4Text(Sender);
    }
    return m_lastSenderText;
}

bool TZARNUdpConnection::Destination(const std::string& Host, in_addr& Address)
{
    // Failed parses are cached too, so a repeated bad host is rejected without parsing it again.
    // toIPv4Address gives host byte order, and htonl converts it for sockaddr_in.
    if (Host != m_lastHost) {
        m_lastHost = Host;
        bool isV4 = false;
        const quint32 v4 = ParseAddress(Host).toIPv4Address(&isV4);
        m_lastDestinationValid = isV4;
        m_lastDestination.s_addr = htonl(v4);
    }
    Address = m_lastDestination;
    return m_lastDestinationValid;
}

std::string TZARNUdpConnection::LocalText() const
{
    // Before opening, shows the configured adapter, or "*" when there is none, and the configured
    // port.
    if (!m_socket)
        return (m_info.NetworkAdapter.empty() ? "*" : m_info.NetworkAdapter) + ":"
            + std::to_string(m_info.LocalPort);
    return AddressText(m_socket->localAddress()) + ":" + std::to_string(m_socket->localPort());
}

std::string TZARNUdpConnection::DetailLines() const
{
    std::string lines;
    // One line per joined group, each ending in CRLF.
    for (const auto& group : m_groups)
        lines += "  group " + group + "\r\n";
    return lines;
}
