#include "transfer/MachineStatusLines.h"

#include "link/LinkPacket.h"
#include "look/Colours.h"
#include "status/StatusTexts.h"
#include "transfer/FileLineHeight.h"

namespace korva {

MachineStatusLines::MachineStatusLines(MachineStatusView& view, const NC_File_To_Send_Structure& chosenFile,
                                       double screenDpi)
    : view_(view), chosenFile_(chosenFile), screenDpi_(screenDpi) {}

void MachineStatusLines::Refresh(const DecodedStatus& status) {
    if (status.JobTimeSeconds != shownJobTime_) {
        shownJobTime_ = status.JobTimeSeconds;
        view_.SetJobTimeText(JobTimeText(status.JobTimeSeconds));
    }

    if (status.AlarmCode != LinkPacket::NoAlarm) {
        // Drawn again once the alarm has cleared. A known alarm's text ends the status line's
        // refresh, tool change included; an unknown one's does not.
        redrawDue_ = true;
        if (AlarmText(status.AlarmCode))
            return;
    } else if (redrawDue_ || status.MachineState != shownMachineState_) {
        DrawMachineState(status);
    }

    // The status line shows the tool change over the caption; when the request clears, the caption
    // comes back and this part is drawn with it.
    if (status.ToolChangeRequest && !toolChangeShown_) {
        toolChangeShown_ = true;
    } else if (!status.ToolChangeRequest && toolChangeShown_) {
        toolChangeShown_ = false;
        redrawDue_ = true;
    }
}

void MachineStatusLines::DrawMachineState(const DecodedStatus& status) {
    redrawDue_ = false;
    shownMachineState_ = status.MachineState;
    const bool machining = status.MachineState == LinkPacket::MachineStateMachining;
    view_.SetSendAndDropVisible(!machining);
    QString fileLine;
    std::uint32_t colourOfLine = colour::Accent;
    if (machining)
        fileLine = QString::fromUtf8(status.ControllerFileName);
    else if (chosenFile_.Valid)
        fileLine = chosenFile_.Name;
    else
        colourOfLine = colour::Red;
    view_.ShowFileLine(fileLine, colourOfLine, FileLineHeightPixels(screenDpi_));
}

void MachineStatusLines::ShowToolFetchStart() {
    view_.SetSendAndDropVisible(false);
}

} // namespace korva
