#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QList>
#include <QMimeData>
#include <QMouseEvent>
#include <QPoint>
#include <QUrl>
#include <QWidget>

namespace korva::test {

inline void SendMouse(QWidget* widget, QEvent::Type type, QPointF local,
                      Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void Press(QWidget* widget, QPointF local = {2, 2}, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(widget, QEvent::MouseButtonPress, local, button);
}

inline void Release(QWidget* widget, QPointF local = {2, 2}, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(widget, QEvent::MouseButtonRelease, local, button);
}

inline void Click(QWidget* widget, QPointF local = {2, 2}) {
    Press(widget, local);
    Release(widget, local);
}

// A double click as the window system delivers it: press, release, then the second press as a
// double-click event, and its release.
inline void DoubleClick(QWidget* widget, QPointF local = {2, 2}, QPointF secondLocal = {2, 2}) {
    Press(widget, local);
    Release(widget, local);
    SendMouse(widget, QEvent::MouseButtonDblClick, secondLocal);
    Release(widget, secondLocal);
}

inline void Enter(QWidget* widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(widget, &event);
}

inline void Leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// Where a synthetic drag arrives unless told otherwise: over the main window's drop picture.
inline constexpr QPoint DropPoint{130, 210};

namespace detail {

inline bool SendDragEnter(QWidget* widget, const QMimeData& data, QPoint at) {
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(widget, &enter);
    return enter.isAccepted();
}

} // namespace detail

// A drag of these addresses entering the widget: whether the widget takes it.
inline bool DragEnter(QWidget* widget, const QList<QUrl>& urls, QPoint at = DropPoint) {
    QMimeData data;
    data.setUrls(urls);
    return detail::SendDragEnter(widget, data, at);
}

// What a widget answered to a synthetic file drop: whether it took the drag as it entered, and
// whether it took the drop.
struct DropAnswer {
    bool entered = false;
    bool dropped = false;
};

// Drags these addresses onto the widget and drops them there, as a copy with the left button. The
// drop is sent even when the widget refused the drag as it entered, so that its own check at the
// drop is exercised too.
inline DropAnswer Drop(QWidget* widget, const QList<QUrl>& urls, QPoint at = DropPoint) {
    QMimeData data;
    data.setUrls(urls);
    DropAnswer answer;
    answer.entered = detail::SendDragEnter(widget, data, at);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(widget, &drop);
    answer.dropped = drop.isAccepted();
    return answer;
}

} // namespace korva::test
