// The notifications of a whole link: the connection controller against the controller simulator,
// the notification rules following its events, and what a recording notifier is asked to show.
// Ticks are driven by the test, so a lost link takes no ten seconds.
#include "RecordingNotifier.h"
#include "link/TransferEnds.h"
#include "link/ConnectionController.h"
#include "notify/NotificationRules.h"
#include "transfer/TransferTexts.h"
#include "sim/ControllerSimulator.h"
#include "support/FakeClock.h"
#include "support/LoopbackAddresses.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace korva;
using namespace korva::test;

namespace {

struct NotifyRig {
    explicit NotifyRig(int host)
        : host(host), simulator(Options(host)), rules(notifier, clock),
          controller(link, tickTimer, watchdogTimer) {
        rules.Follow(controller);
    }

    static sim::SimulatorOptions Options(int host) {
        sim::SimulatorOptions options;
        options.address = loopback::LinkNotifications.At(host);
        // A reply takes longer than a tick's own work, as on a real network: a tick's status is the
        // one decoded before it, never the answer to its own request.
        options.replyDelayMs = 50;
        return options;
    }

    void Connect() {
        controller.StartConnection(false, loopback::LinkNotifications.OctetsAt(host),
                                   QStringLiteral("Mill 3"));
    }

    // Ticks every 20 ms (the fake clock moves with them) until `done`, at most 30 s.
    bool TickUntil(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 30000) {
            controller.Tick();
            clock.Advance(UiTickPollingMs);
            QTest::qWait(20);
        }
        return done();
    }

    // Polls until `n` more status replies have been decoded and reported.
    bool PollReplies(int n) {
        const std::uint32_t target = link.DecodedSnapshot().StatusReplies + std::uint32_t(n);
        if (!TickUntil([&] { return link.DecodedSnapshot().StatusReplies >= target; }))
            return false;
        controller.Tick(); // reports the last of them
        return true;
    }

    bool ReachPolling() {
        return TickUntil([&] { return link.LinkStatus.LinkState.load() == LinkPolling; });
    }

    int host;
    FakeClock clock;
    RecordingNotifier notifier;
    sim::ControllerSimulator simulator;
    LinkShared link;
    NotificationRules rules;
    QTimer tickTimer; // not connected: the test ticks
    QTimer watchdogTimer;
    ConnectionController controller;
};

} // namespace

class LinkNotificationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void machineInAlarmAtConnectIsNotNotified();
    void jobFinishedDuringALostLinkIsNotified();
    void transferOutcomesBecomeNotices();
};

void LinkNotificationsTest::machineInAlarmAtConnectIsNotNotified() {
    NotifyRig rig(0);
    QString error;
    QVERIFY2(rig.simulator.Start(&error), qPrintable(error));

    // A first connection sees the machine running a job, and the user disconnects.
    rig.simulator.SetMachineState(2);
    rig.simulator.SetJobCount(4);
    rig.Connect();
    QVERIFY(rig.ReachPolling());
    QVERIFY(rig.PollReplies(3));
    rig.controller.Disconnect();
    QTest::qWait(500); // replies to the last polls land before the user can connect again

    // Meanwhile the job ends and the machine runs into an alarm. The next connection finds both:
    // shown on the panel, but nothing to tell. (The first polling ticks still hold the first
    // connection's status; taking that for the state found would report a job and an alarm.)
    rig.simulator.SetMachineState(0);
    rig.simulator.SetJobCount(5);
    rig.simulator.SetAlarm(7);
    rig.Connect();
    QVERIFY(rig.ReachPolling());
    QVERIFY(rig.PollReplies(5));
    QCOMPARE(rig.notifier.shown, QStringList());

    // Another alarm is news.
    rig.simulator.SetAlarm(8);
    QVERIFY(rig.TickUntil([&] { return !rig.notifier.shown.isEmpty(); }));
    QVERIFY(rig.PollReplies(3));
    QCOMPARE(rig.notifier.shown, QStringList{"Mill 3|Alarm: Y HARD LIMIT ALARM"});
}

void LinkNotificationsTest::jobFinishedDuringALostLinkIsNotified() {
    NotifyRig rig(1);
    QString error;
    QVERIFY2(rig.simulator.Start(&error), qPrintable(error));
    rig.simulator.SetMachineState(2);
    rig.simulator.SetJobCount(4);
    rig.simulator.SetJobTimeSeconds(100);
    rig.Connect();
    QVERIFY(rig.ReachPolling());
    QVERIFY(rig.PollReplies(3));
    QCOMPARE(rig.notifier.shown, QStringList());

    // The controller falls silent: the watchdog ends the connection after 101 ticks.
    rig.simulator.SetSilent(true);
    QTest::qWait(100); // replies already on their way arrive first
    for (int i = 0; i < 200 && rig.link.LinkStatus.LinkState.load() != LinkConnecting; ++i)
        rig.controller.WatchdogTick();
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkConnecting));
    QCOMPARE(rig.notifier.shown, QStringList{"Mill 3|Connection lost"});

    // While it is away the job ends. It answers again by itself; the first status after the loss is
    // compared with the last one before it.
    rig.simulator.SetMachineState(0);
    rig.simulator.SetJobCount(5);
    rig.simulator.SetJobTimeSeconds(700);
    rig.simulator.SetSilent(false);
    QVERIFY(rig.ReachPolling());
    QVERIFY(rig.PollReplies(3));
    QCOMPARE(rig.notifier.shown,
             QStringList({"Mill 3|Connection lost", "Mill 3|Job finished (Jobs: 5, Job Time: 0:11:40)"}));
}

void LinkNotificationsTest::transferOutcomesBecomeNotices() {
    // The outcomes as the tick reports them; no connection is needed for that.
    FakeClock clock;
    RecordingNotifier notifier;
    LinkShared link;
    QTimer tickTimer;
    QTimer watchdogTimer;
    ConnectionController controller(link, tickTimer, watchdogTimer);
    NotificationRules rules(notifier, clock);
    rules.Follow(controller);
    using Kind = TransferEnd::Kind;

    LeaveTransferEnd(link, Kind::Sent, "Bracket v2.nc");
    controller.Tick(); // before any connection: nothing
    rules.ConnectionStarted(QString());
    LeaveTransferEnd(link, Kind::Sent, "Bracket v2.nc");
    controller.Tick();
    for (int code = TransferNoResponse; code <= TransferLastResult; ++code) {
        LeaveTransferEnd(link, Kind::Failed, "Bracket v2.nc", code);
        controller.Tick();
    }
    // A stop that left nothing on the drive raises nothing; one that cut the file short says so.
    LeaveTransferEnd(link, Kind::Stopped, "Bracket v2.nc");
    controller.Tick();
    LeaveTransferEnd(link, Kind::Stopped, "Bracket v2.nc", TransferNone, true);
    controller.Tick();
    // A failure after the controller had taken part of the file: its one notice says what the drive
    // now holds.
    TransferEnd partTaken;
    partTaken.kind = Kind::Failed;
    partTaken.result = TransferWriteFailed;
    partTaken.fileName = "Bracket v2.nc";
    partTaken.sentBytes = 1422;
    partTaken.fileBytes = 4096;
    link.LinkStatus.LinkState = LinkSendingFile;
    link.LinkStatus.TransferResult = TransferWriteFailed;
    link.FinishTransfer(partTaken);
    controller.Tick();
    // Each on one line, as the message window shows it; the ones about the file name it.
    const QStringList expected{
        "KORVA|File sent: Bracket v2.nc",
        "KORVA|ERROR: No response from KORVA",
        "KORVA|No USB Flash drive connected to KORVA",
        "KORVA|An error occurred while transferring file",
        "KORVA|File transfer canceled by user on KORVA",
        "KORVA|Unable to write file to USB",
        "KORVA|Unable to read \"Bracket v2.nc\"",
        "KORVA|\"Bracket v2.nc\" changed while it was sent",
        "KORVA|\"Bracket v2.nc\" is too large to send (2 GB or more)",
        "KORVA|Folder and file name too long to send \"Bracket v2.nc\"",
        "KORVA|Bracket v2.nc on the machine is incomplete: 1 KB of 2 KB",
        "KORVA|Unable to write file to USB Bracket v2.nc on the machine is incomplete: 1 KB of 4 KB",
    };
    QCOMPARE(notifier.shown, expected);

    // A code without a message raises nothing.
    rules.TransferFailed(TransferOutcomeMessage(TransferLastResult + 1, QStringLiteral("x.nc")));
    QCOMPARE(notifier.shown.size(), expected.size());
}

QTEST_GUILESS_MAIN(LinkNotificationsTest)
#include "tst_link_notifications.moc"
