/*
 * Builds the History window and connects its controls to a HistoryModel. Every control lays itself
 * out at a fixed position in a 720 by 440 design. Kind, day and search-box changes go through
 * CurrentFilter into the model, which rereads the record. Typing waits on a single-shot timer, so
 * the filter is applied only once the user pauses. The model's StateChanged signal drives the
 * status line at the bottom. A show from the program, or a Refresh, reloads the list and
 * recomputes the totals. Export CSV asks for a path and writes the record again with the same
 * filter, then reports the outcome on the same line.
 */
#include "record/ui/HistoryWindow.h"

#include "app/controls/ClickableLabel.h"
#include "app/controls/ImageButton.h"
#include "app/controls/WindowChrome.h"
#include "app/controls/WindowLook.h"
#include "look/Colours.h"
#include "look/TextSizes.h"
#include "look/Texts.h"
#include "record/HistoryCsv.h"
#include "record/ui/HistoryModel.h"
#include "record/ui/SaveChooser.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

namespace korva {

namespace {

// Turns 0xRRGGBB into "#rrggbb". The padding is needed because QString::number drops leading
// zeros: 0x00A0FF gives "a0ff", padded to "#00a0ff".
QString Css(std::uint32_t rgb) {
    return u'#' + QString::number(rgb, 16).rightJustified(6, u'0');
}

// The boxes and the list in the colours of the program's edit boxes, framed in the title strip's.
QString BoxStyle() {
    // The arguments fill the sheet as follows: %1 is the box background, %2 the box text, %3 the
    // frame colour, %4 the font size in pixels and %5 the ordinary text colour. The frame colour
    // also serves as the selection and header background, and %5 is the text drawn on it.
    const QString edit = Css(colour::EditBackground);
    const QString text = Css(colour::EditText);
    const QString frame = Css(colour::TitleStrip);
    const QString px = QString::number(textsize::Small) + QStringLiteral("px");
    return QStringLiteral("QComboBox, QDateEdit, QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                          " font-size: %4; padding: 1px 4px; }"
                          "QComboBox QAbstractItemView { background: %1; color: %2;"
                          " selection-background-color: %3; }"
                          "QTableView { background: %1; color: %2; border: 1px solid %3; gridline-color: %3;"
                          " font-size: %4; selection-background-color: %3; selection-color: %5; }"
                          "QHeaderView::section { background: %3; color: %5; border: none; padding: 2px 4px;"
                          " font-size: %4; }"
                          "QScrollBar { background: %1; }")
        .arg(edit, text, frame, px, Css(colour::Text));
}

} // namespace

// The model is a child of the window, so it is deleted with the window. The clock defaults to the
// system time; SetClock can replace it.
HistoryWindow::HistoryWindow(QString databasePath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      model_(new HistoryModel(std::move(databasePath), this)),
      now_([] { return QDateTime::currentDateTime(); }) {
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("History - ") + QString::fromLatin1(look::WindowTitle));
    setAccessibleName(QStringLiteral("History"));
    look::SetBackgroundColour(this, colour::WindowBackground);
    resize(DesignWidth, DesignHeight);
    setStyleSheet(BoxStyle());

    chrome_ = new WindowChrome(this, WindowChrome::MinimiseRelease::ReleaseKeepsPictures);
    chrome_->lbl_Window_Title->setText(QStringLiteral("History"));
    chrome_->CentreTitle();
    connect(chrome_, &WindowChrome::CloseClicked, this, &QWidget::close);
    connect(chrome_, &WindowChrome::MinimiseClicked, this, &QWidget::showMinimized);

    lbl_Totals = look::MakeLabel(this, "lbl_Totals", colour::Text, textsize::Small, Qt::AlignLeft | Qt::AlignVCenter,
                                 QRect(12, 26, 696, 18));

    cmb_Kind = new QComboBox(this);
    cmb_Kind->setObjectName(QStringLiteral("cmb_Kind"));
    cmb_Kind->setAccessibleName(QStringLiteral("Kind of event"));
    // The item data is -1 for "All" and the RecordGroup's int value for each kind. CurrentFilter
    // reads any negative value as "no group".
    cmb_Kind->addItem(QStringLiteral("All"), -1);
    for (const RecordGroup group : {RecordGroup::Sends, RecordGroup::Jobs, RecordGroup::Alarms,
                                    RecordGroup::Connection, RecordGroup::Tools})
        cmb_Kind->addItem(RecordGroupText(group), int(group));
    cmb_Kind->setGeometry(12, 50, 110, 22);

    // A day, or "All days": the box's least date stands for every day. Stepping up from it starts
    // at today rather than in the year 2000.
    date_Day = new QDateEdit(this);
    date_Day->setObjectName(QStringLiteral("date_Day"));
    date_Day->setAccessibleName(QStringLiteral("Day"));
    date_Day->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date_Day->setCalendarPopup(true);
    date_Day->setMinimumDate(AllDays());
    date_Day->setSpecialValueText(QStringLiteral("All days"));
    // The box starts on its least date, which displays as "All days".
    date_Day->setDate(AllDays());
    date_Day->setGeometry(130, 50, 110, 22);
    lbl_All_Days = new ClickableLabel(this);
    lbl_All_Days->setObjectName(QStringLiteral("lbl_All_Days"));
    look::StyleLabel(lbl_All_Days, colour::Accent, textsize::Small);
    lbl_All_Days->setText(QStringLiteral("all days"));
    lbl_All_Days->setAccessibleName(QStringLiteral("All days"));
    // A click on this link is connected below to set the date back to AllDays().
    lbl_All_Days->SetLink(true);
    lbl_All_Days->setGeometry(246, 50, 50, 22);

    edit_Search = new QLineEdit(this);
    edit_Search->setObjectName(QStringLiteral("edit_Search"));
    edit_Search->setAccessibleName(QStringLiteral("File name"));
    edit_Search->setPlaceholderText(QStringLiteral("File name"));
    edit_Search->setClearButtonEnabled(true);
    edit_Search->setGeometry(300, 50, 280, 22);

    Img_Button_Export_CSV = MakeImageButton(this, "Img_Button_Export_CSV", QStringLiteral("Export CSV"),
                                            "ImageList_Export_CSV_Button", ButtonPictures::Ordinary(),
                                            QRect(586, 51, 122, 20));
    // Strong focus lets the export button be reached with Tab as well as clicked.
    Img_Button_Export_CSV->setFocusPolicy(Qt::StrongFocus);

    list_History = new QTableView(this);
    list_History->setObjectName(QStringLiteral("list_History"));
    list_History->setAccessibleName(QStringLiteral("History"));
    list_History->setModel(model_);
    list_History->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_History->setSelectionMode(QAbstractItemView::SingleSelection);
    list_History->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_History->setWordWrap(false);
    list_History->setShowGrid(false);
    list_History->verticalHeader()->hide();
    // Fixed row heights: the view never measures every row of a long record.
    list_History->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_History->verticalHeader()->setDefaultSectionSize(18);
    list_History->horizontalHeader()->setHighlightSections(false);
    // The Details column takes whatever width is left after the four fixed widths below.
    list_History->horizontalHeader()->setStretchLastSection(true);
    list_History->setColumnWidth(HistoryModel::TimeColumn, 128);
    list_History->setColumnWidth(HistoryModel::KindColumn, 118);
    list_History->setColumnWidth(HistoryModel::MachineColumn, 80);
    list_History->setColumnWidth(HistoryModel::FileColumn, 150);
    list_History->setGeometry(12, 80, 696, 330);

    lbl_History_State = look::MakeLabel(this, "lbl_History_State", colour::Accent, textsize::Small,
                                        Qt::AlignLeft | Qt::AlignVCenter, QRect(12, 414, 696, 20));
    // The line never wraps; SayOnStateLine also puts the full text in the tooltip.
    lbl_History_State->setWordWrap(false);

    // Every keystroke restarts this single-shot timer, so the filter is applied once,
    // SearchPauseMs (250 ms) after the last keystroke.
    searchPause_ = new QTimer(this);
    searchPause_->setSingleShot(true);
    searchPause_->setInterval(SearchPauseMs);

    // A change of kind applies at once, with no pause.
    connect(cmb_Kind, &QComboBox::currentIndexChanged, this, &HistoryWindow::ApplyFilter);
    connect(date_Day, &QDateEdit::dateChanged, this, [this](QDate date) {
        // Stepping up from the minimum lands on the day after AllDays(). That value is swapped for
        // today. The setDate emits dateChanged again with today's date, and that second call
        // reaches ApplyFilter.
        if (date == AllDays().addDays(1)) {
            date_Day->setDate(QDate::currentDate()); // comes back here
            return;
        }
        ApplyFilter();
    });
    // Setting AllDays() fires dateChanged, which applies the unfiltered day through the handler
    // above.
    connect(lbl_All_Days, &ClickableLabel::Clicked, this, [this] { date_Day->setDate(AllDays()); });
    // qOverload picks the start() taking no arguments, so each keystroke restarts the timer with
    // its set interval.
    connect(edit_Search, &QLineEdit::textChanged, searchPause_, qOverload<>(&QTimer::start));
    connect(searchPause_, &QTimer::timeout, this, &HistoryWindow::ApplyFilter);
    connect(Img_Button_Export_CSV, &ImageButton::Clicked, this, &HistoryWindow::Img_Button_Export_CSVClick);
    // The model emits StateChanged after each reload and after a page that failed to read;
    // ShowState then rewrites the bottom line.
    connect(model_, &HistoryModel::StateChanged, this, &HistoryWindow::ShowState);
}

HistoryWindow::~HistoryWindow() = default;

// Turns the controls into a RecordFilter. The group is set only for a non-negative item data. The
// day is set only when the box is not on AllDays(). The file name is trimmed of spaces at both
// ends. Both the list and the export use this filter.
RecordFilter HistoryWindow::CurrentFilter() const {
    RecordFilter filter;
    if (const int group = cmb_Kind->currentData().toInt(); group >= 0)
        filter.group = RecordGroup(group);
    if (date_Day->date() != AllDays())
        filter.day = date_Day->date();
    filter.fileNameContains = edit_Search->text().trimmed();
    return filter;
}

// Stopping the timer keeps a pending search pause from applying the same filter a second time. The
// list then scrolls to the top, because the reload starts again from the newest row.
void HistoryWindow::ApplyFilter() {
    searchPause_->stop();
    model_->SetFilter(CurrentFilter());
    list_History->scrollToTop();
}

// Same reload as ApplyFilter, plus the totals. It leaves the scroll position to the view.
void HistoryWindow::Refresh() {
    searchPause_->stop();
    model_->SetFilter(CurrentFilter());
    ShowTotals();
}

void HistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is restored
    // from minimised. Only shows started by the program reread the record.
    if (!event->spontaneous())
        Refresh();
}

void HistoryWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window, as the chrome's close button does.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HistoryWindow::ShowTotals() {
    // Uses now_ rather than the system clock, so a test that sets a clock gets fixed totals.
    const MachiningTotals totals = model_->Totals(now_());
    lbl_Totals->setText(QStringLiteral("Machining  today %1   this week %2   this month %3")
                            .arg(HoursMinutesText(totals.todayMs), HoursMinutesText(totals.weekMs),
                                 HoursMinutesText(totals.monthMs)));
}

// Colour is set before the text; the tooltip keeps a long message readable on the non-wrapping
// line.
void HistoryWindow::SayOnStateLine(const QString& text, std::uint32_t rgb) {
    look::SetTextColour(lbl_History_State, rgb);
    lbl_History_State->setText(text);
    lbl_History_State->setToolTip(text);
}

void HistoryWindow::ShowState() {
    // Without a readable record, the reason from the model replaces any page message. A future
    // version is shown as an error, like an unreadable record.
    switch (model_->State()) {
    case RecordReader::Opened::NoRecord:
        SayOnStateLine(QStringLiteral("No record yet: sends, jobs, alarms and connections show here once they happen"),
                       colour::Text);
        return;
    case RecordReader::Opened::Unreadable:
    case RecordReader::Opened::FutureVersion:
        SayOnStateLine(model_->ErrorText(), colour::Red);
        return;
    case RecordReader::Opened::Yes:
        break;
    }
    // With a record open, a page read error comes first, then an empty result. Otherwise the line
    // is cleared, which also removes an earlier export message.
    if (!model_->ErrorText().isEmpty())
        SayOnStateLine(model_->ErrorText(), colour::Red);
    else if (model_->rowCount() == 0)
        SayOnStateLine(QStringLiteral("No events match"), colour::Text);
    else
        SayOnStateLine(QString(), colour::Accent);
}

// The suggested file sits in the Documents folder, or in the home folder when there is none, and
// carries today's date: a name ending "History 2026-12-13.csv", for example.
void HistoryWindow::Img_Button_Export_CSVClick() {
    SaveChoice choice;
    choice.title = QStringLiteral("Export the history as CSV");
    choice.filter = QStringLiteral("CSV files (*.csv);;All files (*)");
    choice.suffix = QStringLiteral("csv");
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    choice.suggestedPath = folder + QStringLiteral("/KORVA History ") +
                           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv");
    // An empty path means the user cancelled, or the dialog was destroyed while open; nothing is
    // written.
    const QString file = ChooseSaveFile(this, choice);
    if (file.isEmpty())
        return;
    // The export opens the record itself by path with the current filter. It does not rely on the
    // rows the list has paged in so far, so rows not yet scrolled to are included too.
    const HistoryExport done = ExportHistoryCsv(model_->DatabasePath(), CurrentFilter(), file);
    switch (done.result) {
    case HistoryExport::Result::Written:
        // For example: "1 event exported to …", and "0 events exported to …" when no row passes.
        SayOnStateLine(QString::number(done.rows) + (done.rows == 1 ? QStringLiteral(" event") : QStringLiteral(" events")) +
                           QStringLiteral(" exported to ") + QDir::toNativeSeparators(file),
                       colour::Accent);
        return;
    case HistoryExport::Result::NoRecord:
        // Prefixed so the user sees that no file was produced.
        SayOnStateLine(QStringLiteral("Nothing exported: ") + done.error, colour::Red);
        return;
    case HistoryExport::Result::CannotWrite:
        SayOnStateLine(done.error, colour::Red);
        return;
    }
}

} // namespace korva
