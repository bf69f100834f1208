// The wake-up between the receiver thread and a thread waiting for a reply.
#include "ScriptedController.h"
#include "link/PacketSignal.h"
#include "link/ReceiverThread.h"
#include "support/LoopbackAddresses.h"

#include <QElapsedTimer>
#include <QTest>
#include <thread>

using namespace korva;
using namespace korva::test;
using std::chrono::microseconds;

class PacketSignalTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void notifyWakesASleepingWaiterAtOnce();
    void waitWithoutNotifyEndsAfterItsPass();
    void receiverNotifiesOnlyForValidDatagramsAfterReplyFlag();
};

void PacketSignalTest::notifyWakesASleepingWaiterAtOnce() {
    PacketSignal signal;
    std::atomic<bool> flag{false};
    std::atomic<bool> woke{false};
    std::atomic<std::int64_t> waitedMs{0};
    std::thread waiter([&] {
        QElapsedTimer t;
        t.start();
        // A long pass without spinning: only a Notify() ends it early.
        woke = signal.Wait([&] { return flag.load(); }, microseconds(0), microseconds(20'000'000));
        waitedMs = t.elapsed();
    });
    // Gives the waiter time to enter Wait, so the wake-up below comes from Notify rather than from
    // the condition already being true.
    QTest::qWait(50);
    flag = true;
    // The flag is set before Notify, so the woken waiter re-checks the condition and finds it
    // true.
    signal.Notify();
    waiter.join();
    QVERIFY(woke.load());
    // 10 s is half the 20 s pass, so a true result inside this bound means Notify ended the wait.
    QVERIFY2(waitedMs.load() < 10000, qPrintable(QString::number(waitedMs.load())));
    QCOMPARE(signal.Count(), std::uint64_t(1));
}

void PacketSignalTest::waitWithoutNotifyEndsAfterItsPass() {
    PacketSignal signal;
    QElapsedTimer t;
    t.start();
    // A condition that never holds makes Wait return false once its 1000 µs pass runs out.
    QVERIFY(!signal.Wait([] { return false; }, microseconds(200), microseconds(1000)));
    // 1'000'000 ns is the 1000 µs pass, so Wait did not return early.
    QVERIFY(t.nsecsElapsed() >= 1'000'000);
    // A condition that is already true returns without waiting.
    QVERIFY(signal.Wait([] { return true; }, microseconds(0), microseconds(20'000'000)));
}

void PacketSignalTest::receiverNotifiesOnlyForValidDatagramsAfterReplyFlag() {
    const std::string address = loopback::PacketSignal.At(0);
    ScriptedController peer(address);
    QVERIFY(peer.Bound());
    LinkShared link;
    link.Network.ControllerAddress = address;
    UDP_Server_Thread_Class receiver(link);
    receiver.start();
    // LocalPort is read below, so the loop waits until the receiver reports it is running.
    QTRY_VERIFY(link.ReceiverRunning.load());
    peer.SetReplyTarget("127.0.0.1", link.Network.LocalPort.load());

    QByteArray broken = MakeReply(LinkCommand::FileData, QByteArray(5, '\0'));
    // Inverting the first byte breaks the datagram, so the receiver must drop it without a Notify.
    broken[0] = char(broken[0] ^ 0xFF);
    peer.Send(broken);
    peer.Send(MakeReply(LinkCommand::FileData, QByteArray(5, '\0')));
    // Only the second, intact datagram is counted.
    QTRY_COMPARE(link.PacketArrived.Count(), std::uint64_t(1));
    QVERIFY(link.ReplyFlag.load());
    QVERIFY(link.AnyPacketFlag.load());
    // Waits for any late extra Notify before confirming the count is still one.
    QTest::qWait(50);
    QCOMPARE(link.PacketArrived.Count(), std::uint64_t(1));

    // The thread is stopped and joined before receiver and link leave scope.
    receiver.requestInterruption();
    receiver.wait();
}

QTEST_GUILESS_MAIN(PacketSignalTest)
#include "tst_packet_signal.moc"
