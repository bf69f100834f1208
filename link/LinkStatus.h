#pragma once

#include "link/LinkPacket.h"
#include "link/PacketSignal.h"
#include "link/RequestSender.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace korva {

// Link states, shared by the UI thread, the receiver thread and the transfer thread.
enum LinkStateValue : std::int32_t {
    LinkNeverConnected = 0,
    LinkConnecting = 1,
    LinkIdentified = 2,
    LinkSettingClock = 3,
    LinkPolling = 5,
    LinkResettingJobCount = 6,
    LinkSendingFile = 7,
    LinkFileSent = 8,
    LinkFetchingTools = 9,
    LinkToolsFetched = 10,
};

// Outcome of the last file transfer.
enum TransferResultValue : std::int32_t {
    TransferNone = 0,
    TransferNoResponse = 1,
    TransferNoUsbDrive = 2,
    TransferStartFailed = 3,
    TransferCanceledOnController = 4,
    TransferWriteFailed = 5,
    // The file itself: each reported with the file's name.
    TransferFileUnreadable = 6, // not found, not readable, a folder, or a read failed
    TransferFileChanged = 7,    // shorter than announced, or changed or replaced while it was sent
    TransferFileTooLarge = 8,   // 2 GiB or more: the size travels as a signed 32-bit count
    TransferNamesTooLong = 9,   // folder and file name do not fit the FileStart request
    TransferLastResult = TransferNamesTooLong,
};

// How a file transfer ended, as the transfer thread leaves it for the tick to report: one record per
// transfer, naming the file it sent, so that whoever hears of the end needs nothing else to tell it.
struct TransferEnd {
    enum class Kind : std::uint8_t {
        Sent,    // every byte acknowledged (LinkFileSent)
        Failed,  // result holds the TransferResult code
        Stopped, // a stop request ended it before it was sent or had failed
    };
    Kind kind = Kind::Sent;
    std::int32_t result = TransferNone; // Failed: 1 to TransferLastResult
    QByteArray fileName;                // the name on the controller, UTF-8
    std::int64_t sentBytes = 0;         // acknowledged by the controller when it ended
    std::int64_t fileBytes = 0;         // the file's size (0 when it could not be opened)
    // Stopped after its FileStart request had left: the controller's drive may hold the file cut
    // short under its real name.
    bool cutShort = false;
    // What the machine's record keeps of a send, filled by the engine from its job. The path and the
    // route are the intake's; the folder is the one the FileStart request named (a K8's drive root is
    // "\" when no folder is mapped), or the mapped folder when the engine ended before it.
    QString sourcePath;          // the file's full path on this computer
    QString route;               // how the file came: "drop", "chooser", "command line", "hand-over", "--send"
    QByteArray driveFolder;      // the folder on the controller's drive, UTF-8
    std::int64_t durationMs = 0; // from the engine's start to its end, on the engine's monotonic clock
    // SHA-256 of the first sentBytes bytes of the file, the ones the controller acknowledged, in
    // lowercase hex; hashed on the engine's thread chunk by chunk as the acknowledgements come. Empty
    // when the controller never accepted the file start (nothing can be on its drive).
    QByteArray sha256Hex;
};

inline constexpr int WatchdogReloadMs = 10000;
inline constexpr int MaxToolNumber = 118;

// The controller data decoded from identity and status replies. Written by the receiver thread under
// the data lock; readers take a copy under the same lock (LinkShared::DecodedSnapshot).
struct DecodedStatus {
    bool IsK8 = false;
    std::int32_t SerialNumber = 0;
    float CoreVersion = 0.0f;
    QByteArray SoftwareName;
    std::uint8_t MachineState = 0;
    std::uint8_t AlarmCode = LinkPacket::NoAlarm; // nothing reports an alarm before the first status reply
    QByteArray ControllerFileName;
    std::int32_t JobProgress = 0;
    bool ToolChangeRequest = false;
    std::int32_t JobTimeSeconds = 0;
    std::int32_t JobCount = 0;
    // Status replies decoded so far (wraps around). A reader that remembers it
    // tells a status of the current connection from one an earlier connection left behind.
    std::uint32_t StatusReplies = 0;
};

// The link's shared record. Single values that several threads touch are atomic; the decoded
// controller data sits in `Decoded` under the data lock. Never cleared as a whole: a new connection
// overwrites the fields as its replies arrive. (What the status panel last drew is the panel's own.)
struct KORVA_Status_Structure {
    std::atomic<std::int32_t> LinkState{LinkNeverConnected};
    std::atomic<std::int32_t> ConnectionWatchdog{0};

    DecodedStatus Decoded; // guarded by LinkShared::dataLock

    std::atomic<std::int32_t> TransferResult{TransferNone};
    std::atomic<std::int32_t> ToolCount{0}; // 32, 100 or 118; 0 before the first identity reply
    std::atomic<std::int32_t> RequestedTool{0};
    std::atomic<std::int32_t> ToolResendClock{0};
    // During a tool fetch: the tool that was last asked for when a valid datagram other than its
    // name arrived (a reply carrying another tool's number, 0 or a number above 118, or any other
    // reply); 0 when none has since the tick last looked. The tick counts the requests for a tool
    // that were answered only this way and gives the tool up after the fourth.
    std::atomic<std::int32_t> ToolAnsweredOtherwise{0};
};

struct Network_Structure {
    // Set by StartConnection before the receiver thread starts; not changed while it runs.
    std::string ControllerAddress;
    std::atomic<std::int32_t> LocalPort{0};
};

// Tool names, entries 1 to 118 (entry 0 unused).
using ToolTable = std::array<QByteArray, MaxToolNumber + 1>;

// What one step of a tool fetch did: ask for the next tool, end the fetch, or nothing (the step
// was not for the tool last asked for, or another thread took that step first).
struct ToolFetchStep {
    int nextTool = 0;   // the tool to ask for next; 0: none
    bool ended = false; // LinkState went from 9 to 10
};

using LastPacketBuffer = std::array<std::uint8_t, LinkPacket::LastPacketSize>;

// The replies the transfer engine waits for, each kept in a slot of its own so that another datagram
// arriving between the reply and the engine's look cannot hide it.
enum class ReplyKind {
    FileStart, // any datagram whose command byte is none of the other replies' (1, 2, 3, 5, 8, 11)
    FileData,  // command byte 11
};

// One reply slot: the leading bytes of LastPacket as the reply left them (the engine reads its
// fields at their fixed positions there) and the reply's arrival number. The FileStart slot keeps
// the first reply since it was emptied, the FileData slot the latest.
struct ReplyCopy {
    static constexpr int Size = 16; // the fields read from FileStart and FileData replies end at byte 9
    std::uint64_t arrival = 0;      // 0: empty; otherwise the datagram's number, counted from 1
    std::array<std::uint8_t, Size> bytes{};

    bool Empty() const { return arrival == 0; }
};

// Which slot a datagram with this command byte fills, if any.
std::optional<ReplyKind> ReplyKindOf(std::uint8_t command);

// Everything the three threads share about one controller link: the status record, the network
// record, LastPacket, the tool table, the flags, the data lock and the send path. The program has
// one; tests make as many as they need.
class LinkShared {
public:
    LinkShared();

    KORVA_Status_Structure LinkStatus;
    Network_Structure Network;
    RequestSender Sender; // RequestBuffer, the send lock and TxSocket

    std::atomic<bool> ReplyFlag{false};
    std::atomic<bool> AnyPacketFlag{false};
    std::atomic<bool> ReceiverRunning{false};

    // Notified by the receiver thread after every valid datagram (after ReplyFlag), so that a
    // thread waiting for a reply wakes at once.
    PacketSignal PacketArrived;

    // The data lock guards LastPacket, ToolTable and LinkStatus.Decoded.
    std::mutex& DataLock() const { return dataLock_; }
    LastPacketBuffer& LastPacket() { return lastPacket_; }
    ToolTable& Tools() { return tools_; }
    const ToolTable& Tools() const { return tools_; }

    // Copies taken under the data lock.
    DecodedStatus DecodedSnapshot() const;
    LastPacketBuffer LastPacketSnapshot() const;
    QByteArray ToolName(int toolNumber) const;
    void SetAllToolNames(const QByteArray& name);

    // The reply slots. The receiver fills them (StoreReply, with the data lock held, right after it
    // has copied the datagram into LastPacket); the engine empties a slot when it sends the request
    // the slot's reply answers, and reads it under the data lock.
    void StoreReplyLocked(std::uint8_t command); // the data lock is held by the caller
    void ClearReply(ReplyKind kind);
    ReplyCopy Reply(ReplyKind kind) const;

    // The steps of a tool fetch (LinkState 9). Both run under the data lock, and each moves the fetch
    // on from a tool with one compare-and-swap: RequestedTool from that tool to the next while it is
    // below ToolCount, LinkState from 9 to 10 at the last tool. When the receiver thread and the tick
    // both act on the same tool, exactly one of them moves the fetch on, and so sends the next
    // request or ends the fetch; the other's step does nothing.
    //
    // Receiver thread: a tool-name reply carrying `toolNumber`. The name is stored for tool numbers
    // 1 to 118. A reply for the tool last asked for moves the fetch on; any other one is noted in
    // ToolAnsweredOtherwise.
    ToolFetchStep TakeToolName(int toolNumber, const QByteArray& name);
    // The tick gives up on tool `tool`, which it has found last asked for: unless the fetch has
    // moved on from it meanwhile, the fetch moves on and the tool's entry becomes "-" (no name from
    // an earlier fetch stays). A name that arrives for it afterwards is still stored.
    ToolFetchStep SkipTool(int tool);

    // The transfer thread's last word: its end waits to be reported, and LinkState becomes
    // LinkPolling (a sent file's LinkFileSent stays), both under the data lock.
    // A record not yet taken is replaced.
    void FinishTransfer(TransferEnd end);
    // The tick's side: takes the end that waits (once) and, under the same lock, moves LinkFileSent
    // back to LinkPolling and clears the failure's TransferResult.
    std::optional<TransferEnd> TakeTransferEnd();
    // A transfer's end waits to be reported. Read LinkState first: once it has left
    // LinkSendingFile, this is already set.
    bool TransferEndWaiting() const { return transferEndWaiting_.load(); }

private:
    ReplyCopy& Slot(ReplyKind kind) { return kind == ReplyKind::FileStart ? fileStartReply_ : fileDataReply_; }
    const ReplyCopy& Slot(ReplyKind kind) const {
        return kind == ReplyKind::FileStart ? fileStartReply_ : fileDataReply_;
    }
    ToolFetchStep MoveToolFetchOn(int from);

    mutable std::mutex dataLock_;
    LastPacketBuffer lastPacket_{};
    ToolTable tools_{};
    std::uint64_t arrivals_ = 0; // guarded by the data lock
    ReplyCopy fileStartReply_;
    ReplyCopy fileDataReply_;
    std::optional<TransferEnd> transferEnd_; // guarded by the data lock
    std::atomic<bool> transferEndWaiting_{false};
};

} // namespace korva
