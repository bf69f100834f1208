/*
 * Owns one status label and lets a timed notice borrow it. SetText and SetVisible always record
 * into text_ and visible_, but touch the label only while no notice shows. ShowNotice saves the
 * label's current state when no notice is shown yet, restyles and shows the notice, and starts a
 * single-shot timer. EndNotice, run by the timer or called directly, restores font, colour, text
 * and visibility from the saved fields.
 */
#include "app/controls/SentTimeLine.h"

#include "app/controls/OptimalFillLabel.h"
#include "app/controls/WindowLook.h"
#include "look/Colours.h"
#include "look/TextSizes.h"

#include <QLabel>
#include <QTimer>
#include <algorithm>

namespace korva {

SentTimeLine::SentTimeLine(QWidget* window) : QObject(window) {
    setObjectName(QStringLiteral("SentTimeLine"));
    lbl_NC_File_Sent_Time = look::MakeLabel(window, "lbl_NC_File_Sent_Time", colour::Text, textsize::Small,
                                            Qt::AlignCenter, QRect(17, 268, 234, 16));
    noticeTimer_ = new QTimer(this);
    // Single-shot: a notice ends once, and starting the timer again during a notice counts the
    // full time from then.
    noticeTimer_->setSingleShot(true);
    noticeTimer_->setInterval(NoticeMs);
    connect(noticeTimer_, &QTimer::timeout, this, &SentTimeLine::EndNotice);
}

void SentTimeLine::SetText(const QString& text) {
    text_ = text;
    if (!NoticeShown())
        lbl_NC_File_Sent_Time->setText(text);
}

void SentTimeLine::SetVisible(bool visible) {
    visible_ = visible;
    if (!NoticeShown())
        lbl_NC_File_Sent_Time->setVisible(visible);
}

void SentTimeLine::ShowNotice(const QString& text, std::uint32_t rgb) {
    // Only the first of overlapping notices saves the state; a later one would otherwise save the
    // earlier notice's text.
    if (!NoticeShown()) {
        // What the line shows now is what it shows again afterwards, however it was set.
        text_ = lbl_NC_File_Sent_Time->text();
        // isHidden reads the label's own hidden state, which holds even before the window is
        // shown.
        visible_ = !lbl_NC_File_Sent_Time->isHidden();
    }
    noticeShown_ = true;
    // Smaller where the notice is wider than the line (never cut at the line's ends).
    const int pixels = std::max<int>(
        NoticeMinPixelSize,
        OptimalFillPixelSize(lbl_NC_File_Sent_Time->font(), text, lbl_NC_File_Sent_Time->size(), textsize::Small));
    look::SetPixelFont(lbl_NC_File_Sent_Time, pixels);
    look::SetTextColour(lbl_NC_File_Sent_Time, rgb);
    lbl_NC_File_Sent_Time->setText(text);
    lbl_NC_File_Sent_Time->show();
    noticeTimer_->start();
}

void SentTimeLine::EndNotice() {
    // A timer firing after EndNotice was called directly changes nothing.
    if (!noticeShown_)
        return;
    noticeShown_ = false;
    // Stops the timer when EndNotice is called before it fires.
    noticeTimer_->stop();
    look::SetPixelFont(lbl_NC_File_Sent_Time, textsize::Small);
    look::SetTextColour(lbl_NC_File_Sent_Time, colour::Text);
    lbl_NC_File_Sent_Time->setText(text_);
    lbl_NC_File_Sent_Time->setVisible(visible_);
}

bool SentTimeLine::NoticeShown() const {
    return noticeShown_;
}

} // namespace korva
