#include "transfer/FileIntakeControl.h"

#include "app/core/SettingsRecord.h"
#include "link/LinkPacket.h"
#include "look/Texts.h"
#include "transfer/FileIntake.h"
#include "transfer/FileLineHeight.h"
#include "transfer/TransferDisplay.h"
#include "transfer/TransferRunner.h"
#include "transfer/TransferTexts.h"


namespace korva {

QString RestNotTakenMessage(qsizetype notTaken) {
    return QStringLiteral("Only the first file was taken;\n") + QString::number(notTaken) +
           (notTaken == 1 ? QStringLiteral(" more was not") : QStringLiteral(" more were not"));
}

FileIntakeControl::FileIntakeControl(LinkShared& link, SettingsStore& settings, TransferDisplay& display,
                                     TransferRunner& runner, IntakeView& view, double screenDpi)
    : link_(link), settings_(settings), display_(display), runner_(runner), view_(view), screenDpi_(screenDpi) {}

void FileIntakeControl::ShowFileLine(const QString& text, std::uint32_t rgb) {
    view_.ShowFileLine(text, rgb, FileLineHeightPixels(screenDpi_));
}

void FileIntakeControl::LinkConnecting() {
    phase_ = Phase::Connecting;
}

void FileIntakeControl::LinkConnected() {
    phase_ = Phase::Connected;
}

void FileIntakeControl::LinkDisconnected() {
    phase_ = Phase::Disconnected;
}

void FileIntakeControl::StatusReceived(const DecodedStatus& status) {
    machining_ = status.MachineState == LinkPacket::MachineStateMachining;
}

namespace {

// A file is being sent, or its end waits for the tick that tells it (LinkState is read first: once
// it has left LinkSendingFile, the waiting end is in place).
bool TransferBusy(const LinkShared& link) {
    const std::int32_t state = link.LinkStatus.LinkState.load();
    return state == LinkSendingFile || state == LinkFileSent || link.TransferEndWaiting();
}

} // namespace

IntakeGate FileIntakeControl::Gate() const {
    const std::int32_t state = link_.LinkStatus.LinkState.load();
    if (TransferBusy(link_))
        return IntakeGate::Sending;
    if (state == LinkFetchingTools || state == LinkToolsFetched)
        return IntakeGate::FetchingTools;
    if (phase_ == Phase::Connecting || phase_ == Phase::Disconnected)
        return IntakeGate::NotConnected;
    if (machining_)
        return IntakeGate::Machining;
    return IntakeGate::Open;
}

bool FileIntakeControl::Take(const FileOffer& offer) {
    if (Gate() != IntakeGate::Open)
        return false;
    const IntakeResult result = TakeDroppedPath(currentFile_, offer.paths.isEmpty() ? QString() : offer.paths.first());
    chosenRoute_ = offer.route;
    ShowFileLine(result.lineText, result.lineColour);
    if (result.accepted())
        display_.NewFileAccepted();
    if (offer.paths.size() > 1)
        view_.ShowMessage(RestNotTakenMessage(offer.paths.size() - 1));
    return true;
}

bool FileIntakeControl::SendChosenFile(const std::optional<QByteArray>& folderOverride) {
    if (!currentFile_.Valid) {
        ShowFileLine(QString::fromLatin1(IntakeLook::DropFirstText), IntakeLook::RefusedColour);
        return false;
    }
    // Ignored while a file is sent, and while a transfer that has just ended waits for the tick that
    // shows its outcome: a second click would send the file again and its outcome would be lost.
    if (TransferBusy(link_))
        return false;
    view_.SetStatusLook(QString::fromLatin1(look::SendingFile.text), look::SendingFile.pixels,
                        look::SendingFile.colour);
    display_.ShowTransferStarting();
    view_.StopBlinkAndShowStatus();
    return runner_.Start(TransferJob::FromCurrentFile(
        currentFile_, folderOverride ? *folderOverride : settings_.Record().MappedFolder.Utf8(), chosenRoute_));
}

void FileIntakeControl::SetMappedFolder(const QString& text) {
    settings_.Record().MappedFolder.Assign(text);
    settings_.SaveSettings();
}

} // namespace korva
