#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace korva {

namespace handover {
struct Request;
}

// The running program's end of the hand-over socket (protocol in HandOverProtocol.h). It listens under
// the folder's name, reachable only by the same user, and passes each request on to the handlers on
// the UI thread. A send's reply may come much later; when the asking side goes away first, the
// handler's ticket is cancelled. A peer that sends nothing within a few seconds, too much, or
// something else than this protocol is answered (when possible) and dropped.
//
// It holds at most MaxConnections connections (more are closed at once, so a flood of them cannot
// use up the program's descriptors), keeps at most a line's worth of bytes for each, frees them as
// soon as the peer closes, and listens again whenever listening has stopped.
class HandOverServer : public QObject {
    Q_OBJECT
public:
    using SendReply = std::function<void(int exitCode, const QString& text)>;
    struct Handlers {
        // Files (possibly none) and the desktop's activation token (possibly empty) from a second start.
        std::function<void(const QStringList& files, const QString& activationToken)> open;
        // A script's send; returns a ticket for cancel, 0 when it has replied already.
        std::function<quint64(const QString& file, const std::optional<QString>& folder, int waitSeconds,
                              qint64 waitedMs, SendReply reply)>
            send;
        std::function<void(quint64 ticket)> cancel;
        // What the program shows now, as "key=value" lines (for scripts and tests).
        std::function<QString()> state;
        // A second start named a path that is not UTF-8 (shown with its odd bytes escaped); called
        // after open.
        std::function<void(const QString& shownPath)> notUtf8;
    };

    explicit HandOverServer(Handlers handlers, QObject* parent = nullptr);
    ~HandOverServer() override;

    // Listens under `name`. The caller holds the folder's instance lock, so a socket of that name
    // left by a program that crashed is removed first. A full path must lie in a folder that is this
    // user's alone (HandOverSocketFolderIsOwn).
    bool Listen(const QString& name, QString* error = nullptr);
    bool IsListening() const;
    // How often listening had stopped and was taken up again.
    int Relistened() const { return relistened_; }

    // The connections held now, and the bytes of requests they have buffered.
    int OpenConnections() const { return int(sessions_.size()); }
    qsizetype BufferedBytes() const;

    static constexpr int MaxConnections = 16;
    static constexpr int RequestPatienceMs = 10000;
    static constexpr int ListenCheckMs = 1000;
    // How long a peer may take to send its request (RequestPatienceMs unless changed, for tests).
    void SetRequestPatience(int ms) { requestPatienceMs_ = ms; }

private:
    struct Session;
    void Accept();
    void Serve(QLocalSocket* socket);
    void Handle(QLocalSocket* socket, const std::shared_ptr<Session>& session, const handover::Request& request);
    void Drop(QLocalSocket* socket);
    void CheckListening();

    Handlers handlers_;
    QLocalServer* server_;
    QString name_;
    QHash<QLocalSocket*, std::shared_ptr<Session>> sessions_;
    QTimer listenCheck_;
    int relistened_ = 0;
    int requestPatienceMs_ = RequestPatienceMs;
};

} // namespace korva
