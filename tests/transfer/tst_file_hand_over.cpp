// Files that reach the program other than by a drop: named on the command line or by a second start,
// opened by the desktop (QFileOpenEvent), or sent by a script. Every route goes through the drop's
// intake and its gate: one table of files and one table of gates, run over every route.

#include "app/controls/ErrorHandler.h"
#include "app/controls/KorvaApplication.h"
#include "app/controls/MessageWindow.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/launch/FileHandOver.h"
#include "app/launch/SendOutcomes.h"
#include "link/ConnectionController.h"
#include "link/LinkStatus.h"
#include "sim/ControllerSimulator.h"
#include "support/LoopbackAddresses.h"
#include "support/MainWindowFixture.h"
#include "support/RandomBytes.h"
#include "support/WidgetEvents.h"
#include "transfer/FileIntake.h"
#include "transfer/FileIntakeControl.h"
#include "transfer/TransferTexts.h"
#include "transfer/ui/TransferPanel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileOpenEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;
using namespace korva::test;

namespace {

constexpr int Patience = 30000; // ms; generous for a loaded machine

enum class Route { Drop, CommandLine, FileOpenEvent, Send };
enum class Shut { None, NotConnected, Machining, FetchingTools, Sending };

QString RouteName(Route route) {
    switch (route) {
    case Route::Drop:
        return QStringLiteral("drop");
    case Route::CommandLine:
        return QStringLiteral("command line or second start");
    case Route::FileOpenEvent:
        return QStringLiteral("desktop open event");
    case Route::Send:
        return QStringLiteral("--send");
    }
    return {};
}

KorvaApplication& App() {
    return *static_cast<KorvaApplication*>(QCoreApplication::instance());
}

// The main window with its message window and the hand-over desk as the program wires them: the
// desktop's open events go to the desk.
struct Rig {
    explicit Rig(const std::function<void(SettingsRecord&)>& prepare = {})
        : f(prepare), message(SettingsLoadStatus::Verified, f.main.get()),
          desk(f.main->Controller(), f.main->Transfer().Intake(), f.main->Transfer()) {
        opened = QObject::connect(&App(), &KorvaApplication::FilesOpened, &desk,
                                  [this](const QStringList& files) { desk.OfferFiles(files); });
        App().HoldOpenedFiles(false);
    }
    ~Rig() {
        App().HoldOpenedFiles(true);
        QObject::disconnect(opened);
    }

    TfrmMain& W() { return *f.main; }
    ConnectionController& C() { return f.main->Controller(); }

    // What the link reports when a connection comes up, without a controller.
    void ConnectedAndShown() {
        W().show();
        desk.SetWindowUp(true);
        Q_EMIT C().Connecting(QStringLiteral("127.0.0.1"), QStringLiteral("KORVA"));
        Q_EMIT C().Identified(DecodedStatus{}, 100);
        W().Link().LinkStatus.LinkState.store(LinkPolling);
        Q_EMIT C().StatusReceived(DecodedStatus{});
    }

    void ShutGate(Shut shut) {
        switch (shut) {
        case Shut::None:
            break;
        case Shut::NotConnected:
            Q_EMIT C().Connecting(QStringLiteral("127.0.0.1"), QStringLiteral("KORVA")); // a lost link
            break;
        case Shut::Machining:
            ReportMachineState(W(), LinkPacket::MachineStateMachining);
            break;
        case Shut::FetchingTools:
            W().Link().LinkStatus.LinkState.store(LinkFetchingTools);
            break;
        case Shut::Sending:
            W().Link().LinkStatus.LinkState.store(LinkSendingFile);
            break;
        }
    }

    void HideMessage() { message.hide(); }
    QString Message() const { return message.isVisible() ? message.lbl_Message->text() : QString(); }
    QString FileLine() { return W().Transfer().lbl_NC_File_Name()->text(); }

    // Hands the files over by `route`; a send's reply lands in sendCode and sendText.
    void HandOver(Route route, const QStringList& paths, int waitSeconds = 0) {
        switch (route) {
        case Route::Drop: {
            QList<QUrl> urls;
            for (const QString& path : paths)
                urls.append(QUrl::fromLocalFile(path));
            Drop(&W(), urls);
            break;
        }
        case Route::CommandLine:
            desk.OfferFiles(paths);
            break;
        case Route::FileOpenEvent:
            // One event per file, as the desktop sends them, in one pass of the event loop.
            for (const QString& path : paths) {
                QFileOpenEvent event(path);
                QCoreApplication::sendEvent(&App(), &event);
            }
            QCoreApplication::processEvents();
            break;
        case Route::Send:
            Send(paths.first(), std::nullopt, waitSeconds);
            break;
        }
    }

    // A script's send; its reply lands in sendCode and sendText.
    void Send(const QString& path, const std::optional<QString>& folder = std::nullopt, int waitSeconds = 600) {
        desk.RequestSend(path, folder, waitSeconds, [this](int code, const QString& text) {
            sendCode = code;
            sendText = text;
        });
    }

    // The window up, for a rig whose settings connect it (ConnectsTo).
    void WindowUp() {
        W().show();
        desk.SetWindowUp(true);
    }

    MainWindowFixture f;
    TfrmMessage message;
    FileHandOver desk;
    QMetaObject::Connection opened;
    int sendCode = -1;
    QString sendText;
};

// Settings that connect at start to the simulator at this test's address `i`.
std::function<void(SettingsRecord&)> ConnectsTo(int i) {
    return [i](SettingsRecord& r) {
        r.AutoConnect.Set(true);
        r.ControllerIp = loopback::FileHandOver.OctetsAt(i);
    };
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

Q_DECLARE_METATYPE(Route)
Q_DECLARE_METATYPE(Shut)

class FileHandOverTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyRouteTakesAFileAsADropDoes_data();
    void everyRouteTakesAFileAsADropDoes();
    void everyRouteRefusesAlikeWhileTheGateIsShut_data();
    void everyRouteRefusesAlikeWhileTheGateIsShut();
    void filesHandedOverBeforeTheFirstConnectionWaitForIt();
    void fileHandedOverAtStartWhileMachiningIsRefusedOnceConnected();
    void openEventsBeforeTheHandlerAreKeptAndComeTogether();
    void oneSendAtATimeAndNoneLeftBehind();
    void waitSpentWhileTheProgramStartedCounts();
    void sendTakesTheFileAsADropAndSendsItAsSendFile();
    void sendStoppedInTheWindowEndsTheCommand();
    void outcomeNotYetShownIsWhatADisconnectReports_data();
    void outcomeNotYetShownIsWhatADisconnectReports();
};

void FileHandOverTest::everyRouteTakesAFileAsADropDoes_data() {
    QTest::addColumn<Route>("route");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("line");  // the file line afterwards (CurrentFile.Name)
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message"); // "" when the message window stays hidden

    struct Case {
        const char* name;
        QStringList paths;
        const char* line;
        bool accepted;
    };
    const QString longPath = QStringLiteral("/") + QString(4100, u'd') + QStringLiteral("/part.nc");
    const QList<Case> cases = {
        {"G-code file", {"/jobs/Part1.Tap"}, "Part1.Tap", true},
        {"plain text is taken", {"/jobs/notes.txt"}, "notes.txt", true},
        {"upper-case extension", {"/jobs/PART.NC"}, "PART.NC", true},
        {"wrong extension", {"/jobs/part.gc"}, "Not a gcode file", false},
        {"no extension", {"/jobs/part"}, "Not a gcode file", false},
        {"folder with a dot", {"/jobs/x.nc/readme"}, "Not a gcode file", false},
        {"path that does not fit", {longPath}, "File path too long", false},
        {"first of three", {"/jobs/a.nc", "/jobs/b.nc", "/jobs/c.tap"}, "a.nc", true},
        {"first of two refused", {"/jobs/a.bak", "/jobs/b.nc"}, "Not a gcode file", false},
    };
    for (Route route : {Route::Drop, Route::CommandLine, Route::FileOpenEvent, Route::Send}) {
        for (const Case& c : cases) {
            QString message;
            if (c.paths.size() > 1)
                message = RestNotTakenMessage(c.paths.size() - 1);
            if (route == Route::Send) {
                // A script sends one file; an accepted one would be sent (see the simulator test).
                if (c.accepted || c.paths.size() > 1)
                    continue;
                message = HandOverText::NotTaken(FileNameOfPath(c.paths.first()), QString::fromUtf8(c.line));
            }
            QTest::addRow("%s, %s", qPrintable(RouteName(route)), c.name)
                << route << c.paths << QString::fromUtf8(c.line) << c.accepted << message;
        }
    }
}

void FileHandOverTest::everyRouteTakesAFileAsADropDoes() {
    QFETCH(Route, route);
    QFETCH(QStringList, paths);
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    QFETCH(QString, message);

    Rig rig;
    rig.ConnectedAndShown();
    rig.HandOver(Route::Drop, {QStringLiteral("/jobs/earlier.nc")});
    QCOMPARE(rig.W().CurrentFile().Name, QStringLiteral("earlier.nc"));
    rig.HideMessage();

    rig.HandOver(route, paths);
    QTRY_COMPARE_WITH_TIMEOUT(rig.FileLine(), line, Patience);
    QCOMPARE(rig.W().CurrentFile().Valid, accepted);
    QCOMPARE(rig.W().CurrentFile().Name, line);
    QCOMPARE(rig.W().CurrentFile().PathText(), accepted ? paths.first() : QString());
    QCOMPARE(TextColour(rig.W().Transfer().lbl_NC_File_Name()), accepted ? 0xFF65E2FCu : 0xFFF43D42u);
    QCOMPARE(rig.Message(), message);
    if (route == Route::Send) {
        QCOMPARE(rig.sendCode, int(SendRefused));
        QVERIFY(rig.sendText.startsWith(line));
    }
}

void FileHandOverTest::everyRouteRefusesAlikeWhileTheGateIsShut_data() {
    QTest::addColumn<Route>("route");
    QTest::addColumn<Shut>("shut");
    QTest::addColumn<IntakeGate>("gate");
    QTest::addColumn<int>("sendCode");
    // How the rig shuts each gate; the code a send's wait ends with is the gate's row.
    const struct {
        const char* name;
        Shut shut;
        IntakeGate gate;
    } gates[] = {
        {"connecting again", Shut::NotConnected, IntakeGate::NotConnected},
        {"machining", Shut::Machining, IntakeGate::Machining},
        {"fetching tools", Shut::FetchingTools, IntakeGate::FetchingTools},
        {"sending", Shut::Sending, IntakeGate::Sending},
    };
    for (Route route : {Route::Drop, Route::CommandLine, Route::FileOpenEvent, Route::Send})
        for (const auto& g : gates)
            QTest::addRow("%s, %s", qPrintable(RouteName(route)), g.name)
                << route << g.shut << g.gate << int(OutcomeOfGate(g.gate).code);
}

void FileHandOverTest::everyRouteRefusesAlikeWhileTheGateIsShut() {
    QFETCH(Route, route);
    QFETCH(Shut, shut);
    QFETCH(IntakeGate, gate);
    QFETCH(int, sendCode);

    Rig rig;
    rig.ConnectedAndShown();
    rig.HandOver(Route::Drop, {QStringLiteral("/jobs/first.nc")});
    rig.ShutGate(shut);
    QCOMPARE(rig.W().Transfer().Intake().Gate(), gate);
    QVERIFY(!rig.W().FileDropsAllowed());
    rig.HideMessage();
    const QString lineBefore = rig.FileLine(); // the connecting view writes its own

    rig.HandOver(route, {QStringLiteral("/jobs/second.nc")});
    switch (route) {
    case Route::Drop:
        QCOMPARE(rig.Message(), QString()); // the drag is refused where it happens
        break;
    case Route::CommandLine:
    case Route::FileOpenEvent:
        QTRY_COMPARE_WITH_TIMEOUT(rig.Message(), HandOverRefusalMessage(gate, QStringLiteral("second.nc")), Patience);
        break;
    case Route::Send:
        // A script's file waits for the gate, and is told why it was not sent when the wait ends.
        QCOMPARE(rig.Message(), HandOverText::Waiting(QStringLiteral("second.nc")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.sendCode, sendCode, Patience);
        QCOMPARE(rig.Message(), HandOverText::WaitEndedMessage(QStringLiteral("second.nc"), gate, 0));
        QVERIFY(!rig.desk.SendWaiting());
        break;
    }
    QCOMPARE(rig.W().CurrentFile().Name, QStringLiteral("first.nc"));
    QCOMPARE(rig.W().CurrentFile().PathText(), QStringLiteral("/jobs/first.nc"));
    QCOMPARE(rig.FileLine(), lineBefore);
    rig.W().Link().LinkStatus.LinkState.store(LinkPolling);
}

void FileHandOverTest::filesHandedOverBeforeTheFirstConnectionWaitForIt() {
    // Started with a file and AutoConnect clear: the file waits through the connect window, until the
    // main window is up and the first status of the connection has come.
    Rig rig;
    rig.HandOver(Route::CommandLine, {QStringLiteral("/jobs/old.nc")});
    rig.HandOver(Route::FileOpenEvent, {QStringLiteral("/jobs/start.nc"), QStringLiteral("/jobs/more.nc")});
    QVERIFY(rig.desk.FilesHeld());
    QVERIFY(!rig.W().CurrentFile().Valid);

    rig.W().show();
    rig.desk.SetWindowUp(true);
    Q_EMIT rig.C().Connecting(QStringLiteral("127.0.0.1"), QStringLiteral("KORVA"));
    Q_EMIT rig.C().Identified(DecodedStatus{}, 100);
    rig.W().Link().LinkStatus.LinkState.store(LinkPolling);
    QVERIFY(!rig.W().CurrentFile().Valid); // identified, but the machine's state is not known yet
    Q_EMIT rig.C().StatusReceived(DecodedStatus{});

    // The newer hand-over replaced the older one; of its two files the first counts.
    QCOMPARE(rig.W().CurrentFile().PathText(), QStringLiteral("/jobs/start.nc"));
    QCOMPARE(rig.FileLine(), QStringLiteral("start.nc"));
    QCOMPARE(rig.Message(), RestNotTakenMessage(1));
    QVERIFY(!rig.desk.FilesHeld());

    // From now on a hand-over is taken or refused at once, also while connecting again.
    rig.HideMessage();
    Q_EMIT rig.C().Connecting(QStringLiteral("127.0.0.1"), QStringLiteral("KORVA"));
    rig.HandOver(Route::CommandLine, {QStringLiteral("/jobs/late.nc")});
    QCOMPARE(rig.Message(), HandOverRefusalMessage(IntakeGate::NotConnected, QStringLiteral("late.nc")));
    QVERIFY(!rig.desk.FilesHeld());
}

void FileHandOverTest::fileHandedOverAtStartWhileMachiningIsRefusedOnceConnected() {
    Rig rig;
    rig.HandOver(Route::CommandLine, {QStringLiteral("/jobs/start.nc")});
    rig.W().show();
    rig.desk.SetWindowUp(true);
    Q_EMIT rig.C().Connecting(QStringLiteral("127.0.0.1"), QStringLiteral("KORVA"));
    Q_EMIT rig.C().Identified(DecodedStatus{}, 100);
    // The first status finds the machine machining.
    ReportMachineState(rig.W(), LinkPacket::MachineStateMachining);
    QCOMPARE(rig.Message(), HandOverRefusalMessage(IntakeGate::Machining, QStringLiteral("start.nc")));
    QVERIFY(!rig.W().CurrentFile().Valid);
    QVERIFY(!rig.desk.FilesHeld()); // said once, not kept
}

void FileHandOverTest::openEventsBeforeTheHandlerAreKeptAndComeTogether() {
    QList<QStringList> calls;
    const QMetaObject::Connection opened = QObject::connect(
        &App(), &KorvaApplication::FilesOpened, [&calls](const QStringList& files) { calls.append(files); });
    App().HoldOpenedFiles(true);
    for (const char* path : {"/jobs/one.nc", "/jobs/two.nc"}) {
        QFileOpenEvent event(QString::fromUtf8(path));
        QCoreApplication::sendEvent(&App(), &event);
    }
    QCoreApplication::processEvents();
    QVERIFY(calls.isEmpty()); // held until the program is ready for them
    App().HoldOpenedFiles(false);
    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 1, Patience);
    QCOMPARE(calls.first(), (QStringList{QStringLiteral("/jobs/one.nc"), QStringLiteral("/jobs/two.nc")}));

    // Later ones, one pass of the event loop apart, come one by one.
    QFileOpenEvent event(QStringLiteral("/jobs/three.nc"));
    QCoreApplication::sendEvent(&App(), &event);
    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 2, Patience);
    QCOMPARE(calls.last(), QStringList{QStringLiteral("/jobs/three.nc")});
    App().HoldOpenedFiles(true);
    QObject::disconnect(opened);
}

void FileHandOverTest::oneSendAtATimeAndNoneLeftBehind() {
    auto rig = std::make_unique<Rig>();
    rig->ConnectedAndShown();
    rig->ShutGate(Shut::Machining);

    QList<std::pair<int, QString>> replies;
    const auto record = [&replies](int code, const QString& text) { replies.append({code, text}); };
    const quint64 first = rig->desk.RequestSend(QStringLiteral("/jobs/a.nc"), std::nullopt, 600, record);
    QVERIFY(first != 0);
    QVERIFY(rig->desk.SendWaiting());
    QCOMPARE(rig->Message(), HandOverText::Waiting(QStringLiteral("a.nc")));

    // Another one while it waits: refused at once.
    QCOMPARE(rig->desk.RequestSend(QStringLiteral("/jobs/b.nc"), std::nullopt, 600, record), quint64(0));
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.last().first, int(SendAnotherSend));

    // A folder that does not fit the request is refused before any wait.
    QCOMPARE(rig->desk.RequestSend(QStringLiteral("/jobs/c.nc"), QString(31, u'f'), 600, record), quint64(0));
    QCOMPARE(replies.last().first, int(SendAnotherSend)); // the one-at-a-time rule comes first

    // The script goes away: its file is not kept, and the message window says so.
    rig->desk.CancelSend(first);
    QVERIFY(!rig->desk.SendWaiting());
    QCOMPARE(rig->Message(), HandOverText::CalledOff(QStringLiteral("a.nc")));
    QCOMPARE(rig->desk.RequestSend(QStringLiteral("/jobs/c.nc"), QStringLiteral("\u00e9") + QString(29, u'f'), 600,
                                   record),
             quint64(0)); // 31 bytes of UTF-8
    QCOMPARE(replies.last().first, int(SendRefused));

    // The user disconnects while one waits: told at once.
    QVERIFY(rig->desk.RequestSend(QStringLiteral("/jobs/d.nc"), std::nullopt, 600, record) != 0);
    Q_EMIT rig->C().Disconnecting();
    QCOMPARE(replies.last().first, int(SendClosed));
    QVERIFY(!rig->desk.SendWaiting());

    // The program closes while one waits: told as it goes.
    Q_EMIT rig->C().Connecting(QStringLiteral("127.0.0.1"), QStringLiteral("KORVA"));
    QVERIFY(rig->desk.RequestSend(QStringLiteral("/jobs/e.nc"), std::nullopt, 600, record) != 0);
    const qsizetype before = replies.size();
    rig.reset();
    QCOMPARE(replies.size(), before + 1);
    QCOMPARE(replies.last().first, int(SendClosed));
}

void FileHandOverTest::waitSpentWhileTheProgramStartedCounts() {
    // The command waited 9.5 of its 10 seconds for the program to come up: half a second is left, and
    // the text names the whole wait the user gave.
    Rig rig;
    rig.ConnectedAndShown();
    rig.ShutGate(Shut::Machining);
    QElapsedTimer clock;
    clock.start();
    rig.desk.RequestSend(QStringLiteral("/jobs/a.nc"), std::nullopt, 10,
                         [&rig](int code, const QString& text) {
                             rig.sendCode = code;
                             rig.sendText = text;
                         },
                         9500);
    QTRY_COMPARE_WITH_TIMEOUT(rig.sendCode, int(SendMachining), Patience);
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(rig.sendText, QStringLiteral("The machine was still machining after 10 seconds"));
}

void FileHandOverTest::sendTakesTheFileAsADropAndSendsItAsSendFile() {
    QTemporaryDir usb;
    QTemporaryDir files;
    QVERIFY(usb.isValid() && files.isValid());
    sim::SimulatorOptions options;
    options.address = loopback::FileHandOver.At(0);
    options.usbFolder = usb.path();
    sim::ControllerSimulator simulator(options);
    QString error;
    QVERIFY2(simulator.Start(&error), qPrintable(error));
    simulator.SetMachineState(LinkPacket::MachineStateMachining);

    Rig rig([](SettingsRecord& r) {
        ConnectsTo(0)(r);
        r.MappedFolder.Assign(QStringLiteral("KEEP"));
    });
    rig.WindowUp();

    const QByteArray bytes = QByteArray(5000, 'g') + "M30\n";
    const QString path = files.filePath(QStringLiteral("part.nc"));
    QVERIFY(WriteBytes(path, bytes));
    rig.Send(path, QStringLiteral("JOBS"));
    // It waits while the machine is machining...
    QTRY_VERIFY_WITH_TIMEOUT(rig.desk.SendWaiting() && rig.W().Transfer().Intake().IsConnected(), Patience);
    QTest::qWait(600);
    QVERIFY(rig.desk.SendWaiting());
    QCOMPARE(rig.sendCode, -1);
    // ...and goes as soon as it stops.
    simulator.SetMachineState(0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.sendCode, int(SendSent), Patience);
    QCOMPARE(rig.sendText, QStringLiteral("File sent: part.nc"));

    QFile received(QDir(usb.path()).filePath(QStringLiteral("JOBS/part.nc")));
    QVERIFY(received.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll(), bytes);
    // As Send File would: the window shows the file; the folder was for this send only.
    QCOMPARE(rig.W().CurrentFile().PathText(), path);
    QCOMPARE(rig.W().Transfer().Edit_KORVA_Folder()->text(), QStringLiteral("KEEP"));
    QCOMPARE(rig.f.Record().MappedFolder.Text(), QStringLiteral("KEEP"));
    SettingsStore reloaded(rig.f.settings.Store().Folder());
    reloaded.LoadSettings(QSize(1920, 1080));
    QCOMPARE(reloaded.Record().MappedFolder.Text(), QStringLiteral("KEEP"));

    // A failed transfer gives its own code and the outcome message.
    options.address = loopback::FileHandOver.At(1);
    options.usbFolder.clear(); // no USB drive
    sim::ControllerSimulator noUsb(options);
    QVERIFY2(noUsb.Start(&error), qPrintable(error));
    Rig second(ConnectsTo(1));
    second.WindowUp();
    second.Send(path);
    QTRY_COMPARE_WITH_TIMEOUT(second.sendCode, int(SendTransferFailedBase) + int(TransferNoUsbDrive), Patience);
    QCOMPARE(second.sendText, TransferOutcomeMessage(TransferNoUsbDrive, QStringLiteral("part.nc")));
}

// Stop Sending reports no transfer outcome of its own; the script must still hear how it ended and
// must not wait for ever.
void FileHandOverTest::sendStoppedInTheWindowEndsTheCommand() {
    QTemporaryDir usb;
    QTemporaryDir files;
    QVERIFY(usb.isValid() && files.isValid());
    sim::SimulatorOptions options;
    options.address = loopback::FileHandOver.At(0);
    options.usbFolder = usb.path();
    options.replyDelayMs = 2; // slow enough to stop it part-way
    sim::ControllerSimulator simulator(options);
    QString error;
    QVERIFY2(simulator.Start(&error), qPrintable(error));

    Rig rig(ConnectsTo(0));
    rig.WindowUp();

    const QString path = files.filePath(QStringLiteral("part.nc"));
    QVERIFY(WriteBytes(path, QByteArray(980 * 1024, 'g')));
    rig.Send(path);
    auto& progress = rig.W().Transfer().Shared().TransferProgress;
    QTRY_VERIFY_WITH_TIMEOUT(rig.desk.SendRunning() && progress.Percent.load() >= 5, Patience);
    QVERIFY(rig.W().Transfer().StopSending());
    QCOMPARE(rig.sendCode, int(SendStopped));
    QVERIFY2(rig.sendText.startsWith(QStringLiteral("part.nc on the machine is incomplete: ")),
             qPrintable(rig.sendText));
    QVERIFY(rig.sendText.endsWith(QStringLiteral(" KB of 980 KB")));
    QVERIFY(!rig.desk.SendRunning() && !rig.desk.SendWaiting());

    // The desk is free again: the next send is taken, not refused as another one.
    rig.sendCode = -1;
    rig.Send(path);
    QTRY_COMPARE_WITH_TIMEOUT(rig.sendCode, int(SendSent), 4 * Patience);
}

void FileHandOverTest::outcomeNotYetShownIsWhatADisconnectReports_data() {
    QTest::addColumn<bool>("usbDrive");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("sent whole") << true << int(SendSent) << "File sent: part.nc";
    QTest::newRow("no USB drive") << false << int(SendTransferFailedBase) + int(TransferNoUsbDrive)
                                  << TransferOutcomeMessage(TransferNoUsbDrive, QStringLiteral("part.nc"));
}

// The engine has ended and the window's next tick, which reports the outcome, has not come yet when
// the user disconnects: the script learns what happened to the file, not that the send was called
// off (a script told "not sent" about a file that was sent may well send it again).
void FileHandOverTest::outcomeNotYetShownIsWhatADisconnectReports() {
    QFETCH(bool, usbDrive);
    QFETCH(int, code);
    QFETCH(QString, text);
    QTemporaryDir usb;
    QTemporaryDir files;
    QVERIFY(usb.isValid() && files.isValid());
    sim::SimulatorOptions options;
    options.address = loopback::FileHandOver.At(0);
    if (usbDrive)
        options.usbFolder = usb.path();
    sim::ControllerSimulator simulator(options);
    QString error;
    QVERIFY2(simulator.Start(&error), qPrintable(error));

    Rig rig(ConnectsTo(0));
    rig.WindowUp();
    const QString path = files.filePath(QStringLiteral("part.nc"));
    const QByteArray bytes = RandomBytes(3 * 1422 + 5, 3);
    QVERIFY(WriteBytes(path, bytes));
    rig.Send(path);
    QTRY_VERIFY_WITH_TIMEOUT(rig.desk.SendRunning(), Patience);
    // From here on no tick reports anything.
    rig.W().tmr_Get_KORVA_Info()->stop();
    const KORVA_Status_Structure& status = rig.W().Link().LinkStatus;
    QTRY_VERIFY_WITH_TIMEOUT(status.LinkState.load() == LinkFileSent || status.TransferResult.load() != TransferNone,
                             Patience);
    QCOMPARE(rig.sendCode, -1);
    rig.W().Img_Button_DisconnectClick();
    QCOMPARE(rig.sendCode, code);
    QCOMPARE(rig.sendText, text);
    if (usbDrive) {
        QFile arrived(usb.filePath(QStringLiteral("part.nc")));
        QVERIFY(arrived.open(QIODevice::ReadOnly));
        QCOMPARE(arrived.readAll(), bytes);
    }
    QVERIFY(!rig.desk.SendRunning() && !rig.desk.SendWaiting());
}

int main(int argc, char** argv) {
    KorvaApplication app(argc, argv);
    FileHandOverTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_file_hand_over.moc"
