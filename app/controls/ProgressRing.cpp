/*
 * Builds a window's progress ring, a ProgressRingView picture with a fill label over it, and keeps
 * the two in step. ShowProgressRing swaps the picture only for 0 to 100, but always writes the
 * number into the label and into the view's accessible value, so both can show numbers that have
 * no picture.
 */
#include "app/controls/ProgressRing.h"

#include "app/controls/OptimalFillLabel.h"

#include "app/controls/ImageView.h"
#include "app/controls/WindowLook.h"
#include "assets/Pictures.h"
#include "look/Colours.h"
#include "look/TextSizes.h"

#include <QAccessible>
#include <QLabel>

namespace korva {

void ProgressRingView::SetPercentage(int percentage) {
    // Assistive tools are told only of a real change.
    if (percentage_ == percentage)
        return;
    percentage_ = percentage;
    QAccessibleValueChangeEvent event(this, percentage);
    QAccessible::updateAccessibility(&event);
}

ProgressRing::ProgressRing(QWidget* window) : QObject(window) {
    setObjectName(QStringLiteral("ProgressRing"));

    Img_ProgressBar = new ProgressRingView(window);
    Img_ProgressBar->setObjectName(QStringLiteral("Img_ProgressBar"));
    Img_ProgressBar->setAccessibleName(QStringLiteral("Progress"));
    Img_ProgressBar->SetPicture(assets::ProgressRing(FullPicture));
    Img_ProgressBar->setGeometry(63, 100, 142, 142);

    // At most the look's size; smaller where the system's sans draws "100%" wider than the box.
    lbl_Progress_Bar_Percentage = new OptimalFillLabel(window);
    lbl_Progress_Bar_Percentage->setObjectName(QStringLiteral("lbl_Progress_Bar_Percentage"));
    look::StyleLabel(lbl_Progress_Bar_Percentage, colour::Accent, textsize::RingPercentage);
    lbl_Progress_Bar_Percentage->setAlignment(Qt::AlignCenter);
    lbl_Progress_Bar_Percentage->setTextFormat(Qt::PlainText);
    lbl_Progress_Bar_Percentage->SetMaxPixelSize(textsize::RingPercentage);
    // With a largest size and width-only fitting, the 40-pixel height never limits the text; any
    // text narrower than 75 pixels keeps RingPercentage.
    lbl_Progress_Bar_Percentage->SetFitWidthOnly(true);
    lbl_Progress_Bar_Percentage->setGeometry(96, 120, 75, 40);
    // "100%" at creation matches the view's starting percentage and shownPicture_, both 100.
    lbl_Progress_Bar_Percentage->setText(QStringLiteral("100%"));
}

void ProgressRing::ShowProgressRing(std::int32_t n) {
    // An n outside 0 to 100 keeps both the drawn picture and shownPicture_.
    if (n >= 0 && n <= FullPicture) {
        Img_ProgressBar->SetPicture(assets::ProgressRing(n));
        shownPicture_ = n;
    }
    lbl_Progress_Bar_Percentage->setText(QString::number(n) + QLatin1Char('%'));
    Img_ProgressBar->SetPercentage(n);
}

} // namespace korva
