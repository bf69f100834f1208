#pragma once

#include "link/StatusDuty.h"
#include "status/StatusView.h"
#include "transfer/CurrentFile.h"

#include <cstdint>

namespace korva {

// The panel's remembered values that mean "draw again at the next refresh".
inline constexpr std::uint8_t RedrawMarker = 255;

// What the status panel last drew. ShownMachineState, ShownJobProgress and ShownJobCount hold
// RedrawMarker (255) when the value is to be drawn again; ShownJobTime and ToolChangeShown are never
// reset from outside.
struct ShownStatus {
    std::uint8_t ShownMachineState = 0;
    std::int32_t ShownJobProgress = 0;
    std::int32_t ShownJobCount = 0;
    std::int32_t ShownJobTime = 0;
    bool ToolChangeShown = false;
};

// The machine status panel: turns the decoded controller data into the main window's identity block,
// status line, job counter, job time and job progress. Runs on the UI thread only. It remembers what
// it drew (ShownStatus) and redraws a value only when it differs from the one last drawn. It also
// owns the status line's connecting and tool-fetch looks.
class StatusPanel : public StatusDuty {
public:
    StatusPanel(StatusView& view, NC_File_To_Send_Structure& currentFile);

    // Writes the identity block.
    void ShowIdentity(const DecodedStatus& decoded) override;

    // One status refresh: job progress, job count, job time, alarm, machine state, tool change. Each
    // field of the snapshot is used once, for the comparison, the remembered value and the display.
    RefreshOutcome RefreshStatus(const DecodedStatus& decoded) override;

    void RedrawAfterConnecting() override;
    void RedrawStateAndRing() override;
    void ShowConnecting() override;
    void ShowToolFetchStart() override;

    const ShownStatus& Shown() const { return shown_; }

private:
    void drawMachineState(const DecodedStatus& decoded);
    void drawToolChange(const DecodedStatus& decoded);

    StatusView& view_;
    NC_File_To_Send_Structure& currentFile_;
    ShownStatus shown_;
};

} // namespace korva
