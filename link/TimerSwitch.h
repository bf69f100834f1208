#pragma once

#include <QTimer>

namespace korva {

// Enables or disables a timer. Enabling a running timer leaves it running without restarting its
// interval.
inline void EnableTimer(QTimer& timer, bool enabled = true) {
    if (!enabled)
        timer.stop();
    else if (!timer.isActive())
        timer.start();
}

} // namespace korva
