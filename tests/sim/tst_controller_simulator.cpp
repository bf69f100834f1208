// The controller simulator on loopback, seen from the program's side of the link.

#include "SimTestClient.h"
#include "sim/ControllerSimulator.h"
#include "sim/FileSink.h"
#include "sim/RecurringWindow.h"
#include "support/LoopbackAddresses.h"
#include "support/RandomBytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace korva;
using namespace korva::test;
using namespace korva::sim;
using korva::sim::test::Reply;
using korva::sim::test::ReplyWaitMs;
using korva::sim::test::SilenceWaitMs;
using korva::sim::test::SimTestClient;
namespace loopback = korva::test::loopback;

namespace {

// Runs a controller simulator on loopback UDP and plays the program's side against it with
// SimTestClient. A test starts the simulator on a loopback address with port 0, announces a reply
// port with Identify, sends requests built by the link helpers and checks the framing and decoded
// fields of each reply. Faults are switched on through SimulatorOptions or setters on the running
// simulator, and its request counters show which datagrams arrived. File transfers go through
// SendLockStep, with ReadFile and FilesUnder checking what landed in the USB folder;
// RecurringWindow is also checked directly, without a network.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as the marker text, never as empty bytes, so a missing
    // file cannot pass for the result of an empty transfer.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// QDir::Files counts regular files directly in the folder only, so a sub-folder such as the USB
// folder is not counted.
int FilesUnder(const QString& folder) {
    return static_cast<int>(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size());
}

// How a lock-step send of one file ended.
struct LockStepOutcome {
    int startResult = -1;  // FileStart result byte, -1 when no reply came
    bool complete = false; // every chunk acknowledged
    QByteArray faultReply; // bytes 5-9 of a FileData reply with status 1 or 2
    int sendings = 0;      // FileData datagrams sent, resendings included
};

// The program's transfer in its simplest form: FileStart, then one 1422-byte chunk at a time,
// each sent again every 100 ms (or at once after a reply that does not acknowledge it) until the
// simulator holds it. FileStart itself is also sent again every 100 ms until its reply arrives.
LockStepOutcome SendLockStep(SimTestClient& client, const QByteArray& data, const QByteArray& folder,
                             const QByteArray& name, int giveUpMs = 60000) {
    // startResult -1 and complete false are what every early return reports.
    LockStepOutcome out;
    QElapsedTimer clock;
    clock.start();
    std::optional<Reply> reply;
    // FileStart goes out again every 100 ms until a reply comes or giveUpMs passes.
    while (!reply && clock.elapsed() < giveUpMs) {
        client.Send(
            [&](RequestBuffer& b) { return BuildFileStart(b, data.size(), folder, name).lengthValue; });
        reply = client.ReceiveCommand(LinkCommand::FileStart, 100);
    }
    // No FileStart reply at all: startResult stays -1.
    if (!reply)
        return out;
    out.startResult = reply->packet[LinkPacket::FileStartResult];
    // A refusal ends the transfer here; the caller checks the result byte.
    if (out.startResult != LinkPacket::FileStartReady)
        return out;

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
    std::int32_t chunk = 0;
    // Chunks count from 0: 1423 bytes give chunk 0 at offset 0 with 1422 bytes and chunk 1 at
    // offset 1422 with one byte; empty data sends no chunk.
    for (qsizetype offset = 0; offset < data.size(); offset += LinkPacket::ChunkSize, ++chunk) {
        const int count = static_cast<int>(std::min<qsizetype>(LinkPacket::ChunkSize, data.size() - offset));
        for (;;) {
            // Checked before each send, so a chunk that is never acknowledged ends with complete
            // false instead of looping forever.
            if (clock.elapsed() > giveUpMs)
                return out;
            client.Send([&](RequestBuffer& b) { return BuildFileData(b, chunk, bytes + offset, count); });
            ++out.sendings;
            // Only a FileData reply is taken; after 100 ms without one the same chunk is sent
            // again.
            reply = client.ReceiveCommand(LinkCommand::FileData, 100);
            if (!reply)
                continue;
            const std::uint8_t status = reply->packet[LinkPacket::FileDataStatus];
            // A write failure, or a cancel whose bytes 6 to 9 read "USER", ends the send; any
            // other status goes on to the held count.
            if (status == LinkPacket::FileDataWriteFailed ||
                (status == LinkPacket::FileDataCancelled &&
                 QByteArray(reinterpret_cast<const char*>(reply->Data() + 6), 4) == "USER")) {
                // Bytes 5 to 9 of the reply: the status byte and the four bytes after it.
                out.faultReply = QByteArray(reinterpret_cast<const char*>(reply->Data() + 5), 5);
                return out;
            }
            // The held count must reach chunk + 1: for chunk 3 a late reply to chunk 2 shows 3, so
            // chunk 3 is sent again at once.
            if (ReadInt32(reply->Data(), LinkPacket::FileDataHeld) >= chunk + 1)
                break;
        }
    }
    // Every chunk was acknowledged, or there was none to send.
    out.complete = true;
    return out;
}

} // namespace

// Each test builds its own simulator and client, so no simulator state carries from one test into
// the next.
class TestControllerSimulator : public QObject {
    Q_OBJECT

    // One simulator and one client on a test's own address.
    struct Rig {
        // Made by StartRig from the options; null until then.
        std::unique_ptr<ControllerSimulator> sim;
        // Opened on the simulator's address and aimed at its port by StartRig.
        SimTestClient client;
    };

    // Starts a simulator on `address` (any free port) and a client beside it.
    static bool StartRig(Rig& rig, SimulatorOptions options, const std::string& address) {
        // The caller's address and port are replaced, so the options passed in only carry
        // behaviour.
        options.address = address;
        options.port = 0;
        rig.sim = std::make_unique<ControllerSimulator>(std::move(options));
        QString error;
        // On failure the reason is logged and the rig is left unusable.
        if (!rig.sim->Start(&error)) {
            qWarning("simulator did not start: %s", qPrintable(error));
            return false;
        }
        if (!rig.client.Open(address))
            return false;
        // Port() is read after Start, since port 0 let the system choose one.
        rig.client.Aim(rig.sim->Port());
        return true;
    }

    // Announces the client's port with Identify and takes the identity reply.
    static std::optional<Reply> Identify(Rig& rig) {
        // The client announces its own port, so replies come back to it.
        rig.client.Send([&](RequestBuffer& b) { return BuildIdentify(b, rig.client.Port()); });
        return rig.client.ReceiveCommand(LinkCommand::Identify);
    }

    // Passing SilenceWaitMs as timeoutMs checks that nothing is answered.
    static std::optional<Reply> AskStatus(Rig& rig, int timeoutMs = ReplyWaitMs) {
        rig.client.Send([](RequestBuffer& b) { return BuildStatus(b); });
        return rig.client.ReceiveCommand(LinkCommand::Status, timeoutMs);
    }

    // A failed check returns from this helper only; QtTest still marks the test as failed.
    static void VerifyFraming(const Reply& reply, LinkCommand command, int length) {
        // The CRC is checked over the reply's own length.
        QVERIFY(HasValidCrc(reply.Data(), reply.length));
        QCOMPARE(reply.length, length);
        // Bytes 2 and 3 hold the header, right after the two CRC bytes.
        QCOMPARE(reply.packet[2], LinkPacket::Header0);
        QCOMPARE(reply.packet[3], LinkPacket::Header1);
        QCOMPARE(reply.Command(), static_cast<std::uint8_t>(command));
    }

private Q_SLOTS:
    void identifyReplyCarriesTheConfiguredIdentity_data();
    void identifyReplyCarriesTheConfiguredIdentity();
    void statusReplyReflectsTheMachine();
    void lateAlarmComesAfterItsTime();
    void clockAndResetRepliesCarryOnlyTheirCommand();
    void toolNameReplyCarriesNumberAndName_data();
    void toolNameReplyCarriesNumberAndName();
    void defaultToolTableNamesEveryToolWithinItsField();
    void malformedDatagramsAreDroppedUnanswered_data();
    void malformedDatagramsAreDroppedUnanswered();
    void repliesGoToThePortOfTheLatestIdentify();
    void fileArrivesByteIdenticalThroughLockStepSending_data();
    void fileArrivesByteIdenticalThroughLockStepSending();
    void fileStartIsPlacedOrRefused_data();
    void fileStartIsPlacedOrRefused();
    void writeFailureAndCancelAreAnsweredAtTheirChunk_data();
    void writeFailureAndCancelAreAnsweredAtTheirChunk();
    void fallsSilentAfterTheGivenNumberOfRequests();
    void setSilentStopsAndResumesTheReplies();
    void recurringWindowHoldsItsStretchesOnly_data();
    void recurringWindowHoldsItsStretchesOnly();
    void recurringSilencesEndAndComeBack();
    void recurringAlarmIsRaisedAndCleared();
    void lostRequestsAreNeitherCountedNorAnswered();
    void lostRepliesAreCountedButNeverArrive();
    void duplicatedRepliesArriveTwice();
    void delayedRepliesLeaveNoSoonerThanTheDelay();
    void lateToolRepliesLeaveJustBeforeTheReplyToTheRepeat();
    void heldRepliesLeaveInOrderOnRelease();
    void lossPatternRepeatsWithTheSameSeed();
    void jobModeRunsAJobAndCountsIt();
    void startRefusesAddressesOutsideLoopback_data();
    void startRefusesAddressesOutsideLoopback();
    void startFailsReadablyWhenThePortIsTaken();
    void stopsByItselfAfterTheGivenSeconds();
};

void TestControllerSimulator::identifyReplyCarriesTheConfiguredIdentity_data() {
    QTest::addColumn<int>("serial");
    QTest::addColumn<float>("coreVersion");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("decodedName");

    // This row sets no options, so its values are the simulator's defaults.
    QTest::newRow("later generation by default")
        << 7000 << 3.1f << QByteArray("Mill 5-Axis") << QByteArray("Mill 5-Axis");
    QTest::newRow("earlier generation") << 1200 << 2.5f << QByteArray("Lathe") << QByteArray("Lathe");
    // 29 characters fill the name field exactly.
    QTest::newRow("name filling its 29 bytes") << 5001 << 4.0f << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ012")
                                               << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ012");
    // 33 characters are cut to the first 29.
    QTest::newRow("longer name cut to its field")
        << 5001 << 4.0f << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456")
        << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ012");
    QTest::newRow("empty name") << 9000 << 1.25f << QByteArray() << QByteArray();
}

void TestControllerSimulator::identifyReplyCarriesTheConfiguredIdentity() {
    QFETCH(int, serial);
    QFETCH(float, coreVersion);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, decodedName);

    SimulatorOptions options;
    // The default row leaves the options untouched.
    if (QByteArray(QTest::currentDataTag()) != "later generation by default") {
        options.serialNumber = serial;
        options.coreVersion = coreVersion;
        options.softwareName = name;
    }
    Rig rig;
    QVERIFY(StartRig(rig, options, loopback::ControllerSimulator.At(0)));
    const std::optional<Reply> reply = Identify(rig);
    QVERIFY(reply);
    // Identify replies are 42 bytes.
    VerifyFraming(*reply, LinkCommand::Identify, 42);
    const IdentifyReply identity = DecodeIdentify(reply->Data());
    QCOMPARE(identity.serialNumber, serial);
    QCOMPARE(identity.coreVersion, coreVersion);
    QCOMPARE(identity.softwareName, decodedName);
    // The Identify request set the port that replies go to.
    QCOMPARE(rig.sim->AnnouncedPort(), rig.client.Port());

    // A new identity shows in the next reply.
    rig.sim->SetIdentity(4321, 2.0f, "Router");
    const std::optional<Reply> changed = Identify(rig);
    QVERIFY(changed);
    QCOMPARE(DecodeIdentify(changed->Data()).serialNumber, 4321);
    QCOMPARE(DecodeIdentify(changed->Data()).softwareName, QByteArray("Router"));
}

void TestControllerSimulator::statusReplyReflectsTheMachine() {
    Rig rig;
    QVERIFY(StartRig(rig, {}, loopback::ControllerSimulator.At(1)));
    QVERIFY(Identify(rig));

    std::optional<Reply> reply = AskStatus(rig);
    QVERIFY(reply);
    // Status replies are 50 bytes.
    VerifyFraming(*reply, LinkCommand::Status, 50);
    StatusReply status = DecodeStatus(reply->Data());
    // At start the machine is not machining, with no alarm, no tool change request and no jobs
    // counted.
    QVERIFY(status.machineState != LinkPacket::MachineStateMachining);
    QCOMPARE(status.alarmCode, LinkPacket::NoAlarm);
    QCOMPARE(status.toolChangeRequest, false);
    QCOMPARE(status.jobCount, 0);

    const QByteArray fullName(33, 'F'); // fills 17-49 without a zero
    rig.sim->SetAlarm(12);
    rig.sim->SetToolChangeRequest(true);
    rig.sim->SetMachineState(LinkPacket::MachineStateMachining);
    rig.sim->SetJobProgress(55);
    rig.sim->SetJobCount(-3);
    rig.sim->SetJobTimeSeconds(3600);
    // The four bytes past the 33-byte field are dropped.
    rig.sim->SetControllerFileName(fullName + "tail");
    reply = AskStatus(rig);
    QVERIFY(reply);
    status = DecodeStatus(reply->Data());
    QCOMPARE(status.alarmCode, std::uint8_t{12});
    // The raw tool-change byte reads 0 while a request is pending; the decoder turns that into
    // true.
    QCOMPARE(reply->packet[LinkPacket::StatusToolChange], std::uint8_t{0});
    QCOMPARE(status.toolChangeRequest, true);
    QCOMPARE(status.machineState, LinkPacket::MachineStateMachining);
    QCOMPARE(status.jobProgress, 55);
    QCOMPARE(status.jobCount, -3);
    QCOMPARE(status.jobTimeSeconds, 3600);
    // Filled to its last byte with no terminating zero, the name still decodes to all 33 bytes.
    QCOMPARE(status.controllerFileName, fullName);

    rig.sim->SetToolChangeRequest(false);
    rig.sim->SetAlarm(LinkPacket::NoAlarm);
    reply = AskStatus(rig);
    QVERIFY(reply);
    // Once the request is cleared, the raw byte turns nonzero.
    QVERIFY(reply->packet[LinkPacket::StatusToolChange] != 0);
    QCOMPARE(DecodeStatus(reply->Data()).alarmCode, LinkPacket::NoAlarm);
    // Three Status requests, one for each AskStatus.
    QCOMPARE(rig.sim->RequestCount(LinkCommand::Status), 3);
}

void TestControllerSimulator::lateAlarmComesAfterItsTime() {
    SimulatorOptions options;
    options.alarmCode = 5;
    // The alarm is due half a second after start.
    options.alarmAfterSeconds = 0.5;
    Rig rig;
    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY(StartRig(rig, options, loopback::ControllerSimulator.At(1)));
    QVERIFY(Identify(rig));
    std::optional<Reply> reply = AskStatus(rig);
    QVERIFY(reply);
    if (sinceStart.elapsed() < 400) // a machine too busy to ask in time proves nothing here
        QCOMPARE(DecodeStatus(reply->Data()).alarmCode, LinkPacket::NoAlarm);
    // Now past the half second, however late the first ask was.
    QTest::qWait(600);
    reply = AskStatus(rig);
    QVERIFY(reply);
    QCOMPARE(DecodeStatus(reply->Data()).alarmCode, std::uint8_t{5});
}

void TestControllerSimulator::clockAndResetRepliesCarryOnlyTheirCommand() {
    Rig rig;
    QVERIFY(StartRig(rig, {}, loopback::ControllerSimulator.At(2)));
    QVERIFY(Identify(rig));

    const ClockReading clock{14, 5, 9, 7, 3, 2024};
    rig.client.Send([&](RequestBuffer& b) { return BuildSetClock(b, clock); });
    std::optional<Reply> reply = rig.client.ReceiveCommand(LinkCommand::SetClock);
    QVERIFY(reply);
    // Six bytes: the reply carries its command and no fields.
    VerifyFraming(*reply, LinkCommand::SetClock, 6);
    // The simulator keeps the last clock it was given.
    const std::optional<ClockReading> stored = rig.sim->LastClock();
    QVERIFY(stored);
    QCOMPARE(stored->hour, 14);
    QCOMPARE(stored->minute, 5);
    QCOMPARE(stored->second, 9);
    QCOMPARE(stored->day, 7);
    QCOMPARE(stored->month, 3);
    QCOMPARE(stored->year, 2024);

    // Set directly, then cleared through the link.
    rig.sim->SetJobCount(17);
    rig.client.Send([](RequestBuffer& b) { return BuildResetJobCount(b); });
    reply = rig.client.ReceiveCommand(LinkCommand::ResetJobCount);
    QVERIFY(reply);
    VerifyFraming(*reply, LinkCommand::ResetJobCount, 6);
    // Both the simulator's own count and the next Status show 0.
    QCOMPARE(rig.sim->JobCount(), 0);
    reply = AskStatus(rig);
    QVERIFY(reply);
    QCOMPARE(DecodeStatus(reply->Data()).jobCount, 0);
}

void TestControllerSimulator::toolNameReplyCarriesNumberAndName_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<QByteArray>("configured"); // empty: keep the default table
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("first default tool") << 1 << QByteArray() << QByteArray("T1 10mm Flat Endmill");
    QTest::newRow("last default tool") << 118 << QByteArray() << DefaultToolNames()[118];
    // 33 bytes fill the tool name field.
    QTest::newRow("name filling its 33 bytes") << 32 << QByteArray(33, 'n') << QByteArray(33, 'n');
    // 40 bytes are cut to the first 33.
    QTest::newRow("longer name cut to its field") << 100 << QByteArray(40, 'x') << QByteArray(33, 'x');
    // Tool 0 lies outside the table: its number comes back with an empty name.
    QTest::newRow("number outside the table") << 0 << QByteArray() << QByteArray();
}

void TestControllerSimulator::toolNameReplyCarriesNumberAndName() {
    QFETCH(int, tool);
    QFETCH(QByteArray, configured);
    QFETCH(QByteArray, expected);

    SimulatorOptions options;
    // An empty row keeps the default table; otherwise the entry at the tool's number is replaced.
    if (!configured.isEmpty())
        options.toolNames[std::size_t(tool)] = configured;
    Rig rig;
    QVERIFY(StartRig(rig, options, loopback::ControllerSimulator.At(3)));
    QVERIFY(Identify(rig));
    rig.client.Send([&](RequestBuffer& b) { return BuildToolName(b, tool); });
    const std::optional<Reply> reply = rig.client.ReceiveCommand(LinkCommand::ToolName);
    QVERIFY(reply);
    // Tool name replies are 42 bytes, like Identify replies.
    VerifyFraming(*reply, LinkCommand::ToolName, 42);
    const ToolNameReply decoded = DecodeToolName(reply->Data());
    QCOMPARE(decoded.toolNumber, tool);
    QCOMPARE(decoded.toolName, expected);
}

void TestControllerSimulator::defaultToolTableNamesEveryToolWithinItsField() {
    const ToolNames names = DefaultToolNames();
    QSet<QByteArray> seen;
    // Tools count from 1, so index 0 is not checked.
    for (int n = 1; n <= MaxToolNumber; ++n) {
        const QByteArray& name = names[std::size_t(n)];
        // Every name is present and fits the 33-byte field.
        QVERIFY2(!name.isEmpty() && name.size() <= 33, name.constData());
        // Each name begins with "T", its number and a space.
        QVERIFY2(name.startsWith("T" + QByteArray::number(n) + ' '), name.constData());
        seen.insert(name);
    }
    // As many distinct names as tools, so no two tools share a name.
    QCOMPARE(seen.size(), MaxToolNumber);
}

void TestControllerSimulator::malformedDatagramsAreDroppedUnanswered_data() {
    QTest::addColumn<QByteArray>("datagram");

    // Builds a request and returns exactly the bytes FinishRequest says it spans.
    auto valid = [](auto build) {
        RequestBuffer buffer{};
        const int length = FinishRequest(buffer, build(buffer));
        return QByteArray(reinterpret_cast<const char*>(buffer.data()), length);
    };
    // Recomputes the CRC over the whole datagram, so only the flaw put in by hand remains.
    auto withCrc = [](QByteArray d) {
        StoreCrc(reinterpret_cast<std::uint8_t*>(d.data()), static_cast<int>(d.size()));
        return d;
    };
    // A correct Status request, which each case below spoils in one way.
    const QByteArray status = valid([](RequestBuffer& b) { return BuildStatus(b); });

    QByteArray flipped = status;
    // Rows that keep the old CRC fail its check; rows passed through withCrc have a correct CRC
    // and must fail a later check.
    flipped[0] = static_cast<char>(flipped[0] ^ 0x01);
    QByteArray swapped = status;
    std::swap(swapped[0], swapped[1]);
    QByteArray damaged = status;
    // The byte lies under the CRC, so the stored CRC no longer matches.
    damaged[7] = 1;
    QByteArray header = status;
    // Header bytes 2 and 3 must read 3 and 0.
    header[2] = 4;
    QByteArray unknown = status;
    // No command 7 is known.
    unknown[4] = 7;
    QByteArray oversizedChunk = valid([](RequestBuffer& b) {
        const std::uint8_t data[4] = {1, 2, 3, 4};
        return BuildFileData(b, 0, data, 4);
    });
    // The chunk's length field at offset 9 now claims 1423 bytes, one over ChunkSize, while only
    // four bytes follow.
    WriteInt32(reinterpret_cast<std::uint8_t*>(oversizedChunk.data()), 9, LinkPacket::ChunkSize + 1);

    QTest::newRow("CRC bit flipped") << flipped;
    QTest::newRow("CRC bytes swapped") << swapped;
    QTest::newRow("payload damaged after the CRC") << damaged;
    QTest::newRow("single byte") << QByteArray(1, '\0');
    QTest::newRow("header not 3 0") << withCrc(header);
    // 9 bytes: 9 minus 2 is 7, not a multiple of 4.
    QTest::newRow("length not 2 plus a multiple of 4") << withCrc(status.left(9));
    QTest::newRow("unknown command") << withCrc(unknown);
    QTest::newRow("chunk announcing 1423 bytes") << withCrc(oversizedChunk);
}

void TestControllerSimulator::malformedDatagramsAreDroppedUnanswered() {
    QFETCH(QByteArray, datagram);
    Rig rig;
    QVERIFY(StartRig(rig, {}, loopback::ControllerSimulator.At(4)));
    QVERIFY(Identify(rig));

    rig.client.SendRaw(reinterpret_cast<const std::uint8_t*>(datagram.constData()),
                       static_cast<int>(datagram.size()));
    // Nothing comes back, not even an error reply.
    QVERIFY(!rig.client.Receive(SilenceWaitMs));
    // Dropped datagrams are not counted as requests.
    QCOMPARE(rig.sim->RequestCount(LinkCommand::Status), 0);
    QCOMPARE(rig.sim->RequestCount(LinkCommand::FileData), 0);
    // The simulator goes on answering.
    QVERIFY(AskStatus(rig));
}

void TestControllerSimulator::repliesGoToThePortOfTheLatestIdentify() {
    const std::string address = loopback::ControllerSimulator.At(5);
    Rig rig;
    QVERIFY(StartRig(rig, {}, address));
    SimTestClient other;
    QVERIFY(other.Open(address));
    other.Aim(rig.sim->Port());

    // Before any Identify nothing is answered, though the request is counted.
    rig.client.Send([](RequestBuffer& b) { return BuildStatus(b); });
    // No reply port is known yet, so the request is counted but not answered.
    QVERIFY(!rig.client.Receive(SilenceWaitMs));
    QCOMPARE(rig.sim->RequestCount(LinkCommand::Status), 1);
    // 0 means no port has been announced.
    QCOMPARE(rig.sim->AnnouncedPort(), 0);

    // The client announces the other socket's port: every reply goes there, whoever sent the request.
    rig.client.Send([&](RequestBuffer& b) { return BuildIdentify(b, other.Port()); });
    // The Identify reply itself already goes to the announced port.
    QVERIFY(other.ReceiveCommand(LinkCommand::Identify));
    rig.client.Send([](RequestBuffer& b) { return BuildStatus(b); });
    QVERIFY(other.ReceiveCommand(LinkCommand::Status));
    // The sender's own socket gets nothing.
    QVERIFY(!rig.client.Receive(SilenceWaitMs));
    QCOMPARE(rig.sim->AnnouncedPort(), other.Port());

    // A later Identify moves the replies back.
    QVERIFY(Identify(rig));
    QVERIFY(AskStatus(rig));
    // The other socket no longer gets replies.
    QVERIFY(!other.Receive(SilenceWaitMs));
}

void TestControllerSimulator::fileArrivesByteIdenticalThroughLockStepSending_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<double>("requestLoss");
    QTest::addColumn<double>("replyLoss");
    QTest::addColumn<bool>("duplicates");
    QTest::addColumn<int>("delayMs");

    QTest::newRow("empty file") << 0 << 0.0 << 0.0 << false << 0;
    QTest::newRow("one full chunk") << 1422 << 0.0 << 0.0 << false << 0;
    // 1422 plus 1 gives a second chunk of one byte.
    QTest::newRow("full chunk and one byte") << 1423 << 0.0 << 0.0 << false << 0;
    QTest::newRow("plain") << 300 * 1024 + 77 << 0.0 << 0.0 << false << 0;
    QTest::newRow("20 % of requests and replies lost") << 60000 << 0.2 << 0.2 << false << 0;
    QTest::newRow("duplicated replies") << 60000 << 0.0 << 0.0 << true << 0;
    QTest::newRow("loss and duplicates together") << 40000 << 0.2 << 0.2 << true << 0;
    // 150 ms is longer than the 100 ms resend, so chunks go out again and late replies arrive for
    // chunks already held.
    QTest::newRow("replies later than the resend time") << 15000 << 0.0 << 0.0 << false << 150;
}

void TestControllerSimulator::fileArrivesByteIdenticalThroughLockStepSending() {
    QFETCH(int, size);
    QFETCH(double, requestLoss);
    QFETCH(double, replyLoss);
    QFETCH(bool, duplicates);
    QFETCH(int, delayMs);

    QTemporaryDir usb;
    QVERIFY(usb.isValid());
    SimulatorOptions options;
    options.usbFolder = usb.path();
    options.requestLoss = requestLoss;
    options.replyLoss = replyLoss;
    options.duplicateReplies = duplicates;
    options.replyDelayMs = delayMs;
    // A fixed seed makes the loss pattern the same on each run.
    options.seed = 20240307;
    Rig rig;
    QVERIFY(StartRig(rig, options, loopback::ControllerSimulator.At(6)));
    std::optional<Reply> identity;
    // With loss the Identify or its reply may vanish, so it is tried up to 50 times, 300 ms each.
    for (int i = 0; i < 50 && !identity; ++i) {
        rig.client.Send([&](RequestBuffer& b) { return BuildIdentify(b, rig.client.Port()); });
        identity = rig.client.ReceiveCommand(LinkCommand::Identify, 300);
    }
    QVERIFY(identity);

    // The size doubles as the seed: each row gets its own data, the same on every run.
    const QByteArray data = RandomBytes(size, static_cast<quint32>(size));
    // "\\" names the root of the USB folder.
    const LockStepOutcome out = SendLockStep(rig.client, data, "\\", "PART 7.nc");
    // 0 means the simulator is ready for the chunks.
    QCOMPARE(out.startResult, 0);
    QVERIFY(out.complete);
    const QString path = QDir(usb.path()).filePath(QStringLiteral("PART 7.nc"));
    // Polled until the simulator counts the completed file, for up to ReplyWaitMs.
    QTRY_COMPARE_WITH_TIMEOUT(rig.sim->CompletedFileCount(), 1, ReplyWaitMs);
    QCOMPARE(rig.sim->LastCompletedFile(), path);
    // Byte for byte, despite loss, duplicates or delay.
    QVERIFY(ReadFile(path) == data);
    // With loss switched on, more datagrams were sent than there are chunks.
    if (requestLoss > 0 || replyLoss > 0)
        QVERIFY(out.sendings > ChunkCount(size)); // the loss was real
}

void TestControllerSimulator::fileStartIsPlacedOrRefused_data() {
    QTest::addColumn<bool>("usbDrive");
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("expectedResult"); // -1: refused with a value other than 0 and 233
    QTest::addColumn<QString>("placedAt");   // relative to the USB folder

    // 233 answers a FileStart when there is no USB drive.
    QTest::newRow("no USB drive") << false << QByteArray("\\") << QByteArray("a.nc") << 233 << QString();
    QTest::newRow("backslash is the root")
        << true << QByteArray("\\") << QByteArray("a.nc") << 0 << QStringLiteral("a.nc");
    QTest::newRow("empty folder is the root")
        << true << QByteArray() << QByteArray("b.nc") << 0 << QStringLiteral("b.nc");
    QTest::newRow("mapped folder") << true << QByteArray("Jobs") << QByteArray("c.nc") << 0
                                   << QStringLiteral("Jobs/c.nc");
    // ".." would lead out of the USB folder.
    QTest::newRow("folder leading out") << true << QByteArray("..") << QByteArray("d.nc") << -1 << QString();
    QTest::newRow("absolute folder") << true << QByteArray("/tmp") << QByteArray("e.nc") << -1 << QString();
    // A name holding a separator is refused as well.
    QTest::newRow("file name with a separator")
        << true << QByteArray("\\") << QByteArray("../f.nc") << -1 << QString();
}

void TestControllerSimulator::fileStartIsPlacedOrRefused() {
    QFETCH(bool, usbDrive);
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, name);
    QFETCH(int, expectedResult);
    QFETCH(QString, placedAt);

    QTemporaryDir box; // the USB folder is a sub-folder, so nothing may appear beside it
    QVERIFY(box.isValid());
    const QString usbFolder = QDir(box.path()).filePath(QStringLiteral("usb"));
    SimulatorOptions options;
    // An empty folder option means no USB drive.
    options.usbFolder = usbDrive ? usbFolder : QString();
    Rig rig;
    QVERIFY(StartRig(rig, options, loopback::ControllerSimulator.At(7)));
    QVERIFY(Identify(rig));

    const QByteArray data = RandomBytes(3000, 38);
    // Ten seconds to give up; refused sends stop at FileStart anyway.
    const LockStepOutcome out = SendLockStep(rig.client, data, folder, name, 10000);
    if (expectedResult >= 0) {
        QCOMPARE(out.startResult, expectedResult);
    } else {
        // A refusal must have been answered, with neither ready nor no-drive.
        QVERIFY(out.startResult != -1);
        QVERIFY(out.startResult != LinkPacket::FileStartReady);
        QVERIFY(out.startResult != LinkPacket::FileStartNoUsbDrive);
    }
    if (!placedAt.isEmpty()) {
        QVERIFY(out.complete);
        // The file lands at the given place under the USB folder, byte for byte.
        QVERIFY(ReadFile(QDir(usbFolder).filePath(placedAt)) == data);
    } else {
        // A refused file is not counted as completed and leaves no file directly in the box or the
        // USB folder.
        QCOMPARE(rig.sim->CompletedFileCount(), 0);
        QCOMPARE(FilesUnder(box.path()), 0);
        if (usbDrive)
            QCOMPARE(FilesUnder(usbFolder), 0);
    }
}

void TestControllerSimulator::writeFailureAndCancelAreAnsweredAtTheirChunk_data() {
    QTest::addColumn<int>("writeFailAt");
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<QByteArray>("expected"); // reply bytes 5-9 at the faulty chunk

    // Status 1 followed by four zero bytes.
    QTest::newRow("write failure at chunk 2") << 2 << -1 << QByteArray("\x01\0\0\0\0", 5);
    // Status 2 followed by "USER".
    QTest::newRow("cancel at chunk 1") << -1 << 1 << QByteArray("\x02USER");
    QTest::newRow("cancel at the first chunk") << -1 << 0 << QByteArray("\x02USER");
}

void TestControllerSimulator::writeFailureAndCancelAreAnsweredAtTheirChunk() {
    QFETCH(int, writeFailAt);
    QFETCH(int, cancelAt);
    QFETCH(QByteArray, expected);

    QTemporaryDir usb;
    QVERIFY(usb.isValid());
    SimulatorOptions options;
    options.usbFolder = usb.path();
    // The fault not under test is given as -1.
    options.writeFailAtChunk = writeFailAt;
    options.cancelAtChunk = cancelAt;
    Rig rig;
    QVERIFY(StartRig(rig, options, loopback::ControllerSimulator.At(8)));
    QVERIFY(Identify(rig));

    // Five full chunks, so every fault falls inside the file.
    const QByteArray data = RandomBytes(5 * LinkPacket::ChunkSize, 39);
    const LockStepOutcome out = SendLockStep(rig.client, data, "\\", "fault.nc", 10000);
    QCOMPARE(out.startResult, 0);
    // The send stopped at the fault.
    QVERIFY(!out.complete);
    QCOMPARE(out.faultReply, expected);

    // Sent again, the faulty chunk gets the same answer; the partial file is gone.
    const int faultAt = std::max(writeFailAt, cancelAt);
    const auto* bytes =
        reinterpret_cast<const std::uint8_t*>(data.constData()) + faultAt * LinkPacket::ChunkSize;
    rig.client.Send(
        [&](RequestBuffer& b) { return BuildFileData(b, faultAt, bytes, LinkPacket::ChunkSize); });
    const std::optional<Reply> again = rig.client.ReceiveCommand(LinkCommand::FileData);
    QVERIFY(again);
    // FileData replies are 10 bytes.
    VerifyFraming(*again, LinkCommand::FileData, 10);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(again->Data() + 5), 5), expected);
    // The partial file was removed.
    QCOMPARE(FilesUnder(usb.path()), 0);
    QCOMPARE(rig.sim->CompletedFileCount(), 0);
}

void TestControllerSimulator::fallsSilentAfterTheGivenNumberOfRequests() {
    SimulatorOptions options;
    // After three requests the simulator stops answering.
    options.silenceAfterRequests = 3;
    Rig rig;
    QVERIFY(StartRig(rig, options, loopback::ControllerSimulator.At(9)));
    QVERIFY(Identify(rig));  // 1
    QVERIFY(AskStatus(rig)); // 2
    QVERIFY(AskStatus(rig)); // 3
    // The fourth request goes unanswered.
    QVERIFY(!AskStatus(rig, SilenceWaitMs));
    rig.client.Send([&](RequestBuffer& b) { return BuildIdentify(b, rig.client.Port()); });
    QVERIFY(!rig.client.Receive(SilenceWaitMs));
    // Requests after the silence began are still counted: three Status, two Identify.
    QCOMPARE(rig.sim->RequestCount(LinkCommand::Status), 3);
    QCOMPARE(rig.sim->RequestCount(LinkCommand::Identify), 2);
}

void TestControllerSimulator::setSilentStopsAndResumesTheReplies() {
    Rig rig;
    QVERIFY(StartRig(rig, {}, loopback::ControllerSimulator.At(10)));
    QVERIFY(Identify(rig));
    rig.sim->SetSilent(true);
    QVERIFY(!AskStatus(rig, SilenceWaitMs));
    rig.sim->SetSilent(false);
    QVERIFY(AskStatus(rig));
    // The unanswered request counts too.
    QCOMPARE(rig.sim->RequestCount(LinkCommand::Status), 2);
}

void TestControllerSimulator::recurringWindowHoldsItsStretchesOnly_data() {
    QTest::addColumn<double>("period");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("at"); // seconds after the start
    QTest::addColumn<bool>("inside");

    // Windows are [k × period, k × period + length) for k of 1 or more, so none lies in the first
    // period.
    QTest::newRow("at the start") << 10.0 << 3.0 << 0.0 << false;
    QTest::newRow("the first period has no window") << 10.0 << 3.0 << 2.0 << false;
    QTest::newRow("just before the first window") << 10.0 << 3.0 << 9.999 << false;
    QTest::newRow("first window opens") << 10.0 << 3.0 << 10.0 << true;
    QTest::newRow("inside the first window") << 10.0 << 3.0 << 12.999 << true;
    // The end is open: 13.0 lies outside.
    QTest::newRow("first window has closed") << 10.0 << 3.0 << 13.0 << false;
    QTest::newRow("between two windows") << 10.0 << 3.0 << 19.9 << false;
    QTest::newRow("second window") << 10.0 << 3.0 << 20.5 << true;
    // 3600.5 lies in [3600, 3603).
    QTest::newRow("after an hour of windows") << 10.0 << 3.0 << 3600.5 << true;
    QTest::newRow("an hour later, between windows") << 10.0 << 3.0 << 3605.0 << false;
    // 1.7 lies in [1.6, 2.0).
    QTest::newRow("fractions of a second") << 0.8 << 0.4 << 1.7 << true;
    // 2.0 is the open end of that window.
    QTest::newRow("fractions, window closed") << 0.8 << 0.4 << 2.0 << false;
    // A window as long as the period never holds.
    QTest::newRow("length as long as the period: never") << 10.0 << 10.0 << 15.0 << false;
    QTest::newRow("no period: never") << 0.0 << 3.0 << 1.0 << false;
    QTest::newRow("no length: never") << 10.0 << 0.0 << 10.0 << false;
}

void TestControllerSimulator::recurringWindowHoldsItsStretchesOnly() {
    QFETCH(double, period);
    QFETCH(double, length);
    QFETCH(double, at);
    QFETCH(bool, inside);
    const RecurringWindow window(period, length);
    // Seconds are converted to the window's own duration type before the check.
    const auto sinceStart =
        std::chrono::duration_cast<RecurringWindow::Duration>(std::chrono::duration<double>(at));
    QCOMPARE(window.Contains(sinceStart), inside);
}

void TestControllerSimulator::recurringSilencesEndAndComeBack() {
    SimulatorOptions options;
    // Built directly instead of through StartRig, so onEvent is set before Start.
    options.address = loopback::ControllerSimulator.At(19);
    options.port = 0;
    options.silenceEverySeconds = 0.8;
    options.silenceForSeconds = 0.4;
    QMutex lock;
    QStringList events; // outlives the simulator that writes it
    ControllerSimulator sim(options);
    // The callback appends under the same lock the test takes before reading events.
    sim.onEvent = [&](const QString& line) {
        QMutexLocker locker(&lock);
        events << line;
    };
    QVERIFY(sim.Start());
    SimTestClient client;
    QVERIFY(client.Open(options.address));
    client.Aim(sim.Port());

    // Asked every pass: answers, then a silence, then answers again. The time of each is not
    // looked at; a silence that never comes or never ends is what fails.
    int asked = 0;
    int answeredBefore = 0;
    int unanswered = 0;
    int answeredAfter = 0;
    QElapsedTimer clock;
    clock.start();
    // Stops after three answers that follow a silence, or after 20 s.
    while (answeredAfter < 3 && clock.elapsed() < 20000) {
        client.Send([&](RequestBuffer& b) { return BuildIdentify(b, client.Port()); });
        ++asked;
        // 150 ms per ask, well under the 0.4 s silence.
        const bool answered = client.ReceiveCommand(LinkCommand::Identify, 150).has_value();
        // Answers before any miss count as before; misses count only after an answer; answers
        // after a miss count as after.
        if (answered && unanswered == 0)
            ++answeredBefore;
        else if (!answered && answeredBefore > 0)
            ++unanswered;
        else if (answered)
            ++answeredAfter;
    }
    QVERIFY(answeredBefore > 0);
    QVERIFY(unanswered > 0);
    QCOMPARE(answeredAfter, 3);
    // Requests in the silence are received and counted, only not answered.
    QCOMPARE(sim.RequestCount(LinkCommand::Identify), asked);

    QMutexLocker locker(&lock);
    // Joined with '|' so that one contains() searches every line.
    const QString log = events.join(QLatin1Char('|'));
    // Logged at start with the configured times.
    QVERIFY2(log.contains(QStringLiteral("silent for 0.4 s every 0.8 s")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("silent for 0.4 s: requests are not answered")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("answering again")), qPrintable(log));
}

void TestControllerSimulator::recurringAlarmIsRaisedAndCleared() {
    SimulatorOptions options;
    options.address = loopback::ControllerSimulator.At(19);
    options.port = 0;
    options.alarmCode = 12;
    options.alarmEverySeconds = 0.6;
    options.alarmForSeconds = 0.3;
    ControllerSimulator sim(options);
    // No alarm before the first period has passed.
    QCOMPARE(sim.Status().alarmCode, LinkPacket::NoAlarm);
    QVERIFY(sim.Start());

    // The alarm comes and clears again, more than once. Only the changes are kept, so a look that
    // comes late misses a whole alarm at worst, which leaves the order as it is.
    QList<std::uint8_t> seen{LinkPacket::NoAlarm};
    QElapsedTimer clock;
    clock.start();
    // Five states cover two full alarms.
    while (seen.size() < 5 && clock.elapsed() < 20000) {
        const std::uint8_t code = sim.Status().alarmCode;
        if (code != seen.last())
            seen << code;
        // 10 ms between looks, well under the 0.3 s alarm.
        QTest::qWait(10);
    }
    const QList<std::uint8_t> expected{LinkPacket::NoAlarm, 12, LinkPacket::NoAlarm, 12, LinkPacket::NoAlarm};
    QCOMPARE(seen, expected);
}

void TestControllerSimulator::lostRequestsAreNeitherCountedNorAnswered() {
    SimulatorOptions options;
    // Every request is lost.
    options.requestLoss = 1.0;
    Rig rig;
    QVERIFY(StartRig(rig, options, loopback::ControllerSimulator.At(11)));
    rig.client.Send([&](RequestBuffer& b) { return BuildIdentify(b, rig.client.Port()); });
    QVERIFY(!rig.client.Receive(SilenceWaitMs));
    // A lost request is neither counted nor allowed to set the reply port.
    QCOMPARE(rig.sim->RequestCount(LinkCommand::Identify), 0);
    QCOMPARE(rig.sim->AnnouncedPort(), 0);
}

void TestControllerSimulator::lostRepliesAreCountedButNeverArrive() {
    SimulatorOptions options;
    // Every reply is lost.
    options.replyLoss = 1.0;
    Rig rig;
    QVERIFY(StartRig(rig, options, loopback::ControllerSimulator.At(12)));
    rig.client.Send([&](RequestBuffer& b) { return BuildIdentify(b, rig.client.Port()); });
    QVERIFY(!rig.client.Receive(SilenceWaitMs));
    QVERIFY(!AskStatus(rig, SilenceWaitMs));
    QCOMPARE(rig.sim->RequestCount(LinkCommand::Identify), 1);
    QCOMPARE(rig.sim->RequestCount(LinkCommand::Status), 1);
    // Identify still set the reply port, though its reply was lost.
    QCOMPARE(rig.sim->AnnouncedPort(), rig.client.Port());
}

void TestControllerSimulator::duplicatedRepliesArriveTwice() {
    SimulatorOptions options;
    options.duplicateReplies = true;
    Rig rig;
    QVERIFY(StartRig(rig, options, loopback::ControllerSimulator.At(13)));
    QVERIFY(Identify(rig));
    // The duplicate of the Identify reply.
    QVERIFY(rig.client.ReceiveCommand(LinkCommand::Identify));
    const std::optional<Reply> first = AskStatus(rig);
    // The second copy of the Status reply.
    const std::optional<Reply> second = rig.client.Receive();
    QVERIFY(first && second);
    QCOMPARE(second->length, first->length);
    QVERIFY(std::equal(first->packet.begin(), first->packet.begin() + first->length, second->packet.begin()));
    // No third copy follows.
    QVERIFY(!rig.client.Receive(SilenceWaitMs));
}

void TestControllerSimulator::delayedRepliesLeaveNoSoonerThanTheDelay() {
    SimulatorOptions options;
    options.replyDelayMs = 400;
    Rig rig;
    QVERIFY(StartRig(rig, options, loopback::ControllerSimulator.At(14)));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(Identify(rig));
    // At least the 400 ms delay, less 10 ms of slack.
    QVERIFY(clock.elapsed() >= 390);
    // Requests keep arriving while replies wait: both come back, in order.
    rig.client.Send([](RequestBuffer& b) { return BuildStatus(b); });
    rig.client.Send([](RequestBuffer& b) { return BuildToolName(b, 5); });
    // Both replies arrive, in request order.
    const std::optional<Reply> status = rig.client.Receive();
    const std::optional<Reply> tool = rig.client.Receive();
    QVERIFY(status && tool);
    QCOMPARE(status->Command(), static_cast<std::uint8_t>(LinkCommand::Status));
    QCOMPARE(tool->Command(), static_cast<std::uint8_t>(LinkCommand::ToolName));
}

void TestControllerSimulator::lateToolRepliesLeaveJustBeforeTheReplyToTheRepeat() {
    SimulatorOptions options;
    // Every second ToolName request has its reply held back.
    options.lateToolReplyEvery = 2;
    options.toolNames[1] = "One";
    options.toolNames[2] = "Two";
    Rig rig;
    QVERIFY(StartRig(rig, options, "127.0.0.161"));
    QVERIFY(Identify(rig));
    const auto ask = [&](int tool) {
        rig.client.Send([tool](RequestBuffer& b) { return BuildToolName(b, tool); });
    };
    const auto toolOf = [](const std::optional<Reply>& r) {
        return r ? DecodeToolName(r->Data()).toolNumber : -1;
    };

    ask(1); // not a multiple of 2: answered at once
    QCOMPARE(toolOf(rig.client.ReceiveCommand(LinkCommand::ToolName)), 1);
    ask(2);
    // The second ToolName request: its reply is held.
    QVERIFY(!rig.client.Receive(SilenceWaitMs));
    ask(2); // the repeat: the late reply, then the reply to the repeat
    // The held reply leaves first.
    QCOMPARE(toolOf(rig.client.ReceiveCommand(LinkCommand::ToolName)), 2);
    const std::optional<Reply> second = rig.client.ReceiveCommand(LinkCommand::ToolName);
    QCOMPARE(toolOf(second), 2);
    // The reply to the repeat carries the configured name.
    QCOMPARE(DecodeToolName(second->Data()).toolName, QByteArray("Two"));
    ask(2); // a new round: held again
    QVERIFY(!rig.client.Receive(SilenceWaitMs));
    // Four ToolName requests, the held ones included.
    QCOMPARE(rig.sim->RequestCount(LinkCommand::ToolName), 4);
}

void TestControllerSimulator::heldRepliesLeaveInOrderOnRelease() {
    Rig rig;
    QVERIFY(StartRig(rig, SimulatorOptions{}, "127.0.0.162"));
    // Holds every SetClock reply.
    rig.sim->HoldReplies(LinkCommand::SetClock);
    // Holds ToolName replies for tool 5 only.
    rig.sim->HoldReplies(LinkCommand::ToolName, 5);
    QVERIFY(Identify(rig)); // other commands are answered as usual
    const ClockReading clock{};
    rig.client.Send([&](RequestBuffer& b) { return BuildSetClock(b, clock); });
    rig.client.Send([](RequestBuffer& b) { return BuildToolName(b, 5); });
    rig.client.Send([](RequestBuffer& b) { return BuildToolName(b, 4); });
    // Tool 4 passes; the SetClock and tool-5 replies wait.
    const std::optional<Reply> four = rig.client.Receive();
    QVERIFY(four);
    QCOMPARE(DecodeToolName(four->Data()).toolNumber, 4);
    QVERIFY(!rig.client.Receive(SilenceWaitMs));
    QCOMPARE(rig.sim->HeldReplyCount(), 2);

    // Released even while silent: they were on their way already.
    rig.sim->SetSilent(true);
    // Returns how many left, and they leave in the order they were held.
    QCOMPARE(rig.sim->ReleaseHeldReplies(), 2);
    const std::optional<Reply> first = rig.client.Receive();
    const std::optional<Reply> second = rig.client.Receive();
    QVERIFY(first && second);
    QCOMPARE(first->Command(), std::uint8_t(LinkCommand::SetClock));
    QCOMPARE(second->Command(), std::uint8_t(LinkCommand::ToolName));
    QCOMPARE(DecodeToolName(second->Data()).toolNumber, 5);
    // None remain held.
    QCOMPARE(rig.sim->HeldReplyCount(), 0);

    // The holds have ended.
    rig.sim->SetSilent(false);
    // SetClock is answered again at once.
    rig.client.Send([&](RequestBuffer& b) { return BuildSetClock(b, clock); });
    QVERIFY(rig.client.ReceiveCommand(LinkCommand::SetClock));
}

void TestControllerSimulator::lossPatternRepeatsWithTheSameSeed() {
    // Runs a fresh simulator with the given seed and returns one character per Status ask: '1'
    // answered, '0' not.
    auto pattern = [](std::uint32_t seed) {
        SimulatorOptions options;
        options.requestLoss = 0.5;
        options.seed = seed;
        Rig rig;
        // An empty pattern fails the size check below.
        if (!StartRig(rig, options, loopback::ControllerSimulator.At(15)))
            return QByteArray();
        std::optional<Reply> identity;
        // Up to 40 tries to get an Identify through while half the requests are lost.
        for (int i = 0; i < 40 && !identity; ++i) {
            rig.client.Send([&](RequestBuffer& b) { return BuildIdentify(b, rig.client.Port()); });
            identity = rig.client.ReceiveCommand(LinkCommand::Identify, 200);
        }
        QByteArray answered;
        for (int i = 0; i < 30; ++i)
            answered += AskStatus(rig, 150) ? '1' : '0';
        return answered;
    };
    const QByteArray first = pattern(99);
    QCOMPARE(first.size(), 30);
    // The same seed gives the same pattern.
    QCOMPARE(pattern(99), first);
    // At least five of each, so the pattern shows real loss and real answers.
    QVERIFY2(first.count('1') >= 5 && first.count('0') >= 5, first.constData());
}

void TestControllerSimulator::jobModeRunsAJobAndCountsIt() {
    SimulatorOptions options;
    options.runJob = true;
    // A 2-second job, then a 60-second pause, so only one job runs within the test.
    options.jobSeconds = 2;
    options.jobPauseSeconds = 60;
    Rig rig;
    QVERIFY(StartRig(rig, options, loopback::ControllerSimulator.At(16)));
    QVERIFY(Identify(rig));

    bool sawMachining = false;
    bool sawProgressBetween = false;
    std::optional<StatusReply> finished;
    QElapsedTimer clock;
    clock.start();
    // Polls every 50 ms until the first Status after machining, or 20 s.
    while (!finished && clock.elapsed() < 20000) {
        const std::optional<Reply> reply = AskStatus(rig);
        QVERIFY(reply);
        const StatusReply status = DecodeStatus(reply->Data());
        QVERIFY(status.jobProgress >= 0 && status.jobProgress <= 100);
        if (status.machineState == LinkPacket::MachineStateMachining) {
            sawMachining = true;
            // The count rises only when the job ends.
            QCOMPARE(status.jobCount, 0);
            QVERIFY(!status.controllerFileName.isEmpty());
            // Some poll must catch the progress strictly between 0 and 100.
            sawProgressBetween = sawProgressBetween || (status.jobProgress > 0 && status.jobProgress < 100);
        } else if (sawMachining) {
            finished = status;
        }
        QTest::qWait(50);
    }
    QVERIFY(sawMachining);
    QVERIFY(sawProgressBetween);
    QVERIFY(finished);
    // Finished: one job, full progress, 2 seconds of job time.
    QCOMPARE(finished->jobCount, 1);
    QCOMPARE(finished->jobProgress, 100);
    QCOMPARE(finished->jobTimeSeconds, 2);
    QCOMPARE(rig.sim->JobCount(), 1);
}

void TestControllerSimulator::startRefusesAddressesOutsideLoopback_data() {
    QTest::addColumn<QString>("address");
    // An address outside loopback.
    QTest::newRow("controller access point") << QStringLiteral("192.168.4.1");
    // The wildcard address.
    QTest::newRow("every address") << QStringLiteral("0.0.0.0");
    // Names are refused; only a numeric address is accepted.
    QTest::newRow("name instead of an address") << QStringLiteral("localhost");
    QTest::newRow("one octet past loopback") << QStringLiteral("128.0.0.1");
}

void TestControllerSimulator::startRefusesAddressesOutsideLoopback() {
    QFETCH(QString, address);
    SimulatorOptions options;
    options.address = address.toStdString();
    ControllerSimulator sim(options);
    QString error;
    QVERIFY(!sim.Start(&error));
    // The error names the address and says "loopback".
    QVERIFY2(error.contains(address) && error.contains(QStringLiteral("loopback")), qPrintable(error));
    QVERIFY(!sim.IsRunning());
}

void TestControllerSimulator::startFailsReadablyWhenThePortIsTaken() {
    const std::string address = loopback::ControllerSimulator.At(17);
    UdpSocket holder;
    // "0" lets the system pick a free port, which the simulator then asks for.
    QVERIFY(holder.Bind(address, "0"));
    SimulatorOptions options;
    options.address = address;
    options.port = holder.LocalPort();
    ControllerSimulator sim(options);
    QString error;
    QVERIFY(!sim.Start(&error));
    // The error names the taken address and port as address:port.
    QVERIFY2(error.contains(QStringLiteral("%1:%2").arg(QString::fromStdString(address)).arg(holder.LocalPort())),
             qPrintable(error));
    QVERIFY(!sim.IsRunning());

    // Once the port is free the same simulator starts.
    holder.Close();
    // The same object starts once the port is freed.
    QVERIFY2(sim.Start(&error), qPrintable(error));
    QVERIFY(sim.IsRunning());
    // The configured port, not a newly chosen one.
    QCOMPARE(sim.Port(), options.port);
}

void TestControllerSimulator::stopsByItselfAfterTheGivenSeconds() {
    SimulatorOptions options;
    options.address = loopback::ControllerSimulator.At(18);
    options.port = 0;
    // Stops by itself after 0.3 s.
    options.stopAfterSeconds = 0.3;
    QMutex lock;
    QStringList events; // outlives the simulator that writes it
    ControllerSimulator sim(options);
    sim.onEvent = [&](const QString& line) {
        QMutexLocker locker(&lock);
        events << line;
    };
    QVERIFY(sim.Start());
    // Polled for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(!sim.IsRunning(), 10000);
    QMutexLocker locker(&lock);
    QVERIFY(!events.isEmpty());
    // The first event names the address.
    QVERIFY2(events.constFirst().contains(QString::fromStdString(options.address)),
             qPrintable(events.constFirst()));
    QVERIFY2(events.constLast().contains(QStringLiteral("stopped by itself")),
             qPrintable(events.constLast()));

    // The port is free again: a second simulator binds it.
    SimulatorOptions again = options;
    // Reuses the first simulator's port, showing it was released.
    again.port = sim.Port();
    again.stopAfterSeconds = 0;
    ControllerSimulator second(again);
    QString error;
    QVERIFY2(second.Start(&error), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestControllerSimulator)
#include "tst_controller_simulator.moc"
