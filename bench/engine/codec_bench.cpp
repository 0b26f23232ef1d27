// Composing and parsing a price change, and the whole receive path from the
// communication engine's data-in callback to OnMessageDispatch.

#include "standin_commengine.h"
#include "zarnbasevolm3.h"
#include "zarncodec.h"

#include <QByteArray>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// Unlike the dialect bench, the fields here are 64-bit integers (3, 1250, 10), so composing has to
// turn them into text.
TZARNMessage PriceChange(TZARNConnectionType Type)
{
    TZARNMessage msg;
    msg.Trigger = "PC";
    msg.Data = { std::int64_t { 3 }, std::int64_t { 1250 }, std::int64_t { 10 } };
    msg.RouteInformation.ConnectionType = Type;
    msg.RouteInformation.NetworkID = "KLOK03";
    return msg;
}

void BM_ComposeMessage(benchmark::State& State)
{
    TZARNMessage msg = PriceChange(TZARNConnectionType::Multicast);
    for (auto _ : State)
        benchmark::DoNotOptimize(ComposeDatagram(msg, ';'));
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ComposeMessage);

void BM_ParseMessage(benchmark::State& State)
{
    const std::string datagram = ComposeDatagram(PriceChange(TZARNConnectionType::Multicast), ';');
    for (auto _ : State) {
        // A new message for each parse, so no fields are left over from the previous iteration.
        TZARNMessage msg;
        ParseDatagram(datagram, TZARNConnectionType::Multicast, ';', msg);
        benchmark::DoNotOptimize(msg);
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ParseMessage);

// 50 peers: 15 clocks on multicast and unicast, gateways and the login server.
void BM_ReceivePath(benchmark::State& State)
{
    TZARNBaseVOLM3 engine;
    TStandInCommEngine* comm = TStandInCommEngine::Latest();
    if (!comm) {
        State.SkipWithError("stand-in engine library not loaded");
        return;
    }
    // Connection 0 is the multicast link on port 8002 that RaiseDataIn feeds below. Connection 2
    // is unicast on 8001.
    comm->AddConnection(
        0, "MulticastGeneral", TZARNConnectionType::Multicast, "", 8002, "", 8002, true);
    comm->AddConnection(2, "UnicastClient", TZARNConnectionType::Unicast, "", 0, "", 8001, true);
    for (int i = 0; i < 50; ++i) {
        const std::string id = "PEER" + std::to_string(i);
        const std::string address = "127.0.1." + std::to_string(i + 1);
        // Peers 0, 3, …, 48 (17 of them) are registered with 1, the other 33 with 3. PEER24 gets
        // address 127.0.1.25.
        engine.RegisterApplication(id, i % 3 == 0 ? 1 : 3, address);
        engine.ConnectUser(id, address, 0);
        // Each peer is connected on both connection 0 and connection 2.
        engine.ConnectUser(id, address, 2);
    }
    std::int64_t dispatched = 0;
    engine.OnMessageDispatch = [&](int, const std::string&, const std::string&, int,
                                   const std::string&, const TVariantArray&, bool& Handled) {
        ++dispatched;
        Handled = true;
    };
    const std::string datagram = ComposeDatagram(PriceChange(TZARNConnectionType::Multicast), ';');
    for (auto _ : State)
        comm->RaiseDataIn(0, -1, datagram, "127.0.1.25", 8002);
    State.SetItemsProcessed(State.iterations());
    // Every raised datagram must reach OnMessageDispatch exactly once.
    if (dispatched != static_cast<std::int64_t>(State.iterations()))
        State.SkipWithError("not every message was dispatched");
}
BENCHMARK(BM_ReceivePath);

} // namespace

int main(int argc, char** argv)
{
    qputenv("ZARN_COMMENGINE", QByteArray(STANDIN_COMMENGINE_PATH));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
