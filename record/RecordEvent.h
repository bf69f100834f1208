#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace korva {

// What one row of the machine's record tells. The numbers are stored in the database and never
// change meaning; new kinds get new numbers.
enum class RecordKind : std::uint8_t {
    ConnectionStarted = 1, // the user's Connect, or the connection at start-up
    Identified = 2,        // the controller identified itself (the connected view)
    ConnectionLost = 3,    // the watchdog ended a connection shown as connected
    ConnectionBack = 4,    // a lost connection came back by itself
    Disconnected = 5,      // the Disconnect click
    AlarmRaised = 6,       // code: the alarm code; text: the status line's text
    AlarmCleared = 7,      // code: the alarm that cleared
    ToolChangeAsked = 8,   // the tool-change request went on
    ToolChangeDone = 9,    // the tool-change request went off
    JobStarted = 10,       // the machine was first seen machining
    JobFinished = 11,      // the job count rose: count, jobTimeS, machiningMs
    JobCountReset = 12,    // count: the count after the reset
    FileSent = 13,         // the file fields; text: the outcome message
    FileNotSent = 14,      // the file fields; text: the failure's message
    FileCutShort = 15,     // the file fields and bytesOnDrive; text: the message
    ToolsFetched = 16,     // count: the number of tools
    ToolsReportWritten = 17, // path: the report's path
};
inline constexpr int FirstRecordKind = 1;
inline constexpr int LastRecordKind = 17;

// The groups the History window filters by.
enum class RecordGroup : std::uint8_t { Connection, Alarms, Jobs, Sends, Tools };

RecordGroup GroupOf(RecordKind kind);

// The kind's name in exports and in the History window ("File sent", "Alarm raised").
QString RecordKindText(RecordKind kind);

// The group's name in the History window's filter ("Sends", "Jobs", "Alarms", "Connection", "Tools").
QString RecordGroupText(RecordGroup group);

// One event of the record. Fields that do not apply to a kind stay at their defaults (empty text,
// -1 for numbers) and are stored as NULL.
struct RecordEvent {
    RecordKind kind = RecordKind::ConnectionStarted;
    std::int64_t timeUtcMs = 0; // milliseconds since 1970-01-01T00:00Z
    QString machine;            // the machine name of the connection
    QString controller;         // the controller's identity ("K8-7000 · v3.10 · Name"), empty before
    std::int32_t code = -1;     // alarm code
    QString text;               // status line text or outcome message
    // A file's send.
    QString fileName;           // the name on the controller
    QString path;               // the file's full path on this computer; the report's path
    std::int64_t fileBytes = -1; // the file's size
    QByteArray sha256Hex;       // SHA-256 of the bytes that left, 64 lowercase hex digits
    QString driveFolder;        // the folder on the controller's drive
    QString route;              // how the file came: "drop", "chooser", "command line", "hand-over", "--send"
    std::int64_t durationMs = -1; // the send's duration
    std::int64_t bytesOnDrive = -1; // cut short: the bytes the drive holds
    // Jobs and tools.
    std::int32_t count = -1;     // job count, or the number of tools fetched
    std::int64_t jobTimeS = -1;  // the job time the controller reported, in seconds
    std::int64_t machiningMs = -1; // job finished: the machining time seen for this job

    friend bool operator==(const RecordEvent&, const RecordEvent&) = default;
};

// A span of machining the program saw: from the first status that showed the machine machining to the
// first that did not, a lost link, a Disconnect or the program's end.
struct MachiningInterval {
    std::int64_t startUtcMs = 0;
    std::int64_t endUtcMs = 0;
    QString machine;

    friend bool operator==(const MachiningInterval&, const MachiningInterval&) = default;
};

// Where events go: the record's writer, or a test's list. Calls come on the UI thread and never block.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void Add(const RecordEvent& event) = 0;
    virtual void AddMachining(const MachiningInterval& interval) = 0;
};

} // namespace korva
