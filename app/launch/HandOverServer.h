#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace korva {

// The running program's end of the hand-over socket (protocol in HandOverProtocol.h). It listens under
// the folder's name, reachable only by the same user, and passes each request on to the handlers on
// the UI thread. A send's reply may come much later; when the asking side goes away first, the
// handler's ticket is cancelled. A peer that sends nothing within a few seconds, too much, or
// something else than this protocol is answered (when possible) and dropped.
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
    };

    explicit HandOverServer(Handlers handlers, QObject* parent = nullptr);
    ~HandOverServer() override;

    // Listens under `name`. The caller holds the folder's instance lock, so a socket of that name
    // left by a program that crashed is removed first.
    bool Listen(const QString& name, QString* error = nullptr);

    static constexpr int RequestPatienceMs = 10000;

private:
    void Accept();
    void Serve(QLocalSocket* socket);

    Handlers handlers_;
    QLocalServer* server_;
};

} // namespace korva
