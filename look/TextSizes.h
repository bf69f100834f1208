#pragma once

// Text sizes of the windows' controls.
namespace korva::textsize {

// Pixel sizes (window points at 96 per inch), set once when a control is made.
inline constexpr int MachineName = 30;     // lbl_Machine_Name
inline constexpr int RingPercentage = 29;  // lbl_Progress_Bar_Percentage
inline constexpr int Jobs = 17;            // lbl_Jobs
inline constexpr int StatusLineStart = 16; // lbl_Machine_Status before its first look
inline constexpr int FileLineStart = 15;   // lbl_NC_File_Name, fitted to its box from there
inline constexpr int IdentityStart = 14;   // lbl_KORVA_Info, fitted to its box from there
inline constexpr int Message = 15;         // the message window's text
inline constexpr int Small = 11;           // titles, versions, edit boxes, sent-time line, tool rows
inline constexpr int Hint = 9;             // the machine-name hint of the connect window

// Point sizes of the status line's looks (see look/Texts.h). The status line keeps the toolkit's
// points, unlike the pixel sizes above.
inline constexpr int ConnectingPoints = 12;
inline constexpr int GettingToolsPoints = 12;
inline constexpr int MachiningPoints = 18;
inline constexpr int StoppedPoints = 12;
inline constexpr int SendingFilePoints = 12;
inline constexpr int AlarmPoints = 11;
inline constexpr int ChangeToolPoints = 16;

} // namespace korva::textsize
