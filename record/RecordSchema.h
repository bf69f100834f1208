#pragma once

#include <QString>

namespace korva {

// The record's database: one SQLite file in the settings folder, in WAL mode, its schema version in
// PRAGMA user_version. A file of a later version is refused and left as it is; a file of an earlier
// version is brought up to this one by the migrations in RecordDatabase.
//
// Version 1:
//   events     one row per event (RecordEvent): id INTEGER PRIMARY KEY (rising with time of writing),
//              time_utc_ms, kind (RecordKind's number), machine, controller, then the fields that apply,
//              NULL where they do not: code, text, file_name, path, file_bytes, sha256, drive_folder,
//              route, duration_ms, bytes_on_drive, count, job_time_s, machining_ms
//   machining  one row per interval of machining: id, start_utc_ms, end_utc_ms, machine
inline constexpr int RecordSchemaVersion = 1;

// The database file's name in the settings folder.
inline const QString RecordFileName = QStringLiteral("KORVA_History.sqlite");

// The statements that make an empty version-1 database, in order.
inline const char* const RecordSchemaV1[] = {
    "CREATE TABLE events ("
    " id INTEGER PRIMARY KEY,"
    " time_utc_ms INTEGER NOT NULL,"
    " kind INTEGER NOT NULL,"
    " machine TEXT NOT NULL,"
    " controller TEXT NOT NULL,"
    " code INTEGER, text TEXT, file_name TEXT, path TEXT, file_bytes INTEGER, sha256 TEXT,"
    " drive_folder TEXT, route TEXT, duration_ms INTEGER, bytes_on_drive INTEGER,"
    " count INTEGER, job_time_s INTEGER, machining_ms INTEGER)",
    "CREATE INDEX events_time ON events(time_utc_ms)",
    "CREATE INDEX events_kind ON events(kind, id)",
    "CREATE TABLE machining ("
    " id INTEGER PRIMARY KEY,"
    " start_utc_ms INTEGER NOT NULL,"
    " end_utc_ms INTEGER NOT NULL,"
    " machine TEXT NOT NULL)",
    "CREATE INDEX machining_end ON machining(end_utc_ms)",
};

} // namespace korva
