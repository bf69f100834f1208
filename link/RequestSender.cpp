/*
 * Owns the socket side of RequestSender; every member takes the send lock, except SendRequest,
 * which runs inside Send with it held. A new socket is aimed before the lock is taken, so senders
 * wait only for the swap.
 */
#include "link/RequestSender.h"

namespace korva {

void RequestSender::OpenTxSocket(const std::string& controllerAddress, int port) {
    auto socket = std::make_unique<UdpSocket>();
    socket->SetDestination(controllerAddress, std::to_string(port));
    std::lock_guard lock(sendLock_);
    txSocket_ = std::move(socket);
}

void RequestSender::CloseTxSocket() {
    std::unique_ptr<UdpSocket> old;
    {
        std::lock_guard lock(sendLock_);
        // The old socket leaves the lock here and is destroyed at the end of the function, not
        // while senders wait.
        old = std::move(txSocket_);
    }
    // Closed outside the lock; nobody else can reach it any more.
}

bool RequestSender::HasTxSocket() const {
    std::lock_guard lock(sendLock_);
    return txSocket_ != nullptr;
}

void RequestSender::SetTap(Tap tap) {
    std::lock_guard lock(sendLock_);
    tap_ = std::move(tap);
}

RequestBuffer RequestSender::SnapshotBuffer() const {
    std::lock_guard lock(sendLock_);
    return buffer_;
}

int RequestSender::SendRequest(int lengthValue) {
    const int length = FinishRequest(buffer_, lengthValue);
    // The tap sees each completed request even with no socket open.
    if (length > 0 && tap_)
        tap_(buffer_.data(), length);
    if (length == 0 || !txSocket_)
        return 0;
    // A partial send counts as lost and returns 0.
    return txSocket_->Send(buffer_.data(), length) == length ? length : 0;
}

} // namespace korva
