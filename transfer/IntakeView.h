#pragma once

#include <QString>
#include <cstdint>

namespace korva {

// What the file intake draws on the main window and the message window. The window side (transfer/ui)
// implements it with the window's controls; tests implement it with a recorder. Every call comes on
// the UI thread. Colours are 0xRRGGBB (look/Colours.h).
class IntakeView {
public:
    virtual ~IntakeView() = default;

    // lbl_NC_File_Name. The height is in pixels, already scaled to the screen (FileLineHeightPixels).
    virtual void SetFileLineColour(std::uint32_t rgb) = 0;
    virtual void SetFileLineHeight(int pixels) = 0;
    virtual void SetFileLineText(const QString& text) = 0;

    // Pixels per inch of the screen the main window is on (96 on a standard screen).
    virtual double ScreenDpi() const = 0;

    // lbl_Machine_Status: its text, its size in pixels and its colour.
    virtual void SetStatusLook(const QString& text, int pixels, std::uint32_t rgb) = 0;

    // Stops tmr_Messgae_Blink and shows lbl_Machine_Status (a blink may have hidden it).
    virtual void StopBlinkAndShowStatus() = 0;

    // Shows the message window with this text.
    virtual void ShowMessage(const QString& text) = 0;
};

} // namespace korva
