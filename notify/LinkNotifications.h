#pragma once

#include "link/MonotonicClock.h"
#include "link/NotificationDuty.h"
#include "notify/NotificationRules.h"
#include "notify/Notifier.h"

#include <QString>
#include <functional>

namespace korva {

// The link's events, as the connection controller reports them, handed to the notification rules.
// The name of the file just sent and the message of a failed transfer are the transfer side's; the
// owner says where to find them. Every call comes on the UI thread.
class LinkNotifications final : public NotificationDuty {
public:
    struct TransferTexts {
        // The name of the file whose transfer has just succeeded.
        std::function<QString()> sentFileName;
        // The message the user is shown for a failed transfer's TransferResult code (empty: none).
        std::function<QString(int transferResult)> outcomeMessage;
    };

    LinkNotifications(Notifier& notifier, TransferTexts texts, const MonotonicClock& clock = SteadyClock());

    void ConnectionStarted(const QString& machineName) override;
    void ConnectedViewShown() override;
    void ConnectionLost() override;
    void DisconnectStarted() override;
    void StatusReceived(const DecodedStatus& status) override;
    void TransferSucceeded() override;
    void TransferFailed(int transferResult) override;

    const NotificationRules& Rules() const { return rules_; }

private:
    NotificationRules rules_;
    TransferTexts texts_;
};

} // namespace korva
