#pragma once

#include "link/LinkStatus.h"
#include "link/MonotonicClock.h"
#include "record/RecordEvent.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace korva {

class ConnectionController;

// The controller's identity as the record keeps it: "K8-7000 · v3.10 · Mill 5-Axis" (K7 for the
// earlier generation, the core version with two decimals, the software name as received).
QString ControllerIdentityText(const DecodedStatus& identity);

// Decides which of the connection's events become rows of the machine's record, and fills them. Each
// row carries the time (UTC) and the machine name and controller identity of the connection.
//
//   connection   the user's Connect or the connection at start-up; the controller identified; the
//                connection lost (only when it was shown as connected); the lost connection back by
//                itself; the Disconnect click
//   alarms       raised where the desktop notices raise ("Alarm: ..."): the code changes to another
//                alarm, and an alarm that clears and comes back within
//                NotificationRules::RepeatHoldMs is one event. A clear becomes a row once it has
//                lasted that long, stamped with the time it cleared; an alarm replaced by another one
//                is cleared at once. The tool-change request alike (asked, done).
//   jobs         started when the machine is first seen machining; finished where the notice is
//                raised (the count rose after machining was seen), with the count, the controller's
//                job time and the machining time this program saw during the job; the count reset
//                once the controller has answered the user's reset, with the count the first status
//                decoded after the answer shows
//   sends        one row per transfer's end: sent, not sent, or cut short on the controller's drive,
//                with the file's facts the transfer's end carries and the message the message window
//                and the notices show (on one line)
//   tools        a fetch ended, with the number of tools; the tools report written
//
// The state found at a connection's first status raises nothing, as for the notices (a machine found
// machining has its job started, though: that is when it was first seen). After a lost link the
// first status is compared with the last one before the loss. Alarm clears and tool-change requests
// that went off but have not yet lasted the hold time are written out at a lost link, at the
// Disconnect and at the program's end, stamped when they went off; an alarm that then comes back
// after the link is back is raised again, so that the record never shows it off while it is on.
//
// Machining time: an interval runs from the first status that shows the machine machining to the
// first one that does not, a lost link, the Disconnect, a new connection or the program's end
// (Finish), and goes to the sink (AddMachining) when it closes. Time the program did not see is not
// counted: a lost link ends the interval at the last status seen, not when the watchdog gave up
// (up to ten seconds later). Polling itself writes nothing.
//
// Every call comes on the UI thread; the sink must outlive this object.
class RecordRules : public QObject {
    Q_OBJECT
public:
    // utcNowMs: the wall clock rows are stamped with (QDateTime::currentMSecsSinceEpoch when empty).
    // Durations (the hold time, machining) are measured with the monotonic clock.
    explicit RecordRules(RecordSink& sink, const MonotonicClock& clock = SteadyClock(),
                         std::function<std::int64_t()> utcNowMs = {}, QObject* parent = nullptr);
    ~RecordRules() override; // Finish()

    // Hears the controller's events from now on: ConnectionStarted, Identified, ConnectionLost,
    // Disconnecting, StatusReceived, TransferEnded, ToolFetchProgress, ToolFetchEnded and
    // JobCountReset.
    void Follow(const ConnectionController& controller);

    // The program's end: closes an open machining interval and writes pending clears. Nothing is
    // recorded of the connection afterwards until the next ConnectionStarted. Safe to call more than
    // once.
    void Finish();

    // The slots Follow() connects, for tests and for whoever wires the record by hand.
    void ConnectionStarted(const QString& machineName);
    void Identified(const DecodedStatus& identity, int toolCount);
    void ConnectionLost();
    void DisconnectStarted();
    void StatusReceived(const DecodedStatus& status);
    void TransferEnded(const TransferEnd& end);
    void ToolCountKnown(int toolCount);
    void ToolFetchEnded();
    void JobCountReset(std::uint32_t statusRepliesAtAnswer);
    // The tools panel wrote its report here (ToolsPanel::ToolsReportWritten).
    void ToolsReportWritten(const QString& path);

private:
    struct Seen {
        std::uint8_t MachineState = 0;
        std::uint8_t AlarmCode = 0;
        std::int32_t JobCount = 0;
        bool ToolChangeRequest = false;
    };
    // When something went off: on the monotonic clock (for the hold time) and the wall clock (the
    // row's time).
    struct Moment {
        std::int64_t ms = 0;
        std::int64_t utcMs = 0;
    };
    struct PendingClear {
        Moment at;
        std::uint8_t code = 0; // the alarm that cleared
    };

    RecordEvent Event(RecordKind kind, std::int64_t utcMs) const;
    // Writes the event, after the clears that have lasted the hold time by now.
    void Add(const RecordEvent& event, std::int64_t nowMs);
    void WriteDueClears(std::int64_t nowMs);
    // A lost link, the Disconnect, a new connection, the program's end: the interval closes and what
    // waited is written out.
    void CloseConnectionPart(std::int64_t nowMs, std::int64_t utcMs);
    void WritePendingAlarmClear();
    void WritePendingToolDone();
    void WritePendingReset(std::int32_t count);

    void OpenInterval(std::int64_t nowMs, std::int64_t utcMs);
    void CloseInterval(std::int64_t nowMs, std::int64_t utcMs);
    // Machining seen since the current job's mark, the open interval up to nowMs included.
    std::int64_t JobMachiningMs(std::int64_t nowMs) const;

    void CheckJob(const DecodedStatus& status, bool machining, std::int64_t nowMs, std::int64_t utcMs);
    void CheckAlarm(std::uint8_t alarmCode, std::int64_t nowMs, std::int64_t utcMs);
    void CheckToolChange(bool requested, std::int64_t nowMs, std::int64_t utcMs);

    RecordSink& sink_;
    const MonotonicClock& clock_;
    std::function<std::int64_t()> utcNowMs_;

    QString machine_;
    QString controller_;
    int toolCount_ = 0;

    bool active_ = false;         // between ConnectionStarted and the Disconnect (or Finish)
    bool shownConnected_ = false; // identified, and no loss since
    bool lost_ = false;           // a loss was recorded and the controller has not identified since
    std::optional<Seen> last_;    // the last status of this connection; empty before the first
    bool machiningSeen_ = false;  // machining seen since the last job finished (the notice's rule)

    std::uint8_t lastAlarm_ = 0;                   // the alarm last raised or found at connect
    std::optional<std::int64_t> alarmClearedAtMs_; // when an alarm last cleared
    std::optional<std::int64_t> toolClearedAtMs_;  // when a tool-change request last went off
    std::optional<PendingClear> pendingAlarmClear_;
    std::optional<Moment> pendingToolDone_;
    // A job-count reset answered at this time waits for a status decoded after the answer (one that
    // counts other replies than these).
    std::optional<std::int64_t> resetAnsweredUtcMs_;
    std::uint32_t resetStatusReplies_ = 0;

    std::optional<Moment> interval_; // the open machining interval's start
    std::optional<Moment> lastStatus_; // when the last status of the connection was reported
    std::int64_t jobMarkMs_ = 0;     // machining before this moment belongs to an earlier job
    std::int64_t jobMachiningMs_ = 0; // closed machining since the mark
};

} // namespace korva
