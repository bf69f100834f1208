// The record of a whole link: the connection controller against the controller simulator, real
// transfers through the transfer runner, and the record's rules following the controller into a
// collecting sink. Ticks are driven by the test and move the rules' fake clock, so the hold time
// and a lost link take no real seconds.
#include "CollectingSink.h"
#include "link/ConnectionController.h"
#include "link/LinkPacket.h"
#include "notify/NotificationRules.h"
#include "notify/NotificationTexts.h"
#include "record/RecordRules.h"
#include "sim/ControllerSimulator.h"
#include "status/StatusTexts.h"
#include "support/FakeClock.h"
#include "support/LoopbackAddresses.h"
#include "support/RandomBytes.h"
#include "transfer/CurrentFile.h"
#include "transfer/FileIntake.h"
#include "transfer/TransferRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace korva;
using namespace korva::test;

namespace {

// Each value is one test row, and its int value is also the simulator's host number, so each row
// listens on its own loopback address.
enum class Scenario {
    JobFinishes,
    AlarmRaisedAndCleared,
    ToolChange,
    SendSucceeds,
    NoUsbDrive,
    CutShort,
    LostAndBack,
    JobCountReset,
    ToolsFetched,
};

// Lowercase hex, the form the events' sha256Hex fields are compared against.
QByteArray Sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Bundles one simulated link with everything that records it. Members are built in declaration
// order, so each is declared after what it takes: usb before simulator, sink and clock before
// rules, link and both timers before controller, link and shared before runner. The rules' wall
// clock is the fake clock plus 1'700'000'000'000 ms, so event times are epoch values that move
// only when the test advances the clock. Follow() runs last so the sink sees every event the
// controller raises from the first connection on.
struct RecordRig {
    RecordRig(int host, bool withDrive)
        : host_(host), simulator(Options(host, withDrive ? usb.path() : QString())),
          rules(sink, clock, [this] { return clock.NowMs() + 1'700'000'000'000; }),
          controller(link, tickTimer, watchdogTimer), runner(link, shared) {
        rules.Follow(controller);
    }

    // An empty usbFolder is how the rig runs a simulator with no USB drive, as the NoUsbDrive row
    // does.
    static sim::SimulatorOptions Options(int host, const QString& usbFolder) {
        sim::SimulatorOptions options;
        options.address = loopback::RecordLink.At(host);
        options.usbFolder = usbFolder;
        // A reply takes longer than a tick's own work, as on a real network.
        options.replyDelayMs = 20;
        return options;
    }

    // Connects to the simulator's own address. "Mill 3" is the machine name that every recorded
    // event and machining interval is later checked to carry.
    void Connect() {
        controller.StartConnection(false, loopback::RecordLink.OctetsAt(host_), QStringLiteral("Mill 3"));
    }

    // Ticks every 20 ms (the fake clock moves with them) until `done`, at most 30 s.
    bool TickUntil(const std::function<bool()>& done) {
        // The 30 s limit is real elapsed time, not fake time, so a stuck scenario fails instead of
        // hanging.
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 30000) {
            controller.Tick();
            // The fake clock moves by UiTickPollingMs per tick, however long the real wait took.
            // This is how the hold time passes without real seconds.
            clock.Advance(UiTickPollingMs);
            QTest::qWait(20);
        }
        // Checked once more so a condition met during the last wait still counts when the time
        // limit ends the loop.
        return done();
    }

    bool PollReplies(int n) {
        // The target is relative to the count now. For example, 10 replies so far and n = 2 waits
        // for 12. The sum is unsigned 32-bit.
        const std::uint32_t target = link.DecodedSnapshot().StatusReplies + std::uint32_t(n);
        if (!TickUntil([&] { return link.DecodedSnapshot().StatusReplies >= target; }))
            return false;
        // One more tick lets the controller act on the last reply that just arrived.
        controller.Tick();
        return true;
    }

    bool ReachPolling() {
        return TickUntil([&] { return link.LinkStatus.LinkState.load() == LinkPolling; });
    }

    bool Has(RecordKind kind) const { return sink.First(kind) != nullptr; }

    // Writes a file of `size` random bytes and starts sending it as the file chooser's.
    QByteArray StartSending(const QString& name, qsizetype size) {
        // Any failure returns an empty array, so callers check isEmpty(). A size of 0 would look
        // like a failure too.
        const QByteArray bytes = RandomBytes(size, 7);
        const QString path = files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        file.close();
        NC_File_To_Send_Structure chosen;
        // Goes through the same intake as a dropped file, so a rejected path gives no transfer.
        if (!TakeDroppedPath(chosen, path).accepted())
            return {};
        // The "JOBS" folder and the Chooser route are what SendSucceeds later expects as
        // driveFolder and route "chooser".
        if (!runner.Start(TransferJob::FromCurrentFile(chosen, "JOBS", FileRoute::Chooser)))
            return {};
        return bytes;
    }

    int host_ = 0;
    QTemporaryDir usb;
    QTemporaryDir files;
    FakeClock clock;
    CollectingSink sink;
    sim::ControllerSimulator simulator;
    LinkShared link;
    TransferShared shared;
    RecordRules rules;
    QTimer tickTimer; // not connected: the test ticks
    QTimer watchdogTimer;
    ConnectionController controller;
    TransferRunner runner;
};

// The rows hold plain ints because that is the list type the data column declares.
QList<int> Kinds(std::initializer_list<RecordKind> kinds) {
    QList<int> list;
    for (const RecordKind kind : kinds)
        list << int(kind);
    return list;
}

} // namespace

class RecordLinkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eventsOfALinkBecomeRows_data();
    void eventsOfALinkBecomeRows();
};

void RecordLinkTest::eventsOfALinkBecomeRows_data() {
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QList<int>>("kinds");
    using K = RecordKind;
    // Every row expects ConnectionStarted and Identified first and Disconnected last, around its
    // own kinds, and the order is compared exactly.
    const auto with = [](std::initializer_list<RecordKind> middle) {
        QList<int> kinds = Kinds({K::ConnectionStarted, K::Identified});
        kinds << Kinds(middle) << int(K::Disconnected);
        return kinds;
    };
    QTest::newRow("job finishes") << int(Scenario::JobFinishes) << with({K::JobStarted, K::JobFinished});
    QTest::newRow("alarm raised and cleared")
        << int(Scenario::AlarmRaisedAndCleared) << with({K::AlarmRaised, K::AlarmCleared});
    QTest::newRow("tool change") << int(Scenario::ToolChange) << with({K::ToolChangeAsked, K::ToolChangeDone});
    QTest::newRow("send succeeds") << int(Scenario::SendSucceeds) << with({K::FileSent});
    QTest::newRow("no USB drive") << int(Scenario::NoUsbDrive) << with({K::FileNotSent});
    QTest::newRow("written partly, cut short") << int(Scenario::CutShort) << with({K::FileCutShort});
    QTest::newRow("lost link comes back")
        << int(Scenario::LostAndBack) << with({K::JobStarted, K::ConnectionLost, K::ConnectionBack});
    QTest::newRow("job count reset") << int(Scenario::JobCountReset) << with({K::JobCountReset});
    QTest::newRow("tools fetched") << int(Scenario::ToolsFetched) << with({K::ToolsFetched});
}

void RecordLinkTest::eventsOfALinkBecomeRows() {
    QFETCH(int, scenario);
    QFETCH(QList<int>, kinds);
    const auto s = Scenario(scenario);
    // Only NoUsbDrive runs without a drive folder.
    RecordRig rig(int(s), s != Scenario::NoUsbDrive);
    QVERIFY(rig.usb.isValid() && rig.files.isValid());
    QString error;
    QVERIFY2(rig.simulator.Start(&error), qPrintable(error));
    // Set before connecting so the first statuses already show these values and the rules start
    // from them, not from a change.
    if (s == Scenario::JobCountReset)
        rig.simulator.SetJobCount(9);
    if (s == Scenario::JobFinishes || s == Scenario::LostAndBack) {
        rig.simulator.SetMachineState(LinkPacket::MachineStateMachining);
        rig.simulator.SetJobCount(4);
        rig.simulator.SetJobTimeSeconds(100);
    }
    rig.Connect();
    QVERIFY(rig.ReachPolling());
    // Two replies make sure the rules have a baseline status before the scenario changes anything.
    QVERIFY(rig.PollReplies(2));

    switch (s) {
    case Scenario::JobFinishes: {
        // Machining stops and the count goes from 4 to 5, which the rules see as one finished job
        // with the new count and job time.
        rig.simulator.SetMachineState(0);
        rig.simulator.SetJobCount(5);
        rig.simulator.SetJobTimeSeconds(700);
        QVERIFY(rig.TickUntil([&] { return rig.Has(RecordKind::JobFinished); }));
        const RecordEvent& finished = *rig.sink.First(RecordKind::JobFinished);
        QCOMPARE(finished.count, 5);
        QCOMPARE(finished.jobTimeS, qint64(700));
        // The machining seen: the one interval, from the first status to the stop.
        QCOMPARE(rig.sink.intervals.size(), 1);
        const MachiningInterval& interval = rig.sink.intervals.first();
        QVERIFY(finished.machiningMs > 0);
        // The job's machining time is exactly the length of the single interval the sink
        // collected.
        QCOMPARE(finished.machiningMs, interval.endUtcMs - interval.startUtcMs);
        QCOMPARE(interval.machine, QStringLiteral("Mill 3"));
        break;
    }
    case Scenario::AlarmRaisedAndCleared: {
        rig.simulator.SetAlarm(8);
        QVERIFY(rig.TickUntil([&] { return rig.Has(RecordKind::AlarmRaised); }));
        // Clearing right after the raise starts the hold time. AlarmCleared only appears once the
        // fake clock has passed it.
        rig.simulator.SetAlarm(LinkPacket::NoAlarm);
        // The clear is told once it has lasted the hold time, with the time it cleared.
        QVERIFY(rig.TickUntil([&] { return rig.Has(RecordKind::AlarmCleared); }));
        const RecordEvent& raised = *rig.sink.First(RecordKind::AlarmRaised);
        const RecordEvent& cleared = *rig.sink.First(RecordKind::AlarmCleared);
        QCOMPARE(raised.code, 8);
        QCOMPARE(raised.text, OneLine(*AlarmText(8)));
        QCOMPARE(cleared.code, 8);
        QVERIFY(cleared.timeUtcMs > raised.timeUtcMs);
        // The rules' current time minus the event's time is at least the hold time. So the clear
        // was told late, but it carries the time the alarm actually cleared.
        QVERIFY(rig.clock.NowMs() + 1'700'000'000'000 - cleared.timeUtcMs >= NotificationRules::RepeatHoldMs);
        break;
    }
    case Scenario::ToolChange:
        rig.simulator.SetToolChangeRequest(true);
        QVERIFY(rig.TickUntil([&] { return rig.Has(RecordKind::ToolChangeAsked); }));
        rig.simulator.SetToolChangeRequest(false);
        QVERIFY(rig.TickUntil([&] { return rig.Has(RecordKind::ToolChangeDone); }));
        break;
    case Scenario::SendSucceeds: {
        const QByteArray bytes = rig.StartSending(QStringLiteral("Bracket v2.nc"), 5000);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(rig.TickUntil([&] { return rig.Has(RecordKind::FileSent); }));
        const RecordEvent& sent = *rig.sink.First(RecordKind::FileSent);
        // The copy the simulator completed on its drive must hash the same as the bytes written
        // locally.
        QFile copy(rig.simulator.LastCompletedFile());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(sent.sha256Hex, Sha256Hex(copy.readAll()));
        QCOMPARE(sent.sha256Hex, Sha256Hex(bytes));
        QCOMPARE(sent.fileName, QStringLiteral("Bracket v2.nc"));
        QCOMPARE(sent.path, rig.files.filePath(QStringLiteral("Bracket v2.nc")));
        QCOMPARE(sent.fileBytes, qint64(5000));
        QCOMPARE(sent.driveFolder, QStringLiteral("JOBS"));
        QCOMPARE(sent.route, QStringLiteral("chooser"));
        QVERIFY(sent.durationMs >= 0);
        // -1 here, for a complete send, and also for a send that was not made.
        QCOMPARE(sent.bytesOnDrive, qint64(-1));
        QCOMPARE(sent.text, QStringLiteral("File sent: Bracket v2.nc"));
        QCOMPARE(sent.controller, QString::fromUtf8("K8-7000 \u00B7 v3.10 \u00B7 Mill 5-Axis"));
        break;
    }
    case Scenario::NoUsbDrive: {
        QVERIFY(!rig.StartSending(QStringLiteral("Bracket v2.nc"), 5000).isEmpty());
        QVERIFY(rig.TickUntil([&] { return rig.Has(RecordKind::FileNotSent); }));
        const RecordEvent& notSent = *rig.sink.First(RecordKind::FileNotSent);
        QCOMPARE(notSent.text, QStringLiteral("No USB Flash drive connected to KORVA"));
        QCOMPARE(notSent.sha256Hex, QByteArray()); // the controller took nothing
        QCOMPARE(notSent.bytesOnDrive, qint64(-1));
        QCOMPARE(notSent.fileBytes, qint64(5000));
        QCOMPARE(notSent.route, QStringLiteral("chooser"));
        break;
    }
    case Scenario::CutShort: {
        // Big enough that it is still going out when the controller falls behind: its
        // acknowledgements are held, and the user stops the send.
        const QByteArray bytes = rig.StartSending(QStringLiteral("Bracket v2.nc"), 200 * LinkPacket::ChunkSize);
        QVERIFY(!bytes.isEmpty());
        // At least two chunks go out before the replies are held, so the cut-short hash covers a
        // known non-empty prefix.
        QVERIFY(rig.TickUntil([&] { return rig.shared.TransferProgress.SentBytes.load() >= 2 * LinkPacket::ChunkSize; }));
        rig.simulator.HoldReplies(LinkCommand::FileData);
        QTest::qWait(100);
        // The runner is stopped and waited for before ReportTransferEnd, which is what produces
        // the FileCutShort event.
        rig.runner.StopAndWait();
        QVERIFY(rig.controller.ReportTransferEnd());
        const RecordEvent* cut = rig.sink.First(RecordKind::FileCutShort);
        QVERIFY(cut);
        QVERIFY(cut->bytesOnDrive >= 2 * LinkPacket::ChunkSize);
        // Below the full size, which shows the send really was cut before its end.
        QVERIFY(cut->bytesOnDrive < bytes.size());
        // The hash covers exactly the bytes the controller acknowledged.
        QCOMPARE(cut->sha256Hex, Sha256Hex(bytes.left(cut->bytesOnDrive)));
        QCOMPARE(cut->fileBytes, qint64(bytes.size()));
        QVERIFY(cut->text.contains(QStringLiteral("on the machine is incomplete")));
        // Held replies are let go so the following Disconnect meets a simulator that answers
        // again.
        rig.simulator.ReleaseHeldReplies();
        break;
    }
    case Scenario::LostAndBack:
        rig.simulator.SetSilent(true);
        QTest::qWait(100); // replies already on their way arrive first
        // Each watchdog tick counts toward a lost link. The 200 cap stops the loop once the link
        // state falls back to connecting.
        for (int i = 0; i < 200 && rig.link.LinkStatus.LinkState.load() != LinkConnecting; ++i)
            rig.controller.WatchdogTick();
        QVERIFY(rig.Has(RecordKind::ConnectionLost));
        // The machining before the loss is closed with it.
        QCOMPARE(rig.sink.intervals.size(), 1);
        rig.simulator.SetSilent(false);
        // Reconnecting and two more replies bring ConnectionBack, recorded after ConnectionLost.
        QVERIFY(rig.ReachPolling());
        QVERIFY(rig.PollReplies(2));
        QVERIFY(rig.Has(RecordKind::ConnectionBack));
        break;
    case Scenario::JobCountReset: {
        // Written once the controller has answered, with the count the next status shows.
        rig.controller.ResetJobCount();
        QVERIFY(rig.TickUntil([&] { return rig.Has(RecordKind::JobCountReset); }));
        QCOMPARE(rig.sink.First(RecordKind::JobCountReset)->count, 0);
        // The simulator's own count agrees with the recorded one.
        QCOMPARE(rig.simulator.JobCount(), 0);
        break;
    }
    case Scenario::ToolsFetched:
        rig.controller.FetchTools();
        QVERIFY(rig.TickUntil([&] { return rig.Has(RecordKind::ToolsFetched); }));
        QVERIFY(rig.link.LinkStatus.ToolCount.load() > 0);
        // The recorded count is the tool count the link reports after the fetch.
        QCOMPARE(rig.sink.First(RecordKind::ToolsFetched)->count, rig.link.LinkStatus.ToolCount.load());
        break;
    }

    // Disconnect adds the final Disconnected row and closes any open machining interval.
    rig.controller.Disconnect();
    QList<int> recorded;
    for (const RecordKind kind : rig.sink.Kinds())
        recorded << int(kind);
    QCOMPARE(recorded, kinds);
    if (s == Scenario::LostAndBack)
        QCOMPARE(rig.sink.intervals.size(), 2); // the second one closed at the Disconnect
    // Every event, whatever its kind, carries the machine name given in Connect.
    for (const RecordEvent& event : rig.sink.events)
        QCOMPARE(event.machine, QStringLiteral("Mill 3"));
}

QTEST_GUILESS_MAIN(RecordLinkTest)
#include "tst_record_link.moc"
