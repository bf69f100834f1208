/*
 * Sorts the record's event kinds into the History window's five filter groups and gives kinds and
 * groups their display names. The reader's filter calls GroupOf for each kind number from
 * FirstRecordKind to LastRecordKind to build a group's "kind IN (...)" list, so a kind's case here
 * decides which group shows it.
 */
#include "record/RecordEvent.h"

namespace korva {

RecordGroup GroupOf(RecordKind kind)
{
    // Each of the seventeen kinds has a case. A kind added to RecordKind needs a case here too, or
    // it falls through to the Connection group below.
    switch (kind) {
    case RecordKind::ConnectionStarted:
    case RecordKind::Identified:
    case RecordKind::ConnectionLost:
    case RecordKind::ConnectionBack:
    case RecordKind::Disconnected:
        return RecordGroup::Connection;
    case RecordKind::AlarmRaised:
    case RecordKind::AlarmCleared:
    case RecordKind::ToolChangeAsked:
    case RecordKind::ToolChangeDone:
        return RecordGroup::Alarms;
    case RecordKind::JobStarted:
    case RecordKind::JobFinished:
    case RecordKind::JobCountReset:
        return RecordGroup::Jobs;
    case RecordKind::FileSent:
    case RecordKind::FileNotSent:
    case RecordKind::FileCutShort:
        return RecordGroup::Sends;
    case RecordKind::ToolsFetched:
    case RecordKind::ToolsReportWritten:
        return RecordGroup::Tools;
    }
    // Reached only for a value that is none of the enumerators, such as RecordKind(42) cast from a
    // stored number; such a value is counted in Connection.
    return RecordGroup::Connection;
}

QString RecordKindText(RecordKind kind)
{
    // One case per kind, with the same set of kinds as GroupOf, so every kind a group filter
    // admits has a name.
    switch (kind) {
    case RecordKind::ConnectionStarted: return QStringLiteral("Connection started");
    case RecordKind::Identified: return QStringLiteral("Controller identified");
    case RecordKind::ConnectionLost: return QStringLiteral("Connection lost");
    case RecordKind::ConnectionBack: return QStringLiteral("Connection back");
    case RecordKind::Disconnected: return QStringLiteral("Disconnect");
    case RecordKind::AlarmRaised: return QStringLiteral("Alarm raised");
    case RecordKind::AlarmCleared: return QStringLiteral("Alarm cleared");
    case RecordKind::ToolChangeAsked: return QStringLiteral("Tool change asked");
    case RecordKind::ToolChangeDone: return QStringLiteral("Tool change done");
    case RecordKind::JobStarted: return QStringLiteral("Job started");
    case RecordKind::JobFinished: return QStringLiteral("Job finished");
    case RecordKind::JobCountReset: return QStringLiteral("Job count reset");
    case RecordKind::FileSent: return QStringLiteral("File sent");
    case RecordKind::FileNotSent: return QStringLiteral("File not sent");
    case RecordKind::FileCutShort: return QStringLiteral("File cut short");
    case RecordKind::ToolsFetched: return QStringLiteral("Tools fetched");
    case RecordKind::ToolsReportWritten: return QStringLiteral("Tools report written");
    }
    // An empty name for a value outside the enumerators, such as RecordKind(0).
    return QString();
}

QString RecordGroupText(RecordGroup group)
{
    switch (group) {
    case RecordGroup::Connection: return QStringLiteral("Connection");
    case RecordGroup::Alarms: return QStringLiteral("Alarms");
    case RecordGroup::Jobs: return QStringLiteral("Jobs");
    case RecordGroup::Sends: return QStringLiteral("Sends");
    case RecordGroup::Tools: return QStringLiteral("Tools");
    }
    // Empty for a value outside the five groups.
    return QString();
}

} // namespace korva
