/*
 * Turns a label into a click source. A left press marks the button as down, and the release emits
 * Clicked only if that press happened on the label and the release lies inside it; Enter, Return
 * or Space emit Clicked at once. While the label is not clickable, every event goes to QLabel
 * unchanged.
 */
#include "app/controls/ClickableLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace korva {

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {}

void ClickableLabel::SetClickable(bool clickable) {
    clickable_ = clickable;
    // Clearing the flag stops a press made before a change of clickability from completing a
    // click.
    leftDown_ = false;
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (!clickable_) {
        QLabel::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton)
        leftDown_ = true;
    // The press is accepted for every button, so it does not reach the widget beneath and the
    // release comes back to this label.
    event->accept();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (!clickable_) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    // A release outside the label, after dragging off it, cancels the click.
    const bool click =
        event->button() == Qt::LeftButton && leftDown_ && QRectF(rect()).contains(event->position());
    if (event->button() == Qt::LeftButton)
        leftDown_ = false;
    event->accept();
    if (click)
        Q_EMIT Clicked();
}

void ClickableLabel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Auto-repeat is ignored, so holding a key down emits only once.
    if (clickable_ && !event->isAutoRepeat() &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        Q_EMIT Clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

} // namespace korva
