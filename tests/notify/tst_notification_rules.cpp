/*
 * Tests the notification rules on their own: short scripts call the rules' entry points in order,
 * a fake clock stands in for time, and a recording notifier keeps each notice as "title|body"
 * together with its event kind. Run turns each script line into one call, moving the clock 200 ms
 * before each status so that repeat windows can be tested without waiting. The data-driven rows
 * compare the full list of notices a script raises. The other tests check the body and title
 * helpers directly against the panel's wording.
 */
#include "RecordingNotifier.h"
#include "notify/NotificationRules.h"
#include "notify/NotificationTexts.h"
#include "support/FakeClock.h"

#include <QtTest>

using namespace korva;
using korva::test::FakeClock;
using korva::test::RecordingNotifier;

// The notification rules are driven by small scripts, one step per line:
//   connect [name]        the user's Connect (or the connection at start-up)
//   shown                 the connected view is shown
//   lost                  the watchdog ends the connection
//   disconnect            the Disconnect click
//   s M A N T C           a status reply: machine state, alarm code, job count, job time, tool change 0/1
//   wait ms               time passes without a status
//   sent name             a transfer succeeds
//   failed text           a transfer fails with this message ("\n" in the text is a line break)
//   stopped text          a stopped transfer left its file incomplete (the message window's text)
// Every status step also lets one poll interval (200 ms) pass.
class TestNotificationRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each _data slot fills a table of rows, and Qt Test runs the slot of the same name once per
    // row.
    void eventsAreNotifiedOnce_data();
    void eventsAreNotifiedOnce();
    void bodiesUseThePanelsTexts_data();
    void bodiesUseThePanelsTexts();
    void lineBreaksBecomeSpaces_data();
    void lineBreaksBecomeSpaces();
    void eachNoticeNamesItsEvent();
};

namespace {

// Each "s" step moves the fake clock by this much, so five statuses make one second. Rows such as
// the blinking-alarm one rely on these steps to stay inside or pass beyond a repeat window.
constexpr std::int64_t PollMs = 200;

// Any QVERIFY2 or QFAIL here returns only from Run, not from the test slot, so every caller checks
// QTest::currentTestFailed before comparing.
void Run(const QString& script, NotificationRules& rules, FakeClock& clock) {
    // The raw strings begin with a newline, and `up` ends with one, so the empty parts that would
    // give are skipped rather than failing as unknown steps.
    const QStringList steps = script.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& raw : steps) {
        // Removes the indentation that the raw-string rows carry on every line.
        const QString step = raw.trimmed();
        // Only the first space splits the step, so "connect Mill 3" passes the name "Mill 3"
        // whole, and messages keep their spaces.
        const qsizetype space = step.indexOf(QLatin1Char(' '));
        const QString verb = space < 0 ? step : step.left(space);
        // A step with no argument gets an empty rest; a bare "connect" therefore starts a
        // connection with no machine name.
        const QString rest = space < 0 ? QString() : step.mid(space + 1);
        if (verb == QLatin1String("connect")) {
            rules.ConnectionStarted(rest);
        } else if (verb == QLatin1String("shown")) {
            rules.ConnectedViewShown();
        } else if (verb == QLatin1String("lost")) {
            rules.ConnectionLost();
        } else if (verb == QLatin1String("disconnect")) {
            rules.DisconnectStarted();
        } else if (verb == QLatin1String("wait")) {
            // Moves time with no status in between; text that does not parse as a number gives 0
            // and moves nothing.
            clock.Advance(rest.toLongLong());
        } else if (verb == QLatin1String("sent")) {
            rules.TransferSucceeded(rest);
        } else if (verb == QLatin1String("stopped")) {
            rules.TransferStopped(rest);
        } else if (verb == QLatin1String("failed")) {
            // The script holds a backslash followed by n, not a line break, because the script is
            // itself split on line breaks; the replace turns it into a real "\n" so the rules'
            // handling of breaks is what gets tested.
            rules.TransferFailed(QString(rest).replace(QLatin1String("\\n"), QLatin1String("\n")));
        } else if (verb == QLatin1String("s")) {
            const QStringList f = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // A step with a missing or extra field fails here instead of building a status from
            // empty strings.
            QVERIFY2(f.size() == 5, qPrintable(QStringLiteral("bad status step: ") + step));
            DecodedStatus status;
            // The machine state and alarm code are narrowed to a byte, as DecodedStatus holds
            // them.
            status.MachineState = static_cast<std::uint8_t>(f[0].toUInt());
            status.AlarmCode = static_cast<std::uint8_t>(f[1].toUInt());
            status.JobCount = f[2].toInt();
            status.JobTimeSeconds = f[3].toInt();
            // Only the exact text "1" raises the tool-change request; any other value leaves it
            // off.
            status.ToolChangeRequest = f[4] == QLatin1String("1");
            // The clock moves before the status is handed over, so the rules see each status at
            // its own poll time.
            clock.Advance(PollMs);
            rules.StatusReceived(status);
        } else {
            // A misspelt verb fails the row, rather than silently skipping a step.
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
        }
    }
}

} // namespace

void TestNotificationRules::eventsAreNotifiedOnce_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");

    // The minimal start: a named connection whose connected view is shown. Rows that leave it out
    // test what happens before that.
    const QString up = QStringLiteral("connect Mill 3\nshown\n");

    // ---- Job finished
    QTest::newRow("count rises after the stop") << up + R"(
        s 0 255 4 100 0
        s 2 255 4 110 0
        s 2 255 4 111 0
        s 0 255 4 112 0
        s 0 255 5 112 0
        s 0 255 5 112 0)" << QStringList{"Mill 3|Job finished (Jobs: 5, Job Time: 0:1:52)"};
    // The job time is shown unpadded as h:m:s. For example, 3909 s is 1 h, 5 min and 9 s, which
    // gives 1:5:9.
    QTest::newRow("count rises before the stop") << up + R"(
        s 0 255 4 100 0
        s 2 255 4 110 0
        s 2 255 5 3909 0
        s 0 255 5 3909 0
        s 0 255 5 3909 0)" << QStringList{"Mill 3|Job finished (Jobs: 5, Job Time: 1:5:9)"};
    // A finished job needs machining (state 2) seen before the count rises. The row "count rises
    // without machining" shows that a rise alone raises nothing.
    QTest::newRow("count rises with the stop") << up + R"(
        s 2 255 4 100 0
        s 0 255 5 101 0)" << QStringList{"Mill 3|Job finished (Jobs: 5, Job Time: 0:1:41)"};
    // The count rises while machining still goes on for a poll, and the stop that follows still
    // makes only one notice.
    QTest::newRow("machining goes on a poll after the count rose") << up + R"(
        s 2 255 4 100 0
        s 2 255 5 101 0
        s 2 255 5 101 0
        s 0 255 5 101 0
        s 0 255 5 101 0)" << QStringList{"Mill 3|Job finished (Jobs: 5, Job Time: 0:1:41)"};
    // Machining is seen again between the two rises, so each rise is its own job and gets its own
    // notice.
    QTest::newRow("two jobs, two notices") << up + R"(
        s 0 255 4 100 0
        s 2 255 4 101 0
        s 0 255 5 102 0
        s 0 255 5 102 0
        s 2 255 5 103 0
        s 2 255 6 104 0
        s 0 255 6 104 0)"
                                           << QStringList{"Mill 3|Job finished (Jobs: 5, Job Time: 0:1:42)",
                                                          "Mill 3|Job finished (Jobs: 6, Job Time: 0:1:44)"};
    QTest::newRow("count rises without machining") << up + R"(
        s 0 255 4 100 0
        s 0 255 5 100 0
        s 0 255 6 100 0)" << QStringList{};
    // A job already running when the connection was made still counts when it ends, unlike the
    // alarm and tool request found at connect.
    QTest::newRow("job running at connect finishes") << up + R"(
        s 2 255 4 100 0
        s 0 255 5 160 0)" << QStringList{"Mill 3|Job finished (Jobs: 5, Job Time: 0:2:40)"};
    // A drop in the count (9 to 0) raises nothing, and the later rise from 0 after machining does.
    QTest::newRow("job count reset, then a job") << up + R"(
        s 0 255 9 100 0
        s 0 255 0 100 0
        s 2 255 0 100 0
        s 0 255 1 200 0)" << QStringList{"Mill 3|Job finished (Jobs: 1, Job Time: 0:3:20)"};
    // A rise of two between polls gives a single notice that carries the latest count.
    QTest::newRow("two jobs in one poll gap make one notice") << up + R"(
        s 2 255 4 100 0
        s 0 255 6 200 0)" << QStringList{"Mill 3|Job finished (Jobs: 6, Job Time: 0:3:20)"};

    // ---- Alarm
    QTest::newRow("alarm raised") << up + R"(
        s 2 255 4 100 0
        s 2 7 4 100 0
        s 2 7 4 100 0)" << QStringList{"Mill 3|Alarm: X HARD LIMIT ALARM"};
    // Code 6 has no panel text, so the body falls back to the bare number.
    QTest::newRow("alarm without a text") << up + R"(
        s 0 255 4 100 0
        s 0 6 4 100 0)" << QStringList{"Mill 3|Alarm: code 6"};
    QTest::newRow("alarm changes to another alarm")
        << up + R"(
        s 0 255 4 100 0
        s 0 7 4 100 0
        s 0 12 4 100 0
        s 0 7 4 100 0)"
        << QStringList{"Mill 3|Alarm: X HARD LIMIT ALARM", "Mill 3|Alarm: SPINDLE COOLANT ALARM",
                       "Mill 3|Alarm: X HARD LIMIT ALARM"};
    // The alarm code comes back after short gaps, at most the 1000 ms wait plus one 200 ms poll
    // after it cleared, and stays one notice.
    QTest::newRow("blinking alarm is one alarm") << up + R"(
        s 0 255 4 100 0
        s 0 5 4 100 0
        s 0 5 4 100 0
        s 0 255 4 100 0
        s 0 5 4 100 0
        s 0 255 4 100 0
        wait 1000
        s 0 5 4 100 0
        s 0 255 4 100 0
        s 0 5 4 100 0)" << QStringList{"Mill 3|Alarm: SPINDLE ALARM"};
    // The same code back after 6000 ms plus one poll is notified again.
    QTest::newRow("same alarm again after a while") << up + R"(
        s 0 255 4 100 0
        s 0 5 4 100 0
        s 0 255 4 100 0
        wait 6000
        s 0 5 4 100 0)" << QStringList{"Mill 3|Alarm: SPINDLE ALARM", "Mill 3|Alarm: SPINDLE ALARM"};
    // A different code right after a clear is notified at once; the repeat window only holds back
    // the same code.
    QTest::newRow("another alarm right after one cleared") << up + R"(
        s 0 255 4 100 0
        s 0 5 4 100 0
        s 0 255 4 100 0
        s 0 20 4 100 0)" << QStringList{"Mill 3|Alarm: SPINDLE ALARM", "Mill 3|Alarm: LUBRICANT LOW ALARM"};
    QTest::newRow("alarm cleared is no notice") << up + R"(
        s 0 255 4 100 0
        s 0 21 4 100 0
        s 0 255 4 100 0
        s 0 255 4 100 0)" << QStringList{"Mill 3|Alarm: TORCH HIT ALARM"};

    // ---- Tool change
    QTest::newRow("tool change requested") << up + R"(
        s 2 255 4 100 0
        s 2 255 4 100 1
        s 2 255 4 100 1
        s 2 255 4 100 0)" << QStringList{"Mill 3|Change Tool"};
    // A request that flickers on and off at 200 ms gaps is one tool change.
    QTest::newRow("blinking tool change request is one") << up + R"(
        s 2 255 4 100 0
        s 2 255 4 100 1
        s 2 255 4 100 0
        s 2 255 4 100 1
        s 2 255 4 100 0
        s 2 255 4 100 1)" << QStringList{"Mill 3|Change Tool"};
    // After 30000 ms without the request, the next one is notified again.
    QTest::newRow("next tool change later") << up + R"(
        s 2 255 4 100 0
        s 2 255 4 100 1
        s 2 255 4 100 0
        wait 30000
        s 2 255 4 100 1)" << QStringList{"Mill 3|Change Tool", "Mill 3|Change Tool"};

    // ---- The state found at connect
    QTest::newRow("nothing for the state found at connect") << up + R"(
        s 2 7 4 100 1
        s 2 7 4 100 1
        s 0 7 4 100 1)" << QStringList{};
    // The alarm found at connect, seen again after a blink, is still not news.
    QTest::newRow("alarm found at connect blinks on") << up + R"(
        s 0 5 4 100 0
        s 0 255 4 100 0
        s 0 5 4 100 0)" << QStringList{};
    // A different code after the one found at connect is notified.
    QTest::newRow("alarm found at connect, then another") << up + R"(
        s 0 7 4 100 0
        s 0 8 4 100 0)" << QStringList{"Mill 3|Alarm: Y HARD LIMIT ALARM"};
    // The tool request found at connect, seen again after it dropped, raises nothing here.
    QTest::newRow("tool change found at connect") << up + R"(
        s 0 255 4 100 1
        s 0 255 4 100 1
        s 0 255 4 100 0
        s 0 255 4 100 1)" << QStringList{};
    // After a Disconnect and a new connection, the first status is taken as the found state; it is
    // not compared with the old connection's last status.
    QTest::newRow("a new connection starts from what it finds") << up + R"(
        s 2 255 4 100 0
        disconnect
        connect Mill 3
        shown
        s 0 9 5 160 1
        s 0 9 5 160 1)" << QStringList{};
    // Without any connect, no event of any kind is notified.
    QTest::newRow("nothing before the first connection") << R"(
        s 2 255 4 100 0
        s 0 7 5 100 1
        lost
        sent part.nc
        failed ERROR: No response from KORVA)" << QStringList{};

    // ---- Link lost
    QTest::newRow("link lost") << up + R"(
        s 0 255 4 100 0
        lost)" << QStringList{"Mill 3|Connection lost"};
    // A loss is notified even before any status arrived.
    QTest::newRow("link lost before any status") << up + "lost" << QStringList{"Mill 3|Connection lost"};
    // Before the connected view is shown, a loss stays quiet.
    QTest::newRow("no loss before the connected view")
        << QStringLiteral("connect Mill 3\nlost") << QStringList{};
    // Repeated losses raise one notice until the view is shown again.
    QTest::newRow("loss raised once until the link is back") << up + R"(
        s 0 255 4 100 0
        lost
        lost
        lost)" << QStringList{"Mill 3|Connection lost"};
    QTest::newRow("lost, back, lost again") << up + R"(
        s 0 255 4 100 0
        lost
        shown
        s 0 255 4 100 0
        lost)" << QStringList{"Mill 3|Connection lost", "Mill 3|Connection lost"};
    // Unlike a new connection, the first status after a loss is compared with the last one before
    // it. The job time of 700 s gives 0:11:40.
    QTest::newRow("job finished during a lost link")
        << up + R"(
        s 2 255 4 100 0
        lost
        wait 600000
        shown
        s 0 255 5 700 0)"
        << QStringList{"Mill 3|Connection lost", "Mill 3|Job finished (Jobs: 5, Job Time: 0:11:40)"};
    QTest::newRow("alarm raised during a lost link") << up + R"(
        s 2 255 4 100 0
        lost
        shown
        s 0 10 4 100 0)" << QStringList{"Mill 3|Connection lost", "Mill 3|Alarm: A HARD LIMIT ALARM"};
    // If nothing changed while the link was away, only the loss itself is told.
    QTest::newRow("same state after a lost link") << up + R"(
        s 0 7 4 100 1
        lost
        wait 60000
        shown
        s 0 7 4 100 1)" << QStringList{"Mill 3|Connection lost"};

    // ---- Disconnect
    QTest::newRow("nothing while disconnecting") << up + R"(
        s 2 255 4 100 0
        disconnect
        failed ERROR: No response from KORVA
        s 0 7 5 100 1
        lost
        sent part.nc)" << QStringList{};

    // ---- Transfers
    QTest::newRow("file sent") << up + "sent Bracket v2.nc" << QStringList{"Mill 3|File sent: Bracket v2.nc"};
    // In this literal the double backslash leaves a backslash and n in the script, which Run turns
    // into a line break; the notice shows a space there.
    QTest::newRow("file not sent") << up + "failed No USB Flash drive connected\\nto KORVA"
                                   << QStringList{"Mill 3|No USB Flash drive connected to KORVA"};
    // A file cut short on the drive is told also when the Disconnect that stopped it has begun.
    QTest::newRow("file cut short by a Disconnect")
        << up + "disconnect\nstopped part.nc on the machine is incomplete: 156 KB of 980 KB\nfailed ERROR: No response from KORVA"
        << QStringList{"Mill 3|part.nc on the machine is incomplete: 156 KB of 980 KB"};
    // A transfer notice in the middle of a job does not disturb the job tracking.
    QTest::newRow("transfer during a job")
        << up + R"(
        s 2 255 4 100 0
        sent part.nc
        s 0 255 5 100 0)"
        << QStringList{"Mill 3|File sent: part.nc", "Mill 3|Job finished (Jobs: 5, Job Time: 0:1:40)"};

    // ---- Title
    QTest::newRow("KORVA when no machine name is set")
        << QStringLiteral("connect\nshown\nsent a.nc") << QStringList{"KORVA|File sent: a.nc"};
    // The title comes from the latest connect, not the first one.
    QTest::newRow("title follows a new connection") << up + R"(
        disconnect
        connect Lathe
        shown
        lost)" << QStringList{"Lathe|Connection lost"};

    // ---- Several events in one status, in the table's order
    QTest::newRow("job end, alarm and tool change at once")
        << up + R"(
        s 2 255 4 100 0
        s 0 21 5 100 1)"
        << QStringList{"Mill 3|Job finished (Jobs: 5, Job Time: 0:1:40)", "Mill 3|Alarm: TORCH HIT ALARM",
                       "Mill 3|Change Tool"};
}

// Each row gets fresh rules, a fresh clock and a fresh notifier, so no state carries over between
// rows.
void TestNotificationRules::eventsAreNotifiedOnce() {
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    RecordingNotifier notifier;
    FakeClock clock;
    NotificationRules rules(notifier, clock);
    Run(script, rules, clock);
    // Stops when Run already failed, so the script error is reported instead of a mismatched list.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(notifier.shown, expected);
}

void TestNotificationRules::bodiesUseThePanelsTexts_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    // 90061 s is 25 h, 1 min and 1 s; the hours do not wrap at a day.
    QTest::newRow("job time past a day")
        << JobFinishedBody(1234, 90061) << "Job finished (Jobs: 1234, Job Time: 25:1:1)";
    QTest::newRow("first job") << JobFinishedBody(1, 59) << "Job finished (Jobs: 1, Job Time: 0:0:59)";
    QTest::newRow("motor alarm") << AlarmBody(0) << "Alarm: X MOTOR ALARM";
    QTest::newRow("two-line alarm") << AlarmBody(12) << "Alarm: SPINDLE COOLANT ALARM";
    QTest::newRow("alarm without a text") << AlarmBody(254) << "Alarm: code 254";
    QTest::newRow("tool change") << ToolChangeBody() << "Change Tool";
    QTest::newRow("link lost") << ConnectionLostBody() << "Connection lost";
    // Non-ASCII letters and "&" pass through into the body unchanged.
    QTest::newRow("file sent") << FileSentBody(QStringLiteral("Fr\u00e4se & Co.nc"))
                               << QStringLiteral("File sent: Fr\u00e4se & Co.nc");
    // An empty machine name gives the fallback title.
    QTest::newRow("title") << NotificationTitle(QString()) << "KORVA";
}

void TestNotificationRules::bodiesUseThePanelsTexts() {
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(body, expected);
}

void TestNotificationRules::lineBreaksBecomeSpaces_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one break") << "File transfer canceled by\nuser on KORVA"
                               << "File transfer canceled by user on KORVA";
    // A CRLF pair counts as one break and becomes one space.
    QTest::newRow("windows break is one space") << "An error occurred while\r\ntransferring file"
                                                << "An error occurred while transferring file";
    QTest::newRow("lone carriage return") << "a\rb"
                                          << "a b";
    QTest::newRow("no break") << "ERROR: No response from KORVA"
                              << "ERROR: No response from KORVA";
    // Breaks are not merged: two breaks give two spaces.
    QTest::newRow("two breaks") << "a\n\nb"
                                << "a  b";
}

void TestNotificationRules::lineBreaksBecomeSpaces() {
    QFETCH(QString, message);
    QFETCH(QString, expected);
    // The message goes through FileNotSentBody, the helper used for transfer failures.
    QCOMPARE(FileNotSentBody(message), expected);
}

// The pushed notices name the kind of each notice: every rule raises its notice with its own kind,
// the one that matches the text.
void TestNotificationRules::eachNoticeNamesItsEvent() {
    RecordingNotifier notifier;
    FakeClock clock;
    NotificationRules rules(notifier, clock);
    // The script raises one notice of each kind in a known order, so the shown list and the event
    // list can be matched index by index.
    Run(QStringLiteral(R"(
        connect Mill 3
        shown
        s 2 255 4 100 0
        s 0 255 5 100 0
        s 0 21 5 100 0
        s 0 21 5 100 1
        sent part.nc
        failed ERROR: No response from KORVA
        stopped The file is incomplete
        lost)"),
        rules, clock);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(notifier.shown, (QStringList{"Mill 3|Job finished (Jobs: 5, Job Time: 0:1:40)",
                                          "Mill 3|Alarm: TORCH HIT ALARM", "Mill 3|Change Tool",
                                          "Mill 3|File sent: part.nc", "Mill 3|ERROR: No response from KORVA",
                                          "Mill 3|The file is incomplete", "Mill 3|Connection lost"}));
    // Parallel to the shown list above: the event at each index belongs to the notice at the same
    // index.
    const QList<NoticeEvent> expected{NoticeEvent::JobFinished,   NoticeEvent::Alarm,
                                      NoticeEvent::ToolChange,    NoticeEvent::FileSent,
                                      NoticeEvent::FileNotSent,   NoticeEvent::FileCutShort,
                                      NoticeEvent::ConnectionLost};
    QCOMPARE(notifier.events, expected);
}

// No application object is created; these tests only make calls and move the fake clock, and never
// wait on events.
QTEST_APPLESS_MAIN(TestNotificationRules)
#include "tst_notification_rules.moc"
