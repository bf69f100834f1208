#pragma once

#include "notify/Notifier.h"

namespace korva {

// Desktop notifications through macOS's Notification Center (UserNotifications). The program must run
// from its application bundle, whose Info.plist carries the bundle identifier; without one (a bare
// executable) nothing is shown. The first use asks the user for permission; a refusal, and the user's
// notification settings, are the system's business: nothing is reported back.
class MacNotifier final : public Notifier {
public:
    MacNotifier();
    void Notify(const QString& title, const QString& body) override;

private:
    bool usable_ = false;
};

} // namespace korva
