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

int FetchPercent(int requestedTool, int toolCount) {
    if (toolCount <= 0)
        return 0;
    // Past the last tool (a controller with fewer tools identified itself during the fetch): the
    // last tool's 100.
    const int shown = std::clamp(requestedTool, 0, toolCount);
    return static_cast<int>(std::nearbyint(double(shown) / double(toolCount) * 100.0));
}

} // namespace korva::toollist
