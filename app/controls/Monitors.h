#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// The monitors as the platform reports them, for the placement arithmetic (app/core/Placement.h).
namespace korva::monitors {

// The bounds of every monitor, in the platform's order (monitor 0 first).
QList<QRect> Bounds();

// Where a window of `size` stored at `stored` is shown: there when it lies wholly on the virtual
// desktop, else centred on monitor 0 (placement::OnDesktopPlacement). Without any monitor, the
// stored position as far as the window's rectangle fits in ints.
QPoint PlaceOnDesktop(QPoint stored, QSize size);

} // namespace korva::monitors
