/*
 * Turns the record's rows into CSV text and writes it to a file through QSaveFile.
 * HistoryCsvFields maps a row to strings in column order, LocalIsoTime renders its time, and
 * CsvLine and CsvField join and quote them. The exporter writes the header first, then streams
 * rows from RecordReader::ForEach into a buffer flushed at 64 KiB, and commits the file only after
 * every row and the last buffer are out. The overload taking a path opens a reader first and hands
 * it on.
 */
#include "record/HistoryCsv.h"

#include <QDateTime>
#include <QSaveFile>

namespace korva {

namespace {

// A negative value means the field does not apply and gives an empty field; 0 is written as "0".
QString Number(std::int64_t value) {
    return value < 0 ? QString() : QString::number(value);
}

QString TwoDigits(int value) {
    // Pads to at least two digits: 5 gives "05", 14 stays "14".
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

QStringList HistoryCsvColumns() {
    // HistoryCsvFields builds each row by position, so a column added here must be added at the
    // same place there.
    return {
        QStringLiteral("id"),          QStringLiteral("time"),         QStringLiteral("kind"),
        QStringLiteral("machine"),     QStringLiteral("controller"),   QStringLiteral("code"),
        QStringLiteral("text"),        QStringLiteral("file_name"),    QStringLiteral("path"),
        QStringLiteral("file_bytes"),  QStringLiteral("sha256"),       QStringLiteral("drive_folder"),
        QStringLiteral("route"),       QStringLiteral("duration_ms"),  QStringLiteral("bytes_on_drive"),
        QStringLiteral("count"),       QStringLiteral("job_time_s"),   QStringLiteral("machining_ms"),
    };
}

QByteArray CsvField(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The test runs on the UTF-8 bytes; multi-byte characters never contain these ASCII bytes, so
    // it matches a test on characters.
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') && !bytes.contains('\n'))
        return bytes;
    QByteArray quoted = bytes;
    // Example: say "hi", x becomes "say ""hi"", x" with the outer quotes added below.
    quoted.replace('"', QByteArrayLiteral("\"\""));
    return '"' + quoted + '"';
}

QByteArray CsvLine(const QStringList& fields) {
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += CsvField(fields.at(i));
    }
    // The file is opened without text mode, so CR LF is written as it stands on every platform.
    line += "\r\n";
    return line;
}

QString LocalIsoTime(std::int64_t utcMs) {
    // Whole seconds, rounded down also before 1970; the offset is the one in force at that moment.
    const std::int64_t seconds = utcMs >= 0 ? utcMs / 1000 : -((-utcMs + 999) / 1000);
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    const int offset = local.offsetFromUtc();
    // An offset of -18000 s gives 300 minutes, written "-05:00" below.
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    // Qt 6 writes dates in a format with the C locale's digits whatever the user's locale.
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           TwoDigits(minutes / 60) + u':' + TwoDigits(minutes % 60);
}

QStringList HistoryCsvFields(const RecordRow& row) {
    const RecordEvent& e = row.event;
    return {
        QString::number(row.id),
        LocalIsoTime(e.timeUtcMs),
        RecordKindText(e.kind),
        e.machine,
        e.controller,
        e.code < 0 ? QString() : QString::number(e.code),
        e.text,
        e.fileName,
        e.path,
        Number(e.fileBytes),
        QString::fromLatin1(e.sha256Hex),
        e.driveFolder,
        e.route,
        Number(e.durationMs),
        Number(e.bytesOnDrive),
        e.count < 0 ? QString() : QString::number(e.count),
        Number(e.jobTimeS),
        Number(e.machiningMs),
    };
}

HistoryExport ExportHistoryCsv(RecordReader& reader, const RecordFilter& filter, const QString& file) {
    HistoryExport result;
    QSaveFile out(file);
    // Opening fails before anything is written, so a file already at `file` is untouched.
    if (!out.open(QIODevice::WriteOnly)) {
        result.result = HistoryExport::Result::CannotWrite;
        result.error = QStringLiteral("Cannot write ") + file + QStringLiteral(": ") + out.errorString();
        return result;
    }
    // The header goes out even when no row passes the filter, so an empty export still has its
    // column row.
    out.write(CsvLine(HistoryCsvColumns()));
    // Written in pieces of about 64 KiB: a long record never sits in memory whole.
    QByteArray pending;
    bool writeFailed = false;
    // Returning false after a failed write asks ForEach to stop handing over rows.
    const bool read = reader.ForEach(filter, [&](const RecordRow& row) {
        pending += CsvLine(HistoryCsvFields(row));
        ++result.rows;
        // 1 << 16 is 65536 bytes; a buffer is flushed once it reaches that size, so it rarely
        // holds much more.
        if (pending.size() >= (1 << 16)) {
            writeFailed = out.write(pending) != pending.size();
            pending.clear();
        }
        return !writeFailed;
    });
    if (!read) {
        // cancelWriting drops the temporary file, so the target keeps whatever it held before.
        out.cancelWriting();
        result.result = HistoryExport::Result::NoRecord;
        result.error = reader.ErrorText();
        return result;
    }
    // The last buffer, under 64 KiB, is written only when no earlier write has failed.
    if (!writeFailed && !pending.isEmpty())
        writeFailed = out.write(pending) != pending.size();
    // commit puts the finished temporary file in place of the target; until then the old file
    // stays as it was.
    if (writeFailed || !out.commit()) {
        out.cancelWriting();
        result.result = HistoryExport::Result::CannotWrite;
        result.error = QStringLiteral("Cannot write ") + file + QStringLiteral(": ") + out.errorString();
        return result;
    }
    return result;
}

HistoryExport ExportHistoryCsv(const QString& databasePath, const RecordFilter& filter, const QString& file) {
    RecordReader reader(databasePath);
    // Anything short of Opened::Yes counts as no record, with the reader's own text as the error.
    if (reader.Open() != RecordReader::Opened::Yes) {
        HistoryExport result;
        result.result = HistoryExport::Result::NoRecord;
        result.error = reader.ErrorText();
        return result;
    }
    return ExportHistoryCsv(reader, filter, file);
}

} // namespace korva
