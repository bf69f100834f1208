#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace korva {

// Wakes a thread that waits for the next valid datagram. The receiver thread calls Notify() after
// it has set ReplyFlag for a datagram; a waiting thread (the transfer engine) sleeps in short,
// bounded passes and wakes as soon as that happens, instead of sleeping a fixed time per look.
//
// Notify() costs one atomic increment and one atomic load while nobody waits, so the receiver pays
// nothing for it while no transfer runs. Every call may come from any thread.
class PacketSignal {
public:
    using Microseconds = std::chrono::microseconds;

    // Wakes every thread inside Wait(). Also used to wake a waiter for another reason (a stop
    // request); the waiter then finds its own condition true.
    void Notify();

    // One pass of a wait: returns as soon as `ready()` is true, or after at most `spin` of polling
    // (yielding the processor between looks) plus `block` of sleeping without it. With a zero
    // `spin` nothing is polled in a loop: the thread sleeps until a Notify() or until `block` has
    // passed. Returns ready()'s last value.
    bool Wait(const std::function<bool()>& ready, Microseconds spin, Microseconds block);

    // Notifications so far (for tests and diagnostics).
    std::uint64_t Count() const { return count_.load(); }

private:
    std::atomic<std::uint64_t> count_{0};
    std::atomic<int> waiters_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
};

} // namespace korva
