#pragma once

#include "link/LinkPacket.h"
#include "link/LinkStatus.h"
#include "link/MonotonicClock.h"
#include "transfer/CurrentFile.h"
#include "transfer/FileIntake.h"
#include "transfer/ReplySpinBudget.h"
#include "transfer/TransferProgress.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QThread>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace korva {

class SourceFile;

// What one transfer sends, copied on the UI thread when the transfer starts, so that a drop or a
// folder typed meanwhile affects only the next transfer.
struct TransferJob {
    QByteArray nativePath;   // the file to open, in the file system's encoding
    QByteArray fileName;     // the name on the controller: CurrentFile.Name, without directories
    QByteArray mappedFolder; // MappedFolder, at most 30 bytes
    // For the transfer's end and the machine's record: the path as the intake took it, and the way
    // the file came.
    QString sourcePath;
    FileRoute route = FileRoute::Drop;

    static TransferJob FromCurrentFile(const NC_File_To_Send_Structure& file, const QByteArray& mappedFolder,
                                       FileRoute route = FileRoute::Drop);
};

// How the engine reaches the UI thread. It is called on the engine's thread and must only hand
// the work over (post it) and return: the UI thread may itself be waiting for the engine to end.
struct TransferEngineCallbacks {
    // The text for lbl_NC_File_Sent_Time: "File size: N KB" after the file is opened, and the empty
    // text at the end.
    std::function<void(const QString&)> showFileLine;
};

// Time rules of the engine, in milliseconds of the monotonic clock.
struct TransferTiming {
    static constexpr std::int64_t FileStartReplyMs = 5000; // longest wait for the FileStart reply
    // Within that wait the FileStart request is sent again after this long without its reply, and
    // then as often: a lost datagram on a busy network must not fail the transfer. Slower than a
    // chunk's resend on purpose: opening a file on a USB drive can take a while, and every copy makes
    // the controller open it again (before any chunk has been sent, so the file is still empty).
    static constexpr std::int64_t FileStartResendMs = 1000;
    static constexpr std::int64_t ResendAfterMs = 100; // a silent chunk is sent again after more than this
    static constexpr std::int64_t GiveUpMs = 15000;    // a chunk without a FileData reply this long fails
    // A chunk that no acknowledgement has confirmed this long fails, however many FileData replies
    // came meanwhile: a slow drive delays an acknowledgement, it does not repeat an old count for a
    // minute.
    static constexpr std::int64_t NoProgressMs = 60000;
    // One pass of a wait: right after a request has left it polls for a short time (ReplySpinBudget,
    // at most 400 us: a reply on a local network comes within it), otherwise it sleeps until the
    // receiver signals a datagram, at most PassBlock. Nothing polls while no request waits.
    static constexpr std::chrono::microseconds PassBlock{1000};
};

// The transfer engine: writes one file to the USB drive in the controller. Announces it with a
// FileStart request, then sends it in numbered chunks of at most 1422 bytes, one in flight, each
// sent again while the controller is silent, and ends with LinkFileSent (sent) or LinkPolling and a
// TransferResult code. Its last step leaves a TransferEnd in the link (LinkShared::PutTransferEnd):
// the one record of how it ended, which the tick reports.
//
// Lifetime: the owner (on the UI thread) creates it, sets LinkState to 7 and starts it; it ends by
// itself. To stop it the owner calls RequestStop() and wait(); the engine notices the stop within one
// pass of any wait (about a millisecond). The thread never deletes itself.
class Send_NC_File_Thread_Class : public QThread {
    Q_OBJECT
public:
    static constexpr uint StackSize = 4194304; // 4 MiB

    Send_NC_File_Thread_Class(LinkShared& link, TransferShared& shared, TransferJob job,
                              TransferEngineCallbacks callbacks, const MonotonicClock& clock = SteadyClock(),
                              QObject* parent = nullptr);
    ~Send_NC_File_Thread_Class() override; // stops and joins

    // Any thread; returns at once. The engine ends at its next look at the stop request with
    // LinkPolling and TransferResult 0.
    void RequestStop();

    // The Finish steps have run (the outcome is in place).
    bool HasEnded() const { return ended_.load(); }

    // The run ended because of a stop request after its FileStart request had left: the drive in the
    // controller may now hold a file cut short under the real name (or an empty one when no chunk
    // was acknowledged). Not set when the file was sent whole or the transfer failed. Meaningful once
    // the engine has ended.
    bool StoppedMidway() const { return stoppedMidway_.load(); }
    // The size of the file, once it has been opened (0 before).
    std::int64_t FileBytes() const { return fileBytes_.load(); }

    // For tests and the fuzz target, before the engine runs: every pass of a wait calls `pass`
    // instead of sleeping until the receiver signals a datagram. With a fake clock the hook delivers
    // the replies (through the receiver's TakeDatagram) and moves the time on, so a whole transfer
    // runs without a real wait.
    void SetWaitHook(std::function<void()> pass);
    // For a wait hook, on the engine's thread: the moment (on the engine's clock) at which the wait
    // the engine is in acts by itself, sending again or giving up, unless a datagram or a stop comes
    // first. Before that moment a pass that delivers nothing changes nothing, so a hook with a fake
    // clock may move it straight there.
    std::int64_t NextDueMs() const { return nextDueMs_; }
    // For tests, before the engine runs: called on the engine's thread at its end, after its last
    // line text has been handed over and before it counts as ended and leaves its TransferEnd.
    void SetBeforeEndHook(std::function<void()> hook);
    // Runs the engine to its end on the calling thread instead of its own.
    void RunHere();

protected:
    void run() override;

private:
    // Returns the TransferResult code of a failure, or TransferNone after success or a stop.
    std::int32_t SendFile(SourceFile& file);
    // Sends the FileStart request (again while no reply comes) and waits for its reply.
    std::int32_t AnnounceFile(const QByteArray& folder, std::int64_t size, std::uint8_t& result);
    // Leaves the link polling (unless sent), hands over the last line text, and leaves the
    // transfer's end in the link for the tick.
    void Finish(SourceFile& file, std::int32_t result);

    void SendFileStartRequest(const QByteArray& folder, std::int64_t size);
    bool StopRequested() const { return stop_.load(); }
    // One pass of a wait for `flag` (or a stop request); the wait acts by itself at `dueMs`.
    void WaitPass(const std::atomic<bool>& flag, std::int64_t dueMs);
    void NoteSent();
    // Adds the acknowledged chunk that waits, if any, to the hash.
    void HashAcknowledged();

    LinkShared& link_;
    TransferShared& shared_;
    const TransferJob job_;
    const TransferEngineCallbacks callbacks_;
    const MonotonicClock& clock_;

    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> announced_{false}; // a FileStart request has left
    std::atomic<bool> stoppedMidway_{false};
    std::atomic<std::int64_t> fileBytes_{0};
    // The engine's thread only: when run() began, the folder the FileStart request named, and the
    // hash of the acknowledged bytes (started once the controller accepted the file).
    std::int64_t startMs_ = 0;
    QByteArray driveFolder_;
    QCryptographicHash sentHash_{QCryptographicHash::Sha256};
    bool hashing_ = false;
    // The chunk read last and the one before: the latest acknowledged chunk waits in its buffer
    // (unhashedBuffer_, null when none waits) to be hashed during the next wait.
    std::array<std::array<std::uint8_t, LinkPacket::ChunkSize>, 2> chunkBuffers_{};
    const std::uint8_t* unhashedBuffer_ = nullptr;
    int unhashedLength_ = 0;
    std::function<void()> waitHook_;
    std::int64_t nextDueMs_ = 0; // the engine's thread only
    std::function<void()> beforeEndHook_;
    ReplySpinBudget spinBudget_;
    std::chrono::steady_clock::time_point spinUntil_{};
    // Set as the very last step of run(): read after the join, it orders everything run() did before
    // the owner goes on, also for ThreadSanitizer, which cannot see QThread::wait().
    std::atomic<bool> runEnded_{false};
};

} // namespace korva
