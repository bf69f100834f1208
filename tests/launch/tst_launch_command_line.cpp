// The program's command line: files made absolute, --send with its options, --export-history with its
// own, the arguments the desktop and the window system add, and the mistakes that end with a usage
// error.

#include "app/launch/LaunchCommandLine.h"
#include "app/launch/SendOutcomes.h"

#include <QDate>
#include <QMap>
#include <QRegularExpression>

#include <QTest>

#include <algorithm>

using namespace korva;

Q_DECLARE_METATYPE(LaunchCommand::Mode)

class LaunchCommandLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest pairs each slot with the slot of the same name plus _data and runs the test once for
    // each row that the _data slot adds.
    void parses_data();
    void parses();
    void parsesTheHistoryExport_data();
    void parsesTheHistoryExport();
    void utf8IsCheckedByteForByte_data();
    void utf8IsCheckedByteForByte();
    void pathsThatAreNotUtf8AreKeptApart_data();
    void pathsThatAreNotUtf8AreKeptApart();
    void usageTellsEveryOptionOfTheTable();
    void usageTellsExactlyTheCodesOfTheTable();
    void everyOptionOfTheTableIsKnown();
    void usageNamesTheCommandAsTyped_data();
    void usageNamesTheCommandAsTyped();
    void manualPageTellsWhatUsageTells();
};

// Each row gives raw arguments and the command the parser must build from them. parses() always
// passes /work/jobs as the working directory, so a relative name like part.nc is expected back as
// /work/jobs/part.nc.
void LaunchCommandLineTest::parses_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<LaunchCommand::Mode>("mode");
    QTest::addColumn<QStringList>("files");    // Run: the files; Send: the one file
    // The sentinel lets the "--folder=" row expect an empty string, so a folder given as empty
    // stays apart from a folder not given at all.
    QTest::addColumn<QString>("folder");       // "<none>" when not given
    // Rows without --wait expect 60, the wait the parser leaves when none is given.
    QTest::addColumn<int>("wait");
    QTest::addColumn<QStringList>("qtArguments");
    using M = LaunchCommand::Mode;
    const QString none = QStringLiteral("<none>");
    const QStringList noQt;

    // An empty argument list is still a Run, with no files.
    QTest::newRow("nothing") << QStringList{} << M::Run << QStringList{} << none << 60 << noQt;
    QTest::newRow("relative file made absolute")
        << QStringList{"part.nc"} << M::Run << QStringList{"/work/jobs/part.nc"} << none << 60 << noQt;
    // From /work/jobs, ".." climbs to /work and "." is dropped, giving /work/cam/part.nc.
    QTest::newRow("dots resolved") << QStringList{"../cam/./part.nc"} << M::Run
                                   << QStringList{"/work/cam/part.nc"} << none << 60 << noQt;
    // An absolute name passes through unchanged and a relative one is expanded, and the files keep
    // the order they were typed in.
    QTest::newRow("absolute kept, several in order")
        << QStringList{"/a/one.nc", "two.tap"} << M::Run << QStringList{"/a/one.nc", "/work/jobs/two.tap"} << none
        << 60 << noQt;
    // The -psn_ argument becomes neither a file nor a Qt argument.
    QTest::newRow("macOS process serial number dropped")
        << QStringList{"-psn_0_1234567", "part.nc"} << M::Run << QStringList{"/work/jobs/part.nc"} << none << 60
        << noQt;
    // Qt's options keep their values paired with them, so offscreen and abc are not taken as
    // files. -reverse takes no value, and the Qt arguments keep their relative order.
    QTest::newRow("window-system options left to Qt")
        << QStringList{"-platform", "offscreen", "part.nc", "-reverse", "-session", "abc"} << M::Run
        << QStringList{"/work/jobs/part.nc"} << none << 60
        << QStringList{"-platform", "offscreen", "-reverse", "-session", "abc"};
    // After "--" every argument is a file name, so "--send" here names a file rather than choosing
    // Send.
    QTest::newRow("a file named like an option after --")
        << QStringList{"--", "--send"} << M::Run << QStringList{"/work/jobs/--send"} << none << 60 << noQt;
    QTest::newRow("send") << QStringList{"--send", "part.nc"} << M::Send << QStringList{"/work/jobs/part.nc"}
                          << none << 60 << noQt;
    QTest::newRow("send with folder and wait")
        << QStringList{"--send", "/x/part.nc", "--folder", "JOBS", "--wait", "5"} << M::Send
        << QStringList{"/x/part.nc"} << "JOBS" << 5 << noQt;
    // Options may come before --send. The "=" form accepts an empty folder, and a wait of zero is
    // within range.
    QTest::newRow("send, = forms, options first")
        << QStringList{"--wait=0", "--folder=", "--send=part.nc"} << M::Send << QStringList{"/work/jobs/part.nc"}
        << "" << 0 << noQt;
    // The top of the wait range is accepted. The "wait beyond a day" row below is the matching
    // error just past it.
    QTest::newRow("send, waiting a whole day")
        << QStringList{"--send", "a.nc", "--wait", QString::number(LaunchCommand::MaxWaitSeconds)} << M::Send
        << QStringList{"/work/jobs/a.nc"} << none << LaunchCommand::MaxWaitSeconds << noQt;
    // --help decides the mode even after a file, and that file is then not kept.
    QTest::newRow("help wins") << QStringList{"part.nc", "--help"} << M::Help << QStringList{} << none << 60 << noQt;
    QTest::newRow("version") << QStringList{"--version"} << M::Version << QStringList{} << none << 60 << noQt;

    // Error rows fill the unused columns with defaults, because parses() stops after checking the
    // mode and the message.
    const auto error = [&](const char* name, QStringList arguments) {
        QTest::newRow(name) << arguments << M::Error << QStringList{} << none << 60 << noQt;
    };
    error("unknown option", {"--sned", "part.nc"});
    error("send without a file", {"--send"});
    error("send with an empty file", {"--send", ""});
    error("send with two files", {"--send", "a.nc", "b.nc"});
    error("send given twice", {"--send", "a.nc", "--send", "b.nc"});
    // --folder and --wait belong to --send only, and a Run file does not make them valid.
    error("folder without send", {"part.nc", "--folder", "JOBS"});
    error("wait without send", {"--wait", "5"});
    error("wait not a number", {"--send", "a.nc", "--wait", "soon"});
    error("wait negative", {"--send", "a.nc", "--wait", "-1"});
    error("wait beyond a day", {"--send", "a.nc", "--wait", "86401"});
    // A Qt option that expects a value and has none is an error rather than being forwarded to Qt.
    error("Qt option without its value", {"-platform"});
}

// Error rows check only that a message was set. Send rows also require the Run file list to stay
// empty. Help and Version rows check just the mode and the Qt arguments.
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
        // value_or maps an absent folder to the same sentinel the table uses, so the comparison
        // tells absent apart from empty.
        QCOMPARE(command.folder.value_or(QStringLiteral("<none>")), folder);
        QCOMPARE(command.waitSeconds, wait);
    } else if (mode == LaunchCommand::Mode::Run) {
        QCOMPARE(command.files, files);
    }
}

// Only rows that reach ExportHistory use the file and date columns, so the lambda defaults them to
// an empty string and a null date.
void LaunchCommandLineTest::parsesTheHistoryExport_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<LaunchCommand::Mode>("mode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDate>("since"); // null when not given
    using M = LaunchCommand::Mode;
    const auto row = [](const char* name, QStringList arguments, M mode, QString file = {}, QDate since = {}) {
        QTest::newRow(name) << arguments << mode << file << since;
    };
    row("relative file", {"--export-history", "out.csv"}, M::ExportHistory, "/work/jobs/out.csv");
    // --since may come before --export-history, and both accept the "=" form. An absolute file is
    // kept as typed.
    row("since, = forms", {"--since=2026-02-28", "--export-history=/tmp/h.csv"}, M::ExportHistory, "/tmp/h.csv",
        QDate(2026, 2, 28));
    // A leap day is accepted, while the "not a day" row below rejects a date that does not exist.
    row("leap day", {"--export-history", "h.csv", "--since", "2028-02-29"}, M::ExportHistory, "/work/jobs/h.csv",
        QDate(2028, 2, 29));
    row("help wins", {"--export-history", "h.csv", "--help"}, M::Help);
    row("without a file", {"--export-history"}, M::Error);
    row("with an empty file", {"--export-history", ""}, M::Error);
    row("an extra argument", {"--export-history", "a.csv", "b.csv"}, M::Error);
    row("given twice", {"--export-history", "a.csv", "--export-history", "b.csv"}, M::Error);
    // The export is a mode of its own, so --send or --wait beside it is an error.
    row("with --send", {"--export-history", "a.csv", "--send", "a.nc"}, M::Error);
    row("with --wait", {"--export-history", "a.csv", "--wait", "5"}, M::Error);
    row("since without the export", {"--since", "2026-01-01"}, M::Error);
    row("since without a date", {"--export-history", "a.csv", "--since"}, M::Error);
    // The date must be a real calendar day in the YYYY-MM-DD form, with no time part and no words.
    row("since not a day", {"--export-history", "a.csv", "--since", "2026-02-30"}, M::Error);
    row("since in another form", {"--export-history", "a.csv", "--since", "2026-1-5"}, M::Error);
    row("since with a time", {"--export-history", "a.csv", "--since", "2026-01-05T10:00"}, M::Error);
    row("since in words", {"--export-history", "a.csv", "--since", "yesterday"}, M::Error);
}

// Error rows need a message. Every row other than ExportHistory then stops, and export rows check
// the file, the date and that no Run or Send file was set.
void LaunchCommandLineTest::parsesTheHistoryExport() {
    QFETCH(QStringList, arguments);
    QFETCH(LaunchCommand::Mode, mode);
    QFETCH(QString, file);
    QFETCH(QDate, since);
    const LaunchCommand command = ParseLaunchCommandLine(arguments, QStringLiteral("/work/jobs"));
    QCOMPARE(command.mode, mode);
    if (mode == LaunchCommand::Mode::Error)
        QVERIFY(!command.error.isEmpty());
    if (mode != LaunchCommand::Mode::ExportHistory)
        return;
    QCOMPARE(command.exportFile, file);
    // An absent --since becomes a null QDate, which matches the column's default.
    QCOMPARE(command.since.value_or(QDate()), since);
    QVERIFY(command.files.isEmpty() && command.sendFile.isEmpty());
}

// Each row gives raw bytes, whether IsUtf8 must accept them, and what EscapedText must show. In
// the expected text every rejected byte appears as a backslash, x and two lowercase hex digits,
// and valid text appears unchanged.
void LaunchCommandLineTest::utf8IsCheckedByteForByte_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("/jobs/part.nc") << true << "/jobs/part.nc";
    QTest::newRow("UTF-8 of two, three and four bytes")
        << QByteArray("/jobs/n\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x94\xa7.nc") << true
        << QStringLiteral("/jobs/n\u00e9-\u20ac-\U0001F527.nc");
    // The replacement character's own bytes are valid, so validity cannot be judged by decoding
    // and then looking for U+FFFD.
    QTest::newRow("the replacement character itself") << QByteArray("c\xef\xbf\xbd.nc") << true
                                                      << QStringLiteral("c\uFFFD.nc");
    QTest::newRow("Latin-1") << QByteArray("c\xff.nc") << false << "c\\xff.nc";
    // The lead byte is followed by a letter rather than a continuation byte, so the sequence is
    // rejected and only that byte is escaped, leaving the s as it is.
    QTest::newRow("Latin-1 e acute before a letter") << QByteArray("caf\xe9s.nc") << false << "caf\\xe9s.nc";
    QTest::newRow("a stray continuation byte") << QByteArray("a\x80z") << false << "a\\x80z";
    // These rows require a strict check: sequences shaped like a lead byte followed by
    // continuation bytes are still rejected when they are overlong, a surrogate or beyond
    // U+10FFFF, and each of their bytes is escaped.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xafz") << false << "a\\xc0\\xafz";
    QTest::newRow("overlong of three bytes") << QByteArray("\xe0\x80\xaf") << false << "\\xe0\\x80\\xaf";
    QTest::newRow("a surrogate") << QByteArray("\xed\xa0\x80") << false << "\\xed\\xa0\\x80";
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false << "\\xf4\\x90\\x80\\x80";
    // A multi-byte sequence cut off at the end of the input is rejected too.
    QTest::newRow("cut short at the end") << QByteArray("a\xe2\x82") << false << "a\\xe2\\x82";
    // A byte order mark at the start belongs to the name and is neither stripped nor escaped.
    QTest::newRow("a byte order mark is a name's own") << QByteArray("\xef\xbb\xbfp.nc") << true
                                                       << QStringLiteral("\uFEFFp.nc");
}

void LaunchCommandLineTest::utf8IsCheckedByteForByte() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QFETCH(QString, shown);
    QCOMPARE(IsUtf8(bytes), utf8);
    QCOMPARE(EscapedText(bytes), shown);
    if (utf8)
        QCOMPARE(shown.toUtf8(), bytes); // what is UTF-8 is the name itself
}

// Arguments and working directory are raw bytes, as the system hands them over. The notUtf8 column
// holds the escaped absolute path that was refused, or a null string when every path was valid.
void LaunchCommandLineTest::pathsThatAreNotUtf8AreKeptApart_data() {
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("workingDirectory");
    QTest::addColumn<LaunchCommand::Mode>("mode");
    QTest::addColumn<QStringList>("files"); // Run: the files; Send: the one file, if any
    QTest::addColumn<QString>("notUtf8");
    using M = LaunchCommand::Mode;
    using Args = QList<QByteArray>;
    QTest::newRow("a UTF-8 file") << Args{"n\xc3\xa9.nc"} << QByteArray("/jobs") << M::Run
                                  << QStringList{QStringLiteral("/jobs/n\u00e9.nc")} << QString();
    QTest::newRow("a Latin-1 file: none is taken") << Args{"c\xff.nc"} << QByteArray("/jobs") << M::Run << QStringList{}
                                                  << "/jobs/c\\xff.nc";
    // One invalid path drops every file, including a.nc, which was valid.
    QTest::newRow("a Latin-1 file after a good one: none is taken")
        << Args{"a.nc", "/x/c\xff.nc"} << QByteArray("/jobs") << M::Run << QStringList{} << "/x/c\\xff.nc";
    // The argument itself is valid, but joined to a working directory that is not UTF-8 the
    // absolute path is not, so it is refused.
    QTest::newRow("a relative file in a Latin-1 folder") << Args{"c.nc"} << QByteArray("/d\xfe") << M::Run
                                                        << QStringList{} << "/d\\xfe/c.nc";
    // An absolute file never uses the working directory, so the invalid directory does not matter.
    QTest::newRow("an absolute file, the folder Latin-1") << Args{"/jobs/c.nc"} << QByteArray("/d\xfe") << M::Run
                                                         << QStringList{QStringLiteral("/jobs/c.nc")} << QString();
    // The mode stays Send, but the send file stays empty and the refused path is carried only as
    // escaped text.
    QTest::newRow("--send of a Latin-1 file") << Args{"--send", "c\xff.nc", "--wait", "5"} << QByteArray("/jobs")
                                             << M::Send << QStringList{} << "/jobs/c\\xff.nc";
    QTest::newRow("--send= of a Latin-1 file") << Args{"--send=/x/c\xff.nc"} << QByteArray("/jobs") << M::Send
                                              << QStringList{} << "/x/c\\xff.nc";
    // The replacement character's own bytes are valid UTF-8, so this file is accepted.
    QTest::newRow("--send of a UTF-8 file") << Args{"--send", "c\xef\xbf\xbd.nc"} << QByteArray("/jobs") << M::Send
                                           << QStringList{QStringLiteral("/jobs/c\uFFFD.nc")} << QString();
    QTest::newRow("a byte order mark is kept") << Args{"\xef\xbb\xbfp.nc"} << QByteArray("/jobs") << M::Run
                                              << QStringList{QStringLiteral("/jobs/\uFEFFp.nc")} << QString();
    // Errors: the text in the last column.
    QTest::newRow("--folder in Latin-1") << Args{"--send", "a.nc", "--folder", "J\xd6"} << QByteArray("/jobs")
                                         << M::Error << QStringList{} << "--folder takes UTF-8, not \"J\\xd6\"";
    QTest::newRow("a Latin-1 option") << Args{"-\xff"} << QByteArray("/jobs") << M::Error << QStringList{}
                                      << "Unknown option -\\xff";
}

// A path that is not UTF-8 was decoded with a replacement character, which names another file. It is
// never turned into a path to open: the command carries it only as text to show.
void LaunchCommandLineTest::pathsThatAreNotUtf8AreKeptApart() {
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, workingDirectory);
    QFETCH(LaunchCommand::Mode, mode);
    QFETCH(QStringList, files);
    QFETCH(QString, notUtf8);
    // The byte overload of the parser is called here, so the UTF-8 check happens before any
    // decoding.
    const LaunchCommand command = ParseLaunchCommandLine(arguments, workingDirectory);
    QCOMPARE(command.mode, mode);
    if (mode == LaunchCommand::Mode::Error) {
        // For error rows the message must match the last column exactly.
        QCOMPARE(command.error, notUtf8);
        return;
    }
    QCOMPARE(command.notUtf8, notUtf8);
    if (mode == LaunchCommand::Mode::Send)
        QCOMPARE(command.sendFile.isEmpty() ? QStringList{} : QStringList{command.sendFile}, files);
    else
        QCOMPARE(command.files, files);
}

// For each table entry it builds the option's head (two spaces, the option, and the value name
// when there is one), finds that head in the usage text, and checks the first help line either
// beside it or on the next line. It then requires each further help line to follow, indented to
// the first line's column.
void LaunchCommandLineTest::usageTellsEveryOptionOfTheTable() {
    // Each option with its value's name, then its help lines one under the other.
    const QStringList lines = LaunchUsageText().split(u'\n');
    for (const LaunchOption& option : LaunchOptionTable()) {
        // An empty value string means the option takes no value, so no value name is added.
        const QString head = QStringLiteral("  ") + QString::fromUtf8(option.option) +
                             (*option.value ? u' ' + QString::fromUtf8(option.value) : QString());
        // The help beside the option, or, for an option too long for the column, on the line below.
        auto at = std::find_if(lines.begin(), lines.end(),
                               [&](const QString& l) { return l.startsWith(head + u' ') || l == head; });
        QVERIFY2(at != lines.end(), option.option);
        if (*at == head) {
            ++at;
            // A head that stands alone must be followed by a line indented at least 20 spaces,
            // which carries the help.
            QVERIFY2(at != lines.end() && at->startsWith(QString(20, u' ')), option.option);
            QCOMPARE(at->trimmed(), QString::fromUtf8(option.help[0]));
        } else {
            QCOMPARE(at->mid(head.size()).trimmed(), QString::fromUtf8(option.help[0]));
        }
        // The column where the first help text starts sets the indentation that every later help
        // line must match.
        const qsizetype column = at->indexOf(QString::fromUtf8(option.help[0]));
        for (std::size_t i = 1; i < option.help.size(); ++i) {
            QVERIFY2(at + qsizetype(i) != lines.end(), option.option);
            QCOMPARE(*(at + qsizetype(i)), QString(column, u' ') + QString::fromUtf8(option.help[i]));
        }
    }
}

// Each "<code>  <help>" entry is collected into a map, and a code that appears twice fails. The
// map must equal the codes and help texts of SendOutcomeTable. Because QMap is keyed by code, this
// comparison does not look at order.
void LaunchCommandLineTest::usageTellsExactlyTheCodesOfTheTable() {
    // Below "Exit codes of --send:" every "<code>  <help>" entry, also two to a line, is one row of the
    // table, each row once, in the table's order down the columns.
    const QString usage = LaunchUsageText();
    const qsizetype start = usage.indexOf(QStringLiteral("Exit codes of --send:\n"));
    QVERIFY(start >= 0);
    // Up to the blank line before the codes of --export-history.
    const QString section = usage.mid(start).section(u'\n', 1).section(QStringLiteral("\n\n"), 0, 0);
    // An entry starts at a line start or after two spaces, and its text ends lazily before a run
    // of two or more spaces that leads into the next code, or at the end of the line. For example,
    // "  1  AAA   2  BBB" gives 1 with "AAA" and 2 with "BBB", the trailing spaces being trimmed.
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

// Every option from the table is put into a minimal command that must parse without error. Valued
// options get "1", except --since, which gets a date. Options of the export are joined with
// "--export-history h.csv" and all others with "--send a.nc", unless the option is that mode
// option itself. --send and --export-history thus take "1" as their file.
void LaunchCommandLineTest::everyOptionOfTheTableIsKnown() {
    for (const LaunchOption& option : LaunchOptionTable()) {
        QStringList arguments{QString::fromUtf8(option.option)};
        // The export's options go with the export, the others with --send.
        const bool ofTheExport = arguments.first() == QStringLiteral("--export-history") ||
                                 arguments.first() == QStringLiteral("--since");
        if (*option.value)
            arguments << (arguments.first() == QStringLiteral("--since") ? QStringLiteral("2026-01-01")
                                                                           : QStringLiteral("1"));
        if (ofTheExport && arguments.first() != QStringLiteral("--export-history"))
            arguments << QStringLiteral("--export-history") << QStringLiteral("h.csv");
        else if (!ofTheExport && arguments.first() != QStringLiteral("--send"))
            arguments << QStringLiteral("--send") << QStringLiteral("a.nc");
        const LaunchCommand command = ParseLaunchCommandLine(arguments, QStringLiteral("/work"));
        QVERIFY2(command.mode != LaunchCommand::Mode::Error, qPrintable(command.error));
    }
}

// CommandNameOf keeps the last path component of the program's first argument and falls back to a
// default name when the argument is empty.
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
    // The four forms, the command's name in a column under "Usage: ".
    const QString indent(7, u' ');
    QCOMPARE(lines.at(0), QStringLiteral("Usage: ") + command + QStringLiteral(" [FILE...]"));
    QCOMPARE(lines.at(1), indent + command + QStringLiteral(" --send FILE [--folder NAME] [--wait SECONDS]"));
    QCOMPARE(lines.at(2), indent + command + QStringLiteral(" --export-history FILE [--since YYYY-MM-DD]"));
    QCOMPARE(lines.at(3), indent + command + QStringLiteral(" --help | --version"));
    // The word Usage must not appear again after the four usage forms.
    QVERIFY(!LaunchUsageText(command)
                 .mid(lines.at(0).size() + lines.at(1).size() + lines.at(2).size() + lines.at(3).size())
                 .contains(QStringLiteral("Usage")));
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

// The page is built with a version and a date, and the .TH line must carry them both. Each
// option's head line must follow a .TP and be followed by its help lines. The exit codes from EXIT
// STATUS up to the export's codes are read as .TP, code, text triples and must equal the table's
// summary texts.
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
        // at > 0 fails both when the head is missing (-1) and when it is the first line, which has
        // no .TP before it.
        QVERIFY2(at > 0 && lines.at(at - 1) == QLatin1String(".TP"), qPrintable(head));
        for (std::size_t i = 0; i < option.help.size(); ++i)
            QCOMPARE(lines.value(at + 1 + qsizetype(i)), QString::fromUtf8(option.help[i]));
    }
    // Every exit code of --send with the README's wording of it, and no other, up to those of
    // --export-history.
    QMap<int, QString> told;
    const qsizetype exportCodes = lines.indexOf(QStringLiteral("Of --export-history:"));
    QVERIFY(exportCodes > 0);
    // The bound i + 2 < exportCodes keeps every triple before the export's codes. If the heading
    // were missing, i would start at -1, no code would be read, and the comparison would fail
    // against a non-empty table.
    for (qsizetype i = lines.indexOf(QStringLiteral(".SH EXIT STATUS")); i >= 0 && i + 2 < exportCodes; ++i) {
        bool isCode = false;
        // A line counts as a code only if it is wholly a number and is preceded by .TP.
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

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(LaunchCommandLineTest)
#include "tst_launch_command_line.moc"
