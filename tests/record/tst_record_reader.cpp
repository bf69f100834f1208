// The record's read side: what Open() makes of the files it may meet, paging newest first, the
// filters (group, local day, since, file name) at the local day's bounds, the machining totals with
// intervals over midnight, and reading while another connection writes. Runs with TZ=Europe/Berlin
// (set by CMake), so local days and their bounds are known: UTC+1 in winter, UTC+2 from the last
// Sunday of March.

#include "record/RecordReader.h"
#include "record/RecordSchema.h"
#include "RecordFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace korva;
using korva::test::RecordFile;

Q_DECLARE_METATYPE(RecordReader::Opened)
Q_DECLARE_METATYPE(RecordFilter)

namespace {

// Milliseconds since the epoch of a UTC time "2026-03-28T22:59:59.999".
std::int64_t Utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso) + u'Z', Qt::ISODateWithMs).toMSecsSinceEpoch();
}

RecordEvent Event(RecordKind kind, std::int64_t timeUtcMs, const QString& fileName = {}) {
    RecordEvent e;
    e.kind = kind;
    e.timeUtcMs = timeUtcMs;
    e.machine = QStringLiteral("Router");
    e.fileName = fileName;
    return e;
}

QByteArray Sha(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

QList<std::int64_t> Ids(const QList<RecordRow>& rows) {
    QList<std::int64_t> ids;
    for (const RecordRow& row : rows)
        ids.append(row.id);
    return ids;
}

} // namespace

class RecordReaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void opensWhatThereIs_data();
    void opensWhatThereIs();
    void readsEveryFieldBack();
    void pagesNewestFirstWithoutGapsOrRepeats();
    void filters_data();
    void filters();
    void totals_data();
    void totals();
    void readsWhileAnotherConnectionWrites();

private:
    QTemporaryDir dir_;
};

void RecordReaderTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // The local days below are Berlin's.
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    QCOMPARE(QDateTime(QDate(2026, 12, 13), QTime(12, 0)).offsetFromUtc(), 3600);
}

void RecordReaderTest::opensWhatThereIs_data() {
    QTest::addColumn<QString>("make"); // how the file is made
    QTest::addColumn<RecordReader::Opened>("opened");
    using O = RecordReader::Opened;
    QTest::newRow("no file") << "none" << O::NoRecord;
    QTest::newRow("a record") << "v1" << O::Yes;
    QTest::newRow("made, no tables yet") << "v0" << O::NoRecord;
    QTest::newRow("a later version") << "v2" << O::FutureVersion;
    QTest::newRow("not a database") << "text" << O::Unreadable;
    QTest::newRow("an empty file") << "empty" << O::NoRecord; // SQLite reads it as a new database
    QTest::newRow("a folder") << "folder" << O::Unreadable;
    QTest::newRow("version 1 without its tables") << "v1-bare" << O::Unreadable;
}

void RecordReaderTest::opensWhatThereIs() {
    QFETCH(QString, make);
    QFETCH(RecordReader::Opened, opened);
    const QString path = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') +
                                       QStringLiteral(".sqlite"));
    if (make == QLatin1String("v1") || make == QLatin1String("v0") || make == QLatin1String("v2")) {
        RecordFile file(path, make.right(1).toInt(), make != QLatin1String("v0"));
        QVERIFY2(file.Ok(), qPrintable(file.Error()));
        QVERIFY(file.Add(Event(RecordKind::FileSent, 1000, QStringLiteral("a.nc"))) > 0 || make == "v0");
    } else if (make == QLatin1String("v1-bare")) {
        RecordFile file(path, 1, false);
        QVERIFY(file.Ok());
    } else if (make == QLatin1String("text") || make == QLatin1String("empty")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (make == QLatin1String("text"))
            f.write(QByteArray("G21 G90\nG0 X0 Y0\n").repeated(300));
    } else if (make == QLatin1String("folder")) {
        QVERIFY(QDir(dir_.path()).mkdir(QFileInfo(path).fileName()));
    }
    const QByteArray before = Sha(path);

    RecordReader reader(path);
    QCOMPARE(reader.Open(), opened);
    QCOMPARE(reader.IsOpen(), opened == RecordReader::Opened::Yes);
    QCOMPARE(reader.ErrorText().isEmpty(), opened == RecordReader::Opened::Yes);
    const QList<RecordRow> rows = reader.Page({}, std::nullopt, 10);
    QCOMPARE(rows.size(), opened == RecordReader::Opened::Yes ? 1 : 0);
    // Read-only: whatever was there is as it was, and nothing is where there was nothing.
    QCOMPARE(Sha(path), before);
    QCOMPARE(QFileInfo::exists(path), make != QLatin1String("none"));
}

void RecordReaderTest::readsEveryFieldBack() {
    const QString path = dir_.filePath(QStringLiteral("fields.sqlite"));
    RecordFile file(path);
    RecordEvent full;
    full.kind = RecordKind::FileCutShort;
    full.timeUtcMs = Utc("2026-12-13T09:32:05.123");
    full.machine = QStringLiteral("Fräse 2");
    full.controller = QStringLiteral("K8-7000 · v3.10 · Fräse 2");
    full.code = 17;
    full.text = QStringLiteral("Stopped, \"the drive holds\"\nsome");
    full.fileName = QStringLiteral("teil_ä.nc");
    full.path = QStringLiteral("/home/u/cam/teil_ä.nc");
    full.fileBytes = 5'000'000'000;
    full.sha256Hex = QByteArray(64, 'a');
    full.driveFolder = QStringLiteral("JOBS");
    full.route = QStringLiteral("--send");
    full.durationMs = 81234;
    full.bytesOnDrive = 4096;
    full.count = 0; // 0 is a value, not an absent field
    full.jobTimeS = 3600;
    full.machiningMs = 3'599'999;
    const RecordEvent sparse = Event(RecordKind::ConnectionStarted, full.timeUtcMs + 1);
    QVERIFY(file.Add(full) > 0 && file.Add(sparse) > 0);

    RecordReader reader(path);
    QCOMPARE(reader.Open(), RecordReader::Opened::Yes);
    const QList<RecordRow> rows = reader.Page({}, std::nullopt, 10);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).event, sparse);
    QCOMPARE(rows.at(1).event, full);
}

void RecordReaderTest::pagesNewestFirstWithoutGapsOrRepeats() {
    const QString path = dir_.filePath(QStringLiteral("pages.sqlite"));
    RecordFile file(path);
    QVERIFY(file.Begin());
    QList<std::int64_t> all, sends;
    for (int i = 0; i < 1037; ++i) {
        const RecordKind kind = i % 3 == 0 ? RecordKind::FileSent : RecordKind::AlarmRaised;
        const std::int64_t id = file.Add(Event(kind, 1'700'000'000'000 + i * 1000));
        all.prepend(id);
        if (kind == RecordKind::FileSent)
            sends.prepend(id);
    }
    QVERIFY(file.Commit());

    RecordReader reader(path);
    QCOMPARE(reader.Open(), RecordReader::Opened::Yes);
    for (const auto& [filter, expected] : {std::pair{RecordFilter{}, all},
                                            std::pair{RecordFilter{RecordGroup::Sends, {}, {}, {}}, sends}}) {
        QList<std::int64_t> seen;
        std::optional<std::int64_t> before;
        for (;;) {
            const QList<RecordRow> page = reader.Page(filter, before, 200);
            QVERIFY(reader.ErrorText().isEmpty());
            if (page.isEmpty())
                break;
            QVERIFY(page.size() <= 200);
            seen << Ids(page);
            before = page.constLast().id;
        }
        QCOMPARE(seen, expected);
    }
    // The same rows oldest first, and a stop when asked.
    QList<std::int64_t> forward;
    QVERIFY(reader.ForEach({}, [&](const RecordRow& row) {
        forward.prepend(row.id);
        return true;
    }));
    QCOMPARE(forward, all);
    int taken = 0;
    QVERIFY(reader.ForEach({}, [&](const RecordRow&) { return ++taken < 5; }));
    QCOMPARE(taken, 5);
}

void RecordReaderTest::filters_data() {
    QTest::addColumn<RecordFilter>("filter");
    QTest::addColumn<QStringList>("names"); // the file names of the rows found, newest first

    // The rows (see filters()): each one's file name tells it.
    const auto f = [](std::optional<RecordGroup> group, std::optional<QDate> day, std::optional<QDate> since,
                      QString name) { return RecordFilter{group, day, since, name}; };
    const QDate mar28(2026, 3, 28), mar29(2026, 3, 29), mar30(2026, 3, 30);
    QTest::newRow("everything") << RecordFilter{}
                                << QStringList{"g", "f", "e", "d", "c", "b", "a", "", "alarm"};
    QTest::newRow("sends") << f(RecordGroup::Sends, {}, {}, {})
                           << QStringList{"g", "f", "e", "d", "c", "b", "a"};
    QTest::newRow("alarms") << f(RecordGroup::Alarms, {}, {}, {}) << QStringList{"alarm"};
    QTest::newRow("tools: none") << f(RecordGroup::Tools, {}, {}, {}) << QStringList{};
    QTest::newRow("a winter day, to its last millisecond")
        << f({}, mar28, {}, {}) << QStringList{"b", "a", "", "alarm"};
    QTest::newRow("the day the clocks go forward (23 hours)") << f({}, mar29, {}, {}) << QStringList{"d", "c"};
    QTest::newRow("since that day") << f({}, {}, mar29, {}) << QStringList{"g", "f", "e", "d", "c"};
    QTest::newRow("since the day after") << f({}, {}, mar30, {}) << QStringList{"g", "f", "e"};
    QTest::newRow("name, any case") << f({}, {}, {}, "PART") << QStringList{"f", "e"};
    QTest::newRow("percent taken as it is") << f({}, {}, {}, "100%") << QStringList{"g"};
    QTest::newRow("percent, not any text") << f({}, {}, {}, "%.nc") << QStringList{};
    QTest::newRow("underscore taken as it is") << f({}, {}, {}, "a_b") << QStringList{"e"};
    QTest::newRow("underscore, not any letter") << f({}, {}, {}, "e_1") << QStringList{};
    QTest::newRow("letters past ASCII, any case") << f({}, {}, {}, "FRÄSE") << QStringList{"d", "c"};
    QTest::newRow("name within a group and a day")
        << f(RecordGroup::Sends, mar29, {}, "fräse-2") << QStringList{"d"};
    QTest::newRow("a name no row has") << f({}, {}, {}, "nothing") << QStringList{};
}

void RecordReaderTest::filters() {
    QFETCH(RecordFilter, filter);
    QFETCH(QStringList, names);
    const QString path = dir_.filePath(QStringLiteral("filters.sqlite"));
    if (!QFileInfo::exists(path)) {
        RecordFile file(path);
        const struct {
            RecordKind kind;
            const char* utc;
            const char* name;
        } rows[] = {
            {RecordKind::AlarmRaised, "2026-03-27T23:00:00.000", ""},         // Mar 28 00:00 local
            {RecordKind::ConnectionStarted, "2026-03-28T10:00:00.000", ""},
            {RecordKind::FileSent, "2026-03-28T12:00:00.000", "a.nc"},
            {RecordKind::FileNotSent, "2026-03-28T22:59:59.999", "b.nc"},     // Mar 28 23:59:59.999 CET
            {RecordKind::FileSent, "2026-03-28T23:00:00.000", "Fräse-1.nc"},  // Mar 29 00:00 CET
            {RecordKind::FileCutShort, "2026-03-29T21:59:59.999", "fräse-2.nc"}, // Mar 29 23:59:59.999 CEST
            {RecordKind::FileSent, "2026-03-29T22:00:00.000", "a_b part.nc"},    // Mar 30 00:00 CEST
            {RecordKind::FileSent, "2026-04-02T08:00:00.000", "PART 7.nc"},
            {RecordKind::FileSent, "2026-04-03T08:00:00.000", "100% ready.nc"},
        };
        for (const auto& row : rows) {
            RecordEvent e = Event(row.kind, Utc(row.utc), QString::fromUtf8(row.name));
            QVERIFY(file.Add(e) > 0);
        }
        // The alarm row carries no name; rows are told apart by a name column below.
        QVERIFY(file.Exec(QStringLiteral("UPDATE events SET text='alarm' WHERE kind=6")));
    }
    // The names the rows are told by: a.nc "a", b.nc "b", Fräse-1 "c", fräse-2 "d", a_b "e", PART 7
    // "f", 100% "g"; the connection row "" and the alarm "alarm".
    const auto tag = [](const RecordEvent& e) -> QString {
        static const QMap<QString, QString> tags = {
            {"a.nc", "a"}, {"b.nc", "b"}, {"Fräse-1.nc", "c"}, {"fräse-2.nc", "d"},
            {"a_b part.nc", "e"}, {"PART 7.nc", "f"}, {"100% ready.nc", "g"}};
        if (e.kind == RecordKind::AlarmRaised)
            return e.text;
        return tags.value(e.fileName);
    };

    RecordReader reader(path);
    QCOMPARE(reader.Open(), RecordReader::Opened::Yes);
    // Small pages, so that the rows matched past SQLite's LIKE are paged too.
    QStringList found;
    std::optional<std::int64_t> before;
    for (QList<RecordRow> page; !(page = reader.Page(filter, before, 2)).isEmpty(); before = page.constLast().id)
        for (const RecordRow& row : page)
            found << tag(row.event);
    QVERIFY2(reader.ErrorText().isEmpty(), qPrintable(reader.ErrorText()));
    QCOMPARE(found, names);

    QStringList forward;
    QVERIFY(reader.ForEach(filter, [&](const RecordRow& row) {
        forward.prepend(tag(row.event));
        return true;
    }));
    QCOMPARE(forward, names);
}

void RecordReaderTest::totals_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("todayMin");
    QTest::addColumn<int>("weekMin");
    QTest::addColumn<int>("monthMin");
    // Sunday 13 December 2026: the week from Monday the 7th. Today: 30 after midnight of the
    // interval from Saturday, 60, and 30 before midnight of the one into Monday the 14th. The week:
    // those whole (60 + 60 + 30) and the 60 on Monday the 7th of the interval from Sunday the 6th.
    // The month: every December part, 15 minutes of them from the interval that began on 30 November.
    QTest::newRow("Sunday, the last day of the week")
        << QDateTime(QDate(2026, 12, 13), QTime(12, 0)) << 120 << 210 << 315;
    // Tuesday 1 December: the week from Monday 30 November holds all of the interval over its
    // midnight (45) and the hour of Sunday the 6th before its midnight (60).
    QTest::newRow("Tuesday, a week over two months")
        << QDateTime(QDate(2026, 12, 1), QTime(9, 0)) << 15 << 105 << 315;
    // Given in UTC, the local day counts: 23:30 UTC on the 13th is 00:30 on Monday the 14th.
    QTest::newRow("now in UTC, already tomorrow locally")
        << QDateTime(QDate(2026, 12, 13), QTime(23, 30), QTimeZone::utc()) << 30 << 30 << 315;
    QTest::newRow("a month with nothing") << QDateTime(QDate(2027, 2, 10), QTime(9, 0)) << 0 << 0 << 0;
}

void RecordReaderTest::totals() {
    QFETCH(QDateTime, now);
    QFETCH(int, todayMin);
    QFETCH(int, weekMin);
    QFETCH(int, monthMin);
    const QString path = dir_.filePath(QStringLiteral("totals.sqlite"));
    if (!QFileInfo::exists(path)) {
        RecordFile file(path);
        // December in Berlin is UTC+1.
        const std::pair<const char*, const char*> intervals[] = {
            {"2026-11-15T09:00:00.000", "2026-11-15T12:00:00.000"}, // November only
            {"2026-11-30T22:30:00.000", "2026-11-30T23:15:00.000"}, // Nov 30 23:30 to Dec 1 00:15
            {"2026-12-06T22:00:00.000", "2026-12-07T00:00:00.000"}, // Sun Dec 6 23:00 to Mon 01:00
            {"2026-12-12T22:30:00.000", "2026-12-12T23:30:00.000"}, // Sat 23:30 to Sun 00:30
            {"2026-12-13T09:00:00.000", "2026-12-13T10:00:00.000"}, // Sun 10:00 to 11:00
            {"2026-12-13T22:30:00.000", "2026-12-13T23:30:00.000"}, // Sun 23:30 to Mon 00:30
        };
        for (const auto& [start, end] : intervals)
            QVERIFY(file.AddMachining({Utc(start), Utc(end), QStringLiteral("Router")}));
    }
    RecordReader reader(path);
    QCOMPARE(reader.Open(), RecordReader::Opened::Yes);
    const MachiningTotals totals = reader.Totals(now);
    QVERIFY(reader.ErrorText().isEmpty());
    QCOMPARE(totals.todayMs, std::int64_t(todayMin) * 60'000);
    QCOMPARE(totals.weekMs, std::int64_t(weekMin) * 60'000);
    QCOMPARE(totals.monthMs, std::int64_t(monthMin) * 60'000);
}

void RecordReaderTest::readsWhileAnotherConnectionWrites() {
    const QString path = dir_.filePath(QStringLiteral("busy.sqlite"));
    RecordFile writer(path);
    QVERIFY(writer.Add(Event(RecordKind::FileSent, 1000, QStringLiteral("one.nc"))) > 0);

    RecordReader reader(path);
    QCOMPARE(reader.Open(), RecordReader::Opened::Yes);
    QCOMPARE(reader.Page({}, std::nullopt, 10).size(), 1);

    // A write under way holds nobody up: the reader sees what was there before it began.
    QVERIFY(writer.Begin());
    QVERIFY(writer.Add(Event(RecordKind::FileSent, 2000, QStringLiteral("two.nc"))) > 0);
    QVERIFY(writer.AddMachining({0, 60'000, QStringLiteral("Router")}));
    QCOMPARE(reader.Page({}, std::nullopt, 10).size(), 1);
    QVERIFY(reader.ErrorText().isEmpty());
    QVERIFY(writer.Commit());

    // Once written, the next read sees it.
    const QList<RecordRow> rows = reader.Page({}, std::nullopt, 10);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.first().event.fileName, QStringLiteral("two.nc"));
}

QTEST_GUILESS_MAIN(RecordReaderTest)
#include "tst_record_reader.moc"
