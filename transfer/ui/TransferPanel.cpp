#include "transfer/ui/TransferPanel.h"

#include "app/ui/ErrorHandler.h"
#include "app/ui/FileLine.h"
#include "app/ui/MessageWindow.h"
#include "app/ui/ProgressRing.h"
#include "app/ui/SentTimeLine.h"
#include "app/ui/StatusLineLabel.h"
#include "app/ui/WindowLook.h"
#include "transfer/FileIntakeControl.h"
#include "transfer/TransferDisplay.h"
#include "transfer/TransferRunner.h"

#include <QTimer>
#include <QWidget>

namespace korva {

namespace {
constexpr double WindowPointsPerInch = 96.0;
} // namespace

TransferPanel::TransferPanel(const Controls& controls, LinkShared& link, NC_File_To_Send_Structure& currentFile,
                             SettingsStore& settings)
    : QObject(controls.window), c_(controls) {
    setObjectName(QStringLiteral("TransferPanel"));
    runner_ = std::make_unique<TransferRunner>(link, shared_);
    display_ = std::make_unique<TransferDisplay>(link, shared_, *this);
    intake_ = std::make_unique<FileIntakeControl>(link, currentFile, settings, *display_, *runner_, *this);
    tmr_File_Sent_Time = &display_->tmr_File_Sent_Time;
    // The engine's texts reach the sent-time line on this thread, posted, never waited for.
    connect(runner_.get(), &TransferRunner::FileLineText, display_.get(), &TransferDisplay::ShowEngineText);
}

// The runner, released last, joins a running engine without delivering anything more: the window
// around this panel is going away. (The window's destruction step has stopped it already.)
TransferPanel::~TransferPanel() = default;

void TransferPanel::FormDropFiles(const QList<QUrl>& urls) {
    intake_->FormDropFiles(urls);
}

void TransferPanel::Img_Send_File_ConnectClick() {
    intake_->Img_Send_File_ConnectClick();
}

void TransferPanel::Edit_KORVA_FolderChange(const QString& text) {
    GuardedKeystroke([this, &text] { intake_->Edit_KORVA_FolderChange(text); });
}

void TransferPanel::Img_Settings_ICONClick() {
    intake_->Img_Settings_ICONClick();
}

void TransferPanel::frmMessageFormDropFiles(const QList<QUrl>& urls) {
    Guarded([this, &urls] { intake_->MessageFormDropFiles(urls); });
}

void TransferPanel::StopAndWait() {
    runner_->StopAndWait();
}

// ---- IntakeView

void TransferPanel::SetFileLineColour(std::uint32_t rgb) {
    c_.fileLine->SetColour(rgb);
}

void TransferPanel::SetFileLineHeight(int pixels) {
    c_.fileLine->SetHeight(pixels);
}

void TransferPanel::SetFileLineText(const QString& text) {
    c_.fileLine->SetText(text);
}

double TransferPanel::ScreenDpi() const {
    return WindowPointsPerInch;
}

void TransferPanel::SetStatusLook(const QString& text, int pixels, std::uint32_t rgb) {
    c_.lbl_Machine_Status->setText(text);
    look::SetTextColour(c_.lbl_Machine_Status, rgb);
    look::SetPixelFont(c_.lbl_Machine_Status, pixels);
}

void TransferPanel::StopBlinkAndShowStatus() {
    c_.tmr_Messgae_Blink->stop();
    c_.lbl_Machine_Status->show();
}

void TransferPanel::ShowMessage(const QString& text) {
    korva::ShowMessage(text);
}

// ---- TransferView

void TransferPanel::ShowProgressRing(int percent) {
    c_.ring->ShowProgressRing(percent);
}

void TransferPanel::SetSentTimeText(const QString& text) {
    c_.sentTimeLine->SetText(text);
}

void TransferPanel::SetSentTimeVisible(bool visible) {
    c_.sentTimeLine->SetVisible(visible);
}

} // namespace korva
