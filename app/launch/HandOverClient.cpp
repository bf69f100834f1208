#include "app/launch/HandOverClient.h"

#include "app/launch/HandOverProtocol.h"
#include "app/launch/SingleInstance.h"
#include "app/launch/SendOutcomes.h"
#include "transfer/FileIntake.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocalSocket>
#include <QTextStream>
#include <QThread>

#include <algorithm>

namespace korva {

namespace {

constexpr int RetryPauseMs = 100;

} // namespace

HandOverAnswer AskRunningProgram(const QString& serverName, const QJsonObject& request, int connectPatienceMs) {
    HandOverAnswer answer;
    QLocalSocket socket;
    QElapsedTimer clock;
    clock.start();
    // A socket in a folder that others can reach or that is someone else's is not asked.
    if (QString why; QDir::isAbsolutePath(serverName) &&
                     !HandOverSocketFolderIsOwn(QFileInfo(serverName).path(), &why)) {
        answer.kind = HandOverAnswer::Kind::Foreign;
        answer.text = why;
        return answer;
    }
    for (;;) {
        // Looked at before every try: a socket put there by another user, meanwhile too, is never
        // told a file's path nor believed about an outcome.
        if (QString why; !HandOverSocketIsOwn(serverName, &why)) {
            answer.kind = HandOverAnswer::Kind::Foreign;
            answer.text = why;
            return answer;
        }
        socket.connectToServer(serverName);
        if (socket.waitForConnected(std::max(100, int(std::min<qint64>(1000, connectPatienceMs - clock.elapsed()))))) {
            // Whoever is at the other end now, not whoever owned the name a moment ago, is the one
            // told the path: a socket swapped in between the look and the connect is caught here,
            // before a byte is written.
            if (QString why; !PeerIsThisUser(socket.socketDescriptor(), serverName, &why)) {
                socket.abort();
                answer.kind = HandOverAnswer::Kind::Foreign;
                answer.text = why;
                return answer;
            }
            break;
        }
        socket.abort();
        if (clock.elapsed() >= connectPatienceMs)
            return answer; // Unreachable
        QThread::msleep(RetryPauseMs);
    }

    socket.write(handover::EncodeLine(request));
    if (!socket.waitForBytesWritten(5000) && socket.bytesToWrite() > 0) {
        answer.kind = HandOverAnswer::Kind::Gone;
        return answer;
    }

    handover::LineReader reader;
    for (;;) {
        if (const std::optional<QByteArray> line = reader.NextLine()) {
            QString why;
            const std::optional<QJsonObject> message = handover::DecodeLine(*line, &why);
            if (!message || message->value(QStringLiteral("type")).toString() != QLatin1String(handover::TypeDone) ||
                !message->value(QStringLiteral("code")).isDouble()) {
                answer.kind = HandOverAnswer::Kind::Garbled;
                answer.text = message ? QStringLiteral("unexpected answer") : why;
                return answer;
            }
            answer.kind = HandOverAnswer::Kind::Done;
            answer.code = message->value(QStringLiteral("code")).toInt();
            answer.text = message->value(QStringLiteral("text")).toString();
            return answer;
        }
        if (reader.Overflowed()) {
            answer.kind = HandOverAnswer::Kind::Garbled;
            answer.text = QStringLiteral("answer too long");
            return answer;
        }
        if (socket.bytesAvailable() > 0) {
            reader.Append(socket.readAll());
            continue;
        }
        if (socket.state() != QLocalSocket::ConnectedState) {
            answer.kind = HandOverAnswer::Kind::Gone;
            return answer;
        }
        // No limit while the connection stands: a send waits its --wait, then the transfer runs.
        socket.waitForReadyRead(1000);
    }
}

QJsonObject OpenRequest(const QStringList& files, const QString& activationToken, const QString& notUtf8) {
    QJsonObject request{{QStringLiteral("type"), QLatin1String(handover::TypeOpen)},
                        {QStringLiteral("files"), QJsonArray::fromStringList(notUtf8.isEmpty() ? files : QStringList())}};
    if (!activationToken.isEmpty())
        request.insert(QStringLiteral("activation"), activationToken);
    if (!notUtf8.isEmpty())
        request.insert(QStringLiteral("notUtf8"), notUtf8);
    return request;
}

QJsonObject StateRequest() {
    return QJsonObject{{QStringLiteral("type"), QLatin1String(handover::TypeState)}};
}

QJsonObject SendRequest(const QString& file, const std::optional<QString>& folder, int waitSeconds,
                        qint64 waitedMs) {
    QJsonObject request{{QStringLiteral("type"), QLatin1String(handover::TypeSend)},
                        {QStringLiteral("file"), file},
                        {QStringLiteral("wait"), waitSeconds}};
    if (waitedMs > 0)
        request.insert(QStringLiteral("waited"), double(waitedMs));
    if (folder)
        request.insert(QStringLiteral("folder"), *folder);
    return request;
}

QString ActivationTokenFromEnvironment() {
    QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty())
        token = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    return token;
}

bool DisplayAvailable(const QStringList& qtArguments) {
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    Q_UNUSED(qtArguments);
    return true;
#else
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (const qsizetype at = qtArguments.indexOf(QStringLiteral("-platform")); at >= 0 && at + 1 < qtArguments.size())
        platform = qtArguments.at(at + 1);
    const bool x11 = qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland =
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.isEmpty())
        return x11 || wayland;
    // A list such as "wayland;xcb" is tried in its order: any one that can work is enough.
    for (const QString& name : platform.split(u';', Qt::SkipEmptyParts)) {
        const QString plugin = name.section(u':', 0, 0);
        if (plugin.startsWith(QStringLiteral("xcb"))) {
            if (x11)
                return true;
        } else if (plugin.startsWith(QStringLiteral("wayland"))) {
            if (wayland)
                return true;
        } else {
            return true; // offscreen, minimal, vnc, eglfs, linuxfb: no display server needed
        }
    }
    return false;
#endif
}

int RunSendCommand(const LaunchCommand& command, const SendCommandContext& context, QTextStream& out) {
    const QString fileName = FileNameOfPath(command.sendFile);
    const auto finish = [&out](int code, const QString& text) -> int {
        out << text << '\n';
        out.flush();
        return code;
    };

    // A path that is not UTF-8 cannot be named to the program; none other is sent in its place.
    if (!command.notUtf8.isEmpty())
        return finish(SendRefused, HandOverText::NotUtf8(command.notUtf8));
    // What the intake would refuse is refused here already, without starting a program for it.
    const IntakeResult tried = CheckDroppedPath(command.sendFile);
    if (!tried.accepted())
        return finish(SendRefused, tried.lineText + QStringLiteral(": ") + command.sendFile);
    if (command.folder && !FolderNameFits(*command.folder))
        return finish(SendRefused, HandOverText::FolderTooLong(*command.folder));

    QElapsedTimer clock;
    clock.start();
    // The wait counts from the command's start, also while the program comes up.
    const auto request = [&] { return SendRequest(command.sendFile, command.folder, command.waitSeconds, clock.elapsed()); };

    HandOverAnswer answer = AskRunningProgram(context.serverName, request(), 1000);
    if (answer.kind == HandOverAnswer::Kind::Unreachable) {
        QString lockError;
        const InstanceLock::Result lock = InstanceLock::Probe(context.settingsFolder, &lockError);
        // A program there cannot hold the lock nor be found by it: one started now would not be
        // either, and every further --send would start yet another.
        if (lock == InstanceLock::Result::Unavailable || lock == InstanceLock::Result::NotAFile)
            return finish(SendNotReached, QStringLiteral("KORVA Rivo cannot use its settings folder (") + lockError +
                                              QStringLiteral("), so no running program can be found: ") + fileName +
                                              QStringLiteral(" was not sent"));
        if (lock == InstanceLock::Result::Taken) {
            if (context.displayAvailable && !context.displayAvailable())
                return finish(SendNoDisplay, QStringLiteral("KORVA Rivo does not run, and there is no display to "
                                                            "start it on: ") +
                                                 fileName + QStringLiteral(" was not sent"));
            QString error;
            if (!context.startProgram || !context.startProgram(&error))
                return finish(SendNotReached, QStringLiteral("KORVA Rivo could not be started: ") + error);
        }
        // Starting (by us or by someone else): it listens once its application object is up.
        answer = AskRunningProgram(context.serverName, request(), context.startPatienceMs);
    }

    switch (answer.kind) {
    case HandOverAnswer::Kind::Done:
        return finish(answer.code, answer.text);
    case HandOverAnswer::Kind::Unreachable:
        return finish(SendNotReached, QStringLiteral("KORVA Rivo did not answer: ") + fileName +
                                          QStringLiteral(" was not sent"));
    case HandOverAnswer::Kind::Gone:
        return finish(SendClosed, HandOverText::Closed());
    case HandOverAnswer::Kind::Foreign:
        return finish(SendNotReached, QStringLiteral("KORVA Rivo was not asked: ") + answer.text + QStringLiteral(": ") +
                                          fileName + QStringLiteral(" was not sent"));
    case HandOverAnswer::Kind::Garbled:
        break;
    }
    return finish(SendNotReached, QStringLiteral("KORVA Rivo answered in a way this command does not understand (") +
                                      answer.text + QStringLiteral("): ") + fileName +
                                      QStringLiteral(" was not sent"));
}

} // namespace korva
