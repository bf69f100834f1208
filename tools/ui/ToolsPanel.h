#pragma once

#include "link/ToolListDuty.h"
#include "tools/ToolListArithmetic.h"

#include <QByteArray>
#include <QObject>
#include <array>
#include <functional>

class QLabel;
class QWidget;

namespace korva {

class ImageButton;
class ImageView;
class ProgressRing;

// The name of tool n (1 to 118) as the tool table holds it now.
using ToolNameReader = std::function<QByteArray(int toolNumber)>;

// The tools panel on the right of the main window (shown when the window is wide): ten rows of tool
// number and tool name, the scroll track `lbl_Tools_Sliderbar_Back` lying over the thumb
// `Img_Tools_Scrollbar`, the two thumb-height holders outside the visible area, and the Get Tools
// and Generate Text File buttons. The rows show the tool table's names, read through the reader it is
// given. As the tool list it draws the fetch progress on the ring, through the ring's owner.
class ToolsPanel : public QObject, public ToolListDuty {
    Q_OBJECT

public:
    static constexpr int TrackLeft = 512;
    static constexpr int TrackTop = 32;
    static constexpr int TrackWidth = 16;
    static constexpr int TrackHeight = 314;
    static constexpr int ThumbLeft = 516;
    static constexpr int ThumbWidth = 8;
    static constexpr int ThumbTopAtCreation = 34;
    static constexpr int ThumbHeightAtCreation = 100;

    ToolsPanel(QWidget* window, ProgressRing& ring, ToolNameReader toolName);

    std::array<QLabel*, toollist::VisibleRows> lbl_Tool_No_Row;   // rows 1 to 10 at index 0 to 9
    std::array<QLabel*, toollist::VisibleRows> lbl_Tool_Name_Row; // rows 1 to 10 at index 0 to 9
    QLabel* lbl_Tools_Sliderbar_Back;
    ImageView* Img_Tools_Scrollbar;
    ImageView* Image_Tools_Sliderbar_32_Tools;
    ImageView* Image_Tools_Sliderbar_100_Tools;
    ImageButton* Img_Get_Tools_Data;
    ImageButton* Img_Generate_Text_File;

    // The number of tools the list scrolls over (100 at creation; the controller's count once it
    // has identified itself) and the number of rows shown (10).
    int ListToolCount = 100;
    int ListVisibleRows = toollist::VisibleRows;

    // Takes the controller's tool count (32, 100 or 118) for the list and chooses the thumb; a count
    // that cannot fill the ten rows or exceeds the table is not taken.
    void SetToolCount(int toolCount) override;

    // The fetch percentage of the tool last asked for on the ring.
    void ShowFetchProgress(int requestedTool, int toolCount) override;

    // The thumb at the top and tools 1 to 10 in the rows.
    void ShowFetchEnd() override;

    // The thumb picture and height for ListToolCount (the 100-point thumb for 32 tools, the 30-point
    // one otherwise); then the thumb and, above it, the track come to the front. The thumb's top and
    // the rows stay as they are.
    void ChooseToolThumb();

    // Places the thumb's middle at y (relative to the track's top, clamped to the track) and fills
    // the ten rows from the tool at the thumb's position.
    void PositionToolList(int y);

    // The tool number shown in the first row.
    int FirstShownTool() const { return firstShown_ + 1; }

private:
    ProgressRing& ring_;
    ToolNameReader toolName_;
    int firstShown_ = 0;
};

} // namespace korva
