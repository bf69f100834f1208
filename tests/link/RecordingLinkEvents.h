/*
 * Turns each signal of a connection controller into a text line, so a test can compare a whole
 * tick as a string list. Only signals emitted after construction are heard, so the recorder must
 * be built before the controller acts. StatusPolled is logged by name alone with its snapshot kept
 * in lastPolled, while StatusReceived spells out its fields. TakeOnly filters the log down to the
 * events Reported() names and drains it.
 */
#pragma once

#include "link/ConnectionController.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace korva::test {

// Every signal of a connection controller, logged in order, one line per signal, so a test sees what
// one tick reported. A status shows its machine state, alarm, job count and reply count.
class RecordingLinkEvents : public QObject {
public:
    // Each lambda is connected with this object as its context, so Qt drops the connections when
    // the recorder is destroyed, even if the controller lives on.
    explicit RecordingLinkEvents(ConnectionController& controller) {
        using C = ConnectionController;
        connect(&controller, &C::ConnectionStarted, this,
                [this](const QString& name) { log << QStringLiteral("ConnectionStarted ") + name; });
        connect(&controller, &C::Connecting, this, [this](const QString& address, const QString& caption) {
            log << QStringLiteral("Connecting %1 %2").arg(address, caption);
        });
        connect(&controller, &C::ConnectionLost, this, [this] { log << QStringLiteral("ConnectionLost"); });
        // The tool count ends the line, e.g. "Identified 5001 Mill 100" for serial 5001, software
        // name Mill and 100 tools.
        connect(&controller, &C::Identified, this, [this](const DecodedStatus& identity, int toolCount) {
            log << QStringLiteral("Identified %1 %2 %3")
                       .arg(identity.SerialNumber)
                       .arg(QString::fromLatin1(identity.SoftwareName))
                       .arg(toolCount);
        });
        // Only the name goes into the log; the whole snapshot is kept so a test can check the
        // fields a refresh was handed.
        connect(&controller, &C::StatusPolled, this, [this](const DecodedStatus& status) {
            log << QStringLiteral("StatusPolled");
            lastPolled = status;
        });
        connect(&controller, &C::StatusReceived, this, [this](const DecodedStatus& status) {
            // The reply count after # tells two reports of the same state apart, e.g.
            // "StatusReceived 0 7 5 #2" comes from the second decoded reply.
            log << QStringLiteral("StatusReceived %1 %2 %3 #%4")
                       .arg(status.MachineState)
                       .arg(status.AlarmCode)
                       .arg(status.JobCount)
                       .arg(status.StatusReplies);
        });
        connect(&controller, &C::ToolFetchStarted, this, [this] { log << QStringLiteral("ToolFetchStarted"); });
        connect(&controller, &C::ToolFetchProgress, this, [this](int requestedTool, int toolCount) {
            log << QStringLiteral("ToolFetchProgress %1 %2").arg(requestedTool).arg(toolCount);
        });
        connect(&controller, &C::ToolFetchEnded, this, [this] { log << QStringLiteral("ToolFetchEnded"); });
        connect(&controller, &C::TransferRunning, this, [this] { log << QStringLiteral("TransferRunning"); });
        // The one report of a transfer's end, logged by how it ended.
        connect(&controller, &C::TransferEnded, this, [this](const TransferEnd& end) {
            const QString fileName = QString::fromUtf8(end.fileName);
            switch (end.kind) {
            case TransferEnd::Kind::Sent:
                log << QStringLiteral("TransferSent ") + fileName;
                break;
            case TransferEnd::Kind::Failed:
                log << QStringLiteral("TransferFailed %1 %2").arg(end.result).arg(fileName);
                break;
            case TransferEnd::Kind::Stopped:
                // The fourth argument is empty unless the transfer was cut short, so a full stop
                // reads "TransferStopped part.nc 0 of 2048" with no trailing text.
                log << QStringLiteral("TransferStopped %1 %2 of %3%4")
                           .arg(fileName)
                           .arg(end.sentBytes)
                           .arg(end.fileBytes)
                           .arg(end.cutShort ? QStringLiteral(" cut short") : QString());
                break;
            }
        });
        connect(&controller, &C::Disconnecting, this, [this] { log << QStringLiteral("Disconnecting"); });
    }

    // The events the notification rules follow.
    static QStringList Reported() {
        // The first words of the lines the notification rules follow; StatusPolled, Connecting and
        // the fetch and progress events are left out, so TakeOnly drops them.
        return {"ConnectionStarted", "Identified", "ConnectionLost", "Disconnecting",
                "StatusReceived",    "TransferSent", "TransferFailed", "TransferStopped"};
    }

    // Lines whose event starts with the given text.
    int Count(const QString& prefix) const {
        int n = 0;
        for (const QString& line : log)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    QStringList TakeLog() {
        QStringList taken = log;
        log.clear();
        return taken;
    }
    // The lines of these events (the first word of a line), in order; the whole log is cleared.
    QStringList TakeOnly(const QStringList& events) {
        // Compares the whole first word rather than a prefix, so asking for TransferSent does not
        // also pick up TransferStopped lines.
        QStringList taken;
        for (const QString& line : log)
            if (events.contains(line.section(QLatin1Char(' '), 0, 0)))
                taken << line;
        // Clears every line, the unmatched ones too, so a later call sees only events that come
        // after this one.
        log.clear();
        return taken;
    }

    QStringList log;
    DecodedStatus lastPolled;
};

} // namespace korva::test
