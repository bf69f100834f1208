/*
 * Shows the record as a Qt table, read page by page through a RecordReader made at each Reload.
 * Reload resets the model to the first page for filter_. fetchMore adds the page after the last
 * row held, keyed by that row's id, and atEnd_ stops paging on a short page or a read error. Views
 * learn of a new reader state or error text through StateChanged. The free functions turn a row's
 * times, sizes and durations into the list's text.
 */
#include "record/ui/HistoryModel.h"

#include <QDateTime>
#include <cmath>

namespace korva {

HistoryModel::HistoryModel(QString databasePath, QObject* parent)
    : QAbstractTableModel(parent), path_(std::move(databasePath)) {}

HistoryModel::~HistoryModel() = default;

void HistoryModel::SetFilter(const RecordFilter& filter) {
    filter_ = filter;
    Reload();
}

// SetFilter applies a new filter through this; the rows and the error of the earlier reader are
// dropped.
void HistoryModel::Reload() {
    beginResetModel();
    rows_.clear();
    atEnd_ = true;
    // A reader of its own each time: the file may have been made, or moved aside, since.
    reader_ = std::make_unique<RecordReader>(path_);
    state_ = reader_->Open();
    error_ = reader_->ErrorText();
    if (state_ == RecordReader::Opened::Yes) {
        rows_ = reader_->Page(filter_, std::nullopt, PageSize);
        error_ = reader_->ErrorText();
        // A page shorter than PageSize is the last one. A full page may be followed by an empty
        // one, which fetchMore then finds and stops on.
        atEnd_ = !error_.isEmpty() || rows_.size() < PageSize;
    }
    endResetModel();
    Q_EMIT StateChanged();
}

MachiningTotals HistoryModel::Totals(const QDateTime& now) {
    // Before the first Reload, or when the file could not be opened, the totals are empty.
    if (!reader_ || !reader_->IsOpen())
        return {};
    return reader_->Totals(now);
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !atEnd_;
}

void HistoryModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || atEnd_ || rows_.isEmpty())
        return;
    const QList<RecordRow> page = reader_->Page(filter_, rows_.constLast().id, PageSize);
    if (!reader_->ErrorText().isEmpty()) {
        // The rows read so far stay; the window says why no more come.
        atEnd_ = true;
        error_ = reader_->ErrorText();
        Q_EMIT StateChanged();
        return;
    }
    // A full page leaves atEnd_ false even when nothing follows; the next call then reads an empty
    // page and ends here without inserting.
    atEnd_ = page.size() < PageSize;
    if (page.isEmpty())
        return;
    // The range is inclusive: with 200 rows held, 200 more are inserted as rows 200 to 399.
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + page.size()) - 1);
    rows_ << page;
    endInsertRows();
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const RecordEvent& e = rows_.at(index.row()).event;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case TimeColumn: return HistoryTimeText(e.timeUtcMs);
        case KindColumn: return RecordKindText(e.kind);
        case MachineColumn: return e.machine;
        case FileColumn: return e.fileName;
        case DetailsColumn: return HistoryDetailsText(e);
        default: return {};
        }
    }
    // The tooltips add what the cells leave out: the file's full path, the controller identity
    // behind the machine name, and the details text again.
    if (role == Qt::ToolTipRole) {
        if (index.column() == FileColumn && !e.path.isEmpty())
            return e.path;
        if (index.column() == MachineColumn && !e.controller.isEmpty())
            return e.controller;
        if (index.column() == DetailsColumn)
            return HistoryDetailsText(e);
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn: return QStringLiteral("Time");
    case KindColumn: return QStringLiteral("Event");
    case MachineColumn: return QStringLiteral("Machine");
    case FileColumn: return QStringLiteral("File");
    case DetailsColumn: return QStringLiteral("Details");
    default: return {};
    }
}

namespace {

// A size in bytes as the list shows it: "812 bytes", "1,234,567 bytes" (digits grouped the same
// for everyone).
QString BytesText(std::int64_t bytes) {
    QString digits = QString::number(bytes);
    // Commas go in from the right, every three digits: "1234567" takes one at 4 ("1234,567") and
    // one at 1 ("1,234,567").
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}

// A duration: "0.8 s" below a minute (tenths, rounded half to even), "m:ss" below an hour, else "h:mm:ss".
QString DurationText(std::int64_t ms) {
    if (ms < 60'000)
        return QString::number(std::rint(double(ms) / 100.0) / 10.0, 'f', 1) + QStringLiteral(" s");
    // Seconds are cut, not rounded, and minutes get two digits only after hours: 125,000 ms is
    // "2:05", and 3,725,000 ms is "1:02:05".
    const std::int64_t s = ms / 1000;
    const QString mmss = QString::number(s / 60 % 60).rightJustified(s >= 3600 ? 2 : 1, u'0') + u':' +
                         QString::number(s % 60).rightJustified(2, u'0');
    return s >= 3600 ? QString::number(s / 3600) + u':' + mmss : mmss;
}

} // namespace

QString HistoryDetailsText(const RecordEvent& e) {
    QStringList parts;
    // Each kind lists only its own fields and skips negative numbers and empty strings. Any other
    // kind shows the controller identity.
    switch (e.kind) {
    case RecordKind::AlarmRaised:
    case RecordKind::AlarmCleared:
        if (e.code >= 0)
            parts << QStringLiteral("Alarm ") + QString::number(e.code);
        break;
    case RecordKind::JobFinished:
        if (e.count >= 0)
            parts << QStringLiteral("Job count ") + QString::number(e.count);
        if (e.jobTimeS >= 0)
            parts << QStringLiteral("job time ") + DurationText(e.jobTimeS * 1000);
        if (e.machiningMs >= 0)
            parts << QStringLiteral("machining ") + DurationText(e.machiningMs);
        break;
    case RecordKind::JobCountReset:
        if (e.count >= 0)
            parts << QStringLiteral("Job count ") + QString::number(e.count);
        break;
    case RecordKind::ToolsFetched:
        if (e.count >= 0)
            parts << QString::number(e.count) + (e.count == 1 ? QStringLiteral(" tool") : QStringLiteral(" tools"));
        break;
    case RecordKind::ToolsReportWritten:
        if (!e.path.isEmpty())
            parts << e.path;
        break;
    case RecordKind::FileSent:
    case RecordKind::FileNotSent:
    case RecordKind::FileCutShort:
        if (e.fileBytes >= 0)
            parts << BytesText(e.fileBytes);
        if (e.durationMs >= 0)
            parts << DurationText(e.durationMs);
        if (e.bytesOnDrive >= 0)
            parts << BytesText(e.bytesOnDrive) + QStringLiteral(" on the drive");
        if (!e.driveFolder.isEmpty())
            parts << QStringLiteral("folder ") + e.driveFolder;
        if (!e.route.isEmpty())
            parts << QStringLiteral("by ") + e.route;
        break;
    default:
        if (!e.controller.isEmpty())
            parts << e.controller;
        break;
    }
    QString text = parts.join(QStringLiteral(", "));
    if (!e.text.isEmpty()) {
        // One line in the list: line breaks of the text read as spaces.
        QString line = e.text;
        // The "\r\n" pair is replaced first, so it becomes one space and not two.
        line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
        // The message follows the facts after " · ", as in "812 bytes, 0.8 s · message", or stands
        // alone when there are no facts.
        text = text.isEmpty() ? line : text + QStringLiteral(" · ") + line;
    }
    return text;
}

QString HistoryTimeText(std::int64_t utcMs) {
    // Times are kept in UTC and shown in the computer's local time.
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString HoursMinutesText(std::int64_t ms) {
    // Negative durations show as 0:00, seconds are cut and hours are not padded: 5,430,000 ms is
    // 90 minutes, "1:30".
    const std::int64_t minutes = ms < 0 ? 0 : ms / 60'000;
    return QString::number(minutes / 60) + u':' + QString::number(minutes % 60).rightJustified(2, u'0');
}

} // namespace korva
