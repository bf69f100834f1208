/*
 * Draws a rectangle around the focused control. The application's focusChanged signal feeds
 * Follow, which moves an event filter onto the new control when it lies inside this window and
 * takes Tab focus. Place then fits and raises the ring around it, and does so again whenever the
 * target moves, resizes, shows or hides; with no target the ring hides.
 */
#include "app/controls/FocusRing.h"

#include "assets/Palette.h"
#include "look/Colours.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace korva {

FocusRing::FocusRing(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("FocusRing"));
    // Clicks pass through the ring to the controls beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // Connected with this as the receiver, so the connection ends when the ring is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
}

void FocusRing::Follow(QWidget* focused) {
    // The old target's events must stop calling Place.
    if (target_)
        target_->removeEventFilter(this);
    target_ = nullptr;
    QWidget* window = parentWidget();
    if (focused && focused != window && window->isAncestorOf(focused) &&
        (focused->focusPolicy() & Qt::TabFocus)) {
        target_ = focused;
        target_->installEventFilter(this);
    }
    Place();
}

void FocusRing::Place() {
    if (!target_ || !target_->isVisible()) {
        hide();
        return;
    }
    // mapTo gives the control's position in window coordinates even when it is nested inside other
    // widgets.
    const QRect control(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size());
    // With Gap 1, a 20x20 control at (10,10) gets a ring at (8,8) sized 24x24, which leaves one
    // point between the outline and the control.
    setGeometry(control.adjusted(-Gap - 1, -Gap - 1, Gap + 1, Gap + 1));
    show();
    // Raised so that controls created later do not cover the ring.
    raise();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            Place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(assets::palette::FromRgb(colour::Accent));
    pen.setWidth(1);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The rectangle ends at width - 1 and height - 1 so that the one-point outline stays inside
    // the widget.
    painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
}

} // namespace korva
