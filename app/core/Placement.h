#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Window placement arithmetic, free of any window class (Qt Core types only).
//
// Positions come from the settings file and may be anything an int holds. Every function here
// computes in 64 bits and returns positions at which the window's whole rectangle (left to left +
// width - 1, top to top + height - 1) can still be written in ints, so neither this arithmetic nor a
// window moved there overflows. A rectangle that cannot be written in ints counts as off the desktop.
namespace korva::placement {

// Left of the title icon: rint(windowWidth * 0.5 - (titleWidth + iconWidth + 3) * 0.5), halves to
// even. The title text follows at icon left + icon width + 3.
int TitleIconLeft(int windowWidth, int titleWidth, int iconWidth);
int TitleTextLeft(int iconLeft, int iconWidth);

// Whether a window of `size` at `position` has a rectangle whose edges fit in ints.
bool FitsInCoordinates(QPoint position, QSize size);

// The nearest position to (left, top) at which a window of `size` fits in ints (see above).
QPoint ClampedWindowPosition(qint64 left, qint64 top, QSize size);

// The monitor that contains the point, else the one nearest to it (ties: the first listed).
// -1 for an empty list.
int MonitorForPoint(QPoint point, const QList<QRect>& monitors);

// The splash window: centred on the monitor that holds the centre of a window of `size` stored at
// `stored` (integer division, remainder dropped), or on the nearest monitor.
QPoint SplashPlacement(QPoint stored, QSize size, const QList<QRect>& monitors);

// The connect and main windows: the stored position when a window of `size` lies wholly on the
// virtual desktop's bounds, else centred on monitor 0 without adding that monitor's own left and top.
QPoint OnDesktopPlacement(QPoint stored, QSize size, QRect desktop, QRect monitor0);

// The message window: centred over the main window's bounds, each offset rounded half to even.
QPoint MessagePlacement(QRect mainBounds, QSize size);

// The title-strip drag: the window position after the pointer moved to `pointer` (strip-local)
// while the grab point is `grab`.
QPoint DragPosition(QPoint windowPos, QPoint pointer, QPoint grab, QSize windowSize);

} // namespace korva::placement
