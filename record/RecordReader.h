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
// own). Works while the program writes. Every call on the thread that made it.
class RecordReader {
public:
    enum class Opened { Yes, NoRecord, Unreadable, FutureVersion };

    explicit RecordReader(QString databasePath);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    Opened Open();
    QString ErrorText() const { return error_; }

    // Up to `limit` rows that pass `filter`, newest first, older than the row `beforeId` when given
    // (the next page after the last row of the previous one).
    QList<RecordRow> Page(const RecordFilter& filter, std::optional<std::int64_t> beforeId, int limit);

    // Every row that passes `filter`, oldest first; `each` returning false stops.
    bool ForEach(const RecordFilter& filter, const std::function<bool(const RecordRow&)>& each);

    MachiningTotals Totals(const QDateTime& now);

private:
    QString path_;
    QString connectionName_;
    QString error_;
};

// The part of the intervals that lies within [from, to).
std::int64_t MachiningWithin(const QList<MachiningInterval>& intervals, std::int64_t fromUtcMs,
                             std::int64_t toUtcMs);

} // namespace korva
