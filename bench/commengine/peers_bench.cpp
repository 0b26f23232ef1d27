// Two processes over loopback (ephemeral ports on 127.0.0.1): a small
// message's round trip through the message engine and the library on both
// sides against bare sockets of the same size, for TCP and unicast UDP; and
// one-way TCP throughput through both engines. Both sides wait for events as
// the client does (no busy polling); each round-trip iteration does one
// exchange of each kind, so that all meet the same load, and each exchange
// starts from quiet processes, as a bid does between an auction's messages.
//
// Over unicast UDP the wire asks every ordinary message to be acknowledged,
// so an engine round trip is four datagrams: the message, its echo and their
// two acknowledgements. `pingpong_ratio` compares it with a plain ping-pong
// (two datagrams), `ratio` with bare sockets sending the same four datagrams.
// Bare sockets are Qt's; a bare UDP socket reads every datagram it holds in
// one wake-up, one call each.
//
// The library hands each received message to the engine through the event
// queue (`TZARNDeliveryQueue`). `hop_us` is that hop's cost on a round trip:
// the same bare exchange run again with both sides handling each read from
// such a queue, as the library does, less the bare exchange, in the same run.
//
// The peer is this program run again with --peer MODE PORT. It ends when its
// standard input closes.

#include "zarnbasevolm3.h"
#include "zarndeliveryqueue.h"
#include "zarnutil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

enum : int { UnicastID = 2, TcpID = 4 };
const std::string Loopback = "127.0.0.1";
const std::string PeerName = "PEER";
constexpr int PeerType = 0;
constexpr int ClientPeerType = -1; // a peer known from its greeting only
constexpr std::size_t ThroughputBatch = 1000;
// Long enough for every process to finish what an exchange left behind.
constexpr std::chrono::microseconds SettleTime { 200 };

// Triggers: echoed, counted, and the peer's receipt of a counted batch.
const std::string Echo = "PC";
const std::string Counted = "bst";
const std::string Receipt = "CA";

// What a bare peer sends for an acknowledgement: the size of the engine's, and
// like it, it begins with ACK so that nobody echoes or counts it.
const QByteArray BareAck("\x06\x01PC\x02"
                         "1;0;\x03x");
constexpr std::size_t MaxDatagram = 65536;

bool IsAck(std::string_view Datagram)
{
    return !Datagram.empty() && Datagram.front() == BareAck.front();
}

// Runs Work now, or from the event queue when there is a Hop.
void Handle(TZARNDeliveryQueue* Hop, TZARNDeliveryQueue::TDelivery Work)
{
    if (Hop)
        Hop->Post(std::move(Work));
    else
        Work();
}

// Hands every datagram the socket holds to OnDatagram, one read each, until
// a read finds none.
template <typename Handler>
void ReadAll(QUdpSocket& Socket, QByteArray& Buffer, Handler&& OnDatagram)
{
    const QSignalBlocker quiet(&Socket);
    QHostAddress sender;
    quint16 port = 0;
    for (;;) {
        const qint64 size = Socket.readDatagram(Buffer.data(), Buffer.size(), &sender, &port);
        if (size < 0)
            return;
        OnDatagram(
            std::string_view(Buffer.constData(), static_cast<std::size_t>(size)), sender, port);
    }
}

// Unlike the tests' ProcessEventsUntil, this waits for events instead of
// polling: the peers share this process's CPU.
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

// Echoes every datagram but an acknowledgement; when Acknowledged, sends an
// acknowledgement after each echo. Each datagram is handled as it is read, or
// from the event queue when there is a Hop.
std::unique_ptr<QObject> BareUdpPeer(int Port, bool Acknowledged, TZARNDeliveryQueue* Hop)
{
    auto socket = std::make_unique<QUdpSocket>();
    socket->bind(QHostAddress::LocalHost, static_cast<quint16>(Port));
    QObject::connect(socket.get(), &QUdpSocket::readyRead,
        [udp = socket.get(), Acknowledged, Hop, buffer = QByteArray(MaxDatagram, 0)]() mutable {
            ReadAll(*udp, buffer,
                [&](std::string_view Datagram, const QHostAddress& Sender, quint16 SenderPort) {
                    Handle(Hop,
                        [udp, Acknowledged, Sender, SenderPort, ack = IsAck(Datagram),
                            echo = QByteArray(Datagram.data(), static_cast<qsizetype>(Datagram.size()))] {
                            if (ack)
                                return;
                            udp->writeDatagram(echo, Sender, SenderPort);
                            if (Acknowledged)
                                udp->writeDatagram(BareAck, Sender, SenderPort);
                        });
                });
        });
    return socket;
}

// Echoes whatever arrives, as it is read or from the event queue when there
// is a Hop.
std::unique_ptr<QObject> BareTcpPeer(int Port, TZARNDeliveryQueue* Hop)
{
    auto server = std::make_unique<QTcpServer>();
    server->listen(QHostAddress::LocalHost, static_cast<quint16>(Port));
    QObject::connect(server.get(), &QTcpServer::newConnection, [listener = server.get(), Hop] {
        QTcpSocket* socket = listener->nextPendingConnection();
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(socket, &QTcpSocket::readyRead, [socket, Hop] {
            Handle(Hop, [socket, echo = socket->readAll()] {
                socket->write(echo);
                socket->flush();
            });
        });
    });
    return server;
}

int RunPeer(const std::string& Mode, int Port)
{
    const bool udp = Mode.find("udp") != std::string::npos;
    const auto hop = Mode.ends_with("-hop") ? std::make_unique<TZARNDeliveryQueue>() : nullptr;
    std::unique_ptr<TZARNBaseVOLM3> engine;
    std::unique_ptr<QObject> socket;
    if (Mode.rfind("engine", 0) == 0)
        engine = EnginePeer(udp, Port);
    else if (udp)
        socket = BareUdpPeer(Port, Mode.find("-acked") != std::string::npos, hop.get());
    else
        socket = BareTcpPeer(Port, hop.get());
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
            if (!Answered)
                Answered = Datagram.find("_UCC") != std::string::npos;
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

// The same exchange over a bare TCP socket: the peer echoes the bytes. What
// arrives is counted as it is read, or from the event queue when there is a
// Hop.
class TBareTcpClient {
public:
    TBareTcpClient(int Port, TZARNDeliveryQueue* Hop)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(Port));
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this, Hop] {
            Handle(Hop, [this, bytes = m_socket.readAll()] { m_received += bytes.size(); });
        });
    }

    bool Ready()
    {
        const bool connected
            = PumpUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; });
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return connected;
    }

    bool RoundTrip(const QByteArray& Message)
    {
        const qsizetype target = m_received + Message.size();
        m_socket.write(Message);
        m_socket.flush();
        return PumpUntil([&] { return m_received >= target; });
    }

private:
    QTcpSocket m_socket;
    qsizetype m_received = 0;
};

// The same exchange over a bare UDP socket: the peer echoes the datagram;
// when Acknowledged, both sides also acknowledge what they receive. Each
// datagram is handled as it is read, or from the event queue when there is a
// Hop.
class TBareUdpClient {
public:
    TBareUdpClient(int Port, bool Acknowledged, TZARNDeliveryQueue* Hop)
        : m_port(static_cast<quint16>(Port))
        , m_acknowledged(Acknowledged)
    {
        m_socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this, Hop] {
            ReadAll(m_socket, m_buffer,
                [this, Hop](std::string_view Datagram, const QHostAddress& Sender,
                    quint16 SenderPort) {
                    Handle(Hop, [this, Sender, SenderPort, ack = IsAck(Datagram)] {
                        if (ack)
                            return;
                        ++m_echoes;
                        if (m_acknowledged)
                            m_socket.writeDatagram(BareAck, Sender, SenderPort);
                    });
                });
        });
    }

    bool RoundTrip(const QByteArray& Message)
    {
        const std::size_t target = m_echoes + 1;
        m_socket.writeDatagram(Message, QHostAddress::LocalHost, m_port);
        return PumpUntil([&] { return m_echoes >= target; });
    }

private:
    quint16 m_port;
    bool m_acknowledged;
    QUdpSocket m_socket;
    QByteArray m_buffer { MaxDatagram, 0 };
    std::size_t m_echoes = 0;
};

using Clock = std::chrono::steady_clock;

double Median(std::vector<double>& Samples)
{
    std::nth_element(Samples.begin(), Samples.begin() + Samples.size() / 2, Samples.end());
    return Samples[Samples.size() / 2];
}

// Keeps this process, and the peers it starts meanwhile, on the CPU it runs
// on; gives the old affinity back at the end.
class TOneCpu {
public:
    TOneCpu()
    {
        const int cpu = sched_getcpu();
        if (cpu < 0 || sched_getaffinity(0, sizeof m_old, &m_old) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        m_pinned = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~TOneCpu()
    {
        if (m_pinned)
            sched_setaffinity(0, sizeof m_old, &m_old);
    }
    TOneCpu(const TOneCpu&) = delete;
    TOneCpu& operator=(const TOneCpu&) = delete;

private:
    cpu_set_t m_old {};
    bool m_pinned = false;
};

using TRoundTrip = std::function<bool()>;

// One series of round-trip times.
struct TSeries {
    TRoundTrip RoundTrip;
    std::vector<double> Samples {};

    // An exchange leaves work behind (the acknowledgement that arrives after
    // the answer, and the peer's reading of the last one): it is done before
    // the next exchange, outside every measurement, as it would be between
    // two messages of an auction.
    bool Timed()
    {
        const auto start = Clock::now();
        const bool answered = RoundTrip();
        Samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        std::this_thread::sleep_for(SettleTime);
        QCoreApplication::processEvents();
        return answered;
    }
};

// Each iteration is one round trip through the engines and one over each
// kind of bare socket exchange, so that all meet the same load. All processes
// share one CPU: on a virtual machine a wake-up on another, idle CPU costs
// tens of microseconds, and whether the scheduler spreads a pair of processes
// or keeps it together depends on their traffic pattern, not on the work
// measured here. On one CPU every exchange pays for all of its work, the
// peer's included.
void BM_RoundTrip(benchmark::State& State, bool Udp)
{
    const TOneCpu oneCpu;
    const std::string bareMode = Udp ? "bare-udp-acked" : "bare-tcp";
    const int enginePort = FreePort(Udp);
    const int barePort = FreePort(Udp);
    const int hopPort = FreePort(Udp);
    const int pingPongPort = Udp ? FreePort(true) : 0;
    TPeer enginePeer(Udp ? "engine-udp" : "engine-tcp", enginePort);
    TPeer barePeer(bareMode, barePort);
    TPeer hopPeer(bareMode + "-hop", hopPort);
    std::optional<TPeer> pingPongPeer;
    if (Udp)
        pingPongPeer.emplace("bare-udp", pingPongPort);
    TZARNDeliveryQueue hop;
    TEngineClient engine(Udp, enginePort);
    std::optional<TBareTcpClient> bareTcp;
    std::optional<TBareTcpClient> hopTcp;
    std::optional<TBareUdpClient> bareUdp;
    std::optional<TBareUdpClient> hopUdp;
    std::optional<TBareUdpClient> pingPong;
    if (Udp) {
        bareUdp.emplace(barePort, true, nullptr);
        hopUdp.emplace(hopPort, true, &hop);
        pingPong.emplace(pingPongPort, false, nullptr);
    } else {
        bareTcp.emplace(barePort, nullptr);
        hopTcp.emplace(hopPort, &hop);
    }
    const bool ready = enginePeer.Ready() && barePeer.Ready() && hopPeer.Ready() && engine.Ready()
        && (Udp ? pingPongPeer->Ready() : bareTcp->Ready() && hopTcp->Ready());
    if (!ready) {
        State.SkipWithError("peer not ready");
        return;
    }
    const auto size = static_cast<std::size_t>(State.range(0));
    const TVariantArray fields = FieldsOfSize(size);
    const QByteArray message(static_cast<qsizetype>(size), 'x');
    std::vector<TSeries> series;
    series.push_back({ [&] {
        const std::size_t target = engine.Echoes + 1;
        engine.Engine.SendMessage(PeerName, Echo, fields, false);
        return PumpUntil([&] { return engine.Echoes >= target; });
    } });
    if (Udp) {
        series.push_back({ [&] { return bareUdp->RoundTrip(message); } });
        series.push_back({ [&] { return hopUdp->RoundTrip(message); } });
        series.push_back({ [&] { return pingPong->RoundTrip(message); } });
    } else {
        series.push_back({ [&] { return bareTcp->RoundTrip(message); } });
        series.push_back({ [&] { return hopTcp->RoundTrip(message); } });
    }
    for (auto _ : State)
        for (auto& one : series)
            if (!one.Timed()) {
                State.SkipWithError("no answer");
                return;
            }
    const double engineMedian = Median(series[0].Samples);
    const double bareMedian = Median(series[1].Samples);
    const double hopMedian = Median(series[2].Samples);
    State.counters["engine_us"] = engineMedian;
    State.counters["bare_us"] = bareMedian;
    State.counters["ratio"] = engineMedian / bareMedian;
    State.counters["hop_us"] = hopMedian - bareMedian;
    if (Udp) {
        const double pingPongMedian = Median(series[3].Samples);
        State.counters["pingpong_us"] = pingPongMedian;
        State.counters["pingpong_ratio"] = engineMedian / pingPongMedian;
    }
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
