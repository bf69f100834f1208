#include "record/RecordDatabase.h"
#include "record/RecordSchema.h"
#include "record/RecordWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <unistd.h>

using namespace korva;

// The record's file as the writer finds it and leaves it: made, kept, moved aside when damaged, left
// alone when a newer program made it; rows that survive a killed program; a full disk.
class TestRecordStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Data-driven: the _data slot adds one row per kind of file found at the path, and this test
    // runs once per row.
    void openingTellsWhatWasFound_data();
    void openingTellsWhatWasFound();
    void writerWritesInOrderInWalMode();
    void writerTellsADamagedFileOnce();
    void laterVersionIsLeftUntouched();
    void fullDiskIsToldOnceAndTheWriterGoesOn();
    // Starts a child process that writes rows, kills it with SIGKILL, then checks the file it
    // leaves behind.
    void killedWriterLosesNoCommittedRow();
};

namespace {

// A plain SQLite connection for the test's own look at a file, closed when it goes.
class Peek {
public:
    // Registers a connection under this Peek's own name. The result of open() is not checked, so a
    // failed open shows up later as error text returned by One.
    explicit Peek(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.open();
    }
    // Closes the connection before removing it, so the file is released before the next opener,
    // such as the code under test, reads it.
    ~Peek()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Returns the first column of the first row. When the query fails or gives no row it returns
    // the error text instead, so the caller's comparison fails and prints that text.
    QVariant One(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(sql) || !q.next())
            return QVariant(q.lastError().text());
        return q.value(0);
    }
    // For statements whose rows are not needed; reports only whether the statement succeeded.
    bool Run(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        return q.exec(sql);
    }

private:
    // Each Peek takes the next number from the shared counter (peek-1, peek-2, and so on), so
    // Peeks created one after another never share a connection name.
    QString name_ = QStringLiteral("peek-") + QString::number(++count_);
    static inline int count_ = 0;
};

// Hashes the whole file, to prove a file was moved or left unchanged byte for byte. A missing or
// unreadable file gives an empty array.
QByteArray Sha256Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Replaces the file's contents with exactly these bytes. A failing QVERIFY here returns only from
// this helper, and the calling test goes on.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Event n is n ms later than the base time and has fileBytes n, so the n-th event added should
// land in the row with id n.
RecordEvent Event(int n)
{
    RecordEvent e;
    e.kind = RecordKind::FileSent;
    e.timeUtcMs = 1765620000000 + n;
    e.machine = QStringLiteral("Mill");
    e.controller = QStringLiteral("K8-7000");
    e.fileName = QStringLiteral("part-") + QString::number(n) + QStringLiteral(".nc");
    e.fileBytes = n;
    return e;
}

// A version-1 file with `rows` rows, made by the writer itself.
void MakeRecord(const QString& path, int rows)
{
    RecordWriter writer(path);
    writer.Start();
    for (int n = 1; n <= rows; ++n)
        writer.Add(Event(n));
    // Flush must succeed before Finish, so every row is on disk when the helper returns.
    QVERIFY(writer.Flush());
    writer.Finish();
}

// Lists the files the store moved aside, sorted by name; any suffix after the prefix matches.
QStringList DamagedFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("KORVA_History.damaged-*")}, QDir::Files, QDir::Name);
}

} // namespace

// found picks how the path is prepared before opening. opened is the expected Opened value as an
// int. rowsAfter is the number of rows expected to survive before the test adds its own.
// movedAside says whether a copy of the old file is expected.
void TestRecordStore::openingTellsWhatWasFound_data()
{
    QTest::addColumn<QString>("found");
    QTest::addColumn<int>("opened");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<bool>("movedAside");

    using O = RecordDatabase::Opened;
    QTest::newRow("no file") << "none" << int(O::Created) << 0 << false;
    // An empty file counts as Created like a missing one: it is not treated as damaged and nothing
    // is moved aside.
    QTest::newRow("empty file") << "empty" << int(O::Created) << 0 << false;
    QTest::newRow("record with rows") << "record" << int(O::Existing) << 3 << false;
    // All three unreadable cases end as ReplacedDamaged with a fresh file: bytes that are not
    // SQLite, SQLite without the record's tables, and SQLite with an overwritten page.
    QTest::newRow("text, not a database") << "text" << int(O::ReplacedDamaged) << 0 << true;
    QTest::newRow("another program's database") << "foreign" << int(O::ReplacedDamaged) << 0 << true;
    QTest::newRow("damaged pages") << "damaged" << int(O::ReplacedDamaged) << 0 << true;
}

void TestRecordStore::openingTellsWhatWasFound()
{
    QFETCH(QString, found);
    QFETCH(int, opened);
    QFETCH(int, rowsAfter);
    QFETCH(bool, movedAside);

    QTemporaryDir dir;
    const QString path = dir.filePath(RecordFileName);
    if (found == QLatin1String("empty")) {
        WriteBytes(path, {});
    } else if (found == QLatin1String("record")) {
        MakeRecord(path, 3);
    } else if (found == QLatin1String("text")) {
        // 13 bytes repeated 300 times make a 3900-byte file that is not a database.
        WriteBytes(path, QByteArray("G0 X0 Y0\nM30\n").repeated(300));
    } else if (found == QLatin1String("foreign")) {
        // Creates a database holding only an unrelated table; the connection closes at the end of
        // the branch.
        Peek p(path);
        QVERIFY(p.Run(QStringLiteral("CREATE TABLE recipes (name TEXT)")));
    } else if (found == QLatin1String("damaged")) {
        // 2000 rows make the file larger than five 4096-byte pages, which the size check below
        // requires.
        MakeRecord(path, 2000);
        // Folds the WAL into the file, then scribbles over a page of the events table.
        {
            Peek p(path);
            QVERIFY(p.Run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
            // Leaving WAL mode after the truncating checkpoint removes the -wal file, so the bytes
            // written below are the only copy of that page.
            QVERIFY(p.Run(QStringLiteral("PRAGMA journal_mode = DELETE")));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 5 * 4096);
        // Offset 3 × 4096 = 12288 covers the fourth 4096-byte page with a filler byte. The first
        // page with the header stays intact, so the file still opens as SQLite.
        f.seek(3 * 4096);
        f.write(QByteArray(4096, '\x5a'));
    }
    // Hash taken before opening, to compare with the moved-aside copy later; empty when there was
    // no file.
    const QByteArray before = QFileInfo::exists(path) ? Sha256Of(path) : QByteArray();

    {
        // Scoped so the database closes before Peek reads the file.
        RecordDatabase db(path, QStringLiteral("open-test"));
        const int got = int(db.Open());
        QVERIFY2(got == opened, qPrintable(db.ErrorText()));
        QCOMPARE(db.MovedAside().isEmpty(), !movedAside);
        QVERIFY(db.IsOpen());
        // The added row proves the store can be written after every outcome, which is why each
        // case expects rowsAfter + 1 rows.
        QVERIFY(db.Add({Event(99)}, {}));
    }
    Peek p(path);
    QCOMPARE(p.One(QStringLiteral("SELECT count(*) FROM events")).toInt(), rowsAfter + 1);
    // Whatever was found, the file ends with the current schema version and in WAL journal mode.
    QCOMPARE(p.One(QStringLiteral("PRAGMA user_version")).toInt(), RecordSchemaVersion);
    QCOMPARE(p.One(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));

    const QStringList aside = DamagedFiles(dir.path());
    if (movedAside) {
        // Moved, not deleted: the old bytes are all there under the dated name.
        QCOMPARE(aside.size(), 1);
        QVERIFY(aside.first().endsWith(QLatin1String(".sqlite")));
        QCOMPARE(Sha256Of(dir.filePath(aside.first())), before);
    } else {
        QVERIFY(aside.isEmpty());
    }
}

// 500 events plus one machining span give 501 in Written, so Written counts both kinds of entry.
void TestRecordStore::writerWritesInOrderInWalMode()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(RecordFileName);
    RecordWriter writer(path);
    QSignalSpy problems(&writer, &RecordWriter::Problem);
    writer.Start();
    for (int n = 1; n <= 500; ++n)
        writer.Add(Event(n));
    // Start 1000 ms and end 61000 ms give the 60000 ms span checked below.
    writer.AddMachining({1000, 61000, QStringLiteral("Mill")});
    QVERIFY(writer.Flush());
    QCOMPARE(writer.Written(), 501);

    // A reader sees the rows while the writer still holds the file open.
    {
        Peek p(path);
        QCOMPARE(p.One(QStringLiteral("SELECT count(*) FROM events")).toInt(), 500);
        // The joined file_bytes and the joined ids match only when row n holds the event numbered
        // n.
        QCOMPARE(p.One(QStringLiteral("SELECT group_concat(file_bytes) = group_concat(id) FROM events")).toInt(), 1);
        QCOMPARE(p.One(QStringLiteral("SELECT end_utc_ms - start_utc_ms FROM machining")).toLongLong(), 60000);
        // Fields that do not apply are NULL, not 0 or -1.
        QCOMPARE(p.One(QStringLiteral("SELECT count(*) FROM events WHERE code IS NULL AND count IS NULL")).toInt(),
                 500);
    }
    // After Finish, an Add is counted in Dropped and never written.
    writer.Finish();
    QCOMPARE(problems.size(), 0);
    writer.Add(Event(501)); // after the end: dropped and counted, not written
    QCOMPARE(writer.Dropped(), 1);
}

void TestRecordStore::writerTellsADamagedFileOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(RecordFileName);
    // 10000 bytes of one repeated value are not a database. The writer moves the file aside, emits
    // Problem once with text naming the moved file, and still writes the new row.
    WriteBytes(path, QByteArray(10000, '\x01'));
    RecordWriter writer(path);
    QSignalSpy problems(&writer, &RecordWriter::Problem);
    writer.Start();
    writer.Add(Event(1));
    QVERIFY(writer.Flush());
    writer.Finish();
    QCOMPARE(problems.size(), 1);
    const QStringList aside = DamagedFiles(dir.path());
    QCOMPARE(aside.size(), 1);
    QCOMPARE(problems.first().first().toString(), RecordDamagedText(aside.first()));
    QVERIFY(problems.first().first().toString().contains(aside.first()));
    QCOMPARE(writer.Written(), 1);
}

void TestRecordStore::laterVersionIsLeftUntouched()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(RecordFileName);
    MakeRecord(path, 5);
    {
        Peek p(path);
        // Raises user_version past what this program knows, as a newer program's file would carry.
        QVERIFY(p.Run(QStringLiteral("PRAGMA user_version = ") + QString::number(RecordSchemaVersion + 1)));
        // Leaves WAL mode so no -wal file remains; any -wal found later could only come from the
        // writer.
        QVERIFY(p.Run(QStringLiteral("PRAGMA journal_mode = DELETE")));
    }
    const QByteArray before = Sha256Of(path);

    RecordWriter writer(path);
    QSignalSpy problems(&writer, &RecordWriter::Problem);
    writer.Start();
    writer.Add(Event(6));
    QVERIFY(writer.Flush());
    writer.Finish();

    // The writer refuses the file: one Problem with the future-version text, the event counted as
    // dropped, the bytes unchanged, no -wal created and nothing moved aside.
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().first().toString(), RecordFutureVersionText());
    QCOMPARE(writer.Written(), 0);
    QCOMPARE(writer.Dropped(), 1);
    QCOMPARE(Sha256Of(path), before);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
    QVERIFY(DamagedFiles(dir.path()).isEmpty());
}

void TestRecordStore::fullDiskIsToldOnceAndTheWriterGoesOn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(RecordFileName);
    MakeRecord(path, 10);
    qint64 pages = 0;
    {
        Peek p(path);
        // page_count is the file's current size in pages.
        pages = p.One(QStringLiteral("PRAGMA page_count")).toLongLong();
    }
    // Room for a few more rows only: the long outcome texts fill it quickly.
    RecordWriter writer(path, nullptr, int(pages + 2));
    QSignalSpy problems(&writer, &RecordWriter::Problem);
    writer.Start();
    for (int n = 11; n <= 60; ++n) {
        RecordEvent e = Event(n);
        // 3000 characters per event make each row large, so the limit is reached well within the
        // 50 events.
        e.text = QString(3000, QLatin1Char('x'));
        writer.Add(e);
        QVERIFY(writer.Flush()); // every try comes back; none of them hangs
    }
    writer.Finish();
    // QTRY_COMPARE waits for the signal in case it arrives after Finish. The disk-full problem is
    // reported once even though many adds fail.
    QTRY_COMPARE(problems.size(), 1);
    QCOMPARE(problems.first().first().toString(), RecordDiskFullText());
    QVERIFY(writer.Written() < 50);
    // Events 11 to 60 are 50 events, and each one is either written or counted as dropped.
    QCOMPARE(writer.Written() + writer.Dropped(), 50);

    // What was there before, and what fitted, is whole.
    Peek p(path);
    QCOMPARE(p.One(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // The 10 rows made beforehand stay, plus exactly those counted as written.
    QCOMPARE(p.One(QStringLiteral("SELECT count(*) FROM events")).toLongLong(), 10 + writer.Written());
}

void TestRecordStore::killedWriterLosesNoCommittedRow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(RecordFileName);
    QProcess child;
    // KORVA_RECORD_CHILD is a macro naming the child program; its only argument is the record
    // path.
    child.setProgram(QStringLiteral(KORVA_RECORD_CHILD));
    child.setArguments({path});
    child.start();
    QVERIFY(child.waitForStarted());

    // The child says how many rows it knows are written; it is killed while it goes on writing.
    qint64 confirmed = 0;
    QByteArray out;
    QDeadlineTimer deadline(60000);
    // Reads output until the child confirms at least 300 rows or 60 s pass.
    while (confirmed < 300 && !deadline.hasExpired()) {
        child.waitForReadyRead(1000);
        out += child.readAllStandardOutput();
        const QList<QByteArray> lines = out.split('\n');
        // The piece after the last newline may be a half-printed number, so the search starts at
        // the next-to-last piece. For example "298\n299\n30" splits into three pieces and yields
        // 299.
        for (qsizetype i = lines.size() - 2; i >= 0; --i) {
            if (!lines[i].isEmpty()) {
                confirmed = lines[i].toLongLong();
                break;
            }
        }
    }
    // On failure, prints the last 200 bytes of the child's output.
    QVERIFY2(confirmed >= 300, out.right(200).constData());
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    {
        Peek p(path);
        QCOMPARE(p.One(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const qint64 rows = p.One(QStringLiteral("SELECT count(*) FROM events")).toLongLong();
        // There may be more rows than confirmed, since the child kept writing after its last
        // report.
        QVERIFY2(rows >= confirmed, qPrintable(QString::number(rows) + QLatin1String(" < ") + QString::number(confirmed)));
        // No gap: every row up to the last is there, in the order it was added.
        QCOMPARE(p.One(QStringLiteral("SELECT max(id) FROM events")).toLongLong(), rows);
        QCOMPARE(p.One(QStringLiteral("SELECT count(*) FROM events WHERE file_bytes <> id")).toLongLong(), 0);
    }
    // Started again, the writer finds the file as it was and goes on after the last row.
    RecordDatabase db(path, QStringLiteral("after-kill"));
    // Reopening after the kill must report Existing rather than moving the file aside as damaged.
    QCOMPARE(db.Open(), RecordDatabase::Opened::Existing);
}

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_record_store.moc"
