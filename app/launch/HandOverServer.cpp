#include "app/launch/HandOverServer.h"

#include "app/launch/HandOverProtocol.h"
#include "app/launch/LaunchCommandLine.h"
#include "app/launch/SendOutcomes.h"

#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace korva {

namespace {

// What one connection has come to.
struct Session {
    handover::LineReader reader;
    bool requestSeen = false;
    bool replied = false;
    quint64 ticket = 0;
};

void ReplyAndClose(QLocalSocket* socket, int code, const QString& text) {
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->write(handover::EncodeLine(handover::DoneMessage(code, text)));
    socket->flush();
    socket->disconnectFromServer(); // after the bytes written
}

} // namespace

HandOverServer::HandOverServer(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &HandOverServer::Accept);
}

HandOverServer::~HandOverServer() {
    // The connections go before the handlers do: a closing connection must not reach a handler that
    // is already gone. Their peers see the program go away.
    for (QLocalSocket* socket : findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly)) {
        socket->disconnect(this);
        delete socket;
    }
    delete server_;
}

bool HandOverServer::Listen(const QString& name, QString* error) {
    if (server_->listen(name))
        return true;
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name);
        if (server_->listen(name))
            return true;
    }
    if (error)
        *error = server_->errorString();
    return false;
}

void HandOverServer::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection())
        Serve(socket);
}

void HandOverServer::Serve(QLocalSocket* socket) {
    socket->setParent(this);
    auto session = std::make_shared<Session>();
    QPointer<QLocalSocket> guarded(socket);

    // A peer that says nothing is not waited for long.
    QTimer::singleShot(RequestPatienceMs, socket, [guarded, session] {
        if (guarded && !session->requestSeen)
            guarded->abort();
    });

    connect(socket, &QLocalSocket::disconnected, this, [this, guarded, session] {
        if (session->ticket != 0 && !session->replied && handlers_.cancel) {
            session->replied = true;
            handlers_.cancel(session->ticket);
        }
        if (guarded)
            guarded->deleteLater();
    });

    connect(socket, &QLocalSocket::readyRead, this, [this, guarded, session] {
        if (!guarded)
            return;
        if (session->requestSeen) {
            guarded->readAll(); // one request per connection; anything more is dropped, not kept
            return;
        }
        session->reader.Append(guarded->readAll());
        if (session->reader.Overflowed()) {
            session->requestSeen = true;
            ReplyAndClose(guarded, 1, QStringLiteral("request too long"));
            return;
        }
        const std::optional<QByteArray> line = session->reader.NextLine();
        if (!line)
            return;
        session->requestSeen = true;

        QString why;
        const std::optional<QJsonObject> request = handover::DecodeLine(*line, &why);
        if (!request) {
            ReplyAndClose(guarded, 1, why);
            return;
        }
        const QString type = request->value(QStringLiteral("type")).toString();
        if (type == QLatin1String(handover::TypeOpen)) {
            QStringList files;
            for (const QJsonValue& file : request->value(QStringLiteral("files")).toArray())
                if (file.isString() && !file.toString().isEmpty())
                    files.append(file.toString());
            const QString token = request->value(QStringLiteral("activation")).toString();
            // Answered first: the second start exits at once, whatever the windows do next.
            session->replied = true;
            ReplyAndClose(guarded, 0, {});
            if (handlers_.open)
                handlers_.open(files, token);
            return;
        }
        if (type == QLatin1String(handover::TypeSend) && handlers_.send) {
            const QString file = request->value(QStringLiteral("file")).toString();
            const QJsonValue folderValue = request->value(QStringLiteral("folder"));
            const QJsonValue waitValue = request->value(QStringLiteral("wait"));
            if (file.isEmpty() || (!folderValue.isUndefined() && !folderValue.isString()) || !waitValue.isDouble()) {
                session->replied = true;
                ReplyAndClose(guarded, 1, QStringLiteral("malformed send request"));
                return;
            }
            std::optional<QString> folder;
            if (folderValue.isString())
                folder = folderValue.toString();
            // The command line's limit holds here too: a longer wait is refused as --wait would be.
            constexpr double MaxWait = LaunchCommand::MaxWaitSeconds;
            if (waitValue.toDouble() > MaxWait) {
                session->replied = true;
                ReplyAndClose(guarded, SendUsage, WaitOutOfRangeText(QString::number(waitValue.toDouble())));
                return;
            }
            const int waitSeconds = int(std::max(waitValue.toDouble(), 0.0));
            const qint64 waitedMs =
                qint64(std::clamp(request->value(QStringLiteral("waited")).toDouble(0), 0.0, MaxWait * 1000));
            const quint64 ticket =
                handlers_.send(file, folder, waitSeconds, waitedMs, [guarded, session](int code, const QString& text) {
                    if (session->replied)
                        return;
                    session->replied = true;
                    ReplyAndClose(guarded, code, text);
                });
            if (!session->replied)
                session->ticket = ticket;
            return;
        }
        if (type == QLatin1String(handover::TypeState) && handlers_.state) {
            session->replied = true;
            ReplyAndClose(guarded, 0, handlers_.state());
            return;
        }
        session->replied = true;
        ReplyAndClose(guarded, 1, QStringLiteral("unknown request \"") + type + u'"');
    });
}

} // namespace korva
