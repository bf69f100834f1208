/*
 * Listens on the running program's hand-over socket and routes each connection's single request to
 * the Handlers. Bytes travel from readyRead to the session's RequestReader::Feed and then to
 * Handle. Handle replies through ReplyAndClose either at once or, for a send, when the handler's
 * reply callback runs. Session.replied keeps a connection from being answered twice and keeps a
 * finished send from being cancelled. Session.ticket lets Drop cancel a pending send when the peer
 * disconnects first. A timer and Accept both re-listen when QLocalServer has stopped.
 */
#include "app/launch/HandOverServer.h"

#include "app/launch/HandOverProtocol.h"
#include "app/launch/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <utility>

namespace korva {

// What one connection has come to.
struct HandOverServer::Session {
    handover::RequestReader reader;
    // Set before any answer is written or a cancel is sent, so later reply callbacks and Drop's
    // cancel do nothing.
    bool replied = false;
    // 0 means no pending send to cancel.
    quint64 ticket = 0;
};

namespace {

void ReplyAndClose(QLocalSocket* socket, int code, const QString& text) {
    // A QPointer to a deleted socket arrives here as null, and a peer already gone gets nothing
    // written.
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->write(handover::EncodeLine(handover::DoneMessage(code, text)));
    socket->flush();
    socket->disconnectFromServer(); // after the bytes written
}

} // namespace

HandOverServer::HandOverServer(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)), server_(new QLocalServer(this)) {
    // Restricts the socket to the user running the program.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &HandOverServer::Accept);
    // QLocalServer stops listening for good when accepting fails (no descriptor left, say) and says
    // nothing: looked at now and then, and taken up again.
    listenCheck_.setInterval(ListenCheckMs);
    connect(&listenCheck_, &QTimer::timeout, this, &HandOverServer::CheckListening);
}

HandOverServer::~HandOverServer() {
    listenCheck_.stop();
    // The connections go before the handlers do: a closing connection must not reach a handler that
    // is already gone. Their peers see the program go away.
    const QList<QLocalSocket*> sockets = sessions_.keys();
    sessions_.clear();
    for (QLocalSocket* socket : sockets) {
        // Without this, the disconnected signal emitted while deleting would call Drop on a
        // session map that is already cleared.
        socket->disconnect(this);
        delete socket;
    }
    // Deleted here, before handlers_ is destroyed, rather than later by QObject's child cleanup.
    delete server_;
}

bool HandOverServer::Listen(const QString& name, QString* error) {
    // Only a full path is checked for folder ownership; a plain name is left to Qt to place.
    if (QDir::isAbsolutePath(name)) {
        QString why;
        if (!HandOverSocketFolderIsOwn(QFileInfo(name).path(), &why)) {
            if (error)
                *error = why;
            return false;
        }
    }
    bool listening = server_->listen(name);
    // A socket file left behind gives AddressInUseError; it is removed and listening is tried
    // exactly once more.
    if (!listening && server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name);
        listening = server_->listen(name);
    }
    if (!listening) {
        if (error)
            *error = server_->errorString();
        return false;
    }
    // name_ is set only on success, so CheckListening does nothing until a Listen has worked.
    name_ = name;
    listenCheck_.start();
    return true;
}

bool HandOverServer::IsListening() const {
    return server_->isListening();
}

qsizetype HandOverServer::BufferedBytes() const {
    qsizetype bytes = 0;
    for (auto it = sessions_.cbegin(); it != sessions_.cend(); ++it)
        bytes += it.value()->reader.BufferedBytes() + it.key()->bytesAvailable();
    return bytes;
}

void HandOverServer::CheckListening() {
    if (name_.isEmpty() || server_->isListening())
        return;
    // The stale socket file is removed before listening again. relistened_ counts only successful
    // retries, and a failure is tried again on the next tick.
    server_->close();
    QLocalServer::removeServer(name_);
    if (server_->listen(name_))
        ++relistened_;
}

void HandOverServer::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // With 16 held, the 17th connection is closed unanswered.
        if (sessions_.size() >= MaxConnections) {
            socket->abort(); // its descriptor goes now, not when the event loop comes round
            socket->deleteLater();
            continue;
        }
        Serve(socket);
    }
    // A failed accept may have stopped listening, so it is checked right after the pending
    // connections are drained.
    CheckListening();
}

void HandOverServer::Drop(QLocalSocket* socket) {
    // take removes the session, so a second Drop for the same socket finds nothing and returns.
    const std::shared_ptr<Session> session = sessions_.take(socket);
    if (!session)
        return;
    session->reader.Release();
    // Cancels only a send still waiting for its reply; replied is set first, so that send's reply
    // callback is then ignored.
    if (session->ticket != 0 && !session->replied && handlers_.cancel) {
        session->replied = true;
        handlers_.cancel(session->ticket);
    }
    socket->deleteLater();
}

void HandOverServer::Serve(QLocalSocket* socket) {
    // Parented so a socket not yet dropped is deleted together with the server.
    socket->setParent(this);
    // Qt's own buffer holds no more than a request line either.
    socket->setReadBufferSize(handover::MaxLineBytes);
    auto session = std::make_shared<Session>();
    sessions_.insert(socket, session);
    QPointer<QLocalSocket> guarded(socket);

    // A peer that says nothing is not waited for long.
    QTimer::singleShot(requestPatienceMs_, socket, [guarded, session] {
        if (guarded && !session->reader.Done())
            guarded->abort();
    });

    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Drop(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, guarded, session] {
        // Drop may already have taken this session; bytes arriving after the request are ignored
        // by Feed.
        if (!guarded || !sessions_.contains(guarded))
            return;
        const QByteArray bytes = guarded->readAll();
        if (const std::optional<handover::Request> request = session->reader.Feed(bytes))
            Handle(guarded, session, *request);
    });
}

void HandOverServer::Handle(QLocalSocket* socket, const std::shared_ptr<Session>& session,
                            const handover::Request& request) {
    using Kind = handover::Request::Kind;
    QPointer<QLocalSocket> guarded(socket);
    const auto answer = [&](int code, const QString& text) {
        session->replied = true;
        ReplyAndClose(guarded, code, text);
    };
    switch (request.kind) {
    case Kind::Refused:
        answer(request.code, request.text);
        return;
    case Kind::Open:
        // Answered first: the second start exits at once, whatever the windows do next.
        answer(0, {});
        if (handlers_.open)
            handlers_.open(request.files, request.activation);
        if (!request.notUtf8.isEmpty() && handlers_.notUtf8)
            handlers_.notUtf8(request.notUtf8);
        return;
    case Kind::Send:
        // Without a handler, control falls to the unknown-request reply at the end.
        if (!handlers_.send)
            break;
        {
            const quint64 ticket = handlers_.send(request.file, request.folder, request.waitSeconds, request.waitedMs,
                                                  [guarded, session](int code, const QString& text) {
                                                      if (session->replied)
                                                          return;
                                                      session->replied = true;
                                                      ReplyAndClose(guarded, code, text);
                                                  });
            // A handler that replied during the call has set replied, so no ticket is kept;
            // otherwise the ticket lets Drop cancel the send.
            if (!session->replied)
                session->ticket = ticket;
        }
        return;
    case Kind::State:
        if (!handlers_.state)
            break;
        answer(0, handlers_.state());
        return;
    }
    // Reached only for a send or a state request whose handler is not set.
    answer(1, QStringLiteral("unknown request \"") + request.type + u'"');
}

} // namespace korva
