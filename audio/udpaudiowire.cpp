/*
 * Supplies the stream's transfer and play formats, and builds each datagram as the kind byte
 * followed by the payload.
 */
#include "udpaudiowire.h"

#include "mmsystem.h"

namespace udpaudiowire {

TdeWaveFormat TransferFormat()
{
    return GsmWaveFormat();
}

TdeWaveFormat PlayFormat()
{
    return PcmWaveFormat(1, 8000, 16);
}

std::string Datagram(char Kind, std::string_view Payload)
{
    std::string datagram(1, Kind);
    datagram.append(Payload);
    return datagram;
}

} // namespace udpaudiowire
