// The audio stream's receive path, from an audio datagram arriving at the socket
// until its decoded samples are queued at the output device (ALSA's null PCM), with
// recording and sending going on as in a session; the heap allocations per block
// once warm; and the wake-ups of an idle connected stream.

#include "latencycounters.h"
#include "udpaudio.h"
#include "udpaudiowire.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long> g_allocations { 0 };
}

void* operator new(std::size_t Size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(Size ? Size : 1))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t Size)
{
    return operator new(Size);
}
void operator delete(void* Memory) noexcept
{
    std::free(Memory);
}
void operator delete(void* Memory, std::size_t) noexcept
{
    std::free(Memory);
}
void operator delete[](void* Memory) noexcept
{
    std::free(Memory);
}
void operator delete[](void* Memory, std::size_t) noexcept
{
    std::free(Memory);
}

namespace {

using Clock = std::chrono::steady_clock;

void Application()
{
    static int argc = 1;
    static char name[] = "bench_udpaudio";
    static char* argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
    setenv("ZARN_WAVE_OUT", "null", 1);
    setenv("ZARN_WAVE_IN", "null", 1);
}

// A loopback socket standing in for the gateway.
struct FakeGateway {
    FakeGateway()
    {
        udpsocket::CreateDatagramSocket(Socket);
        udpsocket::Bind(Socket, { 0x7F000001, 0 });
        udpsocket::BoundEndpoint(Socket, Local);
    }
    ~FakeGateway() { udpsocket::Close(Socket); }
    // Takes whatever the stream sent.
    void Drain()
    {
        char buffer[2048];
        std::size_t length = 0;
        udpsocket::TEndpoint source;
        while (udpsocket::ReceiveFrom(Socket, buffer, sizeof buffer, length, source) == 0
            && length > 0) { }
    }
    udpsocket::TSocketHandle Socket = udpsocket::InvalidSocket;
    udpsocket::TEndpoint Local;
};

// Ticks every 40 ms, the time of one GSM block; waiting sleeps in the event loop, and
// the timer, once started, allocates nothing.
class BlockTicker {
public:
    BlockTicker()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(40);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        m_timer.start();
    }
    void Wait()
    {
        const long seen = m_ticks;
        while (m_ticks == seen)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

private:
    QTimer m_timer;
    long m_ticks = 0;
};

// One GSM block per datagram, every 40 ms as the gateway sends it; the stream records
// and sends meanwhile. Latency ends when the receive handler has queued the block.
void DatagramToOutputDevice(benchmark::State& State)
{
    Application();
    FakeGateway gateway;
    TUDPAudio stream;
    stream.SetMaximumBuffers(4);
    stream.SetClusterID("BENCH");
    long errors = 0;
    stream.OnError = [&](const std::string&) { ++errors; };
    stream.StartAudio();
    stream.Connect("127.0.0.1", gateway.Local.Port);
    std::atomic<long> handled = 0;
    Clock::time_point handledAt;
    auto receive = stream.ClientServer().OnDataIn;
    stream.ClientServer().OnDataIn
        = [&](TZarnIPUDPClientServer* Sender, const std::string& Datagram,
              const std::string& Address, std::uint16_t Port) {
              receive(Sender, Datagram, Address, Port);
              handledAt = Clock::now();
              ++handled;
          };
    const udpsocket::TEndpoint target { 0x7F000001,
        static_cast<std::uint16_t>(stream.ClientServer().Bindings()[0].Port()) };
    const std::string block(65, '\x55');
    const std::string datagram = udpaudiowire::Datagram(udpaudiowire::Audio, block);

    constexpr int WarmUp = 25;
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(State.max_iterations));
    long allocations = 0;
    long blocks = 0;
    BlockTicker ticker;
    int iteration = 0;
    for (auto _ : State) {
        // The devices' notices and recording run while we wait for the next block.
        ticker.Wait();
        gateway.Drain();
        const long before = handled;
        const long allocationsBefore = g_allocations;
        const auto start = Clock::now();
        std::size_t sent = 0;
        udpsocket::SendTo(gateway.Socket, datagram, target, sent);
        while (handled == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (++iteration > WarmUp) {
            latencies.push_back(
                std::chrono::duration<double, std::micro>(handledAt - start).count());
            allocations += g_allocations - allocationsBefore;
            ++blocks;
        }
    }
    stream.SetAllowTransmit(false);
    stream.Disconnect();

    ReportLatencies(State, std::move(latencies));
    State.counters["allocs_per_block"]
        = static_cast<double>(allocations) / static_cast<double>(blocks);
    State.counters["errors"] = static_cast<double>(errors - 1); // less the disconnect notice
}

// Heap allocations per block over a whole stretch of a session once warm: blocks
// arriving and played, the device's notices, recording, encoding and sending.
void SessionAllocationsPerBlock(benchmark::State& State)
{
    Application();
    FakeGateway gateway;
    TUDPAudio stream;
    stream.SetMaximumBuffers(4);
    int played = 0;
    int recorded = 0;
    stream.AudioOut().OnAudioPlayed = [&](TdeAudioComponent*, const void*, int) { ++played; };
    stream.SetOnAudioRecorded([&](TdeAudioComponent*, const void*, int) { ++recorded; });
    stream.StartAudio();
    stream.Connect("127.0.0.1", gateway.Local.Port);
    const udpsocket::TEndpoint target { 0x7F000001,
        static_cast<std::uint16_t>(stream.ClientServer().Bindings()[0].Port()) };
    const std::string datagram
        = udpaudiowire::Datagram(udpaudiowire::Audio, std::string(65, '\x55'));

    BlockTicker ticker;
    auto runFor = [&](int Blocks) {
        for (int i = 0; i < Blocks; ++i) {
            std::size_t sent = 0;
            udpsocket::SendTo(gateway.Socket, datagram, target, sent);
            ticker.Wait();
            gateway.Drain();
        }
    };
    for (auto _ : State) {
        runFor(25);
        const long allocationsBefore = g_allocations;
        const int playedBefore = played;
        const int recordedBefore = recorded;
        runFor(static_cast<int>(State.range(0)));
        State.counters["allocs_per_block_played"]
            = static_cast<double>(g_allocations - allocationsBefore)
            / std::max(1, played - playedBefore);
        State.counters["blocks_played"] = played - playedBefore;
        State.counters["buffers_recorded"] = recorded - recordedBefore;
    }
}

// Voluntary context switches of every thread of the process: each is a thread
// going to sleep, so each is followed by a wake-up.
long ContextSwitches()
{
    long total = 0;
    const QDir tasks("/proc/self/task");
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + "/status");
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(24).trimmed().toLong();
        }
    }
    return total;
}

// Connected, nothing arriving. Argument 0: devices closed; 1: started, so recording,
// encoding and sending, with the heap allocations per buffer recorded.
void IdleConnectedWakeUps(benchmark::State& State)
{
    Application();
    FakeGateway gateway;
    TUDPAudio stream;
    int recorded = 0;
    stream.SetOnAudioRecorded([&](TdeAudioComponent*, const void*, int) { ++recorded; });
    if (State.range(0))
        stream.StartAudio();
    stream.Connect("127.0.0.1", gateway.Local.Port);
    constexpr int Seconds = 5;
    for (auto _ : State) {
        QEventLoop loop;
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
        stop.start(1000);
        loop.exec(); // settle
        const long before = ContextSwitches();
        stop.start(Seconds * 1000);
        const long allocationsBefore = g_allocations;
        const int recordedBefore = recorded;
        loop.exec();
        const long allocations = g_allocations - allocationsBefore;
        // The loop's own timer wakes the main thread once.
        State.counters["wakeups_per_s"]
            = static_cast<double>(ContextSwitches() - before - 1) / Seconds;
        if (State.range(0)) {
            State.counters["buffers_recorded"] = recorded - recordedBefore;
            State.counters["allocs_per_buffer_recorded"]
                = static_cast<double>(allocations) / std::max(1, recorded - recordedBefore);
        }
    }
    stream.Disconnect();
}

} // namespace

BENCHMARK(DatagramToOutputDevice)->Iterations(525)->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionAllocationsPerBlock)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(IdleConnectedWakeUps)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
