// volm3 listen: a peer that accepts the traffic of others and shows every
// event of its message engine until interrupted.

#include "cli.h"
#include "commands.h"
#include "commengine/peerhost.h"
#include "zarnbasevolm3.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

// Read end is watched by the event loop and write end is used by the signal handler; it is a
// namespace-scope array because a signal handler can reach only static state.
int signalPipe[2] = { -1, -1 };

// Writes one byte and nothing else, since write is async-signal-safe while quitting the loop from
// here would not be; with the write end non-blocking, a full pipe drops the byte instead of
// stalling the handler.
void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
}

// Quits the event loop on SIGINT or SIGTERM, from the loop itself.
class StopOnSignal {
public:
    StopOnSignal()
    {
        if (pipe(signalPipe) != 0)
            throw std::runtime_error("cannot create the signal pipe");
        // Makes the write end non-blocking so the handler can never block inside a signal.
        fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
        // The notifier fires inside the event loop when the byte arrives, so
        // QCoreApplication::quit runs on the loop's own thread, not in signal context.
        m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(
            m_notifier.get(), &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }

    // Default handlers are restored first and the notifier dropped before the descriptors close,
    // so a late signal never writes to a closed descriptor and the notifier never watches one.
    ~StopOnSignal()
    {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        m_notifier.reset();
        close(signalPipe[0]);
        close(signalPipe[1]);
    }

    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

int RunListen(const volm3::Arguments& Args)
{
    const volm3::Options opts(Args,
        { { "--network-id", true }, { "--tcp-server", true }, { "--unicast", true },
            { "--multicast", true } });
    if (!opts.Positional().empty())
        throw volm3::UsageError("unexpected argument " + opts.Positional()[0]);
    const std::string networkID = opts.Value("--network-id");
    if (networkID.empty())
        throw volm3::UsageError("missing --network-id");
    if (!opts.Has("--tcp-server") && !opts.Has("--unicast") && !opts.Has("--multicast"))
        throw volm3::UsageError(
            "nothing to listen on: give --tcp-server, --unicast or --multicast");
    struct Declared {
        volm3::HostPort Endpoint;
        int ID;
        const char* Name;
        TZARNConnectionType Type;
    };
    std::vector<Declared> connections;
    // Connections are declared in the order multicast, unicast, TCP server, and opened in that
    // order below.
    if (opts.Has("--multicast"))
        connections.push_back(
            { volm3::ParseEndpoint(opts.Value("--multicast"), "--multicast", true),
                volm3::MulticastConnection, "Multicast", TZARNConnectionType::Multicast });
    if (opts.Has("--unicast"))
        connections.push_back({ volm3::ParseEndpoint(opts.Value("--unicast"), "--unicast", false),
            volm3::UnicastConnection, "Unicast", TZARNConnectionType::Unicast });
    if (opts.Has("--tcp-server"))
        connections.push_back(
            { volm3::ParseEndpoint(opts.Value("--tcp-server"), "--tcp-server", false),
                volm3::TcpConnection, "TCPServer", TZARNConnectionType::TCPServer });

    // Built before the host, so the host is destroyed first and the signal handling outlives the
    // event loop.
    const StopOnSignal stop;
    volm3::PeerHost host(networkID);
    for (const auto& c : connections) {
        const auto& [address, port] = c.Endpoint;
        // A multicast connection binds no adapter and uses the group port both locally and
        // remotely, then the group address is handed to the communication engine through
        // ConnectPeer; other kinds bind the given address and port with remote port 0.
        if (c.Type == TZARNConnectionType::Multicast) {
            host.AddConnection(c.ID, c.Name, c.Type, "", port, port);
            host.Engine().CommEngine()->ConnectPeer(c.ID, address);
        } else {
            host.AddConnection(c.ID, c.Name, c.Type, address, port, 0);
        }
    }
    // ErrorCount counts the error events the engine raised while the connections were opened.
    if (host.ErrorCount() > 0)
        throw std::runtime_error("cannot open the connections");
    host.PrintReady();
    // Returns only after a stop signal quits the loop; its result is ignored and the command exits
    // 0.
    QCoreApplication::exec();
    return 0;
}

const volm3::CommandRegistration listen { "listen",
    "--network-id ID [--tcp-server HOST:PORT] [--unicast HOST:PORT] [--multicast GROUP:PORT]",
    RunListen };

} // namespace
