#include "kloklay.h"

#include "eventloop.h"

#include <QApplication>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The clock screen's dial, shown (offscreen) so that every repaint paints
// and reaches the window's backing store.
std::unique_ptr<DEdoz> ShownDial()
{
    auto dial = std::make_unique<DEdoz>();
    dial->resize(429, 443);
    dial->SetBlockwidth(10);
    dial->SetdotShape(dscircle);
    dial->SetDotcolor(Qt::red);
    dial->show();
    if (!ProcessEventsUntil([&] { return dial->windowHandle()->isExposed(); }))
        return nullptr;
    ProcessEventsFor(50);
    return dial;
}

// One move of the active dot, with the repaint of the two dots' boxes; when
// HideFirst, what the clock screen does for every price: hide the dot, show
// the next.
void BM_MoveActiveDot(benchmark::State& State, bool HideFirst)
{
    const auto dial = ShownDial();
    if (!dial) {
        State.SkipWithError("the dial was not exposed");
        return;
    }
    int position = 0;
    for (auto _ : State) {
        position = (position + 1) % DEdoz::DotCount;
        if (HideFirst)
            dial->SetactiveDot(-1);
        dial->SetactiveDot(position);
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK_CAPTURE(BM_MoveActiveDot, move, false);
BENCHMARK_CAPTURE(BM_MoveActiveDot, hide_then_move, true);

// A full repaint of the 429 x 443 dial.
void BM_FullRepaint(benchmark::State& State)
{
    const auto dial = ShownDial();
    if (!dial) {
        State.SkipWithError("the dial was not exposed");
        return;
    }
    for (auto _ : State)
        dial->repaint();
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_FullRepaint);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
