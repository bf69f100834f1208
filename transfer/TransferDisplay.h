#pragma once

#include "link/LinkStatus.h"
#include "link/MonotonicClock.h"
#include "transfer/TransferProgress.h"
#include "transfer/TransferView.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

namespace korva {

inline constexpr int FileSentTimerMs = 1000;

// What the main window shows of a transfer, decided without widgets and drawn through a
// TransferView: the ring and the estimate while a file is sent (every tick in LinkSendingFile), the
// start of the "File sent" line after a success, the message of a failure, and the "File sent" line
// once a second afterwards (the sent timer, which the owner gives it and whose ticks it connects to
// CountSentSecond). Everything here runs on the UI thread.
//
// The transfer panel connects the connection controller's TransferRunning and TransferEnded to
// ShowProgress and ShowEnd; the intake calls ShowTransferStarting (send click) and NewFileAccepted (an
// accepted drop); the engine's posted line texts arrive through ShowEngineText.
class TransferDisplay : public QObject {
    Q_OBJECT
public:
    // sentTimer: the timer of the "File sent" line; this object gives it its 1000 ms and starts and
    // stops it.
    TransferDisplay(LinkShared& link, TransferShared& shared, TransferView& view, QTimer& sentTimer,
                    const MonotonicClock& clock = SteadyClock(), QObject* parent = nullptr);

    // The TransferProgress.Percent last drawn while the file was sent.
    std::int32_t ShownPercent() const { return shownPercent_; }

    // Send click, before the engine starts: shows lbl_NC_File_Sent_Time and the ring at 0.
    void ShowTransferStarting();

    // A tick while the file is sent: the ring only when the percentage changed, then the estimate
    // text.
    void ShowProgress();

    // A transfer has ended:
    //   sent     the sent timer starts (a running timer goes on without restarting its interval) and
    //            the line shows (ShowSuccess);
    //   failed   the message window with the code's message, naming the transfer's file, and the
    //            line hidden; codes without a message (0, unknown) show nothing;
    //   stopped  when the stop left the file cut short on the controller's drive, the message window
    //            says so ("part.nc on the machine is incomplete: 156 KB of 980 KB"); otherwise nothing.
    void ShowEnd(const TransferEnd& end);
    void ShowSuccess();

    // A new file accepted by a drop: the "File sent" line disappears and its timer stops.
    void NewFileAccepted();

    // A line text the engine handed to the UI thread (TransferRunner::FileLineText).
    void ShowEngineText(const QString& text);

    // One second more since the last file was sent (a tick of the sent timer): counted, and shown on
    // the line unless the machine is machining or a file is being sent.
    void CountSentSecond();

private:
    LinkShared& link_;
    TransferShared& shared_;
    TransferView& view_;
    QTimer& sentTimer_;
    const MonotonicClock& clock_;
    std::int32_t shownPercent_ = 0;
};

} // namespace korva
