// The program keeps its record: the windows as the program makes them (AppShell), connected at start
// to the controller simulator, write what happened into the history file in their settings folder,
// and the program's end closes what was open.

#include "app/core/SettingsRecord.h"
#include "app/windows/AppShell.h"
#include "app/windows/MainWindow.h"
#include "link/ConnectionController.h"
#include "link/LinkStatus.h"
#include "record/RecordReader.h"
#include "record/RecordSchema.h"
#include "record/RecordWriter.h"
#include "sim/ControllerSimulator.h"
#include "support/AppTestSupport.h"
#include "support/LoopbackAddresses.h"

#include <QTemporaryDir>
#include <QTest>

using namespace korva;
using namespace korva::test;

class RecordProgramTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aJobSeenByTheProgramIsInItsRecord();
};

void RecordProgramTest::aJobSeenByTheProgramIsInItsRecord() {
    sim::SimulatorOptions options;
    options.address = loopback::RecordProgram.At(0);
    sim::ControllerSimulator simulator(options);
    QString error;
    QVERIFY2(simulator.Start(&error), qPrintable(error));
    simulator.SetMachineState(0);
    simulator.SetJobCount(7);
    simulator.SetJobTimeSeconds(0);

    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    {
        SettingsStore store(folder);
        store.LoadSettings(QSize(1920, 1080));
        store.Record().AutoConnect.Set(true);
        store.Record().ControllerIp = loopback::RecordProgram.OctetsAt(0);
        store.Record().MachineName.Assign(QStringLiteral("Mill 9"));
        store.SaveSettings();
    }
    {
        AppShell shell(folder);
        shell.Create();
        shell.Start();
        LinkShared& link = shell.frmMain()->Controller().Link();
        QTRY_VERIFY_WITH_TIMEOUT(link.LinkStatus.LinkState.load() == LinkPolling, 20000);
        QTest::qWait(600); // the state found at connect: stopped

        // A job runs and finishes while the program watches.
        simulator.SetMachineState(2);
        QTest::qWait(1000);
        simulator.SetJobTimeSeconds(95);
        simulator.SetJobCount(8);
        QTest::qWait(400);
        simulator.SetMachineState(0);
        QTest::qWait(1000);

        // Another job starts and is still running when the program ends.
        simulator.SetMachineState(2);
        QTest::qWait(1000);
    }

    RecordReader reader(folder + RecordFileName);
    QCOMPARE(reader.Open(), RecordReader::Opened::Yes);
    QList<RecordKind> kinds;
    QList<RecordEvent> events;
    QVERIFY(reader.ForEach({}, [&](const RecordRow& row) {
        kinds << row.event.kind;
        events << row.event;
        return true;
    }));
    const QList<RecordKind> expected{RecordKind::ConnectionStarted, RecordKind::Identified, RecordKind::JobStarted,
                                     RecordKind::JobFinished, RecordKind::JobStarted};
    QCOMPARE(kinds, expected);
    for (const RecordEvent& e : events)
        QCOMPARE(e.machine, QStringLiteral("Mill 9"));
    QCOMPARE(events[3].count, 8);
    QCOMPARE(events[3].jobTimeS, 95);
    // About 1.4 s of machining, seen at 200 ms polls (a loaded machine may see them late).
    QVERIFY2(events[3].machiningMs >= 400 && events[3].machiningMs < 10000,
             qPrintable(QString::number(events[3].machiningMs)));

    // Both jobs' machining is counted: the second one's up to the program's end.
    const MachiningTotals totals = reader.Totals(QDateTime::currentDateTime());
    QVERIFY2(totals.todayMs > events[3].machiningMs && totals.todayMs < 20000,
             qPrintable(QString::number(totals.todayMs)));
}

QTEST_MAIN(RecordProgramTest)
#include "tst_record_program.moc"
