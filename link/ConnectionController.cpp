#include "link/ConnectionController.h"

#include "link/LinkPacket.h"
#include "link/ReceiverThread.h"
#include "link/TimerSwitch.h"
#include "look/Texts.h"

#include <QStringList>

namespace korva {
namespace {

// Moves LinkState from one value to another unless another thread has changed it meanwhile.
void MoveState(std::atomic<std::int32_t>& state, std::int32_t from, std::int32_t to) {
    state.compare_exchange_strong(from, to);
}

// A tool fetch or a job-count reset is not started while a fetch or a transfer runs, nor while a
// transfer that has just succeeded waits for the tick that shows its outcome (it would be lost).
bool RefusesFetchOrReset(std::int32_t state) {
    return state == LinkFetchingTools || state == LinkSendingFile || state == LinkFileSent;
}

// Where the link's events go while nobody listens.
class NoNotifications final : public NotificationDuty {
public:
    void ConnectionStarted(const QString&) override {}
    void ConnectedViewShown() override {}
    void ConnectionLost() override {}
    void DisconnectStarted() override {}
    void StatusReceived(const DecodedStatus&) override {}
    void TransferSucceeded() override {}
    void TransferFailed(int) override {}
};

NotificationDuty& Nobody() {
    static NoNotifications nobody;
    return nobody;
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

ConnectionController::ConnectionController(LinkShared& link, TickDuties duties, TickDrive drive,
                                           QObject* parent)
    : QObject(parent), link_(link), duties_(duties), notifications_(&Nobody()) {
    tmr_Get_KORVA_Info.setObjectName(QStringLiteral("tmr_Get_KORVA_Info"));
    tmr_Get_KORVA_Info.setInterval(UiTickPollingMs);
    tmr_Connection_Timeout.setObjectName(QStringLiteral("tmr_Connection_Timeout"));
    tmr_Connection_Timeout.setInterval(ConnectionTimeoutTickMs);
    if (drive == TickDrive::Timers) {
        connect(&tmr_Get_KORVA_Info, &QTimer::timeout, this, &ConnectionController::tmr_Get_KORVA_InfoTimer);
        connect(&tmr_Connection_Timeout, &QTimer::timeout, this,
                &ConnectionController::tmr_Connection_TimeoutTimer);
    }
}

ConnectionController::~ConnectionController() {
    tmr_Get_KORVA_Info.stop();
    tmr_Connection_Timeout.stop();
    // The transfer side stops its own thread at the window's destruction (Shutdown); here only the
    // receiver thread, which this object owns, must have ended before it is released.
    StopReceiver();
}

QString ConnectionController::ControllerAddress() const {
    return QString::fromStdString(link_.Network.ControllerAddress);
}

void ConnectionController::SetTransferStopper(std::function<void()> stopAndJoinTransfer) {
    stopTransfer_ = std::move(stopAndJoinTransfer);
}

void ConnectionController::SetNotifications(NotificationDuty* notifications) {
    notifications_ = notifications ? notifications : &Nobody();
}

void ConnectionController::StartConnection(bool useOwnNetwork, std::array<std::uint8_t, 4> controllerIp,
                                           QString machineName) {
    // One receiver at a time: a connection that was not ended first is ended now.
    StopReceiver();
    link_.Network.ControllerAddress = ControllerAddressText(useOwnNetwork, controllerIp).toStdString();
    machineName_ = std::move(machineName);
    // Until this connection's first status reply the decoded status is the previous connection's.
    statusRepliesReported_ = link_.DecodedSnapshot().StatusReplies;
    notifications_->ConnectionStarted(machineName_);
    receiver_ = std::make_unique<UDP_Server_Thread_Class>(link_);
    receiver_->start();
    ShowConnectingView();
}

bool ConnectionController::ShowConnectingView() {
    KORVA_Status_Structure& status = link_.LinkStatus;
    if (status.LinkState.load() == LinkSendingFile)
        return false;
    duties_.view.ShowConnectingView(ControllerAddress(), MachineNameCaption(machineName_));
    duties_.status.ShowConnecting();
    // Back to the polling pace: a fetch's 10 ms tick would send Identify 100 times a second.
    SetTickInterval(UiTickPollingMs);
    EnableTimer(tmr_Get_KORVA_Info);
    tmr_Connection_Timeout.stop();
    status.LinkState.store(LinkConnecting);
    link_.Sender.OpenTxSocket(link_.Network.ControllerAddress);
    return true;
}

void ConnectionController::ShowConnectedView() {
    duties_.view.ShowConnectedView();
    link_.LinkStatus.ConnectionWatchdog.store(WatchdogReloadMs);
    EnableTimer(tmr_Connection_Timeout);
}

void ConnectionController::tmr_Connection_TimeoutTimer() {
    std::atomic<std::int32_t>& watchdog = link_.LinkStatus.ConnectionWatchdog;
    std::int32_t left = watchdog.load();
    while (left > 0) {
        // A reload by the receiver thread between the read and the write is kept, not overwritten.
        if (watchdog.compare_exchange_weak(left, left - ConnectionTimeoutTickMs))
            return;
    }
    if (ShowConnectingView())
        notifications_->ConnectionLost();
}

void ConnectionController::UiTick() {
    KORVA_Status_Structure& status = link_.LinkStatus;

    // Tool fetch: resend the current ToolName request after 500 ms without its reply.
    if (status.LinkState.load() == LinkFetchingTools)
        CheckToolRequest();

    // A transfer has just succeeded: start the "File sent" line and go back to polling.
    if (status.LinkState.load() == LinkFileSent) {
        duties_.transfer.ShowSuccess();
        notifications_->TransferSucceeded();
        MoveState(status.LinkState, LinkFileSent, LinkPolling);
    }

    // A transfer has failed: show its message once.
    for (std::int32_t code = TransferNoResponse; code <= TransferLastResult; ++code) {
        std::int32_t expected = code;
        if (status.TransferResult.compare_exchange_strong(expected, TransferNone)) {
            duties_.transfer.ShowFailure(code);
            notifications_->TransferFailed(code);
        }
    }

    // A transfer runs: only its progress is shown, nothing is sent.
    if (status.LinkState.load() == LinkSendingFile) {
        duties_.transfer.ShowProgress();
        SetTickInterval(UiTickTransferMs);
        return;
    }

    DoStateDuties();
}

void ConnectionController::DoStateDuties() {
    KORVA_Status_Structure& status = link_.LinkStatus;

    if (status.LinkState.load() == LinkConnecting) {
        duties_.status.RedrawAfterConnecting();
        SendIdentify();
    }

    if (status.LinkState.load() == LinkIdentified) {
        duties_.status.ShowIdentity(link_.DecodedSnapshot());
        duties_.toolList.SetToolCount(status.ToolCount.load());
        MoveState(status.LinkState, LinkIdentified, LinkSettingClock);
        ShowConnectedView();
        notifications_->ConnectedViewShown();
    }

    if (status.LinkState.load() == LinkSettingClock)
        SendSetClock();

    if (status.LinkState.load() == LinkResettingJobCount)
        SendResetJobCount();

    if (status.LinkState.load() == LinkPolling) {
        SetTickInterval(UiTickPollingMs);
        // Two requests when the last poll was answered, one otherwise.
        if (link_.ReplyFlag.exchange(false))
            SendStatus();
        SendStatus();
        const DecodedStatus decoded = link_.DecodedSnapshot();
        const RefreshOutcome refreshed = duties_.status.RefreshStatus(decoded);
        ReportFreshStatus(decoded);
        if (refreshed == RefreshOutcome::EndedOnKnownAlarm)
            return; // a known alarm is shown
    }

    if (status.LinkState.load() == LinkFetchingTools)
        duties_.toolList.ShowFetchProgress(status.RequestedTool.load(), status.ToolCount.load());

    if (status.LinkState.load() == LinkToolsFetched) {
        MoveState(status.LinkState, LinkToolsFetched, LinkPolling);
        duties_.status.RedrawStateAndRing();
        duties_.toolList.ShowFetchEnd();
    }
}

void ConnectionController::CheckToolRequest() {
    KORVA_Status_Structure& status = link_.LinkStatus;
    if (status.ToolResendClock.load() < ToolResendAfterMs) {
        status.ToolResendClock.fetch_add(tmr_Get_KORVA_Info.interval());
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
    notifications_->StatusReceived(decoded);
}

void ConnectionController::Img_Get_Tools_DataClick() {
    KORVA_Status_Structure& status = link_.LinkStatus;
    if (RefusesFetchOrReset(status.LinkState.load()))
        return;
    duties_.status.ShowToolFetchStart();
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

void ConnectionController::Img_Button_Parts_ResetClick() {
    std::atomic<std::int32_t>& state = link_.LinkStatus.LinkState;
    const std::int32_t now = state.load();
    if (RefusesFetchOrReset(now))
        return;
    MoveState(state, now, LinkResettingJobCount);
}

void ConnectionController::Img_Button_DisconnectClick() {
    // Nothing the stop brings about is news to the machinist.
    notifications_->DisconnectStarted();
    StopTransfer();
    StopReceiver();
    link_.Sender.CloseTxSocket();
    tmr_Get_KORVA_Info.stop();
    tmr_Connection_Timeout.stop();
}

void ConnectionController::Shutdown() {
    StopTransfer();
    StopReceiver();
    tmr_Get_KORVA_Info.stop();
    tmr_Connection_Timeout.stop();
}

void ConnectionController::StopTransfer() {
    if (stopTransfer_)
        stopTransfer_();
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
    if (tmr_Get_KORVA_Info.interval() != ms)
        tmr_Get_KORVA_Info.setInterval(ms);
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
