#include "link/LinkStatus.h"

#include <algorithm>
#include <utility>

namespace korva {

LinkShared::LinkShared() { lastPacket_.fill(0); }

namespace {

// A copy of its own, never a share of the buffer the receiver thread goes on assigning: the count of
// a shared buffer would be changed on two threads. Qt's count is atomic, but the change on the
// receiver's side happens inside the Qt library, out of ThreadSanitizer's sight, which then reports
// the other side's change as a race.
QByteArray OwnCopy(const QByteArray& bytes) {
    return QByteArray(bytes.constData(), bytes.size());
}

} // namespace

DecodedStatus LinkShared::DecodedSnapshot() const {
    std::lock_guard lock(dataLock_);
    DecodedStatus copy = LinkStatus.Decoded;
    copy.SoftwareName = OwnCopy(LinkStatus.Decoded.SoftwareName);
    copy.ControllerFileName = OwnCopy(LinkStatus.Decoded.ControllerFileName);
    return copy;
}

LastPacketBuffer LinkShared::LastPacketSnapshot() const {
    std::lock_guard lock(dataLock_);
    return lastPacket_;
}

QByteArray LinkShared::ToolName(int toolNumber) const {
    if (toolNumber < 1 || toolNumber > MaxToolNumber)
        return {};
    std::lock_guard lock(dataLock_);
    return OwnCopy(tools_[static_cast<size_t>(toolNumber)]);
}

namespace {

bool InToolTable(int toolNumber) {
    return toolNumber >= 1 && toolNumber <= MaxToolNumber;
}

} // namespace

// Called with the data lock held. Nothing moves unless `from` is still the tool last asked for.
ToolFetchStep LinkShared::MoveToolFetchOn(int from) {
    ToolFetchStep step;
    if (from < LinkStatus.ToolCount.load()) {
        std::int32_t expected = from;
        if (LinkStatus.RequestedTool.compare_exchange_strong(expected, from + 1))
            step.nextTool = from + 1;
    } else if (LinkStatus.RequestedTool.load() == from) {
        // The last tool (or past it, after a controller with fewer tools identified itself): the
        // fetch ends, unless the watchdog has sent the link back to connecting meanwhile or the
        // other thread has ended it already.
        std::int32_t expected = LinkFetchingTools;
        step.ended = LinkStatus.LinkState.compare_exchange_strong(expected, LinkToolsFetched);
    }
    return step;
}

ToolFetchStep LinkShared::TakeToolName(int toolNumber, const QByteArray& name) {
    std::lock_guard lock(dataLock_);
    const bool inTable = InToolTable(toolNumber);
    if (inTable)
        tools_[static_cast<size_t>(toolNumber)] = name;
    const std::int32_t requested = LinkStatus.RequestedTool.load();
    if (!inTable || toolNumber != requested) {
        LinkStatus.ToolAnsweredOtherwise.store(requested);
        return {};
    }
    return MoveToolFetchOn(requested);
}

ToolFetchStep LinkShared::SkipTool(int tool) {
    std::lock_guard lock(dataLock_);
    if (LinkStatus.LinkState.load() != LinkFetchingTools)
        return {};
    const ToolFetchStep step = MoveToolFetchOn(tool);
    if ((step.nextTool != 0 || step.ended) && InToolTable(tool))
        tools_[static_cast<size_t>(tool)] = QByteArrayLiteral("-");
    return step;
}

void LinkShared::SetAllToolNames(const QByteArray& name) {
    std::lock_guard lock(dataLock_);
    for (int n = 1; n <= MaxToolNumber; ++n)
        tools_[static_cast<size_t>(n)] = name;
}

std::optional<ReplyKind> ReplyKindOf(std::uint8_t command) {
    switch (static_cast<LinkCommand>(command)) {
    case LinkCommand::Status:
    case LinkCommand::Identify:
    case LinkCommand::SetClock:
    case LinkCommand::ResetJobCount:
    case LinkCommand::ToolName:
        return std::nullopt;
    case LinkCommand::FileData:
        return ReplyKind::FileData;
    default:
        // The FileStart reply's own command byte is not fixed: anything that is no other reply's.
        return ReplyKind::FileStart;
    }
}

void LinkShared::StoreReplyLocked(std::uint8_t command) {
    ++arrivals_;
    const std::optional<ReplyKind> kind = ReplyKindOf(command);
    if (!kind)
        return;
    ReplyCopy& slot = Slot(*kind);
    // The first FileStart reply since the request counts; a later copy (an answer to a copy of the
    // request) is no news. Of the acknowledgements the latest counts: it has the highest count.
    if (*kind == ReplyKind::FileStart && !slot.Empty())
        return;
    slot.arrival = arrivals_;
    std::copy_n(lastPacket_.begin(), ReplyCopy::Size, slot.bytes.begin());
}

void LinkShared::ClearReply(ReplyKind kind) {
    std::lock_guard lock(dataLock_);
    Slot(kind) = ReplyCopy{};
}

ReplyCopy LinkShared::Reply(ReplyKind kind) const {
    std::lock_guard lock(dataLock_);
    return Slot(kind);
}

void LinkShared::FinishTransfer(TransferEnd end) {
    std::lock_guard lock(dataLock_);
    transferEnd_ = std::move(end);
    transferEndWaiting_.store(true);
    if (LinkStatus.LinkState.load() != LinkFileSent)
        LinkStatus.LinkState.store(LinkPolling);
}

std::optional<TransferEnd> LinkShared::TakeTransferEnd() {
    std::lock_guard lock(dataLock_);
    std::optional<TransferEnd> end = std::exchange(transferEnd_, std::nullopt);
    transferEndWaiting_.store(false);
    if (!end)
        return std::nullopt;
    std::int32_t sent = LinkFileSent;
    LinkStatus.LinkState.compare_exchange_strong(sent, LinkPolling);
    std::int32_t result = end->result;
    if (result != TransferNone)
        LinkStatus.TransferResult.compare_exchange_strong(result, TransferNone);
    return end;
}

} // namespace korva
