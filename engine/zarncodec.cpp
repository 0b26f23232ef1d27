/*
 * Builds and reads the datagram text: SOH, trigger, STX, then header numbers and fields, each
 * followed by the delimiter, then ETX and a checksum byte computed from after STX through ETX. On
 * a Unicast route the header holds the client number, serial and repeat count; on other routes it
 * holds serial and repeat count. When reading, a trigger starting with '_' has no header. Field
 * text starting with ESC is treated as scrambled. An ACK mark makes a datagram an acknowledgement;
 * parsing and masking find it while passing over the checksum byte, whose value may equal ACK.
 */
#include "zarncodec.h"

#include "zarnutil.h"

#include <charconv>
#include <string_view>

namespace {

void AppendNumber(std::string& Out, std::int64_t Value)
{
    char buffer[24];
    // 24 bytes hold any 64-bit integer in decimal (at most 20 characters with the sign), so the
    // error code is not checked.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, Value);
    Out.append(buffer, end);
}

void AppendField(std::string& Out, const TVariant& Value)
{
    if (const auto* number = std::get_if<std::int64_t>(&Value))
        AppendNumber(Out, *number);
    else
        Out += std::get<std::string>(Value);
}

// Room for the fields text: an integer takes at most 20 digits.
std::size_t FieldsCapacity(const TVariantArray& Data)
{
    std::size_t size = 0;
    for (const TVariant& value : Data) {
        const auto* text = std::get_if<std::string>(&value);
        // One extra byte per field for its delimiter.
        size += (text ? text->size() : 20) + 1;
    }
    return size;
}

bool HasSerialHeader(TZARNConnectionType Type)
{
    return Type == TZARNConnectionType::Unicast || Type == TZARNConnectionType::TCPClient
        || Type == TZARNConnectionType::TCPServer;
}

// Position of the acknowledgement mark: the first ACK anywhere but in the
// checksum byte that follows the first ETX.
std::size_t FindAck(std::string_view Datagram)
{
    const std::size_t etx = Datagram.find(zarn::ETX);
    // Without an ETX, npos is excluded, and a found ACK never equals npos.
    const std::size_t checksum = etx == std::string_view::npos ? etx : etx + 1;
    for (std::size_t p = Datagram.find(zarn::ACK); p != std::string_view::npos;
         p = Datagram.find(zarn::ACK, p + 1))
        if (p != checksum)
            return p;
    return std::string_view::npos;
}

// Cuts the text before the first Delimiter off Body; the whole when there is none.
std::string_view TakeItem(std::string_view& Body, char Delimiter)
{
    const std::size_t p = Body.find(Delimiter);
    const std::string_view item = Body.substr(0, p);
    // With no delimiter left the rest becomes empty, so any later take yields an empty item.
    Body = p == std::string_view::npos ? std::string_view() : Body.substr(p + 1);
    return item;
}

int TakeNumber(std::string_view& Body, char Delimiter)
{
    std::int32_t value = 0;
    // When ParseDecimal fails, including on an empty item, the number reads as 0.
    return ParseDecimal(TakeItem(Body, Delimiter), value) ? value : 0;
}

int HeaderNumbers(std::string_view Trigger, TZARNConnectionType Type, bool Acknowledge)
{
    // A trigger starting with '_' carries no header numbers. An acknowledgement or a non-Unicast
    // datagram has serial and repeat count only. An unacknowledged Unicast datagram also has the
    // client number in front.
    if (!Trigger.empty() && Trigger.front() == '_')
        return 0;
    return Type == TZARNConnectionType::Unicast && !Acknowledge ? 3 : 2;
}

// Trigger and body (between STX and the first ETX) of a datagram whose ACK
// mark is already removed.
struct Frame {
    std::string_view Trigger;
    std::string_view Body;
    bool HasEtx = false;
};

Frame SplitFrame(std::string_view Text)
{
    Frame frame;
    const std::size_t etx = Text.find(zarn::ETX);
    if (etx == std::string_view::npos)
        return frame;
    frame.HasEtx = true;
    const std::string_view head = Text.substr(0, etx);
    const std::size_t stx = head.find(zarn::STX);
    const std::string_view prefix = head.substr(0, stx);
    // The first byte before STX, the SOH position, is dropped unchecked; with no STX the whole
    // text up to ETX, less that byte, becomes the trigger and the body stays empty.
    frame.Trigger = prefix.empty() ? prefix : prefix.substr(1);
    if (stx != std::string_view::npos)
        frame.Body = head.substr(stx + 1);
    return frame;
}

} // namespace

std::string ComposeDatagram(const TZARNMessage& Msg, char Delimiter)
{
    return ComposeDatagram(Msg.RouteInformation, Msg.Trigger, Msg.Data, Delimiter);
}

std::string ComposeDatagram(const TZARNRouteInformation& Route, const std::string& Trigger,
    const TVariantArray& Data, char Delimiter)
{
    std::string result;
    // 40 bytes leave room for framing, header numbers and the checksum.
    result.reserve(Trigger.size() + FieldsCapacity(Data) + 40);
    result += zarn::SOH;
    result += Trigger;
    result += zarn::STX;
    const std::size_t bodyStart = result.size();
    if (Route.ConnectionType == TZARNConnectionType::Unicast) {
        AppendNumber(result, Route.ClientNumber);
        result += Delimiter;
    }
    // Types without a serial header still carry both numbers, written as 0.
    AppendNumber(result, HasSerialHeader(Route.ConnectionType) ? Route.Serial : 0);
    result += Delimiter;
    AppendNumber(result, HasSerialHeader(Route.ConnectionType) ? Route.RepeatCount : 0);
    result += Delimiter;
    const std::size_t fieldsStart = result.size();
    for (const TVariant& value : Data) {
        AppendField(result, value);
        result += Delimiter;
    }
    // Only the fields after the header are scrambled, so the header numbers stay readable.
    if (Route.Scrambled)
        result.replace(fieldsStart, std::string::npos,
            ScrambleFields(std::string_view(result).substr(fieldsStart)));
    result += zarn::ETX;
    // Example for Unicast, client 7, serial 12, repeat 0, fields "A" and 5, delimiter ';': the
    // checksum covers 7;12;0;A;5; followed by ETX.
    result += static_cast<char>(MessageChecksum(std::string_view(result).substr(bodyStart)));
    return result;
}

void ParseDatagram(
    const std::string& Datagram, TZARNConnectionType Type, char Delimiter, TZARNMessage& Msg)
{
    TZARNRouteInformation& route = Msg.RouteInformation;
    route.Valid = false;
    try {
        std::string_view text(Datagram);
        std::string withoutAck;
        route.Acknowledge = false;
        // An ACK in front is skipped; one elsewhere is cut out of a copy, so the frame splits as
        // if it were absent.
        if (const std::size_t ack = FindAck(text); ack == 0) {
            route.Acknowledge = true;
            text.remove_prefix(1);
        } else if (ack != std::string_view::npos) {
            route.Acknowledge = true;
            withoutAck = Datagram;
            withoutAck.erase(ack, 1);
            text = withoutAck;
        }
        const Frame frame = SplitFrame(text);
        // Without ETX the message stays invalid, and Msg keeps its earlier trigger and data.
        if (!frame.HasEtx)
            return;
        Msg.Trigger.assign(frame.Trigger);
        std::string_view body = frame.Body;
        const int numbers = HeaderNumbers(frame.Trigger, Type, route.Acknowledge);
        // A missing or non-numeric header item becomes 0.
        route.ClientNumber = numbers == 3 ? TakeNumber(body, Delimiter) : 0;
        route.Serial = numbers >= 2 ? TakeNumber(body, Delimiter) : 0;
        route.RepeatCount = numbers >= 2 ? TakeNumber(body, Delimiter) : 0;
        // A datagram without any field text stays invalid, although the trigger and header numbers
        // are already written.
        if (body.empty())
            return;
        // Scrambled fields are unscrambled here, and Scrambled is cleared below, so the route
        // describes the message as plain.
        Msg.Data
            = body.front() == zarn::ESC ? SplitFields(UnscrambleFields(body)) : SplitFields(body);
        route.ConnectionType = Type;
        route.NetworkID.clear();
        route.RemoteHost.clear();
        route.RemotePort = 0;
        route.Reliable = Type == TZARNConnectionType::Unicast;
        route.Scrambled = false;
        route.Valid = true;
    } catch (...) {
        route.Valid = false;
    }
}

std::string ComposeControlMessage(const std::string& Trigger, const std::string& FieldsText)
{
    std::string result;
    result.reserve(Trigger.size() + FieldsText.size() + 4);
    result += zarn::SOH;
    result += Trigger;
    result += zarn::STX;
    result += FieldsText;
    result += zarn::ETX;
    result
        += static_cast<char>(MessageChecksum(std::string_view(result).substr(Trigger.size() + 2)));
    return result;
}

std::string DatagramTrigger(const std::string& Datagram)
{
    std::string_view text(Datagram);
    // Only an ACK in front is removed here, unlike FindAck; if the text after it does not start
    // with SOH, the result is empty.
    if (!text.empty() && text.front() == zarn::ACK)
        text.remove_prefix(1);
    const std::size_t stx = text.find(zarn::STX);
    if (stx == std::string_view::npos || text.empty() || text.front() != zarn::SOH)
        return {};
    return std::string(text.substr(1, stx - 1));
}

std::string MaskFields(const std::string& Datagram, TZARNConnectionType Type, char Delimiter,
    const std::set<int>& Secret)
{
    // Acknowledgements, and any call with no secret index, return the datagram unchanged.
    if (Secret.empty() || FindAck(Datagram) != std::string::npos)
        return Datagram;
    const Frame frame = SplitFrame(Datagram);
    if (!frame.HasEtx || frame.Body.empty())
        return Datagram;
    std::string_view body = frame.Body;
    // Skipping the header items makes index 0 the first field.
    for (int n = HeaderNumbers(frame.Trigger, Type, false); n > 0; --n)
        TakeItem(body, Delimiter);
    // body and frame.Body view into Datagram, so pointer differences give offsets: fieldsStart
    // just after the header, fieldsEnd at the ETX.
    const std::size_t fieldsStart = static_cast<std::size_t>(body.data() - Datagram.data());
    const std::size_t fieldsEnd
        = static_cast<std::size_t>(frame.Body.data() - Datagram.data()) + frame.Body.size();
    const bool scrambled = !body.empty() && body.front() == zarn::ESC;
    const std::string plain = scrambled ? UnscrambleFields(body) : std::string(body);

    std::string masked;
    std::string_view rest(plain);
    // Fields split on FieldSeparator, not on Delimiter. Example: field text A;B; with Secret {1}
    // gives A;****;, because the trailing separator is kept and the loop ends when the rest is
    // empty.
    for (int index = 0; !rest.empty(); ++index) {
        const bool last = rest.find(zarn::FieldSeparator) == std::string_view::npos;
        const std::string_view field = TakeItem(rest, zarn::FieldSeparator);
        masked += Secret.count(index) ? std::string_view("****") : field;
        if (!last)
            masked += zarn::FieldSeparator;
    }
    // Scrambled input is scrambled again after masking; the text before the fields and the ETX
    // with everything after it are copied as they stand.
    return Datagram.substr(0, fieldsStart) + (scrambled ? ScrambleFields(masked) : masked)
        + Datagram.substr(fieldsEnd);
}
