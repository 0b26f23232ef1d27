// Any bytes as a received datagram: the first byte picks the connection
// type and the delimiter, the rest is the datagram.

#include "zarncodec.h"
#include "zarnutil.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    const auto type = static_cast<TZARNConnectionType>(Data[0] % 4 + 1);
    const char delimiter = (Data[0] & 0x80) ? '|' : ';';
    const std::string datagram(reinterpret_cast<const char*>(Data + 1), Size - 1);

    TZARNMessage msg;
    ParseDatagram(datagram, type, delimiter, msg);
    if (msg.RouteInformation.Valid) {
        std::size_t total = 0;
        for (const TVariant& field : msg.Data) {
            total += FieldToString(field).size();
            FieldToInteger(field);
            FieldToBoolean(field);
        }
        if (total > datagram.size())
            __builtin_trap();
        // What parses must compose again.
        msg.RouteInformation.ConnectionType = type;
        ComposeDatagram(msg, delimiter);
    }
    TVariantArray fields = SplitFields(datagram);
    PadFields(fields, static_cast<int>(Data[0]));
    MaskFields(datagram, type, delimiter, { 0, 2 });
    return 0;
}
