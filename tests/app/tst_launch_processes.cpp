// The program as real processes: copies of the built executable in temporary bundles (each folder its
// own settings folder), offscreen, against the controller simulator on this test's loopback
// addresses. A second start hands its file over and exits; --send starts the program when needed and
// exits with one code per outcome; a killed program's lock does not block the next start; copies in
// two folders run side by side.

#include "app/core/SettingsRecord.h"
#include "app/launch/HandOverClient.h"
#include "app/launch/SendOutcomes.h"
#include "app/launch/SingleInstance.h"
#include "link/LinkPacket.h"
#include "record/RecordEvent.h"
#include "record/RecordReader.h"
#include "record/RecordSchema.h"
#include "sim/ControllerSimulator.h"
#include "support/LoopbackAddresses.h"
#include "transfer/FileIntakeControl.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace korva;
using namespace korva::test;

namespace {

constexpr int Patience = 60000;         // ms; generous: a program start on a loaded 2-core machine
constexpr int CommandPatience = 180000; // ms for a whole --send

struct CommandResult {
    int exitCode = -1;
    QString output;
};

QProcessEnvironment OffscreenEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

// Neither a display nor a Qt platform: what a second start or a script on a bare console has.
QProcessEnvironment NoDisplayEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// One copy of the program in a bundle of its own: Folder/KORVA Rivo.app/Contents/MacOS/KORVA Rivo, a
// real copy (not a link), so Folder is its settings folder.
class ProgramCopy {
public:
    ProgramCopy() {
        const QString macos = folder_.filePath(QStringLiteral("KORVA Rivo.app/Contents/MacOS"));
        executable_ = macos + QStringLiteral("/KORVA Rivo");
        ok_ = folder_.isValid() && QDir().mkpath(macos) &&
              QFile::copy(QString::fromUtf8(KORVA_RIVO_EXECUTABLE), executable_);
        settingsFolder_ = QDir(folder_.path()).absolutePath() + u'/';
    }
    ~ProgramCopy() {
        if (child_) {
            child_->kill();
            child_->waitForFinished(Patience);
        }
        KillRunning(); // a program started detached by --send; and the socket a killed one left
    }

    bool Ok() const { return ok_; }
    QString Folder() const { return settingsFolder_; }
    QString ServerName() const { return HandOverServerName(settingsFolder_); }

    void WriteSettings(const std::function<void(SettingsRecord&)>& prepare) {
        SettingsStore store(settingsFolder_);
        prepare(store.Record());
        store.SaveSettings();
    }
    SettingsRecord ReadSettings() const {
        SettingsStore store(settingsFolder_);
        store.LoadSettings(QSize(1920, 1080));
        return store.Record();
    }

    // Starts the program as a child of the test.
    QProcess& Start(const QStringList& arguments = {}, const QString& workingDirectory = {}) {
        child_ = std::make_unique<QProcess>();
        child_->setProcessEnvironment(OffscreenEnvironment());
        child_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child_->setStandardOutputFile(QProcess::nullDevice());
        if (!workingDirectory.isEmpty())
            child_->setWorkingDirectory(workingDirectory);
        child_->start(executable_, arguments);
        return *child_;
    }
    QProcess* Child() { return child_.get(); }

    // Runs the program as a command (a second start, --send) to its end.
    CommandResult Run(const QStringList& arguments, const QProcessEnvironment& env = OffscreenEnvironment(),
                      const QString& workingDirectory = {}, int patienceMs = CommandPatience) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!workingDirectory.isEmpty())
            process.setWorkingDirectory(workingDirectory);
        process.start(executable_, arguments);
        CommandResult result;
        if (!process.waitForFinished(patienceMs)) {
            process.kill();
            process.waitForFinished();
            result.output = QStringLiteral("<did not end>");
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        result.output = QString::fromUtf8(process.readAllStandardOutput());
        return result;
    }
    std::unique_ptr<QProcess> StartCommand(const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(OffscreenEnvironment());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(executable_, arguments);
        return process;
    }

    // What the running program shows ("window", "connected", "file", "send", "held", "message");
    // empty when none answers.
    QMap<QString, QString> State(int patienceMs = 2000) const {
        QMap<QString, QString> state;
        const HandOverAnswer answer = AskRunningProgram(ServerName(), StateRequest(), patienceMs);
        if (answer.kind != HandOverAnswer::Kind::Done)
            return state;
        for (const QString& line : answer.text.split(u'\n', Qt::SkipEmptyParts))
            state.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
        return state;
    }
    bool WaitForState(const QString& key, const QString& value, int patienceMs = Patience) const {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < patienceMs) {
            if (State().value(key) == value)
                return true;
            QTest::qWait(100);
        }
        qWarning("state %s never became %s; last state: %s", qPrintable(key), qPrintable(value),
                 qPrintable(QStringList(State().keys()).join(u',')));
        return false;
    }

    // The process that holds the folder's lock, or 0.
    qint64 LockHolder() const {
        QLockFile lock(QDir(settingsFolder_).filePath(QString::fromLatin1(InstanceLockFileName)));
        qint64 pid = 0;
        QString host;
        QString app;
        return lock.getLockInfo(&pid, &host, &app) ? pid : 0;
    }

    // Ends a program that runs for this folder (one started detached by --send, too).
    void KillRunning() {
        const qint64 pid = LockHolder();
        if (pid > 0 && InstanceLock::ProgramRuns(settingsFolder_)) {
            ::kill(pid_t(pid), SIGKILL);
            QElapsedTimer clock;
            clock.start();
            while (InstanceLock::ProgramRuns(settingsFolder_) && clock.elapsed() < Patience)
                QTest::qWait(50);
        }
        QLocalServer::removeServer(ServerName());
    }

private:
    QTemporaryDir folder_;
    QString executable_;
    QString settingsFolder_;
    bool ok_ = false;
    std::unique_ptr<QProcess> child_;
};

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

sim::SimulatorOptions SimulatorAt(int index, const QString& usbFolder) {
    sim::SimulatorOptions options;
    options.address = loopback::LaunchProcesses.At(index);
    options.usbFolder = usbFolder;
    return options;
}

void ConnectTo(ProgramCopy& copy, int index, const QString& mappedFolder = {}) {
    copy.WriteSettings([&](SettingsRecord& r) {
        r.AutoConnect.Set(true);
        r.ControllerIp = loopback::LaunchProcesses.OctetsAt(index);
        r.MappedFolder.Assign(mappedFolder);
    });
}

} // namespace

class LaunchProcessesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void helpVersionAndMistakesNeedNoDisplay();
    void fileOnTheCommandLineAndASecondStartsFile();
    void sendOutcomes_data();
    void sendOutcomes();
    void secondSendWhileOneWaitsThenTheProgramIsKilledAndStartsAgain();
    void killedDuringATransferTheRecordKeepsEveryRow();
    void noDisplayToStartTheProgramOn();
    void lockHolderThatDoesNotAnswer();
    void copiesInTwoFoldersRunSideBySide();
};

void LaunchProcessesTest::helpVersionAndMistakesNeedNoDisplay() {
    ProgramCopy copy;
    QVERIFY(copy.Ok());
    const CommandResult help = copy.Run({QStringLiteral("--help")}, NoDisplayEnvironment());
    QCOMPARE(help.exitCode, 0);
    // The options and exit codes of the table, under the name the executable was started by.
    QCOMPARE(help.output, LaunchUsageText(QStringLiteral("KORVA Rivo")));
    const CommandResult version = copy.Run({QStringLiteral("--version")}, NoDisplayEnvironment());
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.output, QStringLiteral("KORVA Rivo 2.12\n"));
    QCOMPARE(copy.Run({QStringLiteral("--send")}, NoDisplayEnvironment()).exitCode, int(SendUsage));
    QCOMPARE(copy.Run({QStringLiteral("--sned"), QStringLiteral("a.nc")}, NoDisplayEnvironment()).exitCode,
             int(SendUsage));
    QVERIFY(!QFile::exists(copy.Folder() + QString::fromLatin1(InstanceLockFileName))); // nothing was started
}

void LaunchProcessesTest::fileOnTheCommandLineAndASecondStartsFile() {
    QTemporaryDir usb;
    QTemporaryDir files;
    ProgramCopy copy;
    QVERIFY(copy.Ok() && usb.isValid() && files.isValid());
    sim::ControllerSimulator simulator(SimulatorAt(0, usb.path()));
    QString error;
    QVERIFY2(simulator.Start(&error), qPrintable(error));
    ConnectTo(copy, 0);
    const QString first = WriteFile(files, QStringLiteral("first.nc"), "G0 X0\n");
    const QString second = WriteFile(files, QStringLiteral("second part.tap"), "G0 X1\n");

    // Started with a relative path: made absolute, shown once the main window is up and connected.
    copy.Start({QStringLiteral("first.nc")}, files.path());
    QVERIFY(copy.WaitForState(QStringLiteral("file"), first));
    QCOMPARE(copy.State().value(QStringLiteral("window")), QStringLiteral("main"));
    const qint64 running = copy.LockHolder();
    QCOMPARE(running, copy.Child()->processId());

    // A second start, without any display, hands its file over and ends at once.
    QElapsedTimer clock;
    clock.start();
    const CommandResult handOver = copy.Run({QStringLiteral("second part.tap"), QStringLiteral("first.nc")},
                                            NoDisplayEnvironment(), files.path());
    QCOMPARE(handOver.exitCode, 0);
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(copy.WaitForState(QStringLiteral("file"), second));
    QCOMPARE(copy.State().value(QStringLiteral("message")), QStringLiteral("Only the first file was taken;\\n1 more was not"));
    QCOMPARE(copy.LockHolder(), running); // still the one program
    QCOMPARE(copy.Child()->state(), QProcess::Running);

    // While the machine is machining a second start's file is refused, and the window says why.
    simulator.SetMachineState(LinkPacket::MachineStateMachining);
    QVERIFY(copy.WaitForState(QStringLiteral("gate"), QString::number(int(IntakeGate::Machining))));
    QCOMPARE(copy.Run({first}, NoDisplayEnvironment()).exitCode, 0);
    QVERIFY(copy.WaitForState(QStringLiteral("message"),
                              QStringLiteral("\"first.nc\" not taken:\\nthe machine is machining")));
    QCOMPARE(copy.State().value(QStringLiteral("file")), second);
}

void LaunchProcessesTest::sendOutcomes_data() {
    QTest::addColumn<QString>("name");      // of the file sent
    QTest::addColumn<QString>("folder");    // "" for none
    QTest::addColumn<bool>("simulator");    // a controller answers
    QTest::addColumn<bool>("usb");          // with a USB drive
    QTest::addColumn<bool>("machining");
    QTest::addColumn<int>("wait");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("programStarted");
    QTest::addColumn<int>("fault"); // 0 none; see the rows below

    QTest::newRow("sent, into the folder given") << "part.nc" << "JOBS" << true << true << false << 60 << int(SendSent)
                                                 << "File sent: part.nc\n" << true << 0;
    QTest::newRow("sent, into the folder of the settings")
        << "Part 2.ngc" << "" << true << true << false << 60 << int(SendSent) << "File sent: Part 2.ngc\n" << true << 0;
    QTest::newRow("no USB drive") << "part.nc" << "" << true << false << false << 60
                                  << int(SendTransferFailedBase + 2) << "No USB Flash drive connected\nto KORVA\n"
                                  << true << 0;
    QTest::newRow("not connected within the wait") << "part.nc" << "" << false << true << false << 4
                                                   << int(SendNotConnected)
                                                   << "KORVA was not connected within 4 seconds\n" << true << 0;
    // Long enough for the program to start, show its main window after the splash and connect.
    QTest::newRow("still machining when the wait ends")
        << "part.nc" << "" << true << true << true << 20 << int(SendMachining)
        << "The machine was still machining after 20 seconds\n" << true << 0;
    QTest::newRow("not a G-code file") << "part.bak" << "" << true << true << false << 60 << int(SendRefused)
                                       << "Not a gcode file: <path>\n" << false << 0;
    QTest::newRow("folder longer than 30 bytes")
        << "part.nc" << QString(29, u'f') + QStringLiteral("\u00e9") << true << true << false << 60 << int(SendRefused)
        << "Folder name longer than 30 bytes: " + QString(29, u'f') + QStringLiteral("\u00e9\n") << false << 0;

    // Transfer failures: the exit code is 20 + the TransferResult, the output the outcome message.
    const auto failure = [](const char* row, int fault, int code, const char* message) {
        QTest::newRow(row) << "part.nc" << "" << true << true << false << 60 << code << QString::fromUtf8(message)
                           << true << fault;
    };
    failure("no response to the file start", 1, SendTransferFailedBase + 1, "ERROR: No response from KORVA\n");
    failure("file start refused", 2, SendTransferFailedBase + 3, "An error occurred while\ntransferring file\n");
    // Two chunks taken before the controller refused the third: the drive holds them.
    failure("canceled on the controller", 3, SendTransferFailedBase + 4,
            "File transfer canceled by\nuser on KORVA\npart.nc on the machine is incomplete: 2 KB of 19 KB\n");
    failure("write failure", 4, SendTransferFailedBase + 5,
            "Unable to write file to USB\npart.nc on the machine is incomplete: 2 KB of 19 KB\n");
    failure("file gone before it was sent", 5, SendTransferFailedBase + 6, "Unable to read \"part.nc\"\n");
}

void LaunchProcessesTest::sendOutcomes() {
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(bool, simulator);
    QFETCH(bool, usb);
    QFETCH(bool, machining);
    QFETCH(int, wait);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(bool, programStarted);
    QFETCH(int, fault);

    QTemporaryDir usbFolder;
    QTemporaryDir files;
    ProgramCopy copy;
    QVERIFY(copy.Ok() && usbFolder.isValid() && files.isValid());
    std::unique_ptr<sim::ControllerSimulator> controller;
    if (simulator) {
        sim::SimulatorOptions options = SimulatorAt(1, usb ? usbFolder.path() : QString());
        options.ignoreFileStart = fault == 1;
        options.fileStartResult = fault == 2 ? 5 : -1;
        options.cancelAtChunk = fault == 3 ? 2 : -1;
        options.writeFailAtChunk = fault == 4 ? 2 : -1;
        controller = std::make_unique<sim::ControllerSimulator>(options);
        QString error;
        QVERIFY2(controller->Start(&error), qPrintable(error));
        if (machining)
            controller->SetMachineState(LinkPacket::MachineStateMachining);
    }
    ConnectTo(copy, 1, QStringLiteral("SAVED"));
    const QByteArray bytes = QByteArray(20000, 'x') + "\nM30\n";
    const QString path = WriteFile(files, name, bytes);
    QVERIFY(!path.isEmpty());
    if (fault == 5)
        QVERIFY(QFile::remove(path)); // taken by its name, as a drop is; it fails when it is read

    // No program runs: --send starts one (detached) and hands it the file.
    QStringList arguments{QStringLiteral("--send"), path, QStringLiteral("--wait"), QString::number(wait)};
    if (!folder.isEmpty())
        arguments << QStringLiteral("--folder") << folder;
    const CommandResult result = copy.Run(arguments);
    QCOMPARE(result.output, QString(output).replace(QStringLiteral("<path>"), path));
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(InstanceLock::ProgramRuns(copy.Folder()), programStarted);

    if (exitCode == SendSent) {
        const QString onDrive = folder.isEmpty() ? QStringLiteral("SAVED/") + name : folder + u'/' + name;
        QFile received(QDir(usbFolder.path()).filePath(onDrive));
        QVERIFY2(received.open(QIODevice::ReadOnly), qPrintable(onDrive));
        QCOMPARE(received.readAll(), bytes);
        // The window shows the file as Send File would have; the folder given was not saved.
        QCOMPARE(copy.State().value(QStringLiteral("file")), path);
        QCOMPARE(copy.ReadSettings().MappedFolder.Text(), QStringLiteral("SAVED"));
    }
    copy.KillRunning();
}

void LaunchProcessesTest::secondSendWhileOneWaitsThenTheProgramIsKilledAndStartsAgain() {
    QTemporaryDir usb;
    QTemporaryDir files;
    ProgramCopy copy;
    QVERIFY(copy.Ok() && usb.isValid() && files.isValid());
    sim::ControllerSimulator simulator(SimulatorAt(2, usb.path()));
    QString error;
    QVERIFY2(simulator.Start(&error), qPrintable(error));
    simulator.SetMachineState(LinkPacket::MachineStateMachining);
    ConnectTo(copy, 2);
    const QString a = WriteFile(files, QStringLiteral("a.nc"), "G0\n");
    const QString b = WriteFile(files, QStringLiteral("b.nc"), "G1\n");

    QProcess& program = copy.Start();
    QVERIFY(copy.WaitForState(QStringLiteral("connected"), QStringLiteral("1")));

    // The first send waits for the machine.
    std::unique_ptr<QProcess> first = copy.StartCommand({QStringLiteral("--send"), a, QStringLiteral("--wait"),
                                                         QStringLiteral("600")});
    QVERIFY(copy.WaitForState(QStringLiteral("send"), QStringLiteral("waiting")));

    // A second one while it waits: refused at once, with its own code.
    const CommandResult second = copy.Run({QStringLiteral("--send"), b});
    QCOMPARE(second.exitCode, int(SendAnotherSend));
    QCOMPARE(second.output, QStringLiteral("Another file is already waiting to be sent or being sent\n"));
    QCOMPARE(first->state(), QProcess::Running);

    // The program is killed: the waiting send hears it at once; its lock is left behind.
    program.kill();
    QVERIFY(program.waitForFinished(Patience));
    QVERIFY(first->waitForFinished(Patience));
    QCOMPARE(first->exitCode(), int(SendClosed));
    QCOMPARE(QString::fromUtf8(first->readAllStandardOutput()),
             QStringLiteral("KORVA Rivo was closed before the file was sent\n"));
    QVERIFY(QFile::exists(copy.Folder() + QString::fromLatin1(InstanceLockFileName)));
    QVERIFY(!QFile::exists(QDir(usb.path()).filePath(QStringLiteral("a.nc")))); // nothing was queued

    // The stale lock does not block the next start, which is the one program again.
    simulator.SetMachineState(0);
    QProcess& again = copy.Start();
    QVERIFY(copy.WaitForState(QStringLiteral("connected"), QStringLiteral("1")));
    QCOMPARE(copy.LockHolder(), again.processId());
    const CommandResult sent = copy.Run({QStringLiteral("--send"), b});
    QCOMPARE(sent.output, QStringLiteral("File sent: b.nc\n"));
    QCOMPARE(sent.exitCode, int(SendSent));
}

void LaunchProcessesTest::killedDuringATransferTheRecordKeepsEveryRow() {
    QTemporaryDir usb;
    QTemporaryDir files;
    ProgramCopy copy;
    QVERIFY(copy.Ok() && usb.isValid() && files.isValid());
    sim::SimulatorOptions options = SimulatorAt(5, usb.path());
    options.replyDelayMs = 5; // a long file takes long enough to be killed in the middle of it
    sim::ControllerSimulator simulator(options);
    QString error;
    QVERIFY2(simulator.Start(&error), qPrintable(error));
    ConnectTo(copy, 5);
    const QByteArray small = QByteArray(30000, 'a') + "\nM30\n";
    const QString a = WriteFile(files, QStringLiteral("a.nc"), small);
    const QString b = WriteFile(files, QStringLiteral("b.nc"), QByteArray(3000000, 'b') + "\nM30\n");
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    const QString database = copy.Folder() + RecordFileName;

    QProcess& program = copy.Start();
    QVERIFY(copy.WaitForState(QStringLiteral("connected"), QStringLiteral("1")));
    const CommandResult sent = copy.Run({QStringLiteral("--send"), a});
    QCOMPARE(sent.exitCode, int(SendSent));

    // The long file is on its way when the program is killed.
    std::unique_ptr<QProcess> send = copy.StartCommand({QStringLiteral("--send"), b});
    QVERIFY(copy.WaitForState(QStringLiteral("send"), QStringLiteral("running")));
    QTest::qWait(300);
    program.kill();
    QVERIFY(program.waitForFinished(Patience));
    QVERIFY(send->waitForFinished(Patience));

    const auto rows = [&] {
        QList<RecordEvent> events;
        RecordReader reader(database);
        if (reader.Open() == RecordReader::Opened::Yes)
            reader.ForEach({}, [&](const RecordRow& row) {
                events << row.event;
                return true;
            });
        return events;
    };
    QList<RecordEvent> before = rows();
    QList<RecordKind> kinds;
    for (const RecordEvent& e : before)
        kinds << e.kind;
    QCOMPARE(kinds, (QList<RecordKind>{RecordKind::ConnectionStarted, RecordKind::Identified, RecordKind::FileSent}));
    QCOMPARE(before[2].path, a);
    QCOMPARE(before[2].route, QStringLiteral("--send"));
    QCOMPARE(before[2].sha256Hex, QCryptographicHash::hash(small, QCryptographicHash::Sha256).toHex());
    {
        const QString name = QStringLiteral("integrity-after-kill");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(database);
            QVERIFY(db.open());
            QSqlQuery check(db);
            QVERIFY(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
            QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Started again, the program goes on in the same record: nothing was put aside as damaged.
    copy.Start();
    QVERIFY(copy.WaitForState(QStringLiteral("connected"), QStringLiteral("1")));
    QTRY_VERIFY_WITH_TIMEOUT(rows().size() >= before.size() + 2, Patience);
    const QList<RecordEvent> after = rows();
    QCOMPARE(after.mid(0, before.size()), before);
    QCOMPARE(after[before.size()].kind, RecordKind::ConnectionStarted);
    QVERIFY(QDir(copy.Folder()).entryList({QStringLiteral("KORVA_History.damaged-*")}).isEmpty());
    copy.KillRunning();
}

void LaunchProcessesTest::noDisplayToStartTheProgramOn() {
    QTemporaryDir files;
    ProgramCopy copy;
    QVERIFY(copy.Ok() && files.isValid());
    const QString path = WriteFile(files, QStringLiteral("part.nc"), "G0\n");
    const CommandResult result =
        copy.Run({QStringLiteral("--send"), path, QStringLiteral("--wait"), QStringLiteral("5")}, NoDisplayEnvironment());
    QCOMPARE(result.exitCode, int(SendNoDisplay));
    QCOMPARE(result.output,
             QStringLiteral("KORVA Rivo does not run, and there is no display to start it on: part.nc was not sent\n"));
    QVERIFY(!InstanceLock::ProgramRuns(copy.Folder()));
}

void LaunchProcessesTest::lockHolderThatDoesNotAnswer() {
    // The folder's lock is held by a process that lives but does not listen (a program that hangs):
    // neither a second start nor a send waits for ever, nor starts a second program.
    QTemporaryDir files;
    ProgramCopy copy;
    QVERIFY(copy.Ok() && files.isValid());
    InstanceLock hung(copy.Folder());
    QCOMPARE(int(hung.TryLock()), int(InstanceLock::Result::Taken));
    const QString path = WriteFile(files, QStringLiteral("part.nc"), "G0\n");

    QCOMPARE(copy.Run({path}, NoDisplayEnvironment()).exitCode, 1);
    const CommandResult send = copy.Run({QStringLiteral("--send"), path});
    QCOMPARE(send.exitCode, int(SendNotReached));
    QCOMPARE(send.output, QStringLiteral("KORVA Rivo did not answer: part.nc was not sent\n"));
    QCOMPARE(copy.LockHolder(), QCoreApplication::applicationPid());
}

void LaunchProcessesTest::copiesInTwoFoldersRunSideBySide() {
    QTemporaryDir files;
    ProgramCopy x;
    ProgramCopy y;
    QVERIFY(x.Ok() && y.Ok() && files.isValid());
    QVERIFY(x.ServerName() != y.ServerName());
    const QString path = WriteFile(files, QStringLiteral("part.nc"), "G0\n");

    // Neither connects (AutoConnect clear): each shows its connect window.
    x.Start();
    y.Start();
    QVERIFY(x.WaitForState(QStringLiteral("window"), QStringLiteral("connect")));
    QVERIFY(y.WaitForState(QStringLiteral("window"), QStringLiteral("connect")));
    QCOMPARE(x.LockHolder(), x.Child()->processId());
    QCOMPARE(y.LockHolder(), y.Child()->processId());

    // A second start of X reaches X only; its file waits there until Connect.
    QCOMPARE(x.Run({path}, NoDisplayEnvironment()).exitCode, 0);
    QVERIFY(x.WaitForState(QStringLiteral("held"), QStringLiteral("1")));
    QCOMPARE(y.State().value(QStringLiteral("held")), QStringLiteral("0"));
    QCOMPARE(x.Child()->state(), QProcess::Running);
    QCOMPARE(y.Child()->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(LaunchProcessesTest)
#include "tst_launch_processes.moc"
