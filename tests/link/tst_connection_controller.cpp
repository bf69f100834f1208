// The connection controller: connecting and identifying, the order, the requests and the reported
// events of each tick, the watchdog, the fetch and reset requests and the disconnect. Ticks are
// driven by the test.
#include "link/ConnectionController.h"
#include "link/ReceiverThread.h"

#include "ReceivePortHolder.h"
#include "RecordingLinkEvents.h"
#include "TransferEnds.h"
#include "ScriptedController.h"
#include "support/FakeClock.h"
#include "support/LoopbackAddresses.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace korva;
using namespace korva::test;

namespace {

std::array<std::uint8_t, 4> Octets(const std::string& address) {
    std::array<std::uint8_t, 4> o{};
    const QStringList parts = QString::fromStdString(address).split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        o[size_t(i)] = std::uint8_t(parts.value(i).toInt());
    return o;
}

// A controller driven by hand (its timers run, but nothing is connected to their ticks), a recorder
// of its events and a scripted controller on one loopback address.
struct ControllerRig {
    explicit ControllerRig(const std::string& address) : peer(address) { link.SetAllToolNames("-"); }
    // Starts a connection and waits until the receive port is bound.
    bool Connect(const QString& machineName = QStringLiteral("Mill One")) {
        controller.StartConnection(false, Octets(peer.Address()), machineName);
        QElapsedTimer t;
        t.start();
        while (!link.ReceiverRunning.load() && t.elapsed() < 10000)
            QTest::qWait(5);
        peer.SetReplyTarget(loopback::ReplyAddress, link.Network.LocalPort.load());
        return link.ReceiverRunning.load();
    }
    // Runs one tick and returns the requests it sent, waiting for `expected` of them.
    QList<QByteArray> Tick(int expected) {
        const int before = peer.Total();
        controller.Tick();
        peer.WaitForTotal(before + expected, 10000);
        return peer.Requests().mid(before);
    }
    // Goes from connecting to identified: Identify answered, the tick in LinkIdentified done.
    bool ReachConnectedView(std::int32_t serial = 5000) {
        Tick(1);
        peer.Send(IdentityReply(serial, 2.5f, "Mill"));
        QElapsedTimer t;
        t.start();
        while (link.LinkStatus.LinkState.load() != LinkIdentified && t.elapsed() < 10000)
            QTest::qWait(2);
        if (link.LinkStatus.LinkState.load() != LinkIdentified)
            return false;
        Tick(1); // shows the identity and the connected view, sends the first SetClock
        return link.LinkStatus.LinkState.load() == LinkSettingClock;
    }

    // Sends a status reply and waits until the receiver has decoded it.
    bool SendStatus(std::uint8_t machineState, std::uint8_t alarm, std::int32_t jobCount) {
        const std::uint32_t before = link.DecodedSnapshot().StatusReplies;
        peer.Send(StatusReplyBytes(0, machineState, alarm, jobCount, 1, 60, "a.nc"));
        QElapsedTimer t;
        t.start();
        while (link.DecodedSnapshot().StatusReplies == before && t.elapsed() < 10000)
            QTest::qWait(2);
        return link.DecodedSnapshot().StatusReplies != before;
    }

    LinkShared link;
    QTimer tickTimer;
    QTimer watchdogTimer;
    ScriptedController peer;
    ConnectionController controller{link, tickTimer, watchdogTimer};
    RecordingLinkEvents events{controller};
};

int CommandOf(const QByteArray& request) {
    return request.size() > 4 ? std::uint8_t(request[4]) : -1;
}

QList<int> Commands(const QList<QByteArray>& requests) {
    QList<int> c;
    for (const QByteArray& r : requests)
        c << CommandOf(r);
    return c;
}

// The events the notification rules follow, in order; the rig's whole log is cleared.
QStringList Reported(ControllerRig& rig) {
    return rig.events.TakeOnly(RecordingLinkEvents::Reported());
}

// A tool fetch played by the test: the tick driven by hand, the receiver never started (the test hands
// it the controller's replies with TakeDatagram), the requests caught by a scripted controller. Every
// step happens when the test says, so each order of the receiver's and the tick's actions is exact.
struct FetchRig {
    explicit FetchRig(const std::string& address, int toolCount = 32)
        : peer(address), receiver(link) {
        link.SetAllToolNames("from an earlier fetch");
        link.Sender.OpenTxSocket(address);
        link.LinkStatus.ToolCount = toolCount;
        link.LinkStatus.LinkState = LinkPolling;
    }
    void Answer(const QByteArray& reply) { receiver.TakeDatagram(Bytes(reply), int(reply.size())); }
    void AnswerWithItsName(int tool) { Answer(ToolNameReplyBytes(tool, ToolNameFor(tool))); }
    // The tool the next request asks for (0: none came).
    int NextRequestedTool() {
        const QByteArray request = peer.Take(10000);
        if (request.size() < 6 || CommandOf(request) != int(LinkCommand::ToolName))
            return 0;
        return std::uint8_t(request[5]);
    }
    // 500 ms of a fetch's 10 ms ticks; the last one resends the request or gives the tool up.
    void TicksOfOneResendPeriod() {
        for (int i = 0; i <= ToolResendAfterMs / UiTickToolFetchMs; ++i)
            controller.Tick();
    }
    int State() const { return link.LinkStatus.LinkState.load(); }

    LinkShared link;
    QTimer tickTimer;
    QTimer watchdogTimer;
    ScriptedController peer;
    ConnectionController controller{link, tickTimer, watchdogTimer};
    RecordingLinkEvents events{controller};
    UDP_Server_Thread_Class receiver; // never started
};

// Lets requests that a faulty tick might have sent arrive before counting them.
void SettleNetwork() {
    QTest::qWait(100);
}

} // namespace

class ConnectionControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controllerAddressText_data();
    void controllerAddressText();
    void timersStartDisabledWithTheirIntervals();
    void connectingReportsAddressAndMachineName();
    void connectSequenceReachesPolling();
    void pollingSendsTwoStatusRequestsOnlyAfterAnAnsweredTick();
    void jobCountResetIsSentUntilAcknowledged();
    void lostToolNameRequestIsResentAfter500ms();
    void toolAnsweredOnlyByOtherRepliesIsGivenUp_data();
    void toolAnsweredOnlyByOtherRepliesIsGivenUp();
    void receiverAndTickActingOnTheSameToolSkipNone();
    void watchdogExpiresOn101stTickAndLinkReconnects();
    void watchdogReloadedByAValidDatagramStartsCountingAgain();
    void watchdogExpiryDuringFetchGoesBackToThePollingTick();
    void watchdogDuringFileTransferKeepsTheTransfer();
    void disconnectJoinsReceiverAndStopsTheLink();
    void busyReceivePortIsSkippedAndNextIsAnnounced();
    void clicksDuringTransferOrFetchChangeNothing_data();
    void clicksDuringTransferOrFetchChangeNothing();
    void getToolsDuringPendingResetStartsTheFetch();
    void tickAfterSuccessfulTransferReportsItAndPolls();
    void failedTransferIsReportedOnce();
    void tickDuringTransferOnlyReportsProgress();
    void tickAfterCompletedFetchReturnsToPolling();
    void notificationsHearConnectAndFreshStatuses();
    void statusLeftByAnEarlierConnectionIsNotReported();
    void linkLostIsReportedOnlyWhenTheConnectingViewComesBack();
    void disconnectIsReportedBeforeTheThreadsStop();
    void transferOutcomesAreReported();
    void noAnswerHintAfterThirtySecondsOfSilence_data();
    void noAnswerHintAfterThirtySecondsOfSilence();
};

void ConnectionControllerTest::controllerAddressText_data() {
    QTest::addColumn<bool>("ownNetwork");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("d");
    QTest::addColumn<QString>("text");
    QTest::newRow("octets without leading zeros") << false << 10 << 0 << 0 << 7 << "10.0.0.7";
    QTest::newRow("largest octets") << false << 255 << 255 << 255 << 255 << "255.255.255.255";
    QTest::newRow("own network ignores the octets") << true << 10 << 0 << 0 << 7 << "192.168.4.1";
}

void ConnectionControllerTest::controllerAddressText() {
    QFETCH(bool, ownNetwork);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, d);
    QFETCH(QString, text);
    const std::array<std::uint8_t, 4> ip{std::uint8_t(a), std::uint8_t(b), std::uint8_t(c), std::uint8_t(d)};
    QCOMPARE(ControllerAddressText(ownNetwork, ip), text);
}

void ConnectionControllerTest::timersStartDisabledWithTheirIntervals() {
    LinkShared link;
    QTimer tickTimer;
    QTimer watchdogTimer;
    tickTimer.setInterval(1);
    watchdogTimer.setInterval(1);
    ConnectionController controller(link, tickTimer, watchdogTimer);
    RecordingLinkEvents events(controller);
    QCOMPARE(tickTimer.interval(), 200);
    QVERIFY(!tickTimer.isActive());
    QCOMPARE(watchdogTimer.interval(), 100);
    QVERIFY(!watchdogTimer.isActive());
    QCOMPARE(MachineNameCaption(QString()), QStringLiteral("KORVA"));
    QCOMPARE(MachineNameCaption(QStringLiteral("Router A")), QStringLiteral("Router A"));
    controller.Shutdown(); // nothing to stop
    QVERIFY(events.log.isEmpty());
}

void ConnectionControllerTest::connectingReportsAddressAndMachineName() {
    ControllerRig rig(loopback::ConnectionController.At(0));
    QVERIFY(rig.Connect(QString()));
    QCOMPARE(rig.events.log, QStringList({"ConnectionStarted ", "Connecting " +
                                                                   QString::fromStdString(rig.peer.Address()) +
                                                                   " KORVA"}));
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkConnecting));
    QVERIFY(rig.tickTimer.isActive());
    QVERIFY(!rig.watchdogTimer.isActive());
    QVERIFY(rig.link.Sender.HasTxSocket());
    QCOMPARE(rig.controller.ControllerAddress(), QString::fromStdString(loopback::ConnectionController.At(0)));
}

void ConnectionControllerTest::connectSequenceReachesPolling() {
    ControllerRig rig(loopback::ConnectionController.At(1));
    QVERIFY(rig.Connect());
    rig.events.log.clear();

    // Connecting: Identify announces the receive port, every tick; the ticks report nothing.
    for (int i = 0; i < 2; ++i) {
        const QList<QByteArray> sent = rig.Tick(1);
        QCOMPARE(Commands(sent), QList<int>{2});
        QCOMPARE(sent[0].size(), 10);
        QCOMPARE(ReadInt32(Bytes(sent[0]), 5), rig.link.Network.LocalPort.load());
    }
    QVERIFY(rig.events.log.isEmpty());
    QCOMPARE(rig.peer.AnnouncedPort(), rig.link.Network.LocalPort.load());

    // Identity: the same tick reports it with the tool count, arms the watchdog and sends the first
    // SetClock.
    rig.peer.Send(IdentityReply(5001, 2.5f, "Mill"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.LinkStatus.LinkState.load(), int(LinkIdentified), 10000);
    rig.link.LinkStatus.ConnectionWatchdog = 0;
    rig.events.log.clear();
    QCOMPARE(Commands(rig.Tick(1)), QList<int>{3});
    QCOMPARE(rig.events.log, QStringList({"Identified 5001 Mill 100"}));
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkSettingClock));
    QCOMPARE(rig.link.LinkStatus.ConnectionWatchdog.load(), WatchdogReloadMs);
    QVERIFY(rig.watchdogTimer.isActive());

    // SetClock until acknowledged, then polling.
    const QList<QByteArray> clock = rig.Tick(1);
    QCOMPARE(Commands(clock), QList<int>{3});
    QCOMPARE(clock[0].size(), 14);
    rig.peer.Send(MakeReply(LinkCommand::SetClock));
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.LinkStatus.LinkState.load(), int(LinkPolling), 10000);
    rig.events.log.clear();
    QCOMPARE(Commands(rig.Tick(2)), QList<int>({1, 1})); // the acknowledgement set ReplyFlag
    QCOMPARE(rig.events.log, QStringList({"StatusPolled"}));
    SettleNetwork();
    QCOMPARE(rig.peer.Count(LinkCommand::Identify), 2);
    QCOMPARE(rig.peer.Count(LinkCommand::SetClock), 2);
    QCOMPARE(rig.peer.Count(LinkCommand::Status), 2);
}

void ConnectionControllerTest::pollingSendsTwoStatusRequestsOnlyAfterAnAnsweredTick() {
    ControllerRig rig(loopback::ConnectionController.At(2));
    QVERIFY(rig.Connect());
    rig.link.LinkStatus.LinkState = LinkPolling;
    rig.link.ReplyFlag = false;
    rig.tickTimer.setInterval(10); // a fetch's interval; polling sets 200 again

    QCOMPARE(Commands(rig.Tick(1)), QList<int>{1}); // unanswered
    QCOMPARE(rig.tickTimer.interval(), 200);
    QCOMPARE(Commands(rig.Tick(1)), QList<int>{1});

    rig.peer.Send(StatusReplyBytes(10, 0, 255, 4, 1, 60, "a.nc"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.link.ReplyFlag.load(), 10000);
    QCOMPARE(Commands(rig.Tick(2)), QList<int>({1, 1})); // answered
    // The refresh is handed the decoded reply; the panel does not read the link itself.
    QCOMPARE(rig.events.lastPolled.JobProgress, 10);
    QCOMPARE(rig.events.lastPolled.JobCount, 4);
    QCOMPARE(rig.events.lastPolled.JobTimeSeconds, 60);
    QCOMPARE(rig.events.lastPolled.ControllerFileName, QByteArray("a.nc"));
    QVERIFY(!rig.link.ReplyFlag.load());
    QCOMPARE(Commands(rig.Tick(1)), QList<int>{1}); // unanswered again
    SettleNetwork();
    QCOMPARE(rig.peer.Count(LinkCommand::Status), 5);
    QCOMPARE(rig.peer.Total(), 5);
    QCOMPARE(rig.events.Count("StatusPolled"), 4);
}

void ConnectionControllerTest::jobCountResetIsSentUntilAcknowledged() {
    ControllerRig rig(loopback::ConnectionController.At(3));
    QVERIFY(rig.Connect());
    rig.link.LinkStatus.LinkState = LinkPolling;
    rig.controller.ResetJobCount();
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkResettingJobCount));

    for (int i = 0; i < 3; ++i) {
        const QList<QByteArray> sent = rig.Tick(1);
        QCOMPARE(Commands(sent), QList<int>{5});
        QCOMPARE(sent[0], QByteArray::fromHex("296403000500"));
    }
    QCOMPARE(rig.events.Count("StatusPolled"), 0);
    rig.peer.Send(MakeReply(LinkCommand::ResetJobCount));
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.LinkStatus.LinkState.load(), int(LinkPolling), 10000);
    QCOMPARE(Commands(rig.Tick(2)), QList<int>({1, 1}));
    SettleNetwork();
    QCOMPARE(rig.peer.Count(LinkCommand::ResetJobCount), 3);
}

void ConnectionControllerTest::lostToolNameRequestIsResentAfter500ms() {
    ControllerRig rig(loopback::ConnectionController.At(4));
    QVERIFY(rig.Connect());
    rig.link.LinkStatus.LinkState = LinkPolling;
    rig.link.LinkStatus.ToolCount = 32;
    rig.events.log.clear();

    const int before = rig.peer.Total();
    rig.controller.FetchTools();
    QVERIFY(rig.peer.WaitForTotal(before + 1, 10000));
    QCOMPARE(rig.events.log, QStringList({"ToolFetchStarted"}));
    QCOMPARE(rig.tickTimer.interval(), 10);
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkFetchingTools));
    QCOMPARE(rig.link.LinkStatus.RequestedTool.load(), 1);
    QCOMPARE(CommandOf(rig.peer.Requests().last()), 8);
    QCOMPARE(int(std::uint8_t(rig.peer.Requests().last()[5])), 1);

    // The request is lost: 50 ticks of 10 ms count up to 500, the 51st resends it.
    rig.events.log.clear();
    for (int i = 0; i < 50; ++i)
        rig.controller.Tick();
    SettleNetwork();
    QCOMPARE(rig.peer.Count(LinkCommand::ToolName), 1);
    QCOMPARE(rig.link.LinkStatus.ToolResendClock.load(), 500);
    QCOMPARE(rig.events.Count("ToolFetchProgress 1 32"), 50);
    const QList<QByteArray> resent = rig.Tick(1);
    QCOMPARE(Commands(resent), QList<int>{8});
    QCOMPARE(int(std::uint8_t(resent[0][5])), 1);
    QCOMPARE(rig.link.LinkStatus.ToolResendClock.load(), 0);

    // The reply chains tool 2 at once and restarts the resend clock.
    rig.controller.Tick();
    QCOMPARE(rig.link.LinkStatus.ToolResendClock.load(), 10);
    rig.peer.Send(ToolNameReplyBytes(1, "Drill 3"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.LinkStatus.RequestedTool.load(), 2, 10000);
    QVERIFY(rig.peer.WaitForTotal(before + 3, 10000));
    QCOMPARE(int(std::uint8_t(rig.peer.Requests().last()[5])), 2);
    QCOMPARE(rig.link.ToolName(1), QByteArray("Drill 3"));
    QCOMPARE(rig.link.LinkStatus.ToolResendClock.load(), 0);
}

void ConnectionControllerTest::toolAnsweredOnlyByOtherRepliesIsGivenUp_data() {
    QTest::addColumn<int>("tool");          // the tool whose requests are answered otherwise
    QTest::addColumn<QByteArray>("answer"); // what answers them (empty: nothing)
    QTest::addColumn<int>("copies");        // how many times it comes per answered request
    QTest::addColumn<int>("answerEvery");   // every request, or every other one (silent between)
    QTest::addColumn<int>("sends");         // requests for the tool until it is given up (0: never)
    const QByteArray zero = ToolNameReplyBytes(0, "stray");
    const QByteArray above = ToolNameReplyBytes(119, "stray");
    const QByteArray next = ToolNameReplyBytes(6, ToolNameFor(6));
    const QByteArray previous = ToolNameReplyBytes(4, ToolNameFor(4));
    // The first request and three resends, each answered otherwise: given up.
    QTest::newRow("tool 0") << 5 << zero << 1 << 1 << 4;
    QTest::newRow("tool 0 twice") << 5 << zero << 2 << 1 << 4;
    QTest::newRow("tool 119") << 5 << above << 1 << 1 << 4;
    QTest::newRow("tool 119 twice") << 5 << above << 2 << 1 << 4;
    QTest::newRow("the next tool") << 5 << next << 1 << 1 << 4;
    QTest::newRow("the next tool twice") << 5 << next << 2 << 1 << 4;
    QTest::newRow("the previous tool") << 5 << previous << 1 << 1 << 4;
    QTest::newRow("the previous tool twice") << 5 << previous << 2 << 1 << 4;
    QTest::newRow("another reply altogether") << 5 << MakeReply(LinkCommand::SetClock) << 1 << 1 << 4;
    // Silent requests between them are not counted, and do not start the count again.
    QTest::newRow("tool 0, every other request") << 5 << zero << 1 << 2 << 7;
    // Silence alone is the watchdog's to end.
    QTest::newRow("no reply at all") << 5 << QByteArray() << 0 << 1 << 0;
    QTest::newRow("the last tool, tool 0") << 32 << zero << 1 << 1 << 4;
}

void ConnectionControllerTest::toolAnsweredOnlyByOtherRepliesIsGivenUp() {
    QFETCH(int, tool);
    QFETCH(QByteArray, answer);
    QFETCH(int, copies);
    QFETCH(int, answerEvery);
    QFETCH(int, sends);
    FetchRig rig(loopback::ConnectionController.At(9));
    QVERIFY(rig.peer.Bound());
    rig.controller.FetchTools();

    // The controller answers every request with the tool's name, except those for `tool`.
    constexpr int SendsWatched = 12; // where a tool that is never given up is left waiting
    int sendsOfTool = 0;
    while (rig.State() == LinkFetchingTools && sendsOfTool < SendsWatched) {
        const int requested = rig.NextRequestedTool();
        QVERIFY2(requested != 0, "no request came");
        QVERIFY(requested <= 32);
        if (requested != tool) {
            rig.AnswerWithItsName(requested);
            continue;
        }
        ++sendsOfTool;
        if (sendsOfTool % answerEvery == 1 % answerEvery)
            for (int i = 0; i < copies; ++i)
                rig.Answer(answer);
        rig.TicksOfOneResendPeriod();
    }

    if (sends == 0) {
        QCOMPARE(rig.State(), int(LinkFetchingTools));
        QCOMPARE(rig.link.LinkStatus.RequestedTool.load(), tool);
        QCOMPARE(rig.NextRequestedTool(), tool); // asked for again and again
        return;
    }
    // Given up 500 ms after its last request, which was answered otherwise too: a name left from an
    // earlier fetch is gone.
    QCOMPARE(sendsOfTool, sends);
    QCOMPARE(rig.link.ToolName(tool), QByteArray("-"));
    if (tool < 32) {
        // The fetch went on from the next tool to the last, which ended it; the next tick shows the end.
        QCOMPARE(rig.State(), int(LinkToolsFetched));
        rig.controller.Tick();
    } // giving up the last tool ends the fetch, and the same tick shows the end
    QCOMPARE(rig.State(), int(LinkPolling));
    QCOMPARE(rig.events.Count("ToolFetchEnded"), 1);
    QCOMPARE(rig.link.LinkStatus.RequestedTool.load(), 32);
    for (int n = 1; n <= 32; ++n) {
        if (n != tool)
            QCOMPARE(rig.link.ToolName(n), ToolNameFor(n));
    }
    SettleNetwork();
    QCOMPARE(rig.peer.Count(LinkCommand::ToolName), 31 + sends);
}

void ConnectionControllerTest::receiverAndTickActingOnTheSameToolSkipNone() {
    FetchRig rig(loopback::ConnectionController.At(10));
    QVERIFY(rig.peer.Bound());
    const QByteArray stray = ToolNameReplyBytes(0, "stray");
    rig.controller.FetchTools();
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(rig.NextRequestedTool(), n);
        rig.AnswerWithItsName(n);
    }

    // Tool 5: the tick gives it up, and then its name arrives after all. The name is kept; the fetch
    // is not moved on a second time, so tool 6 is not skipped.
    for (int send = 1; send <= 4; ++send) {
        QCOMPARE(rig.NextRequestedTool(), 5);
        rig.Answer(stray);
        rig.TicksOfOneResendPeriod();
    }
    QCOMPARE(rig.NextRequestedTool(), 6);
    QCOMPARE(rig.link.ToolName(5), QByteArray("-"));
    rig.AnswerWithItsName(5);
    QCOMPARE(rig.link.ToolName(5), ToolNameFor(5));
    QCOMPARE(rig.link.LinkStatus.RequestedTool.load(), 6);

    // Tool 6: answered otherwise three times; on the fourth request its name arrives just before
    // the tick would give it up. The receiver moves on; the count begins again for tool 7.
    for (int send = 1; send <= 3; ++send) {
        if (send > 1)
            QCOMPARE(rig.NextRequestedTool(), 6);
        rig.Answer(stray);
        rig.TicksOfOneResendPeriod();
    }
    QCOMPARE(rig.NextRequestedTool(), 6);
    rig.Answer(stray);
    rig.AnswerWithItsName(6);
    QCOMPARE(rig.NextRequestedTool(), 7);
    // The tick that had found tool 6 last asked for, acting just after the receiver: nothing more
    // moves, nothing is sent, and tool 6 keeps its name.
    const ToolFetchStep late = rig.link.SkipTool(6);
    QCOMPARE(late.nextTool, 0);
    QVERIFY(!late.ended);
    QCOMPARE(rig.link.LinkStatus.RequestedTool.load(), 7);
    QCOMPARE(rig.link.ToolName(6), ToolNameFor(6));
    // Tool 7 answered otherwise once is asked for again, not given up.
    rig.Answer(stray);
    rig.TicksOfOneResendPeriod();
    QCOMPARE(rig.NextRequestedTool(), 7);
    QCOMPARE(rig.link.LinkStatus.RequestedTool.load(), 7);

    // The rest of the fetch goes as usual.
    for (int n = 7; n <= 32; ++n) {
        rig.AnswerWithItsName(n);
        if (n < 32)
            QCOMPARE(rig.NextRequestedTool(), n + 1);
    }
    QCOMPARE(rig.State(), int(LinkToolsFetched));
    // The tick that had found the last tool asked for, after the receiver has ended the fetch.
    const ToolFetchStep afterEnd = rig.link.SkipTool(32);
    QVERIFY(!afterEnd.ended);
    QCOMPARE(rig.link.ToolName(32), ToolNameFor(32));
    for (int n = 1; n <= 32; ++n)
        QCOMPARE(rig.link.ToolName(n), ToolNameFor(n));
    SettleNetwork();
    // 1 to 4; 5 four times and 6; 6 three more times and 7; 7 again; 8 to 32.
    QCOMPARE(rig.peer.Total(), 4 + 5 + 4 + 1 + 25);
}

void ConnectionControllerTest::watchdogExpiresOn101stTickAndLinkReconnects() {
    ControllerRig rig(loopback::ConnectionController.At(5));
    QVERIFY(rig.Connect());
    QVERIFY(rig.ReachConnectedView());
    rig.events.log.clear();

    for (int i = 0; i < 100; ++i)
        rig.controller.WatchdogTick();
    QCOMPARE(rig.link.LinkStatus.ConnectionWatchdog.load(), 0);
    QVERIFY(rig.events.log.isEmpty()); // still connected after 100 ticks
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkSettingClock));

    rig.controller.WatchdogTick(); // the 101st
    QCOMPARE(rig.events.log, QStringList({"Connecting " + QString::fromStdString(rig.peer.Address()) +
                                              " Mill One",
                                          "ConnectionLost"}));
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkConnecting));
    QVERIFY(!rig.watchdogTimer.isActive());
    QVERIFY(rig.tickTimer.isActive());
    QVERIFY(rig.link.ReceiverRunning.load()); // the receiver and its port stay

    // The controller answers again: identity, connected view, watchdog armed.
    rig.events.log.clear();
    QVERIFY(rig.ReachConnectedView(5001));
    QVERIFY(rig.events.log.contains(QStringLiteral("Identified 5001 Mill 100")));
    QCOMPARE(rig.link.LinkStatus.ConnectionWatchdog.load(), WatchdogReloadMs);
    QVERIFY(rig.watchdogTimer.isActive());
}

void ConnectionControllerTest::watchdogReloadedByAValidDatagramStartsCountingAgain() {
    ControllerRig rig(loopback::ConnectionController.At(6));
    QVERIFY(rig.Connect());
    QVERIFY(rig.ReachConnectedView());
    for (int i = 0; i < 60; ++i)
        rig.controller.WatchdogTick();
    QCOMPARE(rig.link.LinkStatus.ConnectionWatchdog.load(), 4000);
    rig.peer.Send(MakeReply(LinkCommand::SetClock));
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.LinkStatus.ConnectionWatchdog.load(), WatchdogReloadMs, 10000);
    rig.events.log.clear();
    for (int i = 0; i < 100; ++i)
        rig.controller.WatchdogTick();
    QVERIFY(rig.events.log.isEmpty());
    rig.controller.WatchdogTick();
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkConnecting));
}

void ConnectionControllerTest::watchdogExpiryDuringFetchGoesBackToThePollingTick() {
    ControllerRig rig(loopback::ConnectionController.At(13));
    QVERIFY(rig.Connect());
    QVERIFY(rig.ReachConnectedView());
    rig.link.LinkStatus.LinkState = LinkPolling;
    const int before = rig.peer.Total();
    rig.controller.FetchTools();
    QVERIFY(rig.peer.WaitForTotal(before + 1, 10000)); // the ToolName request for tool 1
    QCOMPARE(rig.tickTimer.interval(), 10);

    rig.link.LinkStatus.ConnectionWatchdog = 0;
    rig.controller.WatchdogTick();
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkConnecting));
    // Identify at the polling pace, not 100 times a second.
    QCOMPARE(rig.tickTimer.interval(), 200);
    QVERIFY(rig.tickTimer.isActive());
    QCOMPARE(Commands(rig.Tick(1)), QList<int>{2});
}

void ConnectionControllerTest::watchdogDuringFileTransferKeepsTheTransfer() {
    ControllerRig rig(loopback::ConnectionController.At(7));
    QVERIFY(rig.Connect());
    QVERIFY(rig.ReachConnectedView());
    rig.link.LinkStatus.LinkState = LinkSendingFile;
    rig.link.LinkStatus.ConnectionWatchdog = 0;
    rig.events.log.clear();
    for (int i = 0; i < 5; ++i)
        rig.controller.WatchdogTick();
    QVERIFY(rig.events.log.isEmpty());
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkSendingFile));
    QVERIFY(rig.watchdogTimer.isActive());

    // The transfer ends with a failure: the next watchdog tick shows the connecting view.
    rig.link.LinkStatus.LinkState = LinkPolling;
    rig.controller.WatchdogTick();
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkConnecting));
}

void ConnectionControllerTest::disconnectJoinsReceiverAndStopsTheLink() {
    ControllerRig rig(loopback::ConnectionController.At(8));
    QVERIFY(rig.Connect());
    QVERIFY(rig.ReachConnectedView());
    rig.link.LinkStatus.LinkState = LinkPolling;

    QElapsedTimer t;
    t.start();
    rig.controller.Disconnect();
    // At most one receive timeout (1000 ms); generous for a loaded machine.
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(rig.controller.Receiver() == nullptr);
    QVERIFY(!rig.link.ReceiverRunning.load());
    QVERIFY(!rig.link.Sender.HasTxSocket());
    QVERIFY(!rig.tickTimer.isActive());
    QVERIFY(!rig.watchdogTimer.isActive());
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkPolling)); // left as it was

    // A new connection starts again in LinkConnecting with a new receiver.
    QVERIFY(rig.Connect());
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkConnecting));
    QVERIFY(rig.controller.Receiver() != nullptr);
    rig.controller.Shutdown();
    QVERIFY(!rig.link.ReceiverRunning.load());
    rig.controller.Shutdown(); // twice is harmless
}

void ConnectionControllerTest::busyReceivePortIsSkippedAndNextIsAnnounced() {
    // Other test programs may hold ports of the range at the same time: hold the first free one.
    UdpSocket holder;
    const int held = test::HoldFirstFreeReceivePort(holder);
    QVERIFY(held != 0);
    ControllerRig rig(loopback::ConnectionController.At(9));
    QVERIFY(rig.Connect());
    const int bound = rig.link.Network.LocalPort.load();
    QVERIFY(bound != held);
    QVERIFY(bound >= LinkPacket::FirstLocalPort && bound <= LinkPacket::LastLocalPort);
    const QList<QByteArray> sent = rig.Tick(1);
    QCOMPARE(ReadInt32(Bytes(sent.value(0)), 5), bound);
    // The reply to the announced port arrives.
    rig.peer.Send(IdentityReply(5000, 1.0f, "Mill"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.LinkStatus.LinkState.load(), int(LinkIdentified), 10000);
}

void ConnectionControllerTest::clicksDuringTransferOrFetchChangeNothing_data() {
    QTest::addColumn<int>("state");
    QTest::newRow("file transfer") << int(LinkSendingFile);
    QTest::newRow("tool fetch") << int(LinkFetchingTools);
    QTest::newRow("file sent, its outcome not shown yet") << int(LinkFileSent);
}

void ConnectionControllerTest::clicksDuringTransferOrFetchChangeNothing() {
    QFETCH(int, state);
    ControllerRig rig(loopback::ConnectionController.At(10));
    QVERIFY(rig.Connect());
    rig.link.LinkStatus.LinkState = state;
    rig.link.LinkStatus.RequestedTool = 7;
    rig.link.LinkStatus.ToolCount = 32;
    rig.link.LinkStatus.ToolResendClock = 120;
    rig.tickTimer.setInterval(100);
    rig.events.log.clear();

    rig.controller.ResetJobCount();
    rig.controller.FetchTools();
    rig.controller.FetchTools();
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), state);
    QCOMPARE(rig.link.LinkStatus.RequestedTool.load(), 7);
    QCOMPARE(rig.link.LinkStatus.ToolResendClock.load(), 120);
    QCOMPARE(rig.tickTimer.interval(), 100);
    QVERIFY(rig.events.log.isEmpty());
    SettleNetwork();
    QCOMPARE(rig.peer.Total(), 0);
}

void ConnectionControllerTest::getToolsDuringPendingResetStartsTheFetch() {
    ControllerRig rig(loopback::ConnectionController.At(11));
    QVERIFY(rig.Connect());
    rig.link.LinkStatus.LinkState = LinkPolling;
    rig.link.LinkStatus.ToolCount = 118;
    rig.controller.ResetJobCount();
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkResettingJobCount));

    rig.controller.FetchTools();
    QVERIFY(rig.peer.WaitForTotal(1, 10000));
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkFetchingTools));
    QCOMPARE(Commands(rig.peer.Requests()), QList<int>{8});
    rig.events.log.clear();
    for (int i = 0; i < 3; ++i)
        rig.controller.Tick();
    SettleNetwork();
    QCOMPARE(rig.peer.Count(LinkCommand::ResetJobCount), 0);
    QCOMPARE(rig.peer.Total(), 1);
    QCOMPARE(rig.events.log, QStringList(3, QStringLiteral("ToolFetchProgress 1 118")));
}

void ConnectionControllerTest::tickAfterSuccessfulTransferReportsItAndPolls() {
    ControllerRig rig(loopback::ConnectionController.At(12));
    QVERIFY(rig.Connect());
    LeaveTransferEnd(rig.link, TransferEnd::Kind::Sent, "part.nc");
    rig.link.ReplyFlag = false;
    rig.tickTimer.setInterval(100);
    rig.events.log.clear();
    QCOMPARE(Commands(rig.Tick(1)), QList<int>{1}); // the same tick already polls
    QCOMPARE(rig.events.log, QStringList({"TransferSent part.nc", "StatusPolled"}));
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkPolling));
    QCOMPARE(rig.tickTimer.interval(), 200);
}

void ConnectionControllerTest::failedTransferIsReportedOnce() {
    ControllerRig rig(loopback::ConnectionController.At(13));
    QVERIFY(rig.Connect());
    for (int code = TransferNoResponse; code <= TransferLastResult; ++code) {
        LeaveTransferEnd(rig.link, TransferEnd::Kind::Failed, "part.nc", code);
        QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkPolling));
        rig.events.log.clear();
        rig.Tick(1);
        QCOMPARE(rig.events.log,
                 QStringList({QStringLiteral("TransferFailed %1 part.nc").arg(code), "StatusPolled"}));
        QCOMPARE(rig.link.LinkStatus.TransferResult.load(), int(TransferNone));
        rig.events.log.clear();
        rig.Tick(1);
        QCOMPARE(rig.events.log, QStringList({"StatusPolled"}));
    }
}

void ConnectionControllerTest::tickDuringTransferOnlyReportsProgress() {
    ControllerRig rig(loopback::ConnectionController.At(14));
    QVERIFY(rig.Connect());
    rig.link.LinkStatus.LinkState = LinkSendingFile;
    rig.link.ReplyFlag = true;
    rig.events.log.clear();
    for (int i = 0; i < 3; ++i)
        rig.controller.Tick();
    QCOMPARE(rig.events.log, QStringList(3, QStringLiteral("TransferRunning")));
    QCOMPARE(rig.tickTimer.interval(), 100);
    QVERIFY(rig.link.ReplyFlag.load());
    SettleNetwork();
    QCOMPARE(rig.peer.Total(), 0);

    // The connecting view is refused while a file is sent.
    rig.events.log.clear();
    rig.controller.ConnectAgain();
    QVERIFY(rig.events.log.isEmpty());
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkSendingFile));
}

void ConnectionControllerTest::tickAfterCompletedFetchReturnsToPolling() {
    ControllerRig rig(loopback::ConnectionController.At(0));
    QVERIFY(rig.Connect());
    rig.link.LinkStatus.LinkState = LinkToolsFetched;
    rig.events.log.clear();
    rig.controller.Tick();
    // Reported once; the status line, the ring and the list are the listeners' business.
    QCOMPARE(rig.events.log, QStringList({"ToolFetchEnded"}));
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkPolling));
    SettleNetwork();
    QCOMPARE(rig.peer.Total(), 0); // polling resumes on the next tick
}

void ConnectionControllerTest::notificationsHearConnectAndFreshStatuses() {
    ControllerRig rig(loopback::ConnectionController.At(1));
    QVERIFY(rig.Connect(QStringLiteral("Mill 3")));
    QCOMPARE(Reported(rig), QStringList{"ConnectionStarted Mill 3"});
    QVERIFY(rig.ReachConnectedView());
    QCOMPARE(Reported(rig), QStringList{"Identified 5000 Mill 32"});

    // Polling before the first status reply of this connection: nothing to report.
    rig.link.LinkStatus.LinkState = LinkPolling;
    rig.controller.Tick();
    rig.controller.Tick();
    QCOMPARE(rig.events.Count("StatusPolled"), 2);
    QVERIFY(Reported(rig).isEmpty());

    // Each reply is reported once, with the snapshot the panel was given.
    QVERIFY(rig.SendStatus(2, 255, 4));
    rig.controller.Tick();
    rig.controller.Tick();
    QCOMPARE(Reported(rig), QStringList{"StatusReceived 2 255 4 #1"});

    // A known alarm ends the tick after the refresh; its status is reported all the same.
    QVERIFY(rig.SendStatus(0, 7, 5));
    rig.controller.Tick();
    QCOMPARE(rig.events.log, QStringList({"StatusPolled", "StatusReceived 0 7 5 #2"}));
    QCOMPARE(Reported(rig), QStringList{"StatusReceived 0 7 5 #2"});
    QCOMPARE(rig.events.lastPolled.AlarmCode, std::uint8_t(7));

    // Statuses that arrive outside polling wait for the next polling tick; the latest one counts.
    rig.link.LinkStatus.LinkState = LinkResettingJobCount;
    QVERIFY(rig.SendStatus(0, 255, 5));
    QVERIFY(rig.SendStatus(0, 255, 0));
    rig.controller.Tick();
    QVERIFY(Reported(rig).isEmpty());
    rig.link.LinkStatus.LinkState = LinkPolling;
    rig.controller.Tick();
    QCOMPARE(Reported(rig), QStringList{"StatusReceived 0 255 0 #4"});
}

void ConnectionControllerTest::statusLeftByAnEarlierConnectionIsNotReported() {
    ControllerRig rig(loopback::ConnectionController.At(2));
    QVERIFY(rig.Connect());
    QVERIFY(rig.ReachConnectedView());
    rig.link.LinkStatus.LinkState = LinkPolling;
    QVERIFY(rig.SendStatus(2, 255, 4));
    rig.controller.Tick();
    rig.controller.Disconnect();
    rig.events.log.clear();

    // The next connection: its first polling ticks still find the earlier connection's status in the
    // decoded record. It is not this connection's state, so it is not reported.
    QVERIFY(rig.Connect());
    QVERIFY(rig.ReachConnectedView());
    rig.link.LinkStatus.LinkState = LinkPolling;
    rig.controller.Tick();
    rig.controller.Tick();
    QCOMPARE(rig.events.lastPolled.MachineState, std::uint8_t(2)); // the panel shows it as before
    QCOMPARE(Reported(rig), QStringList({"ConnectionStarted Mill One", "Identified 5000 Mill 32"}));

    QVERIFY(rig.SendStatus(0, 7, 5));
    rig.controller.Tick();
    QCOMPARE(Reported(rig), QStringList{"StatusReceived 0 7 5 #2"});
}

void ConnectionControllerTest::linkLostIsReportedOnlyWhenTheConnectingViewComesBack() {
    ControllerRig rig(loopback::ConnectionController.At(3));
    QVERIFY(rig.Connect());
    QVERIFY(rig.ReachConnectedView());
    rig.events.log.clear();

    // The watchdog runs out during a transfer: the view stays, nothing is lost yet.
    rig.link.LinkStatus.LinkState = LinkSendingFile;
    rig.link.LinkStatus.ConnectionWatchdog = 0;
    for (int i = 0; i < 3; ++i)
        rig.controller.WatchdogTick();
    QVERIFY(Reported(rig).isEmpty());

    // The transfer has ended: the connecting view comes back, and that is the loss.
    rig.link.LinkStatus.LinkState = LinkPolling;
    rig.controller.WatchdogTick();
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkConnecting));
    QCOMPARE(Reported(rig), QStringList{"ConnectionLost"});

    // The link comes back by itself: no new connection, identified again.
    QVERIFY(rig.ReachConnectedView());
    QCOMPARE(Reported(rig), QStringList{"Identified 5000 Mill 32"});
}

void ConnectionControllerTest::disconnectIsReportedBeforeTheThreadsStop() {
    ControllerRig rig(loopback::ConnectionController.At(4));
    QVERIFY(rig.Connect());
    QVERIFY(rig.ReachConnectedView());
    // The transfer's owner stops it and reports its end before it disconnects; an end still left
    // in the link then is nothing the machinist is told of, now or at the next connection.
    LeaveTransferEnd(rig.link, TransferEnd::Kind::Stopped, "part.nc", TransferNone, true);
    rig.events.log.clear();
    rig.controller.Disconnect();
    QCOMPARE(rig.events.TakeLog(), QStringList({"Disconnecting"}));
    QVERIFY(!rig.link.TransferEndWaiting());
    rig.controller.Shutdown(); // the program's end reports nothing
    QCOMPARE(rig.events.TakeLog(), QStringList());
    QVERIFY(rig.Connect());
    rig.controller.Tick();
    QCOMPARE(rig.events.Count("Transfer"), 0);
}

void ConnectionControllerTest::transferOutcomesAreReported() {
    ControllerRig rig(loopback::ConnectionController.At(5));
    QVERIFY(rig.Connect());
    rig.events.log.clear();

    // Success: once, with the file's name.
    LeaveTransferEnd(rig.link, TransferEnd::Kind::Sent, "Bracket v2.nc");
    rig.controller.Tick();
    rig.controller.Tick();
    QCOMPARE(rig.events.Count("TransferSent"), 1);
    QCOMPARE(Reported(rig), QStringList{"TransferSent Bracket v2.nc"});

    // Failure: each code once, with the file's name.
    for (int code = TransferNoResponse; code <= TransferLastResult; ++code) {
        LeaveTransferEnd(rig.link, TransferEnd::Kind::Failed, "Bracket v2.nc", code);
        rig.controller.Tick();
        rig.controller.Tick();
        QCOMPARE(Reported(rig), QStringList{QStringLiteral("TransferFailed %1 Bracket v2.nc").arg(code)});
    }

    // A stop: once, with what the drive holds.
    LeaveTransferEnd(rig.link, TransferEnd::Kind::Stopped, "Bracket v2.nc", TransferNone, true);
    rig.controller.Tick();
    rig.controller.Tick();
    QCOMPARE(Reported(rig), QStringList{"TransferStopped Bracket v2.nc 1422 of 2048 cut short"});

    // Reported at once by whoever has just stopped the transfer, and then not again by the tick.
    LeaveTransferEnd(rig.link, TransferEnd::Kind::Stopped, "Bracket v2.nc");
    const std::optional<TransferEnd> end = rig.controller.ReportTransferEnd();
    QVERIFY(end.has_value());
    QCOMPARE(end->kind, TransferEnd::Kind::Stopped);
    QVERIFY(!rig.controller.ReportTransferEnd().has_value());
    rig.controller.Tick();
    QCOMPARE(Reported(rig), QStringList{"TransferStopped Bracket v2.nc 0 of 2048"});
    QCOMPARE(rig.link.LinkStatus.LinkState.load(), int(LinkPolling));
}

void ConnectionControllerTest::noAnswerHintAfterThirtySecondsOfSilence_data() {
    QTest::addColumn<int>("replyAtMs"); // when the controller sends its one reply (-1: never)
    QTest::addColumn<bool>("identity"); // an identity reply, else a status reply
    QTest::addColumn<int>("endMs");
    // The hint's changes: +ms raised at that moment, -ms taken away.
    QTest::addColumn<QList<int>>("changes");
    QTest::newRow("silent 29 s: no hint") << -1 << false << 29000 << QList<int>{};
    QTest::newRow("silent 30 s: the hint") << -1 << false << 40000 << QList<int>{30000};
    QTest::newRow("a reply at 10 s: never") << 10000 << false << 45000 << QList<int>{};
    QTest::newRow("a status reply takes it away") << 35000 << false << 70000 << QList<int>{30000, -35000};
    QTest::newRow("the identity takes it away") << 35000 << true << 36000 << QList<int>{30000, -35000};
}

// Connecting ticks once a second on a fake clock; the controller replies once, or never.
void ConnectionControllerTest::noAnswerHintAfterThirtySecondsOfSilence() {
    QFETCH(int, replyAtMs);
    QFETCH(bool, identity);
    QFETCH(int, endMs);
    QFETCH(QList<int>, changes);
    ControllerRig rig(loopback::ConnectionController.At(0));
    FakeClock clock;
    rig.controller.SetClock(clock);
    const std::int64_t start = clock.NowMs();
    QList<int> seen;
    QObject::connect(&rig.controller, &ConnectionController::NoAnswerYet, [&](bool noAnswer) {
        const int at = int(clock.NowMs() - start);
        seen << (noAnswer ? at : -at);
    });
    QVERIFY(rig.Connect());
    rig.Tick(1);
    for (int at = 1000; at <= endMs; at += 1000) {
        clock.Advance(1000);
        if (at == replyAtMs) {
            rig.peer.Send(identity ? IdentityReply(5000, 2.5f, "Mill") : StatusReplyBytes(0, 0, 255, 1, 1, 60, "a.nc"));
            QTRY_VERIFY(rig.link.ReplyFlag.load());
        }
        rig.controller.Tick();
    }
    QCOMPARE(seen, changes);

    // Disconnect takes a hint still up away.
    rig.controller.Disconnect();
    if (!changes.isEmpty() && changes.last() > 0)
        QCOMPARE(seen.last(), -endMs);
}

QTEST_GUILESS_MAIN(ConnectionControllerTest)
#include "tst_connection_controller.moc"
