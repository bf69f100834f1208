#pragma once

#include "link/LinkPacket.h"
#include "link/RequestSender.h"
#include "link/UdpSocket.h"

#include <QByteArray>
#include <array>
#include <cstdint>

namespace korva::bench {

using ReplyPacket = std::array<std::uint8_t, LinkPacket::LastPacketSize>;

// Waits on `rx` for a valid reply with this command byte; false after `timeoutMs` without one.
bool WaitForReply(UdpSocket& rx, LinkCommand command, int timeoutMs, ReplyPacket& packet);

// Announces rx's port with Identify requests until the controller answers (at most about 10 s).
bool IdentifyTo(RequestSender& sender, UdpSocket& rx);

struct LockStepResult {
    bool ok = false;
    double seconds = 0; // from the first chunk to the last acknowledgement
    std::int64_t chunks = 0;
    double meanRoundTripUs = 0;
    std::int64_t resendings = 0;
};

// The lock-step limit of the link: the program's send path sends the payload as a file in
// FileData chunks and blocks on the receive socket for each acknowledgement before the next chunk,
// one chunk in flight, resending after 100 ms of silence. Nothing else runs in between, so this is
// as fast as one chunk in flight can go on this link.
LockStepResult SendLockStep(RequestSender& sender, UdpSocket& rx, const QByteArray& payload,
                            const QByteArray& fileName);

} // namespace korva::bench
