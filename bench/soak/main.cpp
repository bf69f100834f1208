// The program for a long while against a controller that misbehaves. The program's windows run in
// this process, offscreen, and are driven through their handlers as a user would drive them: the
// connect window connects to a korva-sim process on 127.0.0.120 that loses and duplicates
// datagrams, answers late, falls silent for more than ten seconds now and then, runs demonstration
// jobs and raises an alarm that clears again. Every few seconds, while the machine stands stopped, a
// freshly made G-code file is dropped on the main window and sent; every minute the tool table is
// fetched; every failure message is dismissed with OK.
//
// Prints the transfers started, sent and failed (by the message shown), every sent file compared
// byte for byte with the one on the simulator's drive, the tool fetches completed, the longest time
// each link state lasted, and resident memory, open descriptors and threads sampled every 10 s with
// the slope of a straight line fitted to the samples after the warm-up. Goals: nothing stuck, every
// file that reached "File sent" identical, memory slope below 1 MiB per hour, descriptors and
// threads flat. Asserts nothing.
//
//   bench_soak [--minutes N (10)] [--warmup-minutes N (5)] [--seed N (1)] [--loss P (0.03)]
//              [--delay MS (25)] [--silence-every S (75)] [--silence-for T (12)] [--sim PATH]

#include "app/controls/ErrorHandler.h"
#include "app/controls/KorvaApplication.h"
#include "app/controls/ImageButton.h"
#include "app/controls/MessageWindow.h"
#include "app/windows/AppShell.h"
#include "app/windows/ConnectWindow.h"
#include "app/windows/MainWindow.h"
#include "bench/common/BenchSupport.h"
#include "link/ConnectionController.h"
#include "link/LinkStatus.h"
#include "tools/ui/ToolsPanel.h"
#include "transfer/TransferTexts.h"
#include "transfer/ui/TransferPanel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace korva;
using bench::Fixed;
using bench::Print;

namespace {

// The soak's own loopback address (see tests/support/LoopbackAddresses.h, BenchSoak).
constexpr std::array<int, 4> ControllerOctets{127, 0, 0, 120};
constexpr const char* ControllerAddress = "127.0.0.120";
// The folder on the simulated drive the files are sent into (typed into the folder box).
constexpr const char* DriveFolder = "SOAK";

constexpr int MonitorMs = 20;   // how often the link state is looked at and the next step taken
constexpr int SampleMs = 10000; // memory, descriptors, threads
// A sample falls due every SampleMs and is taken between two transfers, when the engine's thread
// and its open file are gone, so that the figures compare like with like; a transfer that runs
// this long does not hold it back any further.
constexpr int SampleWaitMs = 30000;
constexpr int HeartbeatMs = 60000; // one progress line
constexpr int FetchEveryMs = 60000;
constexpr int DismissAfterMs = 300; // a message is read for this long before OK is clicked
// A transfer or a fetch that has gone on this long is reported as stuck (and still waited for).
constexpr int StuckAfterMs = 120000;
// The link left state 7 this long ago and no outcome was shown: a transfer without an outcome.
constexpr int OutcomeGraceMs = 5000;
constexpr int DrainMs = 90000;         // at the end: the longest wait for a running transfer or fetch
constexpr int ConnectWithinMs = 60000; // the splash's 3 s and the first connection

struct Options {
    double minutes = 10;
    double warmupMinutes = 5;
    quint32 seed = 1;
    double loss = 0.03;
    int delayMs = 25;
    double silenceEvery = 75;
    double silenceFor = 12;
    QString simPath;
};

std::optional<Options> ParseOptions(const QStringList& args) {
    Options o;
    o.simPath = QString::fromUtf8(KORVA_SIM_PATH);
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const QString& value = args[i + 1];
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (name == QLatin1String("--sim")) {
            o.simPath = value;
            ok = !value.isEmpty();
        } else if (!ok) {
            return std::nullopt;
        } else if (name == QLatin1String("--minutes") && number > 0) {
            o.minutes = number;
        } else if (name == QLatin1String("--warmup-minutes") && number >= 0) {
            o.warmupMinutes = number;
        } else if (name == QLatin1String("--seed") && number >= 0 && number <= 4294967295.0) {
            o.seed = static_cast<quint32>(number);
        } else if (name == QLatin1String("--loss") && number >= 0 && number <= 1) {
            o.loss = number;
        } else if (name == QLatin1String("--delay") && number >= 0 && number <= 60000) {
            o.delayMs = static_cast<int>(number);
        } else if (name == QLatin1String("--silence-every") && number > 0) {
            o.silenceEvery = number;
        } else if (name == QLatin1String("--silence-for") && number > 0) {
            o.silenceFor = number;
        } else {
            return std::nullopt;
        }
    }
    if (args.size() % 2 == 0 || o.silenceFor >= o.silenceEvery)
        return std::nullopt;
    return o;
}

QString Number(double value) {
    return QString::number(value);
}

// One "Key:   1234 kB" line of /proc/self/status, in KiB.
std::optional<double> StatusKib(const QByteArray& key) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith(key + ':'))
            continue;
        bool ok = false;
        const double kib = line.mid(key.size() + 1).simplified().split(' ').value(0).toDouble(&ok);
        return ok ? std::optional<double>(kib) : std::nullopt;
    }
    return std::nullopt;
}

int EntriesIn(const QString& folder) {
    return static_cast<int>(
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

QString StateName(int state) {
    switch (state) {
    case LinkNeverConnected:
        return QStringLiteral("0 never connected");
    case LinkConnecting:
        return QStringLiteral("1 connecting");
    case LinkIdentified:
        return QStringLiteral("2 identified");
    case LinkSettingClock:
        return QStringLiteral("3 setting the clock");
    case LinkPolling:
        return QStringLiteral("5 polling");
    case LinkResettingJobCount:
        return QStringLiteral("6 resetting the job count");
    case LinkSendingFile:
        return QStringLiteral("7 sending a file");
    case LinkFileSent:
        return QStringLiteral("8 file sent");
    case LinkFetchingTools:
        return QStringLiteral("9 fetching tools");
    case LinkToolsFetched:
        return QStringLiteral("10 tools fetched");
    default:
        return QString::number(state);
    }
}

// A message on one line: its line breaks as " / ".
QString OneLine(const QString& text) {
    QString line = text;
    return line.replace(QLatin1Char('\n'), QStringLiteral(" / "));
}

struct Sample {
    double seconds;
    double rssMib;
    int fds;
    int threads;
};

// Slope of the least-squares line through (x, y), in y per x; nullopt with fewer than two points.
std::optional<double> Slope(const std::vector<double>& x, const std::vector<double>& y) {
    const size_t n = x.size();
    if (n < 2)
        return std::nullopt;
    double mx = 0;
    double my = 0;
    for (size_t i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= double(n);
    my /= double(n);
    double sxy = 0;
    double sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    if (sxx <= 0)
        return std::nullopt;
    return sxy / sxx;
}

class Soak : public QObject {
public:
    Soak(const Options& options, const QString& folder)
        : o_(options), folder_(folder), random_(options.seed) {}

    // Starts korva-sim and the program's windows; false (with a line printed) when either fails.
    bool Start();
    // After the event loop: the windows destroyed, the simulator stopped, the summary printed.
    void Finish();

private:
    struct Transfer {
        int number = 0;
        QString name;
        QString path;
        QByteArray bytes;
        qint64 startedMs = 0;
        qint64 leftSendingMs = -1; // when the link was first seen out of state 7
        bool stuckReported = false;
    };
    struct Fetch {
        qint64 startedMs = 0;
        bool stuckReported = false;
    };

    qint64 Now() const { return clock_.elapsed(); }
    TfrmMain& Main() { return *shell_->frmMain(); }
    int LinkState() { return Main().Link().LinkStatus.LinkState.load(); }

    void Tick();
    void ObserveLinkState();
    void Connect();
    void DismissMessage();
    void FollowTransfer();
    void FollowFetch();
    bool StartTransfer();
    bool StartFetch();
    void OnSucceeded(const QString& fileName);
    void OnFailed(int code, const QString& message, const QString& fileName);
    void EndTransfer();
    void TakeSample();
    void Heartbeat();
    void EndRun();
    void PrintSummary();
    QString DrivePath(const QString& name) const;

    const Options o_;
    const QString folder_;
    std::mt19937 random_;
    QElapsedTimer clock_;
    QProcess sim_;
    std::unique_ptr<AppShell> shell_;
    QTimer monitor_;
    QTimer sampler_;
    QTimer heartbeat_;

    enum class Phase { Splash, Connecting, Running, Draining } phase_ = Phase::Splash;
    qint64 runEndMs_ = 0;
    qint64 drainStartMs_ = 0;
    qint64 nextTransferMs_ = 0;
    qint64 nextFetchMs_ = 0;
    qint64 messageSeenMs_ = -1;
    qint64 sampleDueMs_ = -1;

    std::optional<Transfer> transfer_;
    std::optional<Fetch> fetch_;
    int transferNumber_ = 0;

    // Figures.
    int started_ = 0;
    int sent_ = 0;
    int failed_ = 0;
    int withoutOutcome_ = 0;
    int notTaken_ = 0; // send clicks the window did not turn into a transfer
    int stuckTransfers_ = 0;
    QMap<QString, int> failures_;      // message shown -> count
    QMap<QString, int> otherMessages_; // messages not from a transfer
    int identical_ = 0;
    int different_ = 0;
    int missing_ = 0;
    int failedButWhole_ = 0; // failed, yet the drive holds the whole file
    qint64 longestTransferMs_ = 0;
    int fetchesStarted_ = 0;
    int fetchesCompleted_ = 0;
    int fetchesAbandoned_ = 0;
    int stuckFetches_ = 0;
    qint64 longestFetchMs_ = 0;
    QStringList errors_; // texts the general error handler would have shown
    QString lastFailureMessage_;

    int state_ = -1;
    qint64 stateSinceMs_ = 0;
    std::array<qint64, 11> longestStateMs_{};
    std::array<int, 11> stateSpells_{};
    std::vector<Sample> samples_;
};

QString Soak::DrivePath(const QString& name) const {
    return folder_ + QStringLiteral("/usb/") + QLatin1String(DriveFolder) + QLatin1Char('/') + name;
}

bool Soak::Start() {
    clock_.start();
    QDir().mkpath(folder_ + QStringLiteral("/usb"));
    QDir().mkpath(folder_ + QStringLiteral("/files"));
    QDir().mkpath(folder_ + QStringLiteral("/app"));

    // clang-format off
    const QStringList simArgs{
        QStringLiteral("--address"),       QLatin1String(ControllerAddress),
        QStringLiteral("--usb"),           folder_ + QStringLiteral("/usb"),
        QStringLiteral("--seed"),          QString::number(o_.seed),
        QStringLiteral("--loss-requests"), Number(o_.loss),
        QStringLiteral("--loss-replies"),  Number(o_.loss),
        QStringLiteral("--duplicate-replies"),
        QStringLiteral("--delay"),         QString::number(o_.delayMs),
        QStringLiteral("--silence-every"), Number(o_.silenceEvery),
        QStringLiteral("--silence-for"),   Number(o_.silenceFor),
        QStringLiteral("--job"),
        QStringLiteral("--job-seconds"),   QStringLiteral("15"),
        QStringLiteral("--job-pause"),     QStringLiteral("30"),
        QStringLiteral("--alarm"),         QStringLiteral("12"),
        QStringLiteral("--alarm-every"),   QStringLiteral("53"),
        QStringLiteral("--alarm-for"),     QStringLiteral("7"),
    };
    // clang-format on
    Print(QStringLiteral("bench_soak: ") + Number(o_.minutes) + QStringLiteral(" min, warm-up ") +
          Number(o_.warmupMinutes) + QStringLiteral(" min, seed ") + QString::number(o_.seed));
    Print(QStringLiteral("korva-sim ") + simArgs.join(QLatin1Char(' ')));
    sim_.setProcessChannelMode(QProcess::MergedChannels);
    sim_.setStandardOutputFile(folder_ + QStringLiteral("/korva-sim.log"));
    sim_.start(o_.simPath, simArgs);
    if (!sim_.waitForStarted(10000)) {
        Print(QStringLiteral("cannot start ") + o_.simPath + QStringLiteral(": ") + sim_.errorString());
        return false;
    }
    // It binds at once; a port that is taken ends it at once.
    if (sim_.waitForFinished(500)) {
        Print(QStringLiteral("korva-sim ended at once (exit code ") + QString::number(sim_.exitCode()) +
              QStringLiteral("); its output is in the summary"));
        return false;
    }

    SetErrorPresenter([this](const QString& text) { errors_ << text; });
    shell_ = std::make_unique<AppShell>(folder_ + QStringLiteral("/app/"));
    shell_->Create();
    shell_->Start();

    // A transfer's outcome as the connection controller reports it, with the message the message
    // window shows for a failure.
    ConnectionController& controller = Main().Controller();
    connect(&controller, &ConnectionController::TransferEnded, this, [this](const TransferEnd& end) {
        const QString fileName = QString::fromUtf8(end.fileName);
        if (end.kind == TransferEnd::Kind::Sent)
            OnSucceeded(fileName);
        else if (end.kind == TransferEnd::Kind::Failed)
            OnFailed(end.result, TransferEndMessage(end), fileName);
    });

    connect(&monitor_, &QTimer::timeout, this, &Soak::Tick);
    connect(&sampler_, &QTimer::timeout, this, [this] {
        if (sampleDueMs_ < 0)
            sampleDueMs_ = Now();
    });
    connect(&heartbeat_, &QTimer::timeout, this, &Soak::Heartbeat);
    monitor_.start(MonitorMs);
    sampler_.start(SampleMs);
    heartbeat_.start(HeartbeatMs);
    runEndMs_ = static_cast<qint64>(o_.minutes * 60000.0);
    TakeSample();
    return true;
}

void Soak::Tick() {
    ObserveLinkState();
    DismissMessage();
    if (sampleDueMs_ >= 0 && (!transfer_ || Now() - sampleDueMs_ > SampleWaitMs)) {
        TakeSample();
        sampleDueMs_ = -1;
    }
    if ((phase_ == Phase::Splash || phase_ == Phase::Connecting) && Now() > ConnectWithinMs) {
        EndRun(); // Finish tells that the program never connected
        return;
    }
    switch (phase_) {
    case Phase::Splash:
        // The settings notice (no settings file yet) is answered first; then the connect window.
        if (shell_->frmConnect()->isVisible() && !shell_->frmMessage()->isVisible())
            Connect();
        return;
    case Phase::Connecting:
        if (LinkState() == LinkPolling) {
            Print(QStringLiteral("connected after ") + Fixed(double(Now()) / 1000.0, 1) +
                  QStringLiteral(" s"));
            // The tools panel open, as a user who fetches the tools would have it.
            Main().Tools().Img_Button_ToolsClick();
            // The folder on the drive, typed into the folder box.
            Main().Transfer().Edit_KORVA_Folder()->setText(QLatin1String(DriveFolder));
            Main().Transfer().Edit_KORVA_FolderChange(QLatin1String(DriveFolder));
            phase_ = Phase::Running;
            nextTransferMs_ = Now() + 2000;
            nextFetchMs_ = Now() + 20000;
        }
        return;
    case Phase::Running:
    case Phase::Draining:
        break;
    }

    FollowTransfer();
    FollowFetch();

    if (phase_ == Phase::Running && Now() >= runEndMs_) {
        phase_ = Phase::Draining;
        drainStartMs_ = Now();
    }
    if (phase_ == Phase::Draining) {
        if ((!transfer_ && !fetch_ && !shell_->frmMessage()->isVisible()) || Now() - drainStartMs_ > DrainMs)
            EndRun();
        return;
    }

    // One thing at a time, as a user would: nothing while a message is up or anything runs.
    if (transfer_ || fetch_ || shell_->frmMessage()->isVisible() || LinkState() != LinkPolling)
        return;
    if (Now() >= nextFetchMs_ && StartFetch())
        return;
    if (Now() >= nextTransferMs_)
        StartTransfer();
}

void Soak::ObserveLinkState() {
    const int state = LinkState();
    const qint64 now = Now();
    if (state == state_)
        return;
    if (state_ >= 0 && state_ < int(longestStateMs_.size())) {
        longestStateMs_[size_t(state_)] = std::max(longestStateMs_[size_t(state_)], now - stateSinceMs_);
        ++stateSpells_[size_t(state_)];
    }
    state_ = state;
    stateSinceMs_ = now;
}

void Soak::Connect() {
    TfrmConnect& c = *shell_->frmConnect();
    const auto boxes = c.OctetBoxes();
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setText(QString::number(ControllerOctets[i]));
    c.Edit_Machine_Name->setText(QStringLiteral("Soak"));
    c.Edit_Machine_NameChange();
    c.Img_Button_ConnectClick();
    phase_ = Phase::Connecting;
}

void Soak::DismissMessage() {
    TfrmMessage& m = *shell_->frmMessage();
    if (!m.isVisible()) {
        messageSeenMs_ = -1;
        return;
    }
    if (messageSeenMs_ < 0) {
        messageSeenMs_ = Now();
        return;
    }
    if (Now() - messageSeenMs_ < DismissAfterMs)
        return;
    const QString text = m.lbl_Message->text();
    if (text != lastFailureMessage_)
        ++otherMessages_[OneLine(text)];
    lastFailureMessage_.clear();
    m.Img_Button_OKClick();
    messageSeenMs_ = -1;
}

bool Soak::StartTransfer() {
    TfrmMain& w = Main();
    // The machine stands stopped: the drop target takes files and the send button is there.
    if (!w.FileDropsAllowed() || w.Transfer().Img_Send_File_Connect()->isHidden())
        return false;

    Transfer t;
    t.number = ++transferNumber_;
    t.name = QStringLiteral("soak_%1.nc").arg(t.number, 5, 10, QLatin1Char('0'));
    t.path = folder_ + QStringLiteral("/files/") + t.name;
    // Sizes from 1 KiB to 200 KiB, one in five on a chunk boundary or one byte past it.
    qsizetype size = std::uniform_int_distribution<qsizetype>(1024, 200 * 1024)(random_);
    if (std::uniform_int_distribution<int>(0, 4)(random_) == 0)
        size = qsizetype(1422) * std::uniform_int_distribution<int>(1, 144)(random_) +
               std::uniform_int_distribution<int>(0, 1)(random_);
    t.bytes = QByteArray("%\n(soak file ") + QByteArray::number(t.number) + ")\n";
    t.bytes += bench::RandomPayload(std::max<qsizetype>(0, size - t.bytes.size()),
                                    o_.seed * 7919u + quint32(t.number));
    QFile file(t.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(t.bytes) != t.bytes.size()) {
        Print(QStringLiteral("cannot write ") + t.path);
        nextTransferMs_ = Now() + 5000;
        return false;
    }
    file.close();

    w.FormDropFiles({QUrl::fromLocalFile(t.path)});
    w.Transfer().Img_Send_File_ConnectClick();
    if (LinkState() != LinkSendingFile) {
        ++notTaken_;
        QFile::remove(t.path);
        nextTransferMs_ = Now() + 2000;
        return false;
    }
    ++started_;
    t.startedMs = Now();
    transfer_ = std::move(t);
    return true;
}

void Soak::FollowTransfer() {
    if (!transfer_)
        return;
    Transfer& t = *transfer_;
    const qint64 now = Now();
    if (!t.stuckReported && now - t.startedMs > StuckAfterMs) {
        t.stuckReported = true;
        ++stuckTransfers_;
        Print(QStringLiteral("transfer of ") + t.name + QStringLiteral(" has run for ") +
              QString::number(StuckAfterMs / 1000) + QStringLiteral(" s without an outcome (link state ") +
              StateName(LinkState()) + QLatin1Char(')'));
    }
    if (LinkState() == LinkSendingFile) {
        t.leftSendingMs = -1;
        return;
    }
    if (t.leftSendingMs < 0)
        t.leftSendingMs = now;
    else if (now - t.leftSendingMs > OutcomeGraceMs) {
        ++withoutOutcome_;
        Print(QStringLiteral("transfer of ") + t.name + QStringLiteral(" ended without an outcome"));
        EndTransfer();
    }
}

void Soak::OnSucceeded(const QString& fileName) {
    if (!transfer_ || fileName != transfer_->name) {
        Print(QStringLiteral("\"File sent\" for ") + fileName +
              QStringLiteral(", which is not the file being sent"));
        return;
    }
    ++sent_;
    QFile onDrive(DrivePath(fileName));
    if (!onDrive.open(QIODevice::ReadOnly)) {
        ++missing_;
        Print(QStringLiteral("\"File sent\", but the drive has no ") + fileName);
    } else if (onDrive.readAll() != transfer_->bytes) {
        ++different_;
        Print(QStringLiteral("\"File sent\", but ") + fileName + QStringLiteral(" differs on the drive (") +
              QString::number(onDrive.size()) + QStringLiteral(" bytes, sent ") +
              QString::number(transfer_->bytes.size()) + QLatin1Char(')'));
    } else {
        ++identical_;
    }
    EndTransfer();
}

void Soak::OnFailed(int code, const QString& message, const QString& fileName) {
    ++failed_;
    ++failures_[QString::number(code) + QStringLiteral("  ") + OneLine(message)];
    lastFailureMessage_ = message;
    if (!transfer_ || fileName != transfer_->name) {
        Print(QStringLiteral("failure for ") + fileName +
              QStringLiteral(", which is not the file being sent"));
        return;
    }
    QFile onDrive(DrivePath(fileName));
    if (onDrive.open(QIODevice::ReadOnly) && onDrive.readAll() == transfer_->bytes)
        ++failedButWhole_;
    EndTransfer();
}

void Soak::EndTransfer() {
    Transfer& t = *transfer_;
    longestTransferMs_ = std::max(longestTransferMs_, Now() - t.startedMs);
    QFile::remove(t.path);
    QFile::remove(DrivePath(t.name));
    transfer_.reset();
    nextTransferMs_ = Now() + std::uniform_int_distribution<int>(2000, 6000)(random_);
}

bool Soak::StartFetch() {
    TfrmMain& w = Main();
    if (w.Tools().Img_Get_Tools_Data()->isHidden())
        return false;
    // The list scrolled away from the top first: the end of a fetch brings it back to tool 1, and
    // nothing else does, so that tells a completed fetch from one that was given up.
    w.Tools().lbl_Tools_Sliderbar_BackMouseDown(200);
    w.Tools().lbl_Tools_Sliderbar_BackMouseUp();
    if (w.Tools().FirstShownTool() == 1)
        Print(QStringLiteral("the tool list did not scroll; fetches are counted as completed"));
    w.Tools().Img_Get_Tools_DataClick();
    if (LinkState() != LinkFetchingTools)
        return false;
    ++fetchesStarted_;
    fetch_ = Fetch{Now(), false};
    nextFetchMs_ = Now() + FetchEveryMs;
    return true;
}

void Soak::FollowFetch() {
    if (!fetch_)
        return;
    const int state = LinkState();
    const qint64 now = Now();
    if (!fetch_->stuckReported && now - fetch_->startedMs > StuckAfterMs) {
        fetch_->stuckReported = true;
        ++stuckFetches_;
        Print(QStringLiteral("tool fetch has run for ") + QString::number(StuckAfterMs / 1000) +
              QStringLiteral(" s"));
    }
    // State 10 lasts until the next tick, which returns to polling and shows tool 1 again.
    if (state == LinkFetchingTools || state == LinkToolsFetched)
        return;
    longestFetchMs_ = std::max(longestFetchMs_, now - fetch_->startedMs);
    if (Main().Tools().FirstShownTool() == 1)
        ++fetchesCompleted_;
    else
        ++fetchesAbandoned_;
    fetch_.reset();
}

void Soak::TakeSample() {
    const std::optional<double> rss = StatusKib("VmRSS");
    samples_.push_back({double(Now()) / 1000.0, rss ? *rss / 1024.0 : 0.0,
                        EntriesIn(QStringLiteral("/proc/self/fd")),
                        EntriesIn(QStringLiteral("/proc/self/task"))});
}

void Soak::Heartbeat() {
    const Sample& s = samples_.back();
    Print(QStringLiteral("[") + QString::number(Now() / 60000).rightJustified(3) +
          QStringLiteral(" min] transfers ") + QString::number(started_) + QStringLiteral(" (sent ") +
          QString::number(sent_) + QStringLiteral(", failed ") + QString::number(failed_) +
          QStringLiteral("), fetches ") + QString::number(fetchesCompleted_) + QLatin1Char('/') +
          QString::number(fetchesStarted_) + QStringLiteral(", link ") + StateName(LinkState()) +
          QStringLiteral(", RSS ") + Fixed(s.rssMib, 1) + QStringLiteral(" MiB, fds ") +
          QString::number(s.fds) + QStringLiteral(", threads ") + QString::number(s.threads));
}

void Soak::EndRun() {
    monitor_.stop();
    sampler_.stop();
    heartbeat_.stop();
    TakeSample();
    ObserveLinkState();
    // The spell still running counts with its time so far.
    if (state_ >= 0 && state_ < int(longestStateMs_.size())) {
        longestStateMs_[size_t(state_)] = std::max(longestStateMs_[size_t(state_)], Now() - stateSinceMs_);
        ++stateSpells_[size_t(state_)];
    }
    QCoreApplication::exit(0);
}

void Soak::Finish() {
    const int endState = shell_ ? LinkState() : -1;
    const bool transferLeft = transfer_.has_value();
    const bool fetchLeft = fetch_.has_value();
    shell_.reset(); // the windows' destruction steps stop the link's threads
    SetErrorPresenter({});
    if (sim_.state() != QProcess::NotRunning) {
        sim_.terminate();
        if (!sim_.waitForFinished(5000)) {
            sim_.kill();
            sim_.waitForFinished(5000);
        }
    }
    if (phase_ == Phase::Splash || phase_ == Phase::Connecting) {
        Print(QStringLiteral("the program never connected"));
    } else {
        PrintSummary();
        Print(QStringLiteral("at the end: link ") + StateName(endState) +
              (transferLeft ? QStringLiteral(", a transfer still running") : QString()) +
              (fetchLeft ? QStringLiteral(", a fetch still running") : QString()));
    }

    // What the simulator did, from its log.
    QFile log(folder_ + QStringLiteral("/korva-sim.log"));
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray text = log.readAll();
        const auto count = [&](const char* part) { return QString::number(text.count(part)); };
        Print(QStringLiteral("simulator: ") + count("requests are not answered (simulated)") +
              QStringLiteral(" silences, ") + count("lost on its way") + QStringLiteral(" datagrams lost, ") +
              count("job finished") + QStringLiteral(" jobs, ") + count("alarm 12\n") +
              QStringLiteral(" alarms, ") + count("file complete") + QStringLiteral(" files complete"));
        if (phase_ == Phase::Splash || phase_ == Phase::Connecting)
            Print(QStringLiteral("simulator output (last part):\n") + QString::fromUtf8(text.right(2000)));
    }
}

void Soak::PrintSummary() {
    const auto row = [](const QString& name, const QString& value) {
        // A name longer than the column keeps two spaces before its value.
        Print(QStringLiteral("  ") + (name + QStringLiteral("  ")).leftJustified(50, QLatin1Char(' ')) +
              value);
    };
    const auto n = [](qint64 v) { return QString::number(v); };
    const auto seconds = [](qint64 ms) { return Fixed(double(ms) / 1000.0, 1) + QStringLiteral(" s"); };

    Print(QString());
    Print(QStringLiteral("==== bench_soak summary: ") + Fixed(double(Now()) / 60000.0, 1) +
          QStringLiteral(" min ===="));
    Print(QStringLiteral("transfers"));
    row(QStringLiteral("started"), n(started_));
    row(QStringLiteral("\"File sent\""), n(sent_));
    row(QStringLiteral("failed"), n(failed_));
    for (auto it = failures_.cbegin(); it != failures_.cend(); ++it)
        row(QStringLiteral("  code ") + it.key(), n(it.value()));
    row(QStringLiteral("failed, yet the whole file is on the drive"), n(failedButWhole_));
    row(QStringLiteral("ended without an outcome"), n(withoutOutcome_));
    row(QStringLiteral("stuck (no outcome after ") + n(StuckAfterMs / 1000) + QStringLiteral(" s)"),
        n(stuckTransfers_));
    row(QStringLiteral("send clicks not taken"), n(notTaken_));
    row(QStringLiteral("longest, click to outcome"), seconds(longestTransferMs_));
    Print(QStringLiteral("\"File sent\" files compared byte for byte on the simulator's drive"));
    row(QStringLiteral("identical"), n(identical_));
    row(QStringLiteral("different"), n(different_));
    row(QStringLiteral("missing"), n(missing_));
    Print(QStringLiteral("tool fetches"));
    row(QStringLiteral("started"), n(fetchesStarted_));
    row(QStringLiteral("completed"), n(fetchesCompleted_));
    row(QStringLiteral("given up (connection lost or left otherwise)"), n(fetchesAbandoned_));
    row(QStringLiteral("stuck (still fetching after ") + n(StuckAfterMs / 1000) + QStringLiteral(" s)"),
        n(stuckFetches_));
    row(QStringLiteral("longest, click to end"), seconds(longestFetchMs_));
    Print(QStringLiteral("messages other than transfer failures, dismissed"));
    if (otherMessages_.isEmpty())
        row(QStringLiteral("none"), QString());
    for (auto it = otherMessages_.cbegin(); it != otherMessages_.cend(); ++it)
        row(it.key(), n(it.value()));
    row(QStringLiteral("error boxes"), n(errors_.size()));
    for (const QString& e : errors_)
        row(QStringLiteral("  ") + OneLine(e), QString());

    Print(QStringLiteral("link states (looked at every ") + n(MonitorMs) +
          QStringLiteral(" ms, so a shorter spell may go unseen): times entered, longest"));
    for (size_t s = 0; s < longestStateMs_.size(); ++s) {
        if (stateSpells_[s] == 0)
            continue;
        row(StateName(int(s)),
            n(stateSpells_[s]).rightJustified(6) + QStringLiteral("   ") + seconds(longestStateMs_[s]));
    }

    // Resources, and their straight-line slopes after the warm-up.
    const double warmup = o_.warmupMinutes * 60.0;
    std::vector<double> hours;
    std::vector<double> rss;
    std::vector<double> fds;
    std::vector<double> threads;
    for (const Sample& s : samples_) {
        if (s.seconds < warmup)
            continue;
        hours.push_back(s.seconds / 3600.0);
        rss.push_back(s.rssMib);
        fds.push_back(s.fds);
        threads.push_back(s.threads);
    }
    Print(QStringLiteral("resources, sampled every ") + n(SampleMs / 1000) +
          QStringLiteral(" s between transfers (") + n(qint64(samples_.size())) +
          QStringLiteral(" samples, ") + n(qint64(hours.size())) + QStringLiteral(" after the warm-up of ") +
          Number(o_.warmupMinutes) + QStringLiteral(" min)"));
    const auto range = [&](const std::vector<double>& v, int decimals) {
        if (v.empty())
            return QStringLiteral("no samples after the warm-up");
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return QStringLiteral("first ") + Fixed(v.front(), decimals) + QStringLiteral(", last ") +
               Fixed(v.back(), decimals) + QStringLiteral(", min ") + Fixed(*lo, decimals) +
               QStringLiteral(", max ") + Fixed(*hi, decimals);
    };
    const auto slope = [&](const std::vector<double>& v) -> std::optional<double> { return Slope(hours, v); };
    row(QStringLiteral("resident memory (MiB), whole run"),
        QStringLiteral("first ") + Fixed(samples_.front().rssMib, 1) + QStringLiteral(", last ") +
            Fixed(samples_.back().rssMib, 1));
    row(QStringLiteral("resident memory (MiB) after the warm-up"), range(rss, 1));
    const std::optional<double> rssSlope = slope(rss);
    // A fit over a few minutes mostly measures the noise; the hour-long run is the one that counts.
    const double spanMinutes = hours.size() < 2 ? 0.0 : (hours.back() - hours.front()) * 60.0;
    row(QStringLiteral("memory slope after the warm-up"),
        rssSlope ? Fixed(*rssSlope, 2) + QStringLiteral(" MiB per hour over ") + Fixed(spanMinutes, 0) +
                       QStringLiteral(" min (goal below 1: ") +
                       (*rssSlope < 1.0 ? QStringLiteral("met") : QStringLiteral("missed")) + QLatin1Char(')')
                 : QStringLiteral("too few samples"));
    row(QStringLiteral("open descriptors after the warm-up"), range(fds, 0));
    const std::optional<double> fdSlope = slope(fds);
    row(QStringLiteral("descriptor slope"),
        fdSlope ? Fixed(*fdSlope, 2) + QStringLiteral(" per hour") : QStringLiteral("too few samples"));
    row(QStringLiteral("threads after the warm-up"), range(threads, 0));
    const std::optional<double> threadSlope = slope(threads);
    row(QStringLiteral("thread slope"), threadSlope ? Fixed(*threadSlope, 2) + QStringLiteral(" per hour")
                                                    : QStringLiteral("too few samples"));
}

} // namespace

int main(int argc, char** argv) {
    // The windows are never shown on a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    KorvaApplication app(argc, argv);

    const std::optional<Options> options = ParseOptions(app.arguments());
    if (!options) {
        Print(
            QStringLiteral("usage: bench_soak [--minutes N] [--warmup-minutes N] [--seed N] [--loss P] "
                           "[--delay MS] [--silence-every S] [--silence-for T (less than S)] [--sim PATH]"));
        return 2;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        Print(QStringLiteral("cannot make a temporary folder: ") + folder.errorString());
        return 1;
    }
    Soak soak(*options, folder.path());
    const bool started = soak.Start();
    if (started)
        QApplication::exec();
    soak.Finish();
    return started ? 0 : 1;
}
