// The buyer dialect's dispatch of a price change: look-up, conversion of the
// fields and the typed event.

#include "UnVOLM3DEFBuyer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// The fields arrive as strings, as a received datagram's would, so each dispatch must convert
// them: clock 3, price 125050, step 10.
TVariantArray PriceChangeFields()
{
    return { std::string("3"), std::string("125050"), std::string("10") };
}

void BM_DispatchPriceChange(benchmark::State& State)
{
    TVOLM3DEFBuyer dialect;
    dialect.SetMasterNetworkID("BUYER7");
    std::int64_t sum = 0;
    // Each raised event adds 3 + 125050 + 10 = 125063 to sum, so the check after the loop also
    // proves the three fields were converted to these values.
    dialect.OnPriceChangeTDL = [&](const std::string&, const std::string&, int ClockID, int Price,
                                   int StepValue) { sum += ClockID + Price + StepValue; };
    // Built once, outside the loop, so the timing covers only look-up, conversion and the event;
    // the fresh-fields variant below adds building the list.
    TVariantArray data = PriceChangeFields();
    const std::string sender = "KLOK03";
    const std::string host = "127.0.0.2";
    const std::string trigger = "PC";
    for (auto _ : State)
        dialect.DispatchMessage(0, sender, host, 8002, trigger, data);
    // One item per dispatch, so the reported rate is dispatches per second.
    State.SetItemsProcessed(State.iterations());
    if (sum != static_cast<std::int64_t>(State.iterations()) * 125063)
        State.SkipWithError("not every price change was raised");
}
BENCHMARK(BM_DispatchPriceChange);

// As the receive path hands it over: a fresh field list per message.
void BM_DispatchPriceChangeFreshFields(benchmark::State& State)
{
    TVOLM3DEFBuyer dialect;
    std::int64_t raised = 0;
    dialect.OnPriceChangeTDL
        = [&](const std::string&, const std::string&, int, int, int) { ++raised; };
    const std::string sender = "KLOK03";
    const std::string trigger = "PC";
    for (auto _ : State) {
        // Three newly built strings per iteration, so their allocation counts in the timing.
        TVariantArray data = PriceChangeFields();
        // The host is left empty here, so the event does not depend on it being given.
        dialect.DispatchMessage(0, sender, {}, 8002, trigger, data);
    }
    State.SetItemsProcessed(State.iterations());
    // Only a count is checked here; the values are checked by BM_DispatchPriceChange.
    if (raised != static_cast<std::int64_t>(State.iterations()))
        State.SkipWithError("not every price change was raised");
}
BENCHMARK(BM_DispatchPriceChangeFreshFields);

// A code with no assigned event: look-up, then the unknown-message path.
void BM_DispatchUnhandled(benchmark::State& State)
{
    TVOLM3DEFBuyer dialect;
    TVariantArray data = PriceChangeFields();
    // Differs from the handled "PC" only in case. No handler is set and nothing is counted, so a
    // wrong result would go unnoticed.
    const std::string trigger = "pc";
    for (auto _ : State)
        dialect.DispatchMessage(0, {}, {}, 8002, trigger, data);
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_DispatchUnhandled);

} // namespace

int main(int argc, char** argv)
{
    // A QCoreApplication exists for the whole run, before any benchmark builds a dialect.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
