#pragma once

#include "link/LinkStatus.h"
#include "link/MonotonicClock.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferProgress.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace korva {

// Owns the transfer engine on the UI thread: starts one engine per send click, stops and joins it on
// disconnect and at the program's end, and releases an engine once it has ended. The line texts the
// engine hands to the UI thread (the file-size line) arrive here through a mailbox and are delivered
// on this object's thread, so the engine never waits for the UI thread and never touches its data.
// How a transfer ended is not told here: the engine leaves its TransferEnd in the link, and the
// connection controller's tick reports it (TransferEnded).
class TransferRunner : public QObject {
    Q_OBJECT
public:
    TransferRunner(LinkShared& link, TransferShared& shared, const MonotonicClock& clock = SteadyClock(),
                   QObject* parent = nullptr);
    ~TransferRunner() override; // stops and joins a running engine; delivers nothing more

    TransferRunner(const TransferRunner&) = delete;
    TransferRunner& operator=(const TransferRunner&) = delete;

    // The last step of the send click. Ignored (false) while a file is sent (LinkSendingFile).
    // Otherwise sets TransferProgress.Percent and SentBytes to 0, sets LinkSendingFile, says Started
    // and starts one engine on its own thread; LinkState is LinkSendingFile when this returns, so a
    // second click or a drop that comes before the engine has begun is ignored like any other during
    // a transfer.
    bool Start(TransferJob job);

    // Disconnect, closing, the Stop Sending button and the main window's destruction: asks a running
    // engine to stop and waits until it has ended (within about a millisecond), then delivers what it
    // handed over. Returns at once when no engine runs. The engine's end (a stop, or the outcome it
    // had reached by itself before) waits in the link for the caller to report it
    // (ConnectionController::ReportTransferEnd).
    void StopAndWait();

    // The name on the controller of the file of the transfer last started.
    const QString& FileName() const { return fileName_; }

    // An engine has been started and has not yet ended.
    bool IsRunning() const;

    // Delivers what the engine has handed over and not yet been delivered. Runs by itself on this
    // object's thread shortly after the engine posts; tests may call it directly.
    Q_INVOKABLE void DeliverPending();

    // For tests, before Start: every engine started from now on calls this on its thread at its end,
    // before it counts as ended and leaves its TransferEnd (Send_NC_File_Thread_Class::SetBeforeEndHook).
    void SetBeforeEndHook(std::function<void()> hook) { beforeEndHook_ = std::move(hook); }

Q_SIGNALS:
    // Text for lbl_NC_File_Sent_Time from the engine ("File size: N KB", then the empty text).
    void FileLineText(const QString& text);
    // Start has started an engine for this file (the name on the controller).
    void Started(const QString& fileName);

private:
    void Post(const QString& text);
    void StopAndJoin();
    void ReleaseEndedEngine();

    LinkShared& link_;
    TransferShared& shared_;
    const MonotonicClock& clock_;
    std::unique_ptr<Send_NC_File_Thread_Class> engine_;
    QString fileName_;

    // Mailbox from the engine's thread, guarded by its own lock.
    std::mutex mailLock_;
    QList<QString> texts_;
    bool deliveryPosted_ = false;
    std::function<void()> beforeEndHook_;
};

} // namespace korva
