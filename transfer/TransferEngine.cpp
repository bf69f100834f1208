#include "transfer/TransferEngine.h"

#include "link/LinkPacket.h"
#include "transfer/SourceFile.h"
#include "transfer/TransferTexts.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace korva {
namespace {

bool IsUserCancel(const ReplyCopy& reply) {
    const int p = LinkPacket::FileDataStatus + 1;
    return reply.bytes[p] == 'U' && reply.bytes[p + 1] == 'S' && reply.bytes[p + 2] == 'E' &&
           reply.bytes[p + 3] == 'R';
}

} // namespace

TransferJob TransferJob::FromCurrentFile(const NC_File_To_Send_Structure& file,
                                         const QByteArray& mappedFolder, FileRoute route) {
    TransferJob job;
    job.sourcePath = file.PathText();
    job.nativePath = QFile::encodeName(job.sourcePath);
    job.fileName = QFile::encodeName(file.Name);
    job.mappedFolder = mappedFolder;
    job.route = route;
    return job;
}

Send_NC_File_Thread_Class::Send_NC_File_Thread_Class(LinkShared& link, TransferShared& shared,
                                                     TransferJob job, TransferEngineCallbacks callbacks,
                                                     const MonotonicClock& clock, QObject* parent)
    : QThread(parent), link_(link), shared_(shared), job_(std::move(job)), callbacks_(std::move(callbacks)),
      clock_(clock) {
    setObjectName(QStringLiteral("Send_NC_File_Thread_Class"));
    setStackSize(StackSize);
}

Send_NC_File_Thread_Class::~Send_NC_File_Thread_Class() {
    // The owner joins before releasing; this only guards against a missed join.
    RequestStop();
    wait();
    (void)runEnded_.load(std::memory_order_acquire);
}

void Send_NC_File_Thread_Class::RequestStop() {
    stop_.store(true);
    requestInterruption();
    // Wakes the engine if it sleeps in a wait, so that it ends now and not after its pass.
    link_.PacketArrived.Notify();
}

void Send_NC_File_Thread_Class::SetWaitHook(std::function<void()> pass) { waitHook_ = std::move(pass); }

void Send_NC_File_Thread_Class::SetBeforeEndHook(std::function<void()> hook) { beforeEndHook_ = std::move(hook); }

void Send_NC_File_Thread_Class::RunHere() { run(); }

void Send_NC_File_Thread_Class::run() {
    KORVA_Status_Structure& status = link_.LinkStatus;
    status.LinkState.store(LinkSendingFile);
    status.TransferResult.store(TransferNone);
    startMs_ = clock_.NowMs();
    driveFolder_ = job_.mappedFolder;

    SourceFile file;
    const std::int32_t result = SendFile(file);
    // The code is in place before LinkState leaves 7.
    if (result != TransferNone)
        status.TransferResult.store(result);
    else if (StopRequested() && announced_.load() && status.LinkState.load() != LinkFileSent)
        stoppedMidway_.store(true);
    Finish(file, result);
    runEnded_.store(true, std::memory_order_release);
}

std::int32_t Send_NC_File_Thread_Class::SendFile(SourceFile& file) {
    if (!file.Open(job_.nativePath))
        return TransferFileUnreadable;
    const std::int64_t size = file.Size();
    fileBytes_.store(size);
    // The size travels as a signed 32-bit count: refused before anything is sent.
    if (size > LinkPacket::MaxFileSize)
        return TransferFileTooLarge;
    if (callbacks_.showFileLine)
        callbacks_.showFileLine(FileSizeText(size));

    bool isK8 = false;
    {
        std::lock_guard lock(link_.DataLock());
        isK8 = link_.LinkStatus.Decoded.IsK8;
    }
    const QByteArray folder = FolderNameForController(job_.mappedFolder, isK8);
    driveFolder_ = folder;
    {
        // Names that do not fit the request are refused before anything is sent, never cut.
        RequestBuffer scratch{};
        if (BuildFileStart(scratch, size, folder, job_.fileName).refusal != FileStartRefusal::None)
            return TransferNamesTooLong;
    }

    if (StopRequested())
        return TransferNone;
    std::uint8_t startResult = 0;
    if (const std::int32_t failed = AnnounceFile(folder, size, startResult);
        failed != TransferNone || StopRequested())
        return failed;
    if (startResult == LinkPacket::FileStartNoUsbDrive)
        return TransferNoUsbDrive;
    if (startResult != LinkPacket::FileStartReady)
        return TransferStartFailed;

    // The controller has created the file: from here on its drive holds the bytes acknowledged so
    // far, and the hash follows them.
    sentHash_.reset();
    hashing_ = true;

    TransferProgress_Structure& progress = shared_.TransferProgress;
    progress.StartTimeMs.store(clock_.NowMs());
    progress.TotalBytes.store(static_cast<std::int32_t>(size));

    KORVA_Status_Structure& status = link_.LinkStatus;
    const auto chunks = static_cast<std::int32_t>(ChunkCount(size));
    std::int32_t n = 0;       // one more than the number of the chunk being sent
    std::int64_t covered = 0; // bytes of the chunks sent so far
    while (covered < size) {
        if (StopRequested())
            return TransferNone;
        const int length = static_cast<int>(std::min<std::int64_t>(LinkPacket::ChunkSize, size - covered));
        // The buffers take turns: the chunk acknowledged last stays intact until it is hashed.
        std::array<std::uint8_t, LinkPacket::ChunkSize>& data = chunkBuffers_[static_cast<std::size_t>(n % 2)];
        switch (file.Read(data.data(), length)) {
        case SourceFile::ReadResult::Ok:
            break;
        case SourceFile::ReadResult::Error:
            return TransferFileUnreadable;
        case SourceFile::ReadResult::Short:
            return TransferFileChanged;
        }
        const std::int32_t chunk = n;
        ++n;
        covered += length;
        int sendings = 0;
        std::chrono::steady_clock::time_point firstSent;
        // Every sending empties the acknowledgement slot first: what the slot holds afterwards
        // arrived after the chunk last left.
        auto sendChunk = [&] {
            link_.ClearReply(ReplyKind::FileData);
            link_.Sender.Send(
                [&](RequestBuffer& buffer) { return BuildFileData(buffer, chunk, data.data(), length); });
            if (++sendings == 1)
                firstSent = std::chrono::steady_clock::now();
            NoteSent();
        };

        const std::int64_t chunkStart = clock_.NowMs();
        std::int64_t ackTimerStart = chunkStart;
        for (;;) {
            // Acknowledgements that keep coming without confirming this chunk are no progress.
            if (clock_.NowMs() - chunkStart >= TransferTiming::NoProgressMs)
                return TransferNoResponse;
            // Send (again) and wait for any datagram. The moment of sending is taken before the
            // request leaves, so that whoever sees the request (a controller, a test moving a fake
            // clock) sees a time already noted.
            link_.AnyPacketFlag.store(false);
            std::int64_t lastSent = clock_.NowMs();
            sendChunk();
            // The wait for the reply is the time to hash the chunk acknowledged before this one:
            // off the path from an acknowledgement to the next chunk.
            HashAcknowledged();
            while (!link_.AnyPacketFlag.load()) {
                if (StopRequested())
                    return TransferNone;
                if (status.LinkState.load() != LinkSendingFile)
                    return TransferNoResponse;
                const std::int64_t now = clock_.NowMs();
                if (now - ackTimerStart >= TransferTiming::GiveUpMs ||
                    now - chunkStart >= TransferTiming::NoProgressMs)
                    return TransferNoResponse;
                if (now - lastSent > TransferTiming::ResendAfterMs) {
                    sendChunk();
                    lastSent = now;
                }
                WaitPass(link_.AnyPacketFlag,
                         std::min({ackTimerStart + TransferTiming::GiveUpMs, chunkStart + TransferTiming::NoProgressMs,
                                   lastSent + TransferTiming::ResendAfterMs + 1}));
            }

            // Only a FileData reply acknowledges; anything else sends the chunk again at once, and
            // the timer runs on.
            const ReplyCopy reply = link_.Reply(ReplyKind::FileData);
            if (reply.Empty())
                continue;
            ackTimerStart = clock_.NowMs();
            const std::uint8_t replyStatus = reply.bytes[LinkPacket::FileDataStatus];
            if (replyStatus == LinkPacket::FileDataCancelled && IsUserCancel(reply))
                return TransferCanceledOnController;
            if (replyStatus == LinkPacket::FileDataWriteFailed)
                return TransferWriteFailed;
            // The controller holds the chunks 0 to held-1. Fewer than n: it still waits for this
            // chunk. More than the file has: the reply belongs to something else (an earlier file,
            // or bytes that are no count). Either way the chunk goes out again at once.
            const std::int32_t held = ReadInt32(reply.bytes.data(), LinkPacket::FileDataHeld);
            if (held < n || held > chunks)
                continue;
            if (sendings == 1)
                spinBudget_.NoteRoundTrip(std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - firstSent));
            break;
        }
        // Acknowledged: these bytes are on the drive, in this order; hashed while the next chunk's
        // reply is awaited, or at the end.
        unhashedBuffer_ = data.data();
        unhashedLength_ = length;
        progress.SentBytes.store(static_cast<std::int32_t>(covered));
        progress.Percent.store(static_cast<std::int32_t>(
            std::nearbyint(static_cast<double>(covered) / static_cast<double>(size) * 100.0)));
    }

    // Every byte is acknowledged; the file must still be the one that was opened, or what arrived
    // may be a mixture of two versions.
    if (!file.Unchanged())
        return TransferFileChanged;
    shared_.SecondsSinceSent.store(0);
    status.LinkState.store(LinkFileSent);
    return TransferNone;
}

void Send_NC_File_Thread_Class::SendFileStartRequest(const QByteArray& folder, std::int64_t size) {
    link_.Sender.Send([&](RequestBuffer& buffer) {
        return BuildFileStart(buffer, size, folder, job_.fileName).lengthValue;
    });
    announced_.store(true);
    NoteSent();
}

std::int32_t Send_NC_File_Thread_Class::AnnounceFile(const QByteArray& folder, std::int64_t size,
                                                     std::uint8_t& result) {
    // Whatever an earlier request left in the slot is no answer to this one.
    link_.ClearReply(ReplyKind::FileStart);
    link_.ReplyFlag.store(false);
    const std::int64_t start = clock_.NowMs();
    std::int64_t lastSent = start;
    SendFileStartRequest(folder, size);
    for (;;) {
        if (StopRequested())
            return TransferNone;
        if (link_.ReplyFlag.exchange(false)) {
            // The first reply that is no other request's answer counts; late status, identity,
            // clock, reset, tool-name and FileData replies leave the slot empty and are passed by.
            const ReplyCopy reply = link_.Reply(ReplyKind::FileStart);
            if (!reply.Empty()) {
                result = reply.bytes[LinkPacket::FileStartResult];
                return TransferNone;
            }
        }
        const std::int64_t now = clock_.NowMs();
        if (now - start > TransferTiming::FileStartReplyMs)
            return TransferNoResponse;
        // A lost request or reply is not the end: ask again, no chunk has gone out yet. The slot is
        // not emptied, so a reply to an earlier copy still counts.
        if (now - lastSent >= TransferTiming::FileStartResendMs && now - start < TransferTiming::FileStartReplyMs) {
            SendFileStartRequest(folder, size);
            lastSent = now;
        }
        const std::int64_t giveUp = start + TransferTiming::FileStartReplyMs + 1;
        const std::int64_t resend = lastSent + TransferTiming::FileStartResendMs;
        WaitPass(link_.ReplyFlag, resend < start + TransferTiming::FileStartReplyMs ? std::min(resend, giveUp) : giveUp);
    }
}

void Send_NC_File_Thread_Class::Finish(SourceFile& file, std::int32_t result) {
    TransferEnd end;
    end.fileName = job_.fileName;
    end.sentBytes = shared_.TransferProgress.SentBytes.load();
    end.fileBytes = fileBytes_.load();
    end.sourcePath = job_.sourcePath;
    end.route = FileRouteText(job_.route);
    end.driveFolder = driveFolder_;
    end.durationMs = clock_.NowMs() - startMs_;
    if (hashing_) {
        HashAcknowledged();
        end.sha256Hex = sentHash_.result().toHex();
    }
    if (link_.LinkStatus.LinkState.load() == LinkFileSent) {
        end.kind = TransferEnd::Kind::Sent;
    } else if (result != TransferNone) {
        end.kind = TransferEnd::Kind::Failed;
        end.result = result;
    } else {
        end.kind = TransferEnd::Kind::Stopped;
        end.cutShort = stoppedMidway_.load();
    }
    file.Close();
    if (callbacks_.showFileLine)
        callbacks_.showFileLine(QString());
    if (beforeEndHook_)
        beforeEndHook_();
    // The end waits for the tick before LinkState leaves 7: nobody sees the link free of this
    // transfer while its end is still untold.
    link_.FinishTransfer(std::move(end));
    ended_.store(true);
    link_.AnyPacketFlag.store(false);
}

void Send_NC_File_Thread_Class::HashAcknowledged() {
    if (unhashedBuffer_ == nullptr)
        return;
    sentHash_.addData(QByteArrayView(reinterpret_cast<const char*>(unhashedBuffer_), unhashedLength_));
    unhashedBuffer_ = nullptr;
    unhashedLength_ = 0;
}

void Send_NC_File_Thread_Class::NoteSent() {
    spinUntil_ = std::chrono::steady_clock::now() + spinBudget_.Window();
}

void Send_NC_File_Thread_Class::WaitPass(const std::atomic<bool>& flag, std::int64_t dueMs) {
    nextDueMs_ = dueMs;
    if (waitHook_) {
        waitHook_();
        return;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(spinUntil_ - std::chrono::steady_clock::now());
    const auto spin = std::max(std::chrono::microseconds(0), left);
    link_.PacketArrived.Wait([&] { return flag.load() || stop_.load(); }, spin, TransferTiming::PassBlock);
}

} // namespace korva
