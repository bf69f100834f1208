// What the main window shows of a transfer (while it runs, after a success, after a failure, and the
// "File sent" timer) through TransferView, and the engine's owner on the UI thread: start, stop and
// the hand-over of the engine's texts and redraw request to the UI thread.
#include "RecordingTransferView.h"
#include "link/TransferEnds.h"
#include "link/ConnectionController.h"
#include "support/FakeClock.h"
#include "support/LoopbackAddresses.h"
#include "transfer/TransferDisplay.h"
#include "transfer/TransferRunner.h"
#include "transfer/TransferTexts.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <mutex>

using namespace korva;
using namespace korva::test;

namespace {

struct DisplayRig {
    DisplayRig() : display(link, shared, view, sentTimer, clock) {}
    void SetProgress(std::int32_t sent, std::int32_t percent) {
        shared.TransferProgress.SentBytes.store(sent);
        shared.TransferProgress.Percent.store(percent);
    }
    void SetMachineState(std::uint8_t state) {
        std::lock_guard lock(link.DataLock());
        link.LinkStatus.Decoded.MachineState = state;
    }
    LinkShared link;
    TransferShared shared;
    FakeClock clock;
    RecordingTransferView view;
    QTimer sentTimer; // its ticks are not connected: the test counts the seconds
    TransferDisplay display;
};

} // namespace

class TransferDisplayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void progressDrawsTheRingOnlyWhenThePercentChanges();
    void fastTransferAfterAnotherStillShowsItsHundred();
    void successStartsTheFileSentLineWithoutRestartingItsTimer();
    void fileSentLineCountsOnAndStepsAsideForMachiningAndSending();
    void newFileHidesTheLineAndStopsTheTimer();
    void outcomeNamesTheFileOfThatTransfer();
    void everyOutcomeCodeReachesTheMessageWindowOnceThroughTheTick();
    void runnerIgnoresAStartWhileAFileIsSent();
    void runnerHandsTheEngineTextsToTheUiThread();
    void runnerStopsAWaitingEngineAtOnce();
    void runnerReleasesAnEndedEngineBeforeTheNextStart();
};

void TransferDisplayTest::progressDrawsTheRingOnlyWhenThePercentChanges() {
    DisplayRig r;
    r.shared.TransferProgress.StartTimeMs.store(5); // left from an earlier transfer
    r.SetProgress(777, 55);
    // The send click resets the progress before the engine starts.
    r.SetProgress(0, 0);
    r.display.ShowTransferStarting();
    QCOMPARE(r.view.Take(), (QStringList{"line shown", "ring 0"}));

    r.display.ShowProgress(); // the controller has not accepted the file yet
    QCOMPARE(r.view.Take(), QStringList{"line Calculating..."});

    r.shared.TransferProgress.StartTimeMs.store(r.clock.NowMs());
    r.shared.TransferProgress.TotalBytes.store(100000);
    r.display.ShowProgress();
    QCOMPARE(r.view.Take(), QStringList{"line Starting..."});

    r.clock.Advance(1000);
    r.SetProgress(1000, 1);
    r.display.ShowProgress(); // 99000 bytes at 1000 B/s: 99 s
    QCOMPARE(r.view.Take(), (QStringList{"ring 1", "line Estimated transfer time 1 min"}));

    r.clock.Advance(100);
    r.display.ShowProgress(); // same percentage: the ring is not drawn again
    QCOMPARE(r.view.Take(), QStringList{"line Estimated transfer time 1 min"});

    r.clock.Advance(48900);
    r.SetProgress(50000, 50); // 50 s for 50000 bytes: 50 s left
    r.display.ShowProgress();
    QCOMPARE(r.view.Take(), (QStringList{"ring 50", "line Estimated transfer time 50 sec"}));
    QCOMPARE(r.display.ShownPercent(), 50);
}

void TransferDisplayTest::fastTransferAfterAnotherStillShowsItsHundred() {
    DisplayRig r;
    r.display.ShowTransferStarting();
    r.SetProgress(10, 100);
    r.display.ShowProgress();
    QCOMPARE(r.display.ShownPercent(), 100);
    r.view.Take();

    // The status panel has drawn the job's progress on the ring meanwhile; the next file is small.
    r.SetProgress(0, 0);
    r.display.ShowTransferStarting();
    r.SetProgress(5, 100);
    r.display.ShowProgress();
    QCOMPARE(r.view.Take().mid(0, 3), (QStringList{"line shown", "ring 0", "ring 100"}));
}

void TransferDisplayTest::successStartsTheFileSentLineWithoutRestartingItsTimer() {
    DisplayRig r;
    QVERIFY(!r.sentTimer.isActive());
    r.display.ShowSuccess();
    QVERIFY(r.sentTimer.isActive());
    QCOMPARE(r.sentTimer.interval(), 1000);
    QCOMPARE(r.view.Take(), QStringList{"line shown"});
    QTest::qWait(300);
    r.display.ShowSuccess();
    QVERIFY(r.sentTimer.remainingTime() <= 800);
    QCOMPARE(r.view.Take(), QStringList{"line shown"});
}

void TransferDisplayTest::fileSentLineCountsOnAndStepsAsideForMachiningAndSending() {
    DisplayRig r;
    r.shared.SecondsSinceSent.store(0);
    r.display.CountSentSecond();
    QCOMPARE(r.view.Take(), QStringList{"line File sent 1 seconds ago"});

    r.SetMachineState(2);
    r.display.CountSentSecond();
    r.SetMachineState(0);
    r.link.LinkStatus.LinkState.store(LinkSendingFile);
    r.display.CountSentSecond();
    QCOMPARE(r.view.Take(), QStringList{}); // the line belongs to the job time, then to the estimate
    QCOMPARE(r.shared.SecondsSinceSent.load(), 3);

    r.link.LinkStatus.LinkState.store(LinkPolling);
    r.shared.SecondsSinceSent.store(59);
    r.display.CountSentSecond();
    QCOMPARE(r.view.Take(), QStringList{"line File sent 1 minute, 0 seconds ago"});

    r.shared.SecondsSinceSent.store(0); // the next success
    r.display.CountSentSecond();
    QCOMPARE(r.view.Take(), QStringList{"line File sent 1 seconds ago"});
}

void TransferDisplayTest::newFileHidesTheLineAndStopsTheTimer() {
    DisplayRig r;
    r.display.ShowSuccess();
    r.view.Take();
    r.display.NewFileAccepted();
    QVERIFY(!r.sentTimer.isActive());
    QCOMPARE(r.view.Take(), QStringList{"line hidden"});
}

void TransferDisplayTest::outcomeNamesTheFileOfThatTransfer() {
    DisplayRig r;
    r.display.ShowTransferStarting();
    r.view.Take();
    const auto end = [](TransferEnd::Kind kind, std::int32_t result, bool cutShort = false) {
        TransferEnd e;
        e.kind = kind;
        e.result = result;
        e.fileName = "part.nc";
        e.sentBytes = 156 * 1024;
        e.fileBytes = 980 * 1024;
        e.cutShort = cutShort;
        return e;
    };
    using Kind = TransferEnd::Kind;
    // A failure after part of the file was taken adds what the drive now holds.
    r.display.ShowEnd(end(Kind::Failed, TransferFileUnreadable));
    QCOMPARE(r.view.Take(), (QStringList{"message Unable to read \"part.nc\"\n"
                                         "part.nc on the machine is incomplete: 156 KB of 980 KB",
                                         "line hidden"}));
    TransferEnd noDrive = end(Kind::Failed, TransferNoUsbDrive);
    noDrive.sentBytes = 0;
    r.display.ShowEnd(noDrive);
    QCOMPARE(r.view.Take(), (QStringList{"message No USB Flash drive connected\nto KORVA", "line hidden"}));
    r.display.ShowEnd(end(Kind::Failed, TransferNone));
    QCOMPARE(r.view.Take(), QStringList{});
    // A stop tells what the drive holds when the file was cut short there, and nothing otherwise.
    r.display.ShowEnd(end(Kind::Stopped, TransferNone, true));
    QCOMPARE(r.view.Take(), QStringList{"message part.nc on the machine is incomplete: 156 KB of 980 KB"});
    r.display.ShowEnd(end(Kind::Stopped, TransferNone));
    QCOMPARE(r.view.Take(), QStringList{});
    QVERIFY(!r.sentTimer.isActive());
    r.display.ShowEnd(end(Kind::Sent, TransferNone));
    QCOMPARE(r.view.Take(), QStringList{"line shown"});
    QVERIFY(r.sentTimer.isActive());
}

void TransferDisplayTest::everyOutcomeCodeReachesTheMessageWindowOnceThroughTheTick() {
    LinkShared link;
    TransferShared shared;
    RecordingTransferView transferView;
    QTimer sentTimer;
    TransferDisplay transferDisplay(link, shared, transferView, sentTimer);
    QTimer tickTimer;
    QTimer watchdogTimer;
    ConnectionController controller(link, tickTimer, watchdogTimer);
    // As the transfer panel connects them.
    connect(&controller, &ConnectionController::TransferEnded, &transferDisplay, &TransferDisplay::ShowEnd);
    QSignalSpy failed(&controller, &ConnectionController::TransferEnded);
    transferDisplay.ShowTransferStarting();
    transferView.Take();
    for (int code = TransferNoResponse; code <= TransferLastResult; ++code) {
        LeaveTransferEnd(link, TransferEnd::Kind::Failed, "part.nc", code);
        controller.Tick();
        controller.Tick();
        const QStringList shown = transferView.Take();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.first(),
                 QStringLiteral("message ") + TransferOutcomeMessage(code, QStringLiteral("part.nc")));
        QCOMPARE(shown.last(), QStringLiteral("line hidden"));
        QCOMPARE(link.LinkStatus.TransferResult.load(), int(TransferNone));
        // The report for others (desktop notifications) comes once, with the code and the file that
        // make the text shown.
        QCOMPARE(failed.size(), code);
        const TransferEnd reported = failed.last().value(0).value<TransferEnd>();
        QCOMPARE(reported.result, code);
        QCOMPARE(QStringLiteral("message ") + TransferEndMessage(reported), shown.first());
    }
}

void TransferDisplayTest::runnerIgnoresAStartWhileAFileIsSent() {
    LinkShared link;
    TransferShared shared;
    TransferRunner runner(link, shared);
    link.LinkStatus.LinkState.store(LinkSendingFile);
    shared.TransferProgress.Percent.store(40);
    QVERIFY(!runner.Start(TransferJob{}));
    QVERIFY(!runner.IsRunning());
    QCOMPARE(shared.TransferProgress.Percent.load(), 40);
}

void TransferDisplayTest::runnerHandsTheEngineTextsToTheUiThread() {
    LinkShared link;
    TransferShared shared;
    TransferRunner runner(link, shared);
    QStringList lines;
    QSignalSpy started(&runner, &TransferRunner::Started);
    connect(&runner, &TransferRunner::FileLineText, &runner, [&](const QString& text) { lines << text; });
    shared.TransferProgress.Percent.store(70);
    shared.TransferProgress.SentBytes.store(7000);
    link.LinkStatus.LinkState.store(LinkPolling);

    TransferJob job;
    job.nativePath = "/nonexistent/korva/part.nc";
    job.fileName = "part.nc";
    QVERIFY(runner.Start(job));
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().value(0).toString(), QStringLiteral("part.nc"));
    // The engine may already have ended here (the file does not exist): LinkSendingFile on return is
    // shown by runnerStopsAWaitingEngineAtOnce, whose engine waits.
    QCOMPARE(shared.TransferProgress.Percent.load(), 0);
    QCOMPARE(shared.TransferProgress.SentBytes.load(), 0);

    // Waiting without running the event loop: nothing posted to this thread is delivered meanwhile.
    QElapsedTimer t;
    t.start();
    while (runner.IsRunning() && t.elapsed() < 10000)
        QThread::msleep(1);
    QVERIFY(!runner.IsRunning());
    QCOMPARE(link.LinkStatus.LinkState.load(), int(LinkPolling));
    QCOMPARE(link.LinkStatus.TransferResult.load(), int(TransferFileUnreadable));
    // The texts are the UI thread's and are delivered only there.
    QVERIFY(lines.isEmpty());
    QTRY_COMPARE(lines, QStringList{QString()});
    // The end is not the runner's to tell: it waits in the link for the tick, naming the file.
    QVERIFY(link.TransferEndWaiting());
    const std::optional<TransferEnd> end = link.TakeTransferEnd();
    QVERIFY(end.has_value());
    QCOMPARE(end->kind, TransferEnd::Kind::Failed);
    QCOMPARE(end->result, int(TransferFileUnreadable));
    QCOMPARE(end->fileName, QByteArray("part.nc"));
    QCOMPARE(link.LinkStatus.TransferResult.load(), int(TransferNone));
}

void TransferDisplayTest::runnerStopsAWaitingEngineAtOnce() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("part.nc"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'G'));
    file.close();

    LinkShared link;
    TransferShared shared;
    // Nothing answers at this address: the engine waits for the FileStart reply.
    link.Network.ControllerAddress = loopback::TransferDisplay.At(0);
    link.Sender.OpenTxSocket(link.Network.ControllerAddress, 9);
    QStringList lines;
    {
        TransferRunner runner(link, shared);
        connect(&runner, &TransferRunner::FileLineText, &runner, [&](const QString& text) { lines << text; });
        NC_File_To_Send_Structure current;
        current.Valid = true;
        current.Name = QStringLiteral("part.nc");
        current.SetPath(path);
        QVERIFY(runner.Start(TransferJob::FromCurrentFile(current, "JOBS")));
        QCOMPARE(link.LinkStatus.LinkState.load(), int(LinkSendingFile)); // from Start's return on
        QTRY_COMPARE(lines, QStringList{QStringLiteral("File size: 2 KB")});
        QTest::qWait(50);
        QVERIFY(runner.IsRunning());

        QElapsedTimer stopping;
        stopping.start();
        runner.StopAndWait();
        QVERIFY2(stopping.elapsed() < 2000, qPrintable(QString::number(stopping.elapsed())));
        QVERIFY(!runner.IsRunning());
        QCOMPARE(link.LinkStatus.LinkState.load(), int(LinkPolling));
        QCOMPARE(link.LinkStatus.TransferResult.load(), int(TransferNone));
        QCOMPARE(lines, (QStringList{QStringLiteral("File size: 2 KB"), QString()}));
        // The FileStart request had left: the controller may hold the file, with nothing of it yet.
        const std::optional<TransferEnd> stopped = link.TakeTransferEnd();
        QVERIFY(stopped.has_value());
        QCOMPARE(stopped->kind, TransferEnd::Kind::Stopped);
        QVERIFY(stopped->cutShort);
        QCOMPARE(stopped->fileName, QByteArray("part.nc"));
        QCOMPARE(stopped->sentBytes, 0);
        QCOMPARE(stopped->fileBytes, 3000);

        // The window's destruction with a transfer running: the runner stops and joins it.
        QVERIFY(runner.Start(TransferJob::FromCurrentFile(current, "JOBS")));
    }
    QCOMPARE(link.LinkStatus.LinkState.load(), int(LinkPolling));
}

void TransferDisplayTest::runnerReleasesAnEndedEngineBeforeTheNextStart() {
    LinkShared link;
    TransferShared shared;
    TransferRunner runner(link, shared);
    TransferJob job;
    job.nativePath = "/nonexistent/korva/a.nc";
    job.fileName = "a.nc";
    for (int i = 0; i < 3; ++i) {
        QVERIFY(runner.Start(job));
        QTRY_VERIFY(link.TransferEndWaiting());
        QCOMPARE(link.LinkStatus.LinkState.load(), int(LinkPolling));
        QCOMPARE(link.TakeTransferEnd()->kind, TransferEnd::Kind::Failed); // as the tick takes it
    }
    // Each engine ended by itself (the file does not exist): the stop leaves no end of its own.
    runner.StopAndWait();
    QVERIFY(!runner.IsRunning());
    QVERIFY(!link.TransferEndWaiting());
}

QTEST_GUILESS_MAIN(TransferDisplayTest)
#include "tst_transfer_display.moc"
