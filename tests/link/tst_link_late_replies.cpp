// The link against the controller simulator when replies come late or twice: a late acknowledgement
// must not move a link that has gone on (back to connecting after a silence, or into a tool fetch),
// and a tool fetch must get every name however its replies are repeated or delayed.
#include "link/ConnectionController.h"
#include "link/ReceiverThread.h"
#include "sim/ControllerSimulator.h"

#include "RecordingLinkEvents.h"
#include "ScriptedController.h"
#include "support/LoopbackAddresses.h"

#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace korva;
using namespace korva::test;

namespace {

// Generous for a loaded 2-core machine and sanitizer builds; the waits end as soon as the
// condition holds.
constexpr int ConnectWaitMs = 60000;
constexpr int FetchWaitMs = 240000; // below Qt Test's 300 s limit per test function

std::array<std::uint8_t, 4> LoopbackOctets(int last) {
    return {127, 0, 0, std::uint8_t(last)};
}

// The controller with its own timers ticking, a recorder of its events and a simulator on 127.0.0.<last>.
struct LateRig {
    LateRig(int last, sim::SimulatorOptions options)
        : address(last), simulator(WithAddress(std::move(options), last)), controller(link, tickTimer, watchdogTimer) {
        link.SetAllToolNames("-");
        // As the main window does: the timers tick the controller.
        QObject::connect(&tickTimer, &QTimer::timeout, &controller, &ConnectionController::Tick);
        QObject::connect(&watchdogTimer, &QTimer::timeout, &controller, &ConnectionController::WatchdogTick);
    }
    static sim::SimulatorOptions WithAddress(sim::SimulatorOptions options, int last) {
        options.address = "127.0.0." + std::to_string(last);
        for (int n = 1; n <= sim::MaxToolNumber; ++n)
            options.toolNames[size_t(n)] = "Tool " + QByteArray::number(n) + " of the table";
        return options;
    }
    bool Start() {
        QString error;
        if (!simulator.Start(&error)) {
            qWarning("simulator did not start: %s", qPrintable(error));
            return false;
        }
        return true;
    }
    void Connect() { controller.StartConnection(false, LoopbackOctets(address), QStringLiteral("Mill")); }
    int State() const { return link.LinkStatus.LinkState.load(); }
    int Requests(LinkCommand command) const { return simulator.RequestCount(command); }
    // The watchdog runs out at once (as after 10 s of silence).
    void ExpireWatchdog() {
        link.LinkStatus.ConnectionWatchdog = 0;
        controller.WatchdogTick();
    }

    int address;
    LinkShared link;
    QTimer tickTimer;
    QTimer watchdogTimer;
    sim::ControllerSimulator simulator;
    ConnectionController controller;
    RecordingLinkEvents events{controller};
};

} // namespace

class LinkLateRepliesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lateClockAcknowledgementAfterWatchdogExpiryKeepsConnecting();
    void lateClockAcknowledgementDuringToolFetchKeepsTheFetch();
    void toolFetchGetsEveryNameDespiteRepeatedOrLateReplies_data();
    void toolFetchGetsEveryNameDespiteRepeatedOrLateReplies();
    void lastToolReplyRacingWatchdogExpiryNeverCompletesTheFetch();
};

void LinkLateRepliesTest::lateClockAcknowledgementAfterWatchdogExpiryKeepsConnecting() {
    LateRig rig(loopback::LinkLateReplies.Host(0), {});
    QVERIFY(rig.Start());
    rig.simulator.HoldReplies(LinkCommand::SetClock);
    rig.Connect();
    QTRY_COMPARE_WITH_TIMEOUT(rig.State(), int(LinkSettingClock), ConnectWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.simulator.HeldReplyCount() >= 2, ConnectWaitMs);

    // The controller falls silent and the watchdog expires: connecting again, watchdog stopped.
    rig.simulator.SetSilent(true);
    rig.ExpireWatchdog();
    QCOMPARE(rig.State(), int(LinkConnecting));
    QVERIFY(!rig.watchdogTimer.isActive());

    // Now the acknowledgements of the earlier SetClock requests arrive.
    rig.link.AnyPacketFlag = false;
    QVERIFY(rig.simulator.ReleaseHeldReplies() >= 2);
    QTRY_VERIFY_WITH_TIMEOUT(rig.link.AnyPacketFlag.load(), ConnectWaitMs);
    const int identifies = rig.Requests(LinkCommand::Identify);
    const int polls = rig.Requests(LinkCommand::Status);
    QTRY_VERIFY_WITH_TIMEOUT(rig.Requests(LinkCommand::Identify) >= identifies + 3, ConnectWaitMs);
    // Still connecting: asking for the identity, not polling a controller that is gone.
    QCOMPARE(rig.State(), int(LinkConnecting));
    QCOMPARE(rig.Requests(LinkCommand::Status), polls);
    QCOMPARE(rig.tickTimer.interval(), 200);

    // The controller answers again: identity, clock, polling, with the watchdog running.
    rig.simulator.SetSilent(false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.State(), int(LinkPolling), ConnectWaitMs);
    QVERIFY(rig.watchdogTimer.isActive());
}

void LinkLateRepliesTest::lateClockAcknowledgementDuringToolFetchKeepsTheFetch() {
    sim::SimulatorOptions options;
    options.serialNumber = 4000; // 32 tools
    LateRig rig(loopback::LinkLateReplies.Host(1), options);
    QVERIFY(rig.Start());
    rig.simulator.HoldReplies(LinkCommand::SetClock);
    rig.simulator.HoldReplies(LinkCommand::ToolName, 5);
    rig.Connect();
    QTRY_COMPARE_WITH_TIMEOUT(rig.State(), int(LinkSettingClock), ConnectWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.simulator.HeldReplyCount() >= 1, ConnectWaitMs);
    QCOMPARE(rig.link.LinkStatus.ToolCount.load(), 32);

    // A fetch starts while the clock is still being set; it waits for tool 5. Once tool 5 has been
    // asked for again (requests 1, 2, 3, 4, 5, 5) the reply to the first request is surely held.
    rig.controller.FetchTools();
    QCOMPARE(rig.State(), int(LinkFetchingTools));
    QTRY_VERIFY_WITH_TIMEOUT(rig.Requests(LinkCommand::ToolName) >= 6, ConnectWaitMs);
    QCOMPARE(rig.link.LinkStatus.RequestedTool.load(), 5);
    QCOMPARE(rig.State(), int(LinkFetchingTools));

    // The late clock acknowledgements arrive first, then the name of tool 5.
    rig.simulator.ReleaseHeldReplies();
    QTRY_COMPARE_WITH_TIMEOUT(rig.events.Count("ToolFetchEnded"), 1, FetchWaitMs);
    for (int n = 1; n <= 32; ++n)
        QCOMPARE(rig.link.ToolName(n), "Tool " + QByteArray::number(n) + " of the table");
    QCOMPARE(rig.link.ToolName(33), QByteArray("-"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.State(), int(LinkPolling), ConnectWaitMs);
}

void LinkLateRepliesTest::toolFetchGetsEveryNameDespiteRepeatedOrLateReplies_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("serial");
    QTest::addColumn<QByteArray>("software");
    QTest::addColumn<int>("toolCount");
    QTest::addColumn<bool>("duplicate");
    QTest::addColumn<int>("lateEvery");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("32 tools, every reply twice") << loopback::LinkLateReplies.Host(2) << 4000 << QByteArray("Mill") << 32 << true << 0 << 0;
    QTest::newRow("118 tools, every reply twice")
        << loopback::LinkLateReplies.Host(3) << 7000 << QByteArray("Lathe") << 118 << true << 0 << 0;
    // Held back until the program has resent the request: late by construction, whatever the load.
    QTest::newRow("32 tools, every reply after the resend")
        << loopback::LinkLateReplies.Host(4) << 4000 << QByteArray("Mill") << 32 << false << 1 << 0;
    QTest::newRow("118 tools, every third reply after the resend")
        << loopback::LinkLateReplies.Host(5) << 7000 << QByteArray("Lathe") << 118 << false << 3 << 0;
    QTest::newRow("32 tools, every reply 600 ms late")
        << loopback::LinkLateReplies.Host(6) << 4000 << QByteArray("Mill") << 32 << false << 0 << 600;
}

void LinkLateRepliesTest::toolFetchGetsEveryNameDespiteRepeatedOrLateReplies() {
    QFETCH(int, address);
    QFETCH(int, serial);
    QFETCH(QByteArray, software);
    QFETCH(int, toolCount);
    QFETCH(bool, duplicate);
    QFETCH(int, lateEvery);
    QFETCH(int, delayMs);
    sim::SimulatorOptions options;
    options.serialNumber = serial;
    options.softwareName = software;
    options.duplicateReplies = duplicate;
    options.lateToolReplyEvery = lateEvery;
    options.replyDelayMs = delayMs;
    LateRig rig(address, options);
    QVERIFY(rig.Start());
    rig.Connect();
    QTRY_COMPARE_WITH_TIMEOUT(rig.State(), int(LinkPolling), ConnectWaitMs);
    QCOMPARE(rig.link.LinkStatus.ToolCount.load(), toolCount);

    rig.controller.FetchTools();
    QTRY_COMPARE_WITH_TIMEOUT(rig.events.Count("ToolFetchEnded"), 1, FetchWaitMs);
    for (int n = 1; n <= toolCount; ++n)
        QCOMPARE(rig.link.ToolName(n), "Tool " + QByteArray::number(n) + " of the table");
    for (int n = toolCount + 1; n <= MaxToolNumber; ++n)
        QCOMPARE(rig.link.ToolName(n), QByteArray("-"));
    QCOMPARE(rig.link.LinkStatus.RequestedTool.load(), toolCount);
    QTRY_COMPARE_WITH_TIMEOUT(rig.State(), int(LinkPolling), ConnectWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.tickTimer.interval(), 200, ConnectWaitMs);
    if (lateEvery > 0) // each late tool was asked for again before its name came
        QVERIFY(rig.Requests(LinkCommand::ToolName) >= toolCount + toolCount / lateEvery);
}

void LinkLateRepliesTest::lastToolReplyRacingWatchdogExpiryNeverCompletesTheFetch() {
    // The receiver takes the fetch's last reply while the UI thread's watchdog sends the link back to
    // connecting. Whatever the order, the link must end up connecting, never in 10 (which the next
    // tick would turn into polling a silent controller with no watchdog). The receive loop's hand-over
    // is driven without a socket; the interleaving is left to the two threads.
    const QByteArray lastReply = ToolNameReplyBytes(32, "Tool 32");
    constexpr int Rounds = 20000;
    LinkShared link;
    link.Network.ControllerAddress = "127.0.0.1";
    link.LinkStatus.ToolCount = 32;
    UDP_Server_Thread_Class receiver(link); // never started
    std::atomic<int> round{0};
    std::atomic<int> taken{0};
    std::thread uiSide([&] {
        for (int r = 1; r <= Rounds; ++r) {
            while (round.load() != r)
                std::this_thread::yield();
            link.LinkStatus.LinkState.store(LinkConnecting); // the watchdog expires
            taken.store(r);
        }
    });
    int completed = 0;
    for (int r = 1; r <= Rounds; ++r) {
        link.LinkStatus.LinkState = LinkFetchingTools;
        link.LinkStatus.RequestedTool = 32;
        round.store(r);
        receiver.TakeDatagram(Bytes(lastReply), int(lastReply.size()));
        while (taken.load() != r)
            std::this_thread::yield();
        if (link.LinkStatus.LinkState.load() != LinkConnecting)
            ++completed;
    }
    uiSide.join();
    QCOMPARE(completed, 0);
}

QTEST_GUILESS_MAIN(LinkLateRepliesTest)
#include "tst_link_late_replies.moc"
