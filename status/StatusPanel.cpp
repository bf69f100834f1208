/*
 * Turns each decoded status snapshot into StatusView calls, comparing every value with the one
 * remembered in shown_ and calling the view only when they differ. RedrawAfterConnecting and
 * RedrawStateAndRing put RedrawMarker into the remembered values, so the next RefreshStatus draws
 * them again. Within one refresh the alarm look overrides the machine state, and the tool-change
 * look is drawn last so it overrides both.
 */
#include "status/StatusPanel.h"

#include "look/Texts.h"
#include "status/StatusTexts.h"

namespace korva {

namespace {

// The look's text is read as Latin-1.
QString TextOf(const look::StatusLineLook& look) {
    return QString::fromLatin1(look.text);
}

} // namespace

StatusPanel::StatusPanel(StatusView& view) : view_(view) {}

void StatusPanel::ShowIdentity(const DecodedStatus& decoded) {
    view_.SetIdentityText(IdentityText(decoded));
}

void StatusPanel::RedrawAfterConnecting() {
    // ToolChangeShown is left alone, so a tool-change request still shown before connecting is not
    // drawn again.
    shown_.ShownMachineState = RedrawMarker;
    shown_.ShownJobProgress = RedrawMarker;
    shown_.ShownJobCount = RedrawMarker;
}

void StatusPanel::RedrawStateAndRing() {
    shown_.ShownMachineState = RedrawMarker;
    shown_.ShownJobProgress = RedrawMarker;
}

void StatusPanel::ShowConnecting() {
    view_.SetStatusVisible(true);
    view_.SetStatusText(TextOf(look::Connecting));
    view_.SetStatusFontSize(look::Connecting.pixels);
    view_.SetStatusColour(look::Connecting.colour);
    view_.SetBlinkEnabled(true);
}

void StatusPanel::ShowToolFetchStart() {
    view_.SetStatusVisible(true);
    view_.SetStatusText(TextOf(look::GettingTools));
    view_.SetStatusFontSize(look::GettingTools.pixels);
    view_.SetStatusColour(look::GettingTools.colour);
}

void StatusPanel::RefreshStatus(const DecodedStatus& decoded) {
    // After connecting the remembered progress is 255; a snapshot with 40 draws the ring at 40 and
    // remembers 40, and the next snapshot with 40 makes no call.
    if (decoded.JobProgress != shown_.ShownJobProgress) {
        shown_.ShownJobProgress = decoded.JobProgress;
        view_.ShowProgressRing(decoded.JobProgress);
    }

    if (decoded.JobCount != shown_.ShownJobCount) {
        shown_.ShownJobCount = decoded.JobCount;
        view_.SetJobsText(JobsText(decoded.JobCount));
    }

    // The alarm look is set again on every refresh while the alarm lasts; marking the machine
    // state makes the first refresh without an alarm redraw it.
    if (decoded.AlarmCode != LinkPacket::NoAlarm) {
        // Draw the machine state again once the alarm has cleared.
        shown_.ShownMachineState = RedrawMarker;
        view_.SetStatusFontSize(look::Alarm.pixels);
        view_.SetStatusColour(look::Alarm.colour);
        view_.SetBlinkEnabled(true);
        if (const std::optional<QString> text = AlarmText(decoded.AlarmCode)) {
            view_.SetStatusText(*text);
            // Returning here skips drawToolChange, so the alarm text stays on the line.
            return;
        }
        // An alarm without a text keeps the caption, now in the alarm look.
    } else {
        drawMachineState(decoded);
    }

    drawToolChange(decoded);
}

void StatusPanel::drawMachineState(const DecodedStatus& decoded) {
    if (decoded.MachineState == shown_.ShownMachineState)
        return;
    shown_.ShownMachineState = decoded.MachineState;

    const bool machining = decoded.MachineState == LinkPacket::MachineStateMachining;
    const look::StatusLineLook& line = machining ? look::Machining : look::Stopped;
    // The blink may have left the line hidden, so the timer is stopped before the line is shown.
    view_.SetBlinkEnabled(false);
    view_.SetStatusVisible(true);
    view_.SetStatusText(TextOf(line));
    view_.SetStatusColour(line.colour);
    view_.SetStatusFontSize(line.pixels);
}

void StatusPanel::drawToolChange(const DecodedStatus& decoded) {
    if (decoded.ToolChangeRequest && !shown_.ToolChangeShown) {
        shown_.ToolChangeShown = true;
        view_.SetStatusText(TextOf(look::ChangeTool));
        view_.SetStatusFontSize(look::ChangeTool.pixels);
        view_.SetStatusColour(look::ChangeTool.colour);
        view_.SetBlinkEnabled(true);
    } else if (!decoded.ToolChangeRequest && shown_.ToolChangeShown) {
        shown_.ToolChangeShown = false;
        view_.SetBlinkEnabled(false);
        // The next refresh draws the machine state again and makes the line visible.
        shown_.ShownMachineState = RedrawMarker;
    }
}

} // namespace korva
