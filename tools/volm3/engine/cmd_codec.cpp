// volm3 compose / volm3 parse: the message text form.

#include "cli.h"
#include "commands.h"
#include "json.h"
#include "zarncodec.h"
#include "zarnutil.h"

#include <iostream>

namespace {

// Accepts 1 to 3, 1 by default, cast straight to the connection type.
TZARNConnectionType ConnectionTypeOption(const volm3::Options& Opts)
{
    return static_cast<TZARNConnectionType>(Opts.Integer("--connection-type", 1, 3, 1));
}

// Puts the delimiter only between fields: {"a","b"} with ';' gives "a;b", and no fields give an
// empty string.
std::string JoinFields(const std::vector<std::string>& Fields, char Delimiter)
{
    std::string text;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        if (i)
            text += Delimiter;
        text += Fields[i];
    }
    return text;
}

int RunCompose(const volm3::Arguments& Args)
{
    const volm3::Options opts(Args,
        { { "--delimiter", true }, { "--connection-type", true }, { "--client-number", true },
            { "--serial", true }, { "--repeat", true }, { "--scrambled", false } });
    const auto& positional = opts.Positional();
    if (positional.empty() || positional[0].empty())
        throw volm3::UsageError("missing TRIGGER");
    const char delimiter = opts.Character("--delimiter", ';');
    const std::string& trigger = positional[0];
    const std::vector<std::string> fields(positional.begin() + 1, positional.end());

    std::string datagram;
    // A trigger starting with '_' is a control message: only its fields are joined, and the route
    // options are not used.
    if (trigger.front() == '_') {
        datagram = ComposeControlMessage(trigger, JoinFields(fields, delimiter));
    } else {
        TZARNMessage msg;
        msg.Trigger = trigger;
        auto& route = msg.RouteInformation;
        route.ConnectionType = ConnectionTypeOption(opts);
        // Each route number is bounded to the int32 range so the cast keeps its value; absent
        // options give 0.
        route.ClientNumber
            = static_cast<int>(opts.Integer("--client-number", INT32_MIN, INT32_MAX, 0));
        route.Serial = static_cast<int>(opts.Integer("--serial", INT32_MIN, INT32_MAX, 0));
        route.RepeatCount = static_cast<int>(opts.Integer("--repeat", INT32_MIN, INT32_MAX, 0));
        route.Scrambled = opts.Has("--scrambled");
        msg.Data.assign(fields.begin(), fields.end());
        datagram = ComposeDatagram(msg, delimiter);
    }
    // Written raw with no line break, so the output holds exactly the composed bytes, including
    // any non-printing ones.
    std::cout.write(datagram.data(), static_cast<std::streamsize>(datagram.size()));
    std::cout.flush();
    return 0;
}

int RunParse(const volm3::Arguments& Args)
{
    const volm3::Options opts(Args, { { "--delimiter", true }, { "--connection-type", true } });
    if (!opts.Positional().empty())
        throw volm3::UsageError("unexpected argument " + opts.Positional()[0]);
    TZARNMessage msg;
    // Reads all of standard input; the delimiter defaults to ';'.
    ParseDatagram(
        volm3::ReadStdin(), ConnectionTypeOption(opts), opts.Character("--delimiter", ';'), msg);
    const auto& route = msg.RouteInformation;
    std::vector<std::string> fields;
    for (const auto& field : msg.Data)
        fields.push_back(FieldToString(field));
    // The valid flag is printed even when false, so input that does not parse still exits 0.
    volm3::PrintLine(volm3::JsonObject()
                         .Add("valid", route.Valid)
                         .Add("trigger", msg.Trigger)
                         .Add("clientNumber", route.ClientNumber)
                         .Add("serial", route.Serial)
                         .Add("repeatCount", route.RepeatCount)
                         .Add("acknowledge", route.Acknowledge)
                         .Add("reliable", route.Reliable)
                         .Add("fields", fields)
                         .Text());
    return 0;
}

// The synopsis lists every option RunCompose accepts; the usage text prints it.
const volm3::CommandRegistration compose { "compose",
    "[--delimiter C] [--connection-type 1|2|3] [--client-number N] [--serial N] [--repeat N] "
    "[--scrambled] TRIGGER [FIELD ...]",
    RunCompose };
// Parse takes its datagram from standard input, so its synopsis has no arguments.
const volm3::CommandRegistration parse { "parse", "[--delimiter C] [--connection-type 1|2|3]",
    RunParse };

} // namespace
