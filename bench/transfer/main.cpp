// The transfer engine at wire speed: a file sent by the real engine (Send_NC_File_Thread_Class)
// through the real receiver thread to an in-process controller simulator on loopback, interleaved
// with lock-step runs of the same payload over the same link (bench/common/LockStep: blocking on
// the socket for each acknowledgement, the limit of one chunk in flight). Twice: with the simulator
// answering at once, and answering every request 200 us late (a wired network's round trip).
// Prints each run, the medians, the engine's speed as a ratio of the lock-step limit of the same
// process run (goals: 0.75 answering at once, 0.9 at 200 us), and the CPU time per MB.
//
//   bench_transfer [runs per kind (default 9)] [payload MiB (default 10)]

#include "bench/common/BenchSupport.h"
#include "bench/common/LockStep.h"
#include "link/ReceiverThread.h"
#include "sim/ControllerSimulator.h"
#include "transfer/TransferEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace korva;
using namespace korva::bench;
using Clock = std::chrono::steady_clock;

namespace {

// One benchmark kind: the address the simulator binds and both senders aim at, the simulator's
// reply delay in microseconds, and the engine-to-lock-step speed ratio that is printed as the goal
// but never compared.
struct Setting {
    const char* title;
    const char* address;
    int replyDelayUs;
    double goal;
};

// User plus system CPU time of the whole process in seconds, all threads included; callers only
// use the difference of two readings. For example, 1 s 200000 us of user time and 0 s 300000 us of
// system time gives 1.5 s.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread only; it is read inside the engine's callbacks, so it measures
// the engine thread and leaves out the receiver and the simulator.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Result of one engine transfer; ok stays false unless the link ended in LinkFileSent and exactly
// two timing marks were taken.
struct EngineRun {
    bool ok = false;
    double seconds = 0;          // from the opened file to the engine's end
    double engineCpuSeconds = 0; // the engine thread alone
    double processCpuSeconds = 0;
};

// The program's side of the link: shared state, send path and receiver thread.
class ProgramLink {
public:
    // Opens the transmit socket and then starts the receiver thread on the same LinkShared; the
    // thread keeps running until the destructor.
    ProgramLink(const char* address, int controllerPort) {
        link.Network.ControllerAddress = address;
        link.Sender.OpenTxSocket(address, controllerPort);
        receiver = std::make_unique<UDP_Server_Thread_Class>(link);
        receiver->start();
    }
    // Interrupts and joins the receiver thread before the members it was built on are destroyed.
    ~ProgramLink() {
        receiver->requestInterruption();
        receiver->wait();
    }
    // Waits up to 100 × 10 ms for the receiver to report that it runs, then sends up to 20
    // Identify requests. After each one it waits up to 50 × 10 ms for the receiver to set
    // LinkIdentified, so it gives up after about 10 s.
    bool Identify() {
        for (int i = 0; i < 100 && !link.ReceiverRunning.load(); ++i)
            QThread::msleep(10);
        // Set before the first request, because the receiver sets LinkIdentified on an identity
        // reply only from the connecting or polling state.
        link.LinkStatus.LinkState.store(LinkConnecting);
        for (int i = 0; i < 20; ++i) {
            // Read on every try, so each Identify carries the receiver's current local port, where
            // the simulator will answer.
            const std::int32_t port = link.Network.LocalPort.load();
            link.Sender.Send([port](RequestBuffer& b) { return BuildIdentify(b, port); });
            for (int w = 0; w < 50; ++w) {
                if (link.LinkStatus.LinkState.load() == LinkIdentified)
                    return true;
                QThread::msleep(10);
            }
        }
        return false;
    }
    // Runs the engine to its end on its own thread. The time runs between its first and last
    // showFileLine calls, so thread start-up and join fall outside the measured span.
    EngineRun Send(const QString& path) {
        // Atomics, because the callback writes them on the engine thread while this thread reads
        // them after wait().
        struct Marks {
            std::atomic<int> calls{0};
            std::atomic<std::int64_t> startNs{0}, endNs{0};
            std::atomic<double> cpuStart{0}, cpuEnd{0};
        } marks;
        TransferEngineCallbacks callbacks;
        // Both lines are handed over on the engine's thread: the first after the file is opened,
        // the last as the engine's final step.
        callbacks.showFileLine = [&marks](const QString&) {
            const auto now = Clock::now().time_since_epoch().count();
            // fetch_add returns the earlier count: the first call (0) marks the start, and every
            // later call overwrites the end. A run with any other count than two is rejected
            // below.
            if (marks.calls.fetch_add(1) == 0) {
                marks.startNs = now;
                marks.cpuStart = ThreadCpuSeconds();
            } else {
                marks.endNs = now;
                marks.cpuEnd = ThreadCpuSeconds();
            }
        };
        TransferJob job;
        job.nativePath = QFile::encodeName(path);
        job.fileName = "transfer.nc";
        // Progress is reset so each run starts from zero rather than from the previous run's
        // totals.
        shared.TransferProgress.Percent.store(0);
        shared.TransferProgress.SentBytes.store(0);
        link.LinkStatus.LinkState.store(LinkSendingFile);
        // Taken before the engine object is built, so the figure includes thread creation, the
        // receiver thread and the in-process simulator during the run.
        const double cpu0 = ProcessCpuSeconds();
        Send_NC_File_Thread_Class engine(link, shared, std::move(job), std::move(callbacks));
        engine.start();
        engine.wait();
        EngineRun run;
        run.processCpuSeconds = ProcessCpuSeconds() - cpu0;
        run.ok = link.LinkStatus.LinkState.load() == LinkFileSent && marks.calls.load() == 2;
        // Converts steady_clock ticks to seconds with the clock's period. With a nanosecond
        // period, 250000000 ticks gives 0.25 s.
        run.seconds =
            double(marks.endNs.load() - marks.startNs.load()) * Clock::period::num / Clock::period::den;
        run.engineCpuSeconds = marks.cpuEnd.load() - marks.cpuStart.load();
        // Set back to polling so the next run's Identify, which the receiver accepts from polling
        // or connecting, can move the link to LinkIdentified.
        link.LinkStatus.LinkState.store(LinkPolling);
        return run;
    }

    LinkShared link;
    TransferShared shared;
    std::unique_ptr<UDP_Server_Thread_Class> receiver;
};

// Compares the file the simulator wrote with the payload; a file that cannot be opened counts as
// different.
bool SameBytes(const QString& path, const QByteArray& payload) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == payload;
}

// Runs one setting on a fresh simulator with its own temporary folder. Lock-step and engine
// transfers alternate within each run, so changes in machine load reach both kinds alike. The
// first failure returns false.
bool RunSetting(const Setting& setting, int runs, const QByteArray& payload, const QString& source) {
    QTemporaryDir usb;
    sim::SimulatorOptions options;
    options.address = setting.address;
    // Port 0 lets the system choose a free port; simulator.Port() gives the chosen one after
    // Start.
    options.port = 0;
    options.usbFolder = usb.path();
    options.replyDelayUs = setting.replyDelayUs;
    sim::ControllerSimulator simulator(options);
    QString error;
    if (!usb.isValid() || !simulator.Start(&error)) {
        Print(QStringLiteral("simulator did not start: %1").arg(error));
        return false;
    }
    // Lock-step replies arrive on this socket, on a system-chosen port separate from the program's
    // receiver.
    UdpSocket rx;
    if (!rx.Bind("0.0.0.0", "0")) {
        Print(QStringLiteral("cannot bind the lock-step receive socket"));
        return false;
    }
    RequestSender lockStepSender;
    lockStepSender.OpenTxSocket(setting.address, simulator.Port());
    ProgramLink program(setting.address, simulator.Port());

    Print(QString());
    Print(QStringLiteral("== %1").arg(QString::fromLatin1(setting.title)));
    // Rates use decimal megabytes while the payload is sized in MiB, so 10 MiB is about 10.49 MB.
    const double megabytes = double(payload.size()) / 1e6;
    std::vector<double> lockStepRates, engineRates, lockStepCpu, engineCpu, engineProcessCpu;
    for (int run = 1; run <= runs; ++run) {
        // The simulator answers at the port of the latest Identify: each side announces its own.
        if (!IdentifyTo(lockStepSender, rx)) {
            Print(QStringLiteral("the simulator did not answer the lock-step Identify"));
            return false;
        }
        // Whole-process CPU time around the blocking lock-step send, so the simulator's share is
        // included.
        const double cpu0 = ProcessCpuSeconds();
        const LockStepResult l = SendLockStep(lockStepSender, rx, payload, "lockstep.nc");
        const double lockCpu = ProcessCpuSeconds() - cpu0;
        if (!l.ok) {
            Print(QStringLiteral("run %1: lock-step refused").arg(run));
            return false;
        }
        // The byte check is only printed: a difference shows as DIFFERENT, but the run still
        // counts.
        const bool lockSame = SameBytes(QDir(usb.path()).filePath(QStringLiteral("lockstep.nc")), payload);

        if (!program.Identify()) {
            Print(QStringLiteral("the simulator did not answer the program's Identify"));
            return false;
        }
        const EngineRun e = program.Send(source);
        if (!e.ok) {
            Print(QStringLiteral("run %1: the engine did not send the file (TransferResult %2)")
                      .arg(run)
                      .arg(program.link.LinkStatus.TransferResult.load()));
            return false;
        }
        const bool engineSame = SameBytes(QDir(usb.path()).filePath(QStringLiteral("transfer.nc")), payload);

        // For example, 10.49 MB sent in 0.5 s is 20.97 MB/s, and 0.2 s of CPU time over 10.49 MB
        // is 19.1 ms per MB.
        lockStepRates.push_back(megabytes / l.seconds);
        engineRates.push_back(megabytes / e.seconds);
        lockStepCpu.push_back(lockCpu * 1000 / megabytes);
        engineCpu.push_back(e.engineCpuSeconds * 1000 / megabytes);
        engineProcessCpu.push_back(e.processCpuSeconds * 1000 / megabytes);
        Print(
            QStringLiteral("run %1: lock-step %2 MB/s (round trip %3 us, file %4); engine %5 MB/s (file %6), "
                           "ratio %7; engine thread %8 ms CPU/MB")
                .arg(QString::number(run), Fixed(lockStepRates.back(), 2), Fixed(l.meanRoundTripUs, 1),
                     lockSame ? QStringLiteral("identical") : QStringLiteral("DIFFERENT"),
                     Fixed(engineRates.back(), 2),
                     engineSame ? QStringLiteral("identical") : QStringLiteral("DIFFERENT"),
                     Fixed(engineRates.back() / lockStepRates.back(), 2), Fixed(engineCpu.back(), 1)));
    }
    // A ratio of the medians, not the median of the per-run ratios: with lock-step at 20 MB/s and
    // the engine at 16 MB/s it is 0.80.
    const double ratio = Median(engineRates) / Median(lockStepRates);
    Print(QStringLiteral(
              "median: lock-step %1 MB/s, engine %2 MB/s: ratio to the lock-step limit %3 (goal >= %4)")
              .arg(Fixed(Median(lockStepRates), 2), Fixed(Median(engineRates), 2), Fixed(ratio, 2),
                   Fixed(setting.goal, 2)));
    Print(QStringLiteral("CPU time per MB (median): engine thread %1 ms; whole process during the engine's "
                         "run %2 ms (engine, receiver thread, simulator); during a lock-step run %3 ms")
              .arg(Fixed(Median(engineCpu), 1), Fixed(Median(engineProcessCpu), 1),
                   Fixed(Median(lockStepCpu), 1)));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // A missing argument takes the default; a non-numeric or zero argument parses as 0 and is
    // raised to 1.
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 9;
    const int mebibytes = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 10;

    QTemporaryDir files;
    // Cast to qsizetype before multiplying, so a large MiB argument does not overflow int; 10 MiB
    // is 10485760 bytes.
    const QByteArray payload = RandomPayload(qsizetype(mebibytes) * 1024 * 1024, 7);
    const QString source = files.filePath(QStringLiteral("transfer.nc"));
    QFile file(source);
    // The whole payload must be written; a short write ends the program with 1 before any
    // simulator starts.
    if (!files.isValid() || !file.open(QIODevice::WriteOnly) || file.write(payload) != payload.size()) {
        Print(QStringLiteral("cannot write the file to send"));
        return 1;
    }
    file.close();

    Print(QStringLiteral("transfer engine against the lock-step limit: %1 MiB in %2 chunks, %3 runs of each, "
                         "interleaved, on loopback")
              .arg(QString::number(mebibytes), QString::number(ChunkCount(payload.size())),
                   QString::number(runs)));
    // The settings run in order; the second reuses the payload and the source file with a new
    // simulator and a new program link.
    const Setting settings[] = {
        {"simulator answering at once", "127.0.0.99", 0, 0.75},
        {"simulator answering 200 us late", "127.0.0.100", 200, 0.9},
    };
    // Stops at the first setting that fails and exits with 1.
    for (const Setting& setting : settings)
        if (!RunSetting(setting, runs, payload, source))
            return 1;
    return 0;
}
