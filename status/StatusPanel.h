#pragma once

#include "link/LinkStatus.h"
#include "status/StatusView.h"

#include <cstdint>

namespace korva {

// The panel's remembered values that mean "draw again at the next refresh".
inline constexpr std::uint8_t RedrawMarker = 255;

// What the status panel last drew. ShownMachineState, ShownJobProgress and ShownJobCount hold
// RedrawMarker (255) when the value is to be drawn again; ToolChangeShown is never reset from outside.
struct ShownStatus {
    std::uint8_t ShownMachineState = 0;
    std::int32_t ShownJobProgress = 0;
    std::int32_t ShownJobCount = 0;
    bool ToolChangeShown = false;
};

// The machine status panel's logic: turns the decoded controller data into the identity block, status
// line, job counter and job progress, drawn through a StatusView. Runs on the UI thread only. It
// remembers what it drew (ShownStatus) and redraws a value only when it differs from the one last
// drawn. It also owns the status line's connecting and tool-fetch looks. (What the transfer panel
// shows with the machine state, the file line, Send File and the job time, is its own:
// MachineStatusLines.)
class StatusPanel {
public:
    explicit StatusPanel(StatusView& view);

    // Writes the identity block (the controller has identified itself).
    void ShowIdentity(const DecodedStatus& decoded);

    // One status refresh (every polling tick): job progress, job count, alarm, machine state, tool
    // change. Each field of the snapshot is used once, for the comparison, the remembered
    // value and the display. A known alarm (IsKnownAlarm) ends the refresh after its text.
    void RefreshStatus(const DecodedStatus& decoded);

    // While connecting: the machine state, the job progress and the job count are drawn again at the
    // first refresh once connected.
    void RedrawAfterConnecting();

    // After a tool fetch or a file transfer used the status line and the ring: the machine state and
    // the job progress are drawn again at the next refresh.
    void RedrawStateAndRing();

    // The connecting view's status line: "Connecting...", blinking.
    void ShowConnecting();

    // The start of a tool fetch: "Getting Tools\nData" on the status line (the blink is left as it
    // is).
    void ShowToolFetchStart();

    const ShownStatus& Shown() const { return shown_; }

private:
    void drawMachineState(const DecodedStatus& decoded);
    void drawToolChange(const DecodedStatus& decoded);

    StatusView& view_;
    ShownStatus shown_;
};

} // namespace korva
