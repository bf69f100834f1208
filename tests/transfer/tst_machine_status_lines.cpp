// What the transfer panel shows of the machine's status: the file line, Send File with the drop
// picture, and the job time, at the moments the status line's caption is drawn.
#include "link/LinkPacket.h"
#include "look/Colours.h"
#include "transfer/CurrentFile.h"
#include "transfer/FileLineHeight.h"
#include "transfer/MachineStatusLines.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace korva;

namespace {

constexpr std::uint8_t Stopped = 0;
constexpr std::uint8_t Machining = 2;

// Keeps what the panel would show, and counts the machine-state draws (one file line each).
class RecordingMachineStatusView : public MachineStatusView {
public:
    void ShowFileLine(const QString& text, std::uint32_t rgb, int heightPixels) override {
        fileLine = text;
        fileLineColour = rgb;
        fileLineHeight = heightPixels;
        ++draws;
    }
    void SetSendAndDropVisible(bool visible) override { sendAndDropVisible = visible; }
    void SetJobTimeText(const QString& text) override {
        jobTime = text;
        ++jobTimeWrites;
    }

    QString fileLine = QStringLiteral("Trying to connect to 127.0.0.1");
    std::uint32_t fileLineColour = 0;
    int fileLineHeight = 0;
    bool sendAndDropVisible = false;
    QString jobTime;
    int draws = 0;
    int jobTimeWrites = 0;
};

// The lines as connecting leaves them: the next refresh draws.
struct Fixture {
    explicit Fixture(double dpi = 96.0) : lines(view, chosen, dpi) { lines.RedrawNext(); }
    void Choose(const QString& name) {
        chosen.Valid = true;
        chosen.Name = name;
    }
    int Refresh() {
        const int before = view.draws;
        lines.Refresh(status);
        return view.draws - before;
    }
    RecordingMachineStatusView view;
    NC_File_To_Send_Structure chosen;
    MachineStatusLines lines;
    DecodedStatus status;
};

} // namespace

class MachineStatusLinesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void machiningHidesSendAndShowsTheControllersFile();
    void stoppedShowsTheChosenFileOrAnEmptyRedLine_data();
    void stoppedShowsTheChosenFileOrAnEmptyRedLine();
    void drawnWhenTheStatusLineCaptionIs_data();
    void drawnWhenTheStatusLineCaptionIs();
    void toolFetchHidesSendUntilTheDrawAfterItsEnd();
    void jobTimeIsDrawnOnlyWhenItDiffersFromTheLastDrawn();
    void fileLineHeightScalesWithDensity_data();
    void fileLineHeightScalesWithDensity();
};

void MachineStatusLinesTest::machiningHidesSendAndShowsTheControllersFile() {
    Fixture f;
    f.Choose(QStringLiteral("local.nc"));
    QCOMPARE(f.Refresh(), 1);
    QVERIFY(f.view.sendAndDropVisible);
    QCOMPARE(f.view.fileLine, QStringLiteral("local.nc"));

    f.status.MachineState = Machining;
    f.status.ControllerFileName = "Fr\xc3\xa4sen.tap";
    QCOMPARE(f.Refresh(), 1);
    QVERIFY(!f.view.sendAndDropVisible);
    QCOMPARE(f.view.fileLine, QStringLiteral("Fr\u00e4sen.tap"));
    QCOMPARE(f.view.fileLineColour, colour::Accent);
    QCOMPARE(f.view.fileLineHeight, 20);
    QCOMPARE(f.chosen.Name, QStringLiteral("local.nc"));

    f.status.MachineState = Stopped;
    QCOMPARE(f.Refresh(), 1);
    QVERIFY(f.view.sendAndDropVisible);
    QCOMPARE(f.view.fileLine, QStringLiteral("local.nc"));
}

void MachineStatusLinesTest::stoppedShowsTheChosenFileOrAnEmptyRedLine_data() {
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::uint32_t>("colour");
    QTest::newRow("a chosen file") << true << "Part1.Tap" << "Part1.Tap" << colour::Accent;
    // A refusal notice does not linger; the chosen file, the intake's, is left as it is.
    QTest::newRow("a refused drop") << false << "Not a gcode file" << "" << colour::Red;
    QTest::newRow("nothing chosen") << false << "" << "" << colour::Red;
    QTest::newRow("other states count as stopped") << true << "x.nc" << "x.nc" << colour::Accent;
}

void MachineStatusLinesTest::stoppedShowsTheChosenFileOrAnEmptyRedLine() {
    QFETCH(bool, valid);
    QFETCH(QString, name);
    QFETCH(QString, line);
    QFETCH(std::uint32_t, colour);
    Fixture f;
    f.chosen.Valid = valid;
    f.chosen.Name = name;
    if (QTest::currentDataTag() == QLatin1String("other states count as stopped"))
        f.status.MachineState = 7;
    QCOMPARE(f.Refresh(), 1);
    QCOMPARE(f.view.fileLine, line);
    QCOMPARE(f.view.fileLineColour, colour);
    QVERIFY(f.view.sendAndDropVisible);
    QCOMPARE(f.chosen.Name, name);
    // Drawn again after a transfer: still so.
    f.lines.RedrawNext();
    QCOMPARE(f.Refresh(), 1);
    QCOMPARE(f.view.fileLine, line);
}

void MachineStatusLinesTest::drawnWhenTheStatusLineCaptionIs_data() {
    // A series of refreshes, one character each: s stopped, m machining, a a known alarm (9) while
    // stopped, A the same while machining, u an unknown alarm (13), t a tool-change request while
    // stopped, r a redraw request (a transfer's or a fetch's end, connecting) before a stopped
    // refresh. draws: the machine-state draws each made.
    QTest::addColumn<QString>("refreshes");
    QTest::addColumn<QString>("draws");
    QTest::newRow("only what changes") << "sssmmms" << "1001001";
    QTest::newRow("a redraw request draws once") << "srss" << "1100";
    QTest::newRow("nothing while an alarm is up, once after") << "saaass" << "100010";
    QTest::newRow("a state change under an alarm waits for it") << "sAAms" << "10011";
    QTest::newRow("unknown alarms alike") << "suuss" << "10010";
    QTest::newRow("after a tool change clears") << "sttss" << "10001";
    // Under a known alarm the request's end is not seen: it is, after the alarm, one draw later.
    QTest::newRow("a tool change that clears under a known alarm") << "sttaass" << "1000011";
}

void MachineStatusLinesTest::drawnWhenTheStatusLineCaptionIs() {
    QFETCH(QString, refreshes);
    QFETCH(QString, draws);
    Fixture f;
    QString made;
    for (const QChar step : refreshes) {
        f.status.AlarmCode = LinkPacket::NoAlarm;
        f.status.ToolChangeRequest = false;
        f.status.MachineState = Stopped;
        switch (step.toLatin1()) {
        case 'm':
            f.status.MachineState = Machining;
            break;
        case 'a':
            f.status.AlarmCode = 9;
            break;
        case 'A':
            f.status.AlarmCode = 9;
            f.status.MachineState = Machining;
            break;
        case 'u':
            f.status.AlarmCode = 13;
            break;
        case 't':
            f.status.ToolChangeRequest = true;
            break;
        case 'r':
            f.lines.RedrawNext();
            break;
        default:
            break;
        }
        made += QString::number(f.Refresh());
    }
    QCOMPARE(made, draws);
}

void MachineStatusLinesTest::toolFetchHidesSendUntilTheDrawAfterItsEnd() {
    Fixture f;
    f.Refresh();
    QVERIFY(f.view.sendAndDropVisible);
    f.lines.ShowToolFetchStart();
    QVERIFY(!f.view.sendAndDropVisible);
    QCOMPARE(f.Refresh(), 0); // the polls of the fetch's last tick change nothing
    QVERIFY(!f.view.sendAndDropVisible);
    f.lines.RedrawNext(); // the fetch has ended
    QCOMPARE(f.Refresh(), 1);
    QVERIFY(f.view.sendAndDropVisible);
}

void MachineStatusLinesTest::jobTimeIsDrawnOnlyWhenItDiffersFromTheLastDrawn() {
    Fixture f;
    // First connection of the run: 0 equals the start value, the line keeps what it shows.
    f.Refresh();
    QCOMPARE(f.view.jobTimeWrites, 0);

    f.status.JobTimeSeconds = 59;
    f.Refresh();
    QCOMPARE(f.view.jobTime, QStringLiteral("Job Time: 0:0:59"));
    QCOMPARE(f.view.jobTimeWrites, 1);

    // A reconnection draws the machine state again but not the job time: the same time is not
    // written again, also under an alarm; a new one is, also under an alarm.
    f.lines.RedrawNext();
    f.Refresh();
    f.status.AlarmCode = 9;
    f.Refresh();
    QCOMPARE(f.view.jobTimeWrites, 1);
    f.status.JobTimeSeconds = 3909;
    f.Refresh();
    QCOMPARE(f.view.jobTime, QStringLiteral("Job Time: 1:5:9"));
    QCOMPARE(f.view.jobTimeWrites, 2);
}

void MachineStatusLinesTest::fileLineHeightScalesWithDensity_data() {
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("expected");
    QTest::newRow("96") << 96.0 << 20;
    QTest::newRow("72") << 72.0 << 15;
    QTest::newRow("144") << 144.0 << 30;
    QTest::newRow("192") << 192.0 << 40;
    QTest::newRow("110 rounds up") << 110.0 << 23;        // 22.92
    QTest::newRow("36 is a tie, to even 8") << 36.0 << 8; // 7.5
    QTest::newRow("12 is a tie, to even 2") << 12.0 << 2; // 2.5
    QTest::newRow("zero counts as 96") << 0.0 << 20;
    QTest::newRow("negative counts as 96") << -96.0 << 20;
    QTest::newRow("nan counts as 96") << std::nan("") << 20;
    QTest::newRow("infinity counts as 96") << std::numeric_limits<double>::infinity() << 20;
}

void MachineStatusLinesTest::fileLineHeightScalesWithDensity() {
    QFETCH(double, dpi);
    QFETCH(int, expected);
    QCOMPARE(FileLineHeightPixels(dpi), expected);
    // The file line is drawn at that height on a screen of that density.
    Fixture f(dpi);
    f.Refresh();
    QCOMPARE(f.view.fileLineHeight, expected);
}


QTEST_GUILESS_MAIN(MachineStatusLinesTest)
#include "tst_machine_status_lines.moc"
