/*
 * Turns a period and length given in seconds into steady-clock durations, and answers whether a
 * time since the start falls inside one of the windows.
 */
#include "sim/RecurringWindow.h"

#include <cmath>

namespace korva::sim {
namespace {

RecurringWindow::Duration FromSeconds(double seconds) {
    return std::chrono::duration_cast<RecurringWindow::Duration>(std::chrono::duration<double>(seconds));
}

} // namespace

RecurringWindow::RecurringWindow(double periodSeconds, double lengthSeconds) {
    if (!std::isfinite(periodSeconds) || !std::isfinite(lengthSeconds) || periodSeconds <= 0 ||
        lengthSeconds <= 0 || lengthSeconds >= periodSeconds)
        return;
    period_ = FromSeconds(periodSeconds);
    length_ = FromSeconds(lengthSeconds);
    // Checked again after the conversion, because duration_cast truncates toward zero: a very
    // short length can become zero ticks.
    enabled_ = period_.count() > 0 && length_.count() > 0 && length_ < period_;
}

bool RecurringWindow::Contains(Duration sinceStart) const {
    if (!enabled_ || sinceStart < period_)
        return false;
    // Example with a period of 10 s and a length of 2 s: 21 s gives 21 % 10 = 1 < 2, which is
    // inside. 9 s is before the first period, so it is outside. 15 s gives 5, which is outside.
    return sinceStart % period_ < length_;
}

} // namespace korva::sim
