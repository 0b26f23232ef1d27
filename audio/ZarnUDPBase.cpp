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
    return std::equal(
        Host.begin(), Host.end(), localhost.begin(), localhost.end(), [](char Left, char Right) {
            return std::toupper(static_cast<unsigned char>(Left)) == Right;
        });
}

std::uint32_t ResolveAddress(const std::string& Host)
{
    if (IsLocalhost(Host))
        return 0x7F000001;
    std::uint32_t address = 0;
    if (udpsocket::ParseDottedAddress(Host, address))
        return address;
    if (const int code = udpsocket::ResolveHost(Host, address))
        throw EZarnSocketError(code);
    return address;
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

void TZarnUDPBase::SendDatagram(const std::string& Host, int Port, std::string_view Data)
{
    const std::uint32_t address = ResolveAddress(Host);
    Open();
    CurrentBinding()->SendTo(address, Port, Data);
}
