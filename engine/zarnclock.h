#pragma once

// Monotonic time for the repeat queue and the check-alive client. Tests
// install their own clock to step time without waiting.

#include <cstdint>

class TZARNClock {
public:
    virtual ~TZARNClock() = default;
    virtual std::int64_t MonotonicNanoseconds() const;

    static const TZARNClock& Current();
    // Not owned; nullptr restores the system's steady clock.
    static void SetCurrent(const TZARNClock* Clock);

    static std::uint64_t TickMs() { return Current().MonotonicNanoseconds() / 1'000'000; }
};
