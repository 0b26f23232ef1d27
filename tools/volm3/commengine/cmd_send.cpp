// volm3 send: one message to one peer over one connection, through the
// message engine's route, handshake and repeats.

#include "cli.h"
#include "commands.h"
#include "commengine/peerhost.h"
#include "zarnbasevolm3.h"
#include "zarncodec.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The destination is registered under this name, as a clock.
const std::string PeerID = "PEER";
// Application type under which PEER is registered and the trigger's route is added; both uses must
// carry the same value.
constexpr int PeerType = 3;
// The TCP connect time-out of the engine, and a margin.
constexpr int LeaveTimeoutMs = 15000;
// Answers already on their way are read before the connection closes.
constexpr int LingerMs = 100;

// One parsed destination option with the connection ID, name and type the engine declares for it.
struct Destination {
    volm3::HostPort Endpoint;
    int ConnectionID;
    const char* Name;
    TZARNConnectionType Type;
};

// Each of the three options found is parsed and checked on its own, then exactly one is required:
// giving --tcp and --unicast yields two entries and none yields zero, both a UsageError.
Destination ParseDestination(const volm3::Options& Opts)
{
    const struct {
        const char* Option;
        int ConnectionID;
        const char* Name;
        TZARNConnectionType Type;
    } kinds[] = {
        { "--tcp", volm3::TcpConnection, "TCPClient", TZARNConnectionType::TCPClient },
        { "--unicast", volm3::UnicastConnection, "UnicastClient", TZARNConnectionType::Unicast },
        { "--multicast", volm3::MulticastConnection, "MulticastGeneral",
            TZARNConnectionType::Multicast },
    };
    std::vector<Destination> given;
    for (const auto& kind : kinds) {
        if (!Opts.Has(kind.Option))
            continue;
        // Only the multicast option must name a group; the others must name a non-multicast IPv4
        // address.
        const bool group = kind.Type == TZARNConnectionType::Multicast;
        const auto endpoint = volm3::ParseEndpoint(Opts.Value(kind.Option), kind.Option, group);
        // A zero port is rejected because the port becomes the remote port of the connection.
        if (endpoint.Port == 0)
            throw volm3::UsageError(std::string(kind.Option) + ": port 0 is no destination");
        given.push_back({ endpoint, kind.ConnectionID, kind.Name, kind.Type });
    }
    if (given.size() != 1)
        throw volm3::UsageError("give exactly one of --tcp, --unicast and --multicast");
    return given.front();
}

int RunSend(const volm3::Arguments& Args)
{
    const volm3::Options opts(Args,
        { { "--network-id", true }, { "--tcp", true }, { "--unicast", true },
            { "--multicast", true }, { "--from", true }, { "--reliable", false } });
    const std::string networkID = opts.Value("--network-id");
    if (networkID.empty())
        throw volm3::UsageError("missing --network-id");
    const Destination to = ParseDestination(opts);
    const std::string from = opts.Value("--from");
    if (opts.Has("--from"))
        volm3::RequireIPv4(from, "--from", false);
    const auto& positional = opts.Positional();
    if (positional.empty() || positional[0].empty())
        throw volm3::UsageError("missing TRIGGER");
    const std::string& trigger = positional[0];
    const TVariantArray fields(positional.begin() + 1, positional.end());
    const bool reliable = opts.Has("--reliable");

    volm3::PeerHost host(networkID);
    TZARNBaseVOLM3& engine = host.Engine();
    // --from becomes the adapter (empty when absent), the local port is left 0 and the destination
    // port is the remote port.
    host.AddConnection(to.ConnectionID, to.Name, to.Type, from, 0, to.Endpoint.Port);
    if (host.ErrorCount() > 0)
        throw std::runtime_error("cannot open the connection");
    // The peer is registered and the trigger routed to its application type on this connection
    // before the peer is connected, so SendMessage finds a route.
    engine.RegisterApplication(PeerID, PeerType, to.Endpoint.Host);
    engine.Routes().Add(trigger, PeerType, to.ConnectionID, false);
    if (to.Type == TZARNConnectionType::Multicast)
        engine.Users().AddMulticast(PeerID, to.ConnectionID, to.Endpoint.Host);
    else
        engine.ConnectUser(PeerID, to.Endpoint.Host, to.ConnectionID);

    // A reliable unicast send waits for three outgoing copies of the message and any other case
    // for one; --reliable over TCP therefore still waits for one.
    const int transmissions = reliable && to.Type == TZARNConnectionType::Unicast ? 3 : 1;
    int sent = 0;
    // Installed before SendMessage so the first copy is counted; acknowledgements, datagrams on
    // other connections and other triggers are not counted.
    host.OnSent = [&](int ConnectionID, const std::string& Datagram) {
        if (ConnectionID == to.ConnectionID && !Datagram.empty() && Datagram.front() != zarn::ACK
            && DatagramTrigger(Datagram) == trigger)
            ++sent;
    };
    engine.SendMessage(PeerID, trigger, fields, reliable);
    // Stops as soon as enough copies left or an error arrived, or after 15000 ms.
    volm3::RunUntil([&] { return sent >= transmissions || host.ErrorCount() > 0; }, LeaveTimeoutMs);
    // Always pumps events for another 100 ms so answers already arriving are printed by the host.
    volm3::RunUntil([] { return false; }, LingerMs);
    // An engine error is reported in preference to a time-out.
    if (host.ErrorCount() > 0)
        throw std::runtime_error("sending failed");
    if (sent < transmissions)
        throw std::runtime_error("the message did not leave in time");
    return 0;
}

const volm3::CommandRegistration send { "send",
    "--network-id ID (--tcp HOST:PORT | --unicast HOST:PORT | --multicast GROUP:PORT) "
    "[--from HOST] [--reliable] TRIGGER [FIELD ...]",
    RunSend };

} // namespace
