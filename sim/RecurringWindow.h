#pragma once

#include <chrono>

namespace korva::sim {

// Stretches of time that come back at a fixed period, counted from the simulator's start: the k-th
// window is [k * period, k * period + length) for k = 1, 2, ... The first one comes a whole period
// after the start, so that a program has time to connect before anything happens. A window made
// without a period, or with a length that is not shorter than the period, never holds any time.
class RecurringWindow {
public:
    using Duration = std::chrono::steady_clock::duration;

    RecurringWindow() = default;
    RecurringWindow(double periodSeconds, double lengthSeconds);

    bool Enabled() const { return enabled_; }
    Duration Period() const { return period_; }
    Duration Length() const { return length_; }

    // Whether the time `sinceStart` after the start lies inside one of the windows.
    bool Contains(Duration sinceStart) const;

private:
    bool enabled_ = false;
    Duration period_{};
    Duration length_{};
};

} // namespace korva::sim
