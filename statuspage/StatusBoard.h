#pragma once

#include "statuspage/StatusSnapshot.h"

#include <memory>
#include <mutex>

namespace korva {

// Where the tick leaves the latest StatusSnapshot for the status page's server. Publish() and
// Latest() only swap or copy a shared pointer under a lock held for a few instructions: the tick
// never waits for a page being written, and the server never holds anything of the link's. A
// published snapshot is never changed again (it is const), so a reader may keep its pointer as long
// as it likes while newer ones are published.
//
// std::atomic<std::shared_ptr> would do the same without the mutex, but libstdc++'s implementation
// is a spin lock in disguise that ThreadSanitizer cannot see through; the mutex is as cheap here.
class StatusBoard {
public:
    StatusBoard();

    // From the tick (the UI thread): the snapshot readers get from now on.
    void Publish(StatusSnapshot snapshot);
    void Publish(std::shared_ptr<const StatusSnapshot> snapshot);

    // From any thread: the latest snapshot; a default one (link off, nothing known) before the first
    // Publish(). Never null.
    std::shared_ptr<const StatusSnapshot> Latest() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const StatusSnapshot> latest_;
};

} // namespace korva
