#include "record/RecordDatabase.h"

#include "record/RecordSchema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace korva {

namespace {

// SQLite's primary result code for a full database or disk.
constexpr int SqliteFull = 13;

QVariant TextOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

QVariant NumberOrNull(std::int64_t value)
{
    return value < 0 ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(qlonglong(value));
}

bool IsFull(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == SqliteFull;
}

} // namespace

QString DamagedRecordName(const QString& path, const QDateTime& when)
{
    const QFileInfo info(path);
    const QString stamp = when.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".damaged-") + stamp +
           QLatin1Char('.') + info.suffix();
}

RecordDatabase::RecordDatabase(QString path, QString connectionName)
    : path_(std::move(path)), connectionName_(std::move(connectionName))
{
}

RecordDatabase::~RecordDatabase()
{
    CloseConnection();
}

bool RecordDatabase::OpenConnection()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(path_);
    // A writer waits a little for a reader that holds the file (a checkpoint); never long.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        error_ = db.lastError().text();
        return false;
    }
    open_ = true;
    return true;
}

void RecordDatabase::CloseConnection()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    open_ = false;
}

bool RecordDatabase::Exec(const QString& statement)
{
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    if (query.exec(statement))
        return true;
    error_ = query.lastError().text();
    full_ = IsFull(query.lastError());
    return false;
}

bool RecordDatabase::MakeSchema()
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.transaction()) {
        error_ = db.lastError().text();
        return false;
    }
    for (const char* statement : RecordSchemaV1) {
        if (!Exec(QString::fromLatin1(statement))) {
            db.rollback();
            return false;
        }
    }
    if (!Exec(QStringLiteral("PRAGMA user_version = ") + QString::number(RecordSchemaVersion))) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        error_ = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

bool RecordDatabase::Migrate(int fromVersion)
{
    // Each step takes a file from version N to N + 1 in one transaction. Version 1 is the first, so
    // there is no step yet; a later version adds "case 1:" here and raises RecordSchemaVersion.
    switch (fromVersion) {
    case RecordSchemaVersion:
        return true;
    default:
        error_ = QStringLiteral("no way from version ") + QString::number(fromVersion);
        return false;
    }
}

QString RecordDatabase::MoveAside()
{
    CloseConnection();
    QString target = DamagedRecordName(path_, QDateTime::currentDateTime());
    // Two damaged files within a second (or an old one of the same name) keep their own names.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal")); ++n) {
        target = DamagedRecordName(path_, QDateTime::currentDateTime());
        target.insert(target.lastIndexOf(QLatin1Char('.')), QLatin1Char('-') + QString::number(n));
    }
    if (!QFile::rename(path_, target))
        return QString();
    // The write-ahead log belongs to the file (it may hold its newest rows); the shared-memory index
    // is rebuilt from it, and goes along so that nothing of the old file is left to the new one.
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path_ + suffix))
            QFile::rename(path_ + suffix, target + suffix);
    }
    return target;
}

RecordDatabase::Opened RecordDatabase::Open()
{
    CloseConnection();
    error_.clear();
    movedAside_.clear();
    full_ = false;

    const bool existed = QFileInfo::exists(path_);
    QString damage; // why an existing file cannot be used, empty when it can

    if (existed && !QFileInfo(path_).isReadable())
        damage = QStringLiteral("the file cannot be read");

    if (damage.isEmpty() && OpenConnection()) {
        QSqlQuery query(QSqlDatabase::database(connectionName_, false));
        int version = -1;
        if (query.exec(QStringLiteral("PRAGMA user_version")) && query.next())
            version = query.value(0).toInt();
        else
            damage = query.lastError().text();

        if (damage.isEmpty() && version > RecordSchemaVersion) {
            CloseConnection();
            error_ = QStringLiteral("version ") + QString::number(version);
            return Opened::FutureVersion;
        }
        if (damage.isEmpty()) {
            if (query.exec(QStringLiteral("PRAGMA quick_check")) && query.next()) {
                const QString answer = query.value(0).toString();
                if (answer != QLatin1String("ok"))
                    damage = answer;
            } else {
                damage = query.lastError().text();
            }
        }
        if (damage.isEmpty() && version == 0) {
            // A new, empty file is made ours; a file with tables but no version is somebody else's.
            if (query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && query.next()) {
                if (query.value(0).toInt() != 0)
                    damage = QStringLiteral("not a record of this program");
            } else {
                damage = query.lastError().text();
            }
        }
        query.finish(); // a read left open would hold a transaction, and WAL cannot start in one
        if (damage.isEmpty()) {
            // WAL: readers (the History window, the export) go on while the writer writes, and a
            // killed program loses nothing that was committed. FULL syncs every commit: rows are
            // few, and the writer's thread waits, not the program.
            if (!Exec(QStringLiteral("PRAGMA journal_mode = WAL")) ||
                !Exec(QStringLiteral("PRAGMA synchronous = FULL")))
                damage = error_;
        }
        if (damage.isEmpty()) {
            const bool ok = version == 0 ? MakeSchema() : Migrate(version);
            if (ok)
                return existed && version != 0 ? Opened::Existing : Opened::Created;
            if (version != 0)
                damage = error_;
            else {
                CloseConnection();
                return Opened::Failed;
            }
        }
    } else if (damage.isEmpty()) {
        damage = error_;
        if (!existed) {
            CloseConnection();
            return Opened::Failed;
        }
    }

    // Damaged or unreadable: moved aside, never deleted, and a new file started.
    movedAside_ = MoveAside();
    if (movedAside_.isEmpty()) {
        error_ = damage + QStringLiteral("; it could not be moved aside");
        CloseConnection();
        return Opened::Failed;
    }
    error_ = damage;
    if (!OpenConnection() || !Exec(QStringLiteral("PRAGMA journal_mode = WAL")) ||
        !Exec(QStringLiteral("PRAGMA synchronous = FULL")) || !MakeSchema()) {
        CloseConnection();
        return Opened::Failed;
    }
    error_ = damage;
    return Opened::ReplacedDamaged;
}

bool RecordDatabase::Add(const QList<RecordEvent>& events, const QList<MachiningInterval>& intervals)
{
    if (!open_)
        return false;
    full_ = false;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.transaction()) {
        error_ = db.lastError().text();
        full_ = IsFull(db.lastError());
        return false;
    }
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO events (time_utc_ms, kind, machine, controller, code, text, file_name, path, "
        "file_bytes, sha256, drive_folder, route, duration_ms, bytes_on_drive, count, job_time_s, "
        "machining_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    bool ok = true;
    for (const RecordEvent& e : events) {
        insert.addBindValue(qlonglong(e.timeUtcMs));
        insert.addBindValue(int(e.kind));
        insert.addBindValue(e.machine.isNull() ? QString(QLatin1String("")) : e.machine);
        insert.addBindValue(e.controller.isNull() ? QString(QLatin1String("")) : e.controller);
        insert.addBindValue(NumberOrNull(e.code));
        insert.addBindValue(TextOrNull(e.text));
        insert.addBindValue(TextOrNull(e.fileName));
        insert.addBindValue(TextOrNull(e.path));
        insert.addBindValue(NumberOrNull(e.fileBytes));
        insert.addBindValue(TextOrNull(QString::fromLatin1(e.sha256Hex)));
        insert.addBindValue(TextOrNull(e.driveFolder));
        insert.addBindValue(TextOrNull(e.route));
        insert.addBindValue(NumberOrNull(e.durationMs));
        insert.addBindValue(NumberOrNull(e.bytesOnDrive));
        insert.addBindValue(NumberOrNull(e.count));
        insert.addBindValue(NumberOrNull(e.jobTimeS));
        insert.addBindValue(NumberOrNull(e.machiningMs));
        if (!insert.exec()) {
            ok = false;
            error_ = insert.lastError().text();
            full_ = IsFull(insert.lastError());
            break;
        }
    }
    if (ok && !intervals.isEmpty()) {
        QSqlQuery span(db);
        span.prepare(QStringLiteral("INSERT INTO machining (start_utc_ms, end_utc_ms, machine) VALUES (?, ?, ?)"));
        for (const MachiningInterval& i : intervals) {
            span.addBindValue(qlonglong(i.startUtcMs));
            span.addBindValue(qlonglong(i.endUtcMs));
            span.addBindValue(i.machine.isNull() ? QString(QLatin1String("")) : i.machine);
            if (!span.exec()) {
                ok = false;
                error_ = span.lastError().text();
                full_ = IsFull(span.lastError());
                break;
            }
        }
    }
    if (ok && !db.commit()) {
        ok = false;
        error_ = db.lastError().text();
        full_ = IsFull(db.lastError());
    }
    if (!ok)
        db.rollback();
    return ok;
}

bool RecordDatabase::SetMaxPageCount(int pages)
{
    return Exec(QStringLiteral("PRAGMA max_page_count = ") + QString::number(pages));
}

} // namespace korva
