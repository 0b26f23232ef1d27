// Two processes over loopback (ephemeral ports on 127.0.0.1): a small
// message's round trip through the message engine and the library on both
// sides against a bare socket ping-pong of the same size, for TCP and
// unicast UDP; and one-way TCP throughput through both engines. Both sides
// wait for events as the client does (no busy polling); each round-trip
// iteration does one exchange of each kind, so that both meet the same load.
//
// The peer is this program run again with --peer MODE PORT. It ends when its
// standard input closes.

#include "zarnbasevolm3.h"
#include "zarnutil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum : int { UnicastID = 2, TcpID = 4 };
const std::string Loopback = "127.0.0.1";
const std::string PeerName = "PEER";
constexpr int PeerType = 0;
constexpr int ClientPeerType = -1; // a peer known from its greeting only
constexpr std::size_t ThroughputBatch = 1000;

// Triggers: echoed, counted, and the peer's receipt of a counted batch.
const std::string Echo = "PC";
const std::string Counted = "bst";
const std::string Receipt = "CA";

bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 10000)
{
    QDeadlineTimer deadline(TimeoutMs);
    QTimer wake; // so that the deadline is seen while nothing else happens
    wake.start(100);
    while (!Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return Done();
}

// The fields of a message whose datagram is about Size bytes.
TVariantArray FieldsOfSize(std::size_t Size)
{
    return { std::string(Size > 17 ? Size - 16 : 1, 'x') };
}

int FreePort(bool Udp)
{
    if (Udp) {
        QUdpSocket socket;
        socket.bind(QHostAddress::LocalHost, 0);
        return socket.localPort();
    }
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// ---- The peer process --------------------------------------------------

// Echoes Echo messages to their sender and answers every batch of Counted
// messages with one Receipt, all through its message engine.
std::unique_ptr<TZARNBaseVOLM3> EnginePeer(bool Udp, int Port)
{
    auto engine = std::make_unique<TZARNBaseVOLM3>();
    const int connection = Udp ? UnicastID : TcpID;
    engine->SetMasterNetworkID(PeerName);
    engine->CommEngine()->AddConnection(connection, "Peer",
        Udp ? TZARNConnectionType::Unicast : TZARNConnectionType::TCPServer, Loopback, Port, "", 0,
        true);
    for (const auto& trigger : { Echo, Receipt })
        engine->Routes().Add(trigger, ClientPeerType, connection, false);
    engine->OnMessageDispatch
        = [peer = engine.get(), counted = std::size_t { 0 }](int, const std::string& From,
              const std::string&, int, const std::string& Trigger, const TVariantArray& Data,
              bool&) mutable {
              if (Trigger == Echo)
                  peer->SendMessage(From, Echo, Data, false);
              else if (Trigger == Counted && ++counted % ThroughputBatch == 0)
                  peer->SendMessage(From, Receipt, { std::int64_t { 1 } }, false);
          };
    return engine;
}

// Echoes whatever arrives, as it arrives.
std::unique_ptr<QObject> BarePeer(bool Udp, int Port)
{
    if (Udp) {
        auto socket = std::make_unique<QUdpSocket>();
        socket->bind(QHostAddress::LocalHost, static_cast<quint16>(Port));
        QObject::connect(socket.get(), &QUdpSocket::readyRead, [udp = socket.get()] {
            while (udp->hasPendingDatagrams()) {
                const QNetworkDatagram datagram = udp->receiveDatagram();
                udp->writeDatagram(datagram.data(), datagram.senderAddress(),
                    static_cast<quint16>(datagram.senderPort()));
            }
        });
        return socket;
    }
    auto server = std::make_unique<QTcpServer>();
    server->listen(QHostAddress::LocalHost, static_cast<quint16>(Port));
    QObject::connect(server.get(), &QTcpServer::newConnection, [listener = server.get()] {
        QTcpSocket* socket = listener->nextPendingConnection();
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(socket, &QTcpSocket::readyRead, [socket] {
            socket->write(socket->readAll());
            socket->flush();
        });
    });
    return server;
}

int RunPeer(const std::string& Mode, int Port)
{
    const bool udp = Mode.find("udp") != std::string::npos;
    std::unique_ptr<TZARNBaseVOLM3> engine;
    std::unique_ptr<QObject> socket;
    if (Mode.rfind("engine", 0) == 0)
        engine = EnginePeer(udp, Port);
    else
        socket = BarePeer(udp, Port);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// ---- The measuring side ------------------------------------------------

class TPeer {
public:
    TPeer(const std::string& Mode, int Port)
    {
        m_process.start(QCoreApplication::applicationFilePath(),
            { "--peer", QString::fromStdString(Mode), QString::number(Port) });
        m_ready = m_process.waitForReadyRead(10000);
    }
    ~TPeer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    bool Ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

// A client message engine greeted by the peer engine.
struct TEngineClient {
    TZARNBaseVOLM3 Engine;
    int Connection;
    std::size_t Echoes = 0;
    std::size_t Receipts = 0;
    bool Answered = false;

    TEngineClient(bool Udp, int Port)
        : Connection(Udp ? UnicastID : TcpID)
    {
        Engine.SetMasterNetworkID("BUYER1");
        Engine.CommEngine()->AddConnection(Connection, "Client",
            Udp ? TZARNConnectionType::Unicast : TZARNConnectionType::TCPClient, "", 0, "", Port,
            true);
        for (const auto& trigger : { Echo, Counted })
            Engine.Routes().Add(trigger, PeerType, Connection, false);
        Engine.OnDataIn = [this](int, int, const std::string& Datagram, const std::string&, int) {
            Answered = Answered || Datagram.find("_UCC") != std::string::npos;
        };
        Engine.OnMessageDispatch
            = [this](int, const std::string&, const std::string&, int, const std::string& Trigger,
                  const TVariantArray&, bool&) { ++(Trigger == Echo ? Echoes : Receipts); };
        Engine.RegisterApplication(PeerName, PeerType, Loopback);
        Engine.ConnectUser(PeerName, Loopback, Connection);
    }

    bool Ready()
    {
        return PumpUntil([this] { return Answered; });
    }
};

// The same exchange over bare sockets: the peer echoes the bytes.
class TBareClient {
public:
    TBareClient(bool Udp, int Port)
        : m_udp(Udp)
        , m_port(static_cast<quint16>(Port))
    {
        if (Udp) {
            m_udpSocket.bind(QHostAddress::LocalHost, 0);
            return;
        }
        m_tcpSocket.connectToHost(QHostAddress::LocalHost, m_port);
    }

    bool Ready()
    {
        if (m_udp)
            return true;
        const bool connected
            = PumpUntil([this] { return m_tcpSocket.state() == QAbstractSocket::ConnectedState; });
        m_tcpSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return connected;
    }

    bool RoundTrip(const QByteArray& Message)
    {
        if (m_udp) {
            m_udpSocket.writeDatagram(Message, QHostAddress::LocalHost, m_port);
            if (!PumpUntil([this] { return m_udpSocket.hasPendingDatagrams(); }))
                return false;
            benchmark::DoNotOptimize(m_udpSocket.receiveDatagram());
            return true;
        }
        m_tcpSocket.write(Message);
        m_tcpSocket.flush();
        if (!PumpUntil([&] { return m_tcpSocket.bytesAvailable() >= Message.size(); }))
            return false;
        benchmark::DoNotOptimize(m_tcpSocket.read(Message.size()));
        return true;
    }

private:
    bool m_udp;
    quint16 m_port;
    QUdpSocket m_udpSocket;
    QTcpSocket m_tcpSocket;
};

using Clock = std::chrono::steady_clock;

double Median(std::vector<double>& Samples)
{
    std::nth_element(Samples.begin(), Samples.begin() + Samples.size() / 2, Samples.end());
    return Samples[Samples.size() / 2];
}

// Each iteration is one round trip through the engines and one over bare
// sockets, so that both meet the same load on the machine.
void BM_RoundTrip(benchmark::State& State, bool Udp)
{
    const int enginePort = FreePort(Udp);
    const int barePort = FreePort(Udp);
    TPeer enginePeer(Udp ? "engine-udp" : "engine-tcp", enginePort);
    TPeer barePeer(Udp ? "bare-udp" : "bare-tcp", barePort);
    TEngineClient engine(Udp, enginePort);
    TBareClient bare(Udp, barePort);
    if (!enginePeer.Ready() || !barePeer.Ready() || !engine.Ready() || !bare.Ready()) {
        State.SkipWithError("peer not ready");
        return;
    }
    const auto size = static_cast<std::size_t>(State.range(0));
    const TVariantArray fields = FieldsOfSize(size);
    const QByteArray message(static_cast<qsizetype>(size), 'x');
    auto timed = [](std::vector<double>& Samples, auto&& RoundTrip) {
        const auto start = Clock::now();
        const bool answered = RoundTrip();
        Samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        return answered;
    };
    std::vector<double> engineSamples;
    std::vector<double> bareSamples;
    for (auto _ : State) {
        const bool answered = timed(engineSamples, [&] {
            const std::size_t target = engine.Echoes + 1;
            engine.Engine.SendMessage(PeerName, Echo, fields, false);
            return PumpUntil([&] { return engine.Echoes >= target; });
        }) && timed(bareSamples, [&] { return bare.RoundTrip(message); });
        if (!answered) {
            State.SkipWithError("no answer");
            return;
        }
    }
    const double engineMedian = Median(engineSamples);
    const double bareMedian = Median(bareSamples);
    State.counters["engine_us"] = engineMedian;
    State.counters["bare_us"] = bareMedian;
    State.counters["ratio"] = engineMedian / bareMedian;
}

void BM_TcpOneWayEngine(benchmark::State& State)
{
    const int port = FreePort(false);
    TPeer peer("engine-tcp", port);
    TEngineClient client(false, port);
    if (!peer.Ready() || !client.Ready()) {
        State.SkipWithError("peer not ready");
        return;
    }
    const TVariantArray fields = FieldsOfSize(32);
    for (auto _ : State) {
        const std::size_t target = client.Receipts + 1;
        for (std::size_t i = 0; i < ThroughputBatch; ++i)
            client.Engine.SendMessage(PeerName, Counted, fields, false);
        if (!PumpUntil([&] { return client.Receipts >= target; })) {
            State.SkipWithError("messages lost");
            return;
        }
    }
    State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations() * ThroughputBatch));
}

// The size is the datagram's, about.
BENCHMARK_CAPTURE(BM_RoundTrip, tcp, false)->Arg(32)->Arg(256)->UseRealTime();
BENCHMARK_CAPTURE(BM_RoundTrip, udp, true)->Arg(32)->Arg(256)->UseRealTime();
BENCHMARK(BM_TcpOneWayEngine)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--peer")
        return RunPeer(argv[2], std::stoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
