/*
 * Implements the header's calls on POSIX sockets, poll and a pipe. Each failure turns errno into a
 * Windows Sockets number through ErrnoCodes, and endpoints pass between host order and sockaddr_in
 * through ToSockaddr and FromSockaddr. WaitReadable polls the given sockets together with the read
 * end of a TWakeup pipe, so another thread's SignalWakeup cuts the wait short. Handles are
 * descriptors held in a TSocketHandle, which Descriptor narrows back for each call. getaddrinfo
 * failures map to their own numbers in ResolveHost, and ErrorDescription gives text for the mapped
 * numbers.
 */
#include "udpsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace udpsocket {

namespace {

// Windows Sockets numbers of the errno values; the first match counts, as
// some names share a value on some platforms.
constexpr std::pair<int, int> ErrnoCodes[] = {
    { EINTR, 10004 },
    { EBADF, 10009 },
    { EACCES, 10013 },
    { EPERM, 10013 },
    { EFAULT, 10014 },
    { EINVAL, 10022 },
    { EMFILE, 10024 },
    { ENFILE, 10024 },
    { EWOULDBLOCK, 10035 },
    { EAGAIN, 10035 },
    { EINPROGRESS, 10036 },
    { EALREADY, 10037 },
    { ENOTSOCK, 10038 },
    { EDESTADDRREQ, 10039 },
    { EMSGSIZE, 10040 },
    { EPROTOTYPE, 10041 },
    { ENOPROTOOPT, 10042 },
    { EPROTONOSUPPORT, 10043 },
    { ESOCKTNOSUPPORT, 10044 },
    { EOPNOTSUPP, 10045 },
    { EPFNOSUPPORT, 10046 },
    { EAFNOSUPPORT, 10047 },
    { EADDRINUSE, 10048 },
    { EADDRNOTAVAIL, 10049 },
    { ENETDOWN, 10050 },
    { ENETUNREACH, 10051 },
    { ENETRESET, 10052 },
    { ECONNABORTED, 10053 },
    { ECONNRESET, 10054 },
    { ENOBUFS, 10055 },
    { ENOMEM, 10055 },
    { EISCONN, 10056 },
    { ENOTCONN, 10057 },
    { ESHUTDOWN, 10058 },
    { ETOOMANYREFS, 10059 },
    { ETIMEDOUT, 10060 },
    { ECONNREFUSED, 10061 },
    { ELOOP, 10062 },
    { ENAMETOOLONG, 10063 },
    { EHOSTDOWN, 10064 },
    { EHOSTUNREACH, 10065 },
    { ENOTEMPTY, 10066 },
};

// ErrorDescription searches this table linearly. A number not listed here yields an empty view,
// including an errno that ErrorCodeOf passed through unchanged.
constexpr std::pair<int, std::string_view> Descriptions[] = {
    { 10004, "Interrupted system call." },
    { 10009, "Bad file number." },
    { 10013, "Access denied." },
    { 10014, "Bad address." },
    { 10022, "Invalid argument." },
    { 10024, "Too many open files." },
    { 10035, "Operation would block. " },
    { 10036, "Operation now in progress." },
    { 10037, "Operation already in progress." },
    { 10038, "Socket operation on non-socket." },
    { 10039, "Destination address required." },
    { 10040, "Message too long." },
    { 10041, "Protocol wrong type for socket." },
    { 10042, "Bad protocol option." },
    { 10043, "Protocol not supported." },
    { 10044, "Socket type not supported." },
    { 10045, "Operation not supported on socket." },
    { 10046, "Protocol family not supported." },
    { 10047, "Address family not supported by protocol family." },
    { 10048, "Address already in use." },
    { 10049, "Cannot assign requested address." },
    { 10050, "Network is down." },
    { 10051, "Network is unreachable." },
    { 10052, "Net dropped connection or reset." },
    { 10053, "Software caused connection abort." },
    { 10054, "Connection reset by peer." },
    { 10055, "No buffer space available." },
    { 10056, "Socket is already connected." },
    { 10057, "Socket is not connected." },
    { 10058, "Cannot send or receive after socket is closed." },
    { 10059, "Too many references, cannot splice." },
    { 10060, "Connection timed out." },
    { 10061, "Connection refused." },
    { 10062, "Too many levels of symbolic links." },
    { 10063, "File name too long." },
    { 10064, "Host is down." },
    { 10065, "No route to host." },
    { 10066, "Directory not empty" },
};

int LastError()
{
    // This must run straight after the failing call, before anything else can change errno.
    return ErrorCodeOf(errno);
}

int Result(int ReturnValue)
{
    // A negative return value becomes the translated errno, and any other value becomes 0.
    return ReturnValue < 0 ? LastError() : 0;
}

int Descriptor(TSocketHandle Socket)
{
    return static_cast<int>(Socket);
}

sockaddr_in ToSockaddr(const TEndpoint& Endpoint)
{
    // TEndpoint holds host byte order while sockaddr_in wants network order, so this swaps with
    // htonl and htons, and FromSockaddr swaps back.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(Endpoint.Address);
    address.sin_port = htons(Endpoint.Port);
    return address;
}

TEndpoint FromSockaddr(const sockaddr_in& Address)
{
    return { ntohl(Address.sin_addr.s_addr), ntohs(Address.sin_port) };
}

} // namespace

int CreateDatagramSocket(TSocketHandle& Socket)
{
    // SOCK_CLOEXEC keeps the descriptor out of programs started with exec. On failure Socket holds
    // -1, which equals InvalidSocket.
    Socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return Result(static_cast<int>(Socket));
}

int Bind(TSocketHandle Socket, const TEndpoint& Local)
{
    const sockaddr_in address = ToSockaddr(Local);
    return Result(
        ::bind(Descriptor(Socket), reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

int BoundEndpoint(TSocketHandle Socket, TEndpoint& Local)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    const int result
        = ::getsockname(Descriptor(Socket), reinterpret_cast<sockaddr*>(&address), &length);
    // Local is assigned even when getsockname fails, and it then holds the zeroed address and
    // port.
    Local = FromSockaddr(address);
    return Result(result);
}

int SetBroadcast(TSocketHandle Socket, bool Enabled)
{
    const int value = Enabled ? 1 : 0;
    return Result(::setsockopt(Descriptor(Socket), SOL_SOCKET, SO_BROADCAST, &value, sizeof value));
}

int SendTo(TSocketHandle Socket, std::string_view Data, const TEndpoint& Remote, std::size_t& Sent)
{
    const sockaddr_in address = ToSockaddr(Remote);
    const ssize_t result = ::sendto(Descriptor(Socket), Data.data(), Data.size(), 0,
        reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Sent is 0 on failure.
    Sent = result < 0 ? 0 : static_cast<std::size_t>(result);
    return result < 0 ? LastError() : 0;
}

int ReceiveFrom(
    TSocketHandle Socket, char* Buffer, std::size_t Size, std::size_t& Length, TEndpoint& Source)
{
    sockaddr_in address {};
    socklen_t addressLength = sizeof address;
    // MSG_TRUNC makes the call return the datagram's real length.
    const ssize_t result = ::recvfrom(Descriptor(Socket), Buffer, Size, MSG_TRUNC | MSG_DONTWAIT,
        reinterpret_cast<sockaddr*>(&address), &addressLength);
    // With MSG_TRUNC, Length can exceed Size, so only the first min(Length, Size) bytes of Buffer
    // are meaningful.
    Length = result < 0 ? 0 : static_cast<std::size_t>(result);
    // Source is assigned even on failure, and it then holds zeros.
    Source = FromSockaddr(address);
    return result < 0 ? LastError() : 0;
}

int WaitReadable(std::span<const TSocketHandle> Sockets, const TWakeup& Wakeup, int TimeoutMs,
    std::vector<TSocketHandle>& Readable)
{
    Readable.clear();
    // Kept between calls, so that a waiting thread allocates nothing once it has grown.
    thread_local std::vector<pollfd> waits;
    // The wakeup entry goes last, so waits[i] lines up with Sockets[i] in the loop below.
    waits.clear();
    for (const TSocketHandle socket : Sockets)
        waits.push_back({ Descriptor(socket), POLLIN, 0 });
    waits.push_back({ Descriptor(Wakeup.ReadEnd), POLLIN, 0 });
    // A negative TimeoutMs makes poll wait until a socket or the wakeup becomes readable.
    const int ready = ::poll(waits.data(), waits.size(), TimeoutMs);
    if (ready < 0)
        return errno == EINTR ? 0 : LastError();
    for (std::size_t i = 0; i < Sockets.size(); ++i) {
        // POLLNVAL marks an entry that is not an open descriptor. It is reported as 10038, the
        // number ErrnoCodes gives ENOTSOCK, and Readable may already hold earlier sockets.
        if (waits[i].revents & POLLNVAL)
            return 10038;
        // POLLERR counts as readable, so a pending socket error surfaces through the caller's next
        // ReceiveFrom.
        if (waits[i].revents & (POLLIN | POLLERR))
            Readable.push_back(Sockets[i]);
    }
    return 0;
}

void ShutdownSend(TSocketHandle Socket)
{
    ::shutdown(Descriptor(Socket), SHUT_WR);
}

void Close(TSocketHandle Socket)
{
    ::close(Descriptor(Socket));
}

int CreateWakeup(TWakeup& Wakeup)
{
    int ends[2];
    // Both ends are non-blocking, so SignalWakeup cannot stall on a full pipe.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) < 0)
        return LastError();
    Wakeup.ReadEnd = ends[0];
    Wakeup.WriteEnd = ends[1];
    return 0;
}

void SignalWakeup(const TWakeup& Wakeup)
{
    const char signal = 1;
    // A failed write, such as one into a full pipe, is ignored, because a full pipe already leaves
    // the read end readable for WaitReadable.
    [[maybe_unused]] const ssize_t written = ::write(Descriptor(Wakeup.WriteEnd), &signal, 1);
}

void CloseWakeup(TWakeup& Wakeup)
{
    // Each end is closed at most once and then reset. Calling this twice, or on a TWakeup never
    // created, closes nothing.
    for (TSocketHandle* end : { &Wakeup.ReadEnd, &Wakeup.WriteEnd }) {
        if (*end != InvalidSocket)
            ::close(Descriptor(*end));
        *end = InvalidSocket;
    }
}

int ResolveHost(const std::string& Name, std::uint32_t& Address)
{
    addrinfo hints {};
    // With only IPv4 requested, the first result's ai_addr can be read as a sockaddr_in.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(Name.c_str(), nullptr, &hints, &found);
    switch (result) {
    case 0:
        // Only the first address is used. The list exists only on success, which is why it is
        // freed in this branch alone.
        Address = FromSockaddr(*reinterpret_cast<const sockaddr_in*>(found->ai_addr)).Address;
        ::freeaddrinfo(found);
        return 0;
    case EAI_NONAME:
        return 11001;
    case EAI_AGAIN:
        return 11002;
#ifdef EAI_NODATA
    // EAI_NODATA and EAI_ADDRFAMILY are not defined on every platform, so they sit behind guards.
    // Any other failure falls to the default.
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return 11004;
    default:
        return 11003;
    }
}

bool ParseDottedAddress(const std::string& Text, std::uint32_t& Address)
{
    in_addr parsed {};
    if (::inet_pton(AF_INET, Text.c_str(), &parsed) != 1)
        return false;
    Address = ntohl(parsed.s_addr);
    return true;
}

std::string DottedAddress(std::uint32_t Address)
{
    const in_addr address { htonl(Address) };
    // The buffer starts zeroed, so the result is empty if inet_ntop fails.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

int ErrorCodeOf(int NativeError)
{
    // The first match wins, so when two errno names share a value the earlier entry decides.
    // Unknown values come back unchanged.
    for (const auto& [native, code] : ErrnoCodes) {
        if (native == NativeError)
            return code;
    }
    return NativeError;
}

std::string_view ErrorDescription(int Code)
{
    for (const auto& [code, text] : Descriptions) {
        if (code == Code)
            return text;
    }
    return {};
}

} // namespace udpsocket
