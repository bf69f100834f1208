#pragma once

#include "tools/ToolListArithmetic.h"

#include <QObject>
#include <QPoint>
#include <array>

class QLabel;
class QWidget;

namespace korva {

class ImageButton;
class ImageView;
class LinkShared;
class ProgressRing;
class SettingsStore;

// The tools panel on the right of the main window (shown when the window is wide): ten rows of tool
// number and tool name, the scroll track `lbl_Tools_Sliderbar_Back` lying over the thumb
// `Img_Tools_Scrollbar`, the two thumb-height holders outside the visible area, and the Get Tools
// and Generate Text File buttons. The rows show the link's tool table; the report is made from the
// link's identity and tool table and the machine name of the settings, into the settings' folder.
// As the tool list it draws the fetch progress on the ring, through the ring's owner.
//
// The list scrolls by dragging on the track (a press places the thumb's middle at the pointer, and
// the thumb follows the pointer until the button is released, wherever the pointer goes meanwhile),
// and by the mouse wheel over the list's area of the window (FormMouseWheel, which the window
// forwards).
class ToolsPanel : public QObject {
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

    // The list's area of the window for the wheel (client coordinates, bounds included).
    static constexpr int WheelAreaLeft = 280;
    static constexpr int WheelAreaRight = 528;
    static constexpr int WheelAreaTop = 35;
    static constexpr int WheelAreaBottom = 350;
    // How far one wheel event moves the thumb, in window points.
    static constexpr int WheelStep = 5;

    ToolsPanel(QWidget* window, ProgressRing& ring, const LinkShared& link, const SettingsStore& settings);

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
    // Set while the left button, pressed on the track, is held: the thumb follows the pointer.
    bool ThumbDragging = false;

    // Takes the controller's tool count (32, 100 or 118) for the list and chooses the thumb; a count
    // that cannot fill the ten rows or exceeds the table is not taken.
    void SetToolCount(int toolCount);

    // The fetch percentage of the tool last asked for on the ring.
    void ShowFetchProgress(int requestedTool, int toolCount);

    // The thumb at the top and tools 1 to 10 in the rows.
    void ShowFetchEnd();

    // The thumb picture and height for ListToolCount (the 100-point thumb for 32 tools, the 30-point
    // one otherwise); then the thumb and, above it, the track come to the front. The thumb's top and
    // the rows stay as they are.
    void ChooseToolThumb();

    // Places the thumb's middle at y (relative to the track's top, clamped to the track) and fills
    // the ten rows from the tool at the thumb's position.
    void PositionToolList(int y);

    // The tool number shown in the first row.
    int FirstShownTool() const { return firstShown_ + 1; }

    // Handlers. y is the pointer's position relative to the track's top; the track gets the moves
    // and the release of a press on it also when the pointer is outside it.
    void lbl_Tools_Sliderbar_BackMouseDown(int y);
    void lbl_Tools_Sliderbar_BackMouseMove(int y);
    void lbl_Tools_Sliderbar_BackMouseUp();

    // A wheel event over the window at `clientPos` with the wheel's vertical delta (positive: rolled
    // away from the user, towards the first tools). Over the list's area the thumb moves 5 points,
    // up for a positive delta and down for a negative one, whatever the delta's size; returns false
    // (unhandled) outside the area and for a delta of 0 (a sideways scroll, or the start or end of a
    // trackpad gesture), which move nothing.
    bool FormMouseWheel(QPoint clientPos, int verticalDelta);

    // Writes the tools report and asks the desktop to open it; a report that cannot be written is
    // shown through the general error handler and is not opened.
    void Img_Generate_Text_FileClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ProgressRing& ring_;
    const LinkShared& link_;
    const SettingsStore& settings_;
    int firstShown_ = 0;
};

} // namespace korva
