#include "status/ui/StatusPanelView.h"

#include "app/controls/ImageButton.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/controls/ProgressRing.h"
#include "app/controls/StatusLineLabel.h"
#include "app/controls/WindowLook.h"
#include "link/ConnectionController.h"
#include "link/TimerSwitch.h"
#include "look/Colours.h"
#include "look/TextSizes.h"
#include "look/Texts.h"

#include <QLabel>
#include <QTimer>

namespace korva {

namespace {
constexpr int BlinkMs = 500;
// Pixels between the status line's text and the drop picture below it.
constexpr int StatusLineClearance = 2;
} // namespace

StatusPanelView::StatusPanelView(QWidget* window, ConnectionController& controller)
    : FeaturePanel(window), controller_(controller), panel_(*this) {
    setObjectName(QStringLiteral("StatusPanel"));

    // A long machine name gets smaller text, down to a legible size; one still too long there is
    // shortened in its middle, whole in its tooltip.
    lbl_Machine_Name_ =
        MakeFillLabel(this, "lbl_Machine_Name", colour::White, textsize::MachineName, QRect(26, 25, 205, 34));
    lbl_Machine_Name_->SetMaxPixelSize(textsize::MachineName);
    lbl_Machine_Name_->SetMinPixelSize(textsize::LegibleName);
    lbl_Machine_Name_->SetFitWidthOnly(true);

    ring_ = new ProgressRing(this);

    // The status line keeps the text size of each look; a text too wide for the box breaks at its
    // spaces, or is shortened where that would make it too tall. Its box reaches over the drop
    // picture, which the text keeps clear of.
    lbl_Machine_Status_ = new StatusLineLabel(this);
    lbl_Machine_Status_->setObjectName(QStringLiteral("lbl_Machine_Status"));
    look::StyleLabel(lbl_Machine_Status_, colour::Text, textsize::StatusLineStart);
    lbl_Machine_Status_->setGeometry(70, 159, 128, 41);

    lbl_Jobs_ = look::MakeLabel(this, "lbl_Jobs", colour::Text, textsize::Jobs, Qt::AlignLeft | Qt::AlignVCenter,
                                QRect(41, 362, 105, 20));
    lbl_Jobs_->setText(QStringLiteral("Jobs:"));
    Img_Button_Parts_Reset_ =
        MakeImageButton(this, "Img_Button_Parts_Reset", QStringLiteral("Reset"), "ImageList_Reset_Button",
                        ButtonPictures::Ordinary(), QRect(155, 364, 73, 18));
    Img_Button_Parts_Reset_->SetIgnoresDoubleClick(true);

    // Its box reaches 6 points past the window's bottom: the text is fitted to the part inside.
    lbl_KORVA_Info_ =
        MakeFillLabel(this, "lbl_KORVA_Info", colour::Text, textsize::IdentityStart, QRect(30, 392, 209, 49));
    lbl_KORVA_Info_->SetFitInsideWindow(true);
    look::SetPixelFont(lbl_KORVA_Info_, textsize::IdentityStart);

    // Under the connecting view's lines ("Connecting..." in the ring, the address below it), in the
    // free space above the folder box; hidden until connecting has gone unanswered for a while.
    lbl_No_Answer_Hint_ = look::MakeLabel(this, "lbl_No_Answer_Hint", colour::Text, textsize::Small + 1,
                                          Qt::AlignHCenter | Qt::AlignTop, QRect(17, 292, 234, 34));
    lbl_No_Answer_Hint_->setWordWrap(true);
    lbl_No_Answer_Hint_->setText(QString::fromLatin1(look::NoAnswerYet));
    lbl_No_Answer_Hint_->hide();

    tmr_Messgae_Blink_ = new QTimer(this);
    tmr_Messgae_Blink_->setObjectName(QStringLiteral("tmr_Messgae_Blink"));
    tmr_Messgae_Blink_->setInterval(BlinkMs);

    connect(Img_Button_Parts_Reset_, &ImageButton::Clicked, this, &StatusPanelView::Img_Button_Parts_ResetClick);
    connect(tmr_Messgae_Blink_, &QTimer::timeout, this, &StatusPanelView::tmr_Messgae_BlinkTimer);

    using C = ConnectionController;
    connect(&controller, &C::Connecting, this,
            [this](const QString&, const QString& caption) { ShowConnecting(caption); });
    connect(&controller, &C::Identified, this, &StatusPanelView::ShowConnected);
    connect(&controller, &C::NoAnswerYet, lbl_No_Answer_Hint_, &QWidget::setVisible);
    connect(&controller, &C::StatusPolled, this, [this](const DecodedStatus& status) { panel_.RefreshStatus(status); });
    connect(&controller, &C::ToolFetchStarted, this, [this] { panel_.ShowToolFetchStart(); });
    connect(&controller, &C::ToolFetchEnded, this, [this] { panel_.RedrawStateAndRing(); });
}

QLabel* StatusPanelView::lbl_Progress_Bar_Percentage() const {
    return ring_->lbl_Progress_Bar_Percentage;
}

QList<QWidget*> StatusPanelView::ConnectedControls() const {
    return {ring_->lbl_Progress_Bar_Percentage, lbl_Jobs_, Img_Button_Parts_Reset_, lbl_KORVA_Info_};
}

void StatusPanelView::ShowConnecting(const QString& machineNameCaption) {
    for (QWidget* control : ConnectedControls())
        control->hide();
    ring_->ShowProgressRing(ProgressRing::FullPicture);
    lbl_Machine_Name_->setText(machineNameCaption);
    panel_.ShowConnecting();
    panel_.RedrawAfterConnecting();
}

void StatusPanelView::ShowConnected(const DecodedStatus& identity) {
    panel_.ShowIdentity(identity);
    for (QWidget* control : ConnectedControls())
        control->show();
}

void StatusPanelView::KeepStatusLineClearOf(QWidget* below) {
    lbl_Machine_Status_->KeepClearOf(below, StatusLineClearance);
}

void StatusPanelView::ShowStatusLook(const QString& text, int pixels, std::uint32_t rgb) {
    lbl_Machine_Status_->setText(text);
    look::SetTextColour(lbl_Machine_Status_, rgb);
    look::SetPixelFont(lbl_Machine_Status_, pixels);
}

void StatusPanelView::StopBlinkAndShowStatus() {
    tmr_Messgae_Blink_->stop();
    lbl_Machine_Status_->show();
}

void StatusPanelView::RedrawStateAndRing() {
    panel_.RedrawStateAndRing();
}

void StatusPanelView::Img_Button_Parts_ResetClick() {
    controller_.ResetJobCount();
}

void StatusPanelView::tmr_Messgae_BlinkTimer() {
    lbl_Machine_Status_->setVisible(lbl_Machine_Status_->isHidden());
}

// ---- StatusView

void StatusPanelView::ShowProgressRing(std::int32_t n) {
    ring_->ShowProgressRing(n);
}

void StatusPanelView::SetJobsText(const QString& text) {
    lbl_Jobs_->setText(text);
}

void StatusPanelView::SetIdentityText(const QString& text) {
    lbl_KORVA_Info_->setText(text);
}

void StatusPanelView::SetStatusText(const QString& text) {
    lbl_Machine_Status_->setText(text);
}

void StatusPanelView::SetStatusFontSize(int pixels) {
    look::SetPixelFont(lbl_Machine_Status_, pixels);
}

void StatusPanelView::SetStatusColour(std::uint32_t rgb) {
    look::SetTextColour(lbl_Machine_Status_, rgb);
}

void StatusPanelView::SetStatusVisible(bool visible) {
    lbl_Machine_Status_->setVisible(visible);
}

void StatusPanelView::SetBlinkEnabled(bool enabled) {
    EnableTimer(*tmr_Messgae_Blink_, enabled);
}

} // namespace korva
