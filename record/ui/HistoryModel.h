#pragma once

#include "record/RecordReader.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <memory>

namespace korva {

// The History window's list: the record's rows that pass the window's filter, newest first, read a
// page at a time as the list is scrolled (canFetchMore/fetchMore), never all at once. A model with a
// hundred thousand rows behind it costs one page to open.
//
// Reload() opens the record afresh (it may have been made, or replaced, since) and reads the first
// page; a filter change reloads. State() tells whether there was a record to read; ErrorText() why
// not, or why a page could not be read (the rows read before stay).
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { TimeColumn, KindColumn, MachineColumn, FileColumn, DetailsColumn, ColumnCount };
    static constexpr int PageSize = 200;

    explicit HistoryModel(QString databasePath, QObject* parent = nullptr);
    ~HistoryModel() override;

    void SetFilter(const RecordFilter& filter);
    const RecordFilter& Filter() const { return filter_; }
    void Reload();

    RecordReader::Opened State() const { return state_; }
    QString ErrorText() const { return error_; }
    // Whether every row that passes the filter has been read.
    bool AtEnd() const { return atEnd_; }
    const RecordRow& RowAt(int row) const { return rows_.at(row); }
    // The machining totals for `now` (zeros without a record).
    MachiningTotals Totals(const QDateTime& now);
    QString DatabasePath() const { return path_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
    // After a reload, and when a page could not be read.
    void StateChanged();

private:
    QString path_;
    std::unique_ptr<RecordReader> reader_;
    RecordFilter filter_;
    QList<RecordRow> rows_;
    RecordReader::Opened state_ = RecordReader::Opened::NoRecord;
    QString error_;
    bool atEnd_ = true;
};

// What the list's Details column says of an event: its text, alarm code, counts, sizes, durations.
QString HistoryDetailsText(const RecordEvent& event);

// A time of the record as the list shows it, local: "2026-12-13 10:32:05".
QString HistoryTimeText(std::int64_t utcMs);

// Milliseconds as hours and minutes, "h:mm" ("0:00", "12:05"), rounded down to the minute.
QString HoursMinutesText(std::int64_t ms);

} // namespace korva
