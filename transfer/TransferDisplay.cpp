#include "transfer/TransferDisplay.h"

#include "link/LinkPacket.h"
#include "transfer/TransferTexts.h"

#include <mutex>

namespace korva {

TransferDisplay::TransferDisplay(LinkShared& link, TransferShared& shared, TransferView& view, QTimer& sentTimer,
                                 const MonotonicClock& clock, QObject* parent)
    : QObject(parent), link_(link), shared_(shared), view_(view), sentTimer_(sentTimer), clock_(clock) {
    sentTimer_.setInterval(FileSentTimerMs);
}

void TransferDisplay::ShowTransferStarting() {
    view_.SetSentTimeVisible(true);
    // The ring starts from nothing; remembering 0 as drawn makes a fast transfer's 100 % appear
    // even when the previous transfer also ended at 100 %.
    shownPercent_ = 0;
    view_.ShowProgressRing(0);
}

void TransferDisplay::ShowProgress() {
    const TransferProgress_Structure& progress = shared_.TransferProgress;
    const std::int32_t percent = progress.Percent.load();
    if (percent != shownPercent_) {
        shownPercent_ = percent;
        view_.ShowProgressRing(percent);
    }
    // SentBytes first: once it is not 0, the start time and size of this transfer are in place.
    const std::int32_t sent = progress.SentBytes.load();
    const std::int64_t start = progress.StartTimeMs.load();
    const std::int32_t total = progress.TotalBytes.load();
    const double elapsed = static_cast<double>(clock_.NowMs() - start) / 1000.0;
    view_.SetSentTimeText(EstimateText(elapsed, sent, total));
}

void TransferDisplay::ShowSuccess() {
    if (!sentTimer_.isActive())
        sentTimer_.start();
    view_.SetSentTimeVisible(true);
}

void TransferDisplay::ShowEnd(const TransferEnd& end) {
    switch (end.kind) {
    case TransferEnd::Kind::Sent:
        ShowSuccess();
        return;
    case TransferEnd::Kind::Failed: {
        const QString message = TransferEndMessage(end);
        if (message.isEmpty())
            return;
        view_.ShowMessage(message);
        view_.SetSentTimeVisible(false);
        return;
    }
    case TransferEnd::Kind::Stopped:
        if (end.cutShort)
            view_.ShowMessage(TransferEndMessage(end));
        return;
    }
}

void TransferDisplay::NewFileAccepted() {
    sentTimer_.stop();
    view_.SetSentTimeVisible(false);
}

void TransferDisplay::ShowEngineText(const QString& text) {
    view_.SetSentTimeText(text);
}

void TransferDisplay::CountSentSecond() {
    // Counted on every tick, also while the line belongs to the job time or the estimate.
    const std::int32_t seconds = shared_.SecondsSinceSent.fetch_add(1) + 1;
    std::uint8_t machineState = 0;
    {
        std::lock_guard lock(link_.DataLock());
        machineState = link_.LinkStatus.Decoded.MachineState;
    }
    if (machineState == LinkPacket::MachineStateMachining ||
        link_.LinkStatus.LinkState.load() == LinkSendingFile)
        return;
    view_.SetSentTimeText(FileSentText(seconds));
}

} // namespace korva
