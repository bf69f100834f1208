/*
 * Queues the record's rows from any thread and writes them from a thread of its own. Add and
 * AddMachining append under lock_ and raise queuedSerial_. run swaps the queues out under that
 * lock, hands them to the database in one Add call, then publishes the serial it took as
 * triedSerial_, which Flush waits on. Finish sets stopping_: new rows are dropped from then on,
 * and run leaves once the queues are empty. The text functions build the messages that Problem
 * carries.
 */
#include "record/RecordWriter.h"

#include "record/RecordDatabase.h"

#include <QFileInfo>
#include <chrono>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace korva {

QString RecordDamagedText(const QString& movedTo)
{
    return QStringLiteral("The history file was damaged.\nIt was kept as\n") + QFileInfo(movedTo).fileName() +
           QStringLiteral("\nand a new history was started.");
}

QString RecordFutureVersionText()
{
    return QStringLiteral("The history file is from a newer\nKORVA Rivo and was left as it is.\n"
                          "Nothing is recorded in this run.");
}

QString RecordCannotOpenText(const QString& reason)
{
    return QStringLiteral("The history cannot be kept:\n") + reason +
           QStringLiteral("\nNothing is recorded in this run.");
}

QString RecordDiskFullText()
{
    return QStringLiteral("The disk is full: the history\nwaits to be written. Everything\nelse goes on as before.");
}

RecordWriter::RecordWriter(QString databasePath, QObject* parent, int pageCap)
    : QThread(parent), path_(std::move(databasePath)), pageCap_(pageCap)
{
    setObjectName(QStringLiteral("RecordWriter"));
}

RecordWriter::~RecordWriter()
{
    Finish();
}

// The append and the serial rise under one lock, so each serial matches the rows queued before it.
// The wake comes after the lock is released, so the writer does not wake into a held mutex.
void RecordWriter::Add(const RecordEvent& event)
{
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) {
            dropped_.fetch_add(1);
            return;
        }
        events_.append(event);
        ++queuedSerial_;
    }
    wake_.notify_one();
}

void RecordWriter::AddMachining(const MachiningInterval& interval)
{
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) {
            dropped_.fetch_add(1);
            return;
        }
        intervals_.append(interval);
        ++queuedSerial_;
    }
    wake_.notify_one();
}

void RecordWriter::Start()
{
    start(QThread::LowPriority);
}

// Before Start, or a second time, this only sets the flag, because the wait is skipped when no
// thread runs. Rows already queued are written by run's last pass.
void RecordWriter::Finish()
{
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (isRunning())
        wait();
}

// The target is the serial of the last row queued at the call, so rows added during the wait are
// not waited for.
bool RecordWriter::Flush(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(lock_);
    const std::uint64_t target = queuedSerial_;
    // With no thread running nothing can advance, so the answer is whether that serial was already
    // tried. It is true for an empty queue before Start and false when rows wait for Start.
    if (!isRunning())
        return triedSerial_ >= target;
    wake_.notify_one();
    return tried_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return triedSerial_ >= target; });
}

void RecordWriter::run()
{
#if defined(__linux__)
    // Below the program's other threads: a row woken into writing must not take the core from the
    // tick or a transfer on a busy machine. (Elsewhere the thread's priority does this: Start().)
    setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
#endif
    // The connection's name comes from this object's address, so two writers alive at once give
    // different names.
    RecordDatabase db(path_, QStringLiteral("korva-record-writer-") +
                                 QString::number(reinterpret_cast<quintptr>(this), 16));
    bool usable = true;
    switch (db.Open()) {
    case RecordDatabase::Opened::Existing:
    case RecordDatabase::Opened::Created:
        break;
    case RecordDatabase::Opened::ReplacedDamaged:
        Q_EMIT Problem(RecordDamagedText(db.MovedAside()));
        break;
    case RecordDatabase::Opened::FutureVersion:
        usable = false;
        Q_EMIT Problem(RecordFutureVersionText());
        break;
    case RecordDatabase::Opened::Failed:
        usable = false;
        Q_EMIT Problem(RecordCannotOpenText(db.ErrorText()));
        break;
    }
    if (usable && pageCap_ > 0)
        db.SetMaxPageCount(pageCap_);

    bool fullTold = false;
    bool waitingForRoom = false;
    QList<RecordEvent> events;
    QList<MachiningInterval> intervals;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        // Sleeps until there is something new (or the retry time has come while the disk is full).
        const auto due = [&] { return stopping_ || !events_.isEmpty() || !intervals_.isEmpty(); };
        // While rows are kept back by a failed write, the wait also ends after RetryMs with
        // nothing new, and the same rows are tried again.
        if (waitingForRoom)
            wake_.wait_for(hold, std::chrono::milliseconds(RetryMs), due);
        else
            wake_.wait(hold, due);

        // Rows kept from a failed try stay ahead of the new ones, so rows are written in the order
        // they were queued. The serial and the stop flag are read in the same locked moment as the
        // swap.
        events.append(std::move(events_));
        intervals.append(std::move(intervals_));
        events_.clear();
        intervals_.clear();
        const std::uint64_t serial = queuedSerial_;
        const bool last = stopping_;
        hold.unlock();

        // A refused file still runs the loop, so that Flush returns and Finish ends; its rows are
        // only counted.
        if (!usable) {
            dropped_.fetch_add(events.size() + intervals.size());
            events.clear();
            intervals.clear();
        } else if (!events.isEmpty() || !intervals.isEmpty()) {
            if (db.Add(events, intervals)) {
                written_.fetch_add(events.size() + intervals.size());
                events.clear();
                intervals.clear();
                waitingForRoom = false;
                Q_EMIT RowsWritten();
            } else {
                // Kept for the next try. A full disk is told once per run; other failures once each
                // run too, as they would repeat with every row.
                waitingForRoom = true;
                if (!fullTold) {
                    fullTold = true;
                    Q_EMIT Problem(db.DiskFull() ? RecordDiskFullText() : RecordCannotOpenText(db.ErrorText()));
                }
                // The excess is taken from the front of the events first, then from the intervals:
                // 100,003 events and 5 intervals give over = 8, all taken from the events.
                const qsizetype over = events.size() + intervals.size() - MaxWaiting;
                if (over > 0) {
                    const qsizetype fromEvents = std::min(over, events.size());
                    events.remove(0, fromEvents);
                    intervals.remove(0, std::min(over - fromEvents, intervals.size()));
                    dropped_.fetch_add(over);
                }
            }
        }

        hold.lock();
        // This is set even when the rows were kept back, so Flush counts them as tried.
        triedSerial_ = serial;
        tried_.notify_all();
        // Add drops rows once stopping_ is set, so after the stopping pass the queues stay empty
        // and the loop ends.
        if (last && events_.isEmpty() && intervals_.isEmpty())
            break;
    }
    // Rows still kept back by a full disk at the end are lost with the run; they are counted.
    dropped_.fetch_add(events.size() + intervals.size());
}

} // namespace korva
