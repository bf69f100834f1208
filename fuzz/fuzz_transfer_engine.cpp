// Fuzz target: the transfer engine against a controller that answers each request with any
// sequence of replies: any command byte, result, status and held count, duplicates, delays and
// silence. The real engine runs on this thread with a fake clock: each pass of one of its waits
// delivers the replies that are due (through the receiver's own TakeDatagram) and moves the clock
// straight on to the next moment anything happens: the next reply, or the moment the engine's wait
// acts by itself (a resend, a deadline). So every run is exact and repeatable and takes no real time,
// and a minute of silence costs a handful of passes. The file to send is kept in memory.
//
// Input, front to back:
//   word     file size, modulo 6 * 1422 + 2 (0 to 8533 bytes: up to seven chunks)
//   byte     bit 0: IsK8; bits 1-7: a seed for the file's bytes
//   then one answer per request the engine sends, in order, each:
//     count  bits 0-1: number of replies (0 to 3); bit 2: the engine wakes late, by bits 5-7 times
//            39/7 ms (0 to 39 ms) after its own moments, as on a busy machine (replies still come on
//            time); bit 3: LinkState is set to 5 by another part before the replies; bit 4: a stop
//            is requested before the replies
//     then for each reply:
//       kind   modulo 9: 0 FileStart reply (command 10), 1 FileStart reply with another command
//              byte (the next byte), 2 FileData reply, 3 Status, 4 Identify, 5 SetClock, 6 ResetJobCount,
//              7 ToolName, 8 a FileData reply whose CRC is wrong
//       byte   FileStart: the result; FileData: the status (2 with "USER" when its top bit is set)
//       byte   FileData: held count, taken as (chunk + 1) + (signed byte), or as is with bit 0 of delay
//       delay  milliseconds after the request, times 16 with bit 7 set
//   When the input has run out, the controller answers like a healthy one.
//   The checks read a reply's fields where the engine does: at their fixed places in the datagrams
//   taken so far, laid over one another from byte 0 (a short reply leaves the bytes an earlier,
//   longer one had beyond its end).
//
// What must hold for every input:
//   - a pass that delivers nothing changes nothing before the engine's next due moment, and once
//     that moment has come the engine acts: it sends again or ends;
//   - the engine ends within its time bounds: 5000 ms for the FileStart reply, then per chunk at most
//     60000 ms from its first sending (40 ms of slack for a late wake-up);
//   - LinkState ends at 8 exactly when no code is left and no stop ended it; otherwise at 5;
//   - "File sent" only when the first FileStart reply (no other reply's command byte) after the
//     first request carried result 0, and every chunk k was confirmed by a FileData reply with held
//     count in [k + 1, number of chunks] that arrived after chunk k was last sent;
//   - the chunks go out in order from 0, each carrying the file's bytes at its place;
//   - no chunk after the FileStart reply refused or after a FileData reply reporting a failure.
#include "link/LinkPacket.h"
#include "link/LinkStatus.h"
#include "link/MonotonicClock.h"
#include "link/ReceiverThread.h"
#include "transfer/TransferEngine.h"

#include "FuzzInput.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace korva;
using korva::fuzz::InputReader;

namespace {

constexpr std::int64_t MaxLateMs = 39; // the latest a wake-up comes: below the 40 ms of slack

class Clock final : public MonotonicClock {
public:
    std::int64_t NowMs() const override { return now; }
    std::int64_t now = 1'000'000;
};

QByteArray Reply(std::uint8_t command, const QByteArray& payload, bool goodCrc = true) {
    QByteArray d(5, '\0');
    d[2] = 3;
    d[4] = static_cast<char>(command);
    d += payload;
    if (goodCrc)
        StoreCrc(reinterpret_cast<std::uint8_t*>(d.data()), int(d.size()));
    else
        d[0] = static_cast<char>(d[0] ^ 0x5a);
    return d;
}

QByteArray Int32Bytes(std::int32_t v) {
    QByteArray b(4, '\0');
    WriteInt32(reinterpret_cast<std::uint8_t*>(b.data()), 0, v);
    return b;
}

// What happened, in order: the engine's requests and the datagrams it was handed.
struct Event {
    bool sent = false;
    std::uint8_t command = 0;
    std::int32_t chunk = -1;    // a FileData request
    std::int64_t atMs = 0;
    QByteArray datagram;        // a delivered datagram
    // What the engine reads its fields from once the datagram is taken: the last datagrams laid over
    // one another from byte 0, so a short one leaves an earlier one's bytes beyond its end.
    QByteArray seen;
    bool taken = false;         // the receiver took it (CRC right)
};

struct Run {
    InputReader& in;
    const QByteArray& file;
    std::int32_t chunks;
    Clock clock;
    LinkShared link;
    TransferShared shared;
    std::unique_ptr<UDP_Server_Thread_Class> receiver;
    std::unique_ptr<Send_NC_File_Thread_Class> engine;
    std::vector<QByteArray> sentNow; // requests since the last pass
    std::vector<Event> events;
    std::multimap<std::int64_t, QByteArray> due;
    QByteArray lastPacket = QByteArray(64, '\0'); // every reply made here is shorter
    std::int64_t lateMs = 0; // how late the engine wakes after its own moments
    bool stopRequested = false;
    std::int64_t startMs = 0;
    // The healthy controller behind an exhausted input.
    std::int32_t held = 0;

    Run(InputReader& reader, const QByteArray& bytes)
        : in(reader), file(bytes), chunks(static_cast<std::int32_t>(ChunkCount(bytes.size()))) {}

    void Answer(const QByteArray& request) {
        const std::uint8_t command = std::uint8_t(request[LinkPacket::CommandPos]);
        const std::int32_t chunk = command == std::uint8_t(LinkCommand::FileData)
                                       ? ReadInt32(reinterpret_cast<const std::uint8_t*>(request.constData()),
                                                   LinkPacket::PayloadPos)
                                       : -1;
        const std::int64_t now = clock.now;
        if (in.AtEnd()) {
            lateMs = 0;
            if (command == std::uint8_t(LinkCommand::FileStart)) {
                held = 0;
                due.emplace(now, Reply(10, QByteArray(1, '\0')));
            } else if (command == std::uint8_t(LinkCommand::FileData)) {
                if (chunk == held)
                    ++held;
                due.emplace(now, Reply(11, QByteArray(1, '\0') + Int32Bytes(held)));
            }
            return;
        }
        const std::uint8_t control = in.Byte();
        lateMs = (control & 4) ? ((control >> 5) & 7) * MaxLateMs / 7 : 0;
        if (control & 8)
            link.LinkStatus.LinkState.store(LinkPolling);
        if ((control & 16) && !stopRequested) {
            stopRequested = true;
            engine->RequestStop();
        }
        for (int i = 0; i < (control & 3); ++i) {
            const int kind = in.Byte() % 9;
            const std::uint8_t a = in.Byte();
            const std::uint8_t b = in.Byte();
            const std::uint8_t delayByte = in.Byte();
            const std::int64_t delay = (delayByte & 0x7f) * ((delayByte & 0x80) ? 16 : 1);
            QByteArray d;
            const std::int32_t count =
                (delayByte & 1) ? std::int32_t(b) : (chunk + 1) + static_cast<std::int8_t>(b);
            const QByteArray statusBytes =
                QByteArray(1, char(a & 0x7f)) + ((a & 0x80) ? QByteArray("USER") : Int32Bytes(count));
            switch (kind) {
            case 0: d = Reply(10, QByteArray(1, char(a))); break;
            case 1: d = Reply(b, QByteArray(1, char(a))); break;
            case 2: d = Reply(11, statusBytes); break;
            case 3: d = Reply(1, QByteArray(45, char(a))); break;
            case 4: d = Reply(2, Int32Bytes(7000) + QByteArray(33, char(a))); break;
            case 5: d = Reply(3, {}); break;
            case 6: d = Reply(5, {}); break;
            case 7: d = Reply(8, QByteArray(1, char(a)) + QByteArray("T")); break;
            default: d = Reply(11, statusBytes, false); break;
            }
            due.emplace(now + delay, d);
        }
    }

    void TakeSent() {
        for (const QByteArray& request : std::exchange(sentNow, {})) {
            Event e;
            e.sent = true;
            e.command = std::uint8_t(request[LinkPacket::CommandPos]);
            e.atMs = clock.now - startMs;
            if (e.command == std::uint8_t(LinkCommand::FileData)) {
                const auto* d = reinterpret_cast<const std::uint8_t*>(request.constData());
                e.chunk = ReadInt32(d, LinkPacket::PayloadPos);
                // The bytes sent are the file's bytes at the chunk's place.
                FUZZ_CHECK(e.chunk >= 0 && e.chunk < chunks);
                const int length = ReadInt32(d, LinkPacket::PayloadPos + 4);
                const qsizetype at = qsizetype(e.chunk) * LinkPacket::ChunkSize;
                FUZZ_CHECK(length == std::min<qsizetype>(LinkPacket::ChunkSize, file.size() - at));
                FUZZ_CHECK(request.mid(LinkPacket::PayloadPos + 8, length) == file.mid(at, length));
            }
            events.push_back(e);
            Answer(request);
        }
    }

    // The engine's next due moment at the last pass, and whether that pass delivered anything.
    std::int64_t engineDue = -1;
    bool delivered = true;

    void Pass() {
        const std::int64_t now = clock.now;
        // Nothing arrived since the last pass: the engine sent only if its wait was due by now. (That
        // it acts no later than it said cannot be seen here, where the clock jumps; the engine's
        // tests move their clock 1 ms at a time and check that.)
        if (!delivered && engineDue >= 0) {
            if (now < engineDue)
                FUZZ_CHECK(sentNow.empty());
            else
                FUZZ_CHECK(!sentNow.empty());
        }
        TakeSent();
        delivered = false;
        while (!due.empty() && due.begin()->first <= now) {
            delivered = true;
            Event e;
            e.datagram = due.begin()->second;
            due.erase(due.begin());
            e.atMs = now - startMs;
            e.taken = receiver->TakeDatagram(reinterpret_cast<const std::uint8_t*>(e.datagram.constData()),
                                             int(e.datagram.size()));
            if (e.taken)
                lastPacket.replace(0, e.datagram.size(), e.datagram);
            e.seen = lastPacket;
            events.push_back(e);
        }
        engineDue = engine->NextDueMs();
        FUZZ_CHECK(engineDue > now);
        std::int64_t next = engineDue + lateMs;
        if (!due.empty())
            next = std::min(next, due.begin()->first);
        clock.now = std::max(now + 1, next);
        // A bound far beyond any the engine may take: the checks below say which one was broken.
        FUZZ_CHECK(clock.now - startMs < 5000 + std::int64_t(chunks + 1) * 61000);
    }
};

// The file the engine sends, in memory (on Linux a memfd, which the engine opens by its /proc path
// like any file), written only when an input asks for other bytes than the last one.
class SourceBytes {
public:
    SourceBytes() {
#if defined(__linux__)
        fd_ = ::memfd_create("part.nc", MFD_CLOEXEC);
        if (fd_ >= 0) {
            path_ = "/proc/self/fd/" + QByteArray::number(fd_);
            return;
        }
#endif
        folder_.emplace();
        if (folder_->isValid())
            path_ = QFile::encodeName(folder_->filePath(QStringLiteral("part.nc")));
    }

    // The path of a file that holds `bytes`, or empty when none could be written.
    QByteArray Hold(const QByteArray& bytes) {
        if (written_ && bytes == held_)
            return path_;
        written_ = !path_.isEmpty() && Write(bytes);
        held_ = bytes;
        return written_ ? path_ : QByteArray();
    }

private:
    bool Write(const QByteArray& bytes) {
#if defined(__linux__)
        if (fd_ >= 0) {
            if (::ftruncate(fd_, 0) != 0)
                return false;
            qsizetype done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::pwrite(fd_, bytes.constData() + done, size_t(bytes.size() - done), done);
                if (n <= 0)
                    return false;
                done += n;
            }
            return true;
        }
#endif
        QFile f(QFile::decodeName(path_));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    int fd_ = -1;
    std::optional<QTemporaryDir> folder_;
    QByteArray path_;
    QByteArray held_;
    bool written_ = false;
};

bool IsFileStartReply(std::uint8_t command) { return ReplyKindOf(command) == ReplyKind::FileStart; }

std::int32_t HeldOf(const QByteArray& d) {
    return ReadInt32(reinterpret_cast<const std::uint8_t*>(d.constData()), LinkPacket::FileDataHeld);
}
bool IsFailure(const QByteArray& d) {
    const std::uint8_t status = std::uint8_t(d[LinkPacket::FileDataStatus]);
    return status == LinkPacket::FileDataWriteFailed ||
           (status == LinkPacket::FileDataCancelled && d.mid(LinkPacket::FileDataStatus + 1, 4) == "USER");
}

} // namespace

// AddressSanitizer holds freed memory back (256 MB by default) to catch a use after free. Every input
// frees its engine, requests and replies, so that reserve would always be full and keep the fuzzer
// above a quarter of a gigabyte for nothing. One input frees far less than 64 MB (a few MB at most,
// for seven chunks sent again through a minute each), so a use after free within it is still caught.
// ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SourceBytes source;
    InputReader in(data, size);
    const int fileSize = in.Word() % (6 * LinkPacket::ChunkSize + 2);
    const std::uint8_t flags = in.Byte();
    QByteArray bytes(fileSize, Qt::Uninitialized);
    std::uint32_t x = 0x9e3779b9u ^ (flags >> 1);
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    const QByteArray path = source.Hold(bytes);
    if (path.isEmpty())
        return 0;

    Run run(in, bytes);
    run.link.Sender.SetTap([&](const std::uint8_t* d, int length) {
        run.sentNow.emplace_back(reinterpret_cast<const char*>(d), length);
    });
    run.receiver = std::make_unique<UDP_Server_Thread_Class>(run.link);
    {
        std::lock_guard lock(run.link.DataLock());
        run.link.LinkStatus.Decoded.IsK8 = (flags & 1) != 0;
    }
    TransferJob job;
    job.nativePath = path;
    job.fileName = "part.nc";
    run.startMs = run.clock.now;
    run.engine = std::make_unique<Send_NC_File_Thread_Class>(run.link, run.shared, job, TransferEngineCallbacks{},
                                                            run.clock);
    run.engine->SetWaitHook([&] { run.Pass(); });
    run.link.LinkStatus.LinkState.store(LinkSendingFile);
    run.engine->RunHere();
    run.TakeSent();

    const std::int32_t result = run.link.LinkStatus.TransferResult.load();
    const std::int32_t state = run.link.LinkStatus.LinkState.load();
    const auto& ev = run.events;
    FUZZ_CHECK(result >= TransferNone && result <= TransferLastResult);
    FUZZ_CHECK(state == LinkFileSent || state == LinkPolling);
    const bool sent = state == LinkFileSent;
    // A stop may meet the last acknowledgement; then the file did arrive and is reported sent.
    if (sent)
        FUZZ_CHECK(result == TransferNone);
    if (result == TransferNone && !run.stopRequested)
        FUZZ_CHECK(sent);
    const std::int32_t percent = run.shared.TransferProgress.Percent.load();
    FUZZ_CHECK(percent >= 0 && percent <= 100);
    FUZZ_CHECK(run.shared.TransferProgress.SentBytes.load() <= fileSize);

    // The FileStart reply: the first taken datagram after the first request that answers no other.
    std::size_t firstStart = ev.size();
    for (std::size_t i = 0; i < ev.size(); ++i)
        if (ev[i].sent && ev[i].command == std::uint8_t(LinkCommand::FileStart)) {
            firstStart = i;
            break;
        }
    FUZZ_CHECK(firstStart < ev.size());
    std::size_t startReply = ev.size();
    for (std::size_t i = firstStart; i < ev.size(); ++i)
        if (!ev[i].sent && ev[i].taken && IsFileStartReply(std::uint8_t(ev[i].seen[LinkPacket::CommandPos]))) {
            startReply = i;
            break;
        }
    // FileStart copies only before its reply, within the first 5000 ms.
    for (std::size_t i = firstStart; i < ev.size(); ++i)
        if (ev[i].sent && ev[i].command == std::uint8_t(LinkCommand::FileStart))
            FUZZ_CHECK(i < startReply && ev[i].atMs < ev[firstStart].atMs + TransferTiming::FileStartReplyMs);

    // Chunks in order from 0; none before the reply, none after a refusal.
    const bool accepted = startReply < ev.size() && ev[startReply].seen[LinkPacket::FileStartResult] == 0;
    std::int32_t highest = -1;
    for (std::size_t i = 0; i < ev.size(); ++i) {
        if (ev[i].sent && ev[i].chunk >= 0) {
            FUZZ_CHECK(accepted && i > startReply);
            FUZZ_CHECK(ev[i].chunk == highest || ev[i].chunk == highest + 1);
            highest = ev[i].chunk;
        }
    }

    // Every chunk confirmed by an in-range acknowledgement that arrived after its last sending.
    std::vector<bool> confirmed(std::size_t(std::max(run.chunks, 0)), false);
    for (std::int32_t k = 0; k < run.chunks; ++k) {
        std::size_t lastSent = ev.size(), nextFirst = ev.size();
        for (std::size_t i = 0; i < ev.size(); ++i) {
            if (!ev[i].sent || ev[i].chunk < 0)
                continue;
            if (ev[i].chunk == k)
                lastSent = i;
            if (ev[i].chunk == k + 1 && nextFirst == ev.size())
                nextFirst = i;
        }
        if (lastSent == ev.size())
            continue;
        for (std::size_t i = lastSent + 1; i < nextFirst; ++i) {
            const Event& e = ev[i];
            if (e.sent || !e.taken || std::uint8_t(e.seen[LinkPacket::CommandPos]) != 11)
                continue;
            const std::int32_t held = HeldOf(e.seen);
            if (!IsFailure(e.seen) && held >= k + 1 && held <= run.chunks)
                confirmed[std::size_t(k)] = true;
        }
        // The next chunk only once this one is confirmed.
        if (nextFirst < ev.size())
            FUZZ_CHECK(confirmed[std::size_t(k)]);
    }
    if (sent) {
        FUZZ_CHECK(accepted);
        for (std::int32_t k = 0; k < run.chunks; ++k)
            FUZZ_CHECK(confirmed[std::size_t(k)]);
    }

    // No chunk after a failure: the engine's last request came before the reply that ended it.
    if (result == TransferWriteFailed || result == TransferCanceledOnController) {
        std::size_t lastSentAt = 0;
        for (std::size_t i = 0; i < ev.size(); ++i)
            if (ev[i].sent)
                lastSentAt = i;
        bool failureAfter = false;
        for (std::size_t i = lastSentAt + 1; i < ev.size(); ++i)
            failureAfter = failureAfter || (!ev[i].sent && ev[i].taken &&
                                            std::uint8_t(ev[i].seen[LinkPacket::CommandPos]) == 11 &&
                                            IsFailure(ev[i].seen));
        FUZZ_CHECK(failureAfter);
    }
    if (result == TransferNoUsbDrive || result == TransferStartFailed)
        FUZZ_CHECK(highest == -1);

    // Time bounds: the FileStart wait, then each chunk within a minute of its first sending.
    const std::int64_t step = 40;
    const std::int64_t end = run.clock.now - run.startMs;
    if (highest == -1 && startReply == ev.size())
        FUZZ_CHECK(end <= TransferTiming::FileStartReplyMs + step + 1);
    std::int64_t chunkFirst = -1;
    for (const Event& e : ev)
        if (e.sent && e.chunk == highest && highest >= 0) {
            chunkFirst = e.atMs;
            break;
        }
    if (chunkFirst >= 0 && !sent)
        FUZZ_CHECK(end <= chunkFirst + TransferTiming::NoProgressMs + step + 1);
    return 0;
}
