#pragma once

#include "link/LinkStatus.h"

#include <QString>

namespace korva {

// What the connection controller tells the part that notifies the machinist, on the UI thread. The
// controller reports what happened on the link; the receiving part decides what is worth a notice.
class NotificationDuty {
public:
    virtual ~NotificationDuty() = default;

    // StartConnection: the user's Connect or the connection at start-up, with the settings' machine
    // name (empty when none is set). The next status is the state found there.
    virtual void ConnectionStarted(const QString& machineName) = 0;

    // The state-2 tick has shown the connected view (also after a lost link came back).
    virtual void ConnectedViewShown() = 0;

    // The watchdog has brought the connecting view back (not the ticks on which it does nothing
    // because a file is being sent).
    virtual void ConnectionLost() = 0;

    // The Disconnect click, before the worker threads are stopped.
    virtual void DisconnectStarted() = 0;

    // The state-5 tick's status, only once a status reply of this connection has been decoded (before
    // that the decoded record still holds the previous connection's values) and only when another one
    // has arrived since the last call.
    virtual void StatusReceived(const DecodedStatus& status) = 0;

    // The state-8 tick: a transfer has just succeeded.
    virtual void TransferSucceeded() = 0;

    // The outcome branch of the tick: a transfer has failed with this TransferResult code.
    virtual void TransferFailed(int transferResult) = 0;
};

} // namespace korva
