/*
 * Chooses the notifier at build time: KORVA_NOTIFY_MACOS wins over KORVA_NOTIFY_FREEDESKTOP, and
 * with neither defined notifications go to SilentNotifier.
 */
#include "notify/DesktopNotifier.h"

#if defined(KORVA_NOTIFY_MACOS)
#include "notify/MacNotifier.h"
#elif defined(KORVA_NOTIFY_FREEDESKTOP)
#include "notify/FreedesktopNotifier.h"
#endif

namespace korva {

std::unique_ptr<Notifier> MakeDesktopNotifier() {
#if defined(KORVA_NOTIFY_MACOS)
    return std::make_unique<MacNotifier>();
#elif defined(KORVA_NOTIFY_FREEDESKTOP)
    return std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus());
#else
    return std::make_unique<SilentNotifier>();
#endif
}

} // namespace korva
