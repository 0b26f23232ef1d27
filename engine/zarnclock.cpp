/*
 * Keeps one process-wide clock pointer, starting at the steady-clock instance, which SetCurrent
 * replaces and Current reads.
 */
#include "zarnclock.h"

#include <chrono>

namespace {
const TZARNClock SystemClock;
const TZARNClock* Installed = &SystemClock;
} // namespace

std::int64_t TZARNClock::MonotonicNanoseconds() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const TZARNClock& TZARNClock::Current()
{
    return *Installed;
}

void TZARNClock::SetCurrent(const TZARNClock* Clock)
{
    // A null pointer falls back to the system clock.
    Installed = Clock ? Clock : &SystemClock;
}
