#include "app/launch/FileHandOver.h"

#include "link/ConnectionController.h"
#include "transfer/FileIntake.h"
#include "transfer/FileIntakeControl.h"
#include "transfer/IntakeView.h"
#include "transfer/TransferRunner.h"
#include "transfer/TransferTexts.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace korva {

FileHandOver::FileHandOver(ConnectionController& controller, FileIntakeControl& intake, IntakeView& view,
                           QObject* parent)
    : QObject(parent), controller_(controller), intake_(intake), view_(view) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &FileHandOver::WaitEnded);

    using C = ConnectionController;
    connect(&controller, &C::Connecting, this, [this] {
        statusSinceConnecting_ = false;
        LinkChanged();
    });
    connect(&controller, &C::StatusReceived, this, [this] {
        statusSinceConnecting_ = true;
        LinkChanged();
    });
    connect(&controller, &C::Disconnecting, this, [this] {
        statusSinceConnecting_ = false;
        if (send_)
            Finish(SendClosed, HandOverText::Disconnected(send_->fileName));
    });
    // The transfer's end, however it came: sent, failed, or stopped in the window (the Stop Sending
    // button, or Stop when closing or disconnecting), then with what the drive now holds.
    connect(&controller, &C::TransferEnded, this, [this](const TransferEnd& end) {
        if (!send_ || !send_->running)
            return;
        switch (end.kind) {
        case TransferEnd::Kind::Sent:
            Finish(SendSent, HandOverText::Sent(send_->fileName));
            return;
        case TransferEnd::Kind::Failed:
            Finish(SendTransferFailedBase + end.result, TransferEndMessage(end));
            return;
        case TransferEnd::Kind::Stopped:
            Finish(SendStopped, TransferEndMessage(end));
            return;
        }
    });
}

FileHandOver::~FileHandOver() {
    // An end the transfer thread has left and no tick has told yet is still this send's outcome.
    if (send_ && send_->running)
        controller_.ReportTransferEnd();
    if (send_) {
        const SendReply reply = std::move(send_->reply);
        send_.reset();
        if (reply)
            reply(SendClosed, HandOverText::Closed());
    }
}

bool FileHandOver::Ready() const {
    return windowUp_ && statusSinceConnecting_ && intake_.IsConnected();
}

void FileHandOver::SetWindowUp(bool up) {
    windowUp_ = up;
    LinkChanged();
}

void FileHandOver::LinkChanged() {
    if (!Ready())
        return;
    if (!firstConnectionDone_) {
        firstConnectionDone_ = true;
        DeliverHeld();
    }
    TrySend();
}

void FileHandOver::DeliverHeld() {
    if (std::optional<FileOffer> held = std::exchange(held_, std::nullopt))
        TakeNow(*held);
}

void FileHandOver::OfferFiles(const QStringList& paths, FileRoute route) {
    if (paths.isEmpty())
        return;
    if (!firstConnectionDone_) {
        held_ = FileOffer{paths, route}; // the newest hand-over replaces one that still waits
        LinkChanged();
        return;
    }
    TakeNow({paths, route});
}

void FileHandOver::RefuseNotUtf8(const QString& shownPath) {
    view_.ShowMessage(HandOverText::NotUtf8Message(shownPath));
}

void FileHandOver::TakeNow(const FileOffer& offer) {
    if (!intake_.Take(offer))
        view_.ShowMessage(HandOverRefusalMessage(intake_.Gate(), FileNameOfPath(offer.paths.first())));
}

quint64 FileHandOver::RequestSend(const QString& path, const std::optional<QString>& folder, int waitSeconds,
                                  SendReply reply, qint64 waitedMs) {
    const QString fileName = FileNameOfPath(path);
    if (send_) {
        reply(SendAnotherSend, HandOverText::AnotherSend());
        return 0;
    }
    // A file the intake's rule refuses is refused at once rather than after the wait.
    const IntakeResult tried = CheckDroppedPath(path);
    if (!tried.accepted()) {
        // Where a drop would be looked at now, the refusal shows as a drop's does; in any case the
        // message window says which file was not taken.
        if (Ready())
            intake_.Take({{path}, FileRoute::Send});
        view_.ShowMessage(HandOverText::NotTaken(fileName, tried.lineText));
        reply(SendRefused, tried.lineText + QStringLiteral(": ") + path);
        return 0;
    }
    if (folder && !FolderNameFits(*folder)) {
        view_.ShowMessage(HandOverText::NotTaken(fileName, QStringLiteral("folder name longer than 30 bytes")));
        reply(SendRefused, HandOverText::FolderTooLong(*folder));
        return 0;
    }

    PendingSend send;
    send.ticket = nextTicket_++;
    send.path = path;
    send.fileName = fileName;
    if (folder)
        send.folder = folder->toUtf8();
    send.waitSeconds = waitSeconds;
    send.reply = std::move(reply);
    send_ = std::move(send);
    const quint64 ticket = send_->ticket;

    LinkChanged();
    if (send_ && send_->ticket == ticket && !send_->running) {
        view_.ShowMessage(HandOverText::Waiting(fileName));
        deadline_.start(int(std::clamp<qint64>(qint64(waitSeconds) * 1000 - waitedMs, 0, INT_MAX)));
    }
    return send_ && send_->ticket == ticket ? ticket : 0;
}

void FileHandOver::CancelSend(quint64 ticket) {
    if (!send_ || send_->ticket != ticket)
        return;
    if (send_->running) {
        send_->reply = {}; // nobody to tell; the window shows the outcome as for any transfer
        return;
    }
    const QString fileName = send_->fileName;
    deadline_.stop();
    send_.reset();
    view_.ShowMessage(HandOverText::CalledOff(fileName));
}

void FileHandOver::TrySend() {
    if (!send_ || send_->running || intake_.Gate() != IntakeGate::Open)
        return;
    // As if the file were dropped and Send File clicked.
    if (!intake_.Take({{send_->path}, FileRoute::Send}))
        return;
    if (!intake_.SendChosenFile(send_->folder)) {
        // Not started (it cannot be, with the gate open); never left hanging.
        Finish(SendAnotherSend, HandOverText::AnotherSend());
        return;
    }
    deadline_.stop();
    send_->running = true;
}

void FileHandOver::WaitEnded() {
    if (!send_ || send_->running)
        return;
    const IntakeGate gate = Ready() ? intake_.Gate() : IntakeGate::NotConnected;
    view_.ShowMessage(HandOverText::WaitEndedMessage(send_->fileName, gate, send_->waitSeconds));
    Finish(OutcomeOfGate(gate).code, HandOverText::WaitEnded(gate, send_->waitSeconds));
}

void FileHandOver::Finish(int exitCode, const QString& text) {
    deadline_.stop();
    const SendReply reply = std::move(send_->reply);
    send_.reset();
    if (reply)
        reply(exitCode, text);
}

} // namespace korva
