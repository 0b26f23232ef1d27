// volm3 dispatch: one received datagram through the buyer dialect's dispatch.

#include "UnVOLM3DEFBuyer.h"
#include "VOLM3EventCatalogue.h"
#include "cli.h"
#include "commands.h"
#include "json.h"
#include "zarncodec.h"

#include <set>
#include <stdexcept>

namespace {

// The buyer's connection of each connection type.
int ConnectionOfType(TZARNConnectionType Type)
{
    // Multicast and TCP client map to their own buyer connections; every other type, including
    // unicast and TCP server, maps to the unicast client.
    switch (Type) {
    case TZARNConnectionType::Multicast:
        return TVOLM3DEFBuyer::MulticastGeneral;
    case TZARNConnectionType::TCPClient:
        return TVOLM3DEFBuyer::TCPClient;
    default:
        return TVOLM3DEFBuyer::UnicastClient;
    }
}

// A uint32 value is widened to int64 first because JsonObject has no unsigned overload and the
// call would otherwise be ambiguous; other alternatives go to their matching Add overload.
void AddValue(volm3::JsonObject& Object, const std::string& Name, const TVOLM3FieldValue& Value)
{
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::uint32_t>)
                Object.Add(Name, std::int64_t { value });
            else
                Object.Add(Name, value);
        },
        Value);
}

// --unassigned may repeat; each name must exist in the event catalogue, and repeated names
// collapse in the set.
std::set<std::string> UnassignedEvents(const volm3::Options& Opts)
{
    std::set<std::string> names;
    for (const std::string& name : Opts.Values("--unassigned")) {
        if (!TVOLM3EventCatalogue::FindEvent(name))
            throw volm3::UsageError("unknown event " + name);
        names.insert(name);
    }
    return names;
}

int RunDispatch(const volm3::Arguments& Args)
{
    const volm3::Options opts(Args,
        { { "--sender", true }, { "--receiver", true }, { "--unassigned", true, true },
            { "--connection-type", true } });
    if (!opts.Positional().empty())
        throw volm3::UsageError("unexpected argument " + opts.Positional()[0]);
    // Only 1 to 3 are accepted, 1 by default, and the number is cast straight to the connection
    // type.
    const auto type = static_cast<TZARNConnectionType>(opts.Integer("--connection-type", 1, 3, 1));
    const std::set<std::string> unassigned = UnassignedEvents(opts);

    TZARNMessage msg;
    // The delimiter is fixed at ';' here, unlike parse, which takes --delimiter.
    ParseDatagram(volm3::ReadStdin(), type, ';', msg);
    // An invalid route ends the command with exit status 1 before any dispatch.
    if (!msg.RouteInformation.Valid)
        throw std::runtime_error("not a valid message");

    TVOLM3DEFBuyer dialect(TCommEngineLoading::Absent);
    dialect.SetMasterNetworkID(opts.Value("--receiver"));
    // Every catalogue row gets a printing handler except the events named with --unassigned, which
    // stay without one.
    for (const TVOLM3EventRow& row : TVOLM3EventCatalogue::Rows()) {
        if (unassigned.count(std::string(row.Event)))
            continue;
        row.Bind(dialect,
            [&row](const std::string& SenderID, const std::string& ReceiverID,
                const std::vector<TVOLM3FieldValue>& Fields) {
                volm3::JsonObject line;
                line.Add("event", std::string(row.Event))
                    .Add("SenderID", SenderID)
                    .Add("ReceiverID", ReceiverID);
                // Field i is printed under the row's i-th field name, in the order the dialect
                // passes the values.
                for (std::size_t i = 0; i < Fields.size(); ++i)
                    AddValue(line, std::string(row.FieldNames[i]), Fields[i]);
                volm3::PrintLine(line.Text());
            });
    }
    dialect.OnUnknownMessage = [](int, const std::string&, const std::string&, int,
                                   const std::string&, const TVariantArray&) {
        // An unknown message prints a line whose event is null.
        volm3::PrintLine(volm3::JsonObject().AddNull("event").Text());
    };
    // The sender ID comes from --sender, with an empty host and port 0.
    dialect.DispatchMessage(
        ConnectionOfType(type), opts.Value("--sender"), {}, 0, msg.Trigger, msg.Data);
    return 0;
}

const volm3::CommandRegistration dispatch { "dispatch",
    "[--sender ID] [--receiver ID] [--unassigned EVENT]... [--connection-type 1|2|3]",
    RunDispatch };

} // namespace
