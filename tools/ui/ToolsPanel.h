#pragma once

#include "app/controls/FeaturePanel.h"
#include "tools/ToolListArithmetic.h"

#include <QPoint>
#include <array>

class QLabel;

namespace korva {

class ConnectionController;
class ImageButton;
class ImageView;
class LinkShared;
class ProgressRing;
class SettingsStore;
struct NC_File_To_Send_Structure;

// The tools panel of the main window. It creates and owns the panel's toggle `Img_Button_Tools` (in
// the window's narrow part), the list on the right (shown when the window is wide): ten rows of tool
// number and tool name, the scroll track `lbl_Tools_Sliderbar_Back` lying over the thumb
// `Img_Tools_Scrollbar`, the two thumb-height holders outside the visible area, the Get Tools and
// Generate Text File buttons; and the QR icon `Img_QR_Code_ICON` with the logo the QR picture carries
// (`Img_MAKE_WITH_KORVA_LOGO`, outside the visible area). The holders and the logo are never shown;
// the list and its buttons are shown only while the window is wide (ShowWidePart), so that the closed
// panel's controls beyond the narrow window's edge are neither seen by assistive tools nor pressed.
// The rows show the link's tool table; the report is made from the link's identity and tool table and
// the machine name of the settings, into the settings' folder. It follows the connection controller's tool fetch and draws the fetch's
// progress on the ring, through the ring's owner.
//
// The list scrolls by dragging on the track (a press places the thumb's middle at the pointer, and
// the thumb follows the pointer until the button is released, wherever the pointer goes meanwhile),
// and by the mouse wheel over the list's area of the window (FormMouseWheel, which the window
// forwards). From the keyboard the track takes the focus in the wide window and scrolls the list by
// rows: the arrow keys one tool, Page Up and Page Down ten, Home and End to the first and the last
// page. A click on the toggle saves the panel's new state; the window then lays itself out for it
// (LayoutChanged). To assistive tools the track is the tool list, with an item for every tool
// (ToolListAccessible.h).
class ToolsPanel : public FeaturePanel {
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

    // currentFile: the chosen file, whose place the QR icon saves.
    ToolsPanel(QWidget* window, ConnectionController& controller, ProgressRing& ring,
               const NC_File_To_Send_Structure& currentFile, SettingsStore& settings);

    using Rows = std::array<QLabel*, toollist::VisibleRows>; // rows 1 to 10 at index 0 to 9
    ImageButton* Img_Button_Tools() const { return Img_Button_Tools_; }
    const Rows& lbl_Tool_No_Row() const { return lbl_Tool_No_Row_; }
    const Rows& lbl_Tool_Name_Row() const { return lbl_Tool_Name_Row_; }
    QLabel* lbl_Tools_Sliderbar_Back() const { return lbl_Tools_Sliderbar_Back_; }
    ImageView* Img_Tools_Scrollbar() const { return Img_Tools_Scrollbar_; }
    ImageView* Image_Tools_Sliderbar_32_Tools() const { return Image_Tools_Sliderbar_32_Tools_; }
    ImageView* Image_Tools_Sliderbar_100_Tools() const { return Image_Tools_Sliderbar_100_Tools_; }
    ImageButton* Img_Get_Tools_Data() const { return Img_Get_Tools_Data_; }
    ImageButton* Img_Generate_Text_File() const { return Img_Generate_Text_File_; }
    ImageButton* Img_QR_Code_ICON() const { return Img_QR_Code_ICON_; }
    ImageView* Img_MAKE_WITH_KORVA_LOGO() const { return Img_MAKE_WITH_KORVA_LOGO_; }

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

    // What assistive tools read for a tool of the list: "Tool 7: 6 mm end mill", "Tool 7: no name".
    QString ToolItemText(int tool) const;

    // Shows the tool at index `first` (0 for tool 1) in the first row, the thumb placed to match; kept
    // within the list.
    void ScrollToFirstRow(int first);

    // A key pressed while the list (its track) has the focus: the arrow keys, Page Up and Down,
    // Home and End scroll it. Returns false for any other key.
    bool ToolListKey(int key);

    // Shows the wide part (the rows, the thumb, the track and, in the connected view, the two
    // buttons) while the window is wide, and hides it while it is narrow: hidden, its controls take
    // neither the pointer, the keyboard focus nor an assistive tool's action.
    void ShowWidePart(bool shown);
    // The controls of the wide part that Tab visits: the list's track and its two buttons.
    QList<QWidget*> WidePartControls() const;
    // Every control of the wide part.
    QList<QWidget*> WidePart() const;

    // The toggle's picture of the open panel (the window's wide layout draws it).
    void ShowOpenPanelPicture();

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

    // Toggles ToolsPanelOpen and saves it (a failed save keeps the panel as it was and is shown
    // through the general error handler); then the toggle shows picture 1 (closed) or 3 (open) and
    // the window lays itself out.
    void Img_Button_ToolsClick();

    // Starts a tool fetch.
    void Img_Get_Tools_DataClick();

    // Writes the tools report and asks the desktop to open it; a report that cannot be written is
    // shown through the general error handler and is not opened.
    void Img_Generate_Text_FileClick();

    // Saves the QR picture of the chosen file's place beside the file.
    void Img_QR_Code_ICONClick();

Q_SIGNALS:
    // ToolsPanelOpen has changed: the window lays itself out for it.
    void LayoutChanged();
    // The tools report has been written to this path (before the desktop is asked to open it).
    void ToolsReportWritten(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The toggle's picture table for ToolsPanelOpen.
    void ShowToolsButtonPictures();
    // The connecting view hides the toggle and the two buttons, the connected view shows them again.
    void ShowConnectedControls(bool shown);
    // Shows and hides the controls as the view and the window's width say.
    void ApplyVisibility();

    ConnectionController& controller_;
    ProgressRing& ring_;
    const LinkShared& link_;
    const NC_File_To_Send_Structure& currentFile_;
    SettingsStore& settings_;
    ImageButton* Img_Button_Tools_;
    Rows lbl_Tool_No_Row_;
    Rows lbl_Tool_Name_Row_;
    QLabel* lbl_Tools_Sliderbar_Back_;
    ImageView* Img_Tools_Scrollbar_;
    ImageView* Image_Tools_Sliderbar_32_Tools_;
    ImageView* Image_Tools_Sliderbar_100_Tools_;
    ImageButton* Img_Get_Tools_Data_;
    ImageButton* Img_Generate_Text_File_;
    ImageButton* Img_QR_Code_ICON_;
    ImageView* Img_MAKE_WITH_KORVA_LOGO_;
    int firstShown_ = 0;
    bool connectedControlsShown_ = true;
    bool widePartShown_ = false;
};

} // namespace korva
