#include "tools/ui/ToolsPanel.h"

#include "app/SettingsRecord.h"
#include "app/ui/DesktopOpener.h"
#include "app/ui/ErrorHandler.h"
#include "app/ui/ImageButton.h"
#include "app/ui/ImageView.h"
#include "app/ui/ProgressRing.h"
#include "app/ui/WindowLook.h"
#include "assets/Pictures.h"
#include "link/LinkStatus.h"
#include "look/Colours.h"
#include "look/TextSizes.h"
#include "tools/ToolsReport.h"

#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>
#include <cmath>

namespace korva {

namespace {

constexpr int NumberRowTops[toollist::VisibleRows] = {59, 87, 116, 145, 174, 203, 232, 260, 288, 319};
constexpr int NameRowTops[toollist::VisibleRows] = {59, 87, 116, 145, 174, 203, 232, 260, 290, 319};
constexpr int NumberLeft = 301;
constexpr int NumberWidth = 43;
constexpr int NumberHeight = 29;
constexpr int NameLeft = 352;
constexpr int NameWidth = 142;
constexpr int FirstNameWidth = 141;
constexpr int NameHeight = 26;
constexpr int ThinListTools = 32;

// Where the thumb-height holders lie: right of the wide window, never seen.
constexpr int HolderLeft = 560;

// The pointer's row in the track: the whole point it lies in.
int PointerY(const QMouseEvent& event) {
    return static_cast<int>(std::floor(event.position().y()));
}

} // namespace

ToolsPanel::ToolsPanel(QWidget* window, ProgressRing& ring, const LinkShared& link,
                       const SettingsStore& settings)
    : QObject(window), ring_(ring), link_(link), settings_(settings) {
    setObjectName(QStringLiteral("ToolsPanel"));
    for (int row = 0; row < toollist::VisibleRows; ++row) {
        auto* number = new QLabel(QString::number(row + 1), window);
        number->setObjectName(QStringLiteral("lbl_Tool_No_Row_%1").arg(row + 1));
        look::StyleLabel(number, colour::Accent, textsize::Small);
        number->setAlignment(Qt::AlignCenter);
        number->setTextFormat(Qt::PlainText);
        number->setGeometry(NumberLeft, NumberRowTops[row], NumberWidth, NumberHeight);
        lbl_Tool_No_Row[size_t(row)] = number;

        auto* name = new QLabel(QStringLiteral("-"), window);
        name->setObjectName(QStringLiteral("lbl_Tool_Name_Row_%1").arg(row + 1));
        look::StyleLabel(name, colour::Text, textsize::Small);
        name->setAlignment(Qt::AlignCenter);
        name->setTextFormat(Qt::PlainText); // names come from the controller as they are
        name->setWordWrap(true);
        name->setGeometry(NameLeft, NameRowTops[row], row == 0 ? FirstNameWidth : NameWidth, NameHeight);
        lbl_Tool_Name_Row[size_t(row)] = name;
    }

    Image_Tools_Sliderbar_32_Tools = new ImageView(window);
    Image_Tools_Sliderbar_32_Tools->setObjectName(QStringLiteral("Image_Tools_Sliderbar_32_Tools"));
    Image_Tools_Sliderbar_32_Tools->SetPicture(
        assets::Picture(QStringLiteral("Image_Tools_Sliderbar_32_Tools")));
    Image_Tools_Sliderbar_32_Tools->setGeometry(HolderLeft, 0, ThumbWidth, 100);

    Image_Tools_Sliderbar_100_Tools = new ImageView(window);
    Image_Tools_Sliderbar_100_Tools->setObjectName(QStringLiteral("Image_Tools_Sliderbar_100_Tools"));
    Image_Tools_Sliderbar_100_Tools->SetPicture(
        assets::Picture(QStringLiteral("Image_Tools_Sliderbar_100_Tools")));
    Image_Tools_Sliderbar_100_Tools->setGeometry(HolderLeft + 2 * ThumbWidth, 0, ThumbWidth, 30);

    Img_Tools_Scrollbar = new ImageView(window);
    Img_Tools_Scrollbar->setObjectName(QStringLiteral("Img_Tools_Scrollbar"));
    Img_Tools_Scrollbar->SetStretchToFill(true);
    Img_Tools_Scrollbar->SetPicture(assets::Picture(QStringLiteral("Img_Tools_Scrollbar")));
    Img_Tools_Scrollbar->setGeometry(ThumbLeft, ThumbTopAtCreation, ThumbWidth, ThumbHeightAtCreation);

    // The track lies above the thumb and takes the pointer over the whole scroll bar.
    lbl_Tools_Sliderbar_Back = new QLabel(window);
    lbl_Tools_Sliderbar_Back->setObjectName(QStringLiteral("lbl_Tools_Sliderbar_Back"));
    lbl_Tools_Sliderbar_Back->setAccessibleName(QStringLiteral("Tool list scroll bar"));
    lbl_Tools_Sliderbar_Back->setGeometry(TrackLeft, TrackTop, TrackWidth, TrackHeight);
    lbl_Tools_Sliderbar_Back->installEventFilter(this);

    Img_Get_Tools_Data =
        MakeImageButton(window, "Img_Get_Tools_Data", QStringLiteral("Get Tools Data"),
                        "ImageList_Get_Tools_Button", ButtonPictures::Ordinary(), QRect(277, 360, 226, 27));
    Img_Get_Tools_Data->SetIgnoresDoubleClick(true); // one fetch per click
    Img_Generate_Text_File = MakeImageButton(
        window, "Img_Generate_Text_File", QStringLiteral("Generate Text File"),
        "ImageList_Generate_Text_File_Button", ButtonPictures::Ordinary(), QRect(277, 398, 226, 27));
    connect(Img_Generate_Text_File, &ImageButton::Clicked, this, &ToolsPanel::Img_Generate_Text_FileClick);
}

void ToolsPanel::SetToolCount(int toolCount) {
    if (toolCount < ListVisibleRows || toolCount > MaxToolNumber)
        return;
    ListToolCount = toolCount;
    ChooseToolThumb();
}

void ToolsPanel::ChooseToolThumb() {
    const bool thin = ListToolCount == ThinListTools;
    const QString list = thin ? QStringLiteral("ImageList_Tools_Sliderbar_32_Tools")
                              : QStringLiteral("ImageList_Tools_Sliderbar_100_Tools");
    const ImageView* holder = thin ? Image_Tools_Sliderbar_32_Tools : Image_Tools_Sliderbar_100_Tools;
    Img_Tools_Scrollbar->SetPicture(assets::ImageList::Named(list).Picture(0));
    Img_Tools_Scrollbar->resize(Img_Tools_Scrollbar->width(), holder->height());
    Img_Tools_Scrollbar->raise();
    lbl_Tools_Sliderbar_Back->raise();
}

void ToolsPanel::PositionToolList(int y) {
    const QRect track = lbl_Tools_Sliderbar_Back->geometry();
    const int thumbHeight = Img_Tools_Scrollbar->height();
    const int top = toollist::ThumbTop(y, thumbHeight, track.top(), track.height());
    Img_Tools_Scrollbar->move(Img_Tools_Scrollbar->x(), top);
    firstShown_ =
        toollist::FirstRow(top, thumbHeight, track.top(), track.height(), ListToolCount, ListVisibleRows);
    for (int row = 0; row < toollist::VisibleRows; ++row) {
        const int tool = firstShown_ + row + 1;
        lbl_Tool_No_Row[size_t(row)]->setText(QString::number(tool));
        lbl_Tool_Name_Row[size_t(row)]->setText(QString::fromUtf8(link_.ToolName(tool)));
    }
}

void ToolsPanel::ShowFetchProgress(int requestedTool, int toolCount) {
    ring_.ShowProgressRing(toollist::FetchPercent(requestedTool, toolCount));
}

void ToolsPanel::ShowFetchEnd() {
    PositionToolList(0);
}

void ToolsPanel::lbl_Tools_Sliderbar_BackMouseDown(int y) {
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
    if (clientPos.x() < WheelAreaLeft || clientPos.x() > WheelAreaRight || clientPos.y() < WheelAreaTop ||
        clientPos.y() > WheelAreaBottom)
        return false;
    if (verticalDelta == 0)
        return false;
    // The thumb's middle, moved by one step: its top moves by exactly the step before the clamps.
    const int trackTop = lbl_Tools_Sliderbar_Back->y();
    const int middle = (Img_Tools_Scrollbar->y() - trackTop) + Img_Tools_Scrollbar->height() / 2;
    PositionToolList(verticalDelta < 0 ? middle + WheelStep : middle - WheelStep);
    return true;
}

void ToolsPanel::Img_Generate_Text_FileClick() {
    const ToolsReportInput input =
        ToolsReportInputFrom(link_, settings_.Record().MachineName.Utf8(), QDateTime::currentDateTime());
    const FileSaveResult result = MakeToolsReport(
        settings_.Folder(), input, [](const QString& path) { OpenWithDesktop(QUrl::fromLocalFile(path)); });
    if (!result.Ok())
        ShowError(result.ErrorText);
}

bool ToolsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != lbl_Tools_Sliderbar_Back)
        return QObject::eventFilter(watched, event);
    // A press on the track makes it the mouse grabber until the release, so the moves and the
    // release reach it wherever the pointer is meanwhile. A quick second press arrives as a double
    // click and places the thumb like any press.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        lbl_Tools_Sliderbar_BackMouseDown(PointerY(*mouse));
        return true;
    }
    case QEvent::MouseMove:
        lbl_Tools_Sliderbar_BackMouseMove(PointerY(*static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        lbl_Tools_Sliderbar_BackMouseUp();
        return true;
    default:
        return false;
    }
}

} // namespace korva
