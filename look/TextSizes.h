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
// The smallest size a file or machine name is drawn at: a name too long for its box at this size is
// shortened in the middle instead of shrunk further.
inline constexpr int LegibleName = 11;

// A size given in points as a size in pixels (window points at 96 per inch): points x 96 / 72,
// halves to even. Every text is sized in pixels, so it looks the same whatever logical density the
// platform counts (72 on macOS, 96 on Linux and Windows).
constexpr int PixelsForPoints(int points) {
    const int scaled = points * 96;
    const int whole = scaled / 72;
    const int twiceRest = 2 * (scaled % 72);
    return whole + ((twiceRest > 72 || (twiceRest == 72 && whole % 2 != 0)) ? 1 : 0);
}
static_assert(PixelsForPoints(18) == 24 && PixelsForPoints(11) == 15 && PixelsForPoints(16) == 21);

// The status line's looks (see look/Texts.h), designed in points.
inline constexpr int ConnectingPixels = PixelsForPoints(12);   // 16
inline constexpr int GettingToolsPixels = PixelsForPoints(12); // 16
inline constexpr int MachiningPixels = PixelsForPoints(18);    // 24
inline constexpr int StoppedPixels = PixelsForPoints(12);      // 16
inline constexpr int SendingFilePixels = PixelsForPoints(12);  // 16
inline constexpr int AlarmPixels = PixelsForPoints(11);        // 15
inline constexpr int ChangeToolPixels = PixelsForPoints(16);   // 21

} // namespace korva::textsize
