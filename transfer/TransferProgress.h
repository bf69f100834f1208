#pragma once

#include <atomic>
#include <cstdint>

namespace korva {

// Progress of the running transfer. The send click sets Percent and SentBytes to 0 before the engine
// starts; from then on only the engine writes it, and the UiTick reads it. Every field is read and
// written whole.
struct TransferProgress_Structure {
    // The moment the controller accepted the file start, on the monotonic millisecond clock, so that
    // a change of the computer's clock cannot make the estimate jump.
    std::atomic<std::int64_t> StartTimeMs{0};
    std::atomic<std::int32_t> TotalBytes{0}; // the file size, set at the same moment
    std::atomic<std::int32_t> SentBytes{0};  // bytes acknowledged by the controller so far
    std::atomic<std::int32_t> Percent{0};    // SentBytes / TotalBytes x 100, halves to even
};

// What the transfer engine shares with the UI thread besides LinkStatus. The program has one.
struct TransferShared {
    TransferProgress_Structure TransferProgress;
    // Seconds since the last successful transfer: set to 0 by the engine on success, increased by 1
    // by every tick of the "File sent" line's timer.
    std::atomic<std::int32_t> SecondsSinceSent{0};
};

} // namespace korva
