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

// Replies that the receiver thread acts on by themselves: a FileStart reply never carries these
// command bytes, so such a datagram is a late answer to an earlier request, not the reply.
bool IsLinkReply(std::uint8_t command) {
    switch (static_cast<LinkCommand>(command)) {
    case LinkCommand::Status:
    case LinkCommand::Identify:
    case LinkCommand::SetClock:
    case LinkCommand::ResetJobCount:
        return true;
    default:
        return false;
    }
}

bool IsUserCancel(const LastPacketBuffer& packet) {
    const int p = LinkPacket::FileDataStatus + 1;
    return packet[p] == 'U' && packet[p + 1] == 'S' && packet[p + 2] == 'E' && packet[p + 3] == 'R';
}

} // namespace

TransferJob TransferJob::FromCurrentFile(const NC_File_To_Send_Structure& file,
                                         const QByteArray& mappedFolder) {
    TransferJob job;
    job.nativePath = QFile::encodeName(file.PathText());
    job.fileName = QFile::encodeName(file.Name);
    job.mappedFolder = mappedFolder;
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

void Send_NC_File_Thread_Class::run() {
    KORVA_Status_Structure& status = link_.LinkStatus;
    status.LinkState.store(LinkSendingFile);
    status.TransferResult.store(TransferNone);

    SourceFile file;
    const std::int32_t result = SendFile(file);
    // The code is in place before LinkState leaves 7.
    if (result != TransferNone)
        status.TransferResult.store(result);
    Finish(file);
    runEnded_.store(true, std::memory_order_release);
}

std::int32_t Send_NC_File_Thread_Class::SendFile(SourceFile& file) {
    if (!file.Open(job_.nativePath))
        return TransferFileUnreadable;
    const std::int64_t size = file.Size();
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
    {
        // Names that do not fit the request are refused before anything is sent, never cut.
        RequestBuffer scratch{};
        if (BuildFileStart(scratch, size, folder, job_.fileName).refusal != FileStartRefusal::None)
            return TransferNamesTooLong;
    }

    if (StopRequested())
        return TransferNone;
    SendFileStartRequest(folder, size);
    std::uint8_t startResult = 0;
    if (const std::int32_t failed = WaitForFileStartReply(startResult);
        failed != TransferNone || StopRequested())
        return failed;
    if (startResult == LinkPacket::FileStartNoUsbDrive)
        return TransferNoUsbDrive;
    if (startResult != LinkPacket::FileStartReady)
        return TransferStartFailed;

    TransferProgress_Structure& progress = shared_.TransferProgress;
    progress.StartTimeMs.store(clock_.NowMs());
    progress.TotalBytes.store(static_cast<std::int32_t>(size));

    KORVA_Status_Structure& status = link_.LinkStatus;
    std::array<std::uint8_t, LinkPacket::ChunkSize> data{};
    std::int32_t n = 0;       // one more than the number of the chunk being sent
    std::int64_t covered = 0; // bytes of the chunks sent so far
    while (covered < size) {
        if (StopRequested())
            return TransferNone;
        const int length = static_cast<int>(std::min<std::int64_t>(LinkPacket::ChunkSize, size - covered));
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
        auto sendChunk = [&] {
            link_.Sender.Send(
                [&](RequestBuffer& buffer) { return BuildFileData(buffer, chunk, data.data(), length); });
            if (++sendings == 1)
                firstSent = std::chrono::steady_clock::now();
            NoteSent();
        };

        std::int64_t ackTimerStart = clock_.NowMs();
        for (;;) {
            // Send (again) and wait for any datagram.
            link_.AnyPacketFlag.store(false);
            sendChunk();
            std::int64_t lastSent = clock_.NowMs();
            while (!link_.AnyPacketFlag.load()) {
                if (StopRequested())
                    return TransferNone;
                if (status.LinkState.load() != LinkSendingFile)
                    return TransferNoResponse;
                const std::int64_t now = clock_.NowMs();
                if (now - ackTimerStart >= TransferTiming::GiveUpMs)
                    return TransferNoResponse;
                if (now - lastSent > TransferTiming::ResendAfterMs) {
                    sendChunk();
                    lastSent = now;
                }
                WaitPass(link_.AnyPacketFlag);
            }

            LastPacketBuffer reply;
            {
                std::lock_guard lock(link_.DataLock());
                reply = link_.LastPacket();
            }
            // Anything but a FileData reply: the chunk goes out again at once, the timer runs on.
            if (reply[LinkPacket::CommandPos] != static_cast<std::uint8_t>(LinkCommand::FileData))
                continue;
            ackTimerStart = clock_.NowMs();
            const std::uint8_t replyStatus = reply[LinkPacket::FileDataStatus];
            if (replyStatus == LinkPacket::FileDataCancelled && IsUserCancel(reply))
                return TransferCanceledOnController;
            if (replyStatus == LinkPacket::FileDataWriteFailed)
                return TransferWriteFailed;
            // The controller still waits for this chunk: at once again, with a fresh timer.
            if (ReadInt32(reply.data(), LinkPacket::FileDataHeld) < n)
                continue;
            if (sendings == 1)
                spinBudget_.NoteRoundTrip(std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - firstSent));
            break;
        }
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
    link_.ReplyFlag.store(false);
    link_.Sender.Send([&](RequestBuffer& buffer) {
        return BuildFileStart(buffer, size, folder, job_.fileName).lengthValue;
    });
    NoteSent();
}

std::int32_t Send_NC_File_Thread_Class::WaitForFileStartReply(std::uint8_t& result) {
    const std::int64_t start = clock_.NowMs();
    for (;;) {
        if (StopRequested())
            return TransferNone;
        if (link_.ReplyFlag.exchange(false)) {
            std::uint8_t command = 0;
            {
                std::lock_guard lock(link_.DataLock());
                command = link_.LastPacket()[LinkPacket::CommandPos];
                result = link_.LastPacket()[LinkPacket::FileStartResult];
            }
            if (!IsLinkReply(command))
                return TransferNone;
            continue; // a late reply to a request sent before the transfer: the wait goes on
        }
        if (clock_.NowMs() - start > TransferTiming::FileStartReplyMs)
            return TransferNoResponse;
        WaitPass(link_.ReplyFlag);
    }
}

void Send_NC_File_Thread_Class::Finish(SourceFile& file) {
    std::atomic<std::int32_t>& state = link_.LinkStatus.LinkState;
    if (state.load() != LinkFileSent)
        state.store(LinkPolling);
    file.Close();
    if (callbacks_.redrawStatus)
        callbacks_.redrawStatus();
    if (callbacks_.showFileLine)
        callbacks_.showFileLine(QString());
    ended_.store(true);
    link_.AnyPacketFlag.store(false);
}

void Send_NC_File_Thread_Class::NoteSent() {
    spinUntil_ = std::chrono::steady_clock::now() + spinBudget_.Window();
}

void Send_NC_File_Thread_Class::WaitPass(const std::atomic<bool>& flag) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(spinUntil_ - std::chrono::steady_clock::now());
    const auto spin = std::max(std::chrono::microseconds(0), left);
    link_.PacketArrived.Wait([&] { return flag.load() || stop_.load(); }, spin, TransferTiming::PassBlock);
}

} // namespace korva
