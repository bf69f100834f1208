// The record as CSV: fields quoted as RFC 4180 asks, local times with their offset, and whole exports
// read back by Python's csv module field by field (commas, quotes, line breaks and letters past
// ASCII in names); a file that cannot be written, or a record that cannot be read, leaves the file
// that was there as it was. Runs with TZ=Europe/Berlin.

#include "record/HistoryCsv.h"
#include "RecordFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;
using korva::test::RecordFile;

namespace {

// Appends Z so the ISO text is read as UTC whatever TZ is set to.
std::int64_t Utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso) + u'Z', Qt::ISODateWithMs).toMSecsSinceEpoch();
}

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// True only if the file opened and every byte was written.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class HistoryCsvTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void quotesWhatNeedsIt_data();
    void quotesWhatNeedsIt();
    void timesAreLocalWithTheirOffset_data();
    void timesAreLocalWithTheirOffset();
    void pythonReadsBackEveryField();
    void failureLeavesTheFileAsItWas_data();
    void failureLeavesTheFileAsItWas();

private:
    // Holds every database and CSV the cases make; the cases share it, and it is removed with the
    // test object.
    QTemporaryDir dir_;
};

void HistoryCsvTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // The expected local times below assume this zone. With another TZ the run fails here at once
    // rather than in every case.
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
}

void HistoryCsvTest::quotesWhatNeedsIt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    // Only commas, quotes, LF and CR cause quoting. Spaces at either end and semicolons stay as
    // they are, unquoted.
    QTest::newRow("plain") << "part.nc" << QByteArray("part.nc");
    QTest::newRow("empty") << "" << QByteArray("");
    QTest::newRow("comma") << "a,b" << QByteArray("\"a,b\"");
    // Inner quotes are doubled and the whole field is enclosed: say "hi" becomes "say ""hi""".
    QTest::newRow("quotes doubled") << "say \"hi\"" << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << "a\nb" << QByteArray("\"a\nb\"");
    QTest::newRow("carriage return alone") << "a\rb" << QByteArray("\"a\rb\"");
    QTest::newRow("spaces and semicolons as they are") << " a; b " << QByteArray(" a; b ");
    // Letters past ASCII come out as UTF-8 bytes and are not quoted.
    QTest::newRow("UTF-8") << QStringLiteral("Fräse 🔧") << QByteArray("Fr\xc3\xa4se \xf0\x9f\x94\xa7");
}

void HistoryCsvTest::quotesWhatNeedsIt() {
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QCOMPARE(CsvField(text), field);
    // CsvLine joins fields with commas and ends the line with CRLF. A line break inside a quoted
    // field therefore does not end the record.
    QCOMPARE(CsvLine({text, QStringLiteral("x")}), field + ",x\r\n");
}

void HistoryCsvTest::timesAreLocalWithTheirOffset_data() {
    QTest::addColumn<qint64>("utcMs");
    QTest::addColumn<QString>("local");
    // The .999 is dropped, not rounded: 09:32:05.999 UTC shows as 10:32:05 at +01:00.
    QTest::newRow("winter, milliseconds dropped") << qint64(Utc("2026-12-13T09:32:05.999"))
                                                  << "2026-12-13T10:32:05+01:00";
    QTest::newRow("summer") << qint64(Utc("2026-07-01T00:00:00.000")) << "2026-07-01T02:00:00+02:00";
    // The clocks go forward at 01:00 UTC on this date. One UTC second later the local time jumps
    // from 01:59:59 to 03:00:00, and the offset changes from +01:00 to +02:00.
    QTest::newRow("the last second before the clocks go forward")
        << qint64(Utc("2026-03-29T00:59:59.000")) << "2026-03-29T01:59:59+01:00";
    QTest::newRow("the first after") << qint64(Utc("2026-03-29T01:00:00.000")) << "2026-03-29T03:00:00+02:00";
    // -1 ms is floored to the second before the epoch, 23:59:59 UTC on 1969-12-31, which is
    // 00:59:59 at +01:00. Truncating toward zero would give 01:00:00 instead.
    QTest::newRow("before 1970, rounded down") << qint64(-1) << "1970-01-01T00:59:59+01:00";
}

void HistoryCsvTest::timesAreLocalWithTheirOffset() {
    QFETCH(qint64, utcMs);
    QFETCH(QString, local);
    QCOMPARE(LocalIsoTime(utcMs), local);
}

void HistoryCsvTest::pythonReadsBackEveryField() {
#ifndef KORVA_PYTHON3
    // Without an interpreter the case is skipped, not failed.
    QSKIP("no python3 found when the build was configured");
#else
    const QString database = dir_.filePath(QStringLiteral("python.sqlite"));
    {
        // Scoped so the fixture's connection is closed and removed before the export opens the
        // file.
        RecordFile file(database);
        QVERIFY2(file.Ok(), qPrintable(file.Error()));
        RecordEvent sent;
        sent.kind = RecordKind::FileSent;
        sent.timeUtcMs = Utc("2026-12-13T09:32:05.250");
        sent.machine = QStringLiteral("Router, \"big\" one");
        sent.controller = QStringLiteral("K8-7000 · v3.10 · Router");
        // A CRLF and a bare LF in one field; both must come back unchanged.
        sent.text = QStringLiteral("File sent:\r\nline two\nline three");
        sent.fileName = QStringLiteral("Teil, \"Ä\"\n2.nc");
        sent.path = QStringLiteral("/home/jö/cam/Teil, \"Ä\"\n2.nc");
        sent.fileBytes = 123456;
        // Sixteen hex characters repeated four times give a 64-character digest.
        sent.sha256Hex = QByteArray("0123456789abcdef").repeated(4);
        sent.driveFolder = QStringLiteral("JOBS");
        sent.route = QStringLiteral("drop");
        sent.durationMs = 4321;
        QVERIFY(file.Add(sent) > 0);
        RecordEvent alarm;
        alarm.kind = RecordKind::AlarmRaised;
        alarm.timeUtcMs = Utc("2026-07-01T10:00:00.000");
        alarm.machine = QStringLiteral("Router");
        // Set on purpose: 0 is stored, so it exports as "0", while the unset codes in the other
        // rows export as empty.
        alarm.code = 0;
        alarm.text = QStringLiteral("Limit switch X+");
        QVERIFY(file.Add(alarm) > 0);
        RecordEvent job;
        job.kind = RecordKind::JobFinished;
        job.timeUtcMs = Utc("2026-07-01T11:00:00.000");
        job.machine = QStringLiteral("Router");
        job.count = 42;
        job.jobTimeS = 3600;
        job.machiningMs = 3'599'500;
        QVERIFY(file.Add(job) > 0);
    }
    const QString csv = dir_.filePath(QStringLiteral("history.csv"));
    const HistoryExport done = ExportHistoryCsv(database, {}, csv);
    QCOMPARE(int(done.result), int(HistoryExport::Result::Written));
    // Counts data rows only, not the header.
    QCOMPARE(done.rows, std::int64_t(3));

    QProcess python;
    python.start(QStringLiteral(KORVA_PYTHON3), {QStringLiteral(KORVA_READ_CSV_SCRIPT), csv});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    // The reader's standard output is parsed as a JSON array with one array of field strings per
    // CSV row, header first.
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();

    // Ids follow insertion order, 1 to 3. Times are local with their offset, and every unset field
    // is an empty string.
    const QList<QStringList> expected = {
        {"id", "time", "kind", "machine", "controller", "code", "text", "file_name", "path", "file_bytes",
         "sha256", "drive_folder", "route", "duration_ms", "bytes_on_drive", "count", "job_time_s", "machining_ms"},
        {"1", "2026-12-13T10:32:05+01:00", "File sent", "Router, \"big\" one", "K8-7000 · v3.10 · Router", "",
         "File sent:\r\nline two\nline three", "Teil, \"Ä\"\n2.nc", "/home/jö/cam/Teil, \"Ä\"\n2.nc", "123456",
         QString::fromLatin1(QByteArray("0123456789abcdef").repeated(4)), "JOBS", "drop", "4321", "", "", "", ""},
        {"2", "2026-07-01T12:00:00+02:00", "Alarm raised", "Router", "", "0", "Limit switch X+", "", "", "", "", "",
         "", "", "", "", "", ""},
        {"3", "2026-07-01T13:00:00+02:00", "Job finished", "Router", "", "", "", "", "", "", "", "", "", "", "",
         "42", "3600", "3599500"},
    };
    QCOMPARE(rows.size(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r) {
        QStringList read;
        for (const QJsonValue& field : rows.at(r).toArray())
            read << field.toString();
        QCOMPARE(read, expected.at(r));
    }
    // Ties the header checked above to the column list the exporter itself gives.
    QCOMPARE(expected.first(), HistoryCsvColumns());
#endif
}

void HistoryCsvTest::failureLeavesTheFileAsItWas_data() {
    // "missing" makes no file, "future" makes one with user_version 2, and "good" makes one with
    // version 1.
    QTest::addColumn<QString>("database"); // "missing", "future", "good"
    QTest::addColumn<bool>("folderMissing");
    QTest::addColumn<int>("result");
    using R = HistoryExport::Result;
    QTest::newRow("no record") << "missing" << false << int(R::NoRecord);
    QTest::newRow("a record of a later version") << "future" << false << int(R::NoRecord);
    QTest::newRow("no folder for the file") << "good" << true << int(R::CannotWrite);
}

void HistoryCsvTest::failureLeavesTheFileAsItWas() {
    QFETCH(QString, database);
    QFETCH(bool, folderMissing);
    QFETCH(int, result);
    const QString path = dir_.filePath(database + QStringLiteral(".sqlite"));
    // Each database is made only once and kept in dir_. The path must not exist before RecordFile
    // is built, hence the check.
    if (database != QLatin1String("missing") && !QFileInfo::exists(path)) {
        RecordFile file(path, database == QLatin1String("future") ? 2 : 1);
        RecordEvent e;
        e.kind = RecordKind::Disconnected;
        // One row, so the good record is not empty.
        QVERIFY(file.Add(e) > 0);
    }
    // The folder "nowhere" is never made, so the export cannot write there.
    const QString csv = folderMissing ? dir_.filePath(QStringLiteral("nowhere/h.csv")) : dir_.filePath(QStringLiteral("kept.csv"));
    if (!folderMissing)
        QVERIFY(Write(csv, "what was there\r\n"));
    const HistoryExport done = ExportHistoryCsv(path, {}, csv);
    QCOMPARE(int(done.result), result);
    QVERIFY(!done.error.isEmpty());
    QCOMPARE(Contents(csv), folderMissing ? QByteArray("<none>") : QByteArray("what was there\r\n"));
}

// Runs the cases with no GUI application object.
QTEST_GUILESS_MAIN(HistoryCsvTest)
#include "tst_history_csv.moc"
