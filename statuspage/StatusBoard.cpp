#include "statuspage/StatusBoard.h"

#include <utility>

namespace korva {

StatusBoard::StatusBoard() : latest_(std::make_shared<const StatusSnapshot>()) {}

void StatusBoard::Publish(StatusSnapshot snapshot) {
    Publish(std::make_shared<const StatusSnapshot>(std::move(snapshot)));
}

void StatusBoard::Publish(std::shared_ptr<const StatusSnapshot> snapshot) {
    if (!snapshot)
        snapshot = std::make_shared<const StatusSnapshot>();
    // The old snapshot is let go outside the lock: when it was the last reference, freeing it (its
    // strings) is not done while a reader waits.
    {
        const std::lock_guard lock(mutex_);
        latest_.swap(snapshot);
    }
}

std::shared_ptr<const StatusSnapshot> StatusBoard::Latest() const {
    const std::lock_guard lock(mutex_);
    return latest_;
}

} // namespace korva
