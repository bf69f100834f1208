// The POSIX UDP socket on loopback: exclusive binding, receive time-out, sender address,
// oversize datagrams and sending from several threads at once.
#include "link/UdpSocket.h"
#include "support/LoopbackAddresses.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace korva;

namespace {

// This program's own loopback addresses (support/LoopbackAddresses.h).
const std::string ReceiverAddress = test::loopback::UdpSocket.At(0);
// A second loopback address for the sender, so the receiver can tell the sender's address apart
// from its own.
const std::string SenderAddressText = test::loopback::UdpSocket.At(1);

// Binds a socket on the receiver address at a port the system picks.
bool BindReceiver(UdpSocket& socket) {
    // Port "0" lets the system choose; a positive LocalPort confirms the bind produced a real
    // port.
    return socket.Bind(ReceiverAddress, "0") && socket.LocalPort() > 0;
}

// Content of datagram `seq` of sender `sender`: a header naming it, then bytes derived from both.
std::vector<std::uint8_t> MakeDatagram(int sender, int seq) {
    // Lengths run from 8 to 1437 bytes. For sender 3, seq 77 the sum is 2849 + 303 = 3152; 3152 %
    // 1430 = 292, so the length is 300.
    const int length = 8 + (seq * 37 + sender * 101) % 1430;
    std::vector<std::uint8_t> d(static_cast<size_t>(length));
    // Bytes 0–4 hold the sender, seq low and high, and length low and high, so the receiver can
    // tell who sent it and rebuild the expected content.
    d[0] = static_cast<std::uint8_t>(sender);
    d[1] = static_cast<std::uint8_t>(seq & 0xFF);
    d[2] = static_cast<std::uint8_t>(seq >> 8);
    d[3] = static_cast<std::uint8_t>(length & 0xFF);
    d[4] = static_cast<std::uint8_t>(length >> 8);
    for (int i = 5; i < length; ++i)
        d[size_t(i)] = static_cast<std::uint8_t>(sender * 59 + seq * 13 + i);
    return d;
}

} // namespace

class UdpSocketTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bindToPortHeldElsewhereFails_data();
    void bindToPortHeldElsewhereFails();
    void malformedAddressOrPortIsRefused_data();
    void malformedAddressOrPortIsRefused();
    void receiveTimesOutWithinBound();
    void receiveWithoutSocketFailsAtOnce();
    void receiveGivesDataAndSenderAddress();
    void oversizeDatagramIsReportedLargerThanCapacity_data();
    void oversizeDatagramIsReportedLargerThanCapacity();
    void sendNeedsDestination();
    void sendsFromSeveralThreadsArriveWhole_data();
    void sendsFromSeveralThreadsArriveWhole();
};

void UdpSocketTest::bindToPortHeldElsewhereFails_data() {
    QTest::addColumn<QString>("secondAddress");
    QTest::newRow("same address") << QString::fromStdString(ReceiverAddress);
    // The wildcard address also covers the receiver's address, so it must collide with the port
    // held there.
    QTest::newRow("all local addresses") << QStringLiteral("0.0.0.0");
}

void UdpSocketTest::bindToPortHeldElsewhereFails() {
    QFETCH(QString, secondAddress);
    UdpSocket first;
    QVERIFY(BindReceiver(first));
    // A successful bind leaves LastError at 0.
    QCOMPARE(first.LastError(), 0);
    const std::string port = std::to_string(first.LocalPort());

    UdpSocket second;
    // Binding the held port must fail and record a non-zero error.
    QVERIFY(!second.Bind(secondAddress.toStdString(), port));
    QVERIFY(second.LastError() != 0);

    // Once the holder lets go, the port binds.
    first.Close();
    // A fresh socket binds the same port once the first has been closed.
    UdpSocket third;
    QVERIFY(third.Bind(ReceiverAddress, port));
    QCOMPARE(third.LastError(), 0);
}

void UdpSocketTest::malformedAddressOrPortIsRefused_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    // The address rows are not four dotted numbers of at most 255, and "localhost" must be refused
    // as well; the port rows fall outside 0–65535, carry text or are empty.
    QTest::newRow("three parts") << "127.0.0"
                                 << "0";
    QTest::newRow("part above 255") << "127.0.0.256"
                                    << "0";
    QTest::newRow("host name") << "localhost"
                               << "0";
    QTest::newRow("empty address") << ""
                                   << "0";
    QTest::newRow("port above 65535") << QString::fromStdString(ReceiverAddress)
                                      << "65536";
    QTest::newRow("negative port") << QString::fromStdString(ReceiverAddress)
                                   << "-1";
    QTest::newRow("port with text") << QString::fromStdString(ReceiverAddress)
                                    << "11000x";
    QTest::newRow("empty port") << QString::fromStdString(ReceiverAddress)
                                << "";
}

void UdpSocketTest::malformedAddressOrPortIsRefused() {
    QFETCH(QString, address);
    QFETCH(QString, port);
    UdpSocket socket;
    // Bind and SetDestination must both refuse each row, and each refusal must leave a non-zero
    // LastError.
    QVERIFY(!socket.Bind(address.toStdString(), port.toStdString()));
    QVERIFY(socket.LastError() != 0);
    QVERIFY(!socket.SetDestination(address.toStdString(), port.toStdString()));
    QVERIFY(socket.LastError() != 0);
}

void UdpSocketTest::receiveTimesOutWithinBound() {
    UdpSocket socket;
    QVERIFY(BindReceiver(socket));
    std::uint8_t buffer[64];
    QElapsedTimer timer;
    timer.start();
    // With no datagram, Receive returns -1 once its 300 ms time-out has passed.
    QCOMPARE(socket.Receive(buffer, sizeof buffer, 300), -1);
    const qint64 elapsed = timer.elapsed();
    QVERIFY(socket.LastError() != 0);
    // The lower bound allows for timer slack; the upper bound catches a wait far beyond the 300 ms
    // asked for.
    QVERIFY2(elapsed >= 250 && elapsed < 5000, qPrintable(QString::number(elapsed)));
}

void UdpSocketTest::receiveWithoutSocketFailsAtOnce() {
    UdpSocket socket;
    std::uint8_t buffer[64];
    QElapsedTimer timer;
    timer.start();
    // Without a bound socket, Receive returns -1 at once rather than waiting out the 3 s.
    QCOMPARE(socket.Receive(buffer, sizeof buffer, 3000), -1);
    QVERIFY(socket.LastError() != 0);
    QVERIFY(timer.elapsed() < 2000);
}

void UdpSocketTest::receiveGivesDataAndSenderAddress() {
    UdpSocket receiver;
    QVERIFY(BindReceiver(receiver));
    UdpSocket sender;
    // Binding the sender fixes the source address that the receiver must report.
    QVERIFY(sender.Bind(SenderAddressText, "0"));
    QVERIFY(sender.SetDestination(ReceiverAddress, std::to_string(receiver.LocalPort())));
    const std::vector<std::uint8_t> sent = MakeDatagram(3, 77);
    QCOMPARE(sender.Send(sent.data(), int(sent.size())), int(sent.size()));
    QCOMPARE(sender.LastError(), 0);

    std::vector<std::uint8_t> buffer(1502);
    const int got = receiver.Receive(buffer.data(), int(buffer.size()), 5000);
    QCOMPARE(got, int(sent.size()));
    QCOMPARE(receiver.LastError(), 0);
    QVERIFY(std::equal(sent.begin(), sent.end(), buffer.begin()));
    // Receive records the datagram's source, which must be the sender's bound address and its
    // system-chosen port.
    QCOMPARE(receiver.SenderAddress(), SenderAddressText);
    QCOMPARE(receiver.SenderPort(), sender.LocalPort());
}

void UdpSocketTest::oversizeDatagramIsReportedLargerThanCapacity_data() {
    QTest::addColumn<int>("size");
    // Rows straddle the receiver's 1502-byte capacity: one short, exact, one over, and far over.
    QTest::newRow("one byte short of capacity") << 1501;
    QTest::newRow("exactly capacity") << 1502;
    QTest::newRow("one byte over") << 1503;
    QTest::newRow("far over") << 9000;
}

void UdpSocketTest::oversizeDatagramIsReportedLargerThanCapacity() {
    QFETCH(int, size);
    constexpr int capacity = 1502;
    UdpSocket receiver;
    QVERIFY(BindReceiver(receiver));
    // The sender is never bound; SendTo must still deliver.
    UdpSocket sender;
    std::vector<std::uint8_t> big(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        big[size_t(i)] = static_cast<std::uint8_t>(i * 3);
    // A small datagram follows the big one, to show what Receive gives next.
    const std::vector<std::uint8_t> small = MakeDatagram(1, 1);
    QCOMPARE(sender.SendTo(big.data(), size, ReceiverAddress, receiver.LocalPort()), size);
    QCOMPARE(sender.SendTo(small.data(), int(small.size()), ReceiverAddress, receiver.LocalPort()),
             int(small.size()));

    // Heap buffer of exactly the capacity: a write past it is caught by AddressSanitizer.
    std::vector<std::uint8_t> buffer(capacity);
    const int got = receiver.Receive(buffer.data(), capacity, 5000);
    // A datagram that fits is reported at its own size, while an oversize one is reported with a
    // count above capacity. For 1503 bytes got must exceed 1502, so callers can detect that
    // truncation happened.
    if (size <= capacity)
        QCOMPARE(got, size);
    else
        QVERIFY2(got > capacity, qPrintable(QString::number(got)));
    // Either way the buffer holds the first min(size, capacity) bytes of the datagram.
    QVERIFY(std::equal(buffer.begin(), buffer.begin() + std::min(size, capacity), big.begin()));

    // The rest of an oversize datagram is gone; the next datagram arrives whole.
    const int next = receiver.Receive(buffer.data(), capacity, 5000);
    QCOMPARE(next, int(small.size()));
    QVERIFY(std::equal(small.begin(), small.end(), buffer.begin()));
}

void UdpSocketTest::sendNeedsDestination() {
    UdpSocket socket;
    const std::uint8_t byte = 1;
    // Without a destination, Send fails with -1 and sets an error.
    QCOMPARE(socket.Send(&byte, 1), -1);
    QVERIFY(socket.LastError() != 0);
    // Any numeric port in range is accepted as a destination, whether or not anything listens
    // there.
    QVERIFY(socket.SetDestination(ReceiverAddress, "9"));
    QVERIFY(!socket.SetDestination(ReceiverAddress, "port"));
    QCOMPARE(socket.Send(&byte, 1), -1); // a refused destination clears the earlier one
    QVERIFY(socket.LastError() != 0);
    QVERIFY(socket.SetDestination(ReceiverAddress, "9"));
    socket.Close();
    // After Close, Send fails even though a destination was set.
    QCOMPARE(socket.Send(&byte, 1), -1);
}

void UdpSocketTest::sendsFromSeveralThreadsArriveWhole_data() {
    QTest::addColumn<bool>("toDestination");
    QTest::newRow("Send to the destination") << true;
    // The shared socket is never opened, and SendTo must work on it from several threads at once.
    QTest::newRow("SendTo on a socket not yet open") << false;
}

void UdpSocketTest::sendsFromSeveralThreadsArriveWhole() {
    QFETCH(bool, toDestination);
    constexpr int Senders = 4;
    constexpr int PerSender = 150;
    // Senders pause once Window datagrams are unread, so that drops in the receive buffer are not
    // reported as broken sends.
    constexpr int Window = 24; // datagrams in flight, well inside the receive buffer

    UdpSocket receiver;
    QVERIFY(BindReceiver(receiver));
    const int port = receiver.LocalPort();
    UdpSocket shared;
    // Only the Send row sets a destination; the SendTo row passes it with every call.
    if (toDestination)
        QVERIFY(shared.SetDestination(ReceiverAddress, std::to_string(port)));

    std::atomic<int> issued{0};
    std::atomic<int> received{0};
    std::atomic<bool> stop{false};
    std::atomic<int> failedSends{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < Senders; ++s) {
        // Each thread keeps its own s by value and shares the socket and counters by reference.
        threads.emplace_back([&, s] {
            for (int seq = 0; seq < PerSender && !stop; ++seq) {
                while (issued.load() - received.load() >= Window && !stop)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                issued.fetch_add(1);
                const std::vector<std::uint8_t> d = MakeDatagram(s, seq);
                const int n = toDestination ? shared.Send(d.data(), int(d.size()))
                                            : shared.SendTo(d.data(), int(d.size()), ReceiverAddress, port);
                // A short count or -1 counts as a failed send.
                if (n != int(d.size()))
                    failedSends.fetch_add(1);
            }
        });
    }

    // seen marks each (sender, seq) on arrival, so a duplicate counts as broken.
    std::vector<std::vector<bool>> seen(Senders, std::vector<bool>(PerSender, false));
    int whole = 0;
    int broken = 0;
    std::vector<std::uint8_t> buffer(1502);
    while (whole + broken < Senders * PerSender) {
        const int got = receiver.Receive(buffer.data(), int(buffer.size()), 5000);
        if (got < 0)
            break; // nothing for five seconds: something was lost
        received.fetch_add(1);
        const int sender = buffer[0];
        const int seq = buffer[1] | (buffer[2] << 8);
        // A datagram is known only if it has the 5 header bytes, names a sender and seq in range,
        // and has not been seen before; bytes are unsigned, so neither value can be negative.
        const bool known =
            got >= 5 && sender < Senders && seq < PerSender && !seen[size_t(sender)][size_t(seq)];
        if (known &&
            MakeDatagram(sender, seq) == std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got)) {
            seen[size_t(sender)][size_t(seq)] = true;
            ++whole;
        } else {
            ++broken;
        }
    }
    // stop releases threads still waiting on the window after an early break, so join returns.
    stop = true;
    for (auto& t : threads)
        t.join();
    QCOMPARE(failedSends.load(), 0);
    QCOMPARE(broken, 0);
    QCOMPARE(whole, Senders * PerSender);
}

QTEST_GUILESS_MAIN(UdpSocketTest)
#include "tst_udp_socket.moc"
