#pragma once

#include "notify/Notifier.h"

#include <memory>

namespace korva {

// The platform's own notification service: Notification Center on macOS, the freedesktop service on
// the session D-Bus elsewhere, or nothing where neither is built in. Create it on the UI thread.
std::unique_ptr<Notifier> MakeDesktopNotifier();

} // namespace korva
