// The History window offscreen: the list a page at a time as it scrolls, the kind, day and file-name
// filters, the totals line, Export CSV through a stubbed save dialog with the window's filter, a
// missing or unreadable record shown in the window, Refresh() picking up rows written since, and the
// main window's History icon opening it. Runs with TZ=Europe/Berlin.

#include "app/controls/ClickableLabel.h"
#include "app/controls/ImageButton.h"
#include "app/windows/MainWindow.h"
#include "record/RecordSchema.h"
#include "record/ui/HistoryModel.h"
#include "record/ui/HistoryWindow.h"
#include "record/ui/SaveChooser.h"
#include "support/MainWindowFixture.h"
#include "support/WidgetEvents.h"
#include "RecordFixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;
using korva::test::RecordFile;

namespace {

std::int64_t Utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso) + u'Z', Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// 530 events, one a minute from 2026-12-10T08:00Z: every fifth a send (of "part-N.nc", every
// fiftieth of "Fräse-N.nc"), every seventh otherwise an alarm, the rest connection events; and
// 90 minutes of machining on the 13th.
constexpr int Events = 530;
const std::int64_t First = Utc("2026-12-10T08:00:00.000");

RecordKind KindOf(int i) {
    return i % 5 == 0 ? RecordKind::FileSent : i % 7 == 0 ? RecordKind::AlarmRaised : RecordKind::ConnectionBack;
}

void Fill(RecordFile& file, int from, int to) {
    QVERIFY(file.Begin());
    for (int i = from; i < to; ++i) {
        RecordEvent e;
        e.kind = KindOf(i);
        e.timeUtcMs = First + std::int64_t(i) * 60'000;
        e.machine = QStringLiteral("Router");
        if (e.kind == RecordKind::FileSent)
            e.fileName = (i % 50 == 0 ? QStringLiteral("Fräse-") : QStringLiteral("part-")) + QString::number(i) +
                         QStringLiteral(".nc");
        QVERIFY(file.Add(e) > 0);
    }
    QVERIFY(file.Commit());
}

int CountIf(const std::function<bool(int)>& pass) {
    int n = 0;
    for (int i = 0; i < Events; ++i)
        n += pass(i) ? 1 : 0;
    return n;
}

int CsvLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return int(f.readAll().count("\r\n"));
}

// Scrolls the list to its end until the model has read every page; the rows it then holds.
int ScrollToTheEnd(HistoryWindow& w) {
    for (int i = 0; i < 100 && w.Model()->canFetchMore({}); ++i) {
        w.list_History->scrollToBottom();
        QCoreApplication::processEvents();
    }
    return w.Model()->rowCount();
}

} // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void opensWithOnePageAndReadsMoreOnScroll();
    void filters_data();
    void filters();
    void totalsLine();
    void exportWritesWhatTheFilterShows();
    void exportThatCannotWriteSaysSo();
    void noRecordAndUnreadableRecordAreShown_data();
    void noRecordAndUnreadableRecordAreShown();
    void refreshShowsRowsWrittenSince();
    void mainWindowIconOpensIt();

private:
    QTemporaryDir dir_;
    QString database_;
    std::unique_ptr<RecordFile> writer_;
    std::unique_ptr<HistoryWindow> window_;
    QList<SaveChoice> asked_;
    QString answer_;
};

void HistoryWindowTest::initTestCase() {
    QVERIFY(dir_.isValid());
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    database_ = dir_.filePath(RecordFileName);
    writer_ = std::make_unique<RecordFile>(database_);
    QVERIFY2(writer_->Ok(), qPrintable(writer_->Error()));
    Fill(*writer_, 0, Events);
    // 60 minutes on the 13th until 10:00 local, 30 from 23:30 on the 12th over midnight.
    QVERIFY(writer_->AddMachining({Utc("2026-12-13T08:00:00.000"), Utc("2026-12-13T09:00:00.000"), "Router"}));
    QVERIFY(writer_->AddMachining({Utc("2026-12-12T22:30:00.000"), Utc("2026-12-12T23:30:00.000"), "Router"}));
    SetSaveChooser([this](QWidget*, const SaveChoice& choice) {
        asked_.append(choice);
        return answer_;
    });
}

void HistoryWindowTest::init() {
    asked_.clear();
    answer_.clear();
    window_ = std::make_unique<HistoryWindow>(database_);
    window_->SetClock([] { return QDateTime(QDate(2026, 12, 13), QTime(12, 0)); });
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void HistoryWindowTest::cleanup() {
    window_.reset();
}

void HistoryWindowTest::opensWithOnePageAndReadsMoreOnScroll() {
    HistoryWindow& w = *window_;
    // One page, newest first; the view asks for no more until it is scrolled.
    QCOMPARE(w.Model()->rowCount(), HistoryModel::PageSize);
    QCOMPARE(w.Model()->RowAt(0).event.timeUtcMs, First + std::int64_t(Events - 1) * 60'000);
    QVERIFY(w.Model()->canFetchMore({}));
    QVERIFY(w.lbl_History_State->text().isEmpty());

    QCOMPARE(ScrollToTheEnd(w), Events);
    QVERIFY(!w.Model()->canFetchMore({}));
    for (int r = 1; r < Events; ++r)
        QVERIFY(w.Model()->RowAt(r).id < w.Model()->RowAt(r - 1).id);
    QCOMPARE(w.Model()->RowAt(Events - 1).event.timeUtcMs, First);
}

void HistoryWindowTest::filters_data() {
    QTest::addColumn<QString>("kind");   // the kind box's text
    QTest::addColumn<QDate>("day");      // null: all days
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("rows");
    // Event i is at First + i minutes: 08:00Z on the 10th is 09:00 local, so the 10th holds i < 900.
    QTest::newRow("all") << "All" << QDate() << "" << Events;
    QTest::newRow("sends") << "Sends" << QDate() << "" << CountIf([](int i) { return i % 5 == 0; });
    QTest::newRow("alarms") << "Alarms" << QDate() << ""
                            << CountIf([](int i) { return i % 5 != 0 && i % 7 == 0; });
    QTest::newRow("tools: none") << "Tools" << QDate() << "" << 0;
    QTest::newRow("a day with events") << "All" << QDate(2026, 12, 10) << "" << Events;
    QTest::newRow("a day without") << "All" << QDate(2026, 12, 11) << "" << 0;
    QTest::newRow("file name, any case") << "All" << QDate() << "PART-1"
                                         << CountIf([](int i) {
                                                return i % 5 == 0 && i % 50 != 0 &&
                                                       QString::number(i).startsWith(u'1');
                                            });
    QTest::newRow("file name past ASCII") << "Sends" << QDate() << "fräse"
                                          << CountIf([](int i) { return i % 50 == 0; });
}

void HistoryWindowTest::filters() {
    QFETCH(QString, kind);
    QFETCH(QDate, day);
    QFETCH(QString, search);
    QFETCH(int, rows);
    HistoryWindow& w = *window_;
    w.cmb_Kind->setCurrentIndex(w.cmb_Kind->findText(kind));
    QCOMPARE(w.cmb_Kind->currentText(), kind);
    w.date_Day->setDate(day.isValid() ? day : HistoryWindow::AllDays());
    w.edit_Search->setText(search);
    // The search applies after its pause.
    QTRY_COMPARE(w.Model()->Filter().fileNameContains, search);
    QCOMPARE(ScrollToTheEnd(w), rows);
    QCOMPARE(w.lbl_History_State->text().isEmpty(), rows > 0);

    // "all days" takes the day back out.
    if (day.isValid()) {
        test::Click(w.lbl_All_Days);
        QCOMPARE(w.date_Day->date(), HistoryWindow::AllDays());
        QVERIFY(!w.Model()->Filter().day);
    }
}

void HistoryWindowTest::totalsLine() {
    // Sunday the 13th: 30 minutes after midnight and 60 in the morning; the week and month hold the
    // whole of both.
    QCOMPARE(window_->lbl_Totals->text(), QStringLiteral("Machining  today 1:30   this week 2:00   this month 2:00"));
    QCOMPARE(HoursMinutesText(0), QStringLiteral("0:00"));
    QCOMPARE(HoursMinutesText(59'999), QStringLiteral("0:00"));
    QCOMPARE(HoursMinutesText(std::int64_t(125) * 3'600'000 + 5 * 60'000), QStringLiteral("125:05"));
}

void HistoryWindowTest::exportWritesWhatTheFilterShows() {
    HistoryWindow& w = *window_;
    w.cmb_Kind->setCurrentIndex(w.cmb_Kind->findText(QStringLiteral("Sends")));
    const QString file = dir_.filePath(QStringLiteral("sends.csv"));

    // Cancelled: nothing written, nothing said.
    test::Click(w.Img_Button_Export_CSV);
    QCOMPARE(asked_.size(), 1);
    QVERIFY(asked_.first().suggestedPath.endsWith(QStringLiteral(".csv")));
    QVERIFY(!QFileInfo::exists(file));

    answer_ = file;
    test::Click(w.Img_Button_Export_CSV);
    QCOMPARE(asked_.size(), 2);
    const int sends = CountIf([](int i) { return i % 5 == 0; });
    QCOMPARE(CsvLines(file), 1 + sends);
    QVERIFY2(w.lbl_History_State->text().startsWith(QString::number(sends) + QStringLiteral(" events exported")),
             qPrintable(w.lbl_History_State->text()));
}

void HistoryWindowTest::exportThatCannotWriteSaysSo() {
    HistoryWindow& w = *window_;
    answer_ = dir_.filePath(QStringLiteral("no folder/h.csv"));
    test::Click(w.Img_Button_Export_CSV);
    QVERIFY(!QFileInfo::exists(answer_));
    QVERIFY2(w.lbl_History_State->text().startsWith(QStringLiteral("Cannot write")),
             qPrintable(w.lbl_History_State->text()));
    QVERIFY(w.isVisible());
}

void HistoryWindowTest::noRecordAndUnreadableRecordAreShown_data() {
    QTest::addColumn<QByteArray>("contents"); // empty: no file at all
    QTest::addColumn<QString>("says");
    QTest::newRow("no record yet") << QByteArray() << "No record yet";
    QTest::newRow("not a record") << QByteArray("no database here\n").repeated(200) << "The record cannot be read";
}

void HistoryWindowTest::noRecordAndUnreadableRecordAreShown() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, says);
    const QString path = dir_.filePath(QStringLiteral("other/") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    if (!contents.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size());
    }
    HistoryWindow w(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.Model()->rowCount(), 0);
    QVERIFY(!w.Model()->canFetchMore({}));
    QVERIFY2(w.lbl_History_State->text().startsWith(says), qPrintable(w.lbl_History_State->text()));
    QVERIFY(w.lbl_Totals->text().contains(QStringLiteral("today 0:00")));
    // An export says there is nothing to export, and writes nothing.
    answer_ = dir_.filePath(QStringLiteral("other/out.csv"));
    test::Click(w.Img_Button_Export_CSV);
    QVERIFY(!QFileInfo::exists(answer_));
    QVERIFY(w.lbl_History_State->text().startsWith(QStringLiteral("Nothing exported")));
}

void HistoryWindowTest::refreshShowsRowsWrittenSince() {
    HistoryWindow& w = *window_;
    const std::int64_t newest = w.Model()->RowAt(0).id;
    Fill(*writer_, Events, Events + 3);
    QCOMPARE(w.Model()->RowAt(0).id, newest); // not before it is asked
    w.Refresh();
    QCOMPARE(w.Model()->RowAt(0).id, newest + 3);
    QCOMPARE(w.Model()->rowCount(), HistoryModel::PageSize);
    QVERIFY(writer_->Exec(QStringLiteral("DELETE FROM events WHERE id > ") + QString::number(newest)));
}

void HistoryWindowTest::mainWindowIconOpensIt() {
    test::MainWindowFixture fixture;
    TfrmMain& main = *fixture.main;
    QCOMPARE(main.Img_History_ICON()->geometry(), QRect(243, 407, 19, 20));
    QVERIFY(!main.History());
    test::Click(main.Img_History_ICON());
    QVERIFY(main.History());
    QVERIFY(main.History()->isVisible());
    // The settings folder's record: none there yet.
    QCOMPARE(main.History()->Model()->DatabasePath(), fixture.settings.Folder() + RecordFileName);
    QVERIFY(main.History()->lbl_History_State->text().startsWith(QStringLiteral("No record yet")));
    main.History()->close();
    test::Click(main.Img_History_ICON());
    QVERIFY(main.History()->isVisible());
}

QTEST_MAIN(HistoryWindowTest)
#include "tst_history_window.moc"
