#pragma once

#include <atomic>
#include <cstdint>

namespace korva {

// A monotonic millisecond clock. Durations (resends, give-ups, reply waits, estimates) are measured
// with it, never with the wall clock. The program uses SteadyClock(); tests hand a FakeClock to the
// parts whose rules run over seconds, so those rules are checked without waiting.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    // Milliseconds since an arbitrary fixed point; never goes backwards. Safe from any thread.
    virtual std::int64_t NowMs() const = 0;
};

// std::chrono::steady_clock in milliseconds.
MonotonicClock& SteadyClock();

} // namespace korva
