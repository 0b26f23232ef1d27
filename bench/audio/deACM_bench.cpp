// GSM decoding and encoding speed, and allocations per block while playing and
// recording through ALSA's null PCM after warm-up.

#include "deACM.h"
#include "deAudioIn.h"
#include "deAudioOut.h"

#include <QCoreApplication>

#include "eventloop.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
// Raised by every call of the replaced global operator new below; relaxed order is enough because
// only the total is read.
std::atomic<long> allocations { 0 };
}

// A size of zero is raised to one so that malloc never returns null for it, which would otherwise
// throw bad_alloc.
void* operator new(std::size_t Size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(Size ? Size : 1))
        return p;
    throw std::bad_alloc();
}
// The nothrow form is counted as well, and it reports failure by returning null instead of
// throwing.
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(Size ? Size : 1);
}
// Array allocations go through the counting operator new, so each one is counted exactly once.
void* operator new[](std::size_t Size)
{
    return operator new(Size);
}
// Every delete form releases with free, matching the malloc in the replaced news.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

TdeWaveFormat Pcm8k()
{
    return PcmWaveFormat(1, 8000, 16);
}

TdeWaveFormat Gsm()
{
    return GsmWaveFormat();
}

// One second of a voice-like signal at 8000 Hz.
std::vector<std::uint8_t> Speechish()
{
    std::vector<std::uint8_t> b;
    for (int i = 0; i < 8000; ++i) {
        const double t = i / 8000.0;
        const auto v = static_cast<std::int16_t>(
            6000 * std::sin(2 * M_PI * 180 * t) * (1 + std::sin(2 * M_PI * 3 * t))
            + 2000 * std::sin(2 * M_PI * 1100 * t));
        // Each sample is stored low byte first. The peak, 6000 × 2 + 2000 = 14000, stays within
        // int16, so no sample wraps.
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return b;
}

// Each iteration converts all of In in pieces of Piece bytes. kIsRate divides the iteration count
// by elapsed time, and In is one second of audio, so the result is the multiple of real time.
void ConvertSecondByBlocks(
    benchmark::State& State, TdeAudioConvertor& C, const std::vector<std::uint8_t>& In, int Piece)
{
    for (auto _ : State) {
        for (std::size_t at = 0; at < In.size(); at += static_cast<std::size_t>(Piece))
            C.Convert(In.data() + at, Piece);
    }
    // Seconds of audio per second of CPU: how many times real time.
    State.counters["x_realtime"]
        = benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

void BM_GsmEncode(benchmark::State& State)
{
    TdeAudioConvertor c;
    c.SetFormatIn(Pcm8k());
    c.SetFormatOut(Gsm());
    c.SetActive(true);
    // 640 bytes are 320 samples, which is one GSM block, so one second takes 25 calls.
    ConvertSecondByBlocks(State, c, Speechish(), 640);
}
BENCHMARK(BM_GsmEncode)->Unit(benchmark::kMillisecond);

void BM_GsmDecode(benchmark::State& State)
{
    TdeAudioConvertor encode;
    encode.SetFormatIn(Pcm8k());
    encode.SetFormatOut(Gsm());
    encode.SetActive(true);
    std::vector<std::uint8_t> gsm;
    // The encoder's output is gathered here, and the decode loop below reads whatever gsm holds
    // after the Convert call.
    encode.OnAudioConverted = [&](TdeAudioComponent*, const void* d, int n, bool&) {
        gsm.insert(gsm.end(), static_cast<const std::uint8_t*>(d),
            static_cast<const std::uint8_t*>(d) + n);
    };
    const auto pcm = Speechish();
    encode.Convert(pcm.data(), static_cast<int>(pcm.size()));
    TdeAudioConvertor c;
    c.SetFormatIn(Gsm());
    c.SetFormatOut(Pcm8k());
    c.SetActive(true);
    // 65 bytes are one encoded GSM block per Convert call.
    ConvertSecondByBlocks(State, c, gsm, 65);
}
BENCHMARK(BM_GsmDecode)->Unit(benchmark::kMillisecond);

// QCoreApplication keeps references to argc and argv, so they are static like the application. The
// application is built on the first call and shared by both device benchmarks.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_deACM";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    return app;
}

// Plays 640-byte blocks one at a time, as received audio arrives.
void BM_PlayAllocationsPerBlock(benchmark::State& State)
{
    App();
    setenv("ZARN_WAVE_OUT", "null", 1);
    TdeAudioOut out;
    out.SetFormat(Pcm8k());
    out.SetMaximumBuffers(4);
    long played = 0;
    out.OnAudioPlayed = [&](TdeAudioComponent*, const void*, int) { ++played; };
    out.SetActive(true);
    const std::vector<std::uint8_t> block(640, 1);
    auto playOne = [&] {
        const long before = played;
        out.Play(block.data(), 640);
        // Each Play waits until OnAudioPlayed reports it, so the next block is not played before
        // this one is reported.
        ProcessEventsUntil([&] { return played > before; });
    };
    // Twenty blocks are played before the count starts, so allocations made while the device
    // starts up fall outside it.
    for (int i = 0; i < 20; ++i)
        playOne();
    long blocks = 0;
    const long start = allocations.load();
    for (auto _ : State) {
        playOne();
        ++blocks;
    }
    // With Iterations(200), blocks is 200 here, and the figure is the average over them.
    State.counters["allocs_per_block"]
        = static_cast<double>(allocations.load() - start) / static_cast<double>(blocks);
    out.SetActive(false);
}
BENCHMARK(BM_PlayAllocationsPerBlock)->Iterations(200)->Unit(benchmark::kMillisecond);

// Records 1000-byte buffers and encodes them, as the transmit path does (real time: 62.5 ms each).
void BM_RecordAllocationsPerBlock(benchmark::State& State)
{
    App();
    setenv("ZARN_WAVE_IN", "null", 1);
    TdeAudioIn in;
    in.SetFormat(Pcm8k());
    // Two buffers of 1000 bytes each; at 16 bits and 8000 Hz, each buffer holds 500 samples.
    in.SetBufferCount(2);
    in.SetBufferSize(1000);
    TdeAudioConvertor encode;
    encode.SetFormatOut(Gsm());
    // in becomes the convertor's source, so recording feeds the GSM encoding that is measured
    // along with it.
    encode.SetAudioSource(&in);
    long recorded = 0;
    in.OnAudioRecorded = [&](TdeAudioComponent*, const void*, int) { ++recorded; };
    in.SetActive(true);
    // Five buffers are recorded before counting starts, so start-up allocations are left out.
    ProcessEventsUntil([&] { return recorded >= 5; });
    long blocks = 0;
    const long start = allocations.load();
    for (auto _ : State) {
        const long before = recorded;
        // Each iteration waits for exactly one more recorded buffer, so the allocations summed
        // over the loop divide into a per-buffer figure.
        ProcessEventsUntil([&] { return recorded > before; });
        ++blocks;
    }
    State.counters["allocs_per_block"]
        = static_cast<double>(allocations.load() - start) / static_cast<double>(blocks);
    in.SetActive(false);
}
BENCHMARK(BM_RecordAllocationsPerBlock)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
