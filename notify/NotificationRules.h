#pragma once

#include "link/LinkStatus.h"
#include "link/MonotonicClock.h"
#include "notify/Notifier.h"

#include <QObject>

#include <QString>
#include <cstdint>
#include <optional>

namespace korva {

class ConnectionController;

// Decides when the machinist gets a desktop notification, once per event:
//
//   job finished   the job count goes up after the machine was seen machining since the last such
//                  notice (the count may rise a poll before or after the stop)
//   alarm          the alarm code changes to another alarm
//   tool change    the tool-change request goes from off to on
//   link lost      the watchdog ends a connection that was shown as connected
//   file sent      a transfer succeeds
//   file not sent  a transfer ends with a failure message
//   file cut short a stopped transfer left its file incomplete on the controller's drive; told also
//                  when the Disconnect that stopped it has begun, since the machinist may run
//                  that file later
//
// The first status of a connection the user starts (Connect, or the connection at start-up) is the
// state found there and raises nothing. After a lost link comes back by itself the first status is
// compared with the last one before the loss, so a job that finished meanwhile is notified. From the
// Disconnect click until the next connection nothing is notified. An alarm or a tool-change request
// that blinks (clears and comes back within RepeatHoldMs) is one event.
//
// Follow() connects the rules to what a connection controller reports. Widget-free; every call comes
// on the UI thread.
class NotificationRules : public QObject {
    Q_OBJECT
public:
    // A cleared alarm or tool-change request that comes back within this time is the same one.
    static constexpr std::int64_t RepeatHoldMs = 5000;

    explicit NotificationRules(Notifier& notifier, const MonotonicClock& clock = SteadyClock(),
                               QObject* parent = nullptr);

    // Hears the controller's events from now on: ConnectionStarted, Identified (the connected view),
    // ConnectionLost, Disconnecting, StatusReceived and TransferEnded.
    void Follow(const ConnectionController& controller);

    // The user's Connect or the connection at start-up (StartConnection). The machine name titles the
    // notifications from now on; the next status is the state found and raises nothing.
    void ConnectionStarted(const QString& machineName);

    // The connected view is shown (the controller has identified itself), also after a lost link has
    // come back.
    void ConnectedViewShown();

    // The watchdog has brought the connecting view back (not the ticks on which it does nothing
    // because a file is being sent). Raises "Connection lost" once when the connection was shown as
    // connected. The statuses before and after the loss are compared.
    void ConnectionLost();

    // The Disconnect click, before the worker threads are stopped: nothing more is notified until the
    // next ConnectionStarted.
    void DisconnectStarted();

    // A status decoded from a status reply of the current connection. Feeding the same status again
    // changes nothing; feeding the leftovers of an earlier connection (the decoded record before this
    // connection's first status reply) would make them the state found at connect.
    void StatusReceived(const DecodedStatus& status);

    // A transfer has ended: sent (TransferSucceeded), failed (TransferFailed, with the message the
    // message window shows) or stopped with its file cut short (TransferStopped); a stop that left
    // nothing on the drive raises nothing.
    void TransferEnded(const TransferEnd& end);

    // A transfer has succeeded: "File sent: " and the file's name.
    void TransferSucceeded(const QString& fileName);

    // A transfer has failed with this outcome message (shown on one line; an empty one raises nothing).
    void TransferFailed(const QString& outcomeMessage);

    // A stopped transfer left its file cut short on the controller's drive: the message window's text
    // on one line. Raised whatever the connection does (the stop may be part of a Disconnect).
    void TransferStopped(const QString& incompleteFileMessage);

    // The title the notifications carry now.
    QString Title() const { return title_; }

private:
    struct Seen {
        std::uint8_t MachineState = 0;
        std::uint8_t AlarmCode = 0;
        std::int32_t JobCount = 0;
        bool ToolChangeRequest = false;
    };

    // Raises one notice of this kind with the current title (Notifier::NotifyEvent).
    void Send(NoticeEvent event, const QString& body);
    void CheckJobFinished(const DecodedStatus& status);
    void CheckAlarm(std::uint8_t alarmCode, std::int64_t nowMs);
    void CheckToolChange(bool requested, std::int64_t nowMs);

    Notifier& notifier_;
    const MonotonicClock& clock_;
    QString title_;

    bool active_ = false;         // between ConnectionStarted and DisconnectStarted
    bool shownConnected_ = false; // the connected view is up and no loss has been raised since
    std::optional<Seen> last_;    // the last status of this connection; empty before the first
    bool machiningSeen_ = false;  // machining seen since the last job-finished notice

    std::uint8_t lastAlarm_ = 0;                   // the alarm last notified or found at connect
    std::optional<std::int64_t> alarmClearedAtMs_; // when an alarm last cleared
    std::optional<std::int64_t> toolClearedAtMs_;  // when a tool-change request last cleared
};

} // namespace korva
