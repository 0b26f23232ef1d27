/*
 * Turns host text into an address and sends one datagram through the derived class's current
 * binding, opening the component on demand. A one-entry cache keeps the last looked-up name and
 * its address, so repeated sends to the same name skip the lookup.
 */
#include "ZarnUDPBase.h"

#include "ZarnSocketHandle.h"
#include "ZarnUDPExceptions.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

bool IsLocalhost(std::string_view Host)
{
    constexpr std::string_view localhost = "LOCALHOST";
    // The four-iterator equal requires equal lengths, and only Host's characters are upper-cased,
    // so any letter case of localhost matches.
    return std::equal(
        Host.begin(), Host.end(), localhost.begin(), localhost.end(), [](char Left, char Right) {
            return std::toupper(static_cast<unsigned char>(Left)) == Right;
        });
}

} // namespace

void TZarnUDPBase::SetActive(bool Value)
{
    if (Value)
        Open();
    else
        Close();
}

void TZarnUDPBase::SetBroadcastEnabled(bool Value)
{
    m_broadcastEnabled = Value;
    if (Active())
        ApplyBroadcast();
}

int TZarnUDPBase::LookUpHost(const std::string& Name, std::uint32_t& Address) const
{
    return udpsocket::ResolveHost(Name, Address);
}

std::uint32_t TZarnUDPBase::Resolve(const std::string& Host)
{
    if (IsLocalhost(Host))
        return 0x7F000001;
    std::uint32_t address = 0;
    if (udpsocket::ParseDottedAddress(Host, address))
        return address;
    // Only real names reach the cache, since localhost and dotted addresses have already returned.
    if (!m_resolvedHost.empty() && Host == m_resolvedHost)
        return m_resolvedAddress;
    // A failed lookup raises and leaves the cached name and address unchanged.
    if (const int code = LookUpHost(Host, address))
        throw EZarnSocketError(code);
    m_resolvedHost = Host;
    m_resolvedAddress = address;
    return address;
}

void TZarnUDPBase::SendDatagram(const std::string& Host, int Port, std::string_view Data)
{
    const std::uint32_t address = Resolve(Host);
    Open();
    CurrentBinding()->SendTo(address, Port, Data);
}
