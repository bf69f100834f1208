#include "link/ReceiverThread.h"

#include "link/GenerationRule.h"
#include "link/UdpSocket.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>

namespace korva {
namespace {

// Moves LinkState from one value to another unless it holds another value by now.
bool MoveState(std::atomic<std::int32_t>& state, std::int32_t from, std::int32_t to) {
    return state.compare_exchange_strong(from, to);
}

} // namespace

UDP_Server_Thread_Class::UDP_Server_Thread_Class(LinkShared& link, ReceivePortRange ports, QObject* parent)
    : QThread(parent), link_(link), controllerAddress_(link.Network.ControllerAddress), ports_(ports) {
    setObjectName(QStringLiteral("UDP_Server_Thread_Class"));
    setStackSize(StackSize);
}

UDP_Server_Thread_Class::~UDP_Server_Thread_Class() {
    // The owner joins before releasing; this only guards against a missed join.
    requestInterruption();
    wait();
    (void)runEnded_.load(std::memory_order_acquire);
}

void UDP_Server_Thread_Class::run() {
    Run();
    runEnded_.store(true, std::memory_order_release);
}

void UDP_Server_Thread_Class::Run() {
    UdpSocket socket;
    int bound = 0;
    for (int port = ports_.first; port <= ports_.last; ++port) {
        if (socket.Bind("0.0.0.0", std::to_string(port)) && socket.LastError() == 0) {
            bound = port;
            break;
        }
    }
    if (bound == 0)
        return; // no free port: nothing is reported, ReceiverRunning stays false

    link_.Network.LocalPort.store(bound);
    link_.ReceiverRunning.store(true);
    try {
        ReceiveLoop(socket);
    } catch (...) {
        // An error that escapes the loop ends the thread like a stop request.
    }
    socket.Close();
    link_.ReceiverRunning.store(false);
}

void UDP_Server_Thread_Class::ReceiveLoop(UdpSocket& socket) {
    // A datagram that does not fit is reported longer than the buffer and dropped below.
    std::array<std::uint8_t, LinkPacket::LastPacketSize> datagram{};
    while (!isInterruptionRequested()) {
        const int length =
            socket.Receive(datagram.data(), static_cast<int>(datagram.size()), ReceiveTimeoutMs);
        if (length < 0 || socket.LastError() != 0)
            continue;
        if (socket.SenderAddress() != controllerAddress_)
            continue;
        TakeDatagram(datagram.data(), length);
    }
}

bool UDP_Server_Thread_Class::TakeDatagram(const std::uint8_t* datagram, int length) {
    // Too short to carry a command byte, or longer than LastPacket: dropped.
    if (length < MinDatagramLength || length > LinkPacket::LastPacketSize)
        return false;
    if (!HasValidCrc(datagram, length))
        return false;
    HandleDatagram(datagram, length);
    return true;
}

void UDP_Server_Thread_Class::HandleDatagram(const std::uint8_t* datagram, int length) {
    KORVA_Status_Structure& status = link_.LinkStatus;
    const std::uint8_t command = datagram[LinkPacket::CommandPos];
    ToolNameReply toolReply;
    {
        std::lock_guard lock(link_.DataLock());
        LastPacketBuffer& last = link_.LastPacket();
        std::copy(datagram, datagram + length, last.begin());
        link_.StoreReplyLocked(command);
        // LastPacket is complete before the flag is seen.
        link_.AnyPacketFlag.store(true);

        // Fields are read at their fixed positions from LastPacket, whatever this datagram's length.
        DecodedStatus& decoded = status.Decoded;
        switch (command) {
        case static_cast<std::uint8_t>(LinkCommand::Identify): {
            const IdentifyReply id = DecodeIdentify(last.data());
            decoded.SerialNumber = id.serialNumber;
            decoded.CoreVersion = id.coreVersion;
            decoded.SoftwareName = id.softwareName;
            const ControllerGeneration generation = GenerationFor(id.serialNumber, id.softwareName);
            decoded.IsK8 = generation.isK8;
            status.ToolCount.store(generation.toolCount);
            // Connecting, or polling a controller that may have restarted. During a transfer or a
            // tool fetch nobody asked for it: it is stored but ends neither.
            if (!MoveState(status.LinkState, LinkConnecting, LinkIdentified))
                MoveState(status.LinkState, LinkPolling, LinkIdentified);
            break;
        }
        // An acknowledgement ends only the state that asked for it; a late one changes nothing.
        case static_cast<std::uint8_t>(LinkCommand::SetClock):
            MoveState(status.LinkState, LinkSettingClock, LinkPolling);
            break;
        case static_cast<std::uint8_t>(LinkCommand::ResetJobCount):
            MoveState(status.LinkState, LinkResettingJobCount, LinkPolling);
            break;
        case static_cast<std::uint8_t>(LinkCommand::Status): {
            StatusReply reply = DecodeStatus(last.data());
            decoded.JobProgress = reply.jobProgress;
            decoded.MachineState = reply.machineState;
            decoded.AlarmCode = reply.alarmCode;
            decoded.JobCount = reply.jobCount;
            decoded.ToolChangeRequest = reply.toolChangeRequest;
            decoded.JobTimeSeconds = reply.jobTimeSeconds;
            decoded.ControllerFileName = std::move(reply.controllerFileName);
            ++decoded.StatusReplies;
            break;
        }
        case static_cast<std::uint8_t>(LinkCommand::ToolName):
            toolReply = DecodeToolName(last.data());
            break;
        default:
            break;
        }
    }
    // The decoded fields and the state change are in place before these two.
    link_.ReplyFlag.store(true);
    status.ConnectionWatchdog.store(WatchdogReloadMs);
    link_.PacketArrived.Notify();

    // Tool-fetch chaining: only during a fetch. Every name is stored, but only the reply for the
    // tool last asked for moves the fetch on and restarts the resend clock: a duplicate, or a reply
    // that comes after its request was resent, would otherwise start a second chain and end the
    // fetch before the last names have arrived. Any other datagram is noted, so that the tick gives
    // up on a tool whose requests are answered only otherwise, instead of asking for it for ever
    // while the watchdog is kept reloaded.
    if (status.LinkState.load() != LinkFetchingTools)
        return;
    if (command != static_cast<std::uint8_t>(LinkCommand::ToolName)) {
        status.ToolAnsweredOtherwise.store(status.RequestedTool.load());
        return;
    }
    const ToolFetchStep step = link_.TakeToolName(toolReply.toolNumber, toolReply.toolName);
    if (step.nextTool == 0 && !step.ended)
        return; // not the tool asked for (or the tick has given it up just now)
    status.ToolResendClock.store(0);
    if (step.ended)
        return; // that was the last tool: no request past the tool count
    // Sent under the send lock only; the data lock has been released.
    link_.ReplyFlag.store(false);
    link_.Sender.Send([next = step.nextTool](RequestBuffer& buffer) { return BuildToolName(buffer, next); });
}

} // namespace korva
