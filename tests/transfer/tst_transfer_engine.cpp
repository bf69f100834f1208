// The transfer engine with the real receiver thread and send path, against the controller
// simulator (and, where a test needs replies in an exact order, a scripted controller) on loopback.
#include "TransferRig.h"
#include "link/ScriptedController.h"
#include "sim/ControllerSimulator.h"
#include "support/FakeClock.h"
#include "support/LoopbackAddresses.h"
#include "support/RandomBytes.h"
#include "transfer/TransferTexts.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

using namespace korva;
using namespace korva::test;

namespace {

// The simulator tests use entry 0 of the TransferEngine loopback set and the scripted-controller
// tests use entry 1.
const std::string SimAddress = loopback::TransferEngine.At(0);
const std::string ScriptAddress = loopback::TransferEngine.At(1);

// Truncates any existing file and succeeds only if the open works and a single write takes every
// byte. An empty array counts as written, because write returns 0, which equals size 0; the
// "empty" row relies on this.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as "<missing>" instead of an empty array. In the empty-file
// row, a file that never arrived therefore fails the comparison rather than passing as zero bytes.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The simulator with a USB folder, and a rig identified with it.
struct SimTransfer {
    // The port is set to 0 and read back with Port() only after Start. The simulator is built
    // here, not in Start, so a test can set onEvent before it runs. Without withUsb, usbFolder
    // keeps its default, which is how the no-USB-drive outcome is produced.
    explicit SimTransfer(sim::SimulatorOptions options = {}, bool withUsb = true) {
        options.address = SimAddress;
        options.port = 0;
        if (withUsb)
            options.usbFolder = usb.path();
        simulator = std::make_unique<sim::ControllerSimulator>(options);
    }
    // Short-circuits at the first failure. The rig can only be built after simulator->Start(),
    // since that is when the port requested as 0 is known. The rig must then be receiving before
    // Identify is sent.
    bool Start() {
        if (!usb.isValid() || !files.isValid() || !simulator->Start())
            return false;
        rig = std::make_unique<TransferRig>(SimAddress, simulator->Port());
        return rig->WaitUntilReceiving() && rig->Identify();
    }
    // An empty path means the write failed; callers check isEmpty() before using it.
    QString Source(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        return WriteFile(path, bytes) ? path : QString();
    }
    // The number of requests of this command that the simulator has counted, lost ones included or
    // not as the simulator decides.
    int Requests(LinkCommand command) const { return simulator->RequestCount(command); }

    QTemporaryDir usb;
    QTemporaryDir files;
    std::unique_ptr<sim::ControllerSimulator> simulator;
    std::unique_ptr<TransferRig> rig;
};

// A controller that answers like a healthy one; tests change single answers through `chunkReply`.
struct ScriptTransfer {
    // Replies to the FileData request for `chunk` (the n-th request for it, counted from 1).
    using ChunkReply = std::function<QList<QByteArray>(std::int32_t chunk, int sending)>;

    // The serial goes into the Identify reply. folderNameByGeneration passes 7000, 5000 or 3000 to
    // change how the folder is sent.
    explicit ScriptTransfer(std::int32_t serial = 7000) : serial(serial), peer(ScriptAddress) {}

    // A FileData reply whose payload is a zero byte followed by count as an int32. The default
    // answer to a request for chunk n is Held(n + 1); for example, chunk 2 is answered with
    // Held(3).
    static QByteArray Held(std::int32_t count) {
        return MakeReply(LinkCommand::FileData, QByteArray(1, '\0') + Int32Bytes(count));
    }

    // The responder runs on the peer's thread. It reads the command from byte 4 and the chunk
    // number from the int32 at byte 5.
    bool Start() {
        if (!peer.Bound() || !files.isValid())
            return false;
        peer.SetResponder([this](const QByteArray& request) -> QList<QByteArray> {
            const auto command = LinkCommand(std::uint8_t(request[4]));
            if (command == LinkCommand::Identify)
                return {IdentityReply(serial, 1.0f, "Mill")};
            if (command == LinkCommand::FileStart)
                return {MakeReply(LinkCommand::FileStart, QByteArray(1, '\0'))};
            // Any other command, such as a status poll, gets no reply at all.
            if (command != LinkCommand::FileData)
                return {};
            const std::int32_t chunk = ReadInt32(Bytes(request), 5);
            int sending;
            ChunkReply reply;
            {
                std::lock_guard lock(mutex);
                sending = ++sendings[chunk];
                percentAtRequest[chunk] = percentSource ? percentSource->load() : -1;
                reply = chunkReply;
            }
            // An empty chunkReply means every chunk is acknowledged as the healthy default.
            if (reply)
                return reply(chunk, sending);
            return {Held(chunk + 1)};
        });
        // The scripted peer is built with only an address, so the rig talks to it on the fixed
        // controller port.
        rig = std::make_unique<TransferRig>(ScriptAddress, LinkPacket::ControllerPort);
        return rig->WaitUntilReceiving() && rig->Identify();
    }
    // Returns 0 for a chunk that was never requested, since QHash::value returns the default int.
    int Sendings(std::int32_t chunk) {
        std::lock_guard lock(mutex);
        return sendings.value(chunk);
    }
    // The replacement is used from the next FileData request on, including one already on its way.
    void SetChunkReply(ChunkReply reply) {
        std::lock_guard lock(mutex);
        chunkReply = std::move(reply);
    }
    // qWait runs the event loop while polling. The final check is made after the loop, so a count
    // reached exactly at the timeout still succeeds.
    bool WaitForSendings(std::int32_t chunk, int count, int timeoutMs = 10000) {
        QElapsedTimer t;
        t.start();
        while (Sendings(chunk) < count && t.elapsed() < timeoutMs)
            QTest::qWait(1);
        return Sendings(chunk) >= count;
    }

    std::int32_t serial;
    QTemporaryDir files;
    std::mutex mutex;
    QHash<std::int32_t, int> sendings;
    QHash<std::int32_t, int> percentAtRequest;
    ChunkReply chunkReply;
    // Read on the peer's thread, so it must be set under mutex; while it is null, every request
    // records -1.
    const std::atomic<std::int32_t>* percentSource = nullptr;
    std::unique_ptr<TransferRig> rig;
    // Last, so that it stops answering before anything its responder uses goes away.
    ScriptedController peer;
};

// Polls every millisecond (QTRY_ waits 50 ms between looks, too slow for 150 steps).
template <typename Predicate> bool WaitUntil(Predicate done, int timeoutMs = 10000) {
    // done() is evaluated once more after the loop, so success at the very end of the timeout is
    // not lost.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QTest::qWait(1);
    return done();
}

// Real time passes for the engine to look at the fake clock several times (a pass lasts at most
// about a millisecond); only used to show that something does NOT happen.
void LetTheEngineLook() {
    QTest::qWait(40);
}

} // namespace

// Each _data slot supplies rows that QFETCH reads in the slot of the same name, which runs once
// per row.
class TransferEngineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filesArriveByteIdentical_data();
    void filesArriveByteIdentical();
    void percentFollowsAcknowledgedChunks();
    void lossyAndDuplicatingLinkStillDeliversTheFile_data();
    void lossyAndDuplicatingLinkStillDeliversTheFile();
    void folderNameByGeneration_data();
    void folderNameByGeneration();
    void controllerOutcomes_data();
    void controllerOutcomes();
    void noFileStartReplyGivesNoResponseAfterFiveSeconds();
    void lostFileStartRequestOrReplyIsAskedAgain_data();
    void lostFileStartRequestOrReplyIsAskedAgain();
    void slowFileStartReplyGetsASecondRequestAndTheFileArrivesWhole();
    void silentControllerMidFileResendsEvery101MsAndGivesUpAt15Seconds();
    void replyThatDoesNotAcknowledgeResendsAtOnce_data();
    void replyThatDoesNotAcknowledgeResendsAtOnce();
    void lateStatusReplyIsNotTakenForTheFileStartReply();
    void stopEndsTheEngineAtOnce_data();
    void stopEndsTheEngineAtOnce();
    void linkStateLeavingSevenEndsWithNoResponse();
    void fileThatCannotBeReadOrChanges_data();
    void fileThatCannotBeReadOrChanges();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
};

// The sizes sit around one chunk of 1422 bytes: exactly one chunk, one chunk plus a byte (so two
// chunks), eight chunks (8 × 1422 = 11376), and a large file.
void TransferEngineTest::filesArriveByteIdentical_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("1 byte") << 1;
    QTest::newRow("one full chunk") << 1422;
    QTest::newRow("one chunk and a byte") << 1423;
    QTest::newRow("eight chunks") << 11376;
    QTest::newRow("10 MiB") << 10 * 1024 * 1024;
}

// The seed size + 7 gives each row different content. SecondsSinceSent starts at 77 so that the
// check for 0 afterwards shows a success resets it.
void TransferEngineTest::filesArriveByteIdentical() {
    QFETCH(int, size);
    SimTransfer t;
    QVERIFY(t.Start());
    const QByteArray content = RandomBytes(size, quint32(size) + 7);
    const QString source = t.Source(QStringLiteral("PART-%1.nc").arg(size), content);
    QVERIFY(!source.isEmpty());
    t.rig->shared.SecondsSinceSent.store(77);
    // A clock that stands still: nothing is sent again for lack of time, however slow this machine
    // is, so every request below is one the engine needed.
    FakeClock still;

    t.rig->Start(JobFor(source), still);
    QVERIFY(t.rig->WaitEnded());

    QCOMPARE(t.rig->State(), int(LinkFileSent));
    QCOMPARE(t.rig->Result(), int(TransferNone));
    QCOMPARE(ReadFile(QDir(t.usb.path()).filePath(QFileInfo(source).fileName())), content);
    QCOMPARE(t.rig->shared.SecondsSinceSent.load(), 0);
    QCOMPARE(t.rig->shared.TransferProgress.TotalBytes.load(), size);
    QCOMPARE(t.rig->shared.TransferProgress.SentBytes.load(), size);
    // An empty file stays at 0 %, while every other size reaches 100.
    QCOMPARE(t.rig->shared.TransferProgress.Percent.load(), size == 0 ? 0 : 100);
    QCOMPARE(t.Requests(LinkCommand::FileStart), 1);
    // With the clock standing still, the FileData count is exactly ChunkCount(size), with no
    // resends.
    QCOMPARE(t.Requests(LinkCommand::FileData), int(ChunkCount(size)));
    // The engine's texts are the size line first and then an empty string that clears it.
    QCOMPARE(t.rig->mail.Lines(), (QStringList{FileSizeText(size), QString()}));
    QVERIFY(t.rig->LeftOneEnd(TransferEnd::Kind::Sent));
    QVERIFY(!t.rig->link.AnyPacketFlag.load());
}

void TransferEngineTest::percentFollowsAcknowledgedChunks() {
    ScriptTransfer s;
    QVERIFY(s.Start());
    {
        // The responder reads percentSource on the peer's thread, so it is published under the
        // same mutex the responder takes.
        std::lock_guard lock(s.mutex);
        s.percentSource = &s.rig->shared.TransferProgress.Percent;
    }
    const QString source = s.files.filePath(QStringLiteral("eight.nc"));
    QVERIFY(WriteFile(source, RandomBytes(11376, 8)));

    s.rig->Start(JobFor(source));
    QVERIFY(s.rig->WaitEnded());
    QCOMPARE(s.rig->State(), int(LinkFileSent));
    std::lock_guard lock(s.mutex);
    // The percentage in place when the next chunk is asked for: 12.5 and 37.5 round to even.
    QCOMPARE(s.percentAtRequest.value(0), 0);
    // 11376 bytes is 8 chunks, so each acknowledged chunk adds 12.5 %. When chunk 1 is requested,
    // one chunk is held: 12.5 gives 12. For chunk 3, three are held: 37.5 gives 38.
    QCOMPARE(s.percentAtRequest.value(1), 12);
    QCOMPARE(s.percentAtRequest.value(3), 38);
    QCOMPARE(s.percentAtRequest.value(7), 88); // 87.5
    QCOMPARE(s.rig->shared.TransferProgress.Percent.load(), 100);
}

void TransferEngineTest::lossyAndDuplicatingLinkStillDeliversTheFile_data() {
    QTest::addColumn<double>("loss");
    QTest::addColumn<bool>("duplicates");
    QTest::newRow("20 % of FileData requests and replies lost") << 0.2 << false;
    QTest::newRow("every reply twice") << 0.0 << true;
}

void TransferEngineTest::lossyAndDuplicatingLinkStillDeliversTheFile() {
    QFETCH(double, loss);
    QFETCH(bool, duplicates);
    sim::SimulatorOptions options;
    options.requestLoss = loss;
    options.replyLoss = loss;
    // A fixed seed makes the same datagrams get lost on every run.
    options.lossOnlyFileData = true; // the FileStart exchange is never resent, so it stays clean
    options.seed = 20240307;
    options.duplicateReplies = duplicates;
    SimTransfer t(options);
    QVERIFY(t.Start());
    const QByteArray content = RandomBytes(200 * 1024, 3);
    const QString source = t.Source(QStringLiteral("lossy.tap"), content);

    // No FakeClock is passed here, so resends depend on real time. This is why the wait is up to
    // 120 s.
    t.rig->Start(JobFor(source));
    QVERIFY(t.rig->WaitEnded(120000));
    QCOMPARE(t.rig->Result(), int(TransferNone));
    QCOMPARE(t.rig->State(), int(LinkFileSent));
    QCOMPARE(ReadFile(QDir(t.usb.path()).filePath(QStringLiteral("lossy.tap"))), content);
    // With loss enabled, at least one FileData request must have been resent; the duplicate-only
    // row does not check this.
    if (loss > 0)
        QVERIFY(t.Requests(LinkCommand::FileData) > int(ChunkCount(content.size())));
}

void TransferEngineTest::folderNameByGeneration_data() {
    QTest::addColumn<int>("serial");
    QTest::addColumn<QByteArray>("mappedFolder");
    QTest::addColumn<QByteArray>("sentFolder");
    // The empty-folder rows differ only by serial: 7000 sends a single backslash, while 5000 sends
    // nothing at all.
    QTest::newRow("K8, no folder") << 7000 << QByteArray() << QByteArray("\\");
    QTest::newRow("K7, no folder") << 5000 << QByteArray() << QByteArray();
    QTest::newRow("K8, folder") << 7000 << QByteArray("JOBS") << QByteArray("JOBS");
    QTest::newRow("K7, folder") << 3000 << QByteArray("JOBS\\A") << QByteArray("JOBS\\A");
}

void TransferEngineTest::folderNameByGeneration() {
    QFETCH(int, serial);
    QFETCH(QByteArray, mappedFolder);
    QFETCH(QByteArray, sentFolder);
    ScriptTransfer s(serial);
    QVERIFY(s.Start());
    const QString source = s.files.filePath(QStringLiteral("Part1.Tap"));
    QVERIFY(WriteFile(source, "G0 X0\n"));
    // Clears the Identify traffic, so that only the transfer's requests are searched.
    s.peer.TakeAll();

    s.rig->Start(JobFor(source, mappedFolder));
    QVERIFY(s.rig->WaitEnded());
    QCOMPARE(s.rig->State(), int(LinkFileSent));
    QByteArray fileStart;
    for (const QByteArray& r : s.peer.Requests())
        if (std::uint8_t(r[4]) == std::uint8_t(LinkCommand::FileStart))
            fileStart = r;
    QVERIFY(!fileStart.isEmpty());
    // The layout checked: byte 11 is the folder length f, the folder follows from byte 12, then a
    // zero byte, then the name and another zero; the int32 at byte 5 is the file size, 6 for "G0
    // X0\n". For "JOBS", f is 4: the folder takes bytes 12–15, the zero is at 16, the name at
    // 17–25 and its zero at 26.
    const int f = std::uint8_t(fileStart[11]);
    QCOMPARE(fileStart.mid(12, f), sentFolder);
    QCOMPARE(fileStart[12 + f], '\0');
    QCOMPARE(ReadInt32(Bytes(fileStart), 5), 6);
    QCOMPARE(fileStart.mid(13 + f, 9), QByteArray("Part1.Tap"));
    QCOMPARE(fileStart[13 + f + 9], '\0');
}

void TransferEngineTest::controllerOutcomes_data() {
    QTest::addColumn<bool>("usb");
    QTest::addColumn<int>("fileStartResult");
    QTest::addColumn<int>("writeFailAt");
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("chunksSent");
    // A value of -1 turns that simulator fault off. chunksSent counts chunks 0 up to and including
    // the failing one: failing at chunk 3 means 4 requests, and a cancel at chunk 2 means 3.
    QTest::newRow("no USB drive (233)") << false << -1 << -1 << -1 << int(TransferNoUsbDrive) << 0;
    QTest::newRow("FileStart refused (7)") << true << 7 << -1 << -1 << int(TransferStartFailed) << 0;
    QTest::newRow("write failure at chunk 3") << true << -1 << 3 << -1 << int(TransferWriteFailed) << 4;
    QTest::newRow("cancel at chunk 2") << true << -1 << -1 << 2 << int(TransferCanceledOnController) << 3;
}

void TransferEngineTest::controllerOutcomes() {
    QFETCH(bool, usb);
    QFETCH(int, fileStartResult);
    QFETCH(int, writeFailAt);
    QFETCH(int, cancelAt);
    QFETCH(int, expected);
    QFETCH(int, chunksSent);
    sim::SimulatorOptions options;
    options.fileStartResult = fileStartResult;
    options.writeFailAtChunk = writeFailAt;
    options.cancelAtChunk = cancelAt;
    SimTransfer t(options, usb);
    QVERIFY(t.Start());
    const QString source = t.Source(QStringLiteral("part.nc"), RandomBytes(10 * 1422, 5));
    // Set to 42 to show that a failure, unlike a success, leaves the "File sent" counter
    // untouched.
    t.rig->shared.SecondsSinceSent.store(42);
    FakeClock still; // no resending for lack of time: the count of chunks sent is exact

    t.rig->Start(JobFor(source), still);
    QVERIFY(t.rig->WaitEnded());
    QCOMPARE(t.rig->Result(), expected);
    QCOMPARE(t.rig->State(), int(LinkPolling));
    QCOMPARE(t.Requests(LinkCommand::FileData), chunksSent);
    QCOMPARE(t.rig->shared.SecondsSinceSent.load(), 42);
    QCOMPARE(t.rig->mail.Lines(), (QStringList{FileSizeText(10 * 1422), QString()}));
    QVERIFY(t.rig->LeftOneEnd(TransferEnd::Kind::Failed, expected));
    if (usb)
        QVERIFY(QDir(t.usb.path()).entryList(QDir::Files).isEmpty());
}

// The simulator never answers FileStart, so the engine resends it once per 1000 ms of fake time.
// At 999 ms nothing is sent; at 1000 the second copy goes out. Four rounds reach 4000 ms with 5
// requests. At 5000 ms the engine has neither ended nor sent again, and at 5001 it ends with
// TransferNoResponse.
void TransferEngineTest::noFileStartReplyGivesNoResponseAfterFiveSeconds() {
    sim::SimulatorOptions options;
    options.ignoreFileStart = true;
    SimTransfer t(options);
    QVERIFY(t.Start());
    const QString source = t.Source(QStringLiteral("part.nc"), "G1\n");
    FakeClock clock;

    t.rig->Start(JobFor(source), clock);
    QTRY_COMPARE(t.Requests(LinkCommand::FileStart), 1);
    // Asked again after each second without a reply, within the five seconds.
    for (int resent = 1; resent <= 4; ++resent) {
        clock.Advance(999);
        LetTheEngineLook();
        QCOMPARE(t.Requests(LinkCommand::FileStart), resent);
        clock.Advance(1);
        QTRY_COMPARE(t.Requests(LinkCommand::FileStart), resent + 1);
    }
    clock.Advance(1000);
    LetTheEngineLook();
    QVERIFY(!t.rig->engine->HasEnded()); // exactly 5000 ms is not yet "more than 5000"
    QCOMPARE(t.Requests(LinkCommand::FileStart), 5); // and no copy at the limit itself
    clock.Advance(1);
    QVERIFY(t.rig->WaitEnded(10000));
    QCOMPARE(t.rig->Result(), int(TransferNoResponse));
    QCOMPARE(t.rig->State(), int(LinkPolling));
    QCOMPARE(t.Requests(LinkCommand::FileStart), 5);
    QCOMPARE(t.Requests(LinkCommand::FileData), 0);
}

// One lost datagram does not fail a transfer: the FileStart request goes out again after a second
// without its reply, and the file arrives whole.
void TransferEngineTest::lostFileStartRequestOrReplyIsAskedAgain_data() {
    QTest::addColumn<bool>("loseRequest");
    QTest::newRow("request lost") << true;
    QTest::newRow("reply lost") << false;
}

// Exactly one request or one reply is dropped. The tap sees every outgoing datagram, so fileStarts
// counts the engine's own FileStart sends, whether or not the simulator received them. After the
// first copy, the engine keeps waiting until the fake clock reaches 1000 ms. The second copy then
// completes the transfer, with exactly 2 FileStart sends.
void TransferEngineTest::lostFileStartRequestOrReplyIsAskedAgain() {
    QFETCH(bool, loseRequest);
    sim::SimulatorOptions options;
    (loseRequest ? options.loseFileStartRequests : options.loseFileStartReplies) = 1;
    SimTransfer t(options);
    QVERIFY(t.Start());
    std::atomic<int> fileStarts{0};
    t.rig->link.Sender.SetTap([&](const std::uint8_t* d, int) {
        fileStarts += d[LinkPacket::CommandPos] == std::uint8_t(LinkCommand::FileStart);
    });
    const QByteArray content = RandomBytes(5 * 1422 + 17, 11);
    const QString source = t.Source(QStringLiteral("part.nc"), content);
    FakeClock clock;

    t.rig->Start(JobFor(source), clock);
    QTRY_COMPARE(fileStarts.load(), 1);
    LetTheEngineLook();
    QVERIFY(!t.rig->engine->HasEnded());
    clock.Advance(1000);
    QVERIFY(t.rig->WaitEnded(10000));
    QCOMPARE(fileStarts.load(), 2);
    QCOMPARE(t.rig->Result(), int(TransferNone));
    QCOMPARE(t.rig->State(), int(LinkFileSent));
    QCOMPARE(ReadFile(QDir(t.usb.path()).filePath(QStringLiteral("part.nc"))), content);
}

// A controller that takes 1.5 s to answer gets the request twice, in order, and still receives
// the file whole: the second copy opens the same empty file again before chunk 0 arrives.
void TransferEngineTest::slowFileStartReplyGetsASecondRequestAndTheFileArrivesWhole() {
    // Every reply is delayed 1.5 s and the real clock is used, so the one-second FileStart resend
    // fires before the first reply arrives.
    sim::SimulatorOptions options;
    options.replyDelayMs = 1500;
    SimTransfer t(options);
    QVERIFY(t.Start());
    std::mutex lock;
    QList<std::uint8_t> commands;
    // The tap runs on the sending thread, so the recorded list is guarded by the mutex.
    t.rig->link.Sender.SetTap([&](const std::uint8_t* d, int) {
        std::lock_guard guard(lock);
        commands << d[LinkPacket::CommandPos];
    });
    const QByteArray content = RandomBytes(700, 12); // one chunk
    const QString source = t.Source(QStringLiteral("part.nc"), content);

    t.rig->Start(JobFor(source));
    QVERIFY(t.rig->WaitEnded(20000));
    QCOMPARE(t.rig->Result(), int(TransferNone));
    QCOMPARE(t.rig->State(), int(LinkFileSent));
    QCOMPARE(ReadFile(QDir(t.usb.path()).filePath(QStringLiteral("part.nc"))), content);
    std::lock_guard guard(lock);
    // Both FileStart copies before the first chunk; a machine slower than this one may need a third.
    QVERIFY(commands.size() >= 3);
    QCOMPARE(commands[0], std::uint8_t(LinkCommand::FileStart));
    QCOMPARE(commands[1], std::uint8_t(LinkCommand::FileStart));
    const qsizetype firstChunk = commands.indexOf(std::uint8_t(LinkCommand::FileData));
    QVERIFY(firstChunk >= 2);
    QCOMPARE(commands.mid(firstChunk).count(std::uint8_t(LinkCommand::FileStart)), 0);
}

// After the 4th FileData request, 100 ms of silence is not enough and 101 ms triggers a resend.
// Each later 101 ms step must give exactly one more request. The loop stops once another step
// would reach GiveUpMs, having made 148 resends at 101, 202, …, 14948 ms. At GiveUpMs − 1 the
// engine still runs, and 1 ms more ends it.
void TransferEngineTest::silentControllerMidFileResendsEvery101MsAndGivesUpAt15Seconds() {
    sim::SimulatorOptions options;
    options.silenceAfterRequests = 5; // Identify, FileStart and chunks 0 to 2; chunk 3 is never answered
    SimTransfer t(options);
    QVERIFY(t.Start());
    const QString source = t.Source(QStringLiteral("part.nc"), RandomBytes(10 * 1422, 6));
    FakeClock clock;

    t.rig->Start(JobFor(source), clock);
    QTRY_COMPARE(t.Requests(LinkCommand::FileData), 4);
    clock.Advance(100);
    LetTheEngineLook();
    QCOMPARE(t.Requests(LinkCommand::FileData), 4); // not after exactly 100 ms
    clock.Advance(1);
    QTRY_COMPARE(t.Requests(LinkCommand::FileData), 5);
    int sent = 5;
    std::int64_t waited = 101;
    while (waited + 101 < TransferTiming::GiveUpMs) {
        clock.Advance(101);
        waited += 101;
        ++sent;
        // A bare QTRY_COMPARE would poll too slowly here; the exact QCOMPARE that follows rules
        // out a second resend in the same step.
        QVERIFY(WaitUntil([&] { return t.Requests(LinkCommand::FileData) >= sent; }));
        QCOMPARE(t.Requests(LinkCommand::FileData), sent);
    }
    QCOMPARE(sent, 4 + 148); // one resending per 101 ms up to 14948 ms
    clock.Advance(TransferTiming::GiveUpMs - 1 - waited);
    LetTheEngineLook();
    QVERIFY(!t.rig->engine->HasEnded());
    QCOMPARE(t.Requests(LinkCommand::FileData), sent);
    clock.Advance(1);
    QVERIFY(t.rig->WaitEnded(10000));
    QCOMPARE(t.rig->Result(), int(TransferNoResponse));
    QCOMPARE(t.rig->State(), int(LinkPolling));
}

void TransferEngineTest::replyThatDoesNotAcknowledgeResendsAtOnce_data() {
    QTest::addColumn<bool>("fileDataReply");
    QTest::addColumn<bool>("restartsTimer");
    QTest::newRow("FileData reply with a count too small") << true << true;
    QTest::newRow("Status reply") << false << false;
}

// The reply comes 10 s into the wait for chunk 1. Only a FileData reply restarts the 15 s timer.
void TransferEngineTest::replyThatDoesNotAcknowledgeResendsAtOnce() {
    QFETCH(bool, fileDataReply);
    QFETCH(bool, restartsTimer);
    std::atomic<int> answerSending{0};
    ScriptTransfer s;
    QVERIFY(s.Start());
    const QString source = s.files.filePath(QStringLiteral("part.nc"));
    QVERIFY(WriteFile(source, RandomBytes(3 * 1422, 9)));
    s.SetChunkReply([&](std::int32_t chunk, int sending) -> QList<QByteArray> {
        if (chunk != 1)
            return {ScriptTransfer::Held(chunk + 1)};
        if (sending != answerSending.load())
            return {};
        if (fileDataReply)
            return {ScriptTransfer::Held(1)}; // the controller still holds only chunk 0
        return {StatusReplyBytes(0, 0, 255, 0, 1, 0, "x")};
    });
    FakeClock clock;

    s.rig->Start(JobFor(source), clock);
    QVERIFY(s.WaitForSendings(1, 1));
    answerSending.store(2);
    clock.Advance(10000);             // the next sending (after 100 ms of silence) is answered
    QVERIFY(s.WaitForSendings(1, 3)); // ... and that answer makes it go out again without any time passing
    LetTheEngineLook();
    QCOMPARE(s.Sendings(1), 3);

    clock.Advance(5000); // 15 s after chunk 1 was first sent, 5 s after the reply
    if (!restartsTimer) {
        QVERIFY(s.rig->WaitEnded(10000));
        QCOMPARE(s.rig->Result(), int(TransferNoResponse));
        return;
    }
    QVERIFY(s.WaitForSendings(1, 4)); // resent after the silence instead of given up
    LetTheEngineLook();
    QVERIFY(!s.rig->engine->HasEnded());
    clock.Advance(TransferTiming::GiveUpMs - 5000);
    QVERIFY(s.rig->WaitEnded(10000));
    QCOMPARE(s.rig->Result(), int(TransferNoResponse));
    QCOMPARE(s.rig->State(), int(LinkPolling));
}

// The status reply arrives first and the FileStart reply 50 ms later. The transfer must still
// succeed, which shows the engine waits for the FileStart reply itself.
void TransferEngineTest::lateStatusReplyIsNotTakenForTheFileStartReply() {
    sim::SimulatorOptions options;
    options.statusBeforeFileStartReply = true; // at once; the FileStart reply 50 ms later
    options.replyDelayMs = 50;
    SimTransfer t(options);
    QVERIFY(t.Start());
    t.simulator->SetJobProgress(100); // the last job shows 100 %: read as a result, it would be a refusal
    const QByteArray content = RandomBytes(3000, 10);
    const QString source = t.Source(QStringLiteral("part.nc"), content);

    t.rig->Start(JobFor(source));
    QVERIFY(t.rig->WaitEnded());
    QCOMPARE(t.rig->Result(), int(TransferNone));
    QCOMPARE(t.rig->State(), int(LinkFileSent));
    // JobProgress 100 in the decoded status proves the status reply really was received and read.
    QCOMPARE(t.rig->link.DecodedSnapshot().JobProgress, 100); // the status reply did arrive first
    QCOMPARE(ReadFile(QDir(t.usb.path()).filePath(QStringLiteral("part.nc"))), content);
}

void TransferEngineTest::stopEndsTheEngineAtOnce_data() {
    QTest::addColumn<bool>("inFileStartWait");
    QTest::newRow("waiting for the FileStart reply") << true;
    QTest::newRow("waiting for a FileData reply") << false;
}

void TransferEngineTest::stopEndsTheEngineAtOnce() {
    QFETCH(bool, inFileStartWait);
    sim::SimulatorOptions options;
    options.ignoreFileStart = inFileStartWait;
    // In the FileData case, Identify, FileStart and chunks 0 and 1 are answered, so the engine
    // waits on the 3rd FileData request.
    options.silenceAfterRequests = inFileStartWait ? -1 : 4; // chunk 2 is never answered
    SimTransfer t(options);
    QVERIFY(t.Start());
    const QString source = t.Source(QStringLiteral("part.nc"), RandomBytes(5 * 1422, 11));
    t.rig->shared.SecondsSinceSent.store(9);
    FakeClock still; // the unanswered request is not sent again while the test counts

    t.rig->Start(JobFor(source), still);
    if (inFileStartWait)
        QTRY_COMPARE(t.Requests(LinkCommand::FileStart), 1);
    else
        QTRY_COMPARE(t.Requests(LinkCommand::FileData), 3);
    QElapsedTimer stopping;
    stopping.start();
    // A stop ends with TransferNone and a Stopped end, not a failure code. SecondsSinceSent stays
    // at 9 and the file line is cleared.
    t.rig->engine->RequestStop();
    t.rig->engine->wait();
    // Far below the 5 s and 15 s limits even on a loaded machine; a pass lasts about 1 ms.
    QVERIFY2(stopping.elapsed() < 2000, qPrintable(QString::number(stopping.elapsed())));
    QVERIFY(t.rig->engine->HasEnded());
    QCOMPARE(t.rig->Result(), int(TransferNone));
    QCOMPARE(t.rig->State(), int(LinkPolling));
    QCOMPARE(t.rig->shared.SecondsSinceSent.load(), 9);
    QCOMPARE(t.rig->mail.Lines().last(), QString());
    QVERIFY(t.rig->LeftOneEnd(TransferEnd::Kind::Stopped));
}

void TransferEngineTest::linkStateLeavingSevenEndsWithNoResponse() {
    sim::SimulatorOptions options;
    options.silenceAfterRequests = 3; // chunk 0 is answered, chunk 1 never
    SimTransfer t(options);
    QVERIFY(t.Start());
    const QString source = t.Source(QStringLiteral("part.nc"), RandomBytes(3 * 1422, 12));
    FakeClock still; // chunk 1 is not sent again while the test counts
    t.rig->Start(JobFor(source), still);
    QTRY_COMPARE(t.Requests(LinkCommand::FileData), 2);
    // The fake clock never moves, so the end within 2 s can only come from the engine seeing
    // LinkState change away from LinkSendingFile.
    t.rig->link.LinkStatus.LinkState.store(LinkIdentified); // another state, set from outside the engine
    QVERIFY(t.rig->WaitEnded(2000));
    QCOMPARE(t.rig->Result(), int(TransferNoResponse));
    QCOMPARE(t.rig->State(), int(LinkPolling));
}

void TransferEngineTest::fileThatCannotBeReadOrChanges_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("expected");
    QTest::newRow("vanished after the drop") << "vanished" << int(TransferFileUnreadable);
    QTest::newRow("a folder") << "folder" << int(TransferFileUnreadable);
    QTest::newRow("a named pipe") << "pipe" << int(TransferFileUnreadable);
    QTest::newRow("shrinks while sent") << "shrink" << int(TransferFileChanged);
    QTest::newRow("rewritten in place while sent") << "rewrite" << int(TransferFileChanged);
    QTest::newRow("replaced while sent") << "replace" << int(TransferFileChanged);
    QTest::newRow("removed while sent") << "remove" << int(TransferFileChanged);
}

// The simulator's event hook runs on its thread before the FileStart reply leaves: the engine has
// opened the file and taken its size by then.
void TransferEngineTest::fileThatCannotBeReadOrChanges() {
    QFETCH(QString, what);
    QFETCH(int, expected);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("part.nc"));
    const QByteArray content = RandomBytes(4 * 1422, 13);
    QVERIFY(WriteFile(path, content));
    // The first three rows break the path before the engine starts. The engine must then fail
    // without sending FileStart, and its only text is the empty line.
    if (what == QLatin1String("vanished"))
        QVERIFY(QFile::remove(path));
    if (what == QLatin1String("folder")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    }
    if (what == QLatin1String("pipe")) {
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }

    sim::SimulatorOptions options;
    SimTransfer t(options);
    // These rows change the file after the engine has opened it, by way of the hook on the
    // simulator's thread.
    const bool duringSend = what == QLatin1String("shrink") || what == QLatin1String("rewrite") ||
                            what == QLatin1String("replace") || what == QLatin1String("remove");
    std::atomic<bool> shrunk{false}; // set on the simulator's thread
    if (duringSend) {
        t.simulator->onEvent = [&](const QString& line) {
            // Only the simulator's line announcing the incoming file and its chunk count triggers
            // the change, so it happens once, before the FileStart reply.
            if (!line.startsWith(QStringLiteral("receiving \"part.nc\": ")) ||
                !line.contains(QStringLiteral("chunks")))
                return;
            if (what == QLatin1String("shrink"))
                shrunk = ::truncate(QFile::encodeName(path).constData(), 1422 + 10) == 0;
            if (what == QLatin1String("rewrite")) {
                // Same size, other bytes: only the modification time tells.
                ::usleep(20000);
                QFile file(path);
                if (file.open(QIODevice::ReadWrite))
                    file.write("CHANGED");
            }
            // The new copy has the same content but is renamed over the path, so a different file
            // now sits at the same name.
            if (what == QLatin1String("replace")) {
                const QString other = path + QStringLiteral(".new");
                WriteFile(other, content);
                ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData());
            }
            if (what == QLatin1String("remove"))
                QFile::remove(path);
        };
    }
    // The hook is installed before Start, so it is in place for the first FileStart.
    QVERIFY(t.Start());

    t.rig->Start(JobFor(path));
    QVERIFY(t.rig->WaitEnded(20000));
    QCOMPARE(t.rig->Result(), expected);
    QCOMPARE(t.rig->State(), int(LinkPolling));
    QVERIFY(t.rig->LeftOneEnd(TransferEnd::Kind::Failed, expected));
    QCOMPARE(t.rig->mail.Lines().last(), QString());
    if (!duringSend) {
        QCOMPARE(t.Requests(LinkCommand::FileStart), 0); // nothing sent for a file never opened
        QCOMPARE(t.rig->mail.Lines(), QStringList{QString()});
    }
    if (what == QLatin1String("shrink")) {
        QVERIFY(shrunk.load());
        QCOMPARE(t.Requests(LinkCommand::FileData), 1); // the second chunk cannot be read whole
    }
}

// Neither row may send a FileStart or FileData request.
void TransferEngineTest::refusedBeforeAnythingIsSent_data() {
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<int>("expected");
    QTest::newRow("2 GiB") << true << int(TransferFileTooLarge);
    QTest::newRow("names too long for FileStart") << false << int(TransferNamesTooLong);
}

void TransferEngineTest::refusedBeforeAnythingIsSent() {
    QFETCH(bool, tooLarge);
    QFETCH(int, expected);
    SimTransfer t;
    QVERIFY(t.Start());
    const QString path = t.Source(QStringLiteral("big.nc"), "G1\n");
    TransferJob job = JobFor(path, "FOLDER");
    // 1 << 31 is 2147483648 bytes, one more than the largest int32. The file is only resized, not
    // written.
    if (tooLarge)
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), off_t(1) << 31), 0); // sparse: no disk used
    else
        job.fileName =
            QByteArray(LinkPacket::MaxFileStartNames - 6 + 1, 'n'); // one byte too many with the folder

    t.rig->Start(job);
    QVERIFY(t.rig->WaitEnded(5000));
    QCOMPARE(t.rig->Result(), expected);
    QCOMPARE(t.rig->State(), int(LinkPolling));
    QCOMPARE(t.Requests(LinkCommand::FileStart), 0);
    QCOMPARE(t.Requests(LinkCommand::FileData), 0);
    QCOMPARE(t.rig->mail.Lines().last(), QString());
}

// Runs every slot under a QCoreApplication without a GUI, so qWait and QTRY_ can deliver queued
// events.
QTEST_GUILESS_MAIN(TransferEngineTest)
#include "tst_transfer_engine.moc"
