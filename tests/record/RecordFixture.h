/*
 * RecordFile owns one named QSQLITE connection. The constructor opens it, the destructor closes
 * and removes it, and every method looks it up by that name rather than holding a QSqlDatabase.
 * The set-up steps are chained through ok_, so the first failing statement stops the rest and
 * leaves its message in Error(). Add reuses one prepared insert for every event, while
 * AddMachining prepares its statement on each call. Begin and Commit let a caller wrap many of
 * either in one transaction.
 */
#pragma once

// A record database made as the writer makes it (the version-1 statements, WAL, user_version) and
// filled with rows directly, for the tests and the benchmark of the read side. Its connection is a
// writer's: it stays open while readers read.

#include "record/RecordEvent.h"
#include "record/RecordSchema.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>

namespace korva::test {

class RecordFile {
public:
    // Makes the database at `path` (which must not exist) with `userVersion` in PRAGMA user_version;
    // with `schema` false the file is made with no tables.
    explicit RecordFile(const QString& path, int userVersion = RecordSchemaVersion, bool schema = true)
        : name_(QStringLiteral("record_fixture_") + QString::number(next().fetchAndAddRelaxed(1))) {
        // Each instance takes a fresh number from the shared counter for its connection name, so
        // several files can be open at once in one process without one connection replacing
        // another of the same name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        ok_ = db.open();
        // Once ok_ is false the && short-circuits, so no later statement runs and Error() keeps
        // the text of the first failure.
        ok_ = ok_ && Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        if (schema)
            for (const char* statement : RecordSchemaV1)
                ok_ = ok_ && Exec(QString::fromLatin1(statement));
        // Set last, after any tables. The export test passes 2 here to make a record of a later
        // version.
        ok_ = ok_ && Exec(QStringLiteral("PRAGMA user_version=") + QString::number(userVersion));
    }
    ~RecordFile() {
        // The cached insert is destroyed first because it still uses the connection, which is
        // closed and removed next.
        insert_.reset();
        { QSqlDatabase::database(name_, false).close(); }
        // The temporary handle in the block above is gone by now, so no QSqlDatabase copy is still
        // alive when the connection is removed.
        QSqlDatabase::removeDatabase(name_);
    }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool Ok() const { return ok_; }
    QString Error() const { return error_; }

    bool Exec(const QString& sql) {
        // Passing false fetches the connection without opening it again. If the constructor's open
        // failed, exec fails and its message goes to error_.
        QSqlQuery query(QSqlDatabase::database(name_, false));
        if (query.exec(sql))
            return true;
        error_ = query.lastError().text();
        return false;
    }
    // These return the driver's result and leave ok_ untouched.
    bool Begin() { return QSqlDatabase::database(name_, false).transaction(); }
    bool Commit() { return QSqlDatabase::database(name_, false).commit(); }

    // Adds the event as the writer does (fields at their defaults as NULL); its id, or -1.
    std::int64_t Add(const RecordEvent& e) {
        // Prepared once on first use and kept, so many Add calls inside one transaction skip
        // preparing again.
        if (!insert_) {
            insert_ = std::make_unique<QSqlQuery>(QSqlDatabase::database(name_, false));
            insert_->prepare(QStringLiteral(
                "INSERT INTO events (time_utc_ms, kind, machine, controller, code, text, file_name, path, file_bytes,"
                " sha256, drive_folder, route, duration_ms, bytes_on_drive, count, job_time_s, machining_ms)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        }
        // The bind values are positional and must follow the column order of the INSERT above.
        QSqlQuery& q = *insert_;
        q.addBindValue(QVariant::fromValue<qint64>(e.timeUtcMs));
        q.addBindValue(int(e.kind));
        // machine and controller are never NULL: a null string is bound as an empty one, unlike
        // the Text fields.
        q.addBindValue(e.machine.isNull() ? QStringLiteral("") : e.machine);
        q.addBindValue(e.controller.isNull() ? QStringLiteral("") : e.controller);
        q.addBindValue(Number(e.code));
        q.addBindValue(Text(e.text));
        q.addBindValue(Text(e.fileName));
        q.addBindValue(Text(e.path));
        q.addBindValue(Number(e.fileBytes));
        q.addBindValue(Text(QString::fromLatin1(e.sha256Hex)));
        q.addBindValue(Text(e.driveFolder));
        q.addBindValue(Text(e.route));
        q.addBindValue(Number(e.durationMs));
        q.addBindValue(Number(e.bytesOnDrive));
        q.addBindValue(Number(e.count));
        q.addBindValue(Number(e.jobTimeS));
        q.addBindValue(Number(e.machiningMs));
        if (!q.exec()) {
            error_ = q.lastError().text();
            return -1;
        }
        // This is the new row's id; in a fresh file the first Add gives 1, which the export test
        // expects in its id column.
        return q.lastInsertId().toLongLong();
    }

    bool AddMachining(const MachiningInterval& interval) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        // Prepared again on every call, unlike Add.
        q.prepare(QStringLiteral("INSERT INTO machining (start_utc_ms, end_utc_ms, machine) VALUES (?, ?, ?)"));
        q.addBindValue(QVariant::fromValue<qint64>(interval.startUtcMs));
        q.addBindValue(QVariant::fromValue<qint64>(interval.endUtcMs));
        q.addBindValue(interval.machine.isNull() ? QStringLiteral("") : interval.machine);
        if (!q.exec()) {
            error_ = q.lastError().text();
            return false;
        }
        return true;
    }

private:
    // A function-local static shared by all instances; fetchAndAddRelaxed gives concurrent
    // constructors distinct numbers.
    static QAtomicInteger<quint64>& next() {
        static QAtomicInteger<quint64> counter = 0;
        return counter;
    }
    // Any negative value binds a typed NULL, so -1 is stored as NULL while 0 is stored as 0.
    static QVariant Number(std::int64_t value) {
        return value < 0 ? QVariant(QMetaType::fromType<qint64>()) : QVariant::fromValue<qint64>(value);
    }
    // An empty or null string binds as NULL, so an empty field and a missing one read back alike.
    static QVariant Text(const QString& text) {
        return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    }

    QString name_;
    bool ok_ = false;
    QString error_;
    // Null until the first Add.
    std::unique_ptr<QSqlQuery> insert_;
};

} // namespace korva::test
