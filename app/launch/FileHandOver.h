#pragma once

#include "app/launch/SendOutcomes.h"
#include "link/LinkStatus.h"
#include "transfer/FileIntake.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

namespace korva {

class ConnectionController;
class FileIntakeControl;
class IntakeView;

// The program's desk for files that reach it other than by a drop: named on the command line, handed
// over by a second start or by the desktop ("Open With", a drop on the Dock icon), or sent by a script.
// Every one goes through the intake exactly as a drop does, behind the intake's gate; a refusal is
// said in the message window. Lives on the UI thread.
//
// Until the program's first connection has the main window up and a status reply decoded, a handed
// file waits (a newer hand-over replaces it); with AutoConnect clear it therefore waits until Connect.
// From then on a hand-over is taken or refused at once.
//
// A script's send waits until the main window is up, the controller connected and stopped, and no
// transfer or tool fetch runs, at most the given number of seconds; then the file is taken as if
// dropped and sent as if Send File were clicked, with the folder given for this send only. One send at
// a time: another one is refused while one waits or runs. Its outcome is reported once through the
// reply function.
class FileHandOver : public QObject {
    Q_OBJECT
public:
    using SendReply = std::function<void(int exitCode, const QString& text)>;

    FileHandOver(ConnectionController& controller, FileIntakeControl& intake, IntakeView& view,
                 QObject* parent = nullptr);
    ~FileHandOver() override; // a send still waiting or running is told SendClosed

    // The main window is shown (true) or hidden.
    void SetWindowUp(bool up);

    // Files handed over at once (the first counts), by the command line, a second start or the
    // desktop. Empty: nothing to take.
    void OfferFiles(const QStringList& paths, FileRoute route = FileRoute::HandOver);
    // A path of the command line or a second start that is not UTF-8 (shown with its odd bytes
    // escaped): nothing is taken for it, the message window says why.
    void RefuseNotUtf8(const QString& shownPath);

    // A script's send. folder: the folder on the drive for this send only (none: MappedFolder).
    // waitedMs: how much of the wait has passed already (while the program was being started); the
    // texts name the whole wait. Returns a ticket for CancelSend, 0 when the request was answered at
    // once.
    quint64 RequestSend(const QString& path, const std::optional<QString>& folder, int waitSeconds,
                        SendReply reply, qint64 waitedMs = 0);
    // The script has gone: a send that still waits is called off (the message window says so); one
    // that runs goes on and its outcome is shown as usual.
    void CancelSend(quint64 ticket);

    bool SendWaiting() const { return send_.has_value() && !send_->running; }
    bool SendRunning() const { return send_.has_value() && send_->running; }
    bool FilesHeld() const { return held_.has_value(); }

private:
    struct PendingSend {
        quint64 ticket = 0;
        QString path;
        QString fileName;
        std::optional<QByteArray> folder;
        int waitSeconds = 0;
        SendReply reply;
        bool running = false;
    };

    bool Ready() const;
    void LinkChanged();
    void DeliverHeld();
    void TakeNow(const FileOffer& offer);
    void TrySend();
    void WaitEnded();
    void Finish(int exitCode, const QString& text);

    ConnectionController& controller_;
    FileIntakeControl& intake_;
    IntakeView& view_;
    bool windowUp_ = false;
    bool statusSinceConnecting_ = false; // a status reply decoded since the link last started connecting
    bool firstConnectionDone_ = false;
    std::optional<FileOffer> held_;
    std::optional<PendingSend> send_;
    QTimer deadline_;
    quint64 nextTicket_ = 1;
};

} // namespace korva
