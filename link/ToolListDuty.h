#pragma once

namespace korva {

// What the connection controller asks of the tool list, on the UI thread.
class ToolListDuty {
public:
    virtual ~ToolListDuty() = default;

    // State 2: the list scrolls over the controller's tools (32, 100 or 118) and takes the matching
    // thumb; a count that cannot fill the ten rows or exceeds the table is not taken.
    virtual void SetToolCount(int toolCount) = 0;

    // State 9: the fetch percentage on the progress ring from the tool last asked for and the
    // controller's tool count (0 when no identity has been seen: 0 % then).
    virtual void ShowFetchProgress(int requestedTool, int toolCount) = 0;

    // State 10: the list goes back to its first row (thumb at the top, tools 1 to 10).
    virtual void ShowFetchEnd() = 0;
};

} // namespace korva
