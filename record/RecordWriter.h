#pragma once

#include "record/RecordEvent.h"

#include <QList>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace korva {

// Writes the record on a thread of its own, through a database connection of its own, so that no
// tick and no click ever waits for the disk. Add() and AddMachining() only queue (a short lock); the
// thread opens the file (RecordDatabase::Open), then writes whatever has queued in one transaction at
// a time.
//
// Problems are told once each through Problem(), on the thread that made the writer: a damaged file
// moved aside, a later version's file (nothing is recorded in this run), a file that cannot be made,
// a full disk. While the disk is full the rows wait in memory (up to MaxWaiting; the oldest beyond
// that are dropped and counted) and are written when there is room again, tried at the next row or
// after RetryMs. The program goes on working throughout.
class RecordWriter : public QThread, public RecordSink {
    Q_OBJECT
public:
    static constexpr int MaxWaiting = 100000;
    static constexpr int RetryMs = 30000;

    // `pageCap` (tests only): PRAGMA max_page_count once the file is open, as a full disk.
    explicit RecordWriter(QString databasePath, QObject* parent = nullptr, int pageCap = 0);
    ~RecordWriter() override; // writes what has queued, then stops

    // Starts the thread, at a priority below the program's other threads.
    void Start();

    // Queue a row; never blocks for more than a list append.
    void Add(const RecordEvent& event) override;
    void AddMachining(const MachiningInterval& interval) override;

    // Writes what has queued and stops the thread (also done by the destructor). Rows added later are
    // dropped.
    void Finish();

    // Waits until everything queued before this call has been tried (written, or kept back by a
    // problem). For tests and the program's end; true when it came within timeoutMs.
    bool Flush(int timeoutMs = 10000);

    // Rows written since the start, and rows dropped (full disk beyond MaxWaiting, a refused file).
    std::int64_t Written() const { return written_.load(); }
    std::int64_t Dropped() const { return dropped_.load(); }

    const QString& Path() const { return path_; }

Q_SIGNALS:
    // A problem the user is told about once: the message window's text.
    void Problem(const QString& message);
    // Rows have been written; the newest id is at least this many rows further (History's refresh).
    void RowsWritten();

protected:
    void run() override;

private:
    QString path_;
    int pageCap_ = 0;

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable tried_;
    QList<RecordEvent> events_;
    QList<MachiningInterval> intervals_;
    bool stopping_ = false;
    std::uint64_t queuedSerial_ = 0; // rises with every Add
    std::uint64_t triedSerial_ = 0;  // the serial of the last Add the thread has tried

    std::atomic<std::int64_t> written_{0};
    std::atomic<std::int64_t> dropped_{0};
};

// The message window's texts for the record's problems.
QString RecordDamagedText(const QString& movedTo);
QString RecordFutureVersionText();
QString RecordCannotOpenText(const QString& reason);
QString RecordDiskFullText();

} // namespace korva
