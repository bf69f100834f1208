#include "app/core/Placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace korva::placement {

namespace {

using Wide = std::int64_t;

constexpr Wide IntMin = std::numeric_limits<int>::min();
constexpr Wide IntMax = std::numeric_limits<int>::max();

int ClampToInt(Wide value) {
    return int(std::clamp(value, IntMin, IntMax));
}

// Rounds half to even and clamps to the int range (NaN gives 0).
int RoundHalfEvenToInt(double value) {
    if (std::isnan(value))
        return 0;
    const double rounded = std::nearbyint(value);
    if (rounded <= double(IntMin))
        return int(IntMin);
    if (rounded >= double(IntMax))
        return int(IntMax);
    return int(rounded);
}

// Width and height of a rectangle from its edges, in 64 bits: QRect's own width() can overflow.
Wide Width(const QRect& r) {
    return Wide(r.right()) - r.left() + 1;
}

Wide Height(const QRect& r) {
    return Wide(r.bottom()) - r.top() + 1;
}

// The window's left (or top) clamped so that left + extent - 1 is an int, and the left itself too.
Wide ClampedStart(Wide start, int extent) {
    const Wide highest = IntMax - std::max(Wide(extent), Wide(1)) + 1;
    return std::clamp(start, IntMin, highest);
}

// Squared distance from the point to the nearest point of the rectangle (0 inside it); saturates
// instead of overflowing for points and rectangles at the ends of the int range.
Wide DistanceSquared(QPoint p, const QRect& r) {
    Wide dx = 0;
    Wide dy = 0;
    if (p.x() < r.left())
        dx = Wide(r.left()) - p.x();
    else if (p.x() > r.right())
        dx = Wide(p.x()) - r.right();
    if (p.y() < r.top())
        dy = Wide(r.top()) - p.y();
    else if (p.y() > r.bottom())
        dy = Wide(p.y()) - r.bottom();
    // Each difference is below 2^32, each square below 2^64: added in unsigned, then saturated.
    const auto sum = std::uint64_t(dx) * std::uint64_t(dx) + std::uint64_t(dy) * std::uint64_t(dy);
    const bool wrapped = sum < std::uint64_t(dx) * std::uint64_t(dx);
    if (wrapped || sum > std::uint64_t(std::numeric_limits<Wide>::max()))
        return std::numeric_limits<Wide>::max();
    return Wide(sum);
}

bool Contains(const QRect& r, QPoint p) {
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

} // namespace

int TitleIconLeft(int windowWidth, int titleWidth, int iconWidth) {
    return RoundHalfEvenToInt(windowWidth * 0.5 - (double(titleWidth) + iconWidth + 3) * 0.5);
}

int TitleTextLeft(int iconLeft, int iconWidth) {
    return ClampToInt(Wide(iconLeft) + iconWidth + 3);
}

bool FitsInCoordinates(QPoint position, QSize size) {
    return Wide(position.x()) + size.width() - 1 <= IntMax &&
           Wide(position.y()) + size.height() - 1 <= IntMax &&
           Wide(position.x()) + size.width() - 1 >= IntMin &&
           Wide(position.y()) + size.height() - 1 >= IntMin;
}

QPoint ClampedWindowPosition(qint64 left, qint64 top, QSize size) {
    return QPoint(int(ClampedStart(left, size.width())), int(ClampedStart(top, size.height())));
}

int MonitorForPoint(QPoint point, const QList<QRect>& monitors) {
    int best = -1;
    Wide bestDistance = std::numeric_limits<Wide>::max();
    for (int i = 0; i < monitors.size(); ++i) {
        if (Contains(monitors[i], point))
            return i;
        const Wide d = DistanceSquared(point, monitors[i]);
        if (best < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

QPoint SplashPlacement(QPoint stored, QSize size, const QList<QRect>& monitors) {
    // The centre of a window stored near the end of the int range lies past it: it is taken at the
    // end, which finds the nearest monitor all the same.
    const QPoint centre(ClampToInt(Wide(stored.x()) + size.width() / 2),
                        ClampToInt(Wide(stored.y()) + size.height() / 2));
    const int index = MonitorForPoint(centre, monitors);
    if (index < 0)
        return ClampedWindowPosition(stored.x(), stored.y(), size);
    const QRect& m = monitors[index];
    return ClampedWindowPosition(m.left() + (Width(m) - size.width()) / 2,
                                 m.top() + (Height(m) - size.height()) / 2, size);
}

QPoint OnDesktopPlacement(QPoint stored, QSize size, QRect desktop, QRect monitor0) {
    // Compared with the desktop's right and bottom coordinates: on a desktop that does not start at
    // 0,0 its width alone would keep windows that lie beyond its right or bottom edge. In 64 bits, so
    // that a position near the end of the int range cannot wrap round onto the desktop.
    const Wide left = stored.x();
    const Wide top = stored.y();
    const bool onDesktop = left >= desktop.left() && left + size.width() <= desktop.left() + Width(desktop) &&
                           top >= desktop.top() && top + size.height() <= desktop.top() + Height(desktop);
    if (onDesktop && FitsInCoordinates(stored, size))
        return stored;
    return ClampedWindowPosition((Width(monitor0) - size.width()) / 2, (Height(monitor0) - size.height()) / 2,
                                 size);
}

QPoint MessagePlacement(QRect mainBounds, QSize size) {
    const Wide dx = RoundHalfEvenToInt(double(Width(mainBounds)) * 0.5 - size.width() * 0.5);
    const Wide dy = RoundHalfEvenToInt(double(Height(mainBounds)) * 0.5 - size.height() * 0.5);
    return ClampedWindowPosition(mainBounds.left() + dx, mainBounds.top() + dy, size);
}

QPoint DragPosition(QPoint windowPos, QPoint pointer, QPoint grab, QSize windowSize) {
    return ClampedWindowPosition(Wide(windowPos.x()) + pointer.x() - grab.x(),
                                 Wide(windowPos.y()) + pointer.y() - grab.y(), windowSize);
}

} // namespace korva::placement
