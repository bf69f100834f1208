#pragma once

#include <algorithm>
#include <chrono>

namespace korva {

// How long the transfer engine polls for a reply right after a request has left, before it sleeps
// until the receiver thread signals a datagram. Polling catches a reply on a local network without
// the extra wake-up of a sleeping thread, but only pays while the reply comes within the polling
// time: the budget follows the round trips of the current transfer, covers the usual one with a
// margin, never exceeds Cap, and is zero on a link too slow for polling to catch anything.
class ReplySpinBudget {
public:
    using Microseconds = std::chrono::microseconds;
    static constexpr Microseconds Initial{200}; // before the first round trip is known
    static constexpr Microseconds Floor{100}; // a busy machine delays even a loopback reply now and then
    static constexpr Microseconds Cap{400};

    Microseconds Window() const {
        if (estimateUs_ < 0)
            return Initial;
        if (estimateUs_ > static_cast<double>(Cap.count()))
            return Microseconds(0);
        const double window = std::max(estimateUs_ * 1.5 + 20.0, static_cast<double>(Floor.count()));
        return Microseconds(static_cast<long long>(std::min(window, static_cast<double>(Cap.count()))));
    }

    // A request answered on its first sending, `roundTrip` after it left.
    void NoteRoundTrip(Microseconds roundTrip) {
        const double us = static_cast<double>(roundTrip.count());
        estimateUs_ = estimateUs_ < 0 ? us : estimateUs_ + (us - estimateUs_) / 8.0;
    }

private:
    double estimateUs_ = -1; // smoothed round trip; negative while none is known
};

} // namespace korva
