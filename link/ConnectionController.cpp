#include "link/ConnectionController.h"

#include "link/AlarmRule.h"
#include "link/LinkPacket.h"
#include "link/ReceiverThread.h"
#include "link/TimerSwitch.h"
#include "look/Texts.h"

#include <QStringList>
#include <QTimer>

namespace korva {
namespace {

// Moves LinkState from one value to another unless another thread has changed it meanwhile.
void MoveState(std::atomic<std::int32_t>& state, std::int32_t from, std::int32_t to) {
    state.compare_exchange_strong(from, to);
}

// A tool fetch or a job-count reset is not started while a fetch or a transfer runs, nor while a
// transfer that has just succeeded waits for the tick that reports its outcome (it would be lost).
bool RefusesFetchOrReset(std::int32_t state) {
    return state == LinkFetchingTools || state == LinkSendingFile || state == LinkFileSent;
}

} // namespace

QString ControllerAddressText(bool useOwnNetwork, const std::array<std::uint8_t, 4>& controllerIp) {
    if (useOwnNetwork)
        return QStringLiteral("192.168.4.1");
    QStringList octets;
    for (const std::uint8_t octet : controllerIp)
        octets << QString::number(octet);
    return octets.join(QLatin1Char('.'));
}

QString MachineNameCaption(const QString& machineName) {
    return machineName.isEmpty() ? QString::fromLatin1(look::DefaultMachineName) : machineName;
}

ConnectionController::ConnectionController(LinkShared& link, QTimer& tickTimer, QTimer& watchdogTimer,
                                           QObject* parent)
    : QObject(parent), link_(link), tickTimer_(tickTimer), watchdogTimer_(watchdogTimer) {
    tickTimer_.setInterval(UiTickPollingMs);
    watchdogTimer_.setInterval(ConnectionTimeoutTickMs);
}

ConnectionController::~ConnectionController() {
    tickTimer_.stop();
    watchdogTimer_.stop();
    // The transfer side stops its own thread at the window's destruction (Shutdown); here only the
    // receiver thread, which this object owns, must have ended before it is released.
    StopReceiver();
}

QString ConnectionController::ControllerAddress() const {
    return QString::fromStdString(link_.Network.ControllerAddress);
}

void ConnectionController::StartConnection(bool useOwnNetwork, std::array<std::uint8_t, 4> controllerIp,
                                           QString machineName) {
    // One receiver at a time: a connection that was not ended first is ended now.
    StopReceiver();
    link_.Network.ControllerAddress = ControllerAddressText(useOwnNetwork, controllerIp).toStdString();
    machineName_ = std::move(machineName);
    // Until this connection's first status reply the decoded status is the previous connection's.
    statusRepliesReported_ = link_.DecodedSnapshot().StatusReplies;
    Q_EMIT ConnectionStarted(machineName_);
    receiver_ = std::make_unique<UDP_Server_Thread_Class>(link_);
    receiver_->start();
    ConnectAgain();
}

bool ConnectionController::ConnectAgain() {
    KORVA_Status_Structure& status = link_.LinkStatus;
    if (status.LinkState.load() == LinkSendingFile)
        return false;
    Q_EMIT Connecting(ControllerAddress(), MachineNameCaption(machineName_));
    // The no-answer hint counts from here, and only datagrams from here on are answers.
    ShowNoAnswer(false);
    connectingSinceMs_ = clock_->NowMs();
    answeredWhileConnecting_ = false;
    link_.ReplyFlag.store(false);
    // Back to the polling pace: a fetch's 10 ms tick would send Identify 100 times a second.
    SetTickInterval(UiTickPollingMs);
    EnableTimer(tickTimer_);
    watchdogTimer_.stop();
    status.LinkState.store(LinkConnecting);
    resetAsked_ = false; // a reset not yet answered is dropped with the connection
    link_.Sender.OpenTxSocket(link_.Network.ControllerAddress);
    return true;
}

void ConnectionController::ArmWatchdog() {
    link_.LinkStatus.ConnectionWatchdog.store(WatchdogReloadMs);
    EnableTimer(watchdogTimer_);
}

void ConnectionController::WatchdogTick() {
    std::atomic<std::int32_t>& watchdog = link_.LinkStatus.ConnectionWatchdog;
    std::int32_t left = watchdog.load();
    while (left > 0) {
        // A reload by the receiver thread between the read and the write is kept, not overwritten.
        if (watchdog.compare_exchange_weak(left, left - ConnectionTimeoutTickMs))
            return;
    }
    if (ConnectAgain())
        Q_EMIT ConnectionLost();
}

void ConnectionController::Tick() {
    KORVA_Status_Structure& status = link_.LinkStatus;

    // Tool fetch: resend the current ToolName request after 500 ms without its reply.
    if (status.LinkState.load() == LinkFetchingTools)
        CheckToolRequest();

    // A transfer has just ended: report it and go back to polling.
    ReportTransferEnd();

    // A transfer runs: only its progress is shown, nothing is sent.
    if (status.LinkState.load() == LinkSendingFile) {
        Q_EMIT TransferRunning();
        SetTickInterval(UiTickTransferMs);
        return;
    }

    DoStateDuties();
}

std::optional<TransferEnd> ConnectionController::ReportTransferEnd() {
    std::optional<TransferEnd> end = link_.TakeTransferEnd();
    if (!end)
        return std::nullopt;
    Q_EMIT TransferEnded(*end);
    return end;
}

void ConnectionController::DoStateDuties() {
    KORVA_Status_Structure& status = link_.LinkStatus;

    if (status.LinkState.load() == LinkConnecting) {
        CheckNoAnswer(); // before the request clears ReplyFlag
        SendIdentify();
    }

    if (status.LinkState.load() == LinkIdentified) {
        ShowNoAnswer(false);
        MoveState(status.LinkState, LinkIdentified, LinkSettingClock);
        ArmWatchdog();
        Q_EMIT Identified(link_.DecodedSnapshot(), status.ToolCount.load());
    }

    if (status.LinkState.load() == LinkSettingClock)
        SendSetClock();

    if (status.LinkState.load() == LinkResettingJobCount)
        SendResetJobCount();

    if (status.LinkState.load() == LinkPolling) {
        // The receiver has taken the reset's answer and moved the link back to polling.
        if (resetAsked_) {
            resetAsked_ = false;
            Q_EMIT JobCountReset(link_.DecodedSnapshot().StatusReplies);
        }
        SetTickInterval(UiTickPollingMs);
        // Two requests when the last poll was answered, one otherwise.
        if (link_.ReplyFlag.exchange(false))
            SendStatus();
        SendStatus();
        const DecodedStatus decoded = link_.DecodedSnapshot();
        Q_EMIT StatusPolled(decoded);
        ReportFreshStatus(decoded);
        if (decoded.AlarmCode != LinkPacket::NoAlarm && IsKnownAlarm(decoded.AlarmCode))
            return; // a known alarm is shown
    }

    if (status.LinkState.load() == LinkFetchingTools)
        Q_EMIT ToolFetchProgress(status.RequestedTool.load(), status.ToolCount.load());

    if (status.LinkState.load() == LinkToolsFetched) {
        MoveState(status.LinkState, LinkToolsFetched, LinkPolling);
        Q_EMIT ToolFetchEnded();
    }
}

void ConnectionController::CheckNoAnswer() {
    // ReplyFlag: a valid datagram has arrived since the last Identify request (which clears it).
    if (link_.ReplyFlag.load())
        answeredWhileConnecting_ = true;
    ShowNoAnswer(!answeredWhileConnecting_ && clock_->NowMs() - connectingSinceMs_ >= NoAnswerHintMs);
}

void ConnectionController::ShowNoAnswer(bool noAnswer) {
    if (noAnswer == noAnswerShown_)
        return;
    noAnswerShown_ = noAnswer;
    Q_EMIT NoAnswerYet(noAnswer);
}

void ConnectionController::CheckToolRequest() {
    KORVA_Status_Structure& status = link_.LinkStatus;
    if (status.ToolResendClock.load() < ToolResendAfterMs) {
        status.ToolResendClock.fetch_add(tickTimer_.interval());
        return;
    }
    status.ToolResendClock.store(0);
    const std::int32_t tool = status.RequestedTool.load();
    if (tool != answeredOtherwiseTool_) {
        answeredOtherwiseTool_ = tool;
        answeredOtherwise_ = 0;
    }
    // Silence is left to the watchdog; only requests answered otherwise are counted.
    std::int32_t noted = tool;
    if (status.ToolAnsweredOtherwise.compare_exchange_strong(noted, 0))
        ++answeredOtherwise_;
    if (answeredOtherwise_ <= ToolResendsAnsweredOtherwise) {
        SendToolName(tool);
        return;
    }
    // Asked for and resent three times, answered only otherwise every time: the tool is given up.
    const ToolFetchStep step = link_.SkipTool(tool);
    if (step.nextTool != 0) {
        link_.ReplyFlag.store(false);
        SendToolName(step.nextTool);
    }
}

void ConnectionController::ReportFreshStatus(const DecodedStatus& decoded) {
    if (decoded.StatusReplies == statusRepliesReported_)
        return; // nothing new since the last report, or nothing yet from this connection
    statusRepliesReported_ = decoded.StatusReplies;
    Q_EMIT StatusReceived(decoded);
}

void ConnectionController::FetchTools() {
    KORVA_Status_Structure& status = link_.LinkStatus;
    if (RefusesFetchOrReset(status.LinkState.load()))
        return;
    Q_EMIT ToolFetchStarted();
    SetTickInterval(UiTickToolFetchMs);
    // Requests answered otherwise are counted afresh in this fetch.
    answeredOtherwiseTool_ = 0;
    answeredOtherwise_ = 0;
    status.ToolAnsweredOtherwise.store(0);
    // RequestedTool first, so that a reply arriving at once chains from tool 1.
    status.RequestedTool.store(1);
    status.LinkState.store(LinkFetchingTools);
    link_.ReplyFlag.store(false);
    SendToolName(1);
    status.ToolResendClock.store(0);
}

void ConnectionController::ResetJobCount() {
    std::atomic<std::int32_t>& state = link_.LinkStatus.LinkState;
    std::int32_t now = state.load();
    if (RefusesFetchOrReset(now))
        return;
    if (state.compare_exchange_strong(now, LinkResettingJobCount))
        resetAsked_ = true;
}

void ConnectionController::Disconnect() {
    // Nothing the stop brings about is news to the machinist.
    Q_EMIT Disconnecting();
    ShowNoAnswer(false);
    link_.TakeTransferEnd();
    StopReceiver();
    link_.Sender.CloseTxSocket();
    tickTimer_.stop();
    watchdogTimer_.stop();
}

void ConnectionController::Shutdown() {
    StopReceiver();
    tickTimer_.stop();
    watchdogTimer_.stop();
}

void ConnectionController::StopReceiver() {
    if (!receiver_)
        return;
    // Also a thread that is still binding, or that has already ended because no port was free:
    // the join then returns at once.
    receiver_->requestInterruption();
    receiver_->wait();
    receiver_.reset();
}

void ConnectionController::SetTickInterval(int ms) {
    if (tickTimer_.interval() != ms)
        tickTimer_.setInterval(ms);
}

void ConnectionController::SendIdentify() {
    const std::int32_t port = link_.Network.LocalPort.load();
    link_.ReplyFlag.store(false);
    link_.Sender.Send([port](RequestBuffer& buffer) { return BuildIdentify(buffer, port); });
}

void ConnectionController::SendSetClock() {
    const ClockReading clock = ReadLocalClock();
    link_.ReplyFlag.store(false);
    link_.Sender.Send([&clock](RequestBuffer& buffer) { return BuildSetClock(buffer, clock); });
}

void ConnectionController::SendResetJobCount() {
    link_.ReplyFlag.store(false);
    link_.Sender.Send([](RequestBuffer& buffer) { return BuildResetJobCount(buffer); });
}

void ConnectionController::SendStatus() {
    link_.Sender.Send([](RequestBuffer& buffer) { return BuildStatus(buffer); });
}

void ConnectionController::SendToolName(int toolNumber) {
    link_.Sender.Send([toolNumber](RequestBuffer& buffer) { return BuildToolName(buffer, toolNumber); });
}

} // namespace korva
