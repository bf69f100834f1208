// The program's command line: files made absolute, --send with its options, the arguments the desktop
// and the window system add, and the mistakes that end with a usage error.

#include "app/launch/LaunchCommandLine.h"
#include "app/launch/SendOutcomes.h"

#include <QMap>
#include <QRegularExpression>

#include <QTest>

#include <algorithm>

using namespace korva;

Q_DECLARE_METATYPE(LaunchCommand::Mode)

class LaunchCommandLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parses_data();
    void parses();
    void usageTellsEveryOptionOfTheTable();
    void usageTellsExactlyTheCodesOfTheTable();
    void everyOptionOfTheTableIsKnown();
    void usageNamesTheCommandAsTyped_data();
    void usageNamesTheCommandAsTyped();
    void manualPageTellsWhatUsageTells();
};

void LaunchCommandLineTest::parses_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<LaunchCommand::Mode>("mode");
    QTest::addColumn<QStringList>("files");    // Run: the files; Send: the one file
    QTest::addColumn<QString>("folder");       // "<none>" when not given
    QTest::addColumn<int>("wait");
    QTest::addColumn<QStringList>("qtArguments");
    using M = LaunchCommand::Mode;
    const QString none = QStringLiteral("<none>");
    const QStringList noQt;

    QTest::newRow("nothing") << QStringList{} << M::Run << QStringList{} << none << 60 << noQt;
    QTest::newRow("relative file made absolute")
        << QStringList{"part.nc"} << M::Run << QStringList{"/work/jobs/part.nc"} << none << 60 << noQt;
    QTest::newRow("dots resolved") << QStringList{"../cam/./part.nc"} << M::Run
                                   << QStringList{"/work/cam/part.nc"} << none << 60 << noQt;
    QTest::newRow("absolute kept, several in order")
        << QStringList{"/a/one.nc", "two.tap"} << M::Run << QStringList{"/a/one.nc", "/work/jobs/two.tap"} << none
        << 60 << noQt;
    QTest::newRow("macOS process serial number dropped")
        << QStringList{"-psn_0_1234567", "part.nc"} << M::Run << QStringList{"/work/jobs/part.nc"} << none << 60
        << noQt;
    QTest::newRow("window-system options left to Qt")
        << QStringList{"-platform", "offscreen", "part.nc", "-reverse", "-session", "abc"} << M::Run
        << QStringList{"/work/jobs/part.nc"} << none << 60
        << QStringList{"-platform", "offscreen", "-reverse", "-session", "abc"};
    QTest::newRow("a file named like an option after --")
        << QStringList{"--", "--send"} << M::Run << QStringList{"/work/jobs/--send"} << none << 60 << noQt;
    QTest::newRow("send") << QStringList{"--send", "part.nc"} << M::Send << QStringList{"/work/jobs/part.nc"}
                          << none << 60 << noQt;
    QTest::newRow("send with folder and wait")
        << QStringList{"--send", "/x/part.nc", "--folder", "JOBS", "--wait", "5"} << M::Send
        << QStringList{"/x/part.nc"} << "JOBS" << 5 << noQt;
    QTest::newRow("send, = forms, options first")
        << QStringList{"--wait=0", "--folder=", "--send=part.nc"} << M::Send << QStringList{"/work/jobs/part.nc"}
        << "" << 0 << noQt;
    QTest::newRow("send, waiting a whole day")
        << QStringList{"--send", "a.nc", "--wait", QString::number(LaunchCommand::MaxWaitSeconds)} << M::Send
        << QStringList{"/work/jobs/a.nc"} << none << LaunchCommand::MaxWaitSeconds << noQt;
    QTest::newRow("help wins") << QStringList{"part.nc", "--help"} << M::Help << QStringList{} << none << 60 << noQt;
    QTest::newRow("version") << QStringList{"--version"} << M::Version << QStringList{} << none << 60 << noQt;

    const auto error = [&](const char* name, QStringList arguments) {
        QTest::newRow(name) << arguments << M::Error << QStringList{} << none << 60 << noQt;
    };
    error("unknown option", {"--sned", "part.nc"});
    error("send without a file", {"--send"});
    error("send with an empty file", {"--send", ""});
    error("send with two files", {"--send", "a.nc", "b.nc"});
    error("send given twice", {"--send", "a.nc", "--send", "b.nc"});
    error("folder without send", {"part.nc", "--folder", "JOBS"});
    error("wait without send", {"--wait", "5"});
    error("wait not a number", {"--send", "a.nc", "--wait", "soon"});
    error("wait negative", {"--send", "a.nc", "--wait", "-1"});
    error("wait beyond a day", {"--send", "a.nc", "--wait", "86401"});
    error("Qt option without its value", {"-platform"});
}

void LaunchCommandLineTest::parses() {
    QFETCH(QStringList, arguments);
    QFETCH(LaunchCommand::Mode, mode);
    QFETCH(QStringList, files);
    QFETCH(QString, folder);
    QFETCH(int, wait);
    QFETCH(QStringList, qtArguments);

    const LaunchCommand command = ParseLaunchCommandLine(arguments, QStringLiteral("/work/jobs"));
    QCOMPARE(command.mode, mode);
    if (mode == LaunchCommand::Mode::Error) {
        QVERIFY(!command.error.isEmpty());
        return;
    }
    QCOMPARE(command.qtArguments, qtArguments);
    if (mode == LaunchCommand::Mode::Send) {
        QCOMPARE(QStringList{command.sendFile}, files);
        QVERIFY(command.files.isEmpty());
        QCOMPARE(command.folder.value_or(QStringLiteral("<none>")), folder);
        QCOMPARE(command.waitSeconds, wait);
    } else if (mode == LaunchCommand::Mode::Run) {
        QCOMPARE(command.files, files);
    }
}

void LaunchCommandLineTest::usageTellsEveryOptionOfTheTable() {
    // Each option with its value's name, then its help lines one under the other.
    const QStringList lines = LaunchUsageText().split(u'\n');
    for (const LaunchOption& option : LaunchOptionTable()) {
        const QString head = QStringLiteral("  ") + QString::fromUtf8(option.option) +
                             (*option.value ? u' ' + QString::fromUtf8(option.value) : QString());
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(head + u' '); });
        QVERIFY2(at != lines.end(), option.option);
        QCOMPARE(at->mid(head.size()).trimmed(), QString::fromUtf8(option.help[0]));
        const qsizetype column = at->indexOf(QString::fromUtf8(option.help[0]));
        for (std::size_t i = 1; i < option.help.size(); ++i) {
            QVERIFY2(at + qsizetype(i) != lines.end(), option.option);
            QCOMPARE(*(at + qsizetype(i)), QString(column, u' ') + QString::fromUtf8(option.help[i]));
        }
    }
}

void LaunchCommandLineTest::usageTellsExactlyTheCodesOfTheTable() {
    // Below "Exit codes of --send:" every "<code>  <help>" entry, also two to a line, is one row of the
    // table, each row once, in the table's order down the columns.
    const QString usage = LaunchUsageText();
    const qsizetype start = usage.indexOf(QStringLiteral("Exit codes of --send:\n"));
    QVERIFY(start >= 0);
    const QString section = usage.mid(start).section(u'\n', 1);
    static const QRegularExpression entry(QStringLiteral("(?:^|  )\\s*(\\d+)  (.+?)(?=\\s{2,}\\d+  |$)"),
                                          QRegularExpression::MultilineOption);
    QMap<int, QString> told;
    for (auto it = entry.globalMatch(section); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int code = m.captured(1).toInt();
        QVERIFY2(!told.contains(code), qPrintable(m.captured(0)));
        told.insert(code, m.captured(2).trimmed());
    }
    QMap<int, QString> table;
    for (const SendOutcome& outcome : SendOutcomeTable())
        table.insert(outcome.code, QString::fromUtf8(outcome.help));
    QCOMPARE(told, table);
}

void LaunchCommandLineTest::everyOptionOfTheTableIsKnown() {
    for (const LaunchOption& option : LaunchOptionTable()) {
        QStringList arguments{QString::fromUtf8(option.option)};
        if (*option.value)
            arguments << QStringLiteral("1");
        if (arguments.first() != QStringLiteral("--send"))
            arguments << QStringLiteral("--send") << QStringLiteral("a.nc");
        const LaunchCommand command = ParseLaunchCommandLine(arguments, QStringLiteral("/work"));
        QVERIFY2(command.mode != LaunchCommand::Mode::Error, qPrintable(command.error));
    }
}

void LaunchCommandLineTest::usageNamesTheCommandAsTyped_data() {
    QTest::addColumn<QString>("argument0");
    QTest::addColumn<QString>("command");
    QTest::newRow("the command on the PATH") << "korva-rivo" << "korva-rivo";
    QTest::newRow("the link by its path") << "/usr/bin/korva-rivo" << "korva-rivo";
    QTest::newRow("the executable in the bundle")
        << "/opt/KORVA Rivo/KORVA Rivo.app/Contents/MacOS/KORVA Rivo" << "KORVA Rivo";
    QTest::newRow("no name at all") << "" << "korva-rivo";
}

void LaunchCommandLineTest::usageNamesTheCommandAsTyped() {
    QFETCH(QString, argument0);
    QFETCH(QString, command);
    QCOMPARE(CommandNameOf(argument0), command);
    const QStringList lines = LaunchUsageText(CommandNameOf(argument0)).split(u'\n');
    // The three forms, the command's name in a column under "Usage: ".
    const QString indent(7, u' ');
    QCOMPARE(lines.at(0), QStringLiteral("Usage: ") + command + QStringLiteral(" [FILE...]"));
    QCOMPARE(lines.at(1), indent + command + QStringLiteral(" --send FILE [--folder NAME] [--wait SECONDS]"));
    QCOMPARE(lines.at(2), indent + command + QStringLiteral(" --help | --version"));
    QVERIFY(!LaunchUsageText(command).mid(lines.at(0).size() + lines.at(1).size() + lines.at(2).size()).contains(
        QStringLiteral("Usage")));
}

namespace {

// A manual page's text as it reads: roff's escaped minus signs and font changes undone.
QStringList ManualLines(const QString& page) {
    QString text = page;
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    static const QRegularExpression font(QStringLiteral("\\\\f[BIR]"));
    text.remove(font);
    return text.split(u'\n');
}

} // namespace

void LaunchCommandLineTest::manualPageTellsWhatUsageTells() {
    const QString page = LaunchManualPage(QStringLiteral("2.12"), QStringLiteral("2024-03-07"));
    const QStringList lines = ManualLines(page);
    QVERIFY(lines.contains(QStringLiteral(".TH KORVA-RIVO 1 \"2024-03-07\" \"KORVA Rivo 2.12\" \"User Commands\"")));
    QVERIFY(lines.contains(QStringLiteral(".B korva-rivo")));
    // Every option with its value, then its help lines in order.
    for (const LaunchOption& option : LaunchOptionTable()) {
        const QString head = QString::fromUtf8(option.option) +
                             (*option.value ? u' ' + QString::fromUtf8(option.value) : QString());
        const qsizetype at = lines.indexOf(head);
        QVERIFY2(at > 0 && lines.at(at - 1) == QLatin1String(".TP"), qPrintable(head));
        for (std::size_t i = 0; i < option.help.size(); ++i)
            QCOMPARE(lines.value(at + 1 + qsizetype(i)), QString::fromUtf8(option.help[i]));
    }
    // Every exit code with the README's wording of it, and no other.
    QMap<int, QString> told;
    for (qsizetype i = lines.indexOf(QStringLiteral(".SH EXIT STATUS")); i >= 0 && i + 2 < lines.size(); ++i) {
        bool isCode = false;
        const int code = lines.at(i + 1).toInt(&isCode);
        if (lines.at(i) == QLatin1String(".TP") && isCode)
            told.insert(code, lines.at(i + 2));
    }
    QMap<int, QString> table;
    for (const SendOutcome& outcome : SendOutcomeTable())
        table.insert(outcome.code, QString::fromUtf8(outcome.summary));
    QCOMPARE(told, table);
    // No line starts with roff's other control character (a text line starting so would vanish).
    for (const QString& line : page.split(u'\n'))
        QVERIFY2(!line.startsWith(u'\''), qPrintable(line));
}

QTEST_GUILESS_MAIN(LaunchCommandLineTest)
#include "tst_launch_command_line.moc"
