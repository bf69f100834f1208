// The History window against a long record: a database of 100,000 events (and a year of machining
// intervals) is made in a temporary folder as the writer makes it, then the time to open the
// window's model and read its first page is taken several times, with the median, and the whole
// window's construction and first show offscreen, median likewise. Both are set against the goal of
// 200 ms. Then the cost of one more page (a scroll), of a file-name search that finds nothing (a
// scan of every send) and of the whole CSV export.
//
//   bench_history [--rows N (default 100000)] [--runs N (default 7)]

#include "bench/common/BenchSupport.h"
#include "record/HistoryCsv.h"
#include "record/RecordSchema.h"
#include "record/ui/HistoryModel.h"
#include "record/ui/HistoryWindow.h"
#include "RecordFixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <vector>

using namespace korva;
using Clock = std::chrono::steady_clock;
using bench::Fixed;
using bench::Print;

namespace {

constexpr double GoalMs = 200.0;

double MillisecondsOf(const std::function<void()>& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double MedianOf(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(MillisecondsOf(work));
    return bench::Median(times);
}

// A mix as a busy machine makes it: sends of names from a few hundred parts, connection events,
// alarms and jobs, one every 90 seconds or so.
bool MakeRecord(const QString& path, int rows) {
    test::RecordFile file(path);
    if (!file.Ok() || !file.Begin())
        return false;
    const std::int64_t start = 1'735'689'600'000; // 2025-01-01T00:00Z
    for (int i = 0; i < rows; ++i) {
        RecordEvent e;
        e.timeUtcMs = start + std::int64_t(i) * 90'000;
        e.machine = QStringLiteral("Router");
        e.controller = QStringLiteral("K8-7000 · v3.10 · Router");
        switch (i % 8) {
        case 0:
        case 1:
            e.kind = RecordKind::FileSent;
            e.fileName = QStringLiteral("part-") + QString::number(i % 400) + QStringLiteral(".nc");
            e.path = QStringLiteral("/home/cnc/cam/") + e.fileName;
            e.fileBytes = 100'000 + i % 5000;
            e.sha256Hex = QByteArray(64, 'b');
            e.driveFolder = QStringLiteral("JOBS");
            e.route = QStringLiteral("drop");
            e.durationMs = 4000 + i % 3000;
            e.text = QStringLiteral("File sent");
            break;
        case 2: e.kind = RecordKind::JobStarted; break;
        case 3:
            e.kind = RecordKind::JobFinished;
            e.count = i / 8;
            e.jobTimeS = 600;
            e.machiningMs = 599'000;
            break;
        case 4: e.kind = RecordKind::AlarmRaised; e.code = 3; e.text = QStringLiteral("Limit switch X+"); break;
        case 5: e.kind = RecordKind::AlarmCleared; e.code = 3; break;
        case 6: e.kind = RecordKind::ConnectionLost; break;
        default: e.kind = RecordKind::ConnectionBack; break;
        }
        if (file.Add(e) < 0)
            return false;
        if (i % 8 == 3 && !file.AddMachining({e.timeUtcMs - 599'000, e.timeUtcMs, e.machine}))
            return false;
    }
    return file.Commit();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 100'000;
    int runs = 7;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool ok = false;
        if ((args.at(i) == QLatin1String("--rows") || args.at(i) == QLatin1String("--runs")) && i + 1 < args.size()) {
            const int value = args.at(i + 1).toInt(&ok);
            if (ok && value >= 1) {
                (args.at(i) == QLatin1String("--rows") ? rows : runs) = value;
                ++i;
                continue;
            }
        }
        Print(QStringLiteral("usage: bench_history [--rows N] [--runs N]"));
        return 2;
    }

    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        Print(QStringLiteral("cannot make a temporary folder: ") + tmp.errorString());
        return 1;
    }
    const QString database = tmp.filePath(RecordFileName);
    const double makeMs = MillisecondsOf([&] {
        if (!MakeRecord(database, rows))
            Print(QStringLiteral("cannot make the record"));
    });
    Print(QStringLiteral("bench_history: ") + QString::number(rows) + QStringLiteral(" events, ") +
          Fixed(double(QFileInfo(database).size()) / 1e6, 1) + QStringLiteral(" MB, made in ") + Fixed(makeMs, 0) +
          QStringLiteral(" ms; median of ") + QString::number(runs) + QStringLiteral(" runs each"));

    int firstPage = 0;
    const double modelMs = MedianOf(runs, [&] {
        HistoryModel model(database);
        model.Reload();
        firstPage = model.rowCount();
    });
    Print(QStringLiteral("  model opened, first page of ") + QString::number(firstPage) + QStringLiteral(" rows: ") +
          Fixed(modelMs, 2) + QStringLiteral(" ms (") + Fixed(modelMs / GoalMs, 3) + QStringLiteral(" of the 200 ms goal)"));

    const double windowMs = MedianOf(runs, [&] {
        HistoryWindow window(database);
        window.show();
        QCoreApplication::processEvents();
    });
    Print(QStringLiteral("  window made and shown offscreen: ") + Fixed(windowMs, 2) + QStringLiteral(" ms (") +
          Fixed(windowMs / GoalMs, 3) + QStringLiteral(" of the 200 ms goal)"));

    HistoryModel model(database);
    model.Reload();
    const double pageMs = MedianOf(runs, [&] { model.fetchMore({}); });
    Print(QStringLiteral("  one more page (a scroll): ") + Fixed(pageMs, 2) + QStringLiteral(" ms"));

    RecordFilter nothing;
    nothing.fileNameContains = QStringLiteral("no such part");
    const double searchMs = MedianOf(runs, [&] { model.SetFilter(nothing); });
    Print(QStringLiteral("  a search that finds nothing (every row looked at): ") + Fixed(searchMs, 2) +
          QStringLiteral(" ms"));
    nothing.fileNameContains = QStringLiteral("kein Teil ä");
    const double searchPastAsciiMs = MedianOf(runs, [&] { model.SetFilter(nothing); });
    Print(QStringLiteral("  the same past ASCII (names matched by Qt): ") + Fixed(searchPastAsciiMs, 2) +
          QStringLiteral(" ms"));

    RecordReader reader(database);
    reader.Open();
    MachiningTotals totals;
    const double totalsMs = MedianOf(runs, [&] { totals = reader.Totals(QDateTime::currentDateTime()); });
    Print(QStringLiteral("  machining totals: ") + Fixed(totalsMs, 2) + QStringLiteral(" ms"));

    const QString csv = tmp.filePath(QStringLiteral("history.csv"));
    HistoryExport done;
    const double exportMs = MillisecondsOf([&] { done = ExportHistoryCsv(database, {}, csv); });
    Print(QStringLiteral("  CSV export of ") + QString::number(done.rows) + QStringLiteral(" events: ") +
          Fixed(exportMs, 0) + QStringLiteral(" ms, ") + Fixed(double(QFileInfo(csv).size()) / 1e6, 1) +
          QStringLiteral(" MB"));
    return 0;
}
