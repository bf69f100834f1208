#pragma once

#include "record/RecordEvent.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace korva {

// What the History window and the export ask for. Every part left empty takes every row.
struct RecordFilter {
    std::optional<RecordGroup> group;
    std::optional<QDate> day;        // a local day
    std::optional<QDate> since;      // this local day and later
    QString fileNameContains;        // part of the file's name, any case
};

struct RecordRow {
    std::int64_t id = 0;
    RecordEvent event;
};

// Machining time seen, in milliseconds, for the local day, the week (Monday to Sunday) and the month
// that hold `now`. An interval over midnight counts on each side for its part.
struct MachiningTotals {
    std::int64_t todayMs = 0;
    std::int64_t weekMs = 0;
    std::int64_t monthMs = 0;
};

// A read-only view of the record through a connection of its own (the writer's thread keeps its
// own). Works while the program writes: every read sees the rows written before it began. Every call
// on the thread that made it.
//
// Open() says whether there is a record to read: NoRecord for a missing file (or one the writer has
// not yet given its tables), Unreadable for anything that is not a record SQLite can read,
// FutureVersion for a record of a later format, which is left as it is. Reads before a successful
// Open() find nothing. After every call ErrorText() is empty, or tells why the call found nothing.
class RecordReader {
public:
    enum class Opened { Yes, NoRecord, Unreadable, FutureVersion };

    explicit RecordReader(QString databasePath);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // Opens the database afresh (a reader may open again, to see a record made since).
    Opened Open();
    bool IsOpen() const { return open_; }
    QString ErrorText() const { return error_; }

    // Up to `limit` rows that pass `filter`, newest first, older than the row `beforeId` when given
    // (the next page after the last row of the previous one).
    QList<RecordRow> Page(const RecordFilter& filter, std::optional<std::int64_t> beforeId, int limit);

    // Every row that passes `filter`, oldest first; `each` returning false stops. False when the
    // record could not be read (ErrorText() says why), also after some rows went to `each`.
    bool ForEach(const RecordFilter& filter, const std::function<bool(const RecordRow&)>& each);

    // The machining time of the day, week and month that hold `now` (given in any time zone or
    // offset), in local time. Zeros when the record cannot be read.
    MachiningTotals Totals(const QDateTime& now);

private:
    void Close();
    // Up to `limit` rows past `bound` (below it newest first, above it oldest first), appended to
    // `rows`; false on a read error.
    bool Read(const RecordFilter& filter, std::int64_t bound, bool newestFirst, int limit, QList<RecordRow>& rows);

    QString path_;
    QString connectionName_;
    QString error_;
    bool open_ = false;
};

// The first moment of the local day, in milliseconds since 1970-01-01T00:00Z.
std::int64_t LocalDayStartUtcMs(const QDate& day);

// The part of the intervals that lies within [from, to).
std::int64_t MachiningWithin(const QList<MachiningInterval>& intervals, std::int64_t fromUtcMs,
                             std::int64_t toUtcMs);

} // namespace korva
