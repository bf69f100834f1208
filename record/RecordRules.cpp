#include "record/RecordRules.h"

#include "link/ConnectionController.h"
#include "link/LinkPacket.h"
#include "notify/NotificationRules.h"
#include "notify/NotificationTexts.h"
#include "status/StatusTexts.h"
#include "transfer/TransferTexts.h"

#include <QDateTime>
#include <algorithm>

namespace korva {
namespace {

constexpr std::uint8_t NoAlarm = LinkPacket::NoAlarm;
constexpr std::uint8_t Machining = LinkPacket::MachineStateMachining;
// The notices' hold time: the record and the notices count a blink as one event alike.
constexpr std::int64_t HoldMs = NotificationRules::RepeatHoldMs;

bool WithinHold(const std::optional<std::int64_t>& clearedAtMs, std::int64_t nowMs) {
    return clearedAtMs && nowMs - *clearedAtMs < HoldMs;
}

} // namespace

QString ControllerIdentityText(const DecodedStatus& identity) {
    const QString dot = QStringLiteral(" \u00B7 ");
    QString text = identity.IsK8 ? QStringLiteral("K8-") : QStringLiteral("K7-");
    text += QString::number(identity.SerialNumber);
    text += dot + QLatin1Char('v') + CoreVersionText(identity.CoreVersion);
    text += dot + QString::fromUtf8(identity.SoftwareName);
    return text;
}

RecordRules::RecordRules(RecordSink& sink, const MonotonicClock& clock, std::function<std::int64_t()> utcNowMs,
                         QObject* parent)
    : QObject(parent), sink_(sink), clock_(clock), utcNowMs_(std::move(utcNowMs)) {
    if (!utcNowMs_)
        utcNowMs_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

RecordRules::~RecordRules() {
    Finish();
}

void RecordRules::Follow(const ConnectionController& controller) {
    using C = ConnectionController;
    connect(&controller, &C::ConnectionStarted, this, &RecordRules::ConnectionStarted);
    connect(&controller, &C::Identified, this, &RecordRules::Identified);
    connect(&controller, &C::ConnectionLost, this, &RecordRules::ConnectionLost);
    connect(&controller, &C::Disconnecting, this, &RecordRules::DisconnectStarted);
    connect(&controller, &C::StatusReceived, this, &RecordRules::StatusReceived);
    connect(&controller, &C::TransferEnded, this, &RecordRules::TransferEnded);
    connect(&controller, &C::ToolFetchProgress, this,
            [this](int, int toolCount) { ToolCountKnown(toolCount); });
    connect(&controller, &C::ToolFetchEnded, this, &RecordRules::ToolFetchEnded);
    connect(&controller, &C::JobCountReset, this, &RecordRules::JobCountReset);
}

RecordEvent RecordRules::Event(RecordKind kind, std::int64_t utcMs) const {
    RecordEvent event;
    event.kind = kind;
    event.timeUtcMs = utcMs;
    event.machine = machine_;
    event.controller = controller_;
    return event;
}

void RecordRules::Add(const RecordEvent& event, std::int64_t nowMs) {
    WriteDueClears(nowMs);
    sink_.Add(event);
}

void RecordRules::WriteDueClears(std::int64_t nowMs) {
    // Written in the order they went off.
    const bool alarmDue = pendingAlarmClear_ && nowMs - pendingAlarmClear_->at.ms >= HoldMs;
    const bool toolDue = pendingToolDone_ && nowMs - pendingToolDone_->ms >= HoldMs;
    if (alarmDue && toolDue && pendingToolDone_->ms < pendingAlarmClear_->at.ms) {
        WritePendingToolDone();
        WritePendingAlarmClear();
        return;
    }
    if (alarmDue)
        WritePendingAlarmClear();
    if (toolDue)
        WritePendingToolDone();
}

void RecordRules::WritePendingAlarmClear() {
    if (!pendingAlarmClear_)
        return;
    RecordEvent event = Event(RecordKind::AlarmCleared, pendingAlarmClear_->at.utcMs);
    event.code = pendingAlarmClear_->code;
    pendingAlarmClear_.reset();
    sink_.Add(event);
}

void RecordRules::WritePendingToolDone() {
    if (!pendingToolDone_)
        return;
    const RecordEvent event = Event(RecordKind::ToolChangeDone, pendingToolDone_->utcMs);
    pendingToolDone_.reset();
    sink_.Add(event);
}

void RecordRules::WritePendingReset(std::int32_t count) {
    if (!resetAnsweredUtcMs_)
        return;
    RecordEvent event = Event(RecordKind::JobCountReset, *resetAnsweredUtcMs_);
    event.count = count;
    resetAnsweredUtcMs_.reset();
    sink_.Add(event);
}

void RecordRules::CloseConnectionPart(std::int64_t nowMs, std::int64_t utcMs) {
    CloseInterval(nowMs, utcMs);
    // What went off before, in its order, whatever its hold time: nobody will see it come back.
    if (pendingAlarmClear_ && pendingToolDone_ && pendingToolDone_->ms < pendingAlarmClear_->at.ms)
        WritePendingToolDone();
    WritePendingAlarmClear();
    WritePendingToolDone();
    WritePendingReset(-1); // the count it left was never seen
}

void RecordRules::OpenInterval(std::int64_t nowMs, std::int64_t utcMs) {
    if (!interval_)
        interval_ = Moment{nowMs, utcMs};
}

void RecordRules::CloseInterval(std::int64_t nowMs, std::int64_t utcMs) {
    if (!interval_)
        return;
    jobMachiningMs_ += std::max<std::int64_t>(0, nowMs - std::max(interval_->ms, jobMarkMs_));
    MachiningInterval interval;
    interval.startUtcMs = interval_->utcMs;
    interval.endUtcMs = utcMs;
    interval.machine = machine_;
    interval_.reset();
    sink_.AddMachining(interval);
}

std::int64_t RecordRules::JobMachiningMs(std::int64_t nowMs) const {
    std::int64_t ms = jobMachiningMs_;
    if (interval_)
        ms += std::max<std::int64_t>(0, nowMs - std::max(interval_->ms, jobMarkMs_));
    return ms;
}

void RecordRules::ConnectionStarted(const QString& machineName) {
    const std::int64_t nowMs = clock_.NowMs();
    const std::int64_t utcMs = utcNowMs_();
    // A connection that was not ended first ends here, under its own machine name.
    if (active_)
        CloseConnectionPart(nowMs, utcMs);
    machine_ = machineName;
    controller_.clear();
    active_ = true;
    shownConnected_ = false;
    lost_ = false;
    last_.reset();
    machiningSeen_ = false;
    lastAlarm_ = NoAlarm;
    alarmClearedAtMs_.reset();
    toolClearedAtMs_.reset();
    jobMarkMs_ = nowMs;
    jobMachiningMs_ = 0;
    Add(Event(RecordKind::ConnectionStarted, utcMs), nowMs);
}

void RecordRules::Identified(const DecodedStatus& identity, int toolCount) {
    if (!active_)
        return;
    toolCount_ = toolCount;
    controller_ = ControllerIdentityText(identity);
    if (shownConnected_)
        return;
    shownConnected_ = true;
    const RecordKind kind = lost_ ? RecordKind::ConnectionBack : RecordKind::Identified;
    lost_ = false;
    Add(Event(kind, utcNowMs_()), clock_.NowMs());
}

void RecordRules::ConnectionLost() {
    if (!active_ || !shownConnected_)
        return;
    shownConnected_ = false;
    lost_ = true;
    const std::int64_t nowMs = clock_.NowMs();
    const std::int64_t utcMs = utcNowMs_();
    // The controller fell silent after its last status: what came after was not seen.
    if (lastStatus_)
        CloseInterval(lastStatus_->ms, lastStatus_->utcMs);
    CloseConnectionPart(nowMs, utcMs);
    Add(Event(RecordKind::ConnectionLost, utcMs), nowMs);
}

void RecordRules::DisconnectStarted() {
    if (!active_)
        return;
    const std::int64_t nowMs = clock_.NowMs();
    const std::int64_t utcMs = utcNowMs_();
    CloseConnectionPart(nowMs, utcMs);
    Add(Event(RecordKind::Disconnected, utcMs), nowMs);
    active_ = false;
    shownConnected_ = false;
}

void RecordRules::Finish() {
    if (!active_)
        return;
    CloseConnectionPart(clock_.NowMs(), utcNowMs_());
    active_ = false;
    shownConnected_ = false;
}

void RecordRules::StatusReceived(const DecodedStatus& status) {
    if (!active_)
        return;
    const std::int64_t nowMs = clock_.NowMs();
    const std::int64_t utcMs = utcNowMs_();
    lastStatus_ = Moment{nowMs, utcMs};
    WriteDueClears(nowMs);
    const Seen now{status.MachineState, status.AlarmCode, status.JobCount, status.ToolChangeRequest};
    const bool machining = now.MachineState == Machining;
    // The count the answered reset left, from the first status decoded after the answer (the
    // statuses asked for before it still show the old count).
    if (resetAnsweredUtcMs_ && status.StatusReplies != resetStatusReplies_)
        WritePendingReset(now.JobCount);
    if (!last_) {
        // The state found at connect: nothing is raised, but a machine found machining is seen from
        // here on.
        last_ = now;
        machiningSeen_ = machining;
        lastAlarm_ = now.AlarmCode;
        if (machining) {
            jobMarkMs_ = nowMs;
            jobMachiningMs_ = 0;
            OpenInterval(nowMs, utcMs);
            Add(Event(RecordKind::JobStarted, utcMs), nowMs);
        }
        return;
    }
    CheckJob(status, machining, nowMs, utcMs);
    CheckAlarm(now.AlarmCode, nowMs, utcMs);
    CheckToolChange(now.ToolChangeRequest, nowMs, utcMs);
    last_ = now;
}

void RecordRules::CheckJob(const DecodedStatus& status, bool machining, std::int64_t nowMs, std::int64_t utcMs) {
    const bool wasMachining = last_->MachineState == Machining;
    if (!machining)
        CloseInterval(nowMs, utcMs);
    // Finished where the notice is raised (NotificationRules::CheckJobFinished), and before a job
    // that starts in the same status: its machining is not this job's.
    if (status.JobCount > last_->JobCount && machiningSeen_) {
        machiningSeen_ = false;
        RecordEvent event = Event(RecordKind::JobFinished, utcMs);
        event.count = status.JobCount;
        event.jobTimeS = status.JobTimeSeconds;
        event.machiningMs = JobMachiningMs(nowMs);
        jobMarkMs_ = nowMs;
        jobMachiningMs_ = 0;
        Add(event, nowMs);
    } else if (machining) {
        machiningSeen_ = true;
    }
    if (!machining)
        return;
    // Machining after a status that was not: a job has started. After a lost link the machining
    // before the loss was the same job.
    if (!wasMachining) {
        jobMarkMs_ = nowMs;
        jobMachiningMs_ = 0;
        OpenInterval(nowMs, utcMs);
        Add(Event(RecordKind::JobStarted, utcMs), nowMs);
        return;
    }
    OpenInterval(nowMs, utcMs);
}

void RecordRules::CheckAlarm(std::uint8_t alarmCode, std::int64_t nowMs, std::int64_t utcMs) {
    const std::uint8_t previous = last_->AlarmCode;
    if (alarmCode == NoAlarm) {
        if (previous != NoAlarm) {
            alarmClearedAtMs_ = nowMs;
            WritePendingAlarmClear(); // cannot be one still waiting; kept in order if it were
            pendingAlarmClear_ = PendingClear{Moment{nowMs, utcMs}, previous};
        }
        return;
    }
    if (alarmCode == previous)
        return;
    // NotificationRules::CheckAlarm: back within the hold time after it cleared, the same alarm.
    const bool blinkedBack =
        previous == NoAlarm && alarmCode == lastAlarm_ && WithinHold(alarmClearedAtMs_, nowMs);
    lastAlarm_ = alarmCode;
    if (blinkedBack && pendingAlarmClear_) {
        pendingAlarmClear_.reset();
        return;
    }
    // (Back within the hold time after a lost link wrote its clear out: raised again, so that the
    // record does not show it off.)
    WritePendingAlarmClear();
    const std::int64_t utc = utcMs;
    if (previous != NoAlarm) {
        // Replaced by another alarm: the first one is over now.
        RecordEvent cleared = Event(RecordKind::AlarmCleared, utc);
        cleared.code = previous;
        Add(cleared, nowMs);
    }
    RecordEvent raised = Event(RecordKind::AlarmRaised, utc);
    raised.code = alarmCode;
    const std::optional<QString> text = AlarmText(alarmCode);
    raised.text = text ? OneLine(*text) : QString();
    Add(raised, nowMs);
}

void RecordRules::CheckToolChange(bool requested, std::int64_t nowMs, std::int64_t utcMs) {
    const bool previous = last_->ToolChangeRequest;
    if (!requested) {
        if (previous) {
            toolClearedAtMs_ = nowMs;
            WritePendingToolDone();
            pendingToolDone_ = Moment{nowMs, utcMs};
        }
        return;
    }
    if (previous)
        return;
    // NotificationRules::CheckToolChange: back within the hold time, the same request.
    if (WithinHold(toolClearedAtMs_, nowMs) && pendingToolDone_) {
        pendingToolDone_.reset();
        return;
    }
    WritePendingToolDone();
    Add(Event(RecordKind::ToolChangeAsked, utcMs), nowMs);
}

void RecordRules::TransferEnded(const TransferEnd& end) {
    const std::int64_t nowMs = clock_.NowMs();
    RecordKind kind = RecordKind::FileSent;
    QString text;
    switch (end.kind) {
    case TransferEnd::Kind::Sent:
        text = FileSentBody(QString::fromUtf8(end.fileName));
        break;
    case TransferEnd::Kind::Failed:
        kind = RecordKind::FileNotSent;
        text = FileNotSentBody(TransferEndMessage(end));
        break;
    case TransferEnd::Kind::Stopped:
        kind = end.cutShort ? RecordKind::FileCutShort : RecordKind::FileNotSent;
        text = OneLine(TransferEndMessage(end));
        break;
    }
    RecordEvent event = Event(kind, utcNowMs_());
    event.text = text;
    event.fileName = QString::fromUtf8(end.fileName);
    event.path = end.sourcePath;
    // A file that could not be opened has no size.
    if (!(end.kind == TransferEnd::Kind::Failed && end.result == TransferFileUnreadable))
        event.fileBytes = end.fileBytes;
    event.sha256Hex = end.sha256Hex;
    event.driveFolder = QString::fromUtf8(end.driveFolder);
    event.route = end.route;
    event.durationMs = end.durationMs;
    // Cut short, or failed after the controller had taken part of the file (its message says so):
    // what the drive holds.
    if (end.kind == TransferEnd::Kind::Stopped ? end.cutShort : end.kind == TransferEnd::Kind::Failed && end.sentBytes > 0)
        event.bytesOnDrive = end.sentBytes;
    Add(event, nowMs);
}

void RecordRules::ToolCountKnown(int toolCount) {
    if (toolCount > 0)
        toolCount_ = toolCount;
}

void RecordRules::ToolFetchEnded() {
    RecordEvent event = Event(RecordKind::ToolsFetched, utcNowMs_());
    event.count = toolCount_;
    Add(event, clock_.NowMs());
}

void RecordRules::JobCountReset(std::uint32_t statusRepliesAtAnswer) {
    if (!active_)
        return;
    WritePendingReset(-1); // an earlier one whose status never came
    resetAnsweredUtcMs_ = utcNowMs_();
    resetStatusReplies_ = statusRepliesAtAnswer;
}

void RecordRules::ToolsReportWritten(const QString& path) {
    RecordEvent event = Event(RecordKind::ToolsReportWritten, utcNowMs_());
    event.path = path;
    Add(event, clock_.NowMs());
}

} // namespace korva
