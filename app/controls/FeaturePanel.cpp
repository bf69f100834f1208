/*
 * A layer covering a whole window whose mask follows its child controls. It watches the window's
 * resizes to keep the window's size, and it watches each widget child it gains for moves, resizes
 * and showing or hiding. After each such change it rebuilds the mask from the geometry of the
 * children not hidden.
 */
#include "app/controls/FeaturePanel.h"

#include <QChildEvent>
#include <QEvent>
#include <QRegion>

namespace korva {

FeaturePanel::FeaturePanel(QWidget* window) : QWidget(window) {
    // Sized to the window now; later resizes arrive through the event filter.
    setGeometry(QRect(QPoint(0, 0), window->size()));
    window->installEventFilter(this);
    // There are no children yet, so the mask starts as the single point outside the window.
    FollowControls();
}

bool FeaturePanel::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) {
            // The geometry is read again on every later move, resize, show or hide of this child,
            // through the filter.
            child->installEventFilter(this);
            FollowControls();
        }
    } else if (event->type() == QEvent::ChildRemoved) {
        // A removed child drops out of the union.
        FollowControls();
    }
    return QWidget::event(event);
}

bool FeaturePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            resize(parentWidget()->size());
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // Only children still in this layer count; a control moved to another parent keeps the
        // filter but is ignored here.
        if (watched->parent() == this)
            FollowControls();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FeaturePanel::FollowControls() {
    QRegion shown;
    for (QObject* child : children()) {
        const auto* control = qobject_cast<QWidget*>(child);
        // isHidden() rather than isVisible(): a control counts unless it was hidden explicitly,
        // even while the window itself is not shown.
        if (control && !control->isHidden())
            shown += control->geometry();
    }
    // An empty mask would mean no mask at all, the whole layer: keep one point outside the window.
    setMask(shown.isEmpty() ? QRegion(-1, -1, 1, 1) : shown);
}

} // namespace korva
