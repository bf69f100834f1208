#pragma once

#include "link/LinkStatus.h"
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

// The machine status panel's logic: turns the decoded controller data into the identity block, status
// line, job counter, job time and job progress, drawn through a StatusView. Runs on the UI thread only. It remembers what
// it drew (ShownStatus) and redraws a value only when it differs from the one last drawn. It also
// owns the status line's connecting and tool-fetch looks.
class StatusPanel {
public:
    // chosenFile: the chosen file, which a stopped machine's refresh shows (none: an empty line);
    // only read. screenDpi: the density of the screen the file line is shown on (its height follows
    // it).
    StatusPanel(StatusView& view, const NC_File_To_Send_Structure* chosenFile, double screenDpi = 96.0);
    void SetChosenFile(const NC_File_To_Send_Structure& chosenFile) { chosenFile_ = &chosenFile; }

    // Writes the identity block (the controller has identified itself).
    void ShowIdentity(const DecodedStatus& decoded);

    // One status refresh (every polling tick): job progress, job count, job time, alarm, machine
    // state, tool change. Each field of the snapshot is used once, for the comparison, the remembered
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

    // The start of a tool fetch: file drops refused, "Getting Tools\nData" on the status line (the
    // blink is left as it is), the send and drop pictures hidden.
    void ShowToolFetchStart();

    const ShownStatus& Shown() const { return shown_; }

private:
    void drawMachineState(const DecodedStatus& decoded);
    void drawToolChange(const DecodedStatus& decoded);

    StatusView& view_;
    const NC_File_To_Send_Structure* chosenFile_;
    double screenDpi_;
    ShownStatus shown_;
};

} // namespace korva
