#pragma once

// A Volm3 message on its way in or out, and its field list.

#include "commengine.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// Framing bytes of the message text.
namespace zarn {
inline constexpr char SOH = '\x01';
inline constexpr char STX = '\x02';
inline constexpr char ETX = '\x03';
inline constexpr char ACK = '\x06';
inline constexpr char ESC = '\x1B';
inline constexpr char ScrambleMask = '\x1E';
inline constexpr char FieldSeparator = ';';
} // namespace zarn

// A field: received fields are always texts; fields built for sending are
// texts or integers (written in decimal).
using TVariant = std::variant<std::string, std::int64_t>;
using TVariantArray = std::vector<TVariant>;

struct TZARNRouteInformation {
    int ConnectionID = 0;
    TZARNConnectionType ConnectionType = TZARNConnectionType::None;
    int ClientNumber = 0;
    int Serial = 0;
    int RepeatCount = 0;
    std::string NetworkID;
    std::string Trigger;
    std::string RemoteHost;
    int RemotePort = 0;
    bool Reliable = false;
    bool Scrambled = false;
    int RepeatInterval = 0;
    bool Acknowledge = false;
    bool Valid = false;
};

struct TZARNMessage {
    TZARNRouteInformation RouteInformation;
    std::string Trigger;
    TVariantArray Data;
    // Monotonic milliseconds at which a queued reliable message is due again.
    std::uint64_t NextSendTick = 0;
};
