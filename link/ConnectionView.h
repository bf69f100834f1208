#pragma once

#include <QString>

namespace korva {

// The main window's two views, switched by the connection controller on the UI thread.
class ConnectionView {
public:
    virtual ~ConnectionView() = default;

    // The "Connecting..." view: hides lbl_Progress_Bar_Percentage, Img_Drop_NC_File,
    // lbl_NC_File_Sent_Time, Img_Send_File_Connect, Img_Button_Tools, lbl_Jobs, Img_Button_Parts_Reset,
    // lbl_KORVA_Info, Img_Get_Tools_Data, Img_Generate_Text_File, Edit_KORVA_Folder and
    // Img_Editbox_KORVA_Folder_Name; shows "Trying to connect to\nIP: " and the controller's address on
    // the file line; lays the window out without the tools panel; shows the full progress ring; sets
    // the machine name caption. (The status line's "Connecting..." is the status panel's.)
    virtual void ShowConnectingView(const QString& controllerAddress, const QString& machineNameCaption) = 0;

    // The connected view: shows those controls and lbl_NC_File_Name again, empties the file line and
    // lays the window out for the tools panel's saved state (ToolsPanelOpen).
    virtual void ShowConnectedView() = 0;
};

} // namespace korva
