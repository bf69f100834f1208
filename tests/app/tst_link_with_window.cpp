// The main window against the controller simulator, with its own timers ticking: connecting, the
// identity of both generations, the status line's looks, the job counter reset, a silent
// controller, a tool fetch, Disconnect, and the texts under a German locale.

#include "app/controls/ImageButton.h"
#include "app/controls/ImageView.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/controls/ProgressRing.h"
#include "app/controls/StatusLineLabel.h"
#include "link/ConnectionController.h"
#include "link/LinkStatus.h"
#include "sim/ControllerSimulator.h"
#include "support/FakeClock.h"
#include "support/LoopbackAddresses.h"
#include "support/MainWindowFixture.h"
#include "support/WidgetEvents.h"
#include "tools/ui/ToolsPanel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <string>

using namespace korva;
using namespace korva::test;

namespace {

constexpr int Patience = 30000; // ms; generous for a loaded machine

// A simulated controller on address `index` of the test's block and the two windows, connected
// through the connect window's Connect button.
struct Rig {
    explicit Rig(int index, sim::SimulatorOptions options = {},
                 const std::function<void(SettingsRecord&)>& prepare = {})
        : windows(prepare), simulator([&] {
              options.address = loopback::LinkWithWindow.At(index);
              return options;
          }()),
          index_(index) {}

    bool Start() {
        QString error;
        if (!simulator.Start(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return true;
    }

    // Types the address into the connect window and presses Connect.
    void Connect() {
        TfrmConnect& c = *windows.connectWindow;
        c.show();
        const std::array<std::uint8_t, 4> octets = loopback::LinkWithWindow.OctetsAt(index_);
        for (int i = 0; i < 4; ++i)
            c.OctetBoxes()[size_t(i)]->setText(QString::number(octets[size_t(i)]));
        Click(c.Img_Button_Connect);
    }

    TfrmMain& Main() { return *windows.main; }
    int State() { return Main().Link().LinkStatus.LinkState.load(); }

    MainWindowFixture windows;
    sim::ControllerSimulator simulator;

private:
    int index_;
};

// The status line's text, its size in pixels (points x 96 / 72), colour and blinking.
void VerifyStatusLine(TfrmMain& w, const QString& text, int pixels, QRgb colour, bool blinking) {
    QCOMPARE(w.Status().lbl_Machine_Status()->text(), text);
    QCOMPARE(w.Status().lbl_Machine_Status()->font().pixelSize(), pixels);
    QCOMPARE(TextColour(w.Status().lbl_Machine_Status()), colour);
    QCOMPARE(w.Status().tmr_Messgae_Blink()->isActive(), blinking);
    if (!blinking)
        QVERIFY(Shown(w.Status().lbl_Machine_Status()));
}

// The identity block shows every line whole: its text, fitted to the part of its box inside the
// window, ends above the window's bottom edge.
void VerifyIdentityWhole(TfrmMain& w) {
    OptimalFillLabel* label = w.Status().lbl_KORVA_Info();
    const QRect needed =
        QFontMetrics(label->font())
            .boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, label->text());
    const int textBottom = label->y() + (label->height() - needed.height()) / 2 + needed.height();
    QVERIFY2(textBottom <= w.height(),
             qPrintable(QStringLiteral("text ends at %1, window at %2").arg(textBottom).arg(w.height())));
    QVERIFY(needed.width() <= label->width());
    // As large as fits: the box is 49 high and reaches 6 past the bottom, its middle 37 are inside.
    QCOMPARE(label->font().pixelSize(), OptimalFillPixelSize(label->font(), label->text(), QSize(209, 37)));
}

// Switches the program's and the C library's locale to German for one test.
class GermanLocale {
public:
    GermanLocale() : previous_(QLocale()) {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        if (const char* old = std::setlocale(LC_ALL, nullptr))
            oldC_ = old;
        // The C locale may not be installed; Qt's default locale is German in any case.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            std::setlocale(LC_ALL, "de_DE");
    }
    ~GermanLocale() {
        QLocale::setDefault(previous_);
        std::setlocale(LC_ALL, oldC_.c_str());
    }

private:
    QLocale previous_;
    std::string oldC_ = "C";
};

} // namespace

class LinkWithWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectShowsTheIdentityAndTheStoppedMachine_data();
    void connectShowsTheIdentityAndTheStoppedMachine();
    void identityArrivingBeforeTheFirstShowStaysWhole();
    void runningJobShowsMachiningAndTheRing();
    void alarmAndToolChangeLooks();
    void resetClickSetsTheJobCountToZero();
    void silentControllerBringsBackTheConnectingView();
    void toolFetchShowsProgressAndTheFirstTenTools();
    void disconnectReturnsToTheConnectWindow();
    void germanLocaleKeepsThePointAndTheColons();
    void noAnswerHintAfterThirtySecondsGoesAtTheFirstReply();
};

void LinkWithWindowTest::connectShowsTheIdentityAndTheStoppedMachine_data() {
    QTest::addColumn<int>("address"); // index in the test's block of loopback addresses
    QTest::addColumn<int>("serial");
    QTest::addColumn<float>("coreVersion");
    QTest::addColumn<QByteArray>("software");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<int>("toolCount");
    QTest::addColumn<int>("thumbHeight");
    QTest::newRow("K7") << 0 << 4000 << 2.5f << QByteArray("Mill")
                        << "Serial No: K7-4000\nMill\nCore Version: 2.50" << 32 << 100;
    QTest::newRow("K8") << 1 << 7000 << 3.1f << QByteArray("Mill 5-Axis")
                        << "Serial No: K8-7000\nMill 5-Axis\nCore Version: 3.10" << 100 << 30;
}

void LinkWithWindowTest::connectShowsTheIdentityAndTheStoppedMachine() {
    QFETCH(int, address);
    QFETCH(int, serial);
    QFETCH(float, coreVersion);
    QFETCH(QByteArray, software);
    QFETCH(QString, identity);
    QFETCH(int, toolCount);
    QFETCH(int, thumbHeight);
    sim::SimulatorOptions options;
    options.serialNumber = serial;
    options.coreVersion = coreVersion;
    options.softwareName = software;
    Rig rig(address, options, [](SettingsRecord& r) { r.MachineName.Assign(QStringLiteral("Shop Mill")); });
    QVERIFY(rig.Start());
    rig.simulator.SetJobCount(42);
    rig.Connect();
    TfrmMain& w = rig.Main();
    QVERIFY(w.isVisible());
    QVERIFY(!rig.windows.connectWindow->isVisible());
    QVERIFY(rig.windows.settings.OnDisk().AutoConnect.IsSet());

    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Machine Stopped"), Patience);
    VerifyStatusLine(w, QStringLiteral("Machine Stopped"), 16, 0xFFDBC2C2, false);
    QCOMPARE(w.Status().lbl_KORVA_Info()->text(), identity);
    VerifyIdentityWhole(w);
    QCOMPARE(w.Status().lbl_Machine_Name()->text(), QStringLiteral("Shop Mill"));
    for (QWidget* control : ConnectedViewControls(w))
        QVERIFY2(Shown(control), qPrintable(control->objectName()));
    QVERIFY(w.tmr_Connection_Timeout()->isActive());
    QCOMPARE(w.Tools().ListToolCount, toolCount);
    QCOMPARE(w.Tools().Img_Tools_Scrollbar()->height(), thumbHeight);
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Jobs()->text(), QStringLiteral("Jobs: 42"), Patience);
    // No file chosen: the stopped machine's file line is empty and one line high.
    QCOMPARE(w.Transfer().lbl_NC_File_Name()->text(), QString());
    QCOMPARE(w.Transfer().lbl_NC_File_Name()->height(), 20);
    QCOMPARE(TextColour(w.Transfer().lbl_NC_File_Name()), QRgb(0xFFF43D42));
    QVERIFY(w.acceptDrops());
    // The job time line stays empty while the controller's job time is 0.
    QCOMPARE(w.Transfer().lbl_NC_File_Sent_Time()->text(), QString());
    QCOMPARE(w.Status().Ring().ShownPicture(), 0);
    QCOMPARE(w.Status().lbl_Progress_Bar_Percentage()->text(), QStringLiteral("0%"));
    QVERIFY(rig.windows.errors.Texts().isEmpty());
}

// Connected at start-up (AutoConnect): the identity arrives while the main window has never been
// shown, as during the splash. Its first show must not refit the text to the whole box.
void LinkWithWindowTest::identityArrivingBeforeTheFirstShowStaysWhole() {
    sim::SimulatorOptions options;
    options.serialNumber = 7000;
    options.coreVersion = 3.1f;
    options.softwareName = "Mill 5-Axis";
    Rig rig(0, options, [](SettingsRecord& r) {
        r.AutoConnect.Set(true);
        r.ControllerIp = loopback::LinkWithWindow.OctetsAt(0);
    });
    QVERIFY(rig.Start());
    TfrmMain& w = rig.Main();
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_KORVA_Info()->text(),
                              QStringLiteral("Serial No: K8-7000\nMill 5-Axis\nCore Version: 3.10"),
                              Patience);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.testAttribute(Qt::WA_WState_ExplicitShowHide)); // never shown so far
    VerifyIdentityWhole(w);
    const int fitted = w.Status().lbl_KORVA_Info()->font().pixelSize();

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE_WITH_TIMEOUT(rig.State(), int(LinkPolling), Patience);
    VerifyIdentityWhole(w);
    QCOMPARE(w.Status().lbl_KORVA_Info()->font().pixelSize(), fitted);
    QVERIFY(rig.windows.errors.Texts().isEmpty());
}

void LinkWithWindowTest::runningJobShowsMachiningAndTheRing() {
    Rig rig(2);
    QVERIFY(rig.Start());
    rig.Connect();
    TfrmMain& w = rig.Main();
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Machine Stopped"), Patience);

    rig.simulator.SetControllerFileName("bracket_left_v2.nc");
    rig.simulator.SetJobProgress(65);
    rig.simulator.SetJobTimeSeconds(3909);
    rig.simulator.SetMachineState(2);
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Machining"), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().Ring().ShownPicture(), 65, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(w.Transfer().lbl_NC_File_Sent_Time()->text(), QStringLiteral("Job Time: 1:5:9"), Patience);
    VerifyStatusLine(w, QStringLiteral("Machining"), 24, 0xFF64E168, false);
    QCOMPARE(w.Status().lbl_Progress_Bar_Percentage()->text(), QStringLiteral("65%"));
    QVERIFY(!Shown(w.Transfer().Img_Drop_NC_File()));
    QVERIFY(!Shown(w.Transfer().Img_Send_File_Connect()));
    QVERIFY(!w.acceptDrops());
    QCOMPARE(w.Transfer().lbl_NC_File_Name()->text(), QStringLiteral("bracket_left_v2.nc"));
    QCOMPARE(TextColour(w.Transfer().lbl_NC_File_Name()), QRgb(0xFF65E2FC));
    QCOMPARE(w.Transfer().lbl_NC_File_Name()->height(), 20);

    rig.simulator.SetMachineState(0);
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Machine Stopped"), Patience);
    QVERIFY(Shown(w.Transfer().Img_Drop_NC_File()));
    QVERIFY(Shown(w.Transfer().Img_Send_File_Connect()));
    QVERIFY(w.acceptDrops());
    QCOMPARE(w.Transfer().lbl_NC_File_Name()->text(), QString());
}

void LinkWithWindowTest::alarmAndToolChangeLooks() {
    Rig rig(3);
    QVERIFY(rig.Start());
    rig.Connect();
    TfrmMain& w = rig.Main();
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Machine Stopped"), Patience);

    rig.simulator.SetAlarm(7);
    rig.simulator.SetToolChangeRequest(true); // not shown while a known alarm lasts
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("X HARD LIMIT\nALARM"), Patience);
    VerifyStatusLine(w, QStringLiteral("X HARD LIMIT\nALARM"), 15, 0xFFF43D42, true);
    const bool before = Shown(w.Status().lbl_Machine_Status());
    QTRY_COMPARE_WITH_TIMEOUT(Shown(w.Status().lbl_Machine_Status()), !before, 5000);
    QTest::qWait(600);
    QCOMPARE(w.Status().lbl_Machine_Status()->text(), QStringLiteral("X HARD LIMIT\nALARM"));

    // The alarm clears: the machine state is drawn, then the pending tool change.
    rig.simulator.SetAlarm(255);
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Change Tool"), Patience);
    VerifyStatusLine(w, QStringLiteral("Change Tool"), 21, 0xFFF43D42, true);

    rig.simulator.SetToolChangeRequest(false);
    QTRY_VERIFY_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text() == QStringLiteral("Machine Stopped") &&
                                 Shown(w.Status().lbl_Machine_Status()),
                             Patience);
    VerifyStatusLine(w, QStringLiteral("Machine Stopped"), 16, 0xFFDBC2C2, false);
}

void LinkWithWindowTest::resetClickSetsTheJobCountToZero() {
    Rig rig(4);
    QVERIFY(rig.Start());
    rig.simulator.SetJobCount(12);
    rig.Connect();
    TfrmMain& w = rig.Main();
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Jobs()->text(), QStringLiteral("Jobs: 12"), Patience);
    Click(w.Status().Img_Button_Parts_Reset());
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Jobs()->text(), QStringLiteral("Jobs: 0"), Patience);
    QCOMPARE(rig.simulator.JobCount(), 0);
    QVERIFY(rig.simulator.RequestCount(LinkCommand::ResetJobCount) >= 1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.State(), int(LinkPolling), Patience);
}

void LinkWithWindowTest::silentControllerBringsBackTheConnectingView() {
    Rig rig(5, {}, [](SettingsRecord& r) { r.ToolsPanelOpen.Set(true); });
    QVERIFY(rig.Start());
    rig.Connect();
    TfrmMain& w = rig.Main();
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Machine Stopped"), Patience);
    QCOMPARE(w.width(), 536);

    rig.simulator.SetSilent(true);
    QTest::qWait(500); // replies already on their way arrive
    // The watchdog runs out: its next tick brings back the connecting view.
    w.Link().LinkStatus.ConnectionWatchdog.store(0);
    w.tmr_Connection_TimeoutTimer();
    QCOMPARE(rig.State(), int(LinkConnecting));
    QCOMPARE(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Connecting..."));
    QCOMPARE(w.Transfer().lbl_NC_File_Name()->text(), QStringLiteral("Trying to connect to\nIP: ") +
                                             QString::fromStdString(loopback::LinkWithWindow.At(5)));
    QVERIFY(w.Status().tmr_Messgae_Blink()->isActive());
    QVERIFY(!w.tmr_Connection_Timeout()->isActive());
    QCOMPARE(w.width(), 268);
    for (QWidget* control : HiddenWhileConnecting(w))
        QVERIFY2(!Shown(control), qPrintable(control->objectName()));
    QTest::qWait(400);
    QCOMPARE(rig.State(), int(LinkConnecting)); // still nobody answers

    rig.simulator.SetSilent(false);
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Machine Stopped"), Patience);
    QCOMPARE(w.width(), 536);
    QVERIFY(!w.Status().tmr_Messgae_Blink()->isActive());
    QVERIFY(Shown(w.Status().lbl_Jobs()));
}

void LinkWithWindowTest::toolFetchShowsProgressAndTheFirstTenTools() {
    sim::SimulatorOptions options;
    for (int n = 1; n <= sim::MaxToolNumber; ++n)
        options.toolNames[size_t(n)] = "End Mill " + QByteArray::number(n) + "mm";
    options.replyDelayMs = 5; // a fetch that lasts long enough for the ring to count it
    Rig rig(6, options, [](SettingsRecord& r) { r.ToolsPanelOpen.Set(true); });
    QVERIFY(rig.Start());
    rig.simulator.SetJobProgress(40);
    rig.Connect();
    TfrmMain& w = rig.Main();
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Machine Stopped"), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().Ring().ShownPicture(), 40, Patience);
    w.Tools().PositionToolList(300);
    QVERIFY(w.Tools().FirstShownTool() > 1);

    QStringList percentages;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        const QString text = w.Status().lbl_Progress_Bar_Percentage()->text();
        if (percentages.isEmpty() || percentages.last() != text)
            percentages << text;
    });
    sampler.start(1);

    Click(w.Tools().Img_Get_Tools_Data());
    QCOMPARE(rig.State(), int(LinkFetchingTools));
    VerifyStatusLine(w, QStringLiteral("Getting Tools\nData"), 16, 0xFF64E168, false);
    QVERIFY(!Shown(w.Transfer().Img_Send_File_Connect()));
    QVERIFY(!Shown(w.Transfer().Img_Drop_NC_File()));
    QVERIFY(!w.acceptDrops());
    QCOMPARE(w.tmr_Get_KORVA_Info()->interval(), 10);
    QTRY_COMPARE_WITH_TIMEOUT(w.Tools().lbl_Tool_Name_Row()[0]->text(), QStringLiteral("End Mill 1mm"), 120000);
    sampler.stop();
    QTRY_COMPARE_WITH_TIMEOUT(rig.State(), int(LinkPolling), Patience);
    QCOMPARE(w.Tools().Img_Tools_Scrollbar()->y(), 34);
    for (int row = 0; row < 10; ++row) {
        QCOMPARE(w.Tools().lbl_Tool_No_Row()[size_t(row)]->text(), QString::number(row + 1));
        QCOMPARE(w.Tools().lbl_Tool_Name_Row()[size_t(row)]->text(),
                 QStringLiteral("End Mill %1mm").arg(row + 1));
    }
    // The ring counted the tools asked for: rising percentages between the job's 40%.
    int fetchShown = 0;
    int previous = 0;
    for (const QString& text : percentages) {
        const int value = text.chopped(1).toInt();
        if (text == QStringLiteral("40%") && fetchShown == 0)
            continue;
        if (text == QStringLiteral("40%"))
            break; // the job progress is back
        QVERIFY2(value >= previous, qPrintable(percentages.join(QLatin1Char(' '))));
        previous = value;
        ++fetchShown;
    }
    QVERIFY2(fetchShown > 0, qPrintable(percentages.join(QLatin1Char(' '))));
    QVERIFY(previous <= 100);

    // Polling resumes and redraws the status line, the pictures, the drop switch and the ring.
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Machine Stopped"), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Progress_Bar_Percentage()->text(), QStringLiteral("40%"), Patience);
    QVERIFY(Shown(w.Transfer().Img_Send_File_Connect()));
    QVERIFY(w.acceptDrops());
    QTRY_COMPARE_WITH_TIMEOUT(w.tmr_Get_KORVA_Info()->interval(), 200, Patience);
}

void LinkWithWindowTest::disconnectReturnsToTheConnectWindow() {
    Rig rig(7);
    QVERIFY(rig.Start());
    rig.Connect();
    TfrmMain& w = rig.Main();
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Machine Stopped"), Patience);
    w.move(210, 220);
    Click(w.Img_Button_Disconnect());
    QVERIFY(rig.windows.errors.Texts().isEmpty());
    QVERIFY(!w.isVisible());
    QVERIFY(rig.windows.connectWindow->isVisible());
    QCOMPARE(rig.windows.connectWindow->pos(), QPoint(210, 220));
    QVERIFY(!rig.windows.Record().AutoConnect.IsSet());
    const SettingsRecord disk = rig.windows.settings.OnDisk();
    QVERIFY(!disk.AutoConnect.IsSet());
    QCOMPARE(QPoint(disk.WindowLeft, disk.WindowTop), QPoint(210, 220));
    QVERIFY(!w.Link().ReceiverRunning.load());
    QVERIFY(!w.tmr_Get_KORVA_Info()->isActive());

    // Nothing more is asked of the controller.
    const int polls = rig.simulator.RequestCount(LinkCommand::Status);
    QTest::qWait(600);
    QCOMPARE(rig.simulator.RequestCount(LinkCommand::Status), polls);

    // Connect again: the main window comes back where the connect window was.
    rig.windows.connectWindow->move(230, 240);
    rig.Connect();
    QVERIFY(w.isVisible());
    QCOMPARE(w.pos(), QPoint(230, 240));
    QTRY_COMPARE_WITH_TIMEOUT(rig.State(), int(LinkPolling), Patience);
}

void LinkWithWindowTest::germanLocaleKeepsThePointAndTheColons() {
    GermanLocale german;
    sim::SimulatorOptions options;
    options.serialNumber = 7000;
    options.coreVersion = 3.1f;
    options.softwareName = "Mill 5-Axis";
    Rig rig(8, options);
    QVERIFY(rig.Start());
    rig.simulator.SetJobTimeSeconds(3909);
    rig.simulator.SetJobCount(1234);
    rig.Connect();
    TfrmMain& w = rig.Main();
    QTRY_COMPARE_WITH_TIMEOUT(w.Transfer().lbl_NC_File_Sent_Time()->text(), QStringLiteral("Job Time: 1:5:9"), Patience);
    QCOMPARE(w.Status().lbl_KORVA_Info()->text(), QStringLiteral("Serial No: K8-7000\nMill 5-Axis\nCore Version: 3.10"));
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Jobs()->text(), QStringLiteral("Jobs: 1234"), Patience);
}

// Connecting to a controller that is not there yet: after 30 s on the monotonic clock (a fake one, moved
// by the test) the connecting view adds its hint under the connecting lines; the controller's first
// reply takes it away again.
void LinkWithWindowTest::noAnswerHintAfterThirtySecondsGoesAtTheFirstReply() {
    Rig rig(4); // the simulator starts only later
    FakeClock clock;
    TfrmMain& w = rig.Main();
    w.Controller().SetClock(clock);
    rig.Connect();
    QTRY_COMPARE(rig.State(), int(LinkConnecting));
    QLabel* hint = w.Status().lbl_No_Answer_Hint();
    QTest::qWait(3 * UiTickPollingMs); // a few connecting ticks
    QVERIFY(!Shown(hint));
    clock.Advance(NoAnswerHintMs - 1);
    QTest::qWait(3 * UiTickPollingMs);
    QVERIFY(!Shown(hint));
    clock.Advance(1);
    QTRY_VERIFY(Shown(hint));
    QCOMPARE(hint->text(), QStringLiteral("No answer yet: check the address and that the machine is on"));
    // Under the connecting lines, inside the window, clear of both.
    const QWidget* fileLine = w.Transfer().lbl_NC_File_Name();
    QVERIFY(hint->geometry().top() >= fileLine->geometry().bottom());
    QVERIFY(hint->geometry().top() >= w.Status().lbl_Machine_Status()->geometry().bottom());
    QVERIFY(w.rect().contains(hint->geometry()));
    QVERIFY(hint->isVisible()); // over the window's pictures, not behind them

    QVERIFY(rig.Start());
    QTRY_VERIFY_WITH_TIMEOUT(!Shown(hint), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(rig.State(), int(LinkPolling), Patience);
    QVERIFY(!Shown(hint));
}

QTEST_MAIN(LinkWithWindowTest)
#include "tst_link_with_window.moc"
