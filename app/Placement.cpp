/*
 * Pure placement arithmetic on Qt geometry values: centring offsets for the title icon and text,
 * choosing a monitor for a point, and the positions of the splash, connect and message windows and
 * of a dragged window. SplashPlacement relies on MonitorForPoint, which falls back to the nearest
 * monitor measured by DistanceSquared. The functions share no state and may be called in any
 * order.
 */
#include "app/Placement.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace korva::placement {

namespace {

int RoundHalfEven(double value) {
    // std::nearbyint follows the current rounding mode, by default round to nearest with ties to
    // even: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(value));
}

// Squared distance from the point to the nearest point of the rectangle (0 inside it).
std::int64_t DistanceSquared(QPoint p, const QRect& r) {
    // Held in 64 bits because the difference of two ints can exceed int, and its square far
    // exceeds it.
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    // QRect::right() is left + width - 1, so the last column counts as inside: with left 0 and
    // width 100, right is 99, and x 105 gives dx 6.
    if (p.x() < r.left())
        dx = std::int64_t(r.left()) - p.x();
    else if (p.x() > r.right())
        dx = std::int64_t(p.x()) - r.right();
    if (p.y() < r.top())
        dy = std::int64_t(r.top()) - p.y();
    else if (p.y() > r.bottom())
        dy = std::int64_t(p.y()) - r.bottom();
    return dx * dx + dy * dy;
}

} // namespace

int TitleIconLeft(int windowWidth, int titleWidth, int iconWidth) {
    // Example: window 300, title 100, icon 16 gives 150 - 59.5 = 90.5, which rounds to 90. The 3
    // is the same gap that TitleTextLeft adds.
    return RoundHalfEven(windowWidth * 0.5 - (titleWidth + iconWidth + 3) * 0.5);
}

int TitleTextLeft(int iconLeft, int iconWidth) {
    return iconLeft + iconWidth + 3;
}

int MonitorForPoint(QPoint point, const QList<QRect>& monitors) {
    int best = -1;
    // Starting at the maximum makes the first monitor the best one so far, and the strict
    // comparison below keeps the first listed on a tie.
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < monitors.size(); ++i) {
        // The first containing monitor wins, so where monitors overlap the earlier one is chosen.
        if (monitors[i].contains(point))
            return i;
        const std::int64_t d = DistanceSquared(point, monitors[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    // Still -1 only when the list is empty.
    return best;
}

QPoint SplashPlacement(QPoint stored, QSize size, const QList<QRect>& monitors) {
    // Integer division: a width of 101 puts the centre 50 to the right of stored.x().
    const QPoint centre(stored.x() + size.width() / 2, stored.y() + size.height() / 2);
    const int index = MonitorForPoint(centre, monitors);
    if (index < 0)
        return stored;
    const QRect& m = monitors[index];
    // The remainder is dropped: monitor width 1920 and window 401 give (1920 - 401) / 2 = 759. The
    // offset is negative when the window is larger than the monitor.
    return QPoint(m.left() + (m.width() - size.width()) / 2, m.top() + (m.height() - size.height()) / 2);
}

QPoint ConnectPlacement(QPoint stored, QSize size, QRect desktop, QRect monitor0) {
    // Compared with the desktop's right and bottom coordinates: on a desktop that does not start at
    // 0,0 its width alone would keep windows that lie beyond its right or bottom edge.
    const bool onDesktop =
        stored.x() >= desktop.left() && stored.x() + size.width() <= desktop.left() + desktop.width() &&
        stored.y() >= desktop.top() && stored.y() + size.height() <= desktop.top() + desktop.height();
    if (onDesktop)
        return stored;
    return QPoint((monitor0.width() - size.width()) / 2, (monitor0.height() - size.height()) / 2);
}

QPoint MessagePlacement(QRect mainBounds, QSize size) {
    // Example: width 300 and window 101 give 150 - 50.5 = 99.5, which rounds to 100.
    return QPoint(mainBounds.left() + RoundHalfEven(mainBounds.width() * 0.5 - size.width() * 0.5),
                  mainBounds.top() + RoundHalfEven(mainBounds.height() * 0.5 - size.height() * 0.5));
}

QPoint DragPosition(QPoint windowPos, QPoint pointer, QPoint grab) {
    // The window moves by the pointer's offset from the grab point: position (100,50), pointer
    // (30,10) and grab (20,5) give (110,55).
    return QPoint(windowPos.x() + pointer.x() - grab.x(), windowPos.y() + pointer.y() - grab.y());
}

} // namespace korva::placement
