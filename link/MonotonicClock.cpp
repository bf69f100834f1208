/*
 * Supplies the program's MonotonicClock: steady_clock read in whole milliseconds, one
 * function-local static instance that every SteadyClock() caller shares.
 */
#include "link/MonotonicClock.h"

#include <chrono>

namespace korva {

namespace {
class SteadyMonotonicClock final : public MonotonicClock {
public:
    std::int64_t NowMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};
} // namespace

MonotonicClock& SteadyClock()
{
    static SteadyMonotonicClock clock;
    return clock;
}

} // namespace korva
