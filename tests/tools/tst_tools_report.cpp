// The tools report: its bytes, its date text, its file name and how it is written.

#include "GoldenReport.h"
#include "app/core/AppDataFolder.h"
#include "link/LinkStatus.h"
#include "support/FullDisk.h"
#include "tools/ReportDate.h"
#include "tools/ToolsReport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <clocale>
#include <csignal>
#include <sys/resource.h>
#include <thread>

using namespace korva;
using namespace korva::test;

using korva::test::GoldenReportBytes;
using korva::test::GoldenToolName;

namespace {

// Builds a report input with a fixed date text, so the report bytes never depend on the clock.
// Tool names are taken from GoldenToolName for 1 up to toolCount, so ToolNames[0] holds tool 1,
// and a count of 0 leaves the list empty.
ToolsReportInput Report(bool isK8, int serial, const QByteArray& machineName, int toolCount) {
    ToolsReportInput input;
    input.IsK8 = isK8;
    input.SerialNumber = serial;
    input.MachineName = machineName;
    for (int n = 1; n <= toolCount; ++n)
        input.ToolNames.append(GoldenToolName(n));
    input.DateText = "09 Dec 2025, at 08:05:03 PM";
    return input;
}

// The input behind the golden file: a K8 with serial 7000, machine "Router" and 118 tools. It also
// gives the expected file name "KORVA Tools - K8-7000 - Router.txt".
ToolsReportInput GoldenInput() {
    return Report(true, 7000, "Router", 118);
}

// Gives an empty array when the file cannot be opened, so a missing file fails the comparisons
// against non-empty expected bytes instead of stopping the test.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records the open requests instead of opening anything.
struct OpenRequests {
    QStringList paths;
    // The returned opener holds a pointer to this object, so the object must live until the last
    // MakeToolsReport call that uses it has returned; each test keeps it local for that reason.
    DocumentOpener Opener() {
        return [this](const QString& path) { paths.append(path); };
    }
};

} // namespace

// Each slot is one Qt Test case; the slots with a _data twin run once per row added there, and
// QFETCH reads that row's columns by name.
class ToolsReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reportMatchesTheGoldenFile();
    void linesThatChange_data();
    void linesThatChange();
    void centring_data();
    void centring();
    void dateText_data();
    void dateText();
    void germanDesktopGivesTheSameBytes();
    void inputIsTakenFromTheLink();
    void reportDuringAFetchHoldsOldOrNewNames();

    void fileName_data();
    void fileName();
    void unsafeMachineNameStillWritesInsideTheFolder_data();
    void unsafeMachineNameStillWritesInsideTheFolder();
    void secondReportReplacesTheFirst();
    void folderThatIsAFileGivesAnErrorAndNoOpenRequest();
    void writeThatFailsMidwayKeepsTheOldReport();
};

void ToolsReportTest::reportMatchesTheGoldenFile() {
    const QByteArray golden = GoldenReportBytes();
    // Without this check an empty golden file could pass against empty output.
    QVERIFY(!golden.isEmpty());
    QCOMPARE(ToolsReportText(GoldenInput()), golden);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + u'/';
    OpenRequests opened;
    const FileSaveResult result = MakeToolsReport(folder, GoldenInput(), opened.Opener());
    QVERIFY2(result.Ok(), qPrintable(result.ErrorText));
    const QString path = folder + QStringLiteral("KORVA Tools - K8-7000 - Router.txt");
    QCOMPARE(result.FilePath, path);
    QCOMPARE(ReadAll(path), golden);
    // A successful write asks the opener exactly once, with the same path it returns.
    QCOMPARE(opened.paths, QStringList{path});
}

// Each row names one line whose text depends on the input, plus the expected line count: 8 lines
// above the tool lines and 3 below, one line per tool with a name. For example, 32 tools give 8 +
// 32 + 3 = 43 lines, and with tool 5 empty, 118 tools give 128.
void ToolsReportTest::linesThatChange_data() {
    QTest::addColumn<bool>("isK8");
    QTest::addColumn<int>("toolCount");
    QTest::addColumn<QByteArray>("machineName");
    QTest::addColumn<int>("emptyTool");  // a tool whose fetched name came back empty, 0 for none
    QTest::addColumn<int>("lineNumber"); // 1-based; negative counts from the end
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("lineCount");

    // 8 lines above the tools, 3 below
    QTest::newRow("K7 serial line") << false << 32 << QByteArray("Router") << 0 << 3
                                    << QByteArray(24, ' ') + "KORVA Serial No: K7-7000" << 43;
    QTest::newRow("K7, 32 tools: tool 9 and its 9-space gap")
        << false << 32 << QByteArray("Router") << 0 << 17 << QByteArray("   9         6mm Flat End Mill")
        << 43;
    QTest::newRow("K7, 32 tools: tool 10 and its 8-space gap")
        << false << 32 << QByteArray("Router") << 0 << 18 << QByteArray("   10        3mm Ball Nose") << 43;
    QTest::newRow("K7, 32 tools: tool 32 is the last")
        << false << 32 << QByteArray("Router") << 0 << -4 << QByteArray("   32        Face Mill 50mm") << 43;
    QTest::newRow("K8, 100 tools: tool 100 and its 7-space gap")
        << true << 100 << QByteArray("Router") << 0 << -4 << QByteArray("   100       Drill 4.2 mm") << 111;
    QTest::newRow("no machine name") << true << 118 << QByteArray() << 0 << 2
                                     << QByteArray(31, ' ') + "TOOLS DATA" << 129;
    QTest::newRow("30-byte machine name")
        << true << 118 << QByteArray("Lathe with the long name 123456").left(30) << 0 << 2
        << QByteArray(10, ' ') + "Tools Data for Machine: Lathe with the long name 12345" << 129;
    QTest::newRow("empty name: tool 5 has no line")
        << true << 118 << QByteArray("Router") << 5 << 13 << QByteArray("   6         -") << 128;
    QTest::newRow("no tools") << false << 0 << QByteArray("Router") << 0 << 9 << QByteArray(" ") << 11;
}

void ToolsReportTest::linesThatChange() {
    QFETCH(bool, isK8);
    QFETCH(int, toolCount);
    QFETCH(QByteArray, machineName);
    QFETCH(int, emptyTool);
    QFETCH(int, lineNumber);
    QFETCH(QByteArray, line);
    QFETCH(int, lineCount);

    ToolsReportInput input = Report(isK8, 7000, machineName, toolCount);
    if (emptyTool > 0)
        input.ToolNames[emptyTool - 1].clear();
    const QByteArray report = ToolsReportText(input);

    QVERIFY(report.endsWith("\n"));
    QList<QByteArray> lines = report.split('\n');
    // split() leaves one empty element after the final line feed; taking it off makes lines hold
    // only real lines.
    QVERIFY(lines.takeLast().isEmpty()); // nothing after the last line feed
    QCOMPARE(lines.size(), lineCount);
    const qsizetype index = lineNumber > 0 ? lineNumber - 1 : lines.size() + lineNumber;
    QCOMPARE(lines.at(index), line);
    // Every report ends with two lines holding one space each, then the footer.
    QCOMPARE(lines.at(lines.size() - 3), QByteArray(" "));
    QCOMPARE(lines.at(lines.size() - 2), QByteArray(" "));
    QCOMPARE(lines.last(), QByteArray(25, ' ') + "-- MAKE WITH KORVA --");
}

void ToolsReportTest::centring_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("spaces");

    QTest::newRow("0 bytes: 34.5 goes to 34") << 0 << 36;
    QTest::newRow("24 bytes: 22.5 goes to 22") << 24 << 24;
    QTest::newRow("30 bytes: 19.5 goes to 20") << 30 << 22;
    QTest::newRow("40 bytes") << 40 << 16;
    QTest::newRow("54 bytes") << 54 << 10;
    QTest::newRow("69 bytes") << 69 << 2;
    QTest::newRow("70 bytes: -0.5 goes to 0") << 70 << 2;
    QTest::newRow("71 bytes") << 71 << 1;
    QTest::newRow("90 bytes") << 90 << 1;
}

void ToolsReportTest::centring() {
    QFETCH(int, length);
    QFETCH(int, spaces);
    const QByteArray text(length, 'x');
    // Only spaces are added in front; the text itself is kept whole, even when it is longer than
    // the line.
    QCOMPARE(CentredReportLine(text), QByteArray(spaces, ' ') + text);
}

// The expected form is a two-digit day, an English month abbreviation, the year, then a 12-hour
// clock with AM or PM. Hour 0 prints as 12 AM and hour 12 as 12 PM.
void ToolsReportTest::dateText_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("evening") << QDateTime(QDate(2025, 12, 9), QTime(20, 5, 3))
                             << QByteArray("09 Dec 2025, at 08:05:03 PM");
    QTest::newRow("midnight") << QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0))
                              << QByteArray("01 Jan 2026, at 12:00:00 AM");
    QTest::newRow("before noon") << QDateTime(QDate(2024, 2, 29), QTime(11, 59, 59))
                                 << QByteArray("29 Feb 2024, at 11:59:59 AM");
    QTest::newRow("noon") << QDateTime(QDate(2024, 5, 17), QTime(12, 0, 0))
                          << QByteArray("17 May 2024, at 12:00:00 PM");
    QTest::newRow("one in the afternoon")
        << QDateTime(QDate(2024, 10, 3), QTime(13, 7, 9)) << QByteArray("03 Oct 2024, at 01:07:09 PM");
}

void ToolsReportTest::dateText() {
    QFETCH(QDateTime, time);
    QFETCH(QByteArray, text);
    QCOMPARE(ReportDateText(time), text);
}

void ToolsReportTest::germanDesktopGivesTheSameBytes() {
    // The string that setlocale returns may be overwritten by later setlocale calls, so it is
    // copied before the locale changes.
    const QByteArray oldLocale = std::setlocale(LC_ALL, nullptr);
    // The test fails outright on systems that lack this locale.
    QVERIFY2(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr, "the de_DE.UTF-8 locale is not installed");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    ToolsReportInput input = GoldenInput();
    // The date is formatted while both the C locale and Qt's default locale are German, so it must
    // still come out in English.
    input.DateText = ReportDateText(QDateTime(QDate(2025, 12, 9), QTime(20, 5, 3)));
    const QByteArray report = ToolsReportText(input);

    // Both locales are put back before any QCOMPARE, because a failed comparison returns from the
    // test at once and would leave German locales for the later tests.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, oldLocale.constData());
    QCOMPARE(input.DateText, QByteArray("09 Dec 2025, at 08:05:03 PM"));
    QCOMPARE(report, GoldenReportBytes());
}

void ToolsReportTest::inputIsTakenFromTheLink() {
    LinkShared link;
    // Every slot starts as "-", so a slot that the block below does not touch shows through as
    // "-".
    link.SetAllToolNames("-");
    {
        std::lock_guard lock(link.DataLock());
        link.LinkStatus.Decoded.IsK8 = false;
        link.LinkStatus.Decoded.SerialNumber = 4711;
        // Link slots are numbered from 1: slot 1 becomes ToolNames[0], and slot 33 lies past
        // ToolCount 32, so it is left out.
        link.Tools()[1] = "Flat 6";
        link.Tools()[2] = "";
        link.Tools()[32] = "Last";
        link.Tools()[33] = "beyond the count";
    }
    link.LinkStatus.ToolCount = 32;
    const QDateTime time(QDate(2025, 12, 9), QTime(20, 5, 3));

    ToolsReportInput input = ToolsReportInputFrom(link, "Mill", time);
    QCOMPARE(input.IsK8, false);
    QCOMPARE(input.SerialNumber, 4711);
    QCOMPARE(input.MachineName, QByteArray("Mill"));
    QCOMPARE(input.DateText, QByteArray("09 Dec 2025, at 08:05:03 PM"));
    QCOMPARE(input.ToolNames.size(), 32);
    QCOMPARE(input.ToolNames.at(0), QByteArray("Flat 6"));
    // An empty name is carried into the input as it is; only the report text drops its line.
    QCOMPARE(input.ToolNames.at(1), QByteArray());
    QCOMPARE(input.ToolNames.at(2), QByteArray("-"));
    QCOMPARE(input.ToolNames.at(31), QByteArray("Last"));

    // Before the first identification: K7-0 and no tool lines.
    LinkShared fresh;
    input = ToolsReportInputFrom(fresh, "", time);
    QCOMPARE(input.ToolNames.size(), 0);
    // A serial of 0 with no machine name gives a file name without the " - name" part.
    QCOMPARE(ToolsReportFilePath(QStringLiteral("/data/"), input.IsK8, input.SerialNumber, input.MachineName),
             QStringLiteral("/data/KORVA Tools - K7-0.txt"));
}

void ToolsReportTest::reportDuringAFetchHoldsOldOrNewNames() {
    // The receiver thread stores names while the user makes the report.
    LinkShared link;
    link.SetAllToolNames("-");
    link.LinkStatus.ToolCount = MaxToolNumber;
    const QByteArray fetched("Fetched name of a tool");
    std::atomic<bool> stop{false};
    // The receiver keeps rewriting the names under DataLock, giving even tools the fetched text
    // and odd tools "-", so every slot moves between two known values.
    std::thread receiver([&] {
        for (int round = 0; !stop.load(); ++round) {
            const int n = round % MaxToolNumber + 1;
            std::lock_guard lock(link.DataLock());
            // a new text for every reply, as the receiver decodes it
            link.Tools()[static_cast<std::size_t>(n)] =
                n % 2 == 0 ? QByteArray(fetched.constData()) : QByteArray("-");
        }
    });

    bool allWhole = true;
    // At most 200 inputs are taken; the loop stops at the first name that is neither value, which
    // would mean a partly written name.
    for (int i = 0; i < 200 && allWhole; ++i) {
        const ToolsReportInput input =
            ToolsReportInputFrom(link, "Router", QDateTime(QDate(2025, 1, 1), QTime()));
        for (const QByteArray& name : input.ToolNames)
            allWhole = allWhole && (name == "-" || name == fetched);
    }
    // The thread is stopped and joined before QVERIFY, because a failed QVERIFY returns early, and
    // destroying a std::thread that can still be joined calls std::terminate.
    stop = true;
    receiver.join();
    QVERIFY(allWhole);
}

// In the file name, the rows expect '/', '\\', ':', tab, line feed and DEL each to become '-',
// while non-ASCII UTF-8 letters and dots inside a longer name are kept. A name of ".." therefore
// ends in "...txt".
void ToolsReportTest::fileName_data() {
    QTest::addColumn<bool>("isK8");
    QTest::addColumn<int>("serial");
    QTest::addColumn<QByteArray>("machineName");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("K8 with a name") << true << 7000 << QByteArray("Router")
                                    << QStringLiteral("KORVA Tools - K8-7000 - Router.txt");
    QTest::newRow("K7 without a name")
        << false << 123 << QByteArray() << QStringLiteral("KORVA Tools - K7-123.txt");
    QTest::newRow("non-ASCII name") << true << 9 << QByteArray("Fr\xC3\xA4se")
                                    << QStringLiteral("KORVA Tools - K8-9 - Fräse.txt");
    QTest::newRow("slash") << true << 1 << QByteArray("Mill/Left")
                           << QStringLiteral("KORVA Tools - K8-1 - Mill-Left.txt");
    QTest::newRow("climbing out") << true << 1 << QByteArray("../x")
                                  << QStringLiteral("KORVA Tools - K8-1 - ..-x.txt");
    QTest::newRow("backslash and colon")
        << true << 1 << QByteArray("C:\\Shop") << QStringLiteral("KORVA Tools - K8-1 - C--Shop.txt");
    QTest::newRow("control characters")
        << true << 1 << QByteArray("a\tb\nc\x7F") << QStringLiteral("KORVA Tools - K8-1 - a-b-c-.txt");
    QTest::newRow("dots only") << true << 1 << QByteArray("..")
                               << QStringLiteral("KORVA Tools - K8-1 - ...txt");
}

void ToolsReportTest::fileName() {
    QFETCH(bool, isK8);
    QFETCH(int, serial);
    QFETCH(QByteArray, machineName);
    QFETCH(QString, fileName);
    QCOMPARE(ToolsReportFilePath(QStringLiteral("/Users/shop/Apps/"), isK8, serial, machineName),
             QStringLiteral("/Users/shop/Apps/") + fileName);
    // On its own, SafeFileName turns a name made only of dots into dashes, one dash per dot.
    QCOMPARE(SafeFileName(QStringLiteral(".")), QStringLiteral("-"));
    QCOMPARE(SafeFileName(QStringLiteral("..")), QStringLiteral("--"));
}

void ToolsReportTest::unsafeMachineNameStillWritesInsideTheFolder_data() {
    QTest::addColumn<QByteArray>("machineName");
    QTest::newRow("slash") << QByteArray("Mill/Left");
    QTest::newRow("climbing out") << QByteArray("../x");
    QTest::newRow("two dots") << QByteArray("..");
    QTest::newRow("one dot") << QByteArray(".");
    QTest::newRow("absolute") << QByteArray("/etc/x");
}

void ToolsReportTest::unsafeMachineNameStillWritesInsideTheFolder() {
    QFETCH(QByteArray, machineName);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The report goes into the subfolder "app", so a file that escaped one level up would show as
    // a second entry beside "app".
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("app")));
    const QString folder = dir.path() + QStringLiteral("/app/");

    OpenRequests opened;
    const FileSaveResult result =
        MakeToolsReport(folder, Report(true, 7000, machineName, 100), opened.Opener());
    QVERIFY2(result.Ok(), qPrintable(result.ErrorText));

    // One file, in the folder itself; nothing beside or below it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"app"});
    // Hidden entries are listed too, so that a leftover hidden temporary file would be counted.
    const QStringList files = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(files.size(), 1);
    QCOMPARE(folder + files.first(), result.FilePath);
    QCOMPARE(opened.paths, QStringList{result.FilePath});

    // The report's text keeps the name as typed.
    const QList<QByteArray> lines = ReadAll(result.FilePath).split('\n');
    QVERIFY(lines.size() > 2);
    QVERIFY(lines.at(1).endsWith("Tools Data for Machine: " + machineName));
}

void ToolsReportTest::secondReportReplacesTheFirst() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + u'/';
    OpenRequests opened;

    QVERIFY(MakeToolsReport(folder, Report(true, 7000, "Router", 118), opened.Opener()).Ok());
    const ToolsReportInput second = Report(true, 7000, "Router", 100);
    const FileSaveResult result = MakeToolsReport(folder, second, opened.Opener());
    QVERIFY2(result.Ok(), qPrintable(result.ErrorText));

    // The file holds the second report's bytes only, with nothing of the longer first report left
    // after them.
    QCOMPARE(ReadAll(result.FilePath), ToolsReportText(second));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // Both successful writes asked to open the same path.
    QCOMPARE(opened.paths, (QStringList{result.FilePath, result.FilePath}));
}

void ToolsReportTest::folderThatIsAFileGivesAnErrorAndNoOpenRequest() {
    // Also for root, who may write into a read-only folder: a "folder" that is a regular file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A regular file named "app" stands where the folder should be; no user, not even root, can
    // create an entry under a regular file.
    QFile blocker(dir.filePath(QStringLiteral("app")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = blocker.fileName() + u'/';

    OpenRequests opened;
    const FileSaveResult result = MakeToolsReport(folder, GoldenInput(), opened.Opener());
    QVERIFY(!result.Ok());
    const QString path = folder + QStringLiteral("KORVA Tools - K8-7000 - Router.txt");
    // The path is returned even on failure, so the error text can name it.
    QCOMPARE(result.FilePath, path);
    QVERIFY2(result.ErrorText.startsWith(QStringLiteral("Cannot write the tools report \"") + path + "\": "),
             qPrintable(result.ErrorText));
    // The size check makes sure a non-empty reason follows the ": ".
    QVERIFY(result.ErrorText.size() >
            QStringLiteral("Cannot write the tools report \"\": ").size() + path.size());
    // A failed write never asks to open the file.
    QVERIFY(opened.paths.isEmpty());
}

void ToolsReportTest::writeThatFailsMidwayKeepsTheOldReport() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + u'/';
    OpenRequests opened;
    // The 32-tool report is written before WithFullDisk, so it exists in full as the old report.
    const FileSaveResult first = MakeToolsReport(folder, Report(true, 7000, "Router", 32), opened.Opener());
    QVERIFY(first.Ok());
    const QByteArray oldReport = ReadAll(first.FilePath);

    FileSaveResult second;
    // The process may write files of at most 1000 bytes: the 118-tool report runs out of room.
    QVERIFY(WithFullDisk(1000, [&] { second = MakeToolsReport(folder, GoldenInput(), opened.Opener()); }));

    // The error names the path of the existing report, because the new report has the same K8-7000
    // - Router name.
    QCOMPARE(second.ErrorText, QStringLiteral("Cannot write the tools report \"") + first.FilePath +
                                   QStringLiteral("\": File too large"));
    QCOMPARE(ReadAll(first.FilePath), oldReport);
    // The folder still holds exactly one file, so the failed write left no other file behind, not
    // even a hidden one.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary file left
    QCOMPARE(opened.paths, QStringList{first.FilePath});                    // only the first was opened
}

// Runs the tests with only a core application, with no GUI; the moc include below is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(ToolsReportTest)
#include "tst_tools_report.moc"
