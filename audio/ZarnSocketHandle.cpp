/*
 * Wraps one UDP socket of a binding over the udpsocket layer. AllocateHandle creates the socket,
 * and Bind attaches it to the configured address and port, then writes the endpoint actually bound
 * back into the settings. SendTo, ReceiveFrom and SetBroadcastFlag work on that socket afterwards.
 * Nonzero codes from the layer become EZarnSocketError through Check, except where a more specific
 * exception is raised. CloseHandle clears the member before closing, and the destructor calls it,
 * so one socket is closed once.
 */
#include "ZarnSocketHandle.h"

#include "ZarnUDPExceptions.h"

namespace {

// Any nonzero code from the socket layer is raised with that code; zero passes through.
void Check(int Code)
{
    if (Code != 0)
        throw EZarnSocketError(Code);
}

std::uint16_t ValidPort(int Port)
{
    // Ports outside 0..65535 are reported as an unavailable address instead of being truncated;
    // for example 70000 raises rather than becoming 4464.
    if (Port < 0 || Port > 0xFFFF)
        throw EZarnSocketError(udpsocket::ErrorAddressNotAvailable);
    return static_cast<std::uint16_t>(Port);
}

} // namespace

TZarnSocketHandle::~TZarnSocketHandle()
{
    CloseHandle();
}

void TZarnSocketHandle::AssignSettings(const TZarnSocketHandle& Source)
{
    m_ip = Source.m_ip;
    m_port = Source.m_port;
    m_clientPortMin = Source.m_clientPortMin;
    m_clientPortMax = Source.m_clientPortMax;
}

void TZarnSocketHandle::SetPeer(const udpsocket::TEndpoint& Peer)
{
    m_peerIP = udpsocket::DottedAddress(Peer.Address);
    m_peerPort = Peer.Port;
}

void TZarnSocketHandle::AllocateHandle()
{
    CloseHandle();
    udpsocket::TSocketHandle socket = udpsocket::InvalidSocket;
    if (udpsocket::CreateDatagramSocket(socket) != 0)
        throw EZarnInvalidSocket();
    m_socket = socket;
}

void TZarnSocketHandle::Bind()
{
    udpsocket::TEndpoint local;
    // An empty IP skips parsing and keeps local.Address as constructed; only nonempty text must
    // parse as a dotted address.
    if (!m_ip.empty() && !udpsocket::ParseDottedAddress(m_ip, local.Address))
        throw EZarnSocketError(udpsocket::ErrorAddressNotAvailable);
    bool bound = false;
    // The range is scanned only when no fixed port is set and min is positive and not above max.
    // For example, min 5000 and max 5002 tries 5000, then 5001 if 5000 is in use, and stops at the
    // first success. Otherwise m_port is bound directly.
    if (m_port == 0 && m_clientPortMin > 0 && m_clientPortMin <= m_clientPortMax) {
        for (int port = m_clientPortMin; !bound && port <= m_clientPortMax; ++port) {
            local.Port = ValidPort(port);
            bound = TryBind(local);
        }
    } else {
        local.Port = ValidPort(m_port);
        bound = TryBind(local);
    }
    if (!bound)
        throw EZarnCouldNotBindSocket();
    // Reading the bound endpoint back turns port 0 or an empty IP into the concrete values the
    // system chose.
    Check(udpsocket::BoundEndpoint(m_socket, local));
    m_ip = udpsocket::DottedAddress(local.Address);
    m_port = local.Port;
}

// False when the address and port are in use; other failures raise.
bool TZarnSocketHandle::TryBind(const udpsocket::TEndpoint& Local)
{
    const int code = udpsocket::Bind(m_socket, Local);
    if (code == udpsocket::ErrorAddressInUse)
        return false;
    Check(code);
    return true;
}

void TZarnSocketHandle::SetBroadcastFlag(bool Enabled)
{
    Check(udpsocket::SetBroadcast(m_socket, Enabled));
}

void TZarnSocketHandle::SendTo(std::uint32_t Address, int Port, std::string_view Data)
{
    const udpsocket::TEndpoint remote { Address, ValidPort(Port) };
    std::size_t sent = 0;
    const int code = udpsocket::SendTo(m_socket, Data, remote, sent);
    if (code == udpsocket::ErrorMessageTooLong)
        throw EZarnPackageSizeTooBig();
    Check(code);
    if (sent < Data.size())
        throw EZarnNotAllBytesSent();
}

std::size_t TZarnSocketHandle::ReceiveFrom(
    char* Buffer, std::size_t Size, udpsocket::TEndpoint& Source)
{
    std::size_t length = 0;
    Check(udpsocket::ReceiveFrom(m_socket, Buffer, Size, length, Source));
    return length;
}

void TZarnSocketHandle::CloseHandle()
{
    if (!HandleAllocated())
        return;
    // The member is invalidated before shutdown and close, so a repeated call or the destructor
    // finds no handle and returns.
    const udpsocket::TSocketHandle socket = m_socket;
    m_socket = udpsocket::InvalidSocket;
    udpsocket::ShutdownSend(socket);
    udpsocket::Close(socket);
}
