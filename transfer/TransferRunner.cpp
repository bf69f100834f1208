#include "transfer/TransferRunner.h"

#include "transfer/TransferTexts.h"

#include <QMetaObject>

namespace korva {

TransferRunner::TransferRunner(LinkShared& link, TransferShared& shared, const MonotonicClock& clock,
                               QObject* parent)
    : QObject(parent), link_(link), shared_(shared), clock_(clock) {}

TransferRunner::~TransferRunner() {
    // Joined, but nothing is delivered any more: whoever listens may be going away too.
    StopAndJoin();
}

bool TransferRunner::Start(TransferJob job) {
    std::atomic<std::int32_t>& state = link_.LinkStatus.LinkState;
    if (state.load() == LinkSendingFile)
        return false;
    // An engine that has ended is joined (at once) and released before the next one starts.
    ReleaseEndedEngine();
    if (engine_)
        StopAndWait(); // cannot run any more outside LinkSendingFile; joined to be sure

    shared_.TransferProgress.Percent.store(0);
    shared_.TransferProgress.SentBytes.store(0);
    state.store(LinkSendingFile);

    const QString fileName = QString::fromUtf8(job.fileName);
    fileName_ = fileName;
    TransferEngineCallbacks callbacks;
    callbacks.showFileLine = [this](const QString& text) { Post(text, false); };
    callbacks.redrawStatus = [this] { Post(std::nullopt, true); };
    engine_ = std::make_unique<Send_NC_File_Thread_Class>(link_, shared_, std::move(job),
                                                          std::move(callbacks), clock_);
    Q_EMIT Started(fileName);
    engine_->start();
    return true;
}

std::optional<StoppedTransfer> TransferRunner::StopAndWait() {
    if (!engine_)
        return std::nullopt;
    std::optional<StoppedTransfer> stopped;
    // An engine that had already ended is only released: nothing of it was cut short by this stop.
    const bool running = !engine_->HasEnded();
    engine_->RequestStop();
    engine_->wait();
    if (running && engine_->StoppedMidway()) {
        // Read after the join: the engine wrote them last before its Finish steps.
        stopped = StoppedTransfer{fileName_, shared_.TransferProgress.SentBytes.load(), engine_->FileBytes()};
    }
    // Sent whole (LinkFileSent) or failed (a result in place): that outcome is reported as usual.
    const bool outcomeFollows = link_.LinkStatus.TransferResult.load() != TransferNone ||
                                link_.LinkStatus.LinkState.load() == LinkFileSent;
    const QString fileName = fileName_;
    engine_.reset();
    DeliverPending();
    if (running && !outcomeFollows)
        Q_EMIT StoppedBeforeOutcome(stopped ? IncompleteFileText(stopped->fileName, stopped->sentBytes,
                                                                 stopped->fileBytes)
                                            : NotSentText(fileName));
    return stopped;
}

void TransferRunner::StopAndJoin() {
    if (!engine_)
        return;
    engine_->RequestStop();
    engine_->wait();
    engine_.reset(); // its destructor reads the end-of-run flag after the join
}

bool TransferRunner::IsRunning() const {
    return engine_ && !engine_->HasEnded();
}

void TransferRunner::ReleaseEndedEngine() {
    if (engine_ && engine_->HasEnded()) {
        engine_->wait(); // returns at once: Finish was its last step
        engine_.reset();
    }
}

void TransferRunner::Post(std::optional<QString> text, bool redraw) {
    bool post = false;
    {
        std::lock_guard lock(mailLock_);
        if (text)
            texts_.append(*text);
        redraw_ = redraw_ || redraw;
        post = !deliveryPosted_;
        deliveryPosted_ = true;
    }
    // Posted by name: the queued call carries no data of its own; the mailbox holds it.
    if (post)
        QMetaObject::invokeMethod(this, "DeliverPending", Qt::QueuedConnection);
}

void TransferRunner::DeliverPending() {
    QList<QString> texts;
    bool redraw = false;
    {
        std::lock_guard lock(mailLock_);
        texts.swap(texts_);
        redraw = redraw_;
        redraw_ = false;
        deliveryPosted_ = false;
    }
    for (const QString& text : texts)
        Q_EMIT FileLineText(text);
    if (redraw) {
        Q_EMIT StatusRedrawRequested();
        Q_EMIT Ended();
    }
    ReleaseEndedEngine();
}

} // namespace korva
