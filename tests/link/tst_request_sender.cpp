// The send path: requests built in the shared buffer and sent through TxSocket under the send lock.
#include "link/RequestSender.h"
#include "support/LoopbackAddresses.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace korva;

namespace {

// This program's own loopback address (support/LoopbackAddresses.h).
const std::string ControllerAddress = test::loopback::RequestSender.At(0);

// Stands in for the controller: a UDP socket on the program's loopback address with a receive
// buffer of LinkPacket::LastPacketSize bytes.
struct FakeController {
    UdpSocket socket;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(LinkPacket::LastPacketSize);

    // Port "0" lets the system choose a free port; a positive LocalPort afterwards confirms there
    // is a real port for the sender to aim at.
    bool Bind() { return socket.Bind(ControllerAddress, "0") && socket.LocalPort() > 0; }
    int Port() const { return socket.LocalPort(); }
    // The next datagram, or an empty one after waiting timeoutMs.
    QByteArray Next(int timeoutMs = 5000) {
        // Receive gives a negative count on time-out or error, which Next turns into an empty
        // array, so callers test isEmpty to see that nothing arrived.
        const int got = socket.Receive(buffer.data(), int(buffer.size()), timeoutMs);
        if (got < 0)
            return {};
        // The clamp keeps the copy inside the buffer when Receive reports more bytes than fit, as
        // it does for oversize datagrams.
        return QByteArray(reinterpret_cast<const char*>(buffer.data()), std::min(got, int(buffer.size())));
    }
};

// Views a datagram's bytes as unsigned, the form that HasValidCrc and ReadInt32 take.
const std::uint8_t* Data(const QByteArray& d) {
    return reinterpret_cast<const std::uint8_t*>(d.constData());
}

} // namespace

class RequestSenderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sentDatagramIsTheCompletedRequest_data();
    void sentDatagramIsTheCompletedRequest();
    void nothingLeavesWithoutTxSocket();
    void reopenedTxSocketAimsAtNewDestination();
    void unusableLengthValueSendsNothing_data();
    void unusableLengthValueSendsNothing();
    void requestsFromSeveralThreadsNeverMix();
};

// Each row pairs a command with the exact datagram expected on the wire; the test maps 1 to
// BuildStatus and any other value to BuildResetJobCount.
void RequestSenderTest::sentDatagramIsTheCompletedRequest_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("Status") << 1 << QByteArray::fromHex("d58d0300010000000000");
    QTest::newRow("ResetJobCount") << 5 << QByteArray::fromHex("296403000500");
}

void RequestSenderTest::sentDatagramIsTheCompletedRequest() {
    QFETCH(int, command);
    QFETCH(QByteArray, datagram);
    FakeController controller;
    QVERIFY(controller.Bind());
    RequestSender sender;
    sender.OpenTxSocket(ControllerAddress, controller.Port());
    QVERIFY(sender.HasTxSocket());
    // Send runs the builder on the shared RequestBuffer and returns the bytes sent, which must
    // equal the expected datagram's length.
    const int sent =
        sender.Send([&](RequestBuffer& b) { return command == 1 ? BuildStatus(b) : BuildResetJobCount(b); });
    QCOMPARE(sent, int(datagram.size()));
    // Comparing hex with spaces makes a mismatch readable byte by byte in the failure message.
    QCOMPARE(controller.Next().toHex(' '), datagram.toHex(' '));
    // After Send returns, the shared buffer's first sent bytes must be that same completed
    // datagram.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sender.SnapshotBuffer().data()), sent), datagram);
}

void RequestSenderTest::nothingLeavesWithoutTxSocket() {
    FakeController controller;
    QVERIFY(controller.Bind());
    RequestSender sender;
    QVERIFY(!sender.HasTxSocket());
    // Without a TxSocket, Send returns 0.
    QCOMPARE(sender.Send([](RequestBuffer& b) { return BuildStatus(b); }), 0);

    sender.OpenTxSocket(ControllerAddress, controller.Port());
    // Closing must leave the sender just as if no socket had ever been opened.
    sender.CloseTxSocket();
    QVERIFY(!sender.HasTxSocket());
    QCOMPARE(sender.Send([](RequestBuffer& b) { return BuildStatus(b); }), 0);
    // Nothing arriving within 300 ms shows that neither Send put a datagram on the wire.
    QVERIFY(controller.Next(300).isEmpty());
}

void RequestSenderTest::reopenedTxSocketAimsAtNewDestination() {
    FakeController first;
    FakeController second;
    QVERIFY(first.Bind());
    QVERIFY(second.Bind());
    RequestSender sender;
    sender.OpenTxSocket(ControllerAddress, first.Port());
    // BuildToolName yields a 10-byte request with the tool number in byte 5, which the checks
    // below read back to tell which request reached which controller.
    QCOMPARE(sender.Send([](RequestBuffer& b) { return BuildToolName(b, 1); }), 10);
    // Opening again without closing re-aims the sender; the next request must reach only the
    // second controller.
    sender.OpenTxSocket(ControllerAddress, second.Port());
    QCOMPARE(sender.Send([](RequestBuffer& b) { return BuildToolName(b, 2); }), 10);
    QCOMPARE(int(first.Next().at(5)), 1);
    QCOMPARE(int(second.Next().at(5)), 2);
    // The first controller must not also receive the second request.
    QVERIFY(first.Next(300).isEmpty());
}

void RequestSenderTest::unusableLengthValueSendsNothing_data() {
    QTest::addColumn<int>("lengthValue");
    // Each value must make Send return 0 and send nothing: 0 for a refused build, a negative
    // value, and lengths past the buffer's end.
    QTest::newRow("refused build") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("beyond the buffer") << 1497;
    QTest::newRow("far beyond the buffer") << 100000;
}

void RequestSenderTest::unusableLengthValueSendsNothing() {
    QFETCH(int, lengthValue);
    FakeController controller;
    QVERIFY(controller.Bind());
    // On the heap, so that a CRC or send past the buffer's end is caught by AddressSanitizer.
    auto sender = std::make_unique<RequestSender>();
    sender->OpenTxSocket(ControllerAddress, controller.Port());
    // The snapshot lets the test confirm afterwards that a refused length changes nothing except
    // what the builder itself wrote.
    const RequestBuffer before = sender->SnapshotBuffer();
    QCOMPARE(sender->Send([&](RequestBuffer& b) {
        // The builder's own write must survive, and Send must add nothing of its own, such as a
        // CRC, when it refuses the length.
        b[4] = 99;
        return lengthValue;
    }),
             0);
    RequestBuffer expected = before;
    expected[4] = 99;
    QVERIFY(sender->SnapshotBuffer() == expected);
    QVERIFY(controller.Next(300).isEmpty());
}

// Four threads send different requests as fast as they can; every datagram that arrives must be one
// whole request with a valid CRC. Without the send lock the requests would mix in the shared buffer.
void RequestSenderTest::requestsFromSeveralThreadsNeverMix() {
    constexpr int Threads = 4;
    constexpr int PerThread = 500;
    // Senders pause once Window requests are unanswered, so the controller socket is not flooded
    // and losses are not mistaken for mixing.
    constexpr int Window = 16; // requests in flight, well inside the receive buffer
    FakeController controller;
    QVERIFY(controller.Bind());
    RequestSender sender;
    sender.OpenTxSocket(ControllerAddress, controller.Port());

    // Senders wait while issued minus received reaches Window; the receiving loop below raises
    // received.
    std::atomic<int> issued{0};
    std::atomic<int> received{0};
    std::atomic<bool> stop{false};
    std::atomic<int> failedSends{0};
    const auto sendAll = [&](int kind) {
        // Only kind 2 uses the chunk, so its bytes are all 0xA2, which the payload check below
        // expects.
        std::vector<std::uint8_t> chunk(LinkPacket::ChunkSize, static_cast<std::uint8_t>(0xA0 + kind));
        // stop ends the loops early once the receiving side has given up.
        for (int seq = 0; seq < PerThread && !stop; ++seq) {
            while (issued.load() - received.load() >= Window && !stop)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            issued.fetch_add(1);
            const int sent = sender.Send([&](RequestBuffer& b) {
                switch (kind) {
                case 0:
                    return BuildStatus(b);
                case 1:
                    return BuildIdentify(b, 11000 + seq);
                case 2:
                    // Odd sequences send a full ChunkSize chunk and even ones send 1 + seq bytes;
                    // for example, seq 4 sends 5 bytes.
                    return BuildFileData(b, seq, chunk.data(), seq % 2 ? LinkPacket::ChunkSize : 1 + seq);
                default:
                    // BuildFileStart returns a result whose lengthValue is the length that Send
                    // uses.
                    return BuildFileStart(b, seq, "jobs", "part-" + QByteArray::number(seq) + ".nc")
                        .lengthValue;
                }
            });
            // 0 means Send refused or failed to send the request.
            if (sent == 0)
                failedSends.fetch_add(1);
        }
    };
    std::vector<std::thread> threads;
    for (int kind = 0; kind < Threads; ++kind)
        threads.emplace_back(sendAll, kind);

    int whole = 0;
    QStringList faults;
    // The loop runs until every request is counted as whole or faulty; five seconds of silence
    // breaks out early, and the final counts then show the loss.
    while (whole + faults.size() < Threads * PerThread) {
        const QByteArray d = controller.Next();
        if (d.isEmpty())
            break;
        received.fetch_add(1);
        const auto* p = Data(d);
        const int size = int(d.size());
        // These checks apply to every request: a valid CRC, at least 6 bytes, size minus 2 a
        // multiple of 4 (10 bytes gives 8), and bytes 2 and 3 holding 3 and 0.
        bool ok = HasValidCrc(p, size) && size >= 6 && (size - 2) % 4 == 0 && p[2] == 3 && p[3] == 0;
        if (ok) {
            // Byte 4 picks the request kind, and each case checks the fields that the matching
            // builder in sendAll wrote.
            switch (p[4]) {
            case 1:
                ok = size == 10;
                break;
            case 2:
                // Identify carries 11000 + seq as a 32-bit value at offset 5, so it must lie in
                // [11000, 11000 + PerThread).
                ok = size == 10 && ReadInt32(p, 5) >= 11000 && ReadInt32(p, 5) < 11000 + PerThread;
                break;
            case 11: {
                // File data holds the sequence at offset 5, the count at 9 and the payload from
                // 13. For seq 4 the count is 5 and the size is DatagramLength(18).
                const int seq = ReadInt32(p, 5);
                const int count = ReadInt32(p, 9);
                ok = count == (seq % 2 ? LinkPacket::ChunkSize : 1 + seq) &&
                     size == DatagramLength(count + 13) && d.mid(13, count) == QByteArray(count, char(0xA2));
                break;
            }
            case 10: {
                // File start rebuilds the name from the sequence at offset 5 and expects byte 11
                // to hold 4, then "jobs" with a zero at 12–16, then the name from 17 with a zero
                // after it. For seq 7, "part-7.nc" is 9 bytes and the size is DatagramLength(28).
                const QByteArray file = "part-" + QByteArray::number(ReadInt32(p, 5)) + ".nc";
                ok = p[11] == 4 && d.mid(12, 5) == QByteArray("jobs\0", 5) &&
                     d.mid(17, file.size()) == file && p[17 + file.size()] == 0 &&
                     size == DatagramLength(int(file.size()) + 4 + 15);
                break;
            }
            default:
                ok = false;
            }
        }
        if (ok)
            ++whole;
        else
            faults << QString::fromLatin1(d.left(24).toHex(' '));
    }
    // Without stop, threads still waiting on the window after an early break would keep join from
    // returning.
    stop = true;
    for (auto& t : threads)
        t.join();
    QCOMPARE(failedSends.load(), 0);
    // Shows at most five faulty datagrams.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 5).join(QLatin1Char('\n'))));
    QCOMPARE(whole, Threads * PerThread);
}

QTEST_GUILESS_MAIN(RequestSenderTest)
#include "tst_request_sender.moc"
