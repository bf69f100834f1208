#pragma once

#include "transfer/FileLineView.h"

#include <QString>
#include <cstdint>

namespace korva {

// What the file intake shows besides the file line: the status line when a transfer starts, and the
// message window. The transfer panel implements it (asking the status panel for the status line);
// tests implement it with a recorder. Every call comes on the UI thread. Colours are 0xRRGGBB
// (look/Colours.h).
class IntakeView : public FileLineView {
public:
    // lbl_Machine_Status: its text, its size in pixels and its colour.
    virtual void SetStatusLook(const QString& text, int pixels, std::uint32_t rgb) = 0;

    // Stops tmr_Messgae_Blink and shows lbl_Machine_Status (a blink may have hidden it).
    virtual void StopBlinkAndShowStatus() = 0;

    // Shows the message window with this text.
    virtual void ShowMessage(const QString& text) = 0;
};

} // namespace korva
