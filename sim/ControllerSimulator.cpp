/*
 * Simulates a machine controller over UDP on a loopback address, for testing the link. Start
 * checks the options, binds the socket, resets the per-run state and starts a thread that runs
 * Run. Run sends the queued replies that are due, advances the demo job and the recurring silence
 * and alarm windows, and hands each datagram to HandleDatagram. HandleDatagram checks the request,
 * applies the configured faults, gets the reply from Answer and queues it in pending_ with its due
 * time. Status, identity and clock are guarded by mutex_ and hold rules by holdMutex_, because the
 * setters and queries run on other threads. Emit reports every step as a line through onEvent.
 */
#include "sim/ControllerSimulator.h"

#include "link/UdpSocket.h"
#include "sim/FileSink.h"
#include "sim/JobCycle.h"
#include "sim/ReplyEncoder.h"
#include "sim/RequestDecoder.h"

#include <QDir>
#include <algorithm>
#include <arpa/inet.h>
#include <system_error>
#include <thread>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace korva::sim {
namespace {

// A job of the demo machine runs this file until a received file takes its place.
const QByteArray DemoJobFileName = "DEMO-PART.nc";

template <typename T> QString N(T value) {
    return QString::number(value);
}

// Zero-pads to two digits: 7 gives "07", 12 stays "12".
QString TwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString Endpoint(const std::string& address, int port) {
    return QString::fromStdString(address) + QLatin1Char(':') + N(port);
}

QString Quoted(const QByteArray& text) {
    return QLatin1Char('"') + QString::fromUtf8(text) + QLatin1Char('"');
}

// The model name follows the serial: 5001 reads "K8", 5000 reads "K7". The float version goes
// through double because QString::number has no float overload.
QString IdentityText(const IdentifyReply& identity) {
    return QStringLiteral("%1 controller, serial %2, %3, core version %4")
        .arg(identity.serialNumber > 5000 ? QStringLiteral("K8") : QStringLiteral("K7"),
             N(identity.serialNumber), Quoted(identity.softwareName),
             N(static_cast<double>(identity.coreVersion)));
}

// Lists the faults the options switch on, joined with commas, or returns an empty text when none
// are on. The seed is listed only with a loss, since only the loss draws in Happens use random_.
QString FaultText(const SimulatorOptions& o) {
    QStringList faults;
    if (o.requestLoss > 0)
        faults << QStringLiteral("request loss %1").arg(N(o.requestLoss));
    if (o.replyLoss > 0)
        faults << QStringLiteral("reply loss %1").arg(N(o.replyLoss));
    if (o.requestLoss > 0 || o.replyLoss > 0)
        faults << QStringLiteral("seed %1").arg(N(o.seed));
    if (o.duplicateReplies)
        faults << QStringLiteral("duplicated replies");
    if (o.silenceAfterRequests >= 0)
        faults << QStringLiteral("silent after %1 requests").arg(N(o.silenceAfterRequests));
    if (RecurringWindow(o.silenceEverySeconds, o.silenceForSeconds).Enabled())
        faults << QStringLiteral("silent for %1 s every %2 s")
                      .arg(N(o.silenceForSeconds), N(o.silenceEverySeconds));
    if (o.writeFailAtChunk >= 0)
        faults << QStringLiteral("write failure at chunk %1").arg(N(o.writeFailAtChunk));
    if (o.cancelAtChunk >= 0)
        faults << QStringLiteral("cancel at chunk %1").arg(N(o.cancelAtChunk));
    // Both delays are shown in microseconds: 2 ms and 500 us read "2500 us".
    if (o.replyDelayMs > 0 || o.replyDelayUs > 0)
        faults << QStringLiteral("replies delayed %1 us").arg(N(std::int64_t(o.replyDelayMs) * 1000 + o.replyDelayUs));
    if (o.lateToolReplyEvery > 0)
        faults << QStringLiteral("late tool name replies for tool numbers divisible by %1")
                      .arg(N(o.lateToolReplyEvery));
    if (o.lossOnlyFileData && (o.requestLoss > 0 || o.replyLoss > 0))
        faults << QStringLiteral("losses only on FileData");
    if (o.fileStartResult >= 0)
        faults << QStringLiteral("FileStart answered %1").arg(N(o.fileStartResult));
    if (o.ignoreFileStart)
        faults << QStringLiteral("FileStart not answered");
    if (o.loseFileStartRequests > 0)
        faults << QStringLiteral("the first %1 FileStart requests lost").arg(N(o.loseFileStartRequests));
    if (o.loseFileStartReplies > 0)
        faults << QStringLiteral("the first %1 FileStart replies lost").arg(N(o.loseFileStartReplies));
    if (o.statusBeforeFileStartReply)
        faults << QStringLiteral("a Status reply before every FileStart reply");
    return faults.join(QStringLiteral(", "));
}

} // namespace

bool IsLoopbackAddress(const std::string& address) {
    std::uint32_t networkOrder = 0;
    return ParseIpv4(address, networkOrder) && (ntohl(networkOrder) >> 24) == 127;
}

ControllerSimulator::ControllerSimulator(SimulatorOptions options)
    : options_(std::move(options)), silences_(options_.silenceEverySeconds, options_.silenceForSeconds),
      alarms_(options_.alarmEverySeconds, options_.alarmForSeconds), toolNames_(options_.toolNames) {
    identity_.serialNumber = options_.serialNumber;
    identity_.coreVersion = options_.coreVersion;
    identity_.softwareName = options_.softwareName;
    status_.machineState = MachineStateStopped;
    // A delayed or recurring alarm starts cleared and is raised later. Only with neither set does
    // the status carry the alarm code from the start.
    const bool alarmComesLater = options_.alarmAfterSeconds > 0 || alarms_.Enabled();
    status_.alarmCode = alarmComesLater ? LinkPacket::NoAlarm : options_.alarmCode;
    status_.toolChangeRequest = options_.toolChangeRequest;
}

ControllerSimulator::~ControllerSimulator() {
    Stop();
}

// Returns false and fills *error, when given, on any problem; the simulator then stays stopped.
bool ControllerSimulator::Start(QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (running_)
        return fail(QStringLiteral("the simulator is already running"));
    // A run that ended on its own deadline leaves a joinable thread. Assigning a new std::thread
    // to a joinable one would call std::terminate, so it is joined first.
    if (thread_.joinable()) // ended by itself earlier
        thread_.join();

    const QString address = QString::fromStdString(options_.address);
    if (!IsLoopbackAddress(options_.address))
        return fail(
            QStringLiteral("%1 is not a loopback address: the simulator binds only 127.x.x.x addresses")
                .arg(address));
    // Port 0 passes; Port() then reports the port the socket reports after binding.
    if (options_.port < 0 || options_.port > 65535)
        return fail(QStringLiteral("%1 is not a UDP port").arg(N(options_.port)));
    // An empty folder means no USB drive. A folder that cannot be created fails the start before
    // anything is bound.
    if (!options_.usbFolder.isEmpty() && !QDir().mkpath(options_.usbFolder))
        return fail(QStringLiteral("cannot create the USB folder %1").arg(options_.usbFolder));

    // The socket is bound in a local variable first, so a failed bind leaves socket_ untouched.
    auto socket = std::make_unique<UdpSocket>();
    if (!socket->Bind(options_.address, std::to_string(options_.port)))
        return fail(QStringLiteral("cannot bind %1: %2")
                        .arg(Endpoint(options_.address, options_.port),
                             QString::fromStdString(std::generic_category().message(socket->LastError()))));
    socket_ = std::move(socket);
    boundPort_ = socket_->LocalPort();

    // Reseeding makes a given seed replay the same loss pattern on every start.
    random_.seed(options_.seed);
    pending_.clear();
    lateToolReplies_.fill(std::nullopt);
    {
        std::lock_guard lock(holdMutex_);
        heldReplies_.clear();
        releasedReplies_.clear();
    }
    sink_ = std::make_unique<FileSink>(options_.usbFolder,
                                       FileSink::Faults{options_.writeFailAtChunk, options_.cancelAtChunk});
    job_ =
        options_.runJob ? std::make_unique<JobCycle>(options_.jobSeconds, options_.jobPauseSeconds) : nullptr;
    // Per-run counters and reports start over, so a restart is silent-free and must see an
    // Identify again before it answers.
    requestsAnswerable_ = 0;
    silenceReported_ = false;
    noPortReported_ = false;
    identifiedAddress_.clear();
    announcedPort_ = 0;
    alarmDue_.reset();
    // Whole or fractional seconds are allowed: 1.5 gives a due time 1500 ms after the start. No
    // due time is set when the alarm code is NoAlarm.
    if (options_.alarmAfterSeconds > 0 && options_.alarmCode != LinkPacket::NoAlarm)
        alarmDue_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(options_.alarmAfterSeconds));

    // A copy taken under the mutex, since SetIdentity may change identity_ from another thread.
    IdentifyReply identity;
    {
        std::lock_guard lock(mutex_);
        identity = identity_;
    }
    Emit(QStringLiteral("listening on %1 as a %2")
             .arg(Endpoint(options_.address, boundPort_), IdentityText(identity)));
    Emit(options_.usbFolder.isEmpty() ? QStringLiteral("no USB drive: every FileStart is answered 233")
                                      : QStringLiteral("USB drive: files are written into %1")
                                            .arg(QDir(options_.usbFolder).absolutePath()));
    if (const QString faults = FaultText(options_); !faults.isEmpty())
        Emit(QStringLiteral("faults: %1").arg(faults));
    if (alarmDue_)
        Emit(QStringLiteral("alarm %1 comes after %2 s")
                 .arg(N(options_.alarmCode), N(options_.alarmAfterSeconds)));
    if (alarms_.Enabled())
        Emit(QStringLiteral("alarm %1 comes for %2 s every %3 s")
                 .arg(N(options_.alarmCode), N(options_.alarmForSeconds), N(options_.alarmEverySeconds)));
    inSilence_ = false;
    recurringAlarmRaised_ = false;
    // The recurring windows are measured from this point, just before the thread starts.
    started_ = Clock::now();

    // running_ is set before the thread exists, so IsRunning is already true when Start returns.
    // Run clears it as its last step.
    stopRequested_ = false;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Works whether or not a run is going, which is why the destructor calls it. The run loop wakes at
// least every 50 ms to see the flag. Socket, sink and job are released only after the join, once
// no thread uses them.
void ControllerSimulator::Stop() {
    stopRequested_ = true;
    if (thread_.joinable())
        thread_.join();
    socket_.reset();
    sink_.reset();
    job_.reset();
}

bool ControllerSimulator::IsRunning() const {
    return running_;
}

int ControllerSimulator::Port() const {
    return boundPort_;
}

void ControllerSimulator::Run() {
    // With stopAfterSeconds above zero the loop ends by itself at this deadline; the value may be
    // fractional.
    const Clock::time_point started = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (options_.stopAfterSeconds > 0)
        deadline = started + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(options_.stopAfterSeconds));

#ifdef __linux__
    // Replies delayed by a fraction of a millisecond leave on time, not up to 50 us late.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    std::array<std::uint8_t, 2048> buffer{};
    QString ending = QStringLiteral("stopped");
    while (!stopRequested_) {
        const Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) {
            ending = QStringLiteral("stopped by itself after %1 s").arg(N(options_.stopAfterSeconds));
            break;
        }
        // Released replies go first, due now, so the SendDueReplies right after sends them in this
        // pass.
        TakeReleasedReplies(now);
        SendDueReplies(now);
        AdvanceJob(now);
        AdvanceRecurring(now);
        // A reply due within the next millisecond: waiting for a datagram would send it late.
        if (!pending_.empty() && pending_.front().due - now < std::chrono::milliseconds(1)) {
            std::this_thread::sleep_until(pending_.front().due);
            continue;
        }

        // The wait is at most 50 ms and ends sooner for the next due reply. With a deadline it is
        // capped at the milliseconds left plus one, so the loop wakes just past it: 12.4 ms left
        // gives 13.
        int wait = MillisecondsToNextReply(now, 50);
        if (deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now).count() + 1;
            wait = static_cast<int>(std::min<std::int64_t>(wait, left));
        }
        const int length = socket_->Receive(buffer.data(), static_cast<int>(buffer.size()), wait);
        // A negative length is skipped, and the loop goes round again to its checks.
        if (length < 0)
            continue;
        // A datagram longer than the largest request is reported and dropped undecoded.
        if (length > LinkPacket::LastPacketSize) {
            Emit(QStringLiteral("dropped a datagram of %1 bytes from %2: longer than any request")
                     .arg(N(length), Endpoint(socket_->SenderAddress(), socket_->SenderPort())));
            continue;
        }
        HandleDatagram(buffer.data(), length, socket_->SenderAddress(), socket_->SenderPort());
    }

    // When the loop ends, an unfinished file is abandoned and replies still queued are dropped
    // unsent. The socket is then closed, and running_ is cleared only after the final line is
    // emitted.
    if (const QString abandoned = sink_->AbandonIncomplete(QStringLiteral("the simulator stopped"));
        !abandoned.isEmpty())
        Emit(abandoned);
    pending_.clear();
    socket_->Close();
    Emit(ending);
    running_ = false;
}

// The checks run in order: CRC, decoding, the simulated request losses, silences, the answer, the
// announced port, the reply losses, the hold rules, the late tool replies, then queuing. Each step
// that drops the request returns with at most one reported line.
void ControllerSimulator::HandleDatagram(const std::uint8_t* d, int length, const std::string& sender,
                                         int senderPort) {
    const QString from = Endpoint(sender, senderPort);
    if (!HasValidCrc(d, length)) {
        Emit(QStringLiteral("dropped a %1-byte datagram from %2: bad CRC").arg(N(length), from));
        return;
    }
    const RequestDecoding decoding = DecodeRequest(d, length);
    if (!decoding.request) {
        Emit(QStringLiteral("dropped a datagram from %1: %2").arg(from, decoding.problem));
        return;
    }
    const DecodedRequest& request = *decoding.request;
    const auto command = static_cast<std::uint8_t>(request.command);
    // With lossOnlyFileData set, the random losses spare every command but FileData.
    const bool lossApplies = !options_.lossOnlyFileData || request.command == LinkCommand::FileData;
    if (lossApplies && Happens(options_.requestLoss)) {
        Emit(QStringLiteral("%1 request from %2 lost on its way in (simulated)")
                 .arg(CommandName(command), from));
        return;
    }
    const bool fileStart = request.command == LinkCommand::FileStart;
    if (fileStart && fileStartRequestsLost_ < options_.loseFileStartRequests) {
        ++fileStartRequestsLost_;
        Emit(QStringLiteral("FileStart request from %1 lost on its way in (simulated)").arg(from));
        return;
    }
    // Only requests that passed the losses are counted. Silenced ones are still counted, both here
    // and toward silenceAfterRequests.
    requestCounts_[command].fetch_add(1);
    ++requestsAnswerable_;
    // Refreshes the silence window at the moment of arrival rather than at the last loop pass.
    AdvanceRecurring(Clock::now());
    if (silent_ || inSilence_)
        return;
    // A negative setting turns this off. At 3, the first three requests are answered and every
    // later one is ignored; the line is emitted once.
    if (options_.silenceAfterRequests >= 0 && requestsAnswerable_ > options_.silenceAfterRequests) {
        if (!silenceReported_) {
            silenceReported_ = true;
            Emit(QStringLiteral("silent after %1 requests: nothing more is answered")
                     .arg(N(options_.silenceAfterRequests)));
        }
        return;
    }

    const std::optional<QByteArray> reply = Answer(request, sender, senderPort);
    if (!reply)
        return;
    // Replies go to the sender's address, but to the port an Identify announced. The sender's own
    // port is not used. An Identify sets the port inside Answer, so its own reply already passes
    // this check.
    const int port = announcedPort_;
    if (port == 0) {
        if (!noPortReported_) {
            noPortReported_ = true;
            Emit(QStringLiteral("%1 request from %2 not answered: no Identify has announced a port yet")
                     .arg(CommandName(command), from));
        }
        return;
    }
    if (fileStart && fileStartRepliesLost_ < options_.loseFileStartReplies) {
        ++fileStartRepliesLost_;
        Emit(QStringLiteral("FileStart reply to %1 lost on its way out (simulated)").arg(Endpoint(sender, port)));
        return;
    }
    if (lossApplies && Happens(options_.replyLoss)) {
        Emit(QStringLiteral("%1 reply to %2 lost on its way out (simulated)")
                 .arg(CommandName(command), Endpoint(sender, port)));
        return;
    }
    // Negative delays count as zero, and the millisecond and microsecond delays add up.
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(std::max(0, options_.replyDelayMs)) +
                                  std::chrono::microseconds(std::max(0, options_.replyDelayUs));
    {
        std::lock_guard lock(holdMutex_);
        // Checked under holdMutex_, because HoldReplies may add rules from another thread. A held
        // reply keeps its due time and address until ReleaseHeldReplies.
        if (Holds(request)) {
            heldReplies_.push_back({due, *reply, sender, port});
            return;
        }
    }
    // For tool numbers divisible by the setting, the first reply is stored and nothing is sent.
    // The next request for the same tool queues the stored reply ahead of the fresh one. With a
    // setting of 4, tool 8's first request goes unanswered and its second gets two replies.
    if (request.command == LinkCommand::ToolName && options_.lateToolReplyEvery > 0 &&
        request.toolNumber >= 1 && request.toolNumber % options_.lateToolReplyEvery == 0) {
        std::optional<QByteArray>& late = lateToolReplies_[static_cast<size_t>(request.toolNumber & 0xff)];
        if (!late) {
            late = *reply;
            Emit(QStringLiteral(
                     "ToolName reply for tool %1 held back until the request comes again (simulated)")
                     .arg(N(request.toolNumber)));
            return;
        }
        pending_.push_back({due, *late, sender, port});
        late.reset();
    }
    // Due now, and queued ahead of the FileStart reply, so the Status reply leaves first.
    if (request.command == LinkCommand::FileStart && options_.statusBeforeFileStartReply) {
        std::lock_guard lock(mutex_);
        pending_.push_back({Clock::now(), EncodeStatusReply(status_), sender, port}); // leaves at once
    }
    pending_.push_back({due, *reply, sender, port});
    if (options_.duplicateReplies)
        pending_.push_back({due, *reply, sender, port});
    // Sends at once a reply with no delay, instead of waiting up to 50 ms for the next loop pass.
    SendDueReplies(Clock::now());
}

std::optional<QByteArray> ControllerSimulator::Answer(const DecodedRequest& request,
                                                      const std::string& sender, int senderPort) {
    switch (request.command) {
    case LinkCommand::Identify: {
        // A port outside 1..65535 gets no reply, and the port announced before stays.
        if (request.localPort < 1 || request.localPort > 65535) {
            Emit(QStringLiteral("Identify from %1 announces port %2, which is not a UDP port: not answered")
                     .arg(Endpoint(sender, senderPort), N(request.localPort)));
            return std::nullopt;
        }
        // Announcing the same port from the same address again is answered but not reported again.
        const int previous = announcedPort_.exchange(request.localPort);
        if (previous != request.localPort || identifiedAddress_ != sender) {
            identifiedAddress_ = sender;
            Emit(QStringLiteral("Identify from %1: replies go to port %2")
                     .arg(Endpoint(sender, senderPort), N(request.localPort)));
        }
        std::lock_guard lock(mutex_);
        return EncodeIdentifyReply(identity_);
    }
    case LinkCommand::Status: {
        // A delayed alarm is raised only here, by the first Status request at or after its due
        // time.
        RaiseDueAlarm(Clock::now());
        std::lock_guard lock(mutex_);
        return EncodeStatusReply(status_);
    }
    case LinkCommand::SetClock: {
        const ClockReading& c = request.clock;
        {
            std::lock_guard lock(mutex_);
            clock_ = c;
        }
        Emit(QStringLiteral("clock set to %1-%2-%3 %4:%5:%6")
                 .arg(N(c.year), TwoDigits(c.month), TwoDigits(c.day), TwoDigits(c.hour), TwoDigits(c.minute),
                      TwoDigits(c.second)));
        return EncodeAcknowledgement(LinkCommand::SetClock);
    }
    case LinkCommand::ResetJobCount: {
        {
            std::lock_guard lock(mutex_);
            status_.jobCount = 0;
        }
        Emit(QStringLiteral("job counter reset to 0"));
        return EncodeAcknowledgement(LinkCommand::ResetJobCount);
    }
    case LinkCommand::ToolName: {
        QByteArray name;
        // A tool number outside 1..MaxToolNumber is still answered, with an empty name.
        if (request.toolNumber >= 1 && request.toolNumber <= MaxToolNumber) {
            std::lock_guard lock(mutex_);
            name = toolNames_[static_cast<size_t>(request.toolNumber)];
        }
        Emit(QStringLiteral("tool %1: %2").arg(N(request.toolNumber), Quoted(name)));
        return EncodeToolNameReply(request.toolNumber, name);
    }
    case LinkCommand::FileStart: {
        // Not answering FileStart takes precedence over a forced result; either one bypasses the
        // sink, so no file is opened.
        if (options_.ignoreFileStart) {
            Emit(QStringLiteral("FileStart for %1 not answered (simulated)").arg(Quoted(request.fileName)));
            return std::nullopt;
        }
        if (options_.fileStartResult >= 0) {
            const auto result = static_cast<std::uint8_t>(options_.fileStartResult);
            Emit(QStringLiteral("FileStart for %1 answered %2 (simulated)").arg(Quoted(request.fileName), N(result)));
            return EncodeFileStartReply(result);
        }
        const FileSink::StartOutcome out =
            sink_->Start(request.fileSize, request.folderName, request.fileName);
        NoteFileOutcome(out.events, out.completedPath);
        return EncodeFileStartReply(out.result);
    }
    case LinkCommand::FileData: {
        const FileSink::ChunkOutcome out =
            sink_->Chunk(request.chunkNumber, request.chunkData, request.chunkLength);
        NoteFileOutcome(out.events, out.completedPath);
        // A Reply outside these three cases leaves the switch, and nothing is sent.
        switch (out.reply) {
        case FileSink::Reply::Held:
            return EncodeFileDataHeld(out.held);
        case FileSink::Reply::WriteFailed:
            return EncodeFileDataWriteFailed();
        case FileSink::Reply::Cancelled:
            return EncodeFileDataCancelled();
        }
        break;
    }
    }
    return std::nullopt;
}

// A rule matches on the command. For ToolName, a rule with tool number 0 matches every tool and
// any other number matches only that tool. Called with holdMutex_ held.
bool ControllerSimulator::Holds(const DecodedRequest& request) const {
    return std::any_of(holdRules_.begin(), holdRules_.end(), [&](const HoldRule& rule) {
        return rule.command == request.command &&
               (request.command != LinkCommand::ToolName || rule.toolNumber == 0 ||
                rule.toolNumber == request.toolNumber);
    });
}

// The released replies are swapped out under the lock, so the sending below runs without it.
void ControllerSimulator::TakeReleasedReplies(Clock::time_point now) {
    std::deque<PendingReply> released;
    {
        std::lock_guard lock(holdMutex_);
        released.swap(releasedReplies_);
    }
    // They are overdue: ahead of everything else, in the order of their requests.
    for (auto it = released.rbegin(); it != released.rend(); ++it) {
        it->due = now;
        pending_.push_front(std::move(*it));
    }
}

// May be called from any thread. Rules add up until ReleaseHeldReplies clears them all.
void ControllerSimulator::HoldReplies(LinkCommand command, int toolNumber) {
    {
        std::lock_guard lock(holdMutex_);
        holdRules_.push_back({command, toolNumber});
    }
    Emit(command == LinkCommand::ToolName && toolNumber != 0
             ? QStringLiteral("holding back the ToolName replies for tool %1").arg(N(toolNumber))
             : QStringLiteral("holding back the %1 replies")
                   .arg(CommandName(static_cast<std::uint8_t>(command))));
}

// Moves every held reply to the released queue, which the run thread sends on its next pass, and
// drops all hold rules so later replies flow normally. Returns how many were held.
int ControllerSimulator::ReleaseHeldReplies() {
    int count = 0;
    {
        std::lock_guard lock(holdMutex_);
        count = static_cast<int>(heldReplies_.size());
        for (PendingReply& reply : heldReplies_)
            releasedReplies_.push_back(std::move(reply));
        heldReplies_.clear();
        holdRules_.clear();
    }
    Emit(QStringLiteral("releasing %1 replies held back").arg(N(count)));
    return count;
}

int ControllerSimulator::HeldReplyCount() const {
    std::lock_guard lock(holdMutex_);
    return static_cast<int>(heldReplies_.size());
}

// Sends from the front while the front is due. A reply that fails to send is reported and removed,
// not retried.
void ControllerSimulator::SendDueReplies(Clock::time_point now) {
    while (!pending_.empty() && pending_.front().due <= now) {
        const PendingReply& reply = pending_.front();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(reply.bytes.constData());
        if (socket_->SendTo(bytes, static_cast<int>(reply.bytes.size()), reply.address, reply.port) < 0)
            Emit(QStringLiteral("reply to %1 could not be sent: %2")
                     .arg(Endpoint(reply.address, reply.port),
                          QString::fromStdString(std::generic_category().message(socket_->LastError()))));
        pending_.pop_front();
    }
}

int ControllerSimulator::MillisecondsToNextReply(Clock::time_point now, int atMost) const {
    if (pending_.empty())
        return atMost;
    // Rounded up, so a reply 0.3 ms away gives 1 rather than 0, then clamped to 0..atMost.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending_.front().due - now).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, atMost));
}

// The job moves on under the mutex, since it writes status_. The lines are emitted afterward from
// a copy.
void ControllerSimulator::AdvanceJob(Clock::time_point now) {
    if (!job_)
        return;
    JobCycle::Event event = JobCycle::Event::None;
    StatusReply status;
    {
        std::lock_guard lock(mutex_);
        event = job_->Advance(now, status_);
        // A started job shows the last file received, by name only, or the demo file's name when
        // none has arrived.
        if (event == JobCycle::Event::JobStarted)
            status_.controllerFileName = lastCompletedFile_.isEmpty()
                                             ? DemoJobFileName
                                             : QFile::encodeName(QFileInfo(lastCompletedFile_).fileName());
        status = status_;
    }
    if (event == JobCycle::Event::JobStarted)
        Emit(QStringLiteral("job started: %1, %2 s")
                 .arg(Quoted(status.controllerFileName), N(options_.jobSeconds)));
    else if (event == JobCycle::Event::JobFinished)
        Emit(QStringLiteral("job finished: job count %1, job time %2 s")
                 .arg(N(status.jobCount), N(status.jobTimeSeconds)));
}

// One-shot: the due time is cleared once the alarm is raised.
void ControllerSimulator::RaiseDueAlarm(Clock::time_point now) {
    if (!alarmDue_ || now < *alarmDue_)
        return;
    alarmDue_.reset();
    SetAlarm(options_.alarmCode);
}

// Acts only on transitions, so each window edge gives one line. Entering or leaving the alarm
// window sets or clears the alarm code.
void ControllerSimulator::AdvanceRecurring(Clock::time_point now) {
    const Clock::duration sinceStart = now - started_;
    if (const bool silence = silences_.Contains(sinceStart); silence != inSilence_) {
        inSilence_ = silence;
        Emit(silence ? QStringLiteral("silent for %1 s: requests are not answered (simulated)")
                           .arg(N(options_.silenceForSeconds))
                     : QStringLiteral("answering again after a silence"));
    }
    if (const bool alarm = alarms_.Contains(sinceStart); alarm != recurringAlarmRaised_) {
        recurringAlarmRaised_ = alarm;
        SetAlarm(alarm ? options_.alarmCode : LinkPacket::NoAlarm);
    }
}

// Zero or less never happens and one or more always does, without a draw. The seeded sequence
// advances only for probabilities in between.
bool ControllerSimulator::Happens(double probability) {
    if (probability <= 0)
        return false;
    if (probability >= 1)
        return true;
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < probability;
}

// Reports the sink's lines. A completed file becomes the name later jobs run and is counted.
void ControllerSimulator::NoteFileOutcome(const QStringList& events, const QString& completedPath) {
    for (const QString& event : events)
        Emit(event);
    if (!completedPath.isEmpty()) {
        std::lock_guard lock(mutex_);
        lastCompletedFile_ = completedPath;
        ++completedFiles_;
    }
}

// Called from the run thread and from callers' threads alike. The lock keeps calls to onEvent from
// overlapping; with no onEvent set, lines are dropped.
void ControllerSimulator::Emit(const QString& line) {
    if (!onEvent)
        return;
    std::lock_guard lock(eventMutex_);
    onEvent(line);
}

void ControllerSimulator::SetAlarm(std::uint8_t code) {
    {
        std::lock_guard lock(mutex_);
        status_.alarmCode = code;
    }
    Emit(code == LinkPacket::NoAlarm ? QStringLiteral("alarm cleared")
                                     : QStringLiteral("alarm %1").arg(N(code)));
}

void ControllerSimulator::SetToolChangeRequest(bool pending) {
    {
        std::lock_guard lock(mutex_);
        status_.toolChangeRequest = pending;
    }
    Emit(pending ? QStringLiteral("tool change requested") : QStringLiteral("tool change done"));
}

void ControllerSimulator::SetMachineState(std::uint8_t state) {
    {
        std::lock_guard lock(mutex_);
        status_.machineState = state;
    }
    Emit(QStringLiteral("machine state %1").arg(N(state)));
}

void ControllerSimulator::SetJobProgress(int percent) {
    std::lock_guard lock(mutex_);
    // Clamped into a byte's range: 300 gives 255, -5 gives 0.
    status_.jobProgress = std::clamp(percent, 0, 255);
}

void ControllerSimulator::SetJobCount(std::int32_t count) {
    std::lock_guard lock(mutex_);
    status_.jobCount = count;
}

void ControllerSimulator::SetJobTimeSeconds(std::int32_t seconds) {
    std::lock_guard lock(mutex_);
    status_.jobTimeSeconds = seconds;
}

void ControllerSimulator::SetControllerFileName(QByteArray name) {
    std::lock_guard lock(mutex_);
    status_.controllerFileName = std::move(name);
}

void ControllerSimulator::SetSilent(bool silent) {
    // The exchange reports only a real change of state.
    if (silent_.exchange(silent) != silent)
        Emit(silent ? QStringLiteral("silent: requests are no longer answered")
                    : QStringLiteral("answering again"));
}

void ControllerSimulator::SetIdentity(std::int32_t serial, float coreVersion, QByteArray softwareName) {
    IdentifyReply identity;
    {
        std::lock_guard lock(mutex_);
        identity_.serialNumber = serial;
        identity_.coreVersion = coreVersion;
        identity_.softwareName = std::move(softwareName);
        identity = identity_;
    }
    Emit(QStringLiteral("identity: %1").arg(IdentityText(identity)));
}

int ControllerSimulator::RequestCount(LinkCommand command) const {
    // One atomic counter per command byte, so tests can read it while the run thread counts.
    return requestCounts_[static_cast<std::uint8_t>(command)].load();
}

int ControllerSimulator::AnnouncedPort() const {
    return announcedPort_;
}

std::int32_t ControllerSimulator::JobCount() const {
    std::lock_guard lock(mutex_);
    return status_.jobCount;
}

StatusReply ControllerSimulator::Status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<ClockReading> ControllerSimulator::LastClock() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

int ControllerSimulator::CompletedFileCount() const {
    return completedFiles_;
}

QString ControllerSimulator::LastCompletedFile() const {
    std::lock_guard lock(mutex_);
    return lastCompletedFile_;
}

} // namespace korva::sim
