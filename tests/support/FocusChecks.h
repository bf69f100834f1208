#pragma once

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace korva::test {

// Shows the window and waits until it has the keyboard.
inline bool ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// The control that has the keyboard focus now, by its object name ("" for none).
inline QString FocusedName() {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QString();
}

// A key as the user presses it: it goes to whichever control has the focus at that moment.
inline void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// The focus ring lies around the control, in the accent colour (#65E2FC), in what the window shows.
inline void VerifyFocusRingAround(QWidget& window, QWidget* control) {
    auto* ring = window.findChild<QWidget*>(QStringLiteral("FocusRing"));
    QVERIFY2(ring, "no focus ring");
    QVERIFY2(ring->isVisible(), qPrintable(control->objectName()));
    const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
    QVERIFY2(ring->geometry().contains(place) && ring->geometry() != place,
             qPrintable(control->objectName()));
    const QImage shown = window.grab().toImage();
    const QPoint topMiddle(ring->x() + ring->width() / 2, ring->y());
    QCOMPARE(shown.pixel(topMiddle * shown.devicePixelRatio()) | 0xFF000000u, 0xFF65E2FCu);
}

} // namespace korva::test
