// The record's rules on their own: statuses, losses and the program's end fed by hand on a fake
// clock, and the rows and machining intervals that come out. Each case is a little script:
//
//   C        the user's Connect (machine "Mill 3")       I   the controller identified
//   L        the watchdog lost the link                 D   the Disconnect click
//   F        the program's end (Finish)                 R   the controller answered a job-count reset
//   +N       N ms pass                                  s:M,A,T,J   a status: machine state M, alarm
//                                                                   A, tool-change request T, jobs J
//   -        a status reply decoded but not yet reported; s=M,A,T,J reports it
//
// and the rows expected, each "Kind@t" with t in ms since the script's start, followed by the fields
// that matter for it; a machining interval reads "Machining@start-end".
#include "record/RecordRules.h"

#include "link/LinkPacket.h"
#include "notify/NotificationRules.h"
#include "support/FakeClock.h"
#include "transfer/TransferTexts.h"

#include <QStringList>
#include <QTest>

using namespace korva;
using namespace korva::test;

namespace {

// The fake clock starts here; LogSink subtracts it from every time, so the expected rows read in
// ms since the script's start, e.g. a row stamped 1,001,400 reads "@1400".
constexpr std::int64_t StartMs = 1'000'000;
// Scripts are built around this hold, so each case lands just inside it or exactly at its end.
constexpr std::int64_t Hold = NotificationRules::RepeatHoldMs;

// Gives each kind the short name the expected rows use; a value outside the listed kinds yields an
// empty name.
QString ShortName(RecordKind kind) {
    switch (kind) {
    case RecordKind::ConnectionStarted: return QStringLiteral("Started");
    case RecordKind::Identified: return QStringLiteral("Identified");
    case RecordKind::ConnectionLost: return QStringLiteral("Lost");
    case RecordKind::ConnectionBack: return QStringLiteral("Back");
    case RecordKind::Disconnected: return QStringLiteral("Disconnected");
    case RecordKind::AlarmRaised: return QStringLiteral("AlarmRaised");
    case RecordKind::AlarmCleared: return QStringLiteral("AlarmCleared");
    case RecordKind::ToolChangeAsked: return QStringLiteral("ToolAsked");
    case RecordKind::ToolChangeDone: return QStringLiteral("ToolDone");
    case RecordKind::JobStarted: return QStringLiteral("JobStarted");
    case RecordKind::JobFinished: return QStringLiteral("JobFinished");
    case RecordKind::JobCountReset: return QStringLiteral("Reset");
    case RecordKind::FileSent: return QStringLiteral("FileSent");
    case RecordKind::FileNotSent: return QStringLiteral("FileNotSent");
    case RecordKind::FileCutShort: return QStringLiteral("FileCutShort");
    case RecordKind::ToolsFetched: return QStringLiteral("ToolsFetched");
    case RecordKind::ToolsReportWritten: return QStringLiteral("ToolsReport");
    }
    return {};
}

// Rows and intervals as one log, in the order the sink was given them.
class LogSink final : public RecordSink {
public:
    // Code, count and machining are added only when zero or above, so a negative field reads as
    // absent. JobFinished at clock 1,001,400 with count 5 and machining 1200 logs
    // "JobFinished@1400 count=5 machining=1200". The whole event is kept as well, for the checks
    // on its other fields.
    void Add(const RecordEvent& e) override {
        QString row = ShortName(e.kind) + QLatin1Char('@') + QString::number(e.timeUtcMs - StartMs);
        if (e.code >= 0)
            row += QStringLiteral(" code=") + QString::number(e.code);
        if (e.count >= 0)
            row += QStringLiteral(" count=") + QString::number(e.count);
        if (e.machiningMs >= 0)
            row += QStringLiteral(" machining=") + QString::number(e.machiningMs);
        log << row;
        events << e;
    }
    // Intervals go into the same log as rows, so the expected lists also check where an interval
    // falls among the rows.
    void AddMachining(const MachiningInterval& i) override {
        log << QStringLiteral("Machining@") + QString::number(i.startUtcMs - StartMs) + QLatin1Char('-') +
                   QString::number(i.endUtcMs - StartMs);
        intervals << i;
    }
    QStringList log;
    QList<RecordEvent> events;
    QList<MachiningInterval> intervals;
};

// mid(2) drops the "s:" or "s=" prefix and the four comma fields are read in order: "s:2,255,0,4"
// gives state 2, alarm 255, no tool request, 4 jobs and 400 s of job time (jobs times 100). In the
// expected rows alarm 255 raises nothing, while 7 raises code 7 and state 2 starts a job.
DecodedStatus Status(const QString& token, std::uint32_t replies) {
    const QStringList v = token.mid(2).split(QLatin1Char(','));
    DecodedStatus s;
    s.StatusReplies = replies;
    s.MachineState = std::uint8_t(v.at(0).toInt());
    s.AlarmCode = std::uint8_t(v.at(1).toInt());
    s.ToolChangeRequest = v.at(2).toInt() != 0;
    s.JobCount = v.at(3).toInt();
    s.JobTimeSeconds = s.JobCount * 100;
    return s;
}

DecodedStatus Identity() {
    DecodedStatus s;
    s.IsK8 = true;
    s.SerialNumber = 7000;
    s.CoreVersion = 3.1f;
    s.SoftwareName = "Mill 5-Axis";
    return s;
}

// Tokens are split on spaces and run in order against the one clock. The replies counter moves on
// each "s:" and "-", but not on "s=", so a stale status carries the count of a reply decoded
// before an "R"; an unknown token fails the case and ends the script.
void Run(RecordRules& rules, FakeClock& clock, const QString& script) {
    std::uint32_t replies = 0; // status replies decoded so far: one per status, "-" a stale one
    for (const QString& token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (token.startsWith(QLatin1Char('+')))
            clock.Advance(token.mid(1).toLongLong());
        else if (token.startsWith(QStringLiteral("s:")))
            rules.StatusReceived(Status(token, ++replies));
        else if (token == QLatin1String("-"))
            ++replies; // decoded now, reported later ("s=")
        else if (token.startsWith(QStringLiteral("s=")))
            rules.StatusReceived(Status(token, replies));
        else if (token == QLatin1String("R"))
            rules.JobCountReset(replies);
        else if (token == QLatin1String("C"))
            rules.ConnectionStarted(QStringLiteral("Mill 3"));
        else if (token == QLatin1String("I"))
            rules.Identified(Identity(), 100);
        else if (token == QLatin1String("L"))
            rules.ConnectionLost();
        else if (token == QLatin1String("D"))
            rules.DisconnectStarted();
        else if (token == QLatin1String("F"))
            rules.Finish();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + token));
    }
}

} // namespace

class RecordRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsFollowTheRules_data();
    void rowsFollowTheRules();
    void rowsCarryTheConnection();
    void transferEndsBecomeFileRows_data();
    void transferEndsBecomeFileRows();
};

// Each row pairs a script with the full log it must produce; every script begins "C I ", which
// logs Started@0 and Identified@0.
void RecordRulesTest::rowsFollowTheRules_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("rows");
    const QString connected = QStringLiteral("C I ");
    const QStringList opened{"Started@0", "Identified@0"};
    const QString h = QString::number(Hold);
    // hm lets a following "+200" reach the hold exactly. In the first alarm case: 7 appears at 200
    // (raised), 255 returns at 400 (clear pending), the steps "+hm" and "+200" reach 400+Hold, and
    // the clear is then written with its time 400, with Disconnected at 400+Hold.
    const QString hm = QString::number(Hold - 200);

    // Alarms, as the notices count them.
    QTest::newRow("alarm raised, cleared for the hold time")
        << connected + "s:0,255,0,4 +200 s:0,7,0,4 +200 s:0,255,0,4 +" + hm + " s:0,255,0,4 +200 s:0,255,0,4 D"
        << opened + QStringList{"AlarmRaised@200 code=7", QString("AlarmCleared@400 code=7"),
                                QString("Disconnected@") + QString::number(400 + Hold)};
    // Alarm 7 comes back at 200+Hold, within the hold after the clear at 400, so the pending clear
    // is dropped and nothing new is raised.
    QTest::newRow("alarm that blinks within the hold time is one")
        << connected + "s:0,255,0,4 +200 s:0,7,0,4 +200 s:0,255,0,4 +" + hm + " s:0,7,0,4 +200 D"
        << opened + QStringList{"AlarmRaised@200 code=7", QString("Disconnected@") + QString::number(400 + Hold)};
    // The status at 400+Hold is a full hold after the clear, so the clear is written with time 400
    // and a fresh raise follows at 400+Hold.
    QTest::newRow("alarm back after the hold time is raised again")
        << connected + "s:0,255,0,4 +200 s:0,7,0,4 +200 s:0,255,0,4 +" + h + " s:0,7,0,4 D"
        << opened + QStringList{"AlarmRaised@200 code=7", "AlarmCleared@400 code=7",
                                QString("AlarmRaised@%1 code=7").arg(400 + Hold),
                                QString("Disconnected@%1").arg(400 + Hold)};
    // A different code at 400 writes the clear of 7 and the raise of 8 at once, with no wait for
    // the hold.
    QTest::newRow("alarm replaced by another")
        << connected + "s:0,255,0,4 +200 s:0,7,0,4 +200 s:0,8,0,4 D"
        << opened + QStringList{"AlarmRaised@200 code=7", "AlarmCleared@400 code=7", "AlarmRaised@400 code=8",
                                "Disconnected@400"};
    // Code 8 at 600, while the clear of 7 is still pending, writes that clear with its time 400
    // before raising 8 at 600.
    QTest::newRow("another alarm within the hold time is news")
        << connected + "s:0,255,0,4 +200 s:0,7,0,4 +200 s:0,255,0,4 +200 s:0,8,0,4 D"
        << opened + QStringList{"AlarmRaised@200 code=7", "AlarmCleared@400 code=7", "AlarmRaised@600 code=8",
                                "Disconnected@600"};
    // An alarm already on at the first status is taken as found, so no raise, yet its later clear
    // at 400 is written once held.
    QTest::newRow("alarm found at connect raises nothing, its clear is kept")
        << connected + "s:0,7,0,4 +200 s:0,7,0,4 +200 s:0,255,0,4 +" + h + " s:0,255,0,4"
        << opened + QStringList{"AlarmCleared@400 code=7"};
    // The clear pending since 400 is written at F with its own time 400, not F's.
    QTest::newRow("pending clear written at the program's end")
        << connected + "s:0,255,0,4 +200 s:0,7,0,4 +200 s:0,255,0,4 +1000 F"
        << opened + QStringList{"AlarmRaised@200 code=7", "AlarmCleared@400 code=7"};
    // L writes the pending clear before Lost@1400; "I" after a loss logs Back, not Identified, and
    // alarm 7 at 1800 counts as new.
    QTest::newRow("pending clear written at a lost link; back on, raised again")
        << connected + "s:0,255,0,4 +200 s:0,7,0,4 +200 s:0,255,0,4 +1000 L +200 I +200 s:0,7,0,4 D"
        << opened + QStringList{"AlarmRaised@200 code=7", "AlarmCleared@400 code=7", "Lost@1400", "Back@1600",
                                "AlarmRaised@1800 code=7", "Disconnected@1800"};
    // The alarm still on when the link drops and seen again after Back is neither cleared nor
    // raised again.
    QTest::newRow("alarm on over a lost link is the same one")
        << connected + "s:0,255,0,4 +200 s:0,7,0,4 +200 L +200 I +200 s:0,7,0,4 D"
        << opened + QStringList{"AlarmRaised@200 code=7", "Lost@400", "Back@600", "Disconnected@800"};

    // The tool-change request alike.
    QTest::newRow("tool change asked and done")
        << connected + "s:0,255,0,4 +200 s:0,255,1,4 +200 s:0,255,0,4 +" + h + " s:0,255,0,4"
        << opened + QStringList{"ToolAsked@200", "ToolDone@400"};
    // The request goes off at 400, back at 600, off at 800; only the last off, once held, is
    // written, so one ask and one done.
    QTest::newRow("tool request that blinks is one")
        << connected + "s:0,255,0,4 +200 s:0,255,1,4 +200 s:0,255,0,4 +200 s:0,255,1,4 +200 s:0,255,0,4 +" + h +
               " s:0,255,0,4"
        << opened + QStringList{"ToolAsked@200", "ToolDone@800"};
    // A request already on at connect logs no ask, and since it never goes off no done is written
    // either.
    QTest::newRow("tool request found at connect")
        << connected + "s:0,255,1,4 +200 s:0,255,1,4 D" << opened + QStringList{"Disconnected@200"};
    // Both alarm and request are on at connect; the request goes off at 200 and the alarm at 400,
    // and the clears are written in that order.
    QTest::newRow("clears written in the order they went off")
        << connected + "s:0,7,1,4 +200 s:0,7,0,4 +200 s:0,255,0,4 +" + h + " s:0,255,0,4"
        << opened + QStringList{"ToolDone@200", "AlarmCleared@400 code=7"};

    // Jobs and machining.
    QTest::newRow("job started, machined, finished")
        << connected + "s:0,255,0,4 +200 s:2,255,0,4 +1000 s:2,255,0,4 +200 s:0,255,0,5 +200 s:0,255,0,5 D"
        << opened + QStringList{"JobStarted@200", "Machining@200-1400", "JobFinished@1400 count=5 machining=1200",
                                "Disconnected@1600"};
    // The count reaches 5 at 1200 while still machining, so JobFinished is written then with 1000
    // ms (200 to 1200), while the interval runs on to the stop at 1400 and is logged after it.
    QTest::newRow("count rises a poll before the stop")
        << connected + "s:0,255,0,4 +200 s:2,255,0,4 +1000 s:2,255,0,5 +200 s:0,255,0,5 D"
        << opened + QStringList{"JobStarted@200", "JobFinished@1200 count=5 machining=1000", "Machining@200-1400",
                                "Disconnected@1400"};
    // State 2 at the first status starts a job at 0; the stop at 600 closes the interval 0-600 and
    // finishes with 600 ms.
    QTest::newRow("found machining at connect")
        << connected + "s:2,255,0,4 +600 s:0,255,0,5 D"
        << opened + QStringList{"JobStarted@0", "Machining@0-600", "JobFinished@600 count=5 machining=600",
                                "Disconnected@600"};
    // The first interval ends at the last status seen before the loss (600), not at L (10600);
    // after Back the next state-2 status at 15800 opens a new one, and the job's total is 400 +
    // 400 = 800.
    QTest::newRow("machining over a lost link: the silence and the time away not counted")
        << connected + "s:0,255,0,4 +200 s:2,255,0,4 +400 s:2,255,0,4 +10000 L +5000 I +200 s:2,255,0,4 +400 "
                       "s:0,255,0,5 D"
        << opened + QStringList{"JobStarted@200", "Machining@200-600", "Lost@10600", "Back@15600",
                                "Machining@15800-16200", "JobFinished@16200 count=5 machining=800",
                                "Disconnected@16200"};
    // D closes the open interval at its own time, 600, without a JobFinished.
    QTest::newRow("interval closed at the Disconnect")
        << connected + "s:0,255,0,4 +200 s:2,255,0,4 +400 D"
        << opened + QStringList{"JobStarted@200", "Machining@200-600", "Disconnected@600"};
    // The first F closes the interval at 600; the second F at 800 and the status after it add
    // nothing.
    QTest::newRow("interval closed at the program's end, once")
        << connected + "s:0,255,0,4 +200 s:2,255,0,4 +400 F +200 F s:0,255,0,5"
        << opened + QStringList{"JobStarted@200", "Machining@200-600"};
    // The count goes from 4 to 5 without state 2 ever seen, so neither JobStarted nor JobFinished
    // is written.
    QTest::newRow("count rise without machining seen is no job")
        << connected + "s:0,255,0,4 +200 s:0,255,0,5 D" << opened + QStringList{"Disconnected@200"};
    // A second C closes the open interval at 400 before its Started row, and no Disconnected is
    // written.
    QTest::newRow("a new connection without a Disconnect closes the interval")
        << connected + "s:2,255,0,4 +400 C" << opened + QStringList{"JobStarted@0", "Machining@0-400", "Started@400"};

    // The reset is written with the count the next status shows.
    QTest::newRow("job count reset")
        << connected + "s:0,255,0,4 +200 R +200 s:0,255,0,0 D"
        << opened + QStringList{"Reset@200 count=0", "Disconnected@400"};
    // A status asked for before the reset, decoded before its answer but reported after it, still
    // shows the old count.
    QTest::newRow("job count reset after a stale status")
        << connected + "s:0,255,0,4 +200 - R +200 s=0,255,0,4 +200 s:0,255,0,0 D"
        << opened + QStringList{"Reset@200 count=0", "Disconnected@600"};
    // With no status after R the reset row carries no count.
    QTest::newRow("job count reset without a status after it")
        << connected + "s:0,255,0,4 +200 R +200 D" << opened + QStringList{"Reset@200", "Disconnected@400"};

    // Nothing is recorded between the Disconnect and the next Connect.
    QTest::newRow("nothing after the Disconnect")
        << connected + "s:0,255,0,4 D +200 s:2,7,1,4 L I"
        << opened + QStringList{"Disconnected@0"};
}

// The rules get the sink, the fake clock and a time function reading the same clock, so row times
// are clock times.
void RecordRulesTest::rowsFollowTheRules() {
    QFETCH(QString, script);
    QFETCH(QStringList, rows);
    FakeClock clock(StartMs);
    LogSink sink;
    RecordRules rules(sink, clock, [&clock] { return clock.NowMs(); });
    Run(rules, clock, script);
    QCOMPARE(sink.log, rows);
}

// Here the time function is offset from the clock, so the checks show row times come from that
// function; the first status arrives before the identity.
void RecordRulesTest::rowsCarryTheConnection() {
    FakeClock clock(StartMs);
    LogSink sink;
    RecordRules rules(sink, clock, [&clock] { return clock.NowMs() + 1'700'000'000'000; });
    Run(rules, clock, QStringLiteral("C s:0,255,0,4 +200 I +200 s:2,8,0,4 +200 D"));
    QCOMPARE(sink.events.size(), 5); // started, identified, job started, alarm raised, disconnected
    // Before the identity the controller is not known; afterwards every row names it.
    QCOMPARE(sink.events.at(0).controller, QString());
    // Built from Identity(): serial 7000, version 3.1 shown as v3.10, and the software name,
    // joined by middle dots.
    const QString identity = QString::fromUtf8("K8-7000 \u00B7 v3.10 \u00B7 Mill 5-Axis");
    for (qsizetype i = 1; i < sink.events.size(); ++i)
        QCOMPARE(sink.events.at(i).controller, identity);
    for (const RecordEvent& event : sink.events) {
        QCOMPARE(event.machine, QStringLiteral("Mill 3"));
        QVERIFY(event.timeUtcMs >= 1'700'000'000'000);
    }
    // The alarm's text is the status line's.
    const RecordEvent& raised = sink.events.at(3);
    QCOMPARE(raised.kind, RecordKind::AlarmRaised);
    QCOMPARE(raised.text, QStringLiteral("Y HARD LIMIT ALARM"));
    // The state-2 status at 400 opens the only interval and D at 600 closes it; it takes the
    // machine name from Connect.
    QCOMPARE(sink.intervals.size(), 1);
    QCOMPARE(sink.intervals.first().machine, QStringLiteral("Mill 3"));
}

// Enum values travel as ints. An expected -1 means the field is absent: a sent file carries no
// bytes-on-drive, and neither does a failure or stop with nothing sent.
void RecordRulesTest::transferEndsBecomeFileRows_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("cutShort");
    QTest::addColumn<qint64>("sentBytes");
    QTest::addColumn<int>("rowKind");
    QTest::addColumn<qint64>("bytesOnDrive");
    QTest::addColumn<qint64>("fileBytes");
    using K = TransferEnd::Kind;
    QTest::newRow("sent") << int(K::Sent) << 0 << false << qint64(4096) << int(RecordKind::FileSent)
                          << qint64(-1) << qint64(4096);
    QTest::newRow("no USB drive") << int(K::Failed) << int(TransferNoUsbDrive) << false << qint64(0)
                                  << int(RecordKind::FileNotSent) << qint64(-1) << qint64(4096);
    QTest::newRow("write failed midway") << int(K::Failed) << int(TransferWriteFailed) << false << qint64(1422)
                                         << int(RecordKind::FileNotSent) << qint64(1422) << qint64(4096);
    // The file size is expected absent although the end reports 4096 bytes.
    QTest::newRow("unreadable: no size") << int(K::Failed) << int(TransferFileUnreadable) << false << qint64(0)
                                         << int(RecordKind::FileNotSent) << qint64(-1) << qint64(-1);
    QTest::newRow("stopped, cut short") << int(K::Stopped) << 0 << true << qint64(2844)
                                        << int(RecordKind::FileCutShort) << qint64(2844) << qint64(4096);
    // Stopped with nothing sent and not cut short is written as not sent, not as cut short.
    QTest::newRow("stopped before it left") << int(K::Stopped) << 0 << false << qint64(0)
                                            << int(RecordKind::FileNotSent) << qint64(-1) << qint64(4096);
}

void RecordRulesTest::transferEndsBecomeFileRows() {
    QFETCH(int, kind);
    QFETCH(int, result);
    QFETCH(bool, cutShort);
    QFETCH(qint64, sentBytes);
    QFETCH(int, rowKind);
    QFETCH(qint64, bytesOnDrive);
    QFETCH(qint64, fileBytes);
    FakeClock clock(StartMs);
    LogSink sink;
    RecordRules rules(sink, clock, [&clock] { return clock.NowMs(); });
    // This Started row is the first of the two events checked below; the file row is the second.
    rules.ConnectionStarted(QStringLiteral("Mill 3"));

    TransferEnd end;
    end.kind = TransferEnd::Kind(kind);
    end.result = result;
    end.cutShort = cutShort;
    end.fileName = "Bracket v2.nc";
    end.sentBytes = sentBytes;
    // The end always reports 4096 bytes; the expected fileBytes column decides whether the row
    // keeps it.
    end.fileBytes = 4096;
    end.sourcePath = QStringLiteral("/home/m/parts/Bracket v2.nc");
    end.route = QStringLiteral("chooser");
    end.driveFolder = "JOBS";
    end.durationMs = 1234;
    end.sha256Hex = "ab";
    rules.TransferEnded(end);

    QCOMPARE(sink.events.size(), 2);
    const RecordEvent& row = sink.events.last();
    QCOMPARE(int(row.kind), rowKind);
    QCOMPARE(row.fileName, QStringLiteral("Bracket v2.nc"));
    QCOMPARE(row.path, QStringLiteral("/home/m/parts/Bracket v2.nc"));
    QCOMPARE(row.route, QStringLiteral("chooser"));
    QCOMPARE(row.driveFolder, QStringLiteral("JOBS"));
    QCOMPARE(row.durationMs, qint64(1234));
    QCOMPARE(row.sha256Hex, QByteArray("ab"));
    QCOMPARE(row.bytesOnDrive, bytesOnDrive);
    QCOMPARE(row.fileBytes, fileBytes);
    // The message the notices and the message window give, on one line.
    const QString message = end.kind == TransferEnd::Kind::Sent ? QStringLiteral("File sent: Bracket v2.nc")
                                                                : TransferEndMessage(end).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QCOMPARE(row.text, message);
    QVERIFY(!row.text.isEmpty());
}

QTEST_GUILESS_MAIN(RecordRulesTest)
#include "tst_record_rules.moc"
