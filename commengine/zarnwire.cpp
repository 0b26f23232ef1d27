/*
 * Parses the carried messages just far enough to build unicast acknowledgements and read handshake
 * control notes. Split takes the trigger between the leading SOH and the first STX, and the body
 * from there up to the first ETX. NumberLength and TakeNumber cut delimited decimal fields off the
 * front of the body. Acknowledgement echoes the serial and repeat count using the sender's
 * delimiter, and ReadControl maps the three handshake triggers to notes that carry the peer name.
 */
#include "zarnwire.h"

#include "zarnutil.h"

namespace ZARNWire {

namespace {

struct TParts {
    std::string_view Trigger;
    std::string_view Body; // between STX and the first ETX
};

bool Split(std::string_view Message, TParts& Parts)
{
    // The trigger may be empty, for example when STX directly follows SOH.
    if (Message.empty() || Message.front() != SOH)
        return false;
    const auto stx = Message.find(STX);
    if (stx == std::string_view::npos)
        return false;
    const auto etx = Message.find(ETX, stx + 1);
    if (etx == std::string_view::npos)
        return false;
    Parts.Trigger = Message.substr(1, stx - 1);
    Parts.Body = Message.substr(stx + 1, etx - stx - 1);
    return true;
}

bool IsDigit(char C)
{
    return C >= '0' && C <= '9';
}

// Length of a decimal number at the front of Text, 0 when there is none.
std::size_t NumberLength(std::string_view Text)
{
    // A leading '-' counts only when digits follow: "-12;" gives 3, while "-" and "abc" give 0.
    std::size_t n = !Text.empty() && Text.front() == '-' ? 1 : 0;
    const std::size_t digits = n;
    while (n < Text.size() && IsDigit(Text[n]))
        ++n;
    return n > digits ? n : 0;
}

// Cuts a number and the delimiter after it off Text.
bool TakeNumber(std::string_view& Text, char Delimiter, std::string_view& Number)
{
    const std::size_t n = NumberLength(Text);
    // The delimiter must come right after the number, so a number at the very end of Text fails.
    if (n == 0 || n >= Text.size() || Text[n] != Delimiter)
        return false;
    Number = Text.substr(0, n);
    Text.remove_prefix(n + 1);
    return true;
}

} // namespace

std::string Acknowledgement(std::string_view Datagram)
{
    TParts parts;
    // Control triggers start with '_' and get no acknowledgement. An acknowledgement itself starts
    // with ACK, not SOH, so Split rejects it.
    if (!Split(Datagram, parts) || parts.Trigger.empty() || parts.Trigger.front() == '_')
        return {};
    std::string_view header = parts.Body;
    const std::size_t first = NumberLength(header);
    if (first == 0 || first >= header.size())
        return {};
    // The delimiter is whatever character follows the first number. Body "7|123|2|…" gives
    // delimiter '|', client 7, serial 123, repeat count 2, and the acknowledgement body "123|2|".
    const char delimiter = header[first];
    std::string_view clientNumber, serial, repeatCount;
    if (!TakeNumber(header, delimiter, clientNumber) || !TakeNumber(header, delimiter, serial)
        || !TakeNumber(header, delimiter, repeatCount))
        return {};

    std::string ack;
    // The 7 counts ACK, SOH, STX, two delimiters, ETX and the checksum byte.
    ack.reserve(parts.Trigger.size() + serial.size() + repeatCount.size() + 7);
    ack.append(1, ACK).append(1, SOH).append(parts.Trigger).append(1, STX);
    const std::size_t bodyStart = ack.size();
    ack.append(serial).append(1, delimiter).append(repeatCount).append(1, delimiter);
    ack += ETX;
    // The checksum covers everything from the serial through ETX.
    ack += static_cast<char>(MessageChecksum(std::string_view(ack).substr(bodyStart)));
    return ack;
}

TControlNote ReadControl(std::string_view Message, int SourcePort)
{
    // An ACK prefix is dropped, so a control message is read the same way whether or not it is
    // acknowledged.
    if (!Message.empty() && Message.front() == ACK)
        Message.remove_prefix(1);
    TParts parts;
    if (!Split(Message, parts))
        return {};
    if (parts.Trigger == "_UCO")
        return { TControl::Farewell, {} };
    if (parts.Trigger == "_UCI") {
        if (parts.Body.empty())
            return { TControl::Greeting, {} };
        // For example, body "ABC" from port 8001 gives the name "ABC_8001".
        return { TControl::Greeting, std::string(parts.Body) + "_" + std::to_string(SourcePort) };
    }
    if (parts.Trigger != "_UCC")
        return {};
    // client ID D address D network ID; D follows the leading number.
    std::string_view body = parts.Body;
    const std::size_t n = NumberLength(body);
    if (n == 0 || n >= body.size())
        return { TControl::Answer, {} };
    const char delimiter = body[n];
    body.remove_prefix(n + 1);
    const auto second = body.find(delimiter);
    if (second == std::string_view::npos)
        return { TControl::Answer, {} };
    body.remove_prefix(second + 1);
    return { TControl::Answer, std::string(body.substr(0, body.find(delimiter))) };
}

} // namespace ZARNWire
