#include "zarnudpconnection.h"

#include "zarneventsink.h"
#include "zarnwire.h"

#include <QSignalBlocker>
#include <QVariant>

#include <cerrno>
#include <system_error>

namespace {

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
    m_info.RepeatInterval = IsMulticast() ? 0 : UnicastRepeatIntervalMs;
}

TZARNUdpConnection::~TZARNUdpConnection()
{
    Close();
}

bool TZARNUdpConnection::DoOpen()
{
    m_socket.reset(new QUdpSocket);
    m_buffer.resize(MaxDatagramSize);
    if (!Bind() || (IsMulticast() && !SetUpMulticast())) {
        m_socket.reset();
        return false;
    }
    QObject::connect(
        m_socket.get(), &QUdpSocket::readyRead, m_socket.get(), [this] { ReadPending(); });
    QObject::connect(m_socket.get(), &QUdpSocket::errorOccurred, m_socket.get(),
        [this](QAbstractSocket::SocketError Error) { OnSocketError(Error); });
    if (!m_info.RemoteHost.empty() && IsMulticast())
        ConnectPeer(m_info.RemoteHost);
    return true;
}

bool TZARNUdpConnection::Bind()
{
    QHostAddress local(QHostAddress::AnyIPv4);
    const QHostAddress adapter = ParseAddress(m_info.NetworkAdapter);
    // Group traffic only reaches a socket bound to any address.
    if (!IsMulticast() && !adapter.isNull())
        local = adapter;
    const auto mode = IsMulticast()
        ? QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint
        : QAbstractSocket::DontShareAddress;
    errno = 0;
    if (m_socket->bind(local, static_cast<quint16>(m_info.LocalPort), mode))
        return true;
    const int code = PlatformErrorCode(m_socket->error(), ConsumeErrno());
    ReportError(code,
        "bind " + AddressText(local) + ":" + std::to_string(m_info.LocalPort) + ": "
            + m_socket->errorString().toStdString());
    return false;
}

bool TZARNUdpConnection::SetUpMulticast()
{
    m_socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, QVariant(1));
    m_socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(1));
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
    if (m_info.NetworkAdapter.empty())
        return 0;
    m_interface = FindInterface(m_info.NetworkAdapter);
    const QHostAddress source = ParseAddress(m_info.NetworkAdapter);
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
    for (const auto& group : m_groups)
        m_socket->leaveMulticastGroup(ParseAddress(group), m_interface);
    m_groups.clear();
    m_socket->close();
    m_socket.reset();
}

void TZARNUdpConnection::ConnectPeer(const std::string& Address)
{
    if (!EnsureOpen() || !IsMulticast() || m_groups.count(Address))
        return;
    const QHostAddress group = ParseAddress(Address);
    if (group.isNull()) {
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
    m_groups.insert(Address);
}

void TZARNUdpConnection::DisconnectPeer(const std::string&, int)
{
}

void TZARNUdpConnection::LeaveGroup(const std::string& Group)
{
    if (!IsMulticast()) {
        TZARNConnection::LeaveGroup(Group);
        return;
    }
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
    const QHostAddress to = Destination(Host);
    if (to.isNull() || Port <= 0 || Port > 65535) {
        ReportError(0, "cannot send to " + Host + ":" + std::to_string(Port) + ": not an address");
        return;
    }
    if (WriteDatagram(Datagram, to, Port))
        m_sink.DataOut(ID(), -1, Datagram, Host, Port);
}

bool TZARNUdpConnection::WriteDatagram(
    const std::string& Datagram, const QHostAddress& To, int Port)
{
    const QSignalBlocker quiet(m_socket.get());
    errno = 0;
    const qint64 written = m_socket->writeDatagram(
        Datagram.data(), static_cast<qint64>(Datagram.size()), To, static_cast<quint16>(Port));
    if (written == static_cast<qint64>(Datagram.size()))
        return true;
    const int code = PlatformErrorCode(m_socket->error(), ConsumeErrno());
    ReportError(code,
        "send to " + AddressText(To) + ":" + std::to_string(Port) + ": "
            + m_socket->errorString().toStdString());
    return false;
}

void TZARNUdpConnection::ReadPending()
{
    const auto self = shared_from_this();
    QHostAddress sender;
    quint16 port = 0;
    while (!Closed()) {
        const qint64 size = ReadDatagram(sender, port);
        if (size < 0)
            return;
        const std::string message(m_buffer.data(), static_cast<std::size_t>(size));
        const std::string address = SenderText(sender);
        // The message first, its acknowledgement after: the peer repeats on
        // its own clock, so only the receiver's latency depends on the order.
        m_sink.DataIn(ID(), -1, message, address, port);
        if (Closed())
            return;
        if (!IsMulticast()) {
            const std::string ack = ZARNWire::Acknowledgement(message);
            if (!ack.empty() && WriteDatagram(ack, sender, port))
                m_sink.DataOut(ID(), -1, ack, address, port);
        }
    }
}

// One datagram, read without asking first whether there is one, so that each
// costs one system call; -1 when there is none. A real failure is reported.
qint64 TZARNUdpConnection::ReadDatagram(QHostAddress& Sender, quint16& Port)
{
    const QSignalBlocker quiet(m_socket.get());
    errno = 0;
    // Never truncated: the buffer holds the largest datagram there is.
    const qint64 size = m_socket->readDatagram(
        m_buffer.data(), static_cast<qint64>(m_buffer.size()), &Sender, &Port);
    if (size < 0 && m_socket->error() != QAbstractSocket::TemporaryError)
        ReportError(PlatformErrorCode(m_socket->error(), ConsumeErrno()),
            m_socket->errorString().toStdString());
    return size;
}

const std::string& TZARNUdpConnection::SenderText(const QHostAddress& Sender)
{
    if (Sender != m_lastSender) {
        m_lastSender = Sender;
        m_lastSenderText = AddressText(Sender);
    }
    return m_lastSenderText;
}

const QHostAddress& TZARNUdpConnection::Destination(const std::string& Host)
{
    if (Host != m_lastHost) {
        m_lastHost = Host;
        m_lastDestination = ParseAddress(Host);
    }
    return m_lastDestination;
}

void TZARNUdpConnection::OnSocketError(QAbstractSocket::SocketError Error)
{
    ReportError(PlatformErrorCode(Error), m_socket->errorString().toStdString());
}

std::string TZARNUdpConnection::LocalText() const
{
    if (!m_socket)
        return (m_info.NetworkAdapter.empty() ? "*" : m_info.NetworkAdapter) + ":"
            + std::to_string(m_info.LocalPort);
    return AddressText(m_socket->localAddress()) + ":" + std::to_string(m_socket->localPort());
}

std::string TZARNUdpConnection::DetailLines() const
{
    std::string lines;
    for (const auto& group : m_groups)
        lines += "  group " + group + "\r\n";
    return lines;
}
