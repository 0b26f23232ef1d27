/*
 * Helpers between Qt sockets and the engine's texts and codes. They map Qt socket errors to
 * errno-style codes, print addresses IPv4-first, and resolve an adapter text to an interface. They
 * also set multicast options on a Qt socket's descriptor and delete Qt objects later, letting a
 * closing socket finish sending first.
 */
#include "zarnsocketsupport.h"

#include <QTimer>

#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Windows Sockets' code for a failed host-name lookup, used on every platform.
constexpr int HostNotFoundCode = 11001;
// How long a socket closed with unsent data may take to hand it over.
constexpr int ClosingGraceMs = 5000;

} // namespace

// Each classified Qt error maps to a fixed errno value; unlisted ones, such as UnknownSocketError,
// fall back to SystemError and then to EIO.
int PlatformErrorCode(QAbstractSocket::SocketError Error, int SystemError)
{
    switch (Error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
        return ECONNRESET;
    case QAbstractSocket::HostNotFoundError:
        return HostNotFoundCode;
    case QAbstractSocket::SocketAccessError:
        return EACCES;
    case QAbstractSocket::SocketResourceError:
        return EMFILE;
    case QAbstractSocket::SocketTimeoutError:
        return ETIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError:
        return EMSGSIZE;
    case QAbstractSocket::NetworkError:
        return EHOSTUNREACH;
    case QAbstractSocket::AddressInUseError:
        return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return EOPNOTSUPP;
    case QAbstractSocket::UnfinishedSocketOperationError:
        return EALREADY;
    case QAbstractSocket::TemporaryError:
        return EAGAIN;
    default:
        return SystemError != 0 ? SystemError : EIO;
    }
}

std::string AddressText(const QHostAddress& Address)
{
    bool isV4 = false;
    const quint32 v4 = Address.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : Address).toString().toStdString();
}

QHostAddress ParseAddress(const std::string& Text)
{
    QHostAddress address;
    // An empty text is not parsed, so the result stays null.
    if (!Text.empty())
        address.setAddress(QString::fromStdString(Text));
    return address;
}

QNetworkInterface FindInterface(const std::string& Adapter)
{
    if (Adapter.empty())
        return {};
    const QHostAddress address = ParseAddress(Adapter);
    // A text that is not an IP literal is taken as an interface name; interfaceFromName returns an
    // invalid interface when none matches.
    if (address.isNull())
        return QNetworkInterface::interfaceFromName(QString::fromStdString(Adapter));
    const auto interfaces = QNetworkInterface::allInterfaces();
    // An exact address on any interface wins over a subnet match, so this loop covers all
    // interfaces before the subnet loop starts.
    for (const auto& candidate : interfaces)
        for (const auto& entry : candidate.addressEntries())
            if (entry.ip() == address)
                return candidate;
    for (const auto& candidate : interfaces)
        for (const auto& entry : candidate.addressEntries())
            if (entry.prefixLength() > 0 && address.isInSubnet(entry.ip(), entry.prefixLength()))
                return candidate;
    return {};
}

int SetMulticastSource(QAbstractSocket& Socket, const QHostAddress& Source)
{
    bool isV4 = false;
    const quint32 v4 = Source.toIPv4Address(&isV4);
    if (!isV4)
        return EAFNOSUPPORT;
    in_addr source {};
    // toIPv4Address gives host byte order; IP_MULTICAST_IF takes the address in network order.
    source.s_addr = htonl(v4);
    const auto descriptor = static_cast<int>(Socket.socketDescriptor());
    if (setsockopt(descriptor, IPPROTO_IP, IP_MULTICAST_IF, &source, sizeof source) != 0)
        return errno;
    return 0;
}

int ReceiveOwnGroupsOnly(QAbstractSocket& Socket)
{
#ifdef IP_MULTICAST_ALL
    const int off = 0;
    const auto descriptor = static_cast<int>(Socket.socketDescriptor());
    if (setsockopt(descriptor, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0)
        return errno;
#else
    Q_UNUSED(Socket);
#endif
    return 0;
}

void TDeferredDelete::operator()(QObject* Object) const
{
    // Every signal connection from the object is cut first, so no handler reaches this library's
    // objects after release.
    QObject::disconnect(Object, nullptr, nullptr, nullptr);
    auto* socket = qobject_cast<QAbstractSocket*>(Object);
    // A socket in ClosingState still holds unsent data; it is deleted when it disconnects or after
    // ClosingGraceMs, whichever comes first.
    if (socket && socket->state() == QAbstractSocket::ClosingState) {
        // Let Qt hand over what it still buffers before the socket goes.
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(ClosingGraceMs, socket, &QObject::deleteLater);
        return;
    }
    Object->deleteLater();
}
