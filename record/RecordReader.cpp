#include "record/RecordReader.h"

#include "record/RecordSchema.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace korva {

namespace {

// Every reader its own connection name: the History window and an export may read at once, and Qt
// SQL keeps connections by name for the whole process.
QString NextConnectionName() {
    static QAtomicInteger<quint64> next = 0;
    return QStringLiteral("korva_record_reader_") + QString::number(next.fetchAndAddRelaxed(1));
}

// The columns every row is read with, in RecordRow's order.
constexpr const char* Columns =
    "id, time_utc_ms, kind, machine, controller, code, text, file_name, path, file_bytes, sha256, "
    "drive_folder, route, duration_ms, bytes_on_drive, count, job_time_s, machining_ms";

// Rows are read in batches of this many when the file name is matched here rather than by SQLite
// (see NameMatch below), and by ForEach.
constexpr int Batch = 1000;

std::int64_t Int64Or(const QVariant& value, std::int64_t absent) {
    return value.isNull() ? absent : value.toLongLong();
}

RecordRow RowOf(const QSqlQuery& query) {
    RecordRow row;
    row.id = query.value(0).toLongLong();
    RecordEvent& e = row.event;
    e.timeUtcMs = query.value(1).toLongLong();
    e.kind = RecordKind(query.value(2).toInt());
    e.machine = query.value(3).toString();
    e.controller = query.value(4).toString();
    e.code = std::int32_t(Int64Or(query.value(5), -1));
    e.text = query.value(6).toString();
    e.fileName = query.value(7).toString();
    e.path = query.value(8).toString();
    e.fileBytes = Int64Or(query.value(9), -1);
    e.sha256Hex = query.value(10).toString().toLatin1();
    e.driveFolder = query.value(11).toString();
    e.route = query.value(12).toString();
    e.durationMs = Int64Or(query.value(13), -1);
    e.bytesOnDrive = Int64Or(query.value(14), -1);
    e.count = std::int32_t(Int64Or(query.value(15), -1));
    e.jobTimeS = Int64Or(query.value(16), -1);
    e.machiningMs = Int64Or(query.value(17), -1);
    return row;
}

// `text` as a LIKE pattern that matches it anywhere, its own % and _ (and the escape) taken literally.
QString ContainsPattern(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

bool IsAscii(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// The WHERE clause of a filter with its values, and whether the file name is left to the caller.
//
// SQLite's LIKE ignores case for ASCII letters only. A search of ASCII text is left to it whole (a
// name's other letters cannot match an ASCII letter in any case); a search with other letters
// ("FRÄSE" for "fräse.nc") is matched here with Qt's case folding, on the rows that have a file name.
struct Where {
    QString sql;
    QVariantList values;
    bool nameMatchedHere = false;
};

Where WhereOf(const RecordFilter& filter) {
    Where where;
    QStringList parts;
    parts << QStringLiteral("kind BETWEEN %1 AND %2").arg(FirstRecordKind).arg(LastRecordKind);
    if (filter.group) {
        QStringList kinds;
        for (int k = FirstRecordKind; k <= LastRecordKind; ++k)
            if (GroupOf(RecordKind(k)) == *filter.group)
                kinds << QString::number(k);
        parts << QStringLiteral("kind IN (") + kinds.join(u',') + u')';
    }
    if (filter.day) {
        parts << QStringLiteral("time_utc_ms >= ? AND time_utc_ms < ?");
        where.values << QVariant::fromValue<qint64>(LocalDayStartUtcMs(*filter.day))
                     << QVariant::fromValue<qint64>(LocalDayStartUtcMs(filter.day->addDays(1)));
    }
    if (filter.since) {
        parts << QStringLiteral("time_utc_ms >= ?");
        where.values << QVariant::fromValue<qint64>(LocalDayStartUtcMs(*filter.since));
    }
    if (!filter.fileNameContains.isEmpty()) {
        if (IsAscii(filter.fileNameContains)) {
            parts << QStringLiteral("file_name LIKE ? ESCAPE '\\'");
            where.values << ContainsPattern(filter.fileNameContains);
        } else {
            parts << QStringLiteral("file_name IS NOT NULL");
            where.nameMatchedHere = true;
        }
    }
    where.sql = parts.join(QStringLiteral(" AND "));
    return where;
}

} // namespace

std::int64_t LocalDayStartUtcMs(const QDate& day) {
    // startOfDay() knows the days whose midnight a clock change skips: they start at the first
    // moment that exists.
    return day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
}

RecordReader::RecordReader(QString databasePath)
    : path_(std::move(databasePath)), connectionName_(NextConnectionName()) {}

RecordReader::~RecordReader() {
    Close();
}

void RecordReader::Close() {
    open_ = false;
    if (!QSqlDatabase::contains(connectionName_))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

RecordReader::Opened RecordReader::Open() {
    Close();
    error_.clear();
    const QFileInfo file(path_);
    if (!file.exists()) {
        error_ = QStringLiteral("No record yet");
        return Opened::NoRecord;
    }
    if (!file.isFile()) {
        error_ = QStringLiteral("The record ") + path_ + QStringLiteral(" is not a file");
        return Opened::Unreadable;
    }

    Opened result = Opened::Yes;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        db.setDatabaseName(path_);
        // Read-only: the reader never changes the file, not even one of a later version it refuses,
        // and a busy writer is waited for up to two seconds before a read gives up.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            error_ = QStringLiteral("The record cannot be opened: ") + db.lastError().text();
            result = Opened::Unreadable;
        } else {
            // A file that is not a database opens all the same; its first read tells.
            QSqlQuery version(db);
            if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
                error_ = QStringLiteral("The record cannot be read: ") + version.lastError().text();
                result = Opened::Unreadable;
            } else if (const int v = version.value(0).toInt(); v > RecordSchemaVersion) {
                error_ = QStringLiteral("The record was written by a later version of KORVA Rivo (format ") +
                         QString::number(v) + QStringLiteral(")");
                result = Opened::FutureVersion;
            } else if (v < 1) {
                // A file the writer has made but not yet given its tables.
                error_ = QStringLiteral("No record yet");
                result = Opened::NoRecord;
            } else {
                QSqlQuery probe(db);
                if (!probe.exec(QStringLiteral("SELECT 1 FROM events LIMIT 1")) ||
                    !probe.exec(QStringLiteral("SELECT 1 FROM machining LIMIT 1"))) {
                    error_ = QStringLiteral("The record cannot be read: ") + probe.lastError().text();
                    result = Opened::Unreadable;
                }
            }
        }
    }
    if (result != Opened::Yes) {
        Close();
        return result;
    }
    open_ = true;
    return result;
}

bool RecordReader::Read(const RecordFilter& filter, std::int64_t afterOrBeforeId, bool newestFirst, int limit,
                        QList<RecordRow>& rows) {
    if (!open_) {
        if (error_.isEmpty())
            error_ = QStringLiteral("The record is not open");
        return false;
    }
    const Where where = WhereOf(filter);
    const QString order = newestFirst ? QStringLiteral(" AND id < ? ORDER BY id DESC")
                                      : QStringLiteral(" AND id > ? ORDER BY id ASC");
    const QString sql = QStringLiteral("SELECT ") + QString::fromLatin1(Columns) + QStringLiteral(" FROM events WHERE ") +
                        where.sql + order + QStringLiteral(" LIMIT ?");
    const QString needle = filter.fileNameContains;

    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    std::int64_t bound = afterOrBeforeId;
    while (rows.size() < limit) {
        const int want = where.nameMatchedHere ? Batch : limit - int(rows.size());
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(sql)) {
            error_ = QStringLiteral("The record cannot be read: ") + query.lastError().text();
            return false;
        }
        for (const QVariant& value : where.values)
            query.addBindValue(value);
        query.addBindValue(QVariant::fromValue<qint64>(bound));
        query.addBindValue(want);
        if (!query.exec()) {
            error_ = QStringLiteral("The record cannot be read: ") + query.lastError().text();
            return false;
        }
        int seen = 0;
        while (query.next()) {
            ++seen;
            RecordRow row = RowOf(query);
            bound = row.id;
            if (where.nameMatchedHere && !row.event.fileName.contains(needle, Qt::CaseInsensitive))
                continue;
            rows.append(std::move(row));
            if (rows.size() >= limit)
                break;
        }
        if (query.lastError().isValid()) {
            error_ = QStringLiteral("The record cannot be read: ") + query.lastError().text();
            return false;
        }
        if (seen < want)
            break; // no more rows
    }
    return true;
}

QList<RecordRow> RecordReader::Page(const RecordFilter& filter, std::optional<std::int64_t> beforeId, int limit) {
    error_.clear();
    QList<RecordRow> rows;
    if (limit <= 0)
        return rows;
    rows.reserve(limit);
    if (!Read(filter, beforeId.value_or(std::numeric_limits<std::int64_t>::max()), true, limit, rows))
        rows.clear();
    return rows;
}

bool RecordReader::ForEach(const RecordFilter& filter, const std::function<bool(const RecordRow&)>& each) {
    error_.clear();
    // In batches, each in a read of its own: a long export never holds the writer's file back from
    // its checkpoints for long.
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        QList<RecordRow> rows;
        if (!Read(filter, after, false, Batch, rows))
            return false;
        for (const RecordRow& row : rows) {
            if (!each(row))
                return true;
        }
        if (rows.size() < Batch)
            return true;
        after = rows.constLast().id;
    }
}

MachiningTotals RecordReader::Totals(const QDateTime& now) {
    error_.clear();
    MachiningTotals totals;
    if (!open_) {
        error_ = QStringLiteral("The record is not open");
        return totals;
    }
    const QDate today = now.toLocalTime().date();
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate first(today.year(), today.month(), 1);
    const std::int64_t dayFrom = LocalDayStartUtcMs(today);
    const std::int64_t dayTo = LocalDayStartUtcMs(today.addDays(1));
    const std::int64_t weekFrom = LocalDayStartUtcMs(monday);
    const std::int64_t weekTo = LocalDayStartUtcMs(monday.addDays(7));
    const std::int64_t monthFrom = LocalDayStartUtcMs(first);
    const std::int64_t monthTo = LocalDayStartUtcMs(first.addMonths(1));
    const std::int64_t from = std::min(weekFrom, monthFrom);
    const std::int64_t to = std::max(weekTo, monthTo);

    QList<MachiningInterval> intervals;
    {
        QSqlQuery query(QSqlDatabase::database(connectionName_, false));
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT start_utc_ms, end_utc_ms, machine FROM machining "
                                     "WHERE end_utc_ms > ? AND start_utc_ms < ?"));
        query.addBindValue(QVariant::fromValue<qint64>(from));
        query.addBindValue(QVariant::fromValue<qint64>(to));
        if (!query.exec()) {
            error_ = QStringLiteral("The record cannot be read: ") + query.lastError().text();
            return totals;
        }
        while (query.next())
            intervals.append({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toString()});
    }
    totals.todayMs = MachiningWithin(intervals, dayFrom, dayTo);
    totals.weekMs = MachiningWithin(intervals, weekFrom, weekTo);
    totals.monthMs = MachiningWithin(intervals, monthFrom, monthTo);
    return totals;
}

std::int64_t MachiningWithin(const QList<MachiningInterval>& intervals, std::int64_t fromUtcMs,
                             std::int64_t toUtcMs) {
    std::int64_t total = 0;
    for (const MachiningInterval& interval : intervals) {
        const std::int64_t start = std::max(interval.startUtcMs, fromUtcMs);
        const std::int64_t end = std::min(interval.endUtcMs, toUtcMs);
        if (end > start)
            total += end - start;
    }
    return total;
}

} // namespace korva
