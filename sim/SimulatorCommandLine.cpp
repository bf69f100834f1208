/*
 * Turns the simulator's arguments into a SimulatorCommandLine that says to run with filled
 * SimulatorOptions, to print help, or to stop with an error text. ParseSimulatorCommandLine
 * declares the options on a QCommandLineParser and then checks them in stages: parser errors,
 * help, stray arguments, address, USB folder, software name and core version, the numeric options
 * through Reader, and last the options that depend on each other. Each stage returns at its first
 * problem, so the caller gets one error text at a time. Options that are not given keep the
 * defaults of SimulatorOptions.
 */
#include "sim/SimulatorCommandLine.h"

#include "link/UdpSocket.h"
#include "sim/ControllerSimulator.h"

#include <QCommandLineParser>
#include <QDir>
#include <cmath>
#include <limits>

namespace korva::sim {
namespace {

// Reads numeric options one after another and keeps only the first problem it finds. Once problem
// is set, every later call returns at once and leaves its `out` unchanged.
struct Reader {
    const QCommandLineParser& parser;
    QString problem;

    // Reads an integer option within [low, high] into `out` when it is given.
    template <typename T> void Integer(const QString& name, T& out, qint64 low, qint64 high) {
        if (!problem.isEmpty() || !parser.isSet(name))
            return;
        bool ok = false;
        // toLongLong fails on text such as "1.5" or "12abc", so ok also rejects numbers that are
        // not whole.
        const qint64 value = parser.value(name).toLongLong(&ok);
        if (!ok || value < low || value > high) {
            problem = QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                          .arg(name, QString::number(low), QString::number(high), parser.value(name));
            return;
        }
        // The value has already passed the [low, high] check before this cast.
        out = static_cast<T>(value);
    }

    // Reads a real option within [low, high] into `out` when it is given. `meaning` describes the
    // accepted values in the error text.
    void Real(const QString& name, double& out, double low, double high, const QString& meaning) {
        if (!problem.isEmpty() || !parser.isSet(name))
            return;
        bool ok = false;
        const double value = parser.value(name).toDouble(&ok);
        // isfinite is needed here because a NaN fails both range comparisons and would otherwise
        // be accepted.
        if (!ok || !std::isfinite(value) || value < low || value > high) {
            problem = QStringLiteral("--%1 takes %2, not \"%3\"").arg(name, meaning, parser.value(name));
            return;
        }
        out = value;
    }
};

// --<what>-every and --<what>-for come together, and each stretch is shorter than its period.
QString PeriodProblem(const QCommandLineParser& parser, const QString& what) {
    const QString every = what + QStringLiteral("-every");
    const QString length = what + QStringLiteral("-for");
    // Example: --silence-every 30 without --silence-for is an error, because a period alone makes
    // no window.
    if (parser.isSet(every) != parser.isSet(length))
        return QStringLiteral("--%1 and --%2 come together").arg(every, length);
    if (parser.isSet(every) && parser.value(length).toDouble() >= parser.value(every).toDouble())
        return QStringLiteral("--%1 must be shorter than --%2").arg(length, every);
    return {};
}

// Builds an Error outcome that carries only the message. The options stay at their defaults and
// are not used.
SimulatorCommandLine Error(const QString& problem) {
    SimulatorCommandLine result;
    result.outcome = SimulatorCommandLine::Outcome::Error;
    result.text = problem;
    return result;
}

} // namespace

// Returns Help or Error before any option is stored, so a Run outcome always carries options that
// have passed every check below.
SimulatorCommandLine ParseSimulatorCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Answers in place of a KORVA controller on a loopback address, so that KORVA Rivo can be tried\n"
        "without a machine. Connect the program to the address given with --address. Prints one line\n"
        "per event; stops on Ctrl+C or after --seconds."));
    // With this mode, "-port 5" is read as the long option --port, not as the letters p, o, r, t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    parser.addOption(help);
    parser.addOptions({
        {QStringLiteral("address"),
         QStringLiteral("Loopback address to answer on (127.x.x.x). Default 127.0.0.1."),
         QStringLiteral("ADDRESS")},
        {QStringLiteral("port"), QStringLiteral("UDP port to answer on. Default 65535."),
         QStringLiteral("PORT")},
        {QStringLiteral("usb"),
         QStringLiteral("Folder that plays the USB flash drive; received files are written there. Default: "
                        "korva-sim-usb in the temporary folder."),
         QStringLiteral("DIR")},
        {QStringLiteral("no-usb"), QStringLiteral("No USB drive: every file start is answered 233.")},
        {QStringLiteral("serial"),
         QStringLiteral("Serial number; above 5000 is a K8 controller. Default 7000."), QStringLiteral("N")},
        {QStringLiteral("core-version"), QStringLiteral("Core version. Default 3.1."), QStringLiteral("V")},
        {QStringLiteral("software"),
         QStringLiteral("Software name, at most 29 bytes. Default \"Mill 5-Axis\"."), QStringLiteral("NAME")},
        {QStringLiteral("job"),
         QStringLiteral("Run jobs: machining with progress and job time, the job count "
                        "going up at each end, a stop between jobs.")},
        {QStringLiteral("job-seconds"), QStringLiteral("Length of one job with --job. Default 20."),
         QStringLiteral("S")},
        {QStringLiteral("job-pause"),
         QStringLiteral("Seconds the machine stands stopped between two jobs with --job. Default 5."),
         QStringLiteral("S")},
        {QStringLiteral("alarm"), QStringLiteral("Start with this alarm code (0-254; 255 is no alarm)."),
         QStringLiteral("CODE")},
        {QStringLiteral("alarm-after"),
         QStringLiteral("With --alarm: the alarm comes only S seconds after the start, so that a connected "
                        "program sees it arrive."),
         QStringLiteral("S")},
        {QStringLiteral("alarm-every"),
         QStringLiteral("With --alarm and --alarm-for: the alarm comes every S seconds (the first time S "
                        "seconds after the start) and clears again after --alarm-for seconds."),
         QStringLiteral("S")},
        {QStringLiteral("alarm-for"),
         QStringLiteral("With --alarm-every: how many seconds each alarm lasts; less than --alarm-every."),
         QStringLiteral("T")},
        {QStringLiteral("tool-change"), QStringLiteral("Start with a tool change request pending.")},
        {QStringLiteral("loss-requests"), QStringLiteral("Lose requests with probability P (0 to 1)."),
         QStringLiteral("P")},
        {QStringLiteral("loss-replies"), QStringLiteral("Lose replies with probability P (0 to 1)."),
         QStringLiteral("P")},
        {QStringLiteral("duplicate-replies"), QStringLiteral("Send every reply twice.")},
        {QStringLiteral("silence-after"), QStringLiteral("Answer N requests, then nothing more."),
         QStringLiteral("N")},
        {QStringLiteral("silence-every"),
         QStringLiteral("With --silence-for: fall silent every S seconds (the first time S seconds after "
                        "the start) and answer again after --silence-for seconds. A silence of more than "
                        "10 s makes a connected program lose the link and connect again."),
         QStringLiteral("S")},
        {QStringLiteral("silence-for"),
         QStringLiteral("With --silence-every: how many seconds each silence lasts; less than "
                        "--silence-every."),
         QStringLiteral("T")},
        {QStringLiteral("write-fail-at"), QStringLiteral("Report a USB write failure when chunk K is due."),
         QStringLiteral("K")},
        {QStringLiteral("cancel-at"), QStringLiteral("Report a cancel by the user when chunk K is due."),
         QStringLiteral("K")},
        {QStringLiteral("delay"), QStringLiteral("Send every reply MS milliseconds late."),
         QStringLiteral("MS")},
        {QStringLiteral("late-tool-replies"),
         QStringLiteral("Hold the reply to a tool name request back until the request comes again, for "
                        "every K-th tool number (1: every tool)."),
         QStringLiteral("K")},
        {QStringLiteral("seed"),
         QStringLiteral("Start value of the random losses, to repeat a run. Default 1."),
         QStringLiteral("N")},
        {QStringLiteral("seconds"), QStringLiteral("Stop by itself after S seconds."), QStringLiteral("S")},
    });

    // Unknown options and options with a missing value end here with the parser's own message.
    if (!parser.parse(arguments))
        return Error(parser.errorText());
    // Help is checked before positional arguments and option values, so "--help" works even next
    // to bad input.
    if (parser.isSet(help)) {
        SimulatorCommandLine result;
        result.outcome = SimulatorCommandLine::Outcome::Help;
        result.text = parser.helpText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return Error(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().constFirst()));

    SimulatorOptions o;
    if (parser.isSet(QStringLiteral("address"))) {
        const QString address = parser.value(QStringLiteral("address"));
        o.address = address.toStdString();
        // Only the success of the parse matters here. The numeric form of the address is not kept.
        std::uint32_t ignored = 0;
        if (!ParseIpv4(o.address, ignored))
            return Error(QStringLiteral("--address takes a dotted IPv4 address such as 127.0.0.1, not \"%1\"")
                             .arg(address));
        // Only 127.x.x.x is accepted. Start checks this again for options that do not come from
        // the command line.
        if (!IsLoopbackAddress(o.address))
            return Error(
                QStringLiteral("%1 is not a loopback address: the simulator answers only on 127.x.x.x "
                               "addresses, never on a network")
                    .arg(address));
    }

    // --no-usb leaves usbFolder empty, which is the state that answers every file start with 233.
    if (parser.isSet(QStringLiteral("usb")) && parser.isSet(QStringLiteral("no-usb")))
        return Error(QStringLiteral("--usb and --no-usb exclude each other"));
    if (parser.isSet(QStringLiteral("usb"))) {
        o.usbFolder = parser.value(QStringLiteral("usb"));
        // Catches "--usb=" given with no folder. An empty folder would otherwise look like
        // --no-usb.
        if (o.usbFolder.isEmpty())
            return Error(QStringLiteral("--usb needs a folder"));
    } else if (!parser.isSet(QStringLiteral("no-usb"))) {
        // Default when neither option is given. The folder is made by Start, not here.
        o.usbFolder = QDir::temp().filePath(QStringLiteral("korva-sim-usb"));
    }

    if (parser.isSet(QStringLiteral("software"))) {
        o.softwareName = parser.value(QStringLiteral("software")).toUtf8();
        // The field width comes from the Identify reply layout and counts both ends inclusively.
        // The length is measured in UTF-8 bytes, so a name with non-ASCII letters hits the limit
        // with fewer characters.
        const int field = LinkPacket::IdentifyNameLast - LinkPacket::IdentifyNameFirst + 1;
        if (o.softwareName.size() > field)
            return Error(QStringLiteral("--software \"%1\" is %2 bytes; the name field holds %3")
                             .arg(parser.value(QStringLiteral("software")),
                                  QString::number(o.softwareName.size()), QString::number(field)));
    }
    if (parser.isSet(QStringLiteral("core-version"))) {
        bool ok = false;
        // isfinite rejects values that toFloat can return as infinite or not a number, which the
        // Identify reply could not carry as a version.
        const float version = parser.value(QStringLiteral("core-version")).toFloat(&ok);
        if (!ok || !std::isfinite(version))
            return Error(QStringLiteral("--core-version takes a number such as 3.1, not \"%1\"")
                             .arg(parser.value(QStringLiteral("core-version"))));
        o.coreVersion = version;
    }

    // Flag options: they are true exactly when given and take no value.
    o.runJob = parser.isSet(QStringLiteral("job"));
    o.toolChangeRequest = parser.isSet(QStringLiteral("tool-change"));
    o.duplicateReplies = parser.isSet(QStringLiteral("duplicate-replies"));

    // Upper bound for options that end up in 32-bit signed fields. The reads use qint64, so values
    // above it are caught before the cast.
    constexpr qint64 intMax = std::numeric_limits<std::int32_t>::max();
    Reader r{parser, {}};
    // Port 0 (any free port) is not offered here. A command-line run always announces a fixed
    // port.
    r.Integer(QStringLiteral("port"), o.port, 1, 65535);
    r.Integer(QStringLiteral("serial"), o.serialNumber, 0, intMax);
    r.Integer(QStringLiteral("job-seconds"), o.jobSeconds, 1, 86400);
    r.Integer(QStringLiteral("job-pause"), o.jobPauseSeconds, 0, 86400);
    // 255 is allowed and means no alarm, matching SetAlarm.
    r.Integer(QStringLiteral("alarm"), o.alarmCode, 0, 255);
    r.Integer(QStringLiteral("silence-after"), o.silenceAfterRequests, 0, intMax);
    r.Integer(QStringLiteral("write-fail-at"), o.writeFailAtChunk, 0, intMax);
    r.Integer(QStringLiteral("cancel-at"), o.cancelAtChunk, 0, intMax);
    r.Integer(QStringLiteral("delay"), o.replyDelayMs, 0, 60000);
    // The lower bound of 1 keeps "every K-th tool" well defined. For example, 1 holds back the
    // replies for every tool, and 3 holds back those for every third tool number.
    r.Integer(QStringLiteral("late-tool-replies"), o.lateToolReplyEvery, 1, MaxToolNumber);
    // Seeds cover the whole unsigned 32-bit range, which still fits the qint64 used by Integer.
    r.Integer(QStringLiteral("seed"), o.seed, 0, std::numeric_limits<std::uint32_t>::max());
    const QString probability = QStringLiteral("a probability from 0 to 1 (0.2 loses one in five)");
    r.Real(QStringLiteral("loss-requests"), o.requestLoss, 0, 1, probability);
    r.Real(QStringLiteral("loss-replies"), o.replyLoss, 0, 1, probability);
    // The lower bounds of 0.001 refuse 0 and negative times. A zero period or length would make a
    // window that is never enabled.
    r.Real(QStringLiteral("seconds"), o.stopAfterSeconds, 0.001, 1e7,
           QStringLiteral("a number of seconds above 0"));
    r.Real(QStringLiteral("alarm-after"), o.alarmAfterSeconds, 0.001, 1e7,
           QStringLiteral("a number of seconds above 0"));
    r.Real(QStringLiteral("alarm-every"), o.alarmEverySeconds, 0.001, 1e7,
           QStringLiteral("a number of seconds above 0"));
    r.Real(QStringLiteral("alarm-for"), o.alarmForSeconds, 0.001, 1e7,
           QStringLiteral("a number of seconds above 0"));
    r.Real(QStringLiteral("silence-every"), o.silenceEverySeconds, 0.001, 1e7,
           QStringLiteral("a number of seconds above 0"));
    r.Real(QStringLiteral("silence-for"), o.silenceForSeconds, 0.001, 1e7,
           QStringLiteral("a number of seconds above 0"));
    // Stops at the first bad number, before the dependency checks below read any values.
    if (!r.problem.isEmpty())
        return Error(r.problem);
    // --alarm-after only delays an alarm, so it needs a code to deliver.
    if (parser.isSet(QStringLiteral("alarm-after")) && !parser.isSet(QStringLiteral("alarm")))
        return Error(QStringLiteral("--alarm-after needs --alarm with the alarm code"));
    // Also catches --alarm-every without --alarm-for (and the reverse) before the check below asks
    // for --alarm.
    if (const QString problem = PeriodProblem(parser, QStringLiteral("alarm")); !problem.isEmpty())
        return Error(problem);
    if (parser.isSet(QStringLiteral("alarm-every")) && !parser.isSet(QStringLiteral("alarm")))
        return Error(QStringLiteral("--alarm-every needs --alarm with the alarm code"));
    // A delayed single alarm and a recurring alarm would both drive the same alarm code, so only
    // one of them may be given.
    if (parser.isSet(QStringLiteral("alarm-every")) && parser.isSet(QStringLiteral("alarm-after")))
        return Error(QStringLiteral("--alarm-every and --alarm-after exclude each other"));
    // Silence windows need no other option, so only their pairing and length are checked.
    if (const QString problem = PeriodProblem(parser, QStringLiteral("silence")); !problem.isEmpty())
        return Error(problem);

    // Reached only when every check has passed. The options are moved into the result.
    SimulatorCommandLine result;
    result.outcome = SimulatorCommandLine::Outcome::Run;
    result.options = std::move(o);
    return result;
}

} // namespace korva::sim
