/*
 * Runs the request sender and the receive socket in strict lock step. WaitForReply filters
 * incoming datagrams down to one reply for a given command, IdentifyTo repeats Identify to
 * announce the receive port, and SendLockStep announces a file and then sends each chunk only
 * after the previous one is acknowledged.
 */
#include "bench/common/LockStep.h"

#include <algorithm>
#include <chrono>

namespace korva::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int ResendMs = 100;

} // namespace

bool WaitForReply(UdpSocket& rx, LinkCommand command, int timeoutMs, ReplyPacket& packet) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The remaining time is recomputed on each pass, so rejected datagrams never extend the
        // overall wait; only a negative remainder ends it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left < 0)
            return false;
        const int n = rx.Receive(packet.data(), static_cast<int>(packet.size()), static_cast<int>(left));
        // Datagrams shorter than 2 bytes, with a bad CRC or answering another command are dropped,
        // and the loop keeps waiting.
        if (n >= 2 && n <= static_cast<int>(packet.size()) && HasValidCrc(packet.data(), n) &&
            packet[LinkPacket::CommandPos] == static_cast<std::uint8_t>(command))
            return true;
    }
}

bool IdentifyTo(RequestSender& sender, UdpSocket& rx) {
    ReplyPacket packet{};
    // 20 tries of up to 500 ms each bound the wait at about 10 s.
    for (int i = 0; i < 20; ++i) {
        sender.Send([&](RequestBuffer& b) { return BuildIdentify(b, rx.LocalPort()); });
        if (WaitForReply(rx, LinkCommand::Identify, 500, packet))
            return true;
    }
    return false;
}

LockStepResult SendLockStep(RequestSender& sender, UdpSocket& rx, const QByteArray& payload,
                            const QByteArray& fileName) {
    LockStepResult result;
    ReplyPacket packet{};
    sender.Send([&](RequestBuffer& b) {
        return BuildFileStart(b, payload.size(), QByteArray(1, '\\'), fileName).lengthValue;
    });
    // A nonzero result byte means the file was refused, and result.ok stays false.
    if (!WaitForReply(rx, LinkCommand::FileStart, 5000, packet) || packet[LinkPacket::FileStartResult] != 0)
        return result;

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload.constData());
    const Clock::time_point start = Clock::now();
    double roundTripSum = 0;
    std::int32_t chunk = 0;
    // An empty payload sends no chunks and still reports ok with zero chunks.
    for (qsizetype offset = 0; offset < payload.size(); offset += LinkPacket::ChunkSize, ++chunk) {
        const int count =
            static_cast<int>(std::min<qsizetype>(LinkPacket::ChunkSize, payload.size() - offset));
        const Clock::time_point sent = Clock::now();
        for (bool first = true;; first = false) {
            if (!first)
                ++result.resendings;
            sender.Send([&](RequestBuffer& b) { return BuildFileData(b, chunk, bytes + offset, count); });
            // The reply gives the number of chunks held, so chunk 0 counts as done at 1 or more,
            // and a late reply for an earlier chunk does not advance the loop.
            if (WaitForReply(rx, LinkCommand::FileData, ResendMs, packet) &&
                ReadInt32(packet.data(), LinkPacket::FileDataHeld) >= chunk + 1)
                break;
        }
        // Each round trip runs from the first send of the chunk, so any resends are included.
        roundTripSum += std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.chunks = chunk;
    result.meanRoundTripUs = chunk > 0 ? roundTripSum / chunk : 0;
    result.ok = true;
    return result;
}

} // namespace korva::bench
