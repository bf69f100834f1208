#pragma once

#include "record/RecordReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace korva {

// The record as a CSV file (RFC 4180): UTF-8 without a byte order mark, lines ended by CR LF, one
// header row and then one row per event, oldest first. A field that holds a comma, a quote, a CR or
// an LF is quoted, its quotes doubled; a field that does not apply to the event is empty. Times are
// local with their offset from UTC, to the second ("2026-12-13T10:32:05+01:00"); the kind is its
// text ("File sent"). The README's History section lists the columns; HistoryCsvColumns() is that
// list.
QStringList HistoryCsvColumns();

// One field as it goes into the file.
QByteArray CsvField(const QString& text);
// One line of fields, with its CR LF.
QByteArray CsvLine(const QStringList& fields);

// The fields of one row, in the order of HistoryCsvColumns().
QStringList HistoryCsvFields(const RecordRow& row);

// A time of the record as local ISO 8601 with the offset: "2026-12-13T10:32:05+01:00".
QString LocalIsoTime(std::int64_t utcMs);

struct HistoryExport {
    enum class Result {
        Written,     // the file holds the rows
        NoRecord,    // nothing to read: no record, or one that cannot be read (`error` says which)
        CannotWrite, // the file could not be written; one that was there is left as it was
    };
    Result result = Result::Written;
    std::int64_t rows = 0;
    QString error;
};

// Writes the rows of `reader` (opened) that pass `filter` to `file`, whole or not at all (QSaveFile).
HistoryExport ExportHistoryCsv(RecordReader& reader, const RecordFilter& filter, const QString& file);

// Opens the record at `databasePath` read-only and writes its rows that pass `filter` to `file`.
HistoryExport ExportHistoryCsv(const QString& databasePath, const RecordFilter& filter, const QString& file);

} // namespace korva
