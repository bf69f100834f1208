#pragma once

#include "link/LinkStatus.h"

namespace korva {

// How a status refresh ended. The tick ends when a known alarm ended the refresh.
enum class RefreshOutcome {
    Completed,
    EndedOnKnownAlarm,
};

// What the connection controller asks of the status panel, on the UI thread. The panel remembers
// what it drew and redraws a value only when it differs; the Redraw... calls make it draw again.
class StatusDuty {
public:
    virtual ~StatusDuty() = default;

    // State 2: the identity block from the controller's identity.
    virtual void ShowIdentity(const DecodedStatus& identity) = 0;

    // State 5: one refresh from the decoded data, read once by the caller for the whole refresh.
    virtual RefreshOutcome RefreshStatus(const DecodedStatus& decoded) = 0;

    // Every tick while connecting: the machine state, the job progress and the job count are drawn
    // again at the first refresh once connected.
    virtual void RedrawAfterConnecting() = 0;

    // After a tool fetch (and a file transfer) used the status line and the ring: the machine state
    // and the job progress are drawn again at the next refresh.
    virtual void RedrawStateAndRing() = 0;

    // The connecting view's status line: "Connecting...", blinking.
    virtual void ShowConnecting() = 0;

    // The start of a tool fetch: file drops refused, "Getting Tools\nData" on the status line (the
    // blink is left as it is), the send and drop pictures hidden.
    virtual void ShowToolFetchStart() = 0;
};

} // namespace korva
