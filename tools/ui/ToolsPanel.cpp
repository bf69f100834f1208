/*
 * Builds the tools panel's controls on the main window and wires them together. Visibility rests
 * on two flags, the connected view and the wide window, which ApplyVisibility combines for each
 * control. Dragging on the track, the wheel and the keys all end in PositionToolList, which places
 * the thumb, derives the first shown tool and refills the ten rows from the link's tool table. The
 * controller's signals set the tool count when it identifies itself, show fetch progress on the
 * ring and reset the list to its top when a fetch ends.
 */
#include "tools/ui/ToolsPanel.h"

#include "app/controls/DesktopOpener.h"
#include "app/controls/ErrorHandler.h"
#include "app/controls/ImageButton.h"
#include "app/controls/ImageView.h"
#include "app/controls/MessageWindow.h"
#include "app/controls/ProgressRing.h"
#include "app/controls/WindowLook.h"
#include "app/core/SettingsRecord.h"
#include "assets/Pictures.h"
#include "link/ConnectionController.h"
#include "link/LinkStatus.h"
#include "look/Colours.h"
#include "look/TextSizes.h"
#include "tools/ToolListTexts.h"
#include "tools/ToolsReport.h"
#include "tools/ui/QrCodeExport.h"
#include "tools/ui/ToolListAccessible.h"
#include "transfer/CurrentFile.h"

#include <QAccessible>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>
#include <cmath>

namespace korva {

namespace {

// The number and name columns keep their own row tops; the two arrays agree in every row except
// the ninth.
constexpr int NumberRowTops[toollist::VisibleRows] = {59, 87, 116, 145, 174, 203, 232, 260, 288, 319};
constexpr int NameRowTops[toollist::VisibleRows] = {59, 87, 116, 145, 174, 203, 232, 260, 290, 319};
constexpr int NumberLeft = 301;
constexpr int NumberWidth = 43;
constexpr int NumberHeight = 29;
constexpr int NameLeft = 352;
constexpr int NameWidth = 142;
constexpr int FirstNameWidth = 141;
constexpr int NameHeight = 26;
// The one tool count for which ChooseToolThumb takes the 32-tool picture list and holder; any
// other count takes the 100-tool ones.
constexpr int ThinListTools = 32;

// Where the thumb-height holders lie: right of the wide window, never seen.
constexpr int HolderLeft = 560;

// Pictures of ImageList_Tools_Button: 0..2 with the panel closed, 3..5 with it open.
constexpr ButtonPictures ToolsButtonClosed{1, 0, 2, ButtonPictures::NoChange};
constexpr ButtonPictures ToolsButtonOpen{4, 3, 5, ButtonPictures::NoChange};
// Picture indexes shown right after a toggle click, before ShowToolsButtonPictures installs the
// new state's table; ShowOpenPanelPicture also uses 3.
constexpr int ToolsClosedHover = 1;
constexpr int ToolsOpenNormal = 3;

// The pointer's row in the track: the whole point it lies in.
int PointerY(const QMouseEvent& event) {
    // floor rather than truncation: a point half a pixel above the track gives -1 instead of 0,
    // and PositionToolList clamps it to the track.
    return static_cast<int>(std::floor(event.position().y()));
}

} // namespace

ToolsPanel::ToolsPanel(QWidget* window, ConnectionController& controller, ProgressRing& ring,
                       const NC_File_To_Send_Structure& currentFile, SettingsStore& settings)
    : FeaturePanel(window), controller_(controller), ring_(ring), link_(controller.Link()),
      currentFile_(currentFile), settings_(settings) {
    setObjectName(QStringLiteral("ToolsPanel"));
    Img_Button_Tools_ = MakeImageButton(this, "Img_Button_Tools", QStringLiteral("Tools"), "ImageList_Tools_Button",
                                        ToolsButtonClosed, QRect(41, 337, 187, 20));
    Img_QR_Code_ICON_ =
        MakeIconButton(this, "Img_QR_Code_ICON", QStringLiteral("Save QR code"), QRect(6, 405, 25, 25));

    // Each row has a number label and a name label; they start as 1 to 10 and "-" until
    // PositionToolList fills them from the link.
    for (int row = 0; row < toollist::VisibleRows; ++row) {
        auto* number = new QLabel(QString::number(row + 1), this);
        number->setObjectName(QStringLiteral("lbl_Tool_No_Row_%1").arg(row + 1));
        look::StyleLabel(number, colour::Accent, textsize::Small);
        number->setAlignment(Qt::AlignCenter);
        number->setTextFormat(Qt::PlainText);
        number->setGeometry(NumberLeft, NumberRowTops[row], NumberWidth, NumberHeight);
        lbl_Tool_No_Row_[size_t(row)] = number;

        auto* name = new QLabel(QStringLiteral("-"), this);
        name->setObjectName(QStringLiteral("lbl_Tool_Name_Row_%1").arg(row + 1));
        look::StyleLabel(name, colour::Text, textsize::Small);
        name->setAlignment(Qt::AlignCenter);
        name->setTextFormat(Qt::PlainText); // names come from the controller as they are
        name->setWordWrap(true);
        name->setGeometry(NameLeft, NameRowTops[row], row == 0 ? FirstNameWidth : NameWidth, NameHeight);
        lbl_Tool_Name_Row_[size_t(row)] = name;
    }

    // The two holders are hidden and lie beyond the window's edge; ChooseToolThumb only reads
    // their heights (100 and 30) to size the thumb.
    Image_Tools_Sliderbar_32_Tools_ = new ImageView(this);
    Image_Tools_Sliderbar_32_Tools_->setObjectName(QStringLiteral("Image_Tools_Sliderbar_32_Tools"));
    Image_Tools_Sliderbar_32_Tools_->SetPicture(
        assets::Picture(QStringLiteral("Image_Tools_Sliderbar_32_Tools")));
    Image_Tools_Sliderbar_32_Tools_->setGeometry(HolderLeft, 0, ThumbWidth, 100);
    Image_Tools_Sliderbar_32_Tools_->hide(); // holds a height, never seen

    Image_Tools_Sliderbar_100_Tools_ = new ImageView(this);
    Image_Tools_Sliderbar_100_Tools_->setObjectName(QStringLiteral("Image_Tools_Sliderbar_100_Tools"));
    Image_Tools_Sliderbar_100_Tools_->SetPicture(
        assets::Picture(QStringLiteral("Image_Tools_Sliderbar_100_Tools")));
    // Offset by two thumb widths so the two holders never overlap.
    Image_Tools_Sliderbar_100_Tools_->setGeometry(HolderLeft + 2 * ThumbWidth, 0, ThumbWidth, 30);
    Image_Tools_Sliderbar_100_Tools_->hide();

    Img_Tools_Scrollbar_ = new ImageView(this);
    Img_Tools_Scrollbar_->setObjectName(QStringLiteral("Img_Tools_Scrollbar"));
    // Stretched so the picture fills whatever height ChooseToolThumb gives the thumb.
    Img_Tools_Scrollbar_->SetStretchToFill(true);
    Img_Tools_Scrollbar_->SetPicture(assets::Picture(QStringLiteral("Img_Tools_Scrollbar")));
    Img_Tools_Scrollbar_->setGeometry(ThumbLeft, ThumbTopAtCreation, ThumbWidth, ThumbHeightAtCreation);

    // The track lies above the thumb and takes the pointer over the whole scroll bar.
    lbl_Tools_Sliderbar_Back_ = new ToolListTrack(this);
    lbl_Tools_Sliderbar_Back_->setObjectName(QStringLiteral("lbl_Tools_Sliderbar_Back"));
    lbl_Tools_Sliderbar_Back_->setAccessibleName(QStringLiteral("Tool list"));
    lbl_Tools_Sliderbar_Back_->setGeometry(TrackLeft, TrackTop, TrackWidth, TrackHeight);
    // The panel filters the track's events: eventFilter turns its presses, moves, releases and
    // keys into scrolling.
    lbl_Tools_Sliderbar_Back_->installEventFilter(this);

    Img_Get_Tools_Data_ =
        MakeImageButton(this, "Img_Get_Tools_Data", QStringLiteral("Get Tools Data"),
                        "ImageList_Get_Tools_Button", ButtonPictures::Ordinary(), QRect(277, 360, 226, 27));
    Img_Get_Tools_Data_->SetIgnoresDoubleClick(true); // one fetch per click
    Img_Generate_Text_File_ = MakeImageButton(
        this, "Img_Generate_Text_File", QStringLiteral("Generate Text File"),
        "ImageList_Generate_Text_File_Button", ButtonPictures::Ordinary(), QRect(277, 398, 226, 27));
    // A transparent label with no text, so the thumb beneath shows through while the track takes
    // the pointer.
    lbl_Tools_Sliderbar_Back_->setText(QString());
    lbl_Tools_Sliderbar_Back_->setAutoFillBackground(false);

    // Held only for the QR picture; it lies outside the window's visible area.
    Img_MAKE_WITH_KORVA_LOGO_ = MakePicture(this, "Img_MAKE_WITH_KORVA_LOGO", QRect(560, 140, 160, 33));
    Img_MAKE_WITH_KORVA_LOGO_->hide();

    // These run only after every control exists, since each touches controls created above; the
    // wide part starts hidden.
    ChooseToolThumb();
    ShowToolsButtonPictures();
    ApplyVisibility(); // narrow until the window lays itself out

    connect(Img_Button_Tools_, &ImageButton::Clicked, this, &ToolsPanel::Img_Button_ToolsClick);
    connect(Img_Get_Tools_Data_, &ImageButton::Clicked, this, &ToolsPanel::Img_Get_Tools_DataClick);
    connect(Img_Generate_Text_File_, &ImageButton::Clicked, this, &ToolsPanel::Img_Generate_Text_FileClick);
    connect(Img_QR_Code_ICON_, &ImageButton::Clicked, this, &ToolsPanel::Img_QR_Code_ICONClick);

    using C = ConnectionController;
    // Connecting hides the toggle and the two buttons; Identified takes the tool count first, so
    // the thumb is already chosen for it when they reappear.
    connect(&controller, &C::Connecting, this, [this] { ShowConnectedControls(false); });
    connect(&controller, &C::Identified, this, [this](const DecodedStatus&, int toolCount) {
        SetToolCount(toolCount);
        ShowConnectedControls(true);
    });
    connect(&controller, &C::ToolFetchProgress, this, &ToolsPanel::ShowFetchProgress);
    connect(&controller, &C::ToolFetchEnded, this, &ToolsPanel::ShowFetchEnd);
}

void ToolsPanel::ShowConnectedControls(bool shown) {
    connectedControlsShown_ = shown;
    ApplyVisibility();
}

void ToolsPanel::ShowWidePart(bool shown) {
    widePartShown_ = shown;
    ApplyVisibility();
}

void ToolsPanel::ApplyVisibility() {
    // The toggle follows only the connected view, the rows, thumb and track only the wide window,
    // and the two buttons need both.
    Img_Button_Tools_->setVisible(connectedControlsShown_);
    for (QLabel* label : lbl_Tool_No_Row_)
        label->setVisible(widePartShown_);
    for (QLabel* label : lbl_Tool_Name_Row_)
        label->setVisible(widePartShown_);
    Img_Tools_Scrollbar_->setVisible(widePartShown_);
    lbl_Tools_Sliderbar_Back_->setVisible(widePartShown_);
    Img_Get_Tools_Data_->setVisible(widePartShown_ && connectedControlsShown_);
    Img_Generate_Text_File_->setVisible(widePartShown_ && connectedControlsShown_);
}

void ToolsPanel::ShowToolsButtonPictures() {
    // The table follows the saved flag, so after a toggle click it already reflects the new state.
    Img_Button_Tools_->SetPictureTable(settings_.Record().ToolsPanelOpen.IsSet() ? ToolsButtonOpen
                                                                                 : ToolsButtonClosed);
}

void ToolsPanel::ShowOpenPanelPicture() {
    Img_Button_Tools_->ShowPicture(ToolsOpenNormal);
}

void ToolsPanel::Img_Button_ToolsClick() {
    Guarded([this] {
        SettingsFlag& panelOpen = settings_.Record().ToolsPanelOpen;
        const bool open = !panelOpen.IsSet();
        panelOpen.Set(open);
        // The flag is flipped before saving because SaveSettings writes the record; on failure it
        // is flipped back and the exception leaves the lambda, so neither the pictures nor
        // LayoutChanged below are reached.
        try {
            settings_.SaveSettings();
        } catch (...) {
            // Not saved: the panel stays as it was, in the window and in the record.
            panelOpen.Set(!open);
            throw;
        }
        // This picture shows at once; the table set next decides what later pointer states show.
        Img_Button_Tools_->ShowPicture(open ? ToolsOpenNormal : ToolsClosedHover);
        ShowToolsButtonPictures();
        Q_EMIT LayoutChanged();
    });
}

void ToolsPanel::Img_Get_Tools_DataClick() {
    controller_.FetchTools();
}

void ToolsPanel::Img_QR_Code_ICONClick() {
    // The hidden logo's pixmap is converted to an image on each click and drawn pixel for pixel.
    ExportQrCodeOfChosenFile(currentFile_, settings_.Record().MappedFolderPath,
                             Img_MAKE_WITH_KORVA_LOGO_->Picture().toImage());
}

void ToolsPanel::SetToolCount(int toolCount) {
    // Counts that cannot fill the rows or exceed MaxToolNumber leave the count and thumb
    // unchanged; for example 5 is ignored, while 32 switches to the thin-list thumb.
    if (toolCount < ListVisibleRows || toolCount > MaxToolNumber)
        return;
    ListToolCount = toolCount;
    ChooseToolThumb();
}

void ToolsPanel::ChooseToolThumb() {
    // Example: 32 tools takes the 32-tool list and its 100-point holder; 100 or 118 tools take the
    // 30-point one.
    const bool thin = ListToolCount == ThinListTools;
    const QString list = thin ? QStringLiteral("ImageList_Tools_Sliderbar_32_Tools")
                              : QStringLiteral("ImageList_Tools_Sliderbar_100_Tools");
    const ImageView* holder = thin ? Image_Tools_Sliderbar_32_Tools_ : Image_Tools_Sliderbar_100_Tools_;
    Img_Tools_Scrollbar_->SetPicture(assets::ImageList::Named(list).Picture(0));
    // Only the height changes, copied from the chosen holder; the thumb keeps its width and top.
    Img_Tools_Scrollbar_->resize(Img_Tools_Scrollbar_->width(), holder->height());
    // The thumb is raised first and the track after it, so the track stays on top and keeps taking
    // the pointer over the thumb.
    Img_Tools_Scrollbar_->raise();
    lbl_Tools_Sliderbar_Back_->raise();
}

void ToolsPanel::PositionToolList(int y) {
    const QRect track = lbl_Tools_Sliderbar_Back_->geometry();
    const int thumbHeight = Img_Tools_Scrollbar_->height();
    // ThumbTop turns the pointer's y into the thumb's top within the track, and FirstRow maps that
    // top to the 0-based index of the first shown tool.
    const int top = toollist::ThumbTop(y, thumbHeight, track.top(), track.height());
    Img_Tools_Scrollbar_->move(Img_Tools_Scrollbar_->x(), top);
    // Kept to tell whether the list really scrolled, so an unchanged position sends no focus
    // event.
    const int before = firstShown_;
    firstShown_ =
        toollist::FirstRow(top, thumbHeight, track.top(), track.height(), ListToolCount, ListVisibleRows);
    for (int row = 0; row < toollist::VisibleRows; ++row) {
        // firstShown_ is 0-based: with firstShown_ at 20, the rows show tools 21 to 30.
        const int tool = firstShown_ + row + 1;
        lbl_Tool_No_Row_[size_t(row)]->setText(QString::number(tool));
        // Names come from the link's tool table as UTF-8 bytes and are shown as plain text.
        lbl_Tool_Name_Row_[size_t(row)]->setText(QString::fromUtf8(link_.ToolName(tool)));
    }
    // The focused list scrolled: the tool now in its first row is the one a screen reader reads.
    if (firstShown_ != before && lbl_Tools_Sliderbar_Back_->hasFocus()) {
        QAccessibleEvent focus(lbl_Tools_Sliderbar_Back_, QAccessible::Focus);
        // The child index firstShown_ is the item for tool firstShown_ + 1, the first row's item
        // that focusChild returns.
        focus.setChild(firstShown_);
        QAccessible::updateAccessibility(&focus);
    }
}

QString ToolsPanel::ToolItemText(int tool) const {
    return toollist::ToolItemText(tool, link_.ToolName(tool));
}

void ToolsPanel::ScrollToFirstRow(int first) {
    const QRect track = lbl_Tools_Sliderbar_Back_->geometry();
    const int thumbHeight = Img_Tools_Scrollbar_->height();
    // PositionToolList takes the thumb's middle relative to the track's top, so this top is turned
    // back: track top 32, thumb top 132, height 30 give y = 132 - 32 + 15 = 115.
    const int top = toollist::ThumbTopForFirstRow(first, thumbHeight, track.top(), track.height(),
                                                  ListToolCount, ListVisibleRows);
    // The position whose thumb lies at that top.
    PositionToolList(top - track.top() + thumbHeight / 2);
}

bool ToolsPanel::ToolListKey(int key) {
    // One page is the ten shown rows.
    const int page = ListVisibleRows;
    switch (key) {
    case Qt::Key_Up:
        // Targets past either end, like -1 at the top, are kept within the list by
        // ScrollToFirstRow.
        ScrollToFirstRow(firstShown_ - 1);
        return true;
    case Qt::Key_Down:
        ScrollToFirstRow(firstShown_ + 1);
        return true;
    case Qt::Key_PageUp:
        ScrollToFirstRow(firstShown_ - page);
        return true;
    case Qt::Key_PageDown:
        ScrollToFirstRow(firstShown_ + page);
        return true;
    case Qt::Key_Home:
        ScrollToFirstRow(0);
        return true;
    case Qt::Key_End:
        // The last page's first index: with 100 tools, 90, showing tools 91 to 100.
        ScrollToFirstRow(ListToolCount - ListVisibleRows);
        return true;
    default:
        return false;
    }
}

QList<QWidget*> ToolsPanel::WidePartControls() const {
    return {lbl_Tools_Sliderbar_Back_, Img_Get_Tools_Data_, Img_Generate_Text_File_};
}

QList<QWidget*> ToolsPanel::WidePart() const {
    QList<QWidget*> part;
    // Number and name of each row in turn, then the thumb, the track and the two buttons.
    for (int row = 0; row < toollist::VisibleRows; ++row)
        part << lbl_Tool_No_Row_[size_t(row)] << lbl_Tool_Name_Row_[size_t(row)];
    part << Img_Tools_Scrollbar_ << lbl_Tools_Sliderbar_Back_ << Img_Get_Tools_Data_ << Img_Generate_Text_File_;
    return part;
}

void ToolsPanel::ShowFetchProgress(int requestedTool, int toolCount) {
    // The ring shows the percentage toollist::FetchPercent derives from the tool last asked for
    // and the count.
    ring_.ShowProgressRing(toollist::FetchPercent(requestedTool, toolCount));
}

void ToolsPanel::ShowFetchEnd() {
    // y 0 places the thumb at the top, and the rows refill from the table just fetched.
    PositionToolList(0);
}

void ToolsPanel::lbl_Tools_Sliderbar_BackMouseDown(int y) {
    // The drag starts before the first placement, so the following moves keep the thumb under the
    // pointer.
    ThumbDragging = true;
    PositionToolList(y);
}

void ToolsPanel::lbl_Tools_Sliderbar_BackMouseMove(int y) {
    if (ThumbDragging)
        PositionToolList(y);
}

void ToolsPanel::lbl_Tools_Sliderbar_BackMouseUp() {
    ThumbDragging = false;
}

bool ToolsPanel::FormMouseWheel(QPoint clientPos, int verticalDelta) {
    // Bounds are inclusive: x 280 and 528, y 35 and 350 still count as over the list.
    if (clientPos.x() < WheelAreaLeft || clientPos.x() > WheelAreaRight || clientPos.y() < WheelAreaTop ||
        clientPos.y() > WheelAreaBottom)
        return false;
    if (verticalDelta == 0)
        return false;
    // The thumb's middle, moved by one step: its top moves by exactly the step before the clamps.
    const int trackTop = lbl_Tools_Sliderbar_Back_->y();
    // Example: track top 32, thumb top 62, height 30 give middle 30 + 15 = 45; a negative delta
    // asks for 50, moving the thumb's top to 67.
    const int middle = (Img_Tools_Scrollbar_->y() - trackTop) + Img_Tools_Scrollbar_->height() / 2;
    // Only the delta's sign counts; a large trackpad delta moves the thumb by the same 5 points as
    // a small one.
    PositionToolList(verticalDelta < 0 ? middle + WheelStep : middle - WheelStep);
    return true;
}

void ToolsPanel::Img_Generate_Text_FileClick() {
    // The report is made from the link's tool table and identity, the settings' machine name and
    // the current time.
    const ToolsReportInput input =
        ToolsReportInputFrom(link_, settings_.Record().MachineName.Utf8(), QDateTime::currentDateTime());
    // Written but opened by no application (none installed for text, no desktop): the message says
    // where the report is.
    const FileSaveResult result = MakeToolsReport(settings_.ReportsFolder(), input, [this](const QString& path) {
        Q_EMIT ToolsReportWritten(path);
        OpenWithDesktop(QUrl::fromLocalFile(path), [path](bool opened) {
            if (!opened)
                ShowMessage(ToolsReportSavedText(path));
        });
    });
    // A report that could not be written is shown as an error; the callback above has then not
    // opened anything.
    if (!result.Ok())
        ShowError(result.ErrorText);
}

bool ToolsPanel::eventFilter(QObject* watched, QEvent* event) {
    // Events of any other watched object go to the base class unchanged.
    if (watched != lbl_Tools_Sliderbar_Back_)
        return FeaturePanel::eventFilter(watched, event);
    // A press on the track makes it the mouse grabber until the release, so the moves and the
    // release reach it wherever the pointer is meanwhile. A quick second press arrives as a double
    // click and places the thumb like any press.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons return false and pass on unhandled, so they never start a drag.
        if (mouse->button() != Qt::LeftButton)
            return false;
        lbl_Tools_Sliderbar_BackMouseDown(PointerY(*mouse));
        return true;
    }
    case QEvent::MouseMove:
        // Moves are consumed even when no drag is on; the handler moves the thumb only while
        // ThumbDragging is set.
        lbl_Tools_Sliderbar_BackMouseMove(PointerY(*static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        lbl_Tools_Sliderbar_BackMouseUp();
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is ignored so keypad arrows and Page keys scroll too; any other
        // modifier, as in Shift+Down, leaves the key unhandled.
        const Qt::KeyboardModifiers plain = key->modifiers() & ~Qt::KeypadModifier;
        return plain == Qt::NoModifier && ToolListKey(key->key());
    }
    default:
        return FeaturePanel::eventFilter(watched, event);
    }
}

} // namespace korva
