#pragma once

#include "transfer/FileLineView.h"

#include <QString>
#include <cstdint>

namespace korva {

// What the status panel draws into. The panel's window side (status/ui) implements it with its
// controls, and hands on what belongs to other features; tests implement it with a recorder. Every
// call but ShowFileLine sets exactly one property; all are made on the UI thread. Colours are 0xRRGGBB
// (look/Colours.h).
class StatusView : public FileLineView {
public:
    // The progress ring: picture n (0 to 100; other values keep the picture) and the text n + "%".
    virtual void ShowProgressRing(std::int32_t n) = 0;

    // lbl_Jobs caption ("Jobs: 12").
    virtual void SetJobsText(const QString& text) = 0;
    // lbl_NC_File_Sent_Time caption ("Job Time: 1:5:9").
    virtual void SetJobTimeText(const QString& text) = 0;
    // lbl_KORVA_Info caption: the three identity lines separated by "\n".
    virtual void SetIdentityText(const QString& text) = 0;

    // lbl_Machine_Status.
    virtual void SetStatusText(const QString& text) = 0;
    // The text size in pixels (window points at 96 per inch).
    virtual void SetStatusFontSize(int pixels) = 0;
    virtual void SetStatusColour(std::uint32_t rgb) = 0;
    virtual void SetStatusVisible(bool visible) = 0;

    // tmr_Messgae_Blink. While enabled, every 500 ms the view toggles the visibility of
    // lbl_Machine_Status (tmr_Messgae_BlinkTimer); disabling only stops the timer.
    virtual void SetBlinkEnabled(bool enabled) = 0;

    // Whether the main window accepts file drops.
    virtual void SetFileDropsAccepted(bool accepted) = 0;
    // Img_Send_File_Connect and Img_Drop_NC_File together.
    virtual void SetSendAndDropVisible(bool visible) = 0;
};

} // namespace korva
