#pragma once

// The audio gateway's datagrams and the stream's default formats. The first byte
// of a datagram is its kind; the rest is GSM audio (audio) or the cluster
// identifier without terminator (connect, disconnect).

#include "deWaveFormat.h"

#include <string>
#include <string_view>

namespace udpaudiowire {

inline constexpr char Audio = 0x01;
// Registers with the gateway and, repeated, keeps the registration open.
inline constexpr char Connect = 0x02;
inline constexpr char Disconnect = 0x03;

// GSM 6.10 in 65-byte blocks of 320 samples, 8000 Hz mono.
TdeWaveFormat TransferFormat();
// 16-bit PCM, 8000 Hz mono.
TdeWaveFormat PlayFormat();

std::string Datagram(char Kind, std::string_view Payload);

} // namespace udpaudiowire
