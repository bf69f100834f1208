// The korva-sim command line.

#include "sim/SimulatorCommandLine.h"

#include <QDir>
#include <QTest>

using namespace korva;
using namespace korva::sim;

namespace {

// Puts the program name in front so each list below reads as a full command line, whose first
// element is the program itself; the options under test then start at the second element.
SimulatorCommandLine Parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("korva-sim"));
    return ParseSimulatorCommandLine(arguments);
}

} // namespace

// Qt Test runs each private slot as one test; a slot ending in _data fills a table of rows, and
// the slot of the same name then runs once per row.
class TestSimCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutOptionsAnswersOnLocalhostWithATemporaryUsbFolder();
    void everyOptionReachesTheSimulator();
    void helpIsOffered();
    void badCommandLinesAreRefusedWithAReason_data();
    void badCommandLinesAreRefusedWithAReason();
};

void TestSimCommandLine::withoutOptionsAnswersOnLocalhostWithATemporaryUsbFolder() {
    const SimulatorCommandLine c = Parse({});
    QCOMPARE(c.outcome, SimulatorCommandLine::Outcome::Run);
    QCOMPARE(c.options.address, std::string("127.0.0.1"));
    QCOMPARE(c.options.port, 65535);
    QCOMPARE(c.options.usbFolder, QDir::temp().filePath(QStringLiteral("korva-sim-usb")));
    // Only a lower bound is checked, so the default serial number need not be the same from run to
    // run as long as it stays above 5000.
    QVERIFY(c.options.serialNumber > 5000);
    QCOMPARE(c.options.runJob, false);
    QCOMPARE(c.options.requestLoss, 0.0);
    QCOMPARE(c.options.silenceAfterRequests, -1);
    QCOMPARE(c.options.stopAfterSeconds, 0.0);
}

void TestSimCommandLine::everyOptionReachesTheSimulator() {
    const SimulatorCommandLine c = Parse({"--address",
                                          "127.0.0.9",
                                          "--port",
                                          "40000",
                                          "--usb",
                                          "/tmp/drive",
                                          "--serial",
                                          "1234",
                                          "--core-version",
                                          "2.75",
                                          "--software",
                                          "Lathe",
                                          "--job",
                                          "--job-seconds",
                                          "7",
                                          "--alarm",
                                          "12",
                                          "--alarm-after",
                                          "12.5",
                                          "--tool-change",
                                          "--loss-requests",
                                          "0.25",
                                          "--loss-replies",
                                          "0.5",
                                          "--duplicate-replies",
                                          "--silence-after",
                                          "10",
                                          "--write-fail-at",
                                          "3",
                                          "--cancel-at",
                                          "4",
                                          "--delay",
                                          "150",
                                          "--late-tool-replies",
                                          "3",
                                          "--seed",
                                          "77",
                                          "--seconds",
                                          "2.5"});
    QCOMPARE(c.outcome, SimulatorCommandLine::Outcome::Run);
    const SimulatorOptions& o = c.options;
    QCOMPARE(o.address, std::string("127.0.0.9"));
    QCOMPARE(o.port, 40000);
    QCOMPARE(o.usbFolder, QStringLiteral("/tmp/drive"));
    QCOMPARE(o.serialNumber, 1234);
    QCOMPARE(o.coreVersion, 2.75f);
    QCOMPARE(o.softwareName, QByteArray("Lathe"));
    QCOMPARE(o.runJob, true);
    QCOMPARE(o.jobSeconds, 7);
    QCOMPARE(o.alarmCode, std::uint8_t{12});
    QCOMPARE(o.alarmAfterSeconds, 12.5);
    QCOMPARE(o.toolChangeRequest, true);
    QCOMPARE(o.requestLoss, 0.25);
    QCOMPARE(o.replyLoss, 0.5);
    QCOMPARE(o.duplicateReplies, true);
    QCOMPARE(o.silenceAfterRequests, 10);
    QCOMPARE(o.writeFailAtChunk, 3);
    QCOMPARE(o.cancelAtChunk, 4);
    QCOMPARE(o.replyDelayMs, 150);
    QCOMPARE(o.lateToolReplyEvery, 3);
    QCOMPARE(o.seed, 77u);
    QCOMPARE(o.stopAfterSeconds, 2.5);

    // --no-usb alone leaves usbFolder empty in place of the temporary default.
    QVERIFY(Parse({"--no-usb"}).options.usbFolder.isEmpty());

    // The recurring alarm and silence, and the pause between jobs.
    const SimulatorCommandLine r =
        Parse({"--alarm", "3", "--alarm-every", "90", "--alarm-for", "8.5", "--silence-every", "75",
               "--silence-for", "12.25", "--job-pause", "30"});
    QCOMPARE(r.outcome, SimulatorCommandLine::Outcome::Run);
    QCOMPARE(r.options.alarmCode, std::uint8_t{3});
    QCOMPARE(r.options.alarmEverySeconds, 90.0);
    QCOMPARE(r.options.alarmForSeconds, 8.5);
    // Given the recurring form, the late alarm stays at 0.0; the two forms together are refused
    // further down.
    QCOMPARE(r.options.alarmAfterSeconds, 0.0);
    QCOMPARE(r.options.silenceEverySeconds, 75.0);
    QCOMPARE(r.options.silenceForSeconds, 12.25);
    QCOMPARE(r.options.jobPauseSeconds, 30);
}

// --help yields the Help outcome and puts the usage into text; the usage must list the four option
// names checked, among them both halves of the silence pair.
void TestSimCommandLine::helpIsOffered() {
    const SimulatorCommandLine c = Parse({"--help"});
    QCOMPARE(c.outcome, SimulatorCommandLine::Outcome::Help);
    QVERIFY(c.text.contains(QStringLiteral("--loss-replies")));
    QVERIFY(c.text.contains(QStringLiteral("--no-usb")));
    QVERIFY(c.text.contains(QStringLiteral("--silence-every")));
    QVERIFY(c.text.contains(QStringLiteral("--silence-for")));
}

// Each row is a command line the parser must refuse. The reason column holds only a fragment of
// the message, so the wording around it may change while the test still pins what the message
// names.
void TestSimCommandLine::badCommandLinesAreRefusedWithAReason_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason"); // part of the message

    QTest::newRow("controller network address")
        << QStringList{"--address", "192.168.4.1"} << QStringLiteral("not a loopback address");
    QTest::newRow("every address") << QStringList{"--address", "0.0.0.0"} << QStringLiteral("not a loopback");
    QTest::newRow("host name") << QStringList{"--address", "localhost"} << QStringLiteral("dotted IPv4");
    // Probabilities must lie in 0 to 1 and use a decimal point; 0,2 is refused, so parsing must
    // not follow a locale that writes a comma.
    QTest::newRow("probability above 1")
        << QStringList{"--loss-requests", "1.5"} << QStringLiteral("probability");
    QTest::newRow("probability with a comma")
        << QStringList{"--loss-replies", "0,2"} << QStringLiteral("probability");
    // Ports run from 1 to 65535: 0 and 70000 are refused, while the default 65535 is accepted.
    QTest::newRow("port 0") << QStringList{"--port", "0"} << QStringLiteral("--port");
    QTest::newRow("port too large") << QStringList{"--port", "70000"} << QStringLiteral("--port");
    // The alarm code must fit a byte, so 256 is refused; the late-tool-replies count must be
    // positive, so 0 is refused.
    QTest::newRow("alarm beyond a byte") << QStringList{"--alarm", "256"} << QStringLiteral("--alarm");
    QTest::newRow("late tool replies for no tool")
        << QStringList{"--late-tool-replies", "0"} << QStringLiteral("--late-tool-replies");
    // A late alarm needs its code from --alarm and a time above 0; --alarm-after 0 is refused even
    // with a code.
    QTest::newRow("late alarm without its code")
        << QStringList{"--alarm-after", "10"} << QStringLiteral("needs --alarm");
    QTest::newRow("late alarm at once")
        << QStringList{"--alarm", "5", "--alarm-after", "0"} << QStringLiteral("--alarm-after");
    // --silence-every and --silence-for must come together. The silence must be shorter than its
    // period, so 12 against 12 is refused, and it must last more than 0 seconds.
    QTest::newRow("silence without its length")
        << QStringList{"--silence-every", "60"} << QStringLiteral("come together");
    QTest::newRow("silence length without its period")
        << QStringList{"--silence-for", "12"} << QStringLiteral("come together");
    QTest::newRow("silence as long as its period")
        << QStringList{"--silence-every", "12", "--silence-for", "12"} << QStringLiteral("shorter than");
    QTest::newRow("silence of no time")
        << QStringList{"--silence-every", "60", "--silence-for", "0"} << QStringLiteral("--silence-for");
    // The recurring alarm also needs --alarm, must last less than its period (7 in 6 is refused)
    // and cannot be combined with --alarm-after.
    QTest::newRow("recurring alarm without its code")
        << QStringList{"--alarm-every", "60", "--alarm-for", "5"} << QStringLiteral("needs --alarm");
    QTest::newRow("recurring alarm longer than its period")
        << QStringList{"--alarm", "5", "--alarm-every", "6", "--alarm-for", "7"}
        << QStringLiteral("shorter than");
    QTest::newRow("recurring and late alarm")
        << QStringList{"--alarm", "5", "--alarm-every", "60", "--alarm-for", "5", "--alarm-after", "3"}
        << QStringLiteral("exclude each other");
    // Negative pauses and chunk numbers are refused, and a value that is not a number is refused
    // with the option named.
    QTest::newRow("negative job pause") << QStringList{"--job-pause", "-1"} << QStringLiteral("--job-pause");
    QTest::newRow("negative chunk") << QStringList{"--cancel-at", "-1"} << QStringLiteral("--cancel-at");
    QTest::newRow("seconds not a number") << QStringList{"--seconds", "soon"} << QStringLiteral("--seconds");
    // A software name of 30 characters is refused with a message naming 29, the longest name the
    // field takes.
    QTest::newRow("software name beyond its field")
        << QStringList{"--software", QString(30, QLatin1Char('S'))} << QStringLiteral("29");
    // --usb and --no-usb cannot both be given. An unknown option, a stray argument and an option
    // missing its value are each refused with a message naming the offending word.
    QTest::newRow("USB drive and none")
        << QStringList{"--usb", "/tmp/x", "--no-usb"} << QStringLiteral("exclude each other");
    QTest::newRow("unknown option") << QStringList{"--loss", "0.2"} << QStringLiteral("loss");
    QTest::newRow("stray argument") << QStringList{"extra"} << QStringLiteral("extra");
    QTest::newRow("value missing") << QStringList{"--delay"} << QStringLiteral("delay");
}

// Every row must end in the Error outcome with its fragment in text; on failure QVERIFY2 prints
// the whole message to show what was said instead.
void TestSimCommandLine::badCommandLinesAreRefusedWithAReason() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    const SimulatorCommandLine c = Parse(arguments);
    QCOMPARE(c.outcome, SimulatorCommandLine::Outcome::Error);
    QVERIFY2(c.text.contains(reason), qPrintable(c.text));
}

// The GUI-less main builds a QCoreApplication, enough as no widget is made; the moc include serves
// the Q_OBJECT class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSimCommandLine)
#include "tst_sim_command_line.moc"
