// Delivery of one datagram: from the sender's sendto on loopback until
// OnDataIn runs on the application's thread (the listener's wait, receive
// and hand-over), with the heap allocations made on the way once warm.

#include "ZarnUDPClientServer.h"
#include "latencycounters.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Raised by the replaced operator new at the end of the file; the default array new calls that
// operator too, so array allocations are counted as well.
std::atomic<long> g_allocations = 0;

QCoreApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_zarnudp";
    static char* argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
    return application;
}

void DatagramToOnDataIn(benchmark::State& State)
{
    Application();
    TZarnIPUDPClientServer server;
    TZarnSocketHandles bindings;
    // Binds to loopback with no port given; the port actually used is read from Bindings() later.
    bindings.Add().SetIP("127.0.0.1");
    server.SetBindings(bindings);
    std::atomic<int> delivered = 0;
    server.OnDataIn = [&](TZarnIPUDPClientServer*, const std::string&, const std::string&,
                          std::uint16_t) { ++delivered; };
    // Activated before the target is built, so the bound port is known when Bindings()[0].Port()
    // is read.
    server.SetActive(true);

    udpsocket::TSocketHandle sender;
    udpsocket::CreateDatagramSocket(sender);
    const udpsocket::TEndpoint target { 0x7F000001,
        static_cast<std::uint16_t>(server.Bindings()[0].Port()) };
    // One GSM block after the audio kind byte, as the gateway sends it.
    const std::string datagram(66, '\x01');

    constexpr int WarmUp = 50;
    std::vector<double> latencies;
    long allocations = 0;
    int iteration = 0;
    for (auto _ : State) {
        const int before = delivered;
        const long allocationsBefore = g_allocations;
        const auto start = std::chrono::steady_clock::now();
        std::size_t sent;
        udpsocket::SendTo(sender, datagram, target, sent);
        // Events are processed until OnDataIn has run, so each time includes the hand-over to this
        // thread, not only the receive.
        while (delivered == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const auto end = std::chrono::steady_clock::now();
        // The first 50 of the 5000 iterations are dropped from both latency and allocations, so
        // the divisor at the end is 4950.
        if (++iteration <= WarmUp)
            continue;
        allocations += g_allocations - allocationsBefore;
        latencies.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    udpsocket::Close(sender);

    // Allocations are summed over the kept iterations and divided by their number, giving the
    // average per datagram.
    State.counters["allocs_per_datagram"]
        = static_cast<double>(allocations) / static_cast<double>(latencies.size());
    ReportLatencies(State, std::move(latencies));
}

} // namespace

BENCHMARK(DatagramToOnDataIn)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// A size of zero is raised to one so that malloc cannot return null for it and make the allocation
// throw.
void* operator new(std::size_t Size)
{
    ++g_allocations;
    if (void* memory = std::malloc(Size ? Size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* Memory) noexcept
{
    std::free(Memory);
}

void operator delete(void* Memory, std::size_t) noexcept
{
    std::free(Memory);
}
