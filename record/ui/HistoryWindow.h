#pragma once

#include "record/RecordReader.h"

#include <QDateTime>
#include <QWidget>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;

namespace korva {

class ClickableLabel;
class HistoryModel;
class ImageButton;
class WindowChrome;

// The History window `frmHistory`: what the record holds, newest first, in the program's look (the
// drawn chrome with close and minimise at the top left, the dark window with the accent colour).
//
// At the top the machining time of today, this week (Monday to Sunday) and this month as "h:mm";
// under it the filters: the kind of event (All, Sends, Jobs, Alarms, Connection, Tools), the day
// ("All days", or one local day picked in the date box), and a part of the file name; then Export CSV,
// which asks where to write (ChooseSaveFile) and writes the rows the filters pass, oldest first
// (HistoryCsv). The list below reads the record a page at a time as it scrolls (HistoryModel). The
// line at the bottom says when there is no record yet, why it cannot be read, and how an export went;
// nothing here ends the program.
//
// It reads the record on every show and on Refresh() (the writer's "new rows", say); typing in the
// search box applies after a short pause.
class HistoryWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int DesignWidth = 720;
    static constexpr int DesignHeight = 440;
    static constexpr int SearchPauseMs = 250;

    explicit HistoryWindow(QString databasePath, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // The filter the controls set now: the list's and the export's.
    RecordFilter CurrentFilter() const;
    // What "now" is for the totals (the system clock unless a test sets another).
    void SetClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    HistoryModel* Model() const { return model_; }
    WindowChrome& Chrome() const { return *chrome_; }
    QLabel* lbl_Totals = nullptr;
    QComboBox* cmb_Kind = nullptr;
    QDateEdit* date_Day = nullptr;
    ClickableLabel* lbl_All_Days = nullptr;
    QLineEdit* edit_Search = nullptr;
    ImageButton* Img_Button_Export_CSV = nullptr;
    QTableView* list_History = nullptr;
    QLabel* lbl_History_State = nullptr;

    // The date box's value that reads "All days".
    static QDate AllDays() { return {2000, 1, 1}; }

    // Handlers.
    void Img_Button_Export_CSVClick();
    // The filters as the controls now set them, applied at once.
    void ApplyFilter();

public Q_SLOTS:
    // Reads the record afresh: the list from its newest row, and the totals.
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowState();
    void ShowTotals();
    void SayOnStateLine(const QString& text, std::uint32_t rgb);

    HistoryModel* model_;
    WindowChrome* chrome_;
    QTimer* searchPause_;
    std::function<QDateTime()> now_;
};

} // namespace korva
