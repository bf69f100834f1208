#pragma once

#include "app/controls/FeaturePanel.h"
#include "status/StatusPanel.h"
#include "status/StatusView.h"

#include <QObject>

class QLabel;
class QTimer;

namespace korva {

class ConnectionController;
class ImageButton;
class OptimalFillLabel;
class ProgressRing;
class StatusLineLabel;
struct DecodedStatus;

// The machine status panel of the main window: the machine name `lbl_Machine_Name`, the progress
// ring (`Img_ProgressBar` with `lbl_Progress_Bar_Percentage`), the status line `lbl_Machine_Status`
// with its blink timer `tmr_Messgae_Blink`, the job counter `lbl_Jobs` with its reset button
// `Img_Button_Parts_Reset`, and the identity block `lbl_KORVA_Info`. It creates and owns them, follows
// the connection controller's events and draws what the status panel's logic (StatusPanel) decides.
// While connecting goes unanswered it adds `lbl_No_Answer_Hint` below the connecting lines ("No answer
// yet: check the address and that the machine is on"), until the first reply.
//
// The ring and the status line are shown by other features too: they ask this panel (Ring(),
// ShowStatusLook(), StopBlinkAndShowStatus()). Everything runs on the UI thread.
class StatusPanelView : public FeaturePanel, public StatusView {
    Q_OBJECT

public:
    StatusPanelView(QWidget* window, ConnectionController& controller);

    OptimalFillLabel* lbl_Machine_Name() const { return lbl_Machine_Name_; }
    ProgressRing& Ring() const { return *ring_; }
    QLabel* lbl_Progress_Bar_Percentage() const;
    StatusLineLabel* lbl_Machine_Status() const { return lbl_Machine_Status_; }
    QTimer* tmr_Messgae_Blink() const { return tmr_Messgae_Blink_; }
    QLabel* lbl_Jobs() const { return lbl_Jobs_; }
    ImageButton* Img_Button_Parts_Reset() const { return Img_Button_Parts_Reset_; }
    OptimalFillLabel* lbl_KORVA_Info() const { return lbl_KORVA_Info_; }
    // The connecting view's hint when the controller has not answered for a while.
    QLabel* lbl_No_Answer_Hint() const { return lbl_No_Answer_Hint_; }
    // The logic: what the panel last drew.
    const ShownStatus& Shown() const { return panel_.Shown(); }

    // The status line keeps its text clear of this control below its box (the drop picture).
    void KeepStatusLineClearOf(QWidget* below);
    // The status line in a look another feature sets ("Sending File...").
    void ShowStatusLook(const QString& text, int pixels, std::uint32_t rgb);
    // Stops the blink and shows the status line (a blink may have hidden it).
    void StopBlinkAndShowStatus();
    // After a file transfer used the status line and the ring: both are drawn again at the next
    // refresh.
    void RedrawStateAndRing();

    // Handlers.
    void Img_Button_Parts_ResetClick();
    void tmr_Messgae_BlinkTimer();

    // ---- StatusView
    void ShowProgressRing(std::int32_t n) override;
    void SetJobsText(const QString& text) override;
    // The identity block fits its text to the part of its box inside the window (its box reaches past
    // the window's bottom edge).
    void SetIdentityText(const QString& text) override;
    void SetStatusText(const QString& text) override;
    void SetStatusFontSize(int pixels) override;
    void SetStatusColour(std::uint32_t rgb) override;
    void SetStatusVisible(bool visible) override;
    void SetBlinkEnabled(bool enabled) override;

private:
    void ShowConnecting(const QString& machineNameCaption);
    void ShowConnected(const DecodedStatus& identity);
    // The controls the connecting view hides and the connected view shows again.
    QList<QWidget*> ConnectedControls() const;

    ConnectionController& controller_;
    OptimalFillLabel* lbl_Machine_Name_;
    ProgressRing* ring_;
    StatusLineLabel* lbl_Machine_Status_;
    QTimer* tmr_Messgae_Blink_;
    QLabel* lbl_Jobs_;
    ImageButton* Img_Button_Parts_Reset_;
    OptimalFillLabel* lbl_KORVA_Info_;
    QLabel* lbl_No_Answer_Hint_;
    StatusPanel panel_;
};

} // namespace korva
