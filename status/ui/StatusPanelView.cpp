#include "status/ui/StatusPanelView.h"

#include "app/ui/FileLine.h"
#include "app/ui/OptimalFillLabel.h"
#include "app/ui/ProgressRing.h"
#include "app/ui/SentTimeLine.h"
#include "app/ui/StatusLineLabel.h"
#include "app/ui/WindowLook.h"
#include "link/TimerSwitch.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace korva {

namespace {
constexpr double WindowPointsPerInch = 96.0;
} // namespace

StatusPanelView::StatusPanelView(const Controls& controls) : QObject(controls.window), c_(controls) {
    setObjectName(QStringLiteral("StatusPanelView"));
}

void StatusPanelView::ToggleStatusLine() {
    c_.lbl_Machine_Status->setVisible(c_.lbl_Machine_Status->isHidden());
}

void StatusPanelView::ShowProgressRing(std::int32_t n) {
    c_.ring->ShowProgressRing(n);
}

void StatusPanelView::SetJobsText(const QString& text) {
    c_.lbl_Jobs->setText(text);
}

void StatusPanelView::SetJobTimeText(const QString& text) {
    c_.sentTimeLine->SetText(text);
}

void StatusPanelView::SetIdentityText(const QString& text) {
    c_.lbl_KORVA_Info->setText(text);
}

void StatusPanelView::SetStatusText(const QString& text) {
    c_.lbl_Machine_Status->setText(text);
}

void StatusPanelView::SetStatusFontSize(int pixels) {
    look::SetPixelFont(c_.lbl_Machine_Status, pixels);
}

void StatusPanelView::SetStatusColour(std::uint32_t rgb) {
    look::SetTextColour(c_.lbl_Machine_Status, rgb);
}

void StatusPanelView::SetStatusVisible(bool visible) {
    c_.lbl_Machine_Status->setVisible(visible);
}

void StatusPanelView::SetBlinkEnabled(bool enabled) {
    EnableTimer(*c_.tmr_Messgae_Blink, enabled);
}

void StatusPanelView::SetFileDropsAccepted(bool accepted) {
    c_.window->setAcceptDrops(accepted);
}

void StatusPanelView::SetSendAndDropVisible(bool visible) {
    c_.Img_Send_File_Connect->setVisible(visible);
    c_.Img_Drop_NC_File->setVisible(visible);
}

void StatusPanelView::SetFileLineColour(std::uint32_t rgb) {
    c_.fileLine->SetColour(rgb);
}

void StatusPanelView::SetFileLineHeight(int pixels) {
    c_.fileLine->SetHeight(pixels);
}

void StatusPanelView::SetFileLineText(const QString& text) {
    c_.fileLine->SetText(text);
}

double StatusPanelView::ScreenDpi() const {
    return WindowPointsPerInch;
}

} // namespace korva
