// Lock-step transfer speed on loopback: the program's send path (RequestSender, UdpSocket) sends
// 1438-byte FileData datagrams to an in-process controller simulator and blocks for each
// acknowledgement before the next chunk, one chunk in flight, as the transfer engine does.
// Prints chunks per second, MB/s (10^6 bytes) and the mean round trip per run, then the medians.
//
//   bench_lockstep [runs (default 5)] [payload MiB (default 10)]

#include "bench/common/BenchSupport.h"
#include "bench/common/LockStep.h"
#include "sim/ControllerSimulator.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

using namespace korva;
using namespace korva::bench;

namespace {
constexpr const char* Address = "127.0.0.29";
} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const int mebibytes = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 10;

    QTemporaryDir usb;
    if (!usb.isValid()) {
        Print(QStringLiteral("no temporary folder for the simulated USB drive"));
        return 1;
    }
    sim::SimulatorOptions options;
    options.address = Address;
    options.port = 0;
    options.usbFolder = usb.path();
    sim::ControllerSimulator simulator(options);
    QString error;
    if (!simulator.Start(&error)) {
        Print(QStringLiteral("simulator did not start: %1").arg(error));
        return 1;
    }

    // Like the program: replies arrive on a socket bound on all local addresses, requests leave
    // through the send path's own socket.
    UdpSocket rx;
    if (!rx.Bind("0.0.0.0", "0")) {
        Print(QStringLiteral("cannot bind the receive socket"));
        return 1;
    }
    RequestSender sender;
    sender.OpenTxSocket(Address, simulator.Port());
    if (!IdentifyTo(sender, rx)) {
        Print(QStringLiteral("the simulator did not answer Identify"));
        return 1;
    }

    const QByteArray payload = RandomPayload(qsizetype(mebibytes) * 1024 * 1024, 29);

    Print(
        QStringLiteral("lock-step FileData on loopback: %1 MiB in %2 chunks of %3 bytes (%4-byte datagrams), "
                       "one in flight, %5 runs")
            .arg(QString::number(mebibytes), QString::number(ChunkCount(payload.size())),
                 QString::number(LinkPacket::ChunkSize),
                 QString::number(DatagramLength(LinkPacket::ChunkSize + 13)), QString::number(runs)));
    std::vector<double> chunksPerSecond, megabytesPerSecond, roundTrips;
    for (int run = 1; run <= runs; ++run) {
        const LockStepResult r = SendLockStep(sender, rx, payload, "lockstep.bin");
        if (!r.ok) {
            Print(QStringLiteral("run %1: the simulator refused the file").arg(run));
            return 1;
        }
        const double cps = static_cast<double>(r.chunks) / r.seconds;
        const double mbps = static_cast<double>(payload.size()) / r.seconds / 1e6;
        chunksPerSecond.push_back(cps);
        megabytesPerSecond.push_back(mbps);
        roundTrips.push_back(r.meanRoundTripUs);
        QFile received(QDir(usb.path()).filePath(QStringLiteral("lockstep.bin")));
        const bool identical = received.open(QIODevice::ReadOnly) && received.readAll() == payload;
        Print(QStringLiteral(
                  "run %1: %2 s, %3 chunks/s, %4 MB/s, mean round trip %5 us, %6 resendings, file %7")
                  .arg(QString::number(run), Fixed(r.seconds, 3), Fixed(cps, 0), Fixed(mbps, 2),
                       Fixed(r.meanRoundTripUs, 1), QString::number(r.resendings),
                       identical ? QStringLiteral("identical") : QStringLiteral("DIFFERENT")));
    }
    Print(QStringLiteral("median: %1 chunks/s, %2 MB/s, mean round trip %3 us")
              .arg(Fixed(Median(chunksPerSecond), 0), Fixed(Median(megabytesPerSecond), 2),
                   Fixed(Median(roundTrips), 1)));
    simulator.Stop();
    return 0;
}
