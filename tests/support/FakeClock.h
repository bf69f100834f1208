#pragma once

#include "link/MonotonicClock.h"

#include <atomic>
#include <cstdint>

namespace korva::test {

// A monotonic clock that moves only when a test moves it. Any thread may read it while the test
// thread advances it.
class FakeClock final : public MonotonicClock {
public:
    explicit FakeClock(std::int64_t startMs = 1'000'000) : now_(startMs) {}
    std::int64_t NowMs() const override { return now_.load(std::memory_order_acquire); }
    void Advance(std::int64_t ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }
    void Set(std::int64_t ms) { now_.store(ms, std::memory_order_release); }

private:
    std::atomic<std::int64_t> now_;
};

} // namespace korva::test
