// Sending a file through the main window: drops on the main and the message window, the send button,
// the folder box, the settings icon, the outcome message, and whole transfers to the controller
// simulator with the window's own timers ticking, including a disconnect and a close mid-transfer.

#include "link/TransferEnds.h"
#include "app/controls/ImageButton.h"
#include "app/controls/MessageWindow.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/controls/ProgressRing.h"
#include "app/controls/SentTimeLine.h"
#include "app/controls/StatusLineLabel.h"
#include "app/controls/StopQuestion.h"
#include "app/controls/WindowChrome.h"
#include "link/ConnectionController.h"
#include "link/LinkStatus.h"
#include "sim/ControllerSimulator.h"
#include "support/FocusChecks.h"
#include "support/LoopbackAddresses.h"
#include "support/MainWindowFixture.h"
#include "support/RandomBytes.h"
#include "support/WidgetEvents.h"
#include "transfer/FileIntake.h"
#include "transfer/FileIntakeControl.h"
#include "transfer/FolderMapping.h"
#include "transfer/TransferDisplay.h"
#include "transfer/TransferRunner.h"
#include "transfer/TransferTexts.h"
#include "transfer/ui/TransferPanel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>

using namespace korva;
using namespace korva::test;

namespace {

constexpr int Patience = 30000; // ms; generous for a loaded machine

constexpr QRgb Accent = 0xFF65E2FC;
constexpr QRgb Red = 0xFFF43D42;
constexpr QRgb Green = 0xFF64E168;

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The file line after a text written by the intake: its text, its colour and its one-line height.
void VerifyFileLine(TfrmMain& w, const QString& text, QRgb colour) {
    QCOMPARE(w.Transfer().lbl_NC_File_Name()->text(), text);
    QCOMPARE(TextColour(w.Transfer().lbl_NC_File_Name()), colour);
    QCOMPARE(w.Transfer().lbl_NC_File_Name()->height(), 20); // at 96 per inch
}

// Once the file chooser's dialog is open (the dialog's own event loop runs), does `act` with it.
void WhenTheDialogIsOpen(QObject* owner, std::function<void(QFileDialog&)> act) {
    auto* poll = new QTimer(owner);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(*dialog);
    });
    poll->start();
}

const QString GcodeFilter =
    QStringLiteral("G-code files (*.nc *.txt *.cnc *.tap *.eia *.htg *.wiz *.gcode *.ngc)");

// The two windows and the message window, shown, not connected.
struct Windows {
    explicit Windows(const std::function<void(SettingsRecord&)>& prepare = {})
        : f(prepare), message(SettingsLoadStatus::Verified, f.main.get()) {
        connect();
    }
    void connect() {
        QObject::connect(&message, &TfrmMessage::FilesDropped, &f.main->Transfer(),
                         &TransferPanel::frmMessageFormDropFiles);
    }
    TfrmMain& Main() { return *f.main; }
    int State() { return Main().Link().LinkStatus.LinkState.load(); }

    MainWindowFixture f;
    TfrmMessage message;
};

// Answers the next stop question once it is asked: the question waits in an event loop of its own,
// from which this looks every few milliseconds. Records the question's text.
class QuestionAnswerer {
public:
    QuestionAnswerer(TransferPanel& panel, bool stop) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, &panel, stop] {
            TfrmStopQuestion& question = panel.StopQuestion();
            if (!question.IsAsking() || !question.isVisible())
                return;
            asked = question.lbl_Question->text();
            timer_.stop();
            Click(stop ? question.Img_Button_Stop : question.Img_Button_Keep_Sending);
        });
        timer_.start();
    }
    QString asked; // empty until a question was answered

private:
    QTimer timer_;
};

// The windows connected to a simulated controller on address `index` of the test's block (AutoConnect
// in the settings), with a file ready to send.
struct SimRig {
    explicit SimRig(int index, sim::SimulatorOptions options = {})
        : simulator([&] {
              options.address = loopback::TransferWindow.At(index);
              if (options.usbFolder.isNull())
                  options.usbFolder = usb.path();
              return options;
          }()),
          windows([index](SettingsRecord& r) {
              r.AutoConnect.Set(true);
              r.ControllerIp = loopback::TransferWindow.OctetsAt(index);
          }) {}

    bool Connect() {
        QString error;
        if (!usb.isValid() || !files.isValid() || !simulator.Start(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        windows.Main().show();
        QElapsedTimer t;
        t.start();
        while (windows.State() != LinkPolling && t.elapsed() < Patience)
            QTest::qWait(10);
        return windows.State() == LinkPolling;
    }

    // Drops a file of these bytes on the main window; returns its path.
    QString DropFile(const QString& name, const QByteArray& bytes) {
        const QString path = WriteFile(files, name, bytes);
        Drop(&windows.Main(), {QUrl::fromLocalFile(path)});
        return path;
    }

    MainWindowFixture& f() { return windows.f; }

    QTemporaryDir usb;
    QTemporaryDir files;
    sim::ControllerSimulator simulator;
    Windows windows;
};

} // namespace

class TransferWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dropShowsTheNameOrTheRefusal_data();
    void dropShowsTheNameOrTheRefusal();
    void acceptedDropHidesTheFileSentLineRefusalLeavesIt();
    void sendWithoutAFileAsksForOne();
    void dropsAndClicksAreIgnoredWhileSending();
    void clicksBeforeTheOutcomeIsShownChangeNothing_data();
    void clicksBeforeTheOutcomeIsShownChangeNothing();
    void outcomeMessageIsShownOnce();
    void folderBoxTakesAtMostThirtyBytes_data();
    void folderBoxTakesAtMostThirtyBytes();
    void folderBoxRefusesATooLongPaste();
    void folderBoxRefusalShowsOnTheLineAndTakesNoClick();
    void folderBoxThatCannotSaveSaysSoOnce();
    void settingsIconAndFolderDropMapTheFolder();
    void messageWindowDropMapsOnlyAFolder_data();
    void messageWindowDropMapsOnlyAFolder();
    void fileDroppedOnAMessageGoesToTheMainWindow_data();
    void fileDroppedOnAMessageGoesToTheMainWindow();
    void folderDropThatDoesNotFitIsRefused_data();
    void folderDropThatDoesNotFitIsRefused();
    void fileArrivesWholeThroughTheWindow();
    void folderTheControllerGetsIsTheFolderBoxText_data();
    void folderTheControllerGetsIsTheFolderBoxText();
    void fileChooserDialogTakesTheChosenFile();
    void fileChooserOpensWhereADropIsTaken_data();
    void fileChooserOpensWhereADropIsTaken();
    void chosenFileFollowsTheDropRules_data();
    void chosenFileFollowsTheDropRules();
    void failedTransferShowsItsMessageAndTheProgramCarriesOn();
    void failureAfterTakenChunksSaysWhatTheDriveHolds_data();
    void failureAfterTakenChunksSaysWhatTheDriveHolds();
    void doubleClickOnSendSendsTheFileOnce();
    void sendButtonTurnsBackWithTheOutcomeNotWithTheEnginesEnd();
    void clickOnStopSendingAfterTheEngineEndedBringsTheOutcome();
    void everyClickOnceTheOutcomeShowsStartsTheNextTransfer();
    void disconnectDuringATransferReturnsPromptly();
    void closingTheWindowDuringATransferReturnsPromptly();
    void stoppingATransferAsksFirst_data();
    void stoppingATransferAsksFirst();
    void disconnectHidesAnOldMessage();
};

void TransferWindowTest::dropShowsTheNameOrTheRefusal_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("baseName");
    const auto local = [](const char* path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
    QTest::newRow("G-code file") << QList<QUrl>{local("/jobs/Part1.Tap")} << "Part1.Tap" << true << "Part1";
    QTest::newRow("only the first of several")
        << QList<QUrl>{local("/jobs/a.nc"), local("/jobs/b.txt")} << "a.nc" << true << "a";
    QTest::newRow("wrong extension") << QList<QUrl>{local("/jobs/part.gc")} << "Not a gcode file" << false << "";
    QTest::newRow("folder with a dot") << QList<QUrl>{local("/jobs/x.nc/readme")} << "Not a gcode file" << false
                                       << "";
    QTest::newRow("not a local file") << QList<QUrl>{QUrl(QStringLiteral("https://example.com/part.nc"))}
                                      << "Not a gcode file" << false << "";
    QTest::newRow("a path that does not fit")
        << QList<QUrl>{local(("/" + QByteArray(4100, 'd') + "/part.nc").constData())} << "File path too long"
        << false << "";
}

void TransferWindowTest::dropShowsTheNameOrTheRefusal() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    QFETCH(QString, baseName);
    Windows ws;
    TfrmMain& w = ws.Main();
    w.show();
    QVERIFY(Drop(&w, urls).dropped);
    VerifyFileLine(w, line, accepted ? Accent : Red);
    QCOMPARE(w.CurrentFile().Valid, accepted);
    QCOMPARE(w.CurrentFile().Name, line);
    QCOMPARE(w.CurrentFile().BaseName, baseName);
    QCOMPARE(w.CurrentFile().PathText(), accepted ? urls.first().toLocalFile() : QString());
}

void TransferWindowTest::acceptedDropHidesTheFileSentLineRefusalLeavesIt() {
    Windows ws;
    TfrmMain& w = ws.Main();
    w.show();
    w.Transfer().Display().ShowSuccess(); // a file was sent: its line and its timer run
    QVERIFY(w.Transfer().tmr_File_Sent_Time()->isActive());
    QVERIFY(Shown(w.Transfer().lbl_NC_File_Sent_Time()));

    Drop(&w, {QUrl::fromLocalFile(QStringLiteral("/jobs/readme"))});
    QVERIFY(w.Transfer().tmr_File_Sent_Time()->isActive());
    QVERIFY(Shown(w.Transfer().lbl_NC_File_Sent_Time()));

    Drop(&w, {QUrl::fromLocalFile(QStringLiteral("/jobs/next.ngc"))});
    QVERIFY(!w.Transfer().tmr_File_Sent_Time()->isActive());
    QVERIFY(!Shown(w.Transfer().lbl_NC_File_Sent_Time()));
}

void TransferWindowTest::sendWithoutAFileAsksForOne() {
    Windows ws;
    TfrmMain& w = ws.Main();
    w.show();
    w.Link().LinkStatus.LinkState.store(LinkPolling);
    Click(w.Transfer().Img_Send_File_Connect());
    VerifyFileLine(w, QStringLiteral("Drop gcode file first"), Red);
    QCOMPARE(ws.State(), int(LinkPolling));
    QVERIFY(!w.Transfer().Runner().IsRunning());

    // A refusal after an accepted file forgets it: the button asks again.
    Drop(&w, {QUrl::fromLocalFile(QStringLiteral("/jobs/part.nc"))});
    Drop(&w, {QUrl::fromLocalFile(QStringLiteral("/jobs/part.bak"))});
    Click(w.Transfer().Img_Send_File_Connect());
    VerifyFileLine(w, QStringLiteral("Drop gcode file first"), Red);
    QCOMPARE(w.CurrentFile().Name, QStringLiteral("Not a gcode file")); // unchanged by the click
    QCOMPARE(ws.State(), int(LinkPolling));
}

void TransferWindowTest::dropsAndClicksAreIgnoredWhileSending() {
    Windows ws;
    TfrmMain& w = ws.Main();
    w.show();
    Drop(&w, {QUrl::fromLocalFile(QStringLiteral("/jobs/part.nc"))});
    w.Link().LinkStatus.LinkState.store(LinkSendingFile);
    w.Status().lbl_Machine_Status()->setText(QStringLiteral("Sending File..."));

    QVERIFY(!Drop(&w, {QUrl::fromLocalFile(QStringLiteral("/jobs/other.nc"))}).dropped);
    w.FormDropFiles({QUrl::fromLocalFile(QStringLiteral("/jobs/third.txt"))}); // past the window's check
    Click(w.Transfer().Img_Send_File_Connect());
    QCOMPARE(w.CurrentFile().Name, QStringLiteral("part.nc"));
    QCOMPARE(w.CurrentFile().PathText(), QStringLiteral("/jobs/part.nc"));
    QCOMPARE(w.Transfer().lbl_NC_File_Name()->text(), QStringLiteral("part.nc"));
    QVERIFY(!w.Transfer().Runner().IsRunning());
    QCOMPARE(ws.State(), int(LinkSendingFile));
    w.Link().LinkStatus.LinkState.store(LinkPolling);
}

void TransferWindowTest::clicksBeforeTheOutcomeIsShownChangeNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("Send File") << "Img_Send_File_Connect";
    QTest::newRow("Reset") << "Img_Button_Parts_Reset";
    QTest::newRow("Get Tools Data") << "Img_Get_Tools_Data";
}

void TransferWindowTest::clicksBeforeTheOutcomeIsShownChangeNothing() {
    // The engine has just ended with every chunk acknowledged (LinkFileSent); the tick that shows it has
    // not come yet.
    QFETCH(QString, button);
    Windows ws;
    TfrmMain& w = ws.Main();
    w.show();
    Drop(&w, {QUrl::fromLocalFile(QStringLiteral("/jobs/part.nc"))});
    w.Transfer().Display().ShowTransferStarting();
    w.Status().lbl_Machine_Status()->setText(QStringLiteral("Sending File..."));
    LeaveTransferEnd(w.Link(), TransferEnd::Kind::Sent, "part.nc");
    QSignalSpy succeeded(&w.Controller(), &ConnectionController::TransferEnded);

    auto* b = w.findChild<ImageButton*>(button);
    QVERIFY(b);
    Click(b);
    QCOMPARE(ws.State(), int(LinkFileSent));
    QVERIFY(!w.Transfer().Runner().IsRunning());
    QCOMPARE(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Sending File..."));
    QCOMPARE(w.tmr_Get_KORVA_Info()->interval(), 200);

    // The next tick shows the outcome as usual and polls.
    w.Controller().Tick();
    QCOMPARE(succeeded.size(), 1);
    QVERIFY(w.Transfer().tmr_File_Sent_Time()->isActive());
    QVERIFY(Shown(w.Transfer().lbl_NC_File_Sent_Time()));
    QCOMPARE(ws.State(), int(LinkPolling));
}

void TransferWindowTest::outcomeMessageIsShownOnce() {
    Windows ws;
    TfrmMain& w = ws.Main();
    w.show();
    w.Transfer().Display().ShowTransferStarting();
    QSignalSpy failed(&w.Controller(), &ConnectionController::TransferEnded);
    LeaveTransferEnd(w.Link(), TransferEnd::Kind::Failed, "part.nc", TransferNoUsbDrive);
    w.Controller().Tick();
    QVERIFY(ws.message.isVisible());
    QCOMPARE(ws.message.lbl_Message->text(), QStringLiteral("No USB Flash drive connected\nto KORVA"));
    QVERIFY(!Shown(w.Transfer().lbl_NC_File_Sent_Time()));
    QCOMPARE(failed.size(), 1);
    const TransferEnd reported = failed.first().at(0).value<TransferEnd>();
    QCOMPARE(reported.result, int(TransferNoUsbDrive));
    QCOMPARE(reported.fileName, QByteArray("part.nc"));

    ws.message.Img_Button_OKClick();
    w.Controller().Tick();
    w.Controller().Tick();
    QVERIFY(!ws.message.isVisible());
    QCOMPARE(failed.size(), 1);
}

void TransferWindowTest::folderBoxTakesAtMostThirtyBytes_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept"); // what the box shows, stores and so sends
    const QString j28(28, QLatin1Char('J'));
    QTest::newRow("29 bytes") << QString(29, QLatin1Char('J')) << QString(29, QLatin1Char('J'));
    QTest::newRow("30 bytes") << QString(30, QLatin1Char('J')) << QString(30, QLatin1Char('J'));
    QTest::newRow("31 bytes") << QString(31, QLatin1Char('J')) << QString(30, QLatin1Char('J'));
    // "ü" is two bytes and fits exactly; "é" would be bytes 31 and 32 and is never cut in two.
    QTest::newRow("two-byte character at the boundary") << j28 + QStringLiteral("üé/x") << j28 + QStringLiteral("ü");
    QTest::newRow("two-byte character across the boundary") << QString(29, QLatin1Char('J')) + QStringLiteral("é")
                                                            << QString(29, QLatin1Char('J'));
    QTest::newRow("the reported folder") << QStringLiteral("JOBS/customer_acme_corp/2024/march_batch")
                                        << QStringLiteral("JOBS/customer_acme_corp/2024/m");
}

// What the box shows is what is stored and sent: a key that would go past 30 bytes is refused.
void TransferWindowTest::folderBoxTakesAtMostThirtyBytes() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Windows ws;
    TfrmMain& w = ws.Main();
    w.show();
    QLineEdit* box = w.Transfer().Edit_KORVA_Folder();
    box->setFocus();
    QSignalSpy refused(box, &QLineEdit::inputRejected);
    for (const QChar c : typed) // typed key by key, as the keyboard delivers it
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(box->text(), kept);
    QCOMPARE(ws.f.Record().MappedFolder.Text(), kept);
    QCOMPARE(ws.f.settings.OnDisk().MappedFolder.Text(), kept);
    QCOMPARE(refused.isEmpty(), typed == kept);
    QVERIFY(ws.f.errors.Texts().isEmpty());
}

// A paste that would make the name too long is refused whole; the box keeps its old text.
void TransferWindowTest::folderBoxRefusesATooLongPaste() {
    Windows ws;
    TfrmMain& w = ws.Main();
    w.show();
    QLineEdit* box = w.Transfer().Edit_KORVA_Folder();
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("JOBS"));
    QSignalSpy refused(box, &QLineEdit::inputRejected);
    QGuiApplication::clipboard()->setText(QStringLiteral("/customer_acme_corp/2024/march_batch"));
    QTest::keySequence(box, QKeySequence::Paste);
    QCOMPARE(box->text(), QStringLiteral("JOBS"));
    QCOMPARE(ws.f.Record().MappedFolder.Text(), QStringLiteral("JOBS"));
    QCOMPARE(refused.size(), 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("/2024"));
    QTest::keySequence(box, QKeySequence::Paste);
    QCOMPARE(box->text(), QStringLiteral("JOBS/2024"));
    QCOMPARE(ws.f.settings.OnDisk().MappedFolder.Text(), QStringLiteral("JOBS/2024"));
}

// The refusal shows for 3 s on the line under the file line in the refusal colour, then the line
// shows its own text again; nothing lies over Send File, whose next click sends.
void TransferWindowTest::folderBoxRefusalShowsOnTheLineAndTakesNoClick() {
    SimRig rig(0);
    QVERIFY(rig.Connect());
    TfrmMain& w = rig.windows.Main();
    QLabel* line = w.Transfer().lbl_NC_File_Sent_Time();
    const auto colourOf = [line] { return line->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF; };
    QSignalSpy ends(&w.Controller(), &ConnectionController::TransferEnded);
    rig.DropFile(QStringLiteral("small.nc"), RandomBytes(3000, 4));
    Click(w.Transfer().Img_Send_File_Connect());
    QTRY_VERIFY_WITH_TIMEOUT(line->text().startsWith(QStringLiteral("File sent")), Patience);
    QCOMPARE(ends.size(), 1);
    const QRgb ownColour = colourOf();

    QLineEdit* box = w.Transfer().Edit_KORVA_Folder();
    box->setFocus();
    QTest::keyClicks(box, QString(31, u'f'));
    QCOMPARE(box->text(), QString(30, u'f'));
    QCOMPARE(line->text(), QStringLiteral("A folder name on the drive takes at most 30 bytes"));
    QCOMPARE(colourOf(), QRgb(IntakeLook::RefusedColour));
    QVERIFY(Shown(line));
    QVERIFY(QFontMetrics(line->font()).horizontalAdvance(line->text()) <= line->width()); // not cut
    const int ownSize = 11;
    QVERIFY(!QToolTip::isVisible());
    // Nothing but the window's own controls under Send File: the first click sends.
    QWidget* send = w.Transfer().Img_Send_File_Connect();
    QCOMPARE(QApplication::widgetAt(send->mapToGlobal(send->rect().center())), send);
    Click(send);
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 2, Patience);
    QCOMPARE(rig.simulator.RequestCount(LinkCommand::FileStart), 2);
    QVERIFY(QFile::exists(rig.usb.filePath(QString(30, u'f') + QStringLiteral("/small.nc"))));

    // Its time over, the line shows the time since the file was sent, in its own colour.
    QTRY_VERIFY_WITH_TIMEOUT(line->text().startsWith(QStringLiteral("File sent")), SentTimeLine::NoticeMs + Patience);
    QCOMPARE(colourOf(), ownColour);
    QVERIFY(ownColour != QRgb(IntakeLook::RefusedColour));
    QCOMPARE(line->font().pixelSize(), ownSize);
    QVERIFY(Shown(line));
}

void TransferWindowTest::folderBoxThatCannotSaveSaysSoOnce() {
    Windows ws;
    TfrmMain& w = ws.Main();
    w.show();
    ws.f.settings.BreakFolder();
    QTest::keyClicks(w.Transfer().Edit_KORVA_Folder(), QStringLiteral("JOBS"));
    QCOMPARE(w.Transfer().Edit_KORVA_Folder()->text(), QStringLiteral("JOBS"));
    QCOMPARE(ws.f.errors.Texts().size(), 1); // not once per key
}

void TransferWindowTest::settingsIconAndFolderDropMapTheFolder() {
    Windows ws;
    TfrmMain& w = ws.Main();
    w.show();
    Click(w.Transfer().Img_Settings_ICON());
    QVERIFY(ws.message.isVisible());
    QCOMPARE(ws.message.lbl_Message->text(), QStringLiteral("Drag and drop the folder to map"));

    QTemporaryDir folder;
    QVERIFY(Drop(&ws.message, {QUrl::fromLocalFile(folder.path())}).dropped);
    QCOMPARE(ws.message.lbl_Message->text(), QStringLiteral("Mapped folder\n") + folder.path());
    QCOMPARE(ws.f.Record().MappedFolderPath.Text(), folder.path());
    QCOMPARE(ws.f.settings.OnDisk().MappedFolderPath.Text(), folder.path());

    // The window takes drops whatever it shows.
    QTemporaryDir second;
    ws.message.ShowMessage(QStringLiteral("something else"));
    Drop(&ws.message, {QUrl::fromLocalFile(second.path())});
    QCOMPARE(ws.f.settings.OnDisk().MappedFolderPath.Text(), second.path());

    // Not saved: the old folder stays, in the record too, and the error is shown.
    QTemporaryDir third;
    ws.f.settings.BreakFolder();
    Drop(&ws.message, {QUrl::fromLocalFile(third.path())});
    QCOMPARE(ws.f.errors.Texts().size(), 1);
    QCOMPARE(ws.f.Record().MappedFolderPath.Text(), second.path());
    QCOMPARE(ws.message.lbl_Message->text(), QStringLiteral("Mapped folder\n") + second.path());
}

void TransferWindowTest::messageWindowDropMapsOnlyAFolder_data() {
    // The dropped items by kind: a folder, a G-code file, a path that does not exist.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("maps");
    QTest::newRow("a folder") << QStringList{"folder"} << true;
    QTest::newRow("a file") << QStringList{"file"} << false;
    QTest::newRow("folder first, then a file") << QStringList{"folder", "file"} << true;
    QTest::newRow("file first, then a folder") << QStringList{"file", "folder"} << false;
    QTest::newRow("a path that does not exist") << QStringList{"missing"} << false;
}

// While the message window asks for a folder to map, only a folder maps; anything else is answered.
void TransferWindowTest::messageWindowDropMapsOnlyAFolder() {
    QFETCH(QStringList, items);
    QFETCH(bool, maps);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Jobs")));
    const QString folder = dir.filePath(QStringLiteral("Jobs"));
    const QString file = WriteFile(dir, QStringLiteral("part.nc"), "G0 X1\n");
    const QString missing = dir.filePath(QStringLiteral("gone"));
    QList<QUrl> urls;
    for (const QString& item : items)
        urls << QUrl::fromLocalFile(item == QLatin1String("folder") ? folder
                                    : item == QLatin1String("file") ? file
                                                                    : missing);

    Windows ws([](SettingsRecord& r) { r.MappedFolderPath.Assign(QStringLiteral("/old")); });
    ws.Main().show();
    Click(ws.Main().Transfer().Img_Settings_ICON()); // "Drag and drop the folder to map"
    Drop(&ws.message, urls);

    const QString expected = maps ? folder : QStringLiteral("/old");
    QCOMPARE(ws.f.Record().MappedFolderPath.Text(), expected);
    QCOMPARE(ws.f.settings.OnDisk().MappedFolderPath.Text(), expected);
    QCOMPARE(ws.message.lbl_Message->text(),
             maps ? QStringLiteral("Mapped folder\n") + folder : QStringLiteral("Drop a folder to map"));
    QVERIFY(ws.message.isVisible());
    QVERIFY(ws.f.errors.Texts().isEmpty());
}

void TransferWindowTest::fileDroppedOnAMessageGoesToTheMainWindow_data() {
    // The message lies over the drop picture. What it shows: an ordinary message, the prompt to map a
    // folder, or the mapping's answer to a file; and what is dropped on it. Expected: the file line
    // afterwards (empty: as the window was created), whether the folder was mapped, and the message
    // then (empty: put away).
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("mapped");
    QTest::addColumn<QString>("message");
    const QString ordinary = QStringLiteral("No USB Flash drive in the machine");
    const QString prompt = QString::fromLatin1(FolderMessage::MapFolderHint);
    const QString answer = QString::fromLatin1(FolderMessage::MapNeedsFolder);
    const QString mappedFolder = QStringLiteral("mapped");
    QTest::newRow("message, G-code file: taken, message put away")
        << ordinary << QStringList{"part.nc"} << "part.nc" << false << "";
    QTest::newRow("message, other file: refused on the file line, message put away")
        << ordinary << QStringList{"notes.pdf"} << "Not a gcode file" << false << "";
    QTest::newRow("message, folder: mapped")
        << ordinary << QStringList{"Jobs"} << "" << true << mappedFolder;
    QTest::newRow("message, two G-code files: the first taken, the rest told")
        << ordinary << QStringList{"part.nc", "second.nc"} << "part.nc" << false
        << "Only the first file was taken;\n1 more was not";
    QTest::newRow("message while machining, G-code file: shut out, message stays")
        << QStringLiteral("machining") << QStringList{"part.nc"} << "" << false << ordinary;
    QTest::newRow("prompt, G-code file: answered") << prompt << QStringList{"part.nc"} << "" << false << answer;
    QTest::newRow("prompt, other file: answered") << prompt << QStringList{"notes.pdf"} << "" << false << answer;
    QTest::newRow("prompt, folder: mapped") << prompt << QStringList{"Jobs"} << "" << true << mappedFolder;
    QTest::newRow("answer to a file, G-code file: answered again")
        << answer << QStringList{"part.nc"} << "" << false << answer;
}

void TransferWindowTest::fileDroppedOnAMessageGoesToTheMainWindow() {
    QFETCH(QString, shown);
    QFETCH(QStringList, items);
    QFETCH(QString, line);
    QFETCH(bool, mapped);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Jobs")));
    QList<QUrl> urls;
    for (const QString& item : items) {
        const QString path = item == QLatin1String("Jobs") ? dir.filePath(item) : WriteFile(dir, item, "G0 X1\n");
        QVERIFY(!path.isEmpty());
        urls << QUrl::fromLocalFile(path);
    }
    const QString folder = dir.filePath(QStringLiteral("Jobs"));
    if (message == QLatin1String("mapped"))
        message = QStringLiteral("Mapped folder\n") + folder;

    Windows ws([](SettingsRecord& r) { r.MappedFolderPath.Assign(QStringLiteral("/old")); });
    TfrmMain& w = ws.Main();
    w.show();
    if (shown == QLatin1String("machining")) {
        ReportMachineState(w, LinkPacket::MachineStateMachining);
        QCOMPARE(w.Transfer().Intake().Gate(), IntakeGate::Machining);
        shown = QStringLiteral("No USB Flash drive in the machine");
    }
    if (shown == QString::fromLatin1(FolderMessage::MapFolderHint))
        Click(w.Transfer().Img_Settings_ICON());
    else
        ws.message.ShowMessage(shown);
    QCOMPARE(ws.message.lbl_Message->text(), shown);
    QSignalSpy dismissed(&ws.message, &TfrmMessage::Dismissed);
    const QString lineBefore = w.Transfer().lbl_NC_File_Name()->text();

    Drop(&ws.message, urls);

    if (line.isEmpty()) {
        QCOMPARE(w.Transfer().lbl_NC_File_Name()->text(), lineBefore);
        QVERIFY(!w.CurrentFile().Valid);
    } else {
        VerifyFileLine(w, line, line == QLatin1String("part.nc") ? Accent : Red);
        QCOMPARE(w.CurrentFile().Valid, line == QLatin1String("part.nc"));
        QCOMPARE(w.CurrentFile().PathText(), w.CurrentFile().Valid ? urls.first().toLocalFile() : QString());
    }
    QCOMPARE(ws.f.Record().MappedFolderPath.Text(), mapped ? folder : QStringLiteral("/old"));
    QCOMPARE(ws.f.settings.OnDisk().MappedFolderPath.Text(), mapped ? folder : QStringLiteral("/old"));
    QCOMPARE(ws.message.isVisible(), !message.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(ws.message.lbl_Message->text(), message);
    QCOMPARE(dismissed.count(), 0); // put away, not answered: a close waiting for OK is not set off
    QVERIFY(ws.f.errors.Texts().isEmpty());
}

void TransferWindowTest::folderDropThatDoesNotFitIsRefused_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("message");
    QTest::newRow("4095 bytes fit") << QUrl() << QStringLiteral("fits"); // a real folder, made below
    QTest::newRow("one byte too many") << QUrl::fromLocalFile(QLatin1Char('/') + QString(2047, QChar(0x00FC)) +
                                                              QLatin1Char('x'))
                                       << QString::fromLatin1(FolderMessage::MapPathTooLong);
    QTest::newRow("zero byte") << QUrl::fromLocalFile(QStringLiteral("/jobs/a") + QChar(0) + QStringLiteral("b"))
                               << QString::fromLatin1(FolderMessage::MapPathNotUsable);
    QTest::newRow("not on this computer") << QUrl(QStringLiteral("https://example.com/jobs"))
                                          << QString::fromLatin1(FolderMessage::MapNotLocal);
}

void TransferWindowTest::folderDropThatDoesNotFitIsRefused() {
    QFETCH(QUrl, url);
    QFETCH(QString, message);
    QTemporaryDir base;
    if (message == QStringLiteral("fits")) {
        // A folder whose path is 4095 bytes long, of two-byte characters as far as they go.
        QString path = base.path();
        while (path.toUtf8().size() < SettingsPath::Capacity) {
            const int left = SettingsPath::Capacity - int(path.toUtf8().size()) - 1; // after the '/'
            // A name of at most 254 bytes that never leaves less than two bytes for the next one.
            const int name = left <= 254 ? left : left - 254 >= 2 ? 254 : 200;
            path += QLatin1Char('/') + QString(name / 2, QChar(0x00FC)) + QString(name % 2, u'a');
        }
        QCOMPARE(path.toUtf8().size(), SettingsPath::Capacity);
        QVERIFY(QDir().mkpath(path));
        url = QUrl::fromLocalFile(path);
    }
    Windows ws([](SettingsRecord& r) { r.MappedFolderPath.Assign(QStringLiteral("/old")); });
    ws.Main().Transfer().frmMessageFormDropFiles({url});
    if (message == QStringLiteral("fits")) {
        QCOMPARE(ws.f.settings.OnDisk().MappedFolderPath.Text(), url.toLocalFile());
        return;
    }
    QCOMPARE(ws.message.lbl_Message->text(), message);
    QCOMPARE(ws.f.Record().MappedFolderPath.Text(), QStringLiteral("/old"));
    QCOMPARE(ws.f.settings.OnDisk().MappedFolderPath.Text(), QStringLiteral("/old"));
    QVERIFY(ws.f.errors.Texts().isEmpty());
}

void TransferWindowTest::fileArrivesWholeThroughTheWindow() {
    sim::SimulatorOptions options;
    options.replyDelayMs = 2; // about half a second for the file: the estimate has time to show
    SimRig rig(0, options);
    QVERIFY(rig.Connect());
    TfrmMain& w = rig.windows.Main();
    QSignalSpy engineTexts(&w.Transfer().Runner(), &TransferRunner::FileLineText);
    QSignalSpy succeeded(&w.Controller(), &ConnectionController::TransferEnded);

    const QByteArray bytes = RandomBytes(200 * 1024 + 77, 7);
    rig.DropFile(QStringLiteral("Bracket.nc"), bytes);
    VerifyFileLine(w, QStringLiteral("Bracket.nc"), Accent);
    QTest::keyClicks(w.Transfer().Edit_KORVA_Folder(), QStringLiteral("JOBS"));

    w.Status().tmr_Messgae_Blink()->start(); // a blink that hid the status line just now
    w.Status().lbl_Machine_Status()->hide();
    Click(w.Transfer().Img_Send_File_Connect());
    // The transfer runs from the click on.
    QCOMPARE(rig.windows.State(), int(LinkSendingFile));
    QCOMPARE(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Sending File..."));
    QCOMPARE(TextColour(w.Status().lbl_Machine_Status()), Green);
    QCOMPARE(w.Status().lbl_Machine_Status()->font().pixelSize(), 16); // 12 points at 96 per inch
    QVERIFY(Shown(w.Status().lbl_Machine_Status()));
    QVERIFY(!w.Status().tmr_Messgae_Blink()->isActive());
    QVERIFY(Shown(w.Transfer().lbl_NC_File_Sent_Time()));
    QCOMPARE(w.Status().Ring().ShownPicture(), 0);
    QCOMPARE(w.Status().lbl_Progress_Bar_Percentage()->text(), QStringLiteral("0%"));

    // What the line and the ring show while the file goes out.
    QStringList lines;
    QList<int> rings;
    QElapsedTimer t;
    t.start();
    while (rig.windows.State() == LinkSendingFile && t.elapsed() < Patience) {
        const QString line = w.Transfer().lbl_NC_File_Sent_Time()->text();
        if (lines.isEmpty() || lines.last() != line)
            lines << line;
        if (rings.isEmpty() || rings.last() != w.Status().Ring().ShownPicture())
            rings << w.Status().Ring().ShownPicture();
        QTest::qWait(5);
    }
    QTRY_COMPARE(rig.windows.State(), int(LinkPolling)); // 8 until the next tick
    QCOMPARE(w.Link().LinkStatus.TransferResult.load(), int(TransferNone));
    QCOMPARE(ReadFile(rig.usb.filePath(QStringLiteral("JOBS/Bracket.nc"))), bytes);
    QCOMPARE(rig.simulator.LastCompletedFile(), rig.usb.filePath(QStringLiteral("JOBS/Bracket.nc")));

    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                         [](const QString& l) { return l.startsWith(QStringLiteral("Estimated transfer time ")); }),
             qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY2(std::any_of(rings.cbegin(), rings.cend(), [](int p) { return p > 0 && p < 100; }),
             qPrintable(QString::number(rings.size())));
    QVERIFY(std::is_sorted(rings.cbegin(), rings.cend()));
    QTRY_COMPARE(engineTexts.size(), 2);
    QCOMPARE(engineTexts.at(0).at(0).toString(), QStringLiteral("File size: 200 KB"));
    QCOMPARE(engineTexts.at(1).at(0).toString(), QString());

    // Success: no message, the "File sent" line from the timer's next tick, once a second.
    QCOMPARE(succeeded.size(), 1);
    QCOMPARE(succeeded.first().at(0).value<TransferEnd>().kind, TransferEnd::Kind::Sent);
    QCOMPARE(succeeded.first().at(0).value<TransferEnd>().fileName, QByteArray("Bracket.nc"));
    QVERIFY(!rig.windows.message.isVisible());
    QVERIFY(w.Transfer().tmr_File_Sent_Time()->isActive());
    QVERIFY(Shown(w.Transfer().lbl_NC_File_Sent_Time()));
    QTRY_VERIFY_WITH_TIMEOUT(w.Transfer().lbl_NC_File_Sent_Time()->text().startsWith(QStringLiteral("File sent ")), 5000);
    QVERIFY(w.Transfer().lbl_NC_File_Sent_Time()->text().endsWith(QStringLiteral(" seconds ago")));
    QVERIFY(rig.windows.f.errors.Texts().isEmpty());
}

void TransferWindowTest::folderTheControllerGetsIsTheFolderBoxText_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("the reported folder") << QStringLiteral("JOBS/customer_acme_corp/2024/march_batch");
    QTest::newRow("two-byte character at the boundary") << QString(28, QLatin1Char('J')) + QStringLiteral("üé/x");
}

// The whole way: what the folder box shows after typing is the folder the controller writes into.
void TransferWindowTest::folderTheControllerGetsIsTheFolderBoxText() {
    QFETCH(QString, typed);
    SimRig rig(1);
    QVERIFY(rig.Connect());
    TfrmMain& w = rig.windows.Main();
    QLineEdit* box = w.Transfer().Edit_KORVA_Folder();
    box->setFocus();
    for (const QChar c : typed) // typed key by key, as the keyboard delivers it
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    const QString shown = box->text();
    QVERIFY(!shown.isEmpty());

    const QByteArray bytes = RandomBytes(20 * 1024 + 5, 11);
    rig.DropFile(QStringLiteral("Bracket.nc"), bytes);
    Click(w.Transfer().Img_Send_File_Connect());
    QCOMPARE(rig.windows.State(), int(LinkSendingFile));
    QTRY_COMPARE_WITH_TIMEOUT(rig.windows.State(), int(LinkPolling), Patience);
    QCOMPARE(w.Link().LinkStatus.TransferResult.load(), int(TransferNone));
    const QString expected = rig.usb.filePath(shown + QStringLiteral("/Bracket.nc"));
    QCOMPARE(rig.simulator.LastCompletedFile(), expected);
    QCOMPARE(ReadFile(expected), bytes);
    QCOMPARE(box->text(), shown);
    QVERIFY(rig.windows.f.errors.Texts().isEmpty());
}

// The program's own dialog, driven as a user would: Ctrl+O opens it over the window with the G-code
// filter; the chosen file becomes the file to send; the next time it opens in that file's folder,
// and Cancel changes nothing.
void TransferWindowTest::fileChooserDialogTakesTheChosenFile() {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("Bracket.NC"), "G0 X0 Y0\n");
    QVERIFY(!path.isEmpty());
    Windows ws;
    TfrmMain& w = ws.Main();
    QVERIFY(ShowActive(w));

    QStringList filters;
    QString title;
    bool existingFile = false;
    bool ownDialog = false;
    QWidget* over = nullptr;
    WhenTheDialogIsOpen(&w, [&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        title = dialog.windowTitle();
        existingFile = dialog.fileMode() == QFileDialog::ExistingFile;
        ownDialog = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) != nullptr; // Qt's widgets
        over = dialog.parentWidget();
        dialog.selectFile(path);
        static_cast<QDialog&>(dialog).accept(); // as the Open button does
    });
    QTest::keySequence(&w, QKeySequence::Open);
    QCOMPARE(filters, (QStringList{GcodeFilter, QStringLiteral("All files (*)")}));
    QCOMPARE(title, QStringLiteral("Choose a G-code file to send"));
    QVERIFY(existingFile);
    QVERIFY(ownDialog);
    QCOMPARE(over, &w);
    QVERIFY(w.CurrentFile().Valid);
    QCOMPARE(w.CurrentFile().Name, QStringLiteral("Bracket.NC"));
    QCOMPARE(w.CurrentFile().PathText(), path);
    VerifyFileLine(w, QStringLiteral("Bracket.NC"), Accent);

    // Again from the file line: in the chosen file's folder; cancelled.
    QString startFolder;
    WhenTheDialogIsOpen(&w, [&](QFileDialog& dialog) {
        startFolder = dialog.directory().absolutePath();
        dialog.reject();
    });
    QTest::mouseClick(w.Transfer().lbl_NC_File_Name(), Qt::LeftButton, Qt::NoModifier, QPoint(117, 10));
    QCOMPARE(startFolder, QDir(dir.path()).absolutePath());
    QCOMPARE(w.CurrentFile().PathText(), path);
    VerifyFileLine(w, QStringLiteral("Bracket.NC"), Accent);
    QVERIFY(ws.f.errors.Texts().isEmpty());
}

void TransferWindowTest::fileChooserOpensWhereADropIsTaken_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("opens");
    QTest::newRow("click on the drop picture") << "drop picture" << "ready" << true;
    QTest::newRow("click on the file line") << "file line" << "ready" << true;
    QTest::newRow("Ctrl+O") << "Ctrl+O" << "ready" << true;
    QTest::newRow("Enter on the focused drop picture") << "Enter" << "ready" << true;
    QTest::newRow("Ctrl+O while machining") << "Ctrl+O" << "machining" << false;
    QTest::newRow("file line while machining") << "file line" << "machining" << false;
    QTest::newRow("Ctrl+O while a file is sent") << "Ctrl+O" << "sending" << false;
    QTest::newRow("drop picture while a file is sent") << "drop picture" << "sending" << false;
    QTest::newRow("file line while connecting") << "file line" << "connecting" << false;
}

// The chooser opens wherever the window shows its drop picture and would take a drop, by each of
// its three ways; the file chosen there is taken as a dropped one.
void TransferWindowTest::fileChooserOpensWhereADropIsTaken() {
    QFETCH(QString, how);
    QFETCH(QString, state);
    QFETCH(bool, opens);
    Windows ws;
    ChooserCapture chooser;
    chooser.Answer(QStringLiteral("/jobs/Part1.Tap"));
    TfrmMain& w = ws.Main();
    QVERIFY(ShowActive(w));
    if (state == QLatin1String("machining")) {
        ReportMachineState(w, LinkPacket::MachineStateMachining);
    } else if (state == QLatin1String("sending")) {
        w.Link().LinkStatus.LinkState.store(LinkSendingFile);
    } else if (state == QLatin1String("connecting")) {
        Q_EMIT w.Controller().Connecting(QStringLiteral("127.0.0.1"), QStringLiteral("KORVA"));
    }
    const QString lineBefore = w.Transfer().lbl_NC_File_Name()->text();

    if (how == QLatin1String("drop picture")) {
        QTest::mouseClick(w.Transfer().Img_Drop_NC_File(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    } else if (how == QLatin1String("file line")) {
        QTest::mouseClick(w.Transfer().lbl_NC_File_Name(), Qt::LeftButton, Qt::NoModifier, QPoint(117, 10));
    } else if (how == QLatin1String("Ctrl+O")) {
        QTest::keySequence(&w, QKeySequence::Open);
    } else {
        w.Transfer().Img_Drop_NC_File()->setFocus(Qt::TabFocusReason);
        PressKey(Qt::Key_Return);
    }
    w.Link().LinkStatus.LinkState.store(LinkNeverConnected);

    QCOMPARE(chooser.Count(), opens ? 1 : 0);
    if (opens) {
        QCOMPARE(chooser.Parents().first(), &w);
        QCOMPARE(chooser.Choices().first().filter, GcodeFilter + QStringLiteral(";;All files (*)"));
        QCOMPARE(chooser.Choices().first().filter, GcodeFileFilter());
        QVERIFY(w.CurrentFile().Valid);
        QCOMPARE(w.CurrentFile().Name, QStringLiteral("Part1.Tap"));
        QCOMPARE(w.CurrentFile().BaseName, QStringLiteral("Part1"));
        VerifyFileLine(w, QStringLiteral("Part1.Tap"), Accent);
    } else {
        QVERIFY(!w.CurrentFile().Valid);
        QCOMPARE(w.Transfer().lbl_NC_File_Name()->text(), lineBefore);
    }
    QVERIFY(ws.f.errors.Texts().isEmpty());
}

void TransferWindowTest::chosenFileFollowsTheDropRules_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("meanwhile"); // what happens while the chooser is open
    QTest::addColumn<QString>("line");      // the file line afterwards
    QTest::addColumn<bool>("taken");        // CurrentFile is the chosen file
    QTest::newRow("a G-code file") << "/jobs/PART.NC" << "" << "PART.NC" << true;
    QTest::newRow("another file, through All files") << "/jobs/notes.pdf" << "" << "Not a gcode file" << false;
    QTest::newRow("a file is being sent meanwhile") << "/jobs/other.nc" << "sending" << "part.nc" << false;
    // The line names the program the machine runs, not the chosen file.
    QTest::newRow("the machine starts meanwhile") << "/jobs/other.nc" << "machining" << "JOB.TAP" << false;
}

// A chosen file meets the rules of a drop at the moment it is chosen: the extension, and no file
// taken while one is being sent or the machine is machining.
void TransferWindowTest::chosenFileFollowsTheDropRules() {
    QFETCH(QString, chosen);
    QFETCH(QString, meanwhile);
    QFETCH(QString, line);
    QFETCH(bool, taken);
    Windows ws;
    TfrmMain& w = ws.Main();
    w.show();
    w.FormDropFiles({QUrl::fromLocalFile(QStringLiteral("/jobs/part.nc"))});
    ChooserCapture chooser;
    chooser.AnswerWith([&] {
        if (meanwhile == QLatin1String("sending"))
            w.Link().LinkStatus.LinkState.store(LinkSendingFile);
        else if (meanwhile == QLatin1String("machining"))
            ReportMachineState(w, LinkPacket::MachineStateMachining, "JOB.TAP");
        return chosen;
    });
    Click(w.Transfer().Img_Drop_NC_File());
    QCOMPARE(chooser.Count(), 1);
    QCOMPARE(chooser.Choices().first().startFolder, QStringLiteral("/jobs")); // the dropped file's folder
    QCOMPARE(w.Transfer().lbl_NC_File_Name()->text(), line);
    if (taken)
        QCOMPARE(w.CurrentFile().PathText(), chosen);
    else if (!meanwhile.isEmpty())
        QCOMPARE(w.CurrentFile().PathText(), QStringLiteral("/jobs/part.nc")); // the earlier file stays
    QCOMPARE(w.CurrentFile().Valid, taken || !meanwhile.isEmpty());
    w.Link().LinkStatus.LinkState.store(LinkNeverConnected);
}

void TransferWindowTest::failedTransferShowsItsMessageAndTheProgramCarriesOn() {
    SimRig rig(1);
    QVERIFY(rig.Connect());
    TfrmMain& w = rig.windows.Main();
    const QString path = rig.DropFile(QStringLiteral("gone.nc"), QByteArray(5000, 'G'));
    QVERIFY(QFile::remove(path)); // vanished after the drop
    Click(w.Transfer().Img_Send_File_Connect());
    QTRY_VERIFY_WITH_TIMEOUT(rig.windows.message.isVisible(), Patience);
    QCOMPARE(rig.windows.message.lbl_Message->text(), QStringLiteral("Unable to read \"gone.nc\""));
    QCOMPARE(rig.windows.State(), int(LinkPolling));
    QVERIFY(!Shown(w.Transfer().lbl_NC_File_Sent_Time()));
    QVERIFY(!w.Transfer().tmr_File_Sent_Time()->isActive());

    // The link polls on, and the next file goes out.
    const QByteArray bytes = RandomBytes(3000, 3);
    rig.DropFile(QStringLiteral("next.nc"), bytes);
    Click(w.Transfer().Img_Send_File_Connect());
    QTRY_VERIFY_WITH_TIMEOUT(w.Transfer().tmr_File_Sent_Time()->isActive(), Patience);
    QCOMPARE(ReadFile(rig.usb.filePath(QStringLiteral("next.nc"))), bytes);
}

void TransferWindowTest::failureAfterTakenChunksSaysWhatTheDriveHolds_data() {
    QTest::addColumn<int>("writeFailAt");
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<QString>("message");
    // 60 bytes, the longest name the message is made to show whole; chunks of 1422 bytes, 5000 in all.
    const QString name = QStringLiteral("Left_spindle_housing_roughing_pass_with_6mm_end_mill_v12.ngc");
    const QString incomplete = QLatin1Char('\n') + name + QStringLiteral(" on the machine is incomplete: 2 KB of 4 KB");
    QTest::newRow("write failure after two chunks") << 2 << -1 << "Unable to write file to USB" + incomplete;
    QTest::newRow("canceled on the controller after two chunks")
        << -1 << 2 << "File transfer canceled by\nuser on KORVA" + incomplete;
    QTest::newRow("write failure at the first chunk") << 0 << -1 << "Unable to write file to USB";
}

void TransferWindowTest::failureAfterTakenChunksSaysWhatTheDriveHolds() {
    QFETCH(int, writeFailAt);
    QFETCH(int, cancelAt);
    QFETCH(QString, message);
    sim::SimulatorOptions options;
    options.writeFailAtChunk = writeFailAt;
    options.cancelAtChunk = cancelAt;
    SimRig rig(1, options);
    QVERIFY(rig.Connect());
    TfrmMain& w = rig.windows.Main();
    QSignalSpy ends(&w.Controller(), &ConnectionController::TransferEnded);
    rig.DropFile(QStringLiteral("Left_spindle_housing_roughing_pass_with_6mm_end_mill_v12.ngc"),
                 RandomBytes(5000, 9));
    Click(w.Transfer().Img_Send_File_Connect());
    QTRY_VERIFY_WITH_TIMEOUT(rig.windows.message.isVisible(), Patience);
    const QLabel* box = rig.windows.message.lbl_Message;
    QCOMPARE(box->text(), message);
    // All of it shows inside the box, the long name too.
    const QRect needed = QFontMetrics(box->font()).boundingRect(
        QRect(0, 0, box->width(), 1 << 20), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, box->text());
    QVERIFY2(needed.width() <= box->width() && needed.height() <= box->height(),
             qPrintable(QStringLiteral("%1 x %2").arg(needed.width()).arg(needed.height())));
    QCOMPARE(ends.size(), 1);
    QCOMPARE(TransferEndMessage(ends.first().value(0).value<TransferEnd>()), message);
    QCOMPARE(rig.windows.State(), int(LinkPolling));
}

void TransferWindowTest::doubleClickOnSendSendsTheFileOnce() {
    SimRig rig(0);
    QVERIFY(rig.Connect());
    TfrmMain& w = rig.windows.Main();
    QSignalSpy succeeded(&w.Controller(), &ConnectionController::TransferEnded);
    const QByteArray bytes = RandomBytes(4000, 5);
    rig.DropFile(QStringLiteral("small.nc"), bytes);

    // The first press and release send the file.
    Press(w.Transfer().Img_Send_File_Connect());
    Release(w.Transfer().Img_Send_File_Connect());
    QCOMPARE(rig.windows.State(), int(LinkSendingFile));
    // A small file is sent, and the link polls again, well within a double click's time.
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.size(), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(rig.windows.State(), int(LinkPolling), Patience);

    // The second press of the double click, and its release: no second transfer.
    SendMouse(w.Transfer().Img_Send_File_Connect(), QEvent::MouseButtonDblClick, {2, 2});
    Release(w.Transfer().Img_Send_File_Connect());
    QCOMPARE(rig.windows.State(), int(LinkPolling));
    QVERIFY(!w.Transfer().Runner().IsRunning());
    QTest::qWait(500); // a second transfer of the file would have ended by now
    QCOMPARE(rig.simulator.RequestCount(LinkCommand::FileStart), 1);
    QCOMPARE(succeeded.size(), 1);
    QCOMPARE(ReadFile(rig.usb.filePath(QStringLiteral("small.nc"))), bytes);
    QVERIFY(!rig.windows.message.isVisible());
}

namespace {

// The send button's invariant: it reads "Stop Sending" exactly while a transfer has started and its
// end has not been reported; checked at every event of a transfer that reaches the window.
class SendButtonWatch : public QObject {
public:
    explicit SendButtonWatch(TfrmMain& w) : w_(w) {
        ConnectionController& c = w.Controller();
        TransferRunner& runner = w.Transfer().Runner();
        connect(&runner, &TransferRunner::Started, this, [this] {
            ++started;
            Check(QStringLiteral("started"));
        });
        connect(&runner, &TransferRunner::FileLineText, this, [this] { Check(QStringLiteral("line text")); });
        connect(&c, &ConnectionController::TransferRunning, this, [this] { Check(QStringLiteral("tick")); });
        connect(&c, &ConnectionController::StatusPolled, this, [this] { Check(QStringLiteral("poll")); });
        connect(&c, &ConnectionController::TransferEnded, this, [this](const TransferEnd& end) {
            ++ended;
            lastEnd = end;
            Check(QStringLiteral("end"));
        });
    }
    QString Reads() const { return w_.Transfer().Img_Send_File_Connect()->accessibleName(); }
    void Check(const QString& event) {
        const QString expected = started > ended ? QStringLiteral("Stop Sending") : QStringLiteral("Send File");
        if (Reads() != expected && broken.isEmpty())
            broken = event + QStringLiteral(": reads ") + Reads() + QStringLiteral(", expected ") + expected;
    }
    int started = 0;
    int ended = 0;
    TransferEnd lastEnd;
    QString broken; // the first event after which the button read otherwise

private:
    TfrmMain& w_;
};

} // namespace

void TransferWindowTest::sendButtonTurnsBackWithTheOutcomeNotWithTheEnginesEnd() {
    // The engine's last line text reaches the window, and ticks pass, before the engine counts as
    // ended: the button must keep reading Stop Sending until the outcome is shown, and turn back with
    // it, so that the next click sends.
    // Before the rig, which joins the engine at its end: they outlive the engine's last look at them.
    QSemaphore atEnd;
    QSemaphore goOn;
    SimRig rig(0);
    QVERIFY(rig.Connect());
    TfrmMain& w = rig.windows.Main();
    SendButtonWatch watch(w);
    w.Transfer().Runner().SetBeforeEndHook([&] {
        atEnd.release();
        goOn.acquire();
    });
    // A check that fails while the engine waits here must not leave it waiting for ever: the rig's
    // end would wait for it.
    const auto letGo = qScopeGuard([&] { goOn.release(16); });
    rig.DropFile(QStringLiteral("small.nc"), RandomBytes(3000, 11));
    Click(w.Transfer().Img_Send_File_Connect());
    QTRY_COMPARE_WITH_TIMEOUT(atEnd.available(), 1, Patience);
    QTest::qWait(400); // the empty line text is delivered, and a few ticks come and go
    QCOMPARE(watch.Reads(), QStringLiteral("Stop Sending"));
    QCOMPARE(watch.ended, 0);

    w.Transfer().Runner().SetBeforeEndHook({}); // the next transfer ends as usual
    goOn.release();
    QTRY_COMPARE_WITH_TIMEOUT(watch.ended, 1, Patience);
    QCOMPARE(watch.lastEnd.kind, TransferEnd::Kind::Sent);
    QCOMPARE(watch.Reads(), QStringLiteral("Send File"));

    // The next click, right away, sends the file again.
    Click(w.Transfer().Img_Send_File_Connect());
    QCOMPARE(watch.started, 2);
    QTRY_COMPARE_WITH_TIMEOUT(watch.ended, 2, Patience);
    QCOMPARE(rig.simulator.RequestCount(LinkCommand::FileStart), 2);
    QVERIFY2(watch.broken.isEmpty(), qPrintable(watch.broken));
}

void TransferWindowTest::clickOnStopSendingAfterTheEngineEndedBringsTheOutcome() {
    // The file has gone out whole and the engine has ended; the tick that shows it has not come yet.
    // A click on Stop Sending then asks nothing and stops nothing: it brings the outcome at once.
    // Before the rig, which joins the engine at its end: they outlive the engine's last look at them.
    QSemaphore atEnd;
    QSemaphore goOn;
    SimRig rig(1);
    QVERIFY(rig.Connect());
    TfrmMain& w = rig.windows.Main();
    SendButtonWatch watch(w);
    w.Transfer().Runner().SetBeforeEndHook([&] {
        atEnd.release();
        goOn.acquire();
    });
    // A check that fails while the engine waits here must not leave it waiting for ever: the rig's
    // end would wait for it.
    const auto letGo = qScopeGuard([&] { goOn.release(16); });
    const QByteArray bytes = RandomBytes(3000, 12);
    rig.DropFile(QStringLiteral("small.nc"), bytes);
    Click(w.Transfer().Img_Send_File_Connect());
    QTRY_COMPARE_WITH_TIMEOUT(atEnd.available(), 1, Patience);
    w.tmr_Get_KORVA_Info()->stop(); // no tick until the click
    goOn.release();
    QTRY_VERIFY(w.Link().TransferEndWaiting());
    QTRY_VERIFY(!w.Transfer().Runner().IsRunning());
    QCOMPARE(watch.Reads(), QStringLiteral("Stop Sending"));

    QuestionAnswerer answer(w.Transfer(), true);
    Click(w.Transfer().Img_Send_File_Connect());
    QCOMPARE(watch.ended, 1);
    QCOMPARE(watch.lastEnd.kind, TransferEnd::Kind::Sent);
    QCOMPARE(watch.Reads(), QStringLiteral("Send File"));
    QTest::qWait(50);
    QVERIFY(answer.asked.isEmpty());
    QVERIFY(!rig.windows.message.isVisible());
    QVERIFY(w.Transfer().tmr_File_Sent_Time()->isActive());
    QCOMPARE(ReadFile(rig.usb.filePath(QStringLiteral("small.nc"))), bytes);
    QCOMPARE(watch.started, 1);
    QVERIFY2(watch.broken.isEmpty(), qPrintable(watch.broken));
    QVERIFY(rig.f().errors.Texts().isEmpty());
}

void TransferWindowTest::everyClickOnceTheOutcomeShowsStartsTheNextTransfer() {
    // Quick transfers, one after the other: each click comes as soon as the outcome is shown.
    SimRig rig(2);
    QVERIFY(rig.Connect());
    TfrmMain& w = rig.windows.Main();
    SendButtonWatch watch(w);
    rig.DropFile(QStringLiteral("quick.nc"), RandomBytes(900, 13));
    constexpr int Sends = 8;
    for (int i = 1; i <= Sends; ++i) {
        Click(w.Transfer().Img_Send_File_Connect());
        QCOMPARE(watch.started, i);
        QTRY_COMPARE_WITH_TIMEOUT(watch.ended, i, Patience);
        QCOMPARE(watch.lastEnd.kind, TransferEnd::Kind::Sent);
    }
    QCOMPARE(rig.simulator.RequestCount(LinkCommand::FileStart), Sends);
    QVERIFY2(watch.broken.isEmpty(), qPrintable(watch.broken));
}

void TransferWindowTest::disconnectDuringATransferReturnsPromptly() {
    sim::SimulatorOptions options;
    options.ignoreFileStart = true; // the engine waits up to 5 s for the reply
    SimRig rig(2, options);
    QVERIFY(rig.Connect());
    TfrmMain& w = rig.windows.Main();
    rig.DropFile(QStringLiteral("part.nc"), QByteArray(10000, 'G'));
    Click(w.Transfer().Img_Send_File_Connect());
    QTRY_COMPARE(rig.simulator.RequestCount(LinkCommand::FileStart), 1);
    QVERIFY(w.Transfer().Runner().IsRunning());

    QuestionAnswerer answer(w.Transfer(), true);
    QElapsedTimer t;
    t.start();
    Click(w.Img_Button_Disconnect());
    const qint64 took = t.elapsed();
    QVERIFY2(took < 2500, qPrintable(QString::number(took))); // far less than the 5 s wait
    QVERIFY(!w.Transfer().Runner().IsRunning());
    QCOMPARE(rig.windows.State(), int(LinkPolling));
    QCOMPARE(w.Link().LinkStatus.TransferResult.load(), int(TransferNone)); // a stop, not a failure
    QVERIFY(!w.isVisible());
    // The controller was asked to create the file and may hold it, empty: no failure message, but
    // what the drive may hold.
    QTest::qWait(50);
    QVERIFY(rig.windows.message.isVisible());
    QCOMPARE(rig.windows.message.lbl_Message->text(),
             QStringLiteral("part.nc on the machine is incomplete: 0 KB of 9 KB"));
}

void TransferWindowTest::closingTheWindowDuringATransferReturnsPromptly() {
    sim::SimulatorOptions options;
    options.replyDelayMs = 200; // every chunk waits
    SimRig rig(3, options);
    QVERIFY(rig.Connect());
    TfrmMain& w = rig.windows.Main();
    rig.DropFile(QStringLiteral("part.nc"), QByteArray(100000, 'G'));
    Click(w.Transfer().Img_Send_File_Connect());
    QTRY_VERIFY(rig.simulator.RequestCount(LinkCommand::FileData) >= 1);

    QElapsedTimer t;
    t.start();
    rig.windows.f.main.reset(); // the destruction step stops and joins the engine
    const qint64 took = t.elapsed();
    QVERIFY2(took < 2500, qPrintable(QString::number(took)));
}

namespace {

enum class StopRoute { Disconnect, CloseEvent, CloseButton, Quit, SendButton };

} // namespace

Q_DECLARE_METATYPE(StopRoute)

void TransferWindowTest::stoppingATransferAsksFirst_data() {
    QTest::addColumn<StopRoute>("route");
    QTest::addColumn<bool>("stop");
    const struct {
        const char* name;
        StopRoute route;
    } routes[] = {{"Disconnect", StopRoute::Disconnect},
                  {"window closed", StopRoute::CloseEvent},
                  {"close button", StopRoute::CloseButton},
                  {"quit", StopRoute::Quit},
                  {"Stop Sending button", StopRoute::SendButton}};
    for (const auto& route : routes) {
        QTest::addRow("%s, Keep sending", route.name) << route.route << false;
        QTest::addRow("%s, Stop", route.name) << route.route << true;
    }
}

// A 980 KB file stopped part-way. The controller falls silent at 15 % or more, so that the
// acknowledged count stands still while the question is asked and answered.
void TransferWindowTest::stoppingATransferAsksFirst() {
    QFETCH(StopRoute, route);
    QFETCH(bool, stop);
    // A close that ended the program in an earlier row called QCoreApplication::exit outside the
    // application's loop, which would end every later event loop at once, the question's too. One
    // turn of the application's loop clears it.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    sim::SimulatorOptions options;
    options.replyDelayMs = 2;
    SimRig rig(0, options);
    rig.windows.f.Record().ToolsPanelOpen.Set(true); // the main window is wide, the connect window not
    QVERIFY(rig.Connect());
    TfrmMain& w = rig.windows.Main();
    QCOMPARE(w.width(), int(TfrmMain::WideWidth));
    const QByteArray bytes = RandomBytes(980 * 1024, 11);
    rig.DropFile(QStringLiteral("part.nc"), bytes);
    ImageButton* send = w.Transfer().Img_Send_File_Connect();
    QCOMPARE(send->Caption(), QStringLiteral("Send File"));
    Click(send);
    QCOMPARE(send->Caption(), QStringLiteral("Stop Sending"));

    const TransferProgress_Structure& progress = w.Transfer().Shared().TransferProgress;
    QTRY_VERIFY_WITH_TIMEOUT(progress.Percent.load() >= 15, Patience);
    rig.simulator.SetSilent(true);
    // The acknowledged count stands still once the replies on their way have arrived.
    std::int32_t sent = -1;
    for (QElapsedTimer steady; sent != progress.SentBytes.load() || steady.elapsed() < 300;) {
        if (sent != progress.SentBytes.load()) {
            sent = progress.SentBytes.load();
            steady.start();
        }
        QTest::qWait(10);
    }
    const int percent = progress.Percent.load();
    QVERIFY2(percent >= 15 && percent < 100, qPrintable(QString::number(percent)));
    QCOMPARE(rig.windows.State(), int(LinkSendingFile));
    const QPoint mainPlace = w.pos();

    QuestionAnswerer answer(w.Transfer(), stop);
    int exitCode = -1;
    bool dismissed = false;
    switch (route) {
    case StopRoute::Disconnect:
        Click(w.Img_Button_Disconnect());
        break;
    case StopRoute::CloseEvent:
        w.close();
        break;
    case StopRoute::CloseButton:
        Click(w.Chrome().Img_Close_Window);
        break;
    case StopRoute::SendButton:
        Click(send);
        break;
    case StopRoute::Quit: {
        // The application's quit, as the macOS menu and Dock send it, closes the windows first.
        // Refused: the loop is ended here with 2. After Stop the program ends (0) once the
        // message has been dismissed.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QTimer dismiss;
        dismiss.setInterval(20);
        QObject::connect(&dismiss, &QTimer::timeout, [&] {
            if (!answer.asked.isEmpty() && !stop)
                QCoreApplication::exit(2);
            if (!answer.asked.isEmpty() && stop && rig.windows.message.isVisible()) {
                dismissed = true;
                rig.windows.message.Img_Button_OKClick();
            }
        });
        dismiss.start();
        QTimer giveUp; // a local timer: nothing of it is left for the next test
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(3); });
        giveUp.start(Patience);
        exitCode = QCoreApplication::exec();
        break;
    }
    }
    // Asked first, with the name and the progress as they stood.
    QCOMPARE(answer.asked, QStringLiteral("part.nc is being sent (%1 %). Stop sending?").arg(percent));

    const QString usbFile = rig.usb.filePath(QStringLiteral("part.nc"));
    if (!stop) {
        // Nothing changed: the transfer goes on and the file arrives whole.
        QCOMPARE(rig.windows.State(), int(LinkSendingFile));
        QVERIFY(w.Transfer().Runner().IsRunning());
        QVERIFY(w.isVisible());
        QCOMPARE(w.pos(), mainPlace);
        QVERIFY(!rig.f().connectWindow->isVisible());
        QCOMPARE(send->Caption(), QStringLiteral("Stop Sending"));
        if (route == StopRoute::Quit)
            QCOMPARE(exitCode, 2); // the quit was refused
        rig.simulator.SetSilent(false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.windows.State(), int(LinkPolling), Patience);
        QCOMPARE(ReadFile(usbFile), bytes);
        QCOMPARE(send->Caption(), QStringLiteral("Send File"));
        QVERIFY(!rig.windows.message.isVisible());
        QCOMPARE(rig.f().notices.shown, QStringList{QStringLiteral("KORVA|File sent: part.nc")});
        return;
    }

    // Stopped: the engine has ended, the link polls (or has been ended by Disconnect).
    QVERIFY(!w.Transfer().Runner().IsRunning());
    QCOMPARE(rig.windows.State(), int(LinkPolling));
    QCOMPARE(w.Link().LinkStatus.TransferResult.load(), int(TransferNone));
    QCOMPARE(send->Caption(), QStringLiteral("Send File"));
    // The drive holds the file cut short under its real name. The bytes told are those of the chunks
    // the controller acknowledged, the count the question's percentage came from.
    QVERIFY(QFileInfo::exists(usbFile));
    QVERIFY2(sent > 0 && sent % 1422 == 0, qPrintable(QString::number(sent)));
    QCOMPARE(percent, int(std::nearbyint(double(sent) * 100.0 / double(bytes.size()))));
    const QString incomplete =
        QStringLiteral("part.nc on the machine is incomplete: %1 KB of 980 KB").arg(sent / 1024);
    QCOMPARE(rig.f().notices.shown, QStringList{QStringLiteral("KORVA|") + incomplete});
    if (route == StopRoute::Quit) {
        QVERIFY(dismissed);
        QCOMPARE(exitCode, 0); // ended once the message had been read
        return;
    }
    QVERIFY(rig.windows.message.isVisible());
    QCOMPARE(rig.windows.message.lbl_Message->text(), incomplete);
    switch (route) {
    case StopRoute::Disconnect: {
        // The connect window is back, and the message is centred over it.
        QVERIFY(!w.isVisible());
        TfrmConnect& connectWindow = *rig.f().connectWindow;
        QVERIFY(connectWindow.isVisible());
        QCOMPARE(rig.windows.message.geometry().center().x(), connectWindow.geometry().center().x());
        break;
    }
    case StopRoute::CloseEvent:
    case StopRoute::CloseButton: {
        // The program ends once the message has been read; until then the window stays.
        QVERIFY(w.isVisible());
        if (route == StopRoute::CloseButton) {
            // Disconnect instead of OK goes back to the connect window and calls the close off: a
            // later OK on another message does not end the program.
            Click(w.Img_Button_Disconnect());
            QVERIFY(rig.f().connectWindow->isVisible());
        } else {
            // So does a G-code file dropped on the message: it goes to the main window, which stays,
            // and the message is put away unanswered.
            const QString next = WriteFile(rig.files, QStringLiteral("next.nc"), "G0 X1\n");
            Drop(&rig.windows.message, {QUrl::fromLocalFile(next)});
            QCOMPARE(w.CurrentFile().PathText(), next);
            QVERIFY(w.isVisible());
        }
        QVERIFY(!rig.windows.message.isVisible());
        rig.windows.message.ShowMessage(QStringLiteral("Another message"));
        QTimer::singleShot(0, &rig.windows.message, [&] { rig.windows.message.Img_Button_OKClick(); });
        QTimer::singleShot(300, qApp, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 7);
        QVERIFY(!rig.windows.message.isVisible());
        break;
    }
    default:
        // Connected as before: the link polls and the status line is drawn again.
        QVERIFY(w.isVisible());
        QVERIFY(!rig.f().connectWindow->isVisible());
        rig.simulator.SetSilent(false);
        QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Machine Stopped"), Patience);
        QCOMPARE(rig.windows.State(), int(LinkPolling));
        break;
    }
}

void TransferWindowTest::disconnectHidesAnOldMessage() {
    Windows ws([](SettingsRecord& r) { r.ToolsPanelOpen.Set(true); });
    TfrmMain& w = ws.Main();
    w.show();
    Click(w.Transfer().Img_Settings_ICON()); // "Drag and drop the folder to map"
    QVERIFY(ws.message.isVisible());
    Click(w.Img_Button_Disconnect());
    QVERIFY(ws.f.connectWindow->isVisible());
    QVERIFY(!ws.message.isVisible());
    QVERIFY(!w.Transfer().StopQuestion().isVisible()); // nothing was sent: nothing asked
}

QTEST_MAIN(TransferWindowTest)
#include "tst_transfer_window.moc"
