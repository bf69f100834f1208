// Fuzz target: the controller simulator's file sink (the simulated USB drive), driven by a sequence
// of file starts, chunks and abandons, in a sandbox folder of its own.
//
// Input, front to back:
//   byte 0  chunk at which a write failure is reported: (byte & 15) - 1, -1 for none
//   byte 1  chunk at which a cancel is reported: (byte & 15) - 1, -1 for none
//   then up to 64 operations, each an operation byte (modulo 4) and its fields:
//     0 Start    size int32 little-endian; folder length byte (modulo 65) and folder bytes;
//                file name length byte (modulo 65) and name bytes (zero bytes are dropped, as no
//                decoded request carries them)
//     1 Chunk    number int16 little-endian; count word (1 + word modulo 1422); the data bytes
//     2 Abandon  (as when the simulator stops)
//     3 Next     count word (1 + word modulo 1422); the data bytes, sent as the chunk that is due
//
// Checked: nothing is ever written outside the drive's folder; a file is left on the drive only when
// it is complete, and then holds exactly the accepted chunks' bytes and its announced size; results
// are the documented codes; the count held grows by one per accepted chunk.
#include "link/LinkPacket.h"
#include "sim/FileSink.h"

#include "FuzzInput.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QtGlobal>

#include <memory>

using namespace korva;
using namespace korva::sim;
using korva::fuzz::InputReader;

namespace {

constexpr int MaxOperations = 64;
constexpr int MaxNameLength = 64;

// The sandbox holds the drive folder "usb" and nothing else. Its name has the same length in every
// run, so that a run repeats with the same seed.
QString sandbox;

QString DrivePath() {
    return sandbox + QStringLiteral("/usb");
}

QByteArray Name(InputReader& in) {
    const std::vector<std::uint8_t> bytes = in.Bytes(in.Byte() % (MaxNameLength + 1));
    QByteArray name(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    name.replace('\0', QByteArray());
    return name;
}

// Every file and folder in the sandbox lies in the drive folder.
void CheckNothingOutsideTheDrive() {
    const QStringList top =
        QDir(sandbox).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    FUZZ_CHECK(top == QStringList{QStringLiteral("usb")});
    FUZZ_CHECK(!QFileInfo(DrivePath()).isSymLink());
}

// What the sink should hold: the phase of the latest file and what has been accepted of it.
enum class Phase { Idle, Receiving, Complete, Aborted };
struct Expected {
    Phase phase = Phase::Idle;
    QString path;
    std::int64_t size = 0;
    QByteArray content;
    std::int32_t held = 0;
    FileSink::Reply abortReply = FileSink::Reply::WriteFailed;
};

// The file is gone (a new start may have made a folder of the same name since).
void CheckFileGone(const QString& path) {
    FUZZ_CHECK(!path.isEmpty());
    const QFileInfo info(path);
    FUZZ_CHECK(!info.exists() || (info.isDir() && !info.isSymLink()));
}

void CheckCompleteFile(const Expected& e, const QString& completedPath) {
    FUZZ_CHECK(completedPath == e.path);
    QFile file(completedPath);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    FUZZ_CHECK(bytes.size() == e.size);
    FUZZ_CHECK(bytes == e.content);
    FUZZ_CHECK(QFileInfo(completedPath)
                   .canonicalFilePath()
                   .startsWith(QFileInfo(DrivePath()).canonicalFilePath() + QLatin1Char('/')));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    sandbox = QDir::temp().filePath(QStringLiteral("korva-fuzz-file-sink-%1")
                                        .arg(QCoreApplication::applicationPid(), 10, 10, QLatin1Char('0')));
    QDir(sandbox).removeRecursively();
    if (!QDir().mkpath(DrivePath())) {
        std::fprintf(stderr, "cannot create the sandbox folder %s\n", qPrintable(sandbox));
        std::abort();
    }
    // Removed at the end of the run; the sink writes only under it.
    std::atexit([] { QDir(sandbox).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QDir(DrivePath()).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(DrivePath()));

    InputReader in(data, size);
    FileSink::Faults faults;
    faults.writeFailAtChunk = (in.Byte() & 15) - 1;
    faults.cancelAtChunk = (in.Byte() & 15) - 1;
    auto sink = std::make_unique<FileSink>(DrivePath(), faults);
    Expected e;

    for (int i = 0; i < MaxOperations && !in.AtEnd(); ++i) {
        const int operation = in.Byte() % 4;
        if (operation == 0) {
            const std::int32_t announced = in.Int32();
            const QByteArray folder = Name(in);
            const QByteArray name = Name(in);
            const QString target = ResolveFileTarget(DrivePath(), folder, name).filePath;
            const FileSink::StartOutcome out = sink->Start(announced, folder, name);
            FUZZ_CHECK(out.result == LinkPacket::FileStartReady || out.result == FileStartRefusedName ||
                       out.result == FileStartCannotCreate);
            FUZZ_CHECK(!out.events.isEmpty());
            // A file still being received is removed by a new start, unless the start makes it anew.
            if (e.phase == Phase::Receiving &&
                !(out.result == LinkPacket::FileStartReady && target == e.path))
                CheckFileGone(e.path);
            e = Expected{};
            if (out.result != LinkPacket::FileStartReady) {
                FUZZ_CHECK(out.completedPath.isEmpty());
            } else {
                FUZZ_CHECK(announced >= 0);
                FUZZ_CHECK(!target.isEmpty());
                e.path = target;
                e.size = announced;
                e.phase = announced == 0 ? Phase::Complete : Phase::Receiving;
                if (announced == 0)
                    CheckCompleteFile(e, out.completedPath);
                else
                    FUZZ_CHECK(out.completedPath.isEmpty() && QFileInfo(e.path).isFile());
            }
        } else if (operation == 2) {
            const QString line = sink->AbandonIncomplete(QStringLiteral("the simulator stopped"));
            FUZZ_CHECK(line.isEmpty() == (e.phase != Phase::Receiving));
            if (e.phase == Phase::Receiving) {
                CheckFileGone(e.path);
                e.phase = Phase::Idle;
            }
        } else {
            const std::int32_t number = operation == 1 ? std::int16_t(in.Word()) : e.held;
            const int count = 1 + in.Word() % LinkPacket::ChunkSize;
            const std::vector<std::uint8_t> bytes = in.Bytes(std::size_t(count));
            if (bytes.empty())
                break; // the input has ended
            const int given = int(bytes.size());
            const FileSink::ChunkOutcome out = sink->Chunk(number, bytes.data(), given);
            const auto abort = [&](FileSink::Reply reply) {
                FUZZ_CHECK(out.reply == reply);
                CheckFileGone(e.path);
                e.phase = Phase::Aborted;
                e.abortReply = reply;
            };
            if (e.phase == Phase::Idle) {
                FUZZ_CHECK(out.reply == FileSink::Reply::WriteFailed);
            } else if (e.phase == Phase::Aborted) {
                FUZZ_CHECK(out.reply == e.abortReply);
            } else if (number != e.held) {
                // A repeat, or a chunk ahead of the one due: the count held, nothing written.
                FUZZ_CHECK(out.reply == FileSink::Reply::Held && out.held == e.held);
            } else if (e.phase == Phase::Complete) {
                FUZZ_CHECK(out.reply == FileSink::Reply::WriteFailed);
                CheckCompleteFile(e, e.path);
            } else if (number == faults.cancelAtChunk) {
                abort(FileSink::Reply::Cancelled);
            } else if (number == faults.writeFailAtChunk) {
                abort(FileSink::Reply::WriteFailed);
            } else if (e.content.size() + given > e.size) {
                abort(FileSink::Reply::WriteFailed); // beyond the announced size
            } else {
                FUZZ_CHECK(out.reply == FileSink::Reply::Held);
                FUZZ_CHECK(out.held == ++e.held);
                e.content.append(reinterpret_cast<const char*>(bytes.data()), given);
                if (e.content.size() == e.size) {
                    e.phase = Phase::Complete;
                    CheckCompleteFile(e, out.completedPath);
                } else {
                    FUZZ_CHECK(out.completedPath.isEmpty());
                }
            }
            if (out.reply == FileSink::Reply::Cancelled)
                FUZZ_CHECK(faults.cancelAtChunk >= 0);
        }
        CheckNothingOutsideTheDrive();
    }

    const bool receiving = e.phase == Phase::Receiving;
    const QString path = e.path;
    sink.reset(); // the end of the simulator: an incomplete file is removed
    if (receiving)
        CheckFileGone(path);
    CheckNothingOutsideTheDrive();
    return 0;
}
