// Fuzz target: the receiver thread's handling of datagrams from the controller's address, in every
// link state, without a socket (the thread object is never started and TxSocket is never opened, so
// a chained ToolName request is built but goes nowhere).
//
// Input, front to back:
//   byte 0   LinkState at the start (taken modulo 11)
//   byte 1   ToolCount: 0, 32, 100 or 118 (modulo 4)
//   byte 2   RequestedTool (0 to 255)
//   then up to 32 datagrams, each:
//     flags  bit 0: store a correct CRC in the datagram first (otherwise its own bytes 0-1 are kept)
//            bit 1: set LinkState to (flags >> 4) modulo 11 before it, as the UI thread might
//     length 2 bytes little-endian, taken modulo 1601
//     bytes  the datagram (fewer at the end of the input)
//
// Checked for every datagram: exactly the datagrams of 5 to 1502 bytes with a correct CRC are
// taken; a dropped one changes nothing; a taken one is in LastPacket, sets the flags and reloads the
// watchdog; LinkState moves only 1/5 -> 2 on an identity reply, 3 -> 5 on a clock acknowledgement,
// 6 -> 5 on a reset acknowledgement and 9 -> 10 on the fetch's last name; a tool fetch moves on
// one tool at a time and only for the tool last asked for, storing at most that reply's entry, and
// every other datagram of a fetch is noted against the tool last asked for; texts stay within their
// fields.
#include "link/LinkPacket.h"
#include "link/LinkStatus.h"
#include "link/ReceiverThread.h"

#include "FuzzInput.h"

#include <QtGlobal>

#include <algorithm>
#include <array>

using namespace korva;
using korva::fuzz::InputReader;

namespace {

constexpr int MaxDatagrams = 32;
constexpr std::array<int, 4> ToolCounts{0, 32, 100, 118};

struct Before {
    std::int32_t state;
    std::int32_t requested;
    std::int32_t toolCount;
    std::int32_t resendClock;
    std::int32_t answeredOtherwise;
    bool replyFlag;
    bool anyPacketFlag;
    LastPacketBuffer lastPacket;
    std::array<QByteArray, MaxToolNumber + 1> tools;
};

Before Take(LinkShared& link) {
    Before b{link.LinkStatus.LinkState.load(),
             link.LinkStatus.RequestedTool.load(),
             link.LinkStatus.ToolCount.load(),
             link.LinkStatus.ToolResendClock.load(),
             link.LinkStatus.ToolAnsweredOtherwise.load(),
             link.ReplyFlag.load(),
             link.AnyPacketFlag.load(),
             link.LastPacketSnapshot(),
             {}};
    for (int n = 1; n <= MaxToolNumber; ++n)
        b.tools[size_t(n)] = link.ToolName(n);
    return b;
}

bool TextWithinField(const QByteArray& text, int fieldLength) {
    return text.size() <= fieldLength && !text.contains('\0');
}

void CheckOne(LinkShared& link, const Before& before, const std::vector<std::uint8_t>& d, bool taken) {
    const KORVA_Status_Structure& status = link.LinkStatus;
    const int length = static_cast<int>(d.size());
    const bool shouldTake = length >= UDP_Server_Thread_Class::MinDatagramLength &&
                            length <= LinkPacket::LastPacketSize && HasValidCrc(d.data(), length);
    FUZZ_CHECK(taken == shouldTake);

    const std::int32_t state = status.LinkState.load();
    const std::int32_t requested = status.RequestedTool.load();
    if (!taken) {
        FUZZ_CHECK(state == before.state);
        FUZZ_CHECK(requested == before.requested);
        FUZZ_CHECK(status.ToolCount.load() == before.toolCount);
        FUZZ_CHECK(link.ReplyFlag.load() == before.replyFlag);
        FUZZ_CHECK(link.AnyPacketFlag.load() == before.anyPacketFlag);
        FUZZ_CHECK(link.LastPacketSnapshot() == before.lastPacket);
        return;
    }

    // LastPacket holds the datagram, and the bytes beyond its end are left as they were.
    const LastPacketBuffer last = link.LastPacketSnapshot();
    FUZZ_CHECK(std::equal(d.begin(), d.end(), last.begin()));
    FUZZ_CHECK(std::equal(last.begin() + length, last.end(), before.lastPacket.begin() + length));
    FUZZ_CHECK(link.AnyPacketFlag.load());
    FUZZ_CHECK(status.ConnectionWatchdog.load() == WatchdogReloadMs);

    const std::uint8_t command = d[LinkPacket::CommandPos];
    const bool identity = command == std::uint8_t(LinkCommand::Identify);
    const bool toolName = command == std::uint8_t(LinkCommand::ToolName);

    // The only moves the receiver may make.
    if (state != before.state) {
        const bool allowed = (identity && (before.state == LinkConnecting || before.state == LinkPolling) &&
                              state == LinkIdentified) ||
                             (command == std::uint8_t(LinkCommand::SetClock) &&
                              before.state == LinkSettingClock && state == LinkPolling) ||
                             (command == std::uint8_t(LinkCommand::ResetJobCount) &&
                              before.state == LinkResettingJobCount && state == LinkPolling) ||
                             (toolName && before.state == LinkFetchingTools && state == LinkToolsFetched);
        FUZZ_CHECK(allowed);
    }
    // Each of these moves happens whenever its state and reply meet.
    if (identity && (before.state == LinkConnecting || before.state == LinkPolling))
        FUZZ_CHECK(state == LinkIdentified);
    if (command == std::uint8_t(LinkCommand::SetClock) && before.state == LinkSettingClock)
        FUZZ_CHECK(state == LinkPolling);
    if (command == std::uint8_t(LinkCommand::ResetJobCount) && before.state == LinkResettingJobCount)
        FUZZ_CHECK(state == LinkPolling);

    if (identity) {
        const std::int32_t count = status.ToolCount.load();
        FUZZ_CHECK(count == 32 || count == 100 || count == 118);
    } else {
        FUZZ_CHECK(status.ToolCount.load() == before.toolCount);
    }

    const DecodedStatus decoded = link.DecodedSnapshot();
    FUZZ_CHECK(TextWithinField(decoded.SoftwareName,
                               LinkPacket::IdentifyNameLast - LinkPacket::IdentifyNameFirst + 1));
    FUZZ_CHECK(TextWithinField(decoded.ControllerFileName,
                               LinkPacket::StatusFileNameLast - LinkPacket::StatusFileNameFirst + 1));
    FUZZ_CHECK(decoded.JobProgress >= 0 && decoded.JobProgress <= 255);

    // The tool fetch.
    const int toolNumber = last[LinkPacket::PayloadPos];
    const bool fetchReply = toolName && before.state == LinkFetchingTools;
    const bool inRange = toolNumber >= 1 && toolNumber <= MaxToolNumber;
    const bool expected = fetchReply && inRange && toolNumber == before.requested;
    for (int n = 1; n <= MaxToolNumber; ++n) {
        const QByteArray name = link.ToolName(n);
        FUZZ_CHECK(TextWithinField(name, 33));
        if (!(fetchReply && n == toolNumber))
            FUZZ_CHECK(name == before.tools[size_t(n)]);
    }
    const bool chained = expected && before.requested < before.toolCount;
    FUZZ_CHECK(requested == (chained ? before.requested + 1 : before.requested));
    FUZZ_CHECK(status.ToolResendClock.load() == (expected ? 0 : before.resendClock));
    if (toolName && before.state == LinkFetchingTools)
        FUZZ_CHECK((state == LinkToolsFetched) == (expected && !chained));
    // During a fetch every other datagram is noted against the tool last asked for.
    const std::int32_t noted = status.ToolAnsweredOtherwise.load();
    if (before.state == LinkFetchingTools && !expected)
        FUZZ_CHECK(noted == before.requested);
    else
        FUZZ_CHECK(noted == before.answeredOtherwise);
    // ReplyFlag is set for every datagram taken, and cleared again for the chained request.
    FUZZ_CHECK(link.ReplyFlag.load() == !chained);
    if (chained) {
        const RequestBuffer request = link.Sender.SnapshotBuffer();
        FUZZ_CHECK(request[LinkPacket::CommandPos] == std::uint8_t(LinkCommand::ToolName));
        FUZZ_CHECK(request[LinkPacket::PayloadPos] == std::uint8_t(requested));
        FUZZ_CHECK(HasValidCrc(request.data(), DatagramLength(8)));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Nothing here should print; keep the fuzzer's output readable and fast.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader in(data, size);
    LinkShared link;
    link.Network.ControllerAddress = "127.0.0.1";
    link.SetAllToolNames("-");
    link.LinkStatus.LinkState = in.Byte() % 11;
    link.LinkStatus.ToolCount = ToolCounts[in.Byte() % ToolCounts.size()];
    link.LinkStatus.RequestedTool = in.Byte();
    UDP_Server_Thread_Class receiver(link);

    for (int i = 0; i < MaxDatagrams && !in.AtEnd(); ++i) {
        const std::uint8_t flags = in.Byte();
        const std::size_t length = in.Word() % (LinkPacket::LastPacketSize + 100);
        std::vector<std::uint8_t> datagram = in.Bytes(length);
        if ((flags & 1) && datagram.size() >= 2)
            StoreCrc(datagram.data(), static_cast<int>(datagram.size()));
        if (flags & 2)
            link.LinkStatus.LinkState = (flags >> 4) % 11;

        const Before before = Take(link);
        const bool taken = receiver.TakeDatagram(datagram.data(), static_cast<int>(datagram.size()));
        CheckOne(link, before, datagram, taken);
    }
    return 0;
}
