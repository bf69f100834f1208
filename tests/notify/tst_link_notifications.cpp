// The notifications of a whole link: the connection controller against the controller simulator,
// its events handed to the notification rules, and what a recording notifier is asked to show.
// Ticks are driven by the test, so a lost link takes no ten seconds.
#include "RecordingNotifier.h"
#include "link/ConnectionController.h"
#include "notify/LinkNotifications.h"
#include "notify/NotificationTexts.h"
#include "sim/ControllerSimulator.h"
#include "support/FakeClock.h"
#include "support/LoopbackAddresses.h"

#include <QElapsedTimer>
#include <QTest>
#include <functional>

using namespace korva;
using namespace korva::test;

namespace {

// The window's duties are not looked at here.
class IdleDuties final : public ConnectionView,
                         public StatusDuty,
                         public ToolListDuty,
                         public TransferDisplayDuty {
public:
    TickDuties Duties() { return {*this, *this, *this, *this}; }
    void ShowConnectingView(const QString&, const QString&) override {}
    void ShowConnectedView() override {}
    void ShowIdentity(const DecodedStatus&) override {}
    RefreshOutcome RefreshStatus(const DecodedStatus& decoded) override {
        // As the panel does: a known alarm ends the tick.
        return decoded.AlarmCode == 7 || decoded.AlarmCode == 8 ? RefreshOutcome::EndedOnKnownAlarm
                                                                : RefreshOutcome::Completed;
    }
    void RedrawAfterConnecting() override {}
    void RedrawStateAndRing() override {}
    void ShowConnecting() override {}
    void ShowToolFetchStart() override {}
    void SetToolCount(int) override {}
    void ShowFetchProgress(int, int) override {}
    void ShowFetchEnd() override {}
    void ShowProgress() override {}
    void ShowSuccess() override {}
    void ShowFailure(int) override {}
};

struct NotifyRig {
    explicit NotifyRig(int host)
        : host(host), simulator(Options(host)),
          notifications(notifier, {[] { return QStringLiteral("Bracket v2.nc"); }, &TransferFailureMessage},
                        clock),
          controller(link, duties.Duties(), ConnectionController::TickDrive::Manual) {
        controller.SetNotifications(&notifications);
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
            controller.UiTick();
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
        controller.UiTick(); // reports the last of them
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
    IdleDuties duties;
    LinkNotifications notifications;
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
    rig.controller.Img_Button_DisconnectClick();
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
        rig.controller.tmr_Connection_TimeoutTimer();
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
    FakeClock clock;
    RecordingNotifier notifier;
    LinkNotifications notifications(
        notifier, {[] { return QStringLiteral("Bracket v2.nc"); }, &TransferFailureMessage}, clock);
    notifications.TransferSucceeded(); // before any connection: nothing
    notifications.ConnectionStarted(QString());
    notifications.TransferSucceeded();
    for (int code = TransferNoResponse; code <= TransferWriteFailed + 1; ++code)
        notifications.TransferFailed(code);
    // A code without a message raises nothing.
    const QStringList expected{
        "KORVA|File sent: Bracket v2.nc",
        "KORVA|ERROR: No response from KORVA",
        "KORVA|No USB Flash drive connected to KORVA",
        "KORVA|An error occurred while transferring file",
        "KORVA|File transfer canceled by user on KORVA",
        "KORVA|Unable to write file to USB",
    };
    QCOMPARE(notifier.shown, expected);
}

QTEST_GUILESS_MAIN(LinkNotificationsTest)
#include "tst_link_notifications.moc"
