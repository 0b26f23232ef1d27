#pragma once

// What the library reads in the messages it carries: the acknowledgement of
// a unicast message and the peer names of the handshake.

#include "zarnmessage.h"

#include <string>
#include <string_view>

namespace ZARNWire {

using zarn::ACK;
using zarn::ETX;
using zarn::SOH;
using zarn::STX;

// The acknowledgement of a received unicast datagram: ACK, SOH, trigger, STX,
// Serial D RepeatCount D, ETX, checksum, with the delimiter D the sender used.
// Empty for a datagram that is no ordinary message (an acknowledgement, a
// control message, or one without a readable header).
std::string Acknowledgement(std::string_view Datagram);

enum class TControl {
    None,
    Greeting, // "_UCI": names the sender
    Answer, // "_UCC": names the sender in its third field
    Farewell, // "_UCO"
};

struct TControlNote {
    TControl Kind = TControl::None;
    std::string PeerName; // empty when the message names nobody
};

// The handshake note of a received message. A greeting names its sender as
// the message engine does: the field, "_" and the sender's port.
TControlNote ReadControl(std::string_view Message, int SourcePort);

} // namespace ZARNWire
