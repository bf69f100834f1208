#pragma once

#include "record/RecordEvent.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>

namespace korva {

// The writing side of the record's database file: opens or makes it, keeps it in WAL mode, checks it
// at open and adds rows. Used on one thread only (the writer's), through a Qt SQL connection of its own.
//
// At open:
//   - no file: a new one is made with the current schema;
//   - a file of an earlier schema version is brought up to this one;
//   - a file of a later version (another, newer copy of the program) is refused and left untouched:
//     nothing is written to it in this run;
//   - a file that cannot be opened or read, is not a database of ours, or fails PRAGMA quick_check is
//     moved aside under a dated name beside it ("KORVA_History.damaged-20261213-103205.sqlite", with
//     its -wal and -shm files), never deleted, and a new one is made.
class RecordDatabase {
public:
    enum class Opened {
        Existing,       // the file was there and is fine
        Created,        // a new file was made (there was none)
        ReplacedDamaged, // the old file was moved aside (MovedAside()) and a new one made
        FutureVersion,  // a later version's file: left as it is, nothing will be written
        Failed,         // no database could be opened or made (ErrorText())
    };

    RecordDatabase(QString path, QString connectionName);
    ~RecordDatabase();
    RecordDatabase(const RecordDatabase&) = delete;
    RecordDatabase& operator=(const RecordDatabase&) = delete;

    Opened Open();
    bool IsOpen() const { return open_; }

    // Where a damaged file went, and what was wrong with it.
    QString MovedAside() const { return movedAside_; }
    QString ErrorText() const { return error_; }

    // Adds the rows in one transaction; on failure nothing of them is kept (ErrorText(), DiskFull()).
    bool Add(const QList<RecordEvent>& events, const QList<MachiningInterval>& intervals);

    // The last failure was SQLite's "database or disk is full".
    bool DiskFull() const { return full_; }

    // For tests: caps the file at this many pages (PRAGMA max_page_count), as a full disk would.
    bool SetMaxPageCount(int pages);

    const QString& Path() const { return path_; }

private:
    bool OpenConnection();
    void CloseConnection();
    bool Exec(const QString& statement);
    bool MakeSchema();
    bool Migrate(int fromVersion);
    QString MoveAside();

    QString path_;
    QString connectionName_;
    QString movedAside_;
    QString error_;
    bool open_ = false;
    bool full_ = false;
};

// The dated name a damaged record file is moved to, beside `path`, for a time in UTC: "X.sqlite" gives
// "X.damaged-YYYYMMDD-HHMMSS.sqlite" (local time, the date the user sees).
QString DamagedRecordName(const QString& path, const QDateTime& when);

} // namespace korva
