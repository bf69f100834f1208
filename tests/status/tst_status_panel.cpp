/*
 * Checks that StatusPanel turns each DecodedStatus into calls on a StatusView, drawing only what
 * changed since its last refresh. The panel keeps what it last drew in ShownStatus.
 * RedrawAfterConnecting and RedrawStateAndRing reset parts of it, so the next RefreshStatus draws
 * those parts again. PanelFixture puts a RecordingStatusView under the panel: each test edits
 * decoded, calls refresh, then reads the view's state or the log of that one refresh. Alarms, the
 * tool change request and the connecting and tool fetch looks share one status line, and the tests
 * pin which wins.
 */
#include "RecordingStatusView.h"
#include "link/AlarmRule.h"
#include "link/LinkPacket.h"
#include "look/Colours.h"
#include "status/StatusPanel.h"

#include <QtTest>

using namespace korva;
using korva::test::RecordingStatusView;

namespace {

// The two machine states the panel tells apart: 2 draws Machining, and every other value, 7
// included, draws Machine Stopped.
constexpr std::uint8_t Stopped = 0;
constexpr std::uint8_t Machining = 2;

// A recording view and the panel over it, as the connecting ticks leave the panel (machine state,
// job progress and job count to be drawn again).
struct PanelFixture {
    PanelFixture() { panel.RedrawAfterConnecting(); }

    // One refresh; whether the tick ends after it (the alarm shown is a known one).
    bool refresh() {
        // Clearing first makes the log hold only the calls of this refresh, which the tests
        // expecting an empty log rely on.
        view.log.clear();
        panel.RefreshStatus(decoded);
        // The result comes from decoded alone by the tick's rule, not from the panel: code 9 gives
        // true, while code 6 or NoAlarm gives false.
        return decoded.AlarmCode != LinkPacket::NoAlarm && IsKnownAlarm(decoded.AlarmCode);
    }

    const ShownStatus& shown() const { return panel.Shown(); }

    RecordingStatusView view;
    // Members are built in declaration order, so view exists before panel is handed it, and it is
    // destroyed only after panel.
    StatusPanel panel{view};
    DecodedStatus decoded;
};

} // namespace

class TestStatusPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void identityIsWrittenToTheView();
    void firstRefreshAfterConnectingDrawsEverything_data();
    void firstRefreshAfterConnectingDrawsEverything();
    void refreshWithoutChangesDrawsNothing();
    void jobProgressAbove100GoesToTheRingUnchanged();
    void knownAlarmShowsItsTextAndEndsTheRefresh_data();
    void knownAlarmShowsItsTextAndEndsTheRefresh();
    void unknownAlarmKeepsTheCaptionAndStillShowsToolChange_data();
    void unknownAlarmKeepsTheCaptionAndStillShowsToolChange();
    void clearedAlarmRedrawsMachineStateVisibleWithoutBlink();
    void toolChangeAppearsAndClears();
    void machineStateChangeReplacesChangeToolUntilRequestReturns();
    void beforeAnyStatusReplyNoAlarmIsShown();
    void connectingAndToolFetchLooks_data();
    void connectingAndToolFetchLooks();
    void redrawRequestsDrawTheirValuesAgain_data();
    void redrawRequestsDrawTheirValuesAgain();
};

// ShowIdentity must make exactly one view call, writing the whole three-line identity text in one
// SetIdentityText.
void TestStatusPanel::identityIsWrittenToTheView() {
    PanelFixture f;
    f.decoded.IsK8 = true;
    f.decoded.SerialNumber = 7000;
    f.decoded.SoftwareName = "Mill 5-Axis";
    f.decoded.CoreVersion = 3.1f;
    f.panel.ShowIdentity(f.decoded);
    QCOMPARE(f.view.identity, QStringLiteral("Serial No: K8-7000\nMill 5-Axis\nCore Version: 3.10"));
    QCOMPARE(f.view.log.size(), 1);
}

// Machining draws green at 24 pixels; Stopped and any unlisted state such as 7 draw in the text
// colour at 16 pixels.
void TestStatusPanel::firstRefreshAfterConnectingDrawsEverything_data() {
    QTest::addColumn<int>("machineState");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<std::uint32_t>("statusColour");
    QTest::addColumn<int>("statusSize");
    QTest::newRow("machining") << int(Machining) << "Machining" << colour::Green << 24;
    QTest::newRow("stopped") << int(Stopped) << "Machine Stopped" << colour::Text << 16;
    QTest::newRow("other states count as stopped") << 7 << "Machine Stopped" << colour::Text << 16;
}

void TestStatusPanel::firstRefreshAfterConnectingDrawsEverything() {
    QFETCH(int, machineState);
    QFETCH(QString, statusText);
    QFETCH(std::uint32_t, statusColour);
    QFETCH(int, statusSize);

    PanelFixture f;
    f.view.statusVisible = false; // the connecting view's blink may have left it hidden
    f.decoded.MachineState = static_cast<std::uint8_t>(machineState);
    f.decoded.JobProgress = 40;
    f.decoded.JobCount = 3;
    f.decoded.JobTimeSeconds = 3909;
    f.decoded.ControllerFileName = "PART1.NC";

    // With no alarm the refresh must not end the tick. It must leave the line visible with the
    // blink off, and the panel must record the drawn state, progress and count.
    QVERIFY(!f.refresh());
    QCOMPARE(f.view.ring, 40);
    QCOMPARE(f.view.jobs, QStringLiteral("Jobs: 3"));
    QCOMPARE(f.view.statusText, statusText);
    QCOMPARE(f.view.statusColour, statusColour);
    QCOMPARE(f.view.statusSize, statusSize);
    QVERIFY(f.view.statusVisible);
    QVERIFY(!f.view.blink);
    QCOMPARE(f.shown().ShownMachineState, static_cast<std::uint8_t>(machineState));
    QCOMPARE(f.shown().ShownJobProgress, 40);
    QCOMPARE(f.shown().ShownJobCount, 3);
}

// The first refresh draws everything, so each of the three identical refreshes must log no call at
// all, the tool change line included. The failure message joins the log to show what was drawn.
void TestStatusPanel::refreshWithoutChangesDrawsNothing() {
    PanelFixture f;
    f.decoded.MachineState = Machining;
    f.decoded.JobProgress = 55;
    f.decoded.JobCount = 9;
    f.decoded.JobTimeSeconds = 120;
    f.decoded.ToolChangeRequest = true;
    f.refresh();
    QVERIFY(!f.view.log.isEmpty());

    for (int i = 0; i < 3; ++i) {
        QVERIFY(!f.refresh());
        QVERIFY2(f.view.log.isEmpty(), qPrintable(f.view.log.join(QLatin1Char('|'))));
    }

    // A change of one value redraws that value only.
    f.decoded.JobCount = 10;
    f.refresh();
    QCOMPARE(f.view.log, QStringList{"jobs Jobs: 10"});
}

void TestStatusPanel::jobProgressAbove100GoesToTheRingUnchanged() {
    PanelFixture f;
    // A progress of 150 reaches the ring as is, with no clamping to 100.
    f.decoded.JobProgress = 150;
    f.refresh();
    QCOMPARE(f.view.ring, 150);
    QCOMPARE(f.shown().ShownJobProgress, 150);

    // Once drawn, 150 is not drawn again; a redraw request (the end of a fetch) forces it.
    f.refresh();
    QVERIFY(!f.view.log.contains(QStringLiteral("ring 150")));
    // RedrawStateAndRing stores 255 as the shown progress, so the next refresh sees 150 differ and
    // draws the ring again; ring is set to -1 first so the check proves a new draw.
    f.panel.RedrawStateAndRing();
    QCOMPARE(f.shown().ShownJobProgress, 255);
    f.view.ring = -1;
    f.refresh();
    QCOMPARE(f.view.ring, 150);
}

// Code 0 is a real alarm, not the no-alarm value; each known text is drawn as given, with a line
// break before ALARM where it has one.
void TestStatusPanel::knownAlarmShowsItsTextAndEndsTheRefresh_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("7 hard limit") << 7 << "X HARD LIMIT\nALARM";
    QTest::newRow("0 motor") << 0 << "X MOTOR ALARM";
    QTest::newRow("21 torch") << 21 << "TORCH HIT\nALARM";
}

void TestStatusPanel::knownAlarmShowsItsTextAndEndsTheRefresh() {
    QFETCH(int, code);
    QFETCH(QString, text);

    PanelFixture f;
    f.refresh(); // stopped drawn
    f.decoded.AlarmCode = static_cast<std::uint8_t>(code);
    f.decoded.ToolChangeRequest = true;
    f.decoded.JobCount = 4;

    for (int i = 0; i < 2; ++i) {
        // The look is set again on every refresh: a blink or another look since is overwritten.
        f.view.statusText = QString();
        f.view.statusSize = 0;
        f.view.blink = false;
        QVERIFY(f.refresh());
        QCOMPARE(f.view.statusText, text);
        QCOMPARE(f.view.statusSize, 15);
        QCOMPARE(f.view.statusColour, colour::Red);
        QVERIFY(f.view.blink);
        // The values before the alarm step are still drawn; the tool change after it is not.
        QCOMPARE(f.view.jobs, QStringLiteral("Jobs: 4"));
        QVERIFY(!f.shown().ToolChangeShown);
        // ShownMachineState is left at 255, so the machine state is drawn again once the alarm
        // clears.
        QCOMPARE(f.shown().ShownMachineState, std::uint8_t(255));
    }
}

void TestStatusPanel::unknownAlarmKeepsTheCaptionAndStillShowsToolChange_data() {
    QTest::addColumn<int>("code");
    QTest::newRow("6") << 6;
    QTest::newRow("13") << 13;
    QTest::newRow("254") << 254;
}

// Codes with no text (6, 13, 254) still get the red, 15-pixel, blinking alarm look but keep the
// caption already on the line, and the refresh does not end the tick.
void TestStatusPanel::unknownAlarmKeepsTheCaptionAndStillShowsToolChange() {
    QFETCH(int, code);

    PanelFixture f;
    f.refresh(); // "Machine Stopped"
    f.decoded.AlarmCode = static_cast<std::uint8_t>(code);

    QVERIFY(!f.refresh());
    QCOMPARE(f.view.statusSize, 15);
    QCOMPARE(f.view.statusColour, colour::Red);
    QVERIFY(f.view.blink);
    QCOMPARE(f.view.statusText, QStringLiteral("Machine Stopped"));

    // A tool change requested meanwhile still reaches the line.
    f.decoded.ToolChangeRequest = true;
    // Because the tick goes on, the tool change step runs after the alarm look and draws Change
    // Tool at 21 pixels, still red and blinking.
    QVERIFY(!f.refresh());
    QCOMPARE(f.view.statusText, QStringLiteral("Change Tool"));
    QCOMPARE(f.view.statusSize, 21);
    QCOMPARE(f.view.statusColour, colour::Red);
    QVERIFY(f.view.blink);
    QVERIFY(f.shown().ToolChangeShown);
}

// AlarmCode 9 is a known alarm and 255 afterwards clears it. The next refresh must redraw
// Machining in its own look, stop the blink and undo the hiding the blink tick left.
void TestStatusPanel::clearedAlarmRedrawsMachineStateVisibleWithoutBlink() {
    PanelFixture f;
    f.decoded.MachineState = Machining;
    f.refresh();
    f.decoded.AlarmCode = 9;
    f.refresh();
    f.view.blinkTick(); // the blink left the line hidden
    QVERIFY(!f.view.statusVisible);

    f.decoded.AlarmCode = 255;
    QVERIFY(!f.refresh());
    QCOMPARE(f.view.statusText, QStringLiteral("Machining"));
    QCOMPARE(f.view.statusSize, 24);
    QCOMPARE(f.view.statusColour, colour::Green);
    QVERIFY(!f.view.blink);
    QVERIFY(f.view.statusVisible);
}

void TestStatusPanel::toolChangeAppearsAndClears() {
    PanelFixture f;
    f.refresh(); // "Machine Stopped"

    f.decoded.ToolChangeRequest = true;
    f.refresh();
    QCOMPARE(f.view.statusText, QStringLiteral("Change Tool"));
    QCOMPARE(f.view.statusSize, 21);
    QCOMPARE(f.view.statusColour, colour::Red);
    QVERIFY(f.view.blink);
    f.view.blinkTick();
    QVERIFY(!f.view.statusVisible);
    // With the request unchanged the refresh logs nothing, so it neither restarts the blink nor
    // shows the line the blink hid.
    f.refresh();
    QVERIFY(f.view.log.isEmpty());

    // The request clears: the blink stops at once, the next refresh redraws the machine state.
    f.decoded.ToolChangeRequest = false;
    f.refresh();
    QVERIFY(!f.view.blink);
    QVERIFY(!f.view.statusVisible); // shown again with the machine state, at the next refresh
    QVERIFY(!f.shown().ToolChangeShown);
    QCOMPARE(f.shown().ShownMachineState, std::uint8_t(255));

    f.refresh();
    QCOMPARE(f.view.statusText, QStringLiteral("Machine Stopped"));
    QVERIFY(f.view.statusVisible);
    QVERIFY(!f.view.blink);
}

// A change of machine state replaces Change Tool even while the request stays on. Change Tool
// returns only when the request goes false and then true again, so a held request draws it once.
void TestStatusPanel::machineStateChangeReplacesChangeToolUntilRequestReturns() {
    PanelFixture f;
    f.decoded.ToolChangeRequest = true;
    f.refresh();
    QCOMPARE(f.view.statusText, QStringLiteral("Change Tool"));

    f.decoded.MachineState = Machining;
    f.refresh();
    QCOMPARE(f.view.statusText, QStringLiteral("Machining"));
    QVERIFY(!f.view.blink);

    // Still requested: "Change Tool" stays off until the request has cleared and come back.
    f.refresh();
    QCOMPARE(f.view.statusText, QStringLiteral("Machining"));
    f.decoded.ToolChangeRequest = false;
    f.refresh();
    f.refresh();
    QCOMPARE(f.view.statusText, QStringLiteral("Machining"));
    f.decoded.ToolChangeRequest = true;
    f.refresh();
    QCOMPARE(f.view.statusText, QStringLiteral("Change Tool"));
    QVERIFY(f.view.blink);
}

void TestStatusPanel::beforeAnyStatusReplyNoAlarmIsShown() {
    // A fresh link: nothing decoded yet; the tick hands the panel the link's data as it stands.
    PanelFixture f;
    const LinkShared link;
    f.view.log.clear();
    const DecodedStatus fresh = link.DecodedSnapshot();
    f.panel.RefreshStatus(fresh);
    // A link with no reply yet holds NoAlarm, so the panel draws the stopped look with the ring at
    // 0 and Jobs: 0, not an alarm.
    QCOMPARE(fresh.AlarmCode, LinkPacket::NoAlarm);
    QCOMPARE(f.view.statusColour, colour::Text); // not the alarm look
    QCOMPARE(f.view.statusText, QStringLiteral("Machine Stopped"));
    QCOMPARE(f.view.ring, 0);
    QCOMPARE(f.view.jobs, QStringLiteral("Jobs: 0"));
}

// Both looks draw 16-pixel green text and make the line visible; connecting turns the blink on,
// while the tool fetch leaves it off after the refresh that stopped it.
void TestStatusPanel::connectingAndToolFetchLooks_data() {
    QTest::addColumn<bool>("fetch");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blink"); // with the blink on before
    QTest::newRow("connecting blinks") << false << "Connecting..." << true;
    // The fetch leaves the blink as it is.
    QTest::newRow("tool fetch, blink off") << true << "Getting Tools\nData" << false;
}

void TestStatusPanel::connectingAndToolFetchLooks() {
    QFETCH(bool, fetch);
    QFETCH(QString, text);
    QFETCH(bool, blink);
    PanelFixture f;
    f.refresh(); // "Machine Stopped"
    QVERIFY(!f.view.blink);
    // Hidden first, so the check after the call proves the call itself shows the line.
    f.view.statusVisible = false;
    if (fetch)
        f.panel.ShowToolFetchStart();
    else
        f.panel.ShowConnecting();
    QCOMPARE(f.view.statusText, text);
    QCOMPARE(f.view.statusSize, 16);
    QCOMPARE(f.view.statusColour, colour::Green);
    QCOMPARE(f.view.blink, blink);
    QVERIFY(f.view.statusVisible);
}

// After RedrawStateAndRing the ring and machine state are drawn again, and after
// RedrawAfterConnecting the job count too. The expected lists also pin the order: ring, then jobs,
// then status text.
void TestStatusPanel::redrawRequestsDrawTheirValuesAgain_data() {
    QTest::addColumn<bool>("connecting");
    QTest::addColumn<QStringList>("redrawn");
    QTest::newRow("after a tool fetch: state and ring")
        << false << QStringList{"ring 40", "status.text Machining"};
    QTest::newRow("after connecting: also the job count")
        << true << QStringList{"ring 40", "jobs Jobs: 3", "status.text Machining"};
}

void TestStatusPanel::redrawRequestsDrawTheirValuesAgain() {
    QFETCH(bool, connecting);
    QFETCH(QStringList, redrawn);
    PanelFixture f;
    f.decoded.MachineState = Machining;
    f.decoded.JobProgress = 40;
    f.decoded.JobCount = 3;
    f.decoded.JobTimeSeconds = 77;
    f.refresh();
    // The second refresh logs nothing, so whatever comes back after the redraw request is its
    // doing alone.
    f.refresh();
    QVERIFY(f.view.log.isEmpty());

    if (connecting)
        f.panel.RedrawAfterConnecting();
    else
        f.panel.RedrawStateAndRing();
    f.refresh();
    // Only ring, jobs and status text calls are kept, so the look calls that come with a redrawn
    // state stay out of the comparison.
    QStringList drawn;
    for (const QString& line : f.view.log)
        if (line.startsWith(QLatin1String("ring")) || line.startsWith(QLatin1String("jobs")) ||
            line.startsWith(QLatin1String("status.text")))
            drawn << line;
    QCOMPARE(drawn, redrawn);
}

QTEST_GUILESS_MAIN(TestStatusPanel)
#include "tst_status_panel.moc"
