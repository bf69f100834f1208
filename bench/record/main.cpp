// Whether keeping the record costs the tick anything. The connection controller polls the controller
// simulator on 127.0.0.250, and the bench times each tick: the controller's own work and the rows the
// tick hands to the record. Ticks come every 20 ms and every tenth tick hands over a row, so the
// record takes 5 rows a second, as a busy machine's alarms, tool changes and sends never would; the
// writer writes them with a sync per row on its own thread meanwhile.
//
// Rounds with the record off and on alternate; each prints its median, 99th percentile and worst
// tick, then the medians of the rounds side by side (goal: the 99th percentile with the record on
// within 1 ms of off).
//
// Then the size of a long record: a busy shop's day (50 jobs, each a file sent with its SHA-256, a job
// started and finished with its machining interval, a tool change asked and done, and an alarm
// raised and cleared every tenth job; connection rows each morning) is written for a year, and the
// file's size after a checkpoint is scaled to ten years.
//
//   bench_record [--rounds N (default 5)] [--ticks N per round (default 1500)] [--days N (default 365)]

#include "bench/common/BenchSupport.h"
#include "link/ConnectionController.h"
#include "link/LinkStatus.h"
#include "record/RecordDatabase.h"
#include "record/RecordWriter.h"
#include "record/RecordSchema.h"
#include "sim/ControllerSimulator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <vector>

using namespace korva;
using bench::Fixed;
using bench::Print;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* Address = "127.0.0.250";
constexpr std::array<std::uint8_t, 4> AddressOctets{127, 0, 0, 250};
constexpr int TickMs = 20;
constexpr int RowEveryTicks = 10;

struct Figures {
    double medianMs = 0;
    double p99Ms = 0;
    double worstMs = 0;
};

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * double(values.size() - 1));
    return values[index];
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

RecordEvent Row(int n)
{
    RecordEvent e;
    e.kind = RecordKind::AlarmRaised;
    e.timeUtcMs = QDateTime::currentMSecsSinceEpoch();
    e.machine = QStringLiteral("Bench mill");
    e.controller = QStringLiteral("K8-7000 · v3.10");
    e.code = n % 20;
    e.text = QStringLiteral("Alarm: Y HARD LIMIT ALARM");
    return e;
}

Figures Round(ConnectionController& controller, RecordWriter* record, int ticks)
{
    std::vector<double> durations;
    durations.reserve(std::size_t(ticks));
    for (int i = 0; i < ticks; ++i) {
        const auto start = Clock::now();
        controller.Tick();
        if (record && i % RowEveryTicks == 0)
            record->Add(Row(i));
        durations.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        Wait(TickMs);
    }
    return {bench::Median(durations), Percentile(durations, 0.99),
            *std::max_element(durations.begin(), durations.end())};
}

QString Line(const QString& what, const Figures& f)
{
    return what + QStringLiteral(": median ") + Fixed(f.medianMs * 1000, 1) + QStringLiteral(" us, p99 ") +
           Fixed(f.p99Ms * 1000, 1) + QStringLiteral(" us, worst ") + Fixed(f.worstMs * 1000, 1) + QStringLiteral(" us");
}

// Rows of one busy day starting at `dayStartMs`.
void AddDay(QList<RecordEvent>& events, QList<MachiningInterval>& intervals, std::int64_t dayStartMs, int day)
{
    auto row = [&](RecordKind kind, std::int64_t atMs) -> RecordEvent& {
        RecordEvent e;
        e.kind = kind;
        e.timeUtcMs = atMs;
        e.machine = QStringLiteral("Router 2");
        e.controller = QStringLiteral("K8-7012 · v3.10 · KORVA Mill");
        events.append(e);
        return events.last();
    };
    std::int64_t t = dayStartMs + 6LL * 3600 * 1000;
    row(RecordKind::ConnectionStarted, t);
    row(RecordKind::Identified, t + 400);
    for (int job = 0; job < 50; ++job) {
        t += 60000;
        RecordEvent& sent = row(RecordKind::FileSent, t);
        sent.fileName = QStringLiteral("bracket-") + QString::number(day) + QLatin1Char('-') + QString::number(job) +
                        QStringLiteral(".nc");
        sent.path = QStringLiteral("/Users/machinist/Jobs/2026/Customer ") + QString::number(job % 7) +
                    QLatin1Char('/') + sent.fileName;
        sent.fileBytes = 250000 + job * 1000;
        sent.sha256Hex = QByteArray(64, 'a' + char(job % 6));
        sent.driveFolder = QStringLiteral("JOBS");
        sent.route = QStringLiteral("drop");
        sent.durationMs = 2400;
        sent.text = QStringLiteral("File sent: ") + sent.fileName;
        t += 30000;
        row(RecordKind::JobStarted, t);
        if (job % 2 == 0) {
            row(RecordKind::ToolChangeAsked, t + 300000).text = QStringLiteral("Change Tool");
            row(RecordKind::ToolChangeDone, t + 360000);
        }
        if (job % 10 == 0) {
            RecordEvent& alarm = row(RecordKind::AlarmRaised, t + 400000);
            alarm.code = 7;
            alarm.text = QStringLiteral("Alarm: Y HARD LIMIT ALARM");
            row(RecordKind::AlarmCleared, t + 460000).code = 7;
        }
        const std::int64_t end = t + 480000;
        intervals.append({t, end, QStringLiteral("Router 2")});
        RecordEvent& done = row(RecordKind::JobFinished, end + 200);
        done.count = job + 1;
        done.jobTimeS = 480;
        done.machiningMs = 480000;
        t = end + 10000;
    }
    row(RecordKind::Disconnected, t + 60000);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 5;
    int ticks = 1500;
    int days = 365;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--ticks"))
            ticks = std::max(100, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--days"))
            days = std::max(1, args[i + 1].toInt());
    }

    sim::SimulatorOptions options;
    options.address = Address;
    sim::ControllerSimulator simulator(options);
    QString error;
    if (!simulator.Start(&error)) {
        Print(QStringLiteral("bench_record: the simulator did not start: ") + error);
        return 1;
    }
    simulator.SetMachineState(2);

    LinkShared link;
    QTimer tickTimer; // not connected: the bench ticks
    QTimer watchdogTimer;
    ConnectionController controller(link, tickTimer, watchdogTimer);
    controller.StartConnection(false, AddressOctets, QStringLiteral("Bench mill"));
    for (int i = 0; i < 500 && link.LinkStatus.LinkState.load() != LinkPolling; ++i) {
        controller.Tick();
        Wait(TickMs);
    }
    if (link.LinkStatus.LinkState.load() != LinkPolling) {
        Print(QStringLiteral("bench_record: the link did not reach polling"));
        return 1;
    }

    QTemporaryDir folder;
    RecordWriter record(folder.filePath(RecordFileName));
    record.Start();

    Print(QStringLiteral("Tick duration, record off and on, ") + QString::number(ticks) + QStringLiteral(" ticks of ") +
          QString::number(TickMs) + QStringLiteral(" ms a round, a row every ") + QString::number(RowEveryTicks) +
          QStringLiteral(" ticks (5 rows a second)"));
    std::vector<double> offP99, onP99, offMedian, onMedian;
    for (int r = 1; r <= rounds; ++r) {
        const Figures off = Round(controller, nullptr, ticks);
        Print(Line(QStringLiteral("  round ") + QString::number(r) + QStringLiteral(" off"), off));
        const Figures on = Round(controller, &record, ticks);
        Print(Line(QStringLiteral("  round ") + QString::number(r) + QStringLiteral(" on "), on));
        offP99.push_back(off.p99Ms);
        onP99.push_back(on.p99Ms);
        offMedian.push_back(off.medianMs);
        onMedian.push_back(on.medianMs);
    }
    record.Flush();
    const double off99 = bench::Median(offP99);
    const double on99 = bench::Median(onP99);
    Print(QStringLiteral("Rows written: ") + QString::number(record.Written()));
    Print(QStringLiteral("Median of the rounds: median off ") + Fixed(bench::Median(offMedian) * 1000, 1) +
          QStringLiteral(" us, on ") + Fixed(bench::Median(onMedian) * 1000, 1) + QStringLiteral(" us; p99 off ") +
          Fixed(off99 * 1000, 1) + QStringLiteral(" us, on ") + Fixed(on99 * 1000, 1) + QStringLiteral(" us"));
    Print(QStringLiteral("p99 on - off: ") + Fixed((on99 - off99) * 1000, 1) + QStringLiteral(" us (goal: at most 1000 us); ratio on/off ") +
          Fixed(off99 > 0 ? on99 / off99 : 0, 2));
    controller.Shutdown();

    // The size of a long record.
    const QString sizePath = folder.filePath(QStringLiteral("size.sqlite"));
    qint64 rows = 0;
    {
        RecordDatabase db(sizePath, QStringLiteral("size"));
        db.Open();
        const std::int64_t start = 1767225600000; // 2026-01-01T00:00Z
        for (int day = 0; day < days; ++day) {
            QList<RecordEvent> events;
            QList<MachiningInterval> intervals;
            AddDay(events, intervals, start + std::int64_t(day) * 86400000, day);
            rows += events.size() + intervals.size();
            db.Add(events, intervals);
        }
    }
    const double bytes = double(QFileInfo(sizePath).size() + QFileInfo(sizePath + QStringLiteral("-wal")).size());
    Print(QStringLiteral("Record of ") + QString::number(days) + QStringLiteral(" busy days (50 jobs a day): ") +
          QString::number(rows) + QStringLiteral(" rows, ") + Fixed(bytes / 1048576.0, 1) + QStringLiteral(" MiB, ") +
          Fixed(bytes / double(rows), 0) + QStringLiteral(" bytes a row; ten years: ") +
          Fixed(bytes / days * 3652.5 / 1048576.0, 0) + QStringLiteral(" MiB"));
    return 0;
}
