/*
 * Converts between the thumb position of a self-drawn scroll bar and the first visible tool row,
 * and computes the fetch percentage. ThumbTop turns a pointer position into a clamped thumb top,
 * and FirstRow maps that top to a row. ThumbTopForFirstRow inverts FirstRow: it estimates a top,
 * then steps it until FirstRow agrees.
 */
#include "tools/ToolListArithmetic.h"

#include <algorithm>
#include <cmath>

namespace korva::toollist {

int ThumbTop(int y, int thumbHeight, int trackTop, int trackHeight) {
    int top = y - thumbHeight / 2 + trackTop;
    if (top < trackTop + 2)
        top = trackTop + 2;
    if (top > trackTop + trackHeight - thumbHeight - 1)
        top = trackTop + trackHeight - thumbHeight - 1;
    return top;
}

int FirstRow(int thumbTop, int thumbHeight, int trackTop, int trackHeight, int toolCount, int visibleRows) {
    // Travel counts the possible tops, trackTop + 2 to trackTop + trackHeight - thumbHeight - 1:
    // track 200 and thumb 40 give 158. With 60 tools and 10 rows, each point moves 50/158 of a
    // row.
    const int travel = trackHeight - thumbHeight - 2;
    int first = 0;
    if (travel > 0) {
        const double perPoint = double(toolCount - visibleRows) / double(travel);
        first = static_cast<int>(std::nearbyint(double(thumbTop - (trackTop + 2)) * perPoint));
    }
    if (first < 0)
        first = 0;
    if (first > toolCount - visibleRows)
        first = toolCount - visibleRows;
    return first;
}

int ThumbTopForFirstRow(int first, int thumbHeight, int trackTop, int trackHeight, int toolCount,
                        int visibleRows) {
    const int lowest = trackTop + 2;
    const int highest = std::max(lowest, trackTop + trackHeight - thumbHeight - 1);
    const int lastFirst = std::max(0, toolCount - visibleRows);
    first = std::clamp(first, 0, lastFirst);
    const auto rowAt = [&](int top) {
        return FirstRow(top, thumbHeight, trackTop, trackHeight, toolCount, visibleRows);
    };
    const int travel = trackHeight - thumbHeight - 2;
    int top = lowest;
    if (lastFirst > 0)
        top += static_cast<int>(std::nearbyint(double(first) * double(travel) / double(lastFirst)));
    top = std::clamp(top, lowest, highest);
    // FirstRow grows with the top: step towards the row wherever rounding put the top beside it.
    while (top < highest && rowAt(top) < first)
        ++top;
    while (top > lowest && rowAt(top) > first)
        --top;
    return top;
}

int FetchPercent(int requestedTool, int toolCount) {
    if (toolCount <= 0)
        return 0;
    // Past the last tool (a controller with fewer tools identified itself during the fetch): the
    // last tool's 100.
    const int shown = std::clamp(requestedTool, 0, toolCount);
    // nearbyint rounds half to even in the default rounding mode: 1 of 8 tools is 12.5, shown as
    // 12; 3 of 8 is 37.5, shown as 38.
    return static_cast<int>(std::nearbyint(double(shown) / double(toolCount) * 100.0));
}

} // namespace korva::toollist
