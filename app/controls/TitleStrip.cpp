/*
 * Lets a label drag its window. A press stores the pointer position in the strip as the grab
 * point. Each move while dragging asks placement::DragPosition for the window's new place from its
 * position, the pointer, the grab point and its size, and a release ends the drag. The mouse
 * handlers only round positions and forward to the public handlers, which can be called directly.
 */
#include "app/controls/TitleStrip.h"

#include "app/core/Placement.h"

#include <QMouseEvent>
#include <cmath>

namespace korva {

namespace {

QPoint LocalPoint(const QMouseEvent* event) {
    const QPointF p = event->position();
    // Rounds fractional pointer positions to the nearest whole pixel.
    return QPoint(static_cast<int>(std::nearbyint(p.x())), static_cast<int>(std::nearbyint(p.y())));
}

} // namespace

TitleStrip::TitleStrip(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(true);
}

void TitleStrip::lbl_Form_Titlebar_MoveMouseDown(QPoint local) {
    dragging_ = true;
    grab_ = local;
}

void TitleStrip::lbl_Form_Titlebar_MoveMouseMove(QPoint local) {
    // Moves without a press on the strip are ignored.
    if (!dragging_)
        return;
    QWidget* frame = window();
    // Moves the top-level window, not the strip.
    frame->move(placement::DragPosition(frame->pos(), local, grab_, frame->size()));
}

void TitleStrip::lbl_Form_Titlebar_MoveMouseUp() {
    dragging_ = false;
}

void TitleStrip::mousePressEvent(QMouseEvent* event) {
    lbl_Form_Titlebar_MoveMouseDown(LocalPoint(event));
    // Accepted, so the press is not passed on to the parent.
    event->accept();
}

void TitleStrip::mouseMoveEvent(QMouseEvent* event) {
    lbl_Form_Titlebar_MoveMouseMove(LocalPoint(event));
    event->accept();
}

void TitleStrip::mouseReleaseEvent(QMouseEvent* event) {
    lbl_Form_Titlebar_MoveMouseUp();
    event->accept();
}

} // namespace korva
