#pragma once

#include "link/LinkStatus.h"
#include "link/MonotonicClock.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferProgress.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace korva {

// A transfer that a stop ended part-way: the controller's drive holds the file cut short.
struct StoppedTransfer {
    QString fileName;            // the name on the controller
    std::int64_t sentBytes = 0;  // bytes the controller had acknowledged
    std::int64_t fileBytes = 0;  // the whole file
};

// Owns the transfer engine on the UI thread: starts one engine per send click, stops and joins it on
// disconnect and at the program's end, and releases an engine once it has ended. What the engine
// hands to the UI thread (the file-size line, the status panel redraw) arrives here through a
// mailbox and is delivered on this object's thread, so the engine never waits for the UI thread and
// never touches its data: the line texts and the end of a transfer as signals.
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
    // engine to stop and waits until it has ended (within about a millisecond; the result is a stop,
    // TransferResult 0), then delivers what it handed over. Returns at once when no engine runs.
    // Returns what the stop cut short: set only when this stop ended the engine after its FileStart
    // request had left (not when the engine had ended by itself, sent or failed, before the stop).
    std::optional<StoppedTransfer> StopAndWait();

    // The name on the controller of the file of the transfer last started.
    const QString& FileName() const { return fileName_; }

    // An engine has been started and has not yet run its Finish steps.
    bool IsRunning() const;

    // Delivers what the engine has handed over and not yet been delivered. Runs by itself on this
    // object's thread shortly after the engine posts; tests may call it directly.
    Q_INVOKABLE void DeliverPending();

Q_SIGNALS:
    // Text for lbl_NC_File_Sent_Time from the engine ("File size: N KB", then the empty text).
    void FileLineText(const QString& text);
    // The engine has ended: the status panel, whose status line and ring the transfer used, draws
    // them again at its next refresh. Delivered on this object's thread.
    void StatusRedrawRequested();
    // Start has started an engine for this file (the name on the controller).
    void Started(const QString& fileName);
    // An engine has run its Finish steps (sent, failed or stopped); delivered on this object's
    // thread, after StatusRedrawRequested.
    void Ended();
    // StopAndWait ended a running engine before it had sent the file or failed, so no outcome
    // follows. message: the incomplete-file text when the controller's drive may hold the file cut
    // short, otherwise that the file was not sent. Emitted before StopAndWait returns.
    void StoppedBeforeOutcome(const QString& message);

private:
    void Post(std::optional<QString> text, bool redraw);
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
    bool redraw_ = false;
    bool deliveryPosted_ = false;
};

} // namespace korva
