#include "transfer/TransferRunner.h"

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
    callbacks.showFileLine = [this](const QString& text) { Post(text); };
    engine_ = std::make_unique<Send_NC_File_Thread_Class>(link_, shared_, std::move(job),
                                                          std::move(callbacks), clock_);
    if (beforeEndHook_)
        engine_->SetBeforeEndHook(beforeEndHook_);
    Q_EMIT Started(fileName);
    engine_->start();
    return true;
}

void TransferRunner::StopAndWait() {
    if (!engine_)
        return;
    engine_->RequestStop();
    engine_->wait();
    engine_.reset();
    DeliverPending();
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

void TransferRunner::Post(const QString& text) {
    bool post = false;
    {
        std::lock_guard lock(mailLock_);
        texts_.append(text);
        post = !deliveryPosted_;
        deliveryPosted_ = true;
    }
    // Posted by name: the queued call carries no data of its own; the mailbox holds it.
    if (post)
        QMetaObject::invokeMethod(this, "DeliverPending", Qt::QueuedConnection);
}

void TransferRunner::DeliverPending() {
    QList<QString> texts;
    {
        std::lock_guard lock(mailLock_);
        texts.swap(texts_);
        deliveryPosted_ = false;
    }
    for (const QString& text : texts)
        Q_EMIT FileLineText(text);
    ReleaseEndedEngine();
}

} // namespace korva
