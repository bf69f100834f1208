#pragma once

#include "link/LinkStatus.h"
#include "transfer/CurrentFile.h"
#include "transfer/FileLineView.h"

#include <QString>
#include <cstdint>

namespace korva {

// What the transfer panel shows of the machine's status. Every call comes on the UI thread.
class MachineStatusView : public FileLineView {
public:
    // Img_Send_File_Connect and Img_Drop_NC_File together (and with them whether the window takes
    // drops).
    virtual void SetSendAndDropVisible(bool visible) = 0;
    // lbl_NC_File_Sent_Time caption ("Job Time: 1:5:9").
    virtual void SetJobTimeText(const QString& text) = 0;
};

// The transfer side's part of a status refresh, decided without widgets:
//   - while the machine machines, the file line names the program it runs and Send File and the drop
//     picture are hidden; while it is stopped, the file line names the chosen file (an empty line in
//     the refusal colour without one, so that a refusal notice does not linger) and both show. This
//     is drawn at the polls the status line's caption is drawn at: when the machine state differs
//     from the one last drawn, and once after connecting, after a transfer or a tool fetch has used
//     the status line, and after an alarm or a tool-change request has cleared; never while an
//     alarm is up.
//   - a tool fetch hides Send File and the drop picture until the draw after its end;
//   - the job time goes to the line under the file line whenever it differs from the one last shown
//     (a first time of 0 is not shown).
class MachineStatusLines {
public:
    // chosenFile: the intake's, only read. screenDpi: the density of the screen the file line is
    // shown on (its height follows it).
    MachineStatusLines(MachineStatusView& view, const NC_File_To_Send_Structure& chosenFile,
                       double screenDpi = 96.0);

    // Every polling tick, with the status as it stands (ConnectionController::StatusPolled).
    void Refresh(const DecodedStatus& status);

    // The machine state is drawn at the next refresh: connecting, a transfer's or a tool fetch's end.
    void RedrawNext() { redrawDue_ = true; }

    // A tool fetch starts.
    void ShowToolFetchStart();

private:
    void DrawMachineState(const DecodedStatus& status);

    MachineStatusView& view_;
    const NC_File_To_Send_Structure& chosenFile_;
    double screenDpi_;
    bool redrawDue_ = true;
    std::uint8_t shownMachineState_ = 0;
    std::int32_t shownJobTime_ = 0;
    bool toolChangeShown_ = false;
};

} // namespace korva
