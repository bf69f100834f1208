#pragma once

#include "link/LinkStatus.h"
#include "link/MonotonicClock.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QTimer;

namespace korva {

class UDP_Server_Thread_Class;

// The controller's address: "192.168.4.1" (its own access point) or the four octets in decimal
// joined by ".".
QString ControllerAddressText(bool useOwnNetwork, const std::array<std::uint8_t, 4>& controllerIp);

// Caption of the machine name label: the name, or "KORVA" when it is empty.
QString MachineNameCaption(const QString& machineName);

inline constexpr int UiTickPollingMs = 200;
inline constexpr int UiTickTransferMs = 100;
inline constexpr int UiTickToolFetchMs = 10;
inline constexpr int ConnectionTimeoutTickMs = 100;
inline constexpr int ToolResendAfterMs = 500;
// A tool whose request has been resent this many times, answered every time (and the first time)
// only by other replies, is given up: the fetch moves on and its entry shows "-".
inline constexpr int ToolResendsAnsweredOtherwise = 3;
// Connecting this long without any reply brings the hint to check the address and the machine.
inline constexpr std::int64_t NoAnswerHintMs = 30000;

// Drives the controller link from the UI thread: starts a connection (receiver thread, TxSocket),
// runs the link state machine one Tick() at a time, watches the connection, and stops the link again.
// What happens on the link it reports as signals named for the event, emitted on the UI thread in the
// order of the tick; the parts that show the link or notify the machinist connect to them. Nothing
// here knows what is shown.
//
// The owner gives it two timers and connects their ticks: the tick timer to Tick() and the watchdog
// timer to WatchdogTick(). The controller sets their intervals and starts and stops them: the tick
// timer runs at 200 ms while polling, 100 ms while a file is sent and 10 ms during a tool fetch; the
// watchdog timer at 100 ms. Tests drive both by hand.
class ConnectionController : public QObject {
    Q_OBJECT
public:
    ConnectionController(LinkShared& link, QTimer& tickTimer, QTimer& watchdogTimer, QObject* parent = nullptr);
    ~ConnectionController() override; // stops both timers and the receiver thread

    ConnectionController(const ConnectionController&) = delete;
    ConnectionController& operator=(const ConnectionController&) = delete;

    // Sets ControllerAddress, starts a new receiver thread (a running one is stopped first) and
    // starts connecting.
    void StartConnection(bool useOwnNetwork, std::array<std::uint8_t, 4> controllerIp, QString machineName);

    // Enters LinkConnecting: Connecting, the tick at the polling pace, the watchdog off, a new
    // TxSocket. Does nothing at all while a file is being sent, and then returns false.
    bool ConnectAgain();

    // One tick of the link's main loop, in this order: the tool-name resend of a fetch, the end of a
    // transfer (ReportTransferEnd), then either the progress of a running transfer or the requests
    // and reports of the link's state.
    void Tick();

    // Reports the end of a transfer that the transfer thread has left in the link and nobody has
    // reported yet: the link goes back to polling (LinkFileSent, a TransferResult code), then
    // TransferEnded, once; returns what it reported. The tick calls it, and so does whoever has just
    // stopped and joined the transfer thread (Disconnect, closing), so that a transfer's end is told
    // before the connection ends.
    std::optional<TransferEnd> ReportTransferEnd();

    // The watchdog: the link counts as lost on the 101st tick after the last valid datagram.
    void WatchdogTick();

    // Starts a tool fetch (ignored while a fetch or a file transfer runs, and while a sent file's
    // outcome waits for the next tick).
    void FetchTools();

    // Asks for a job-counter reset (ignored while a fetch or a file transfer runs, and while a sent
    // file's outcome waits for the next tick).
    void ResetJobCount();

    // Ends the connection: Disconnecting, then stops the receiver thread (joining it), closes
    // TxSocket and stops both timers. LinkState is left as it is. A transfer is stopped, and its end
    // reported, by its owner before; an end still waiting is dropped (nothing the stop brings about
    // is news any more).
    void Disconnect();

    // For the program's end: stops the receiver thread and joins it, and stops both timers. Reports
    // nothing. Safe to call more than once. The transfer thread's owner stops it first.
    void Shutdown();

    // The monotonic clock the no-answer hint is timed with (SteadyClock() unless a test gives its
    // own). It must outlive this object.
    void SetClock(const MonotonicClock& clock) { clock_ = &clock; }

    LinkShared& Link() { return link_; }
    QString ControllerAddress() const;
    QString MachineName() const { return machineName_; }

    // The receiver thread of the current connection, or null.
    UDP_Server_Thread_Class* Receiver() const { return receiver_.get(); }

Q_SIGNALS:
    // The user's Connect or the connection at start-up, with the settings' machine name (empty when
    // none is set). The next status is the state found there.
    void ConnectionStarted(const QString& machineName);

    // The link (again) looks for the controller at this address; the caption is the machine name or
    // "KORVA". Also after a lost link, before ConnectionLost.
    void Connecting(const QString& controllerAddress, const QString& machineNameCaption);

    // The watchdog found the controller silent and the link connects again (not the ticks on which it
    // does nothing because a file is being sent).
    void ConnectionLost();

    // Connecting has gone on for NoAnswerHintMs without any valid datagram from the controller
    // (true), or the hint so raised is no longer due (false): the first reply has come, connecting
    // has started again, or the connection ends. Checked on every connecting tick; emitted only on a
    // change.
    void NoAnswerYet(bool noAnswer);

    // The controller has identified itself (also after a lost link came back): its identity and the
    // number of its tools. The link now sets the clock and the watchdog runs.
    void Identified(const DecodedStatus& identity, int toolCount);

    // Every polling tick, after its Status requests: the decoded status as it stands.
    void StatusPolled(const DecodedStatus& status);

    // The polling tick's status, only once a status reply of this connection has been decoded (before
    // that the decoded record still holds the previous connection's values) and only when another one
    // has arrived since the last report. Right after StatusPolled.
    void StatusReceived(const DecodedStatus& status);

    // A tool fetch has started; every fetch tick reports its progress: the tool last asked for and the
    // controller's tool count (0 when no identity has been seen).
    void ToolFetchStarted();
    void ToolFetchProgress(int requestedTool, int toolCount);

    // The last tool name has arrived; the link polls again from the next tick.
    void ToolFetchEnded();

    // Every tick while a file is sent (the tick sends nothing then).
    void TransferRunning();

    // A transfer has ended, sent, failed (a TransferResult code from 1 to 9) or stopped, once per
    // transfer: the one report of its end, naming its file. The link polls again from here on (in
    // the same tick).
    void TransferEnded(const TransferEnd& end);

    // The user's Disconnect, before the worker threads are stopped.
    void Disconnecting();

    // The controller has answered a job-count reset asked for by ResetJobCount(): the link polls
    // again. Told on the first tick that finds it polling, before its StatusReceived, with the
    // DecodedStatus::StatusReplies as they stand then: replies to the status requests sent before the
    // reset are decoded by then, so the first status that counts other replies shows the count the
    // reset left. A reset the link dropped (a lost link, a new connection) is not told.
    void JobCountReset(std::uint32_t statusRepliesAtAnswer);

private:
    void StopReceiver();
    void ArmWatchdog();
    void SetTickInterval(int ms);
    void SendIdentify();
    void SendSetClock();
    void SendResetJobCount();
    void SendStatus();
    void SendToolName(int toolNumber);
    void CheckToolRequest();
    void DoStateDuties();
    void ReportFreshStatus(const DecodedStatus& decoded);
    void CheckNoAnswer();
    void ShowNoAnswer(bool noAnswer);

    LinkShared& link_;
    QTimer& tickTimer_;
    QTimer& watchdogTimer_;
    QString machineName_;
    std::unique_ptr<UDP_Server_Thread_Class> receiver_;
    // DecodedStatus::StatusReplies of the status last reported by StatusReceived, or as it stood when
    // the connection started.
    std::uint32_t statusRepliesReported_ = 0;
    // How many requests for the tool answeredOtherwiseTool_ were answered only by other replies.
    std::int32_t answeredOtherwiseTool_ = 0;
    int answeredOtherwise_ = 0;
    // The no-answer hint: when connecting last began, whether a datagram has come since, and whether
    // the hint is up.
    const MonotonicClock* clock_ = &SteadyClock();
    std::int64_t connectingSinceMs_ = 0;
    bool answeredWhileConnecting_ = false;
    bool noAnswerShown_ = false;
    // A job-count reset was asked for and its answer not yet told (JobCountReset).
    bool resetAsked_ = false;
};

} // namespace korva
