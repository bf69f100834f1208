// The whole link against the controller simulator, with the controller's own timers ticking:
// connecting, polling, the job-count reset, tool fetches over a lossy link and a silent controller.
#include "link/ConnectionController.h"
#include "sim/ControllerSimulator.h"

#include "RecordingLinkEvents.h"
#include "support/LoopbackAddresses.h"

#include <QTest>
#include <QTimer>

#include <memory>

using namespace korva;
using namespace korva::test;

namespace {

// Member order matters here: link, the two timers and the simulator are built before controller,
// which is handed link and both timers, and events is built last from controller. Members are
// destroyed in reverse order, so events and controller go before anything they were given.
struct SimRig {
    explicit SimRig(sim::SimulatorOptions options)
        : simulator(std::move(options)), controller(link, tickTimer, watchdogTimer) {
        // Every tool slot starts as "-" so a test can tell which slots no fetch filled;
        // toolFetchCompletesOverLossyLink checks that slots above the tool count still hold it.
        link.SetAllToolNames("-");
        // As the main window does: the timers tick the controller.
        QObject::connect(&tickTimer, &QTimer::timeout, &controller, &ConnectionController::Tick);
        QObject::connect(&watchdogTimer, &QTimer::timeout, &controller, &ConnectionController::WatchdogTick);
    }
    LinkShared link;
    QTimer tickTimer;
    QTimer watchdogTimer;
    sim::ControllerSimulator simulator;
    ConnectionController controller;
    RecordingLinkEvents events{controller};
};

} // namespace

class LinkWithSimulatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectPollAndResetJobCount();
    void toolFetchCompletesOverLossyLink_data();
    void toolFetchCompletesOverLossyLink();
    void silentControllerBringsBackConnectingViewUntilItAnswers();
};

void LinkWithSimulatorTest::connectPollAndResetJobCount() {
    sim::SimulatorOptions options;
    options.address = loopback::LinkWithSimulator.At(0);
    options.serialNumber = 7000;
    options.softwareName = "Mill 5-Axis";
    // The simulator sends each reply twice, yet the Identified event must still be counted only
    // once below.
    options.duplicateReplies = true;
    SimRig rig(options);
    QString error;
    QVERIFY2(rig.simulator.Start(&error), qPrintable(error));
    rig.simulator.SetJobCount(7);

    rig.controller.StartConnection(false, loopback::LinkWithSimulator.OctetsAt(0), QStringLiteral("Bench"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.LinkStatus.LinkState.load(), int(LinkPolling), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.DecodedSnapshot().JobCount, 7, 30000);
    // The receive port carried in the Identify request must be the port the link actually bound
    // locally.
    QCOMPARE(rig.simulator.AnnouncedPort(), rig.link.Network.LocalPort.load());
    QVERIFY(rig.simulator.LastClock().has_value());
    const DecodedStatus d = rig.link.DecodedSnapshot();
    QCOMPARE(d.SerialNumber, 7000);
    QVERIFY(d.IsK8);
    // With serial 7000 the identity counts as K8 with 100 tools, the same count the K8 Mill row of
    // the fetch test expects.
    QCOMPARE(rig.link.LinkStatus.ToolCount.load(), 100);
    QCOMPARE(rig.events.Count(QStringLiteral("Identified 7000 Mill 5-Axis")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(rig.events.Count("StatusPolled") >= 3, 30000);
    QVERIFY(rig.watchdogTimer.isActive());

    rig.controller.ResetJobCount();
    QTRY_COMPARE_WITH_TIMEOUT(rig.simulator.JobCount(), 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.DecodedSnapshot().JobCount, 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.LinkStatus.LinkState.load(), int(LinkPolling), 30000);
    QVERIFY(rig.simulator.RequestCount(LinkCommand::ResetJobCount) >= 1);

    // These checks run with no wait, so Disconnect must stop the receiver and the tick timer
    // before it returns.
    rig.controller.Disconnect();
    QVERIFY(!rig.link.ReceiverRunning.load());
    QVERIFY(!rig.tickTimer.isActive());
}

void LinkWithSimulatorTest::toolFetchCompletesOverLossyLink_data() {
    QTest::addColumn<int>("serial");
    QTest::addColumn<QByteArray>("software");
    QTest::addColumn<int>("toolCount");
    // The serial and software name set the tool count: 4000 gives 32, 7000 with Mill gives 100,
    // and 7000 with Lathe gives 118.
    QTest::newRow("K7, 32 tools") << 4000 << QByteArray("Mill") << 32;
    QTest::newRow("K8 Mill, 100 tools") << 7000 << QByteArray("Mill") << 100;
    QTest::newRow("K8 Lathe, 118 tools") << 7000 << QByteArray("Lathe") << 118;
}

void LinkWithSimulatorTest::toolFetchCompletesOverLossyLink() {
    QFETCH(int, serial);
    QFETCH(QByteArray, software);
    QFETCH(int, toolCount);
    sim::SimulatorOptions options;
    options.address = loopback::LinkWithSimulator.At(1);
    options.serialNumber = serial;
    options.softwareName = software;
    // A fixed seed makes the 5% request and reply losses fall the same way on every run.
    options.seed = 7;
    options.requestLoss = 0.05;
    options.replyLoss = 0.05;
    for (int n = 1; n <= sim::MaxToolNumber; ++n)
        options.toolNames[size_t(n)] = "Tool #" + QByteArray::number(n) + " " + software;
    SimRig rig(options);
    QString error;
    QVERIFY2(rig.simulator.Start(&error), qPrintable(error));

    rig.controller.StartConnection(false, loopback::LinkWithSimulator.OctetsAt(1), QString());
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.LinkStatus.LinkState.load(), int(LinkPolling), 30000);
    QCOMPARE(rig.link.LinkStatus.ToolCount.load(), toolCount);

    rig.events.log.clear();
    rig.controller.FetchTools();
    // Checked right after FetchTools: the tick speeds up to 10 ms during the fetch and must return
    // to 200 ms once ToolFetchEnded has been seen.
    QCOMPARE(rig.tickTimer.interval(), 10);
    QTRY_VERIFY_WITH_TIMEOUT(rig.events.Count("ToolFetchEnded") == 1, 180000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.tickTimer.interval(), 200, 30000);
    QVERIFY(rig.events.Count("ToolFetchProgress") > 0);

    for (int n = 1; n <= toolCount; ++n)
        QCOMPARE(rig.link.ToolName(n), options.toolNames[size_t(n)]);
    for (int n = toolCount + 1; n <= MaxToolNumber; ++n)
        QCOMPARE(rig.link.ToolName(n), QByteArray("-"));
    // Each tool is asked for at least once, and every lost request or reply adds resends on top.
    QVERIFY(rig.simulator.RequestCount(LinkCommand::ToolName) >= toolCount);
}

void LinkWithSimulatorTest::silentControllerBringsBackConnectingViewUntilItAnswers() {
    sim::SimulatorOptions options;
    options.address = loopback::LinkWithSimulator.At(2);
    SimRig rig(options);
    QString error;
    QVERIFY2(rig.simulator.Start(&error), qPrintable(error));
    rig.controller.StartConnection(false, loopback::LinkWithSimulator.OctetsAt(2), QString());
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.LinkStatus.LinkState.load(), int(LinkPolling), 30000);

    rig.events.log.clear();
    rig.simulator.SetSilent(true);
    // About 10.1 s without a valid datagram.
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.LinkStatus.LinkState.load(), int(LinkConnecting), 60000);
    QCOMPARE(rig.events.Count(QStringLiteral("Connecting ")), 1);
    // Falling back to connecting also stops the watchdog, so it cannot fire again while no
    // controller answers.
    QVERIFY(!rig.watchdogTimer.isActive());

    // This count is taken before the simulator answers again, so the rise checked later proves
    // that fresh Identify requests brought the link back.
    const int identifies = rig.simulator.RequestCount(LinkCommand::Identify);
    rig.simulator.SetSilent(false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.LinkStatus.LinkState.load(), int(LinkPolling), 30000);
    QVERIFY(rig.simulator.RequestCount(LinkCommand::Identify) > identifies);
    QVERIFY(rig.watchdogTimer.isActive());
}

QTEST_GUILESS_MAIN(LinkWithSimulatorTest)
#include "tst_link_with_simulator.moc"
