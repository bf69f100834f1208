#include "link/PacketSignal.h"

#include <thread>

namespace korva {

void PacketSignal::Notify() {
    count_.fetch_add(1);
    // A waiter registers before it checks its condition under the mutex; taking the mutex here
    // means it is either before that check (and sees the new state) or already asleep (and is woken).
    if (waiters_.load() > 0) {
        { std::lock_guard lock(mutex_); }
        wake_.notify_all();
    }
}

bool PacketSignal::Wait(const std::function<bool()>& ready, Microseconds spin, Microseconds block) {
    if (ready())
        return true;
    if (spin.count() > 0) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end = Clock::now() + spin;
        // Polling gives the processor away between looks: on a busy machine the receiver thread
        // (or whoever else is runnable) gets it at once, instead of waiting for the poller's time
        // slice to end.
        while (Clock::now() < end) {
            if (ready())
                return true;
            std::this_thread::yield();
        }
    }
    if (block.count() <= 0)
        return ready();
    waiters_.fetch_add(1);
    bool result;
    {
        std::unique_lock lock(mutex_);
        result = wake_.wait_for(lock, block, ready);
    }
    waiters_.fetch_sub(1);
    return result;
}

} // namespace korva
