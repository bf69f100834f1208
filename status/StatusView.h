#pragma once

#include <QString>
#include <cstdint>

namespace korva {

// What the status panel draws into. The panel's window side (status/ui) implements it with its
// controls; tests implement it with a recorder. Every call sets exactly one property; all are made on
// the UI thread. Colours are 0xRRGGBB (look/Colours.h).
class StatusView {
public:
    virtual ~StatusView() = default;

    // The progress ring: picture n (0 to 100; other values keep the picture) and the text n + "%".
    virtual void ShowProgressRing(std::int32_t n) = 0;

    // lbl_Jobs caption ("Jobs: 12").
    virtual void SetJobsText(const QString& text) = 0;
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
};

} // namespace korva
