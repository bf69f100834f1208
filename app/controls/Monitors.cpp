/*
 * Reads the monitor layout from Qt's screen list and hands it to the placement arithmetic.
 */
#include "app/controls/Monitors.h"

#include "app/core/Placement.h"

#include <QGuiApplication>
#include <QScreen>

namespace korva::monitors {

QList<QRect> Bounds() {
    QList<QRect> bounds;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        bounds.append(screen->geometry());
    return bounds;
}

QPoint PlaceOnDesktop(QPoint stored, QSize size) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QList<QScreen*> screens = QGuiApplication::screens();
    // With no screen reported, only the int-range clamp applies.
    if (!primary || screens.isEmpty())
        return placement::ClampedWindowPosition(stored.x(), stored.y(), size);
    // The virtual geometry spans the primary screen's desktop; screens.first() is monitor 0, which
    // need not be the primary.
    return placement::OnDesktopPlacement(stored, size, primary->virtualGeometry(),
                                         screens.first()->geometry());
}

} // namespace korva::monitors
