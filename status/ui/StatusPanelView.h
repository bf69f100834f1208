#pragma once

#include "status/StatusView.h"

#include <QObject>

class QLabel;
class QTimer;
class QWidget;

namespace korva {

class FileLine;
class OptimalFillLabel;
class ProgressRing;
class SentTimeLine;
class StatusLineLabel;

// The status panel's window side: draws what the status panel decides into the main window. It owns
// the status line `lbl_Machine_Status` and its blink timer `tmr_Messgae_Blink`, the job counter
// `lbl_Jobs`, the identity block `lbl_KORVA_Info`, the send and drop pictures and the window's
// file-drop switch; the ring, the file line and the sent-time line it writes through their owners.
// The controls are made by the window (their stacking follows the window's order); every call comes on
// the UI thread.
class StatusPanelView : public QObject, public StatusView {
    Q_OBJECT

public:
    struct Controls {
        QWidget* window; // takes or refuses dropped files
        StatusLineLabel* lbl_Machine_Status;
        QTimer* tmr_Messgae_Blink;
        QLabel* lbl_Jobs;
        OptimalFillLabel* lbl_KORVA_Info;
        QWidget* Img_Send_File_Connect;
        QWidget* Img_Drop_NC_File;
        ProgressRing* ring;
        FileLine* fileLine;
        SentTimeLine* sentTimeLine;
    };

    explicit StatusPanelView(const Controls& controls);

    // One tick of tmr_Messgae_Blink: the status line goes off when it is on and on when it is off.
    void ToggleStatusLine();

    void ShowProgressRing(std::int32_t n) override;
    void SetJobsText(const QString& text) override;
    void SetJobTimeText(const QString& text) override;
    // The identity block fits its text to the part of its box inside the window (its box reaches past
    // the window's bottom edge), on every fit: the window sets it up so.
    void SetIdentityText(const QString& text) override;
    void SetStatusText(const QString& text) override;
    void SetStatusFontSize(int pixels) override;
    void SetStatusColour(std::uint32_t rgb) override;
    void SetStatusVisible(bool visible) override;
    void SetBlinkEnabled(bool enabled) override;
    void SetFileDropsAccepted(bool accepted) override;
    void SetSendAndDropVisible(bool visible) override;
    void SetFileLineColour(std::uint32_t rgb) override;
    void SetFileLineHeight(int pixels) override;
    void SetFileLineText(const QString& text) override;
    // Window points are independent of the display's density here: the toolkit scales them to the
    // screen, so a point counts as a pixel at 96 per inch.
    double ScreenDpi() const override;

private:
    Controls c_;
};

} // namespace korva
