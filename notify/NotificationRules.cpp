/*
 * Turns connection, status and transfer events into notices, sent through the notifier under the
 * current machine title. StatusReceived compares each status with the previous one of the same
 * connection in three checks, which all read last_ before it is overwritten. ConnectionStarted
 * clears that history, while ConnectionLost and DisconnectStarted keep it, so a link that comes
 * back by itself is compared across the loss.
 */
#include "notify/NotificationRules.h"

#include "link/ConnectionController.h"
#include "link/LinkPacket.h"
#include "notify/NotificationTexts.h"
#include "transfer/TransferTexts.h"

namespace korva {
namespace {

constexpr std::uint8_t NoAlarm = LinkPacket::NoAlarm;
constexpr std::uint8_t Machining = LinkPacket::MachineStateMachining;

// True only when a clear was recorded less than RepeatHoldMs ago: cleared at 1000, back at 5999 is
// within the hold, back at 6000 is not.
bool WithinHold(const std::optional<std::int64_t>& clearedAtMs, std::int64_t nowMs) {
    return clearedAtMs && nowMs - *clearedAtMs < NotificationRules::RepeatHoldMs;
}

} // namespace

NotificationRules::NotificationRules(Notifier& notifier, const MonotonicClock& clock, QObject* parent)
    : QObject(parent), notifier_(notifier), clock_(clock), title_(NotificationTitle(QString())) {}

void NotificationRules::Follow(const ConnectionController& controller) {
    using C = ConnectionController;
    connect(&controller, &C::ConnectionStarted, this, &NotificationRules::ConnectionStarted);
    connect(&controller, &C::Identified, this, [this] { ConnectedViewShown(); });
    connect(&controller, &C::ConnectionLost, this, &NotificationRules::ConnectionLost);
    connect(&controller, &C::Disconnecting, this, &NotificationRules::DisconnectStarted);
    connect(&controller, &C::StatusReceived, this, &NotificationRules::StatusReceived);
    connect(&controller, &C::TransferEnded, this, &NotificationRules::TransferEnded);
}

// Drops the statuses and hold times of any earlier connection, so the next status becomes the
// state found instead of being compared with another machine's.
void NotificationRules::ConnectionStarted(const QString& machineName) {
    title_ = NotificationTitle(machineName);
    active_ = true;
    shownConnected_ = false;
    last_.reset();
    machiningSeen_ = false;
    lastAlarm_ = NoAlarm;
    alarmClearedAtMs_.reset();
    toolClearedAtMs_.reset();
}

void NotificationRules::ConnectedViewShown() {
    if (active_)
        shownConnected_ = true;
}

// Clearing shownConnected_ first means further losses raise nothing until a connected view is
// shown again.
void NotificationRules::ConnectionLost() {
    if (!active_ || !shownConnected_)
        return;
    shownConnected_ = false;
    Send(NoticeEvent::ConnectionLost, ConnectionLostBody());
}

void NotificationRules::DisconnectStarted() {
    active_ = false;
    shownConnected_ = false;
}

void NotificationRules::StatusReceived(const DecodedStatus& status) {
    if (!active_)
        return;
    const Seen now{status.MachineState, status.AlarmCode, status.JobCount, status.ToolChangeRequest};
    if (!last_) {
        // The state found at connect: remembered, not notified.
        last_ = now;
        machiningSeen_ = now.MachineState == Machining;
        lastAlarm_ = now.AlarmCode;
        return;
    }
    // The clock is read once, so both hold checks measure from the same instant.
    const std::int64_t nowMs = clock_.NowMs();
    CheckJobFinished(status);
    CheckAlarm(now.AlarmCode, nowMs);
    CheckToolChange(now.ToolChangeRequest, nowMs);
    // last_ is replaced only after all three checks, because each of them reads the previous
    // status from it.
    last_ = now;
}

void NotificationRules::CheckJobFinished(const DecodedStatus& status) {
    // Example: the last count was 4, machining was seen, and this status says 5. One notice goes
    // out, and machiningSeen_ stays false even if this status shows machining.
    if (status.JobCount > last_->JobCount && machiningSeen_) {
        // The machining that led here is used up, also when this status still shows it (the count
        // rose a poll before the stop); the next status that shows machining arms the next notice.
        machiningSeen_ = false;
        Send(NoticeEvent::JobFinished, JobFinishedBody(status.JobCount, status.JobTimeSeconds));
        return;
    }
    if (status.MachineState == Machining)
        machiningSeen_ = true;
}

void NotificationRules::CheckAlarm(std::uint8_t alarmCode, std::int64_t nowMs) {
    const std::uint8_t previous = last_->AlarmCode;
    // Only the change from an alarm to none records the clear time, so later statuses without an
    // alarm keep the first time.
    if (alarmCode == NoAlarm) {
        if (previous != NoAlarm)
            alarmClearedAtMs_ = nowMs;
        return;
    }
    if (alarmCode == previous)
        return;
    // Example: alarm 3 was notified and cleared at 1000. If it is back as 3 at 4000, nothing is
    // sent. Back as 7, back as 3 after 6000, or a direct switch from 3 to 7 is notified.
    const bool blinkedBack =
        previous == NoAlarm && alarmCode == lastAlarm_ && WithinHold(alarmClearedAtMs_, nowMs);
    lastAlarm_ = alarmCode;
    if (!blinkedBack)
        Send(NoticeEvent::Alarm, AlarmBody(alarmCode));
}

void NotificationRules::CheckToolChange(bool requested, std::int64_t nowMs) {
    const bool previous = last_->ToolChangeRequest;
    if (!requested) {
        if (previous)
            toolClearedAtMs_ = nowMs;
        return;
    }
    // Only the off-to-on edge notifies, and not when the request returns within the hold of its
    // last clear.
    if (previous || WithinHold(toolClearedAtMs_, nowMs))
        return;
    Send(NoticeEvent::ToolChange, ToolChangeBody());
}

void NotificationRules::TransferEnded(const TransferEnd& end) {
    switch (end.kind) {
    case TransferEnd::Kind::Sent:
        TransferSucceeded(QString::fromUtf8(end.fileName));
        return;
    case TransferEnd::Kind::Failed:
        TransferFailed(TransferEndMessage(end));
        return;
    case TransferEnd::Kind::Stopped:
        if (end.cutShort)
            TransferStopped(TransferEndMessage(end));
        return;
    }
}

void NotificationRules::TransferSucceeded(const QString& fileName) {
    if (active_)
        Send(NoticeEvent::FileSent, FileSentBody(fileName));
}

void NotificationRules::TransferFailed(const QString& outcomeMessage) {
    if (active_ && !outcomeMessage.isEmpty())
        Send(NoticeEvent::FileNotSent, FileNotSentBody(outcomeMessage));
}

void NotificationRules::TransferStopped(const QString& incompleteFileMessage) {
    // Unlike the other transfer notices it does not check active_, so it is still sent after
    // DisconnectStarted.
    if (!incompleteFileMessage.isEmpty())
        Send(NoticeEvent::FileCutShort, OneLine(incompleteFileMessage));
}

void NotificationRules::Send(NoticeEvent event, const QString& body) {
    notifier_.NotifyEvent(event, title_, body);
}

} // namespace korva
