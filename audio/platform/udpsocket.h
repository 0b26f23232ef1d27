#pragma once

// Thin layer over the platform's IPv4 datagram sockets. Every call that can
// fail returns 0 or the failure as a Windows Sockets error number, whatever
// the platform reports natively; nothing here throws.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace udpsocket {

using TSocketHandle = std::intptr_t;
constexpr TSocketHandle InvalidSocket = -1;

// Address and port in host byte order.
struct TEndpoint {
    std::uint32_t Address = 0;
    std::uint16_t Port = 0;
};

// Lets another thread end a WaitReadable early.
struct TWakeup {
    TSocketHandle ReadEnd = InvalidSocket;
    TSocketHandle WriteEnd = InvalidSocket;
};

constexpr int ErrorMessageTooLong = 10040;
constexpr int ErrorAddressInUse = 10048;
constexpr int ErrorAddressNotAvailable = 10049;

int CreateDatagramSocket(TSocketHandle& Socket);
int Bind(TSocketHandle Socket, const TEndpoint& Local);
int BoundEndpoint(TSocketHandle Socket, TEndpoint& Local);
int SetBroadcast(TSocketHandle Socket, bool Enabled);
int SendTo(TSocketHandle Socket, std::string_view Data, const TEndpoint& Remote, std::size_t& Sent);
// Takes one datagram without blocking. Length is the datagram's real length;
// when it exceeds Size only the first Size bytes were stored.
int ReceiveFrom(
    TSocketHandle Socket, char* Buffer, std::size_t Size, std::size_t& Length, TEndpoint& Source);
// Fills Readable with the sockets that have a datagram or a pending error, in
// the order given. A time-out, a signalled Wakeup or an interrupted wait
// leave it empty and return 0.
int WaitReadable(std::span<const TSocketHandle> Sockets, const TWakeup& Wakeup, int TimeoutMs,
    std::vector<TSocketHandle>& Readable);
void ShutdownSend(TSocketHandle Socket);
void Close(TSocketHandle Socket);

int CreateWakeup(TWakeup& Wakeup);
void SignalWakeup(const TWakeup& Wakeup);
void CloseWakeup(TWakeup& Wakeup);

// First IPv4 address of a host name; failures are 11001 (host not found),
// 11002 (try again), 11003 (no recovery) or 11004 (no data).
int ResolveHost(const std::string& Name, std::uint32_t& Address);
bool ParseDottedAddress(const std::string& Text, std::uint32_t& Address);
std::string DottedAddress(std::uint32_t Address);

// The Windows Sockets number of an errno value; one without keeps its own value.
int ErrorCodeOf(int NativeError);
// The description of a Windows Sockets error number; empty when unknown.
std::string_view ErrorDescription(int Code);

} // namespace udpsocket
