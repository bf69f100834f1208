#pragma once

// Arithmetic of the tool list: the scroll bar (a track with a thumb of the program's own drawing)
// mapped onto the rows, and the fetch percentage. Positions are window points.
namespace korva::toollist {

inline constexpr int VisibleRows = 10;

// Top of the thumb whose middle is to lie at y (relative to the track's top), kept two points below
// the track's top and one point above its bottom; the bottom limit wins when both apply.
int ThumbTop(int y, int thumbHeight, int trackTop, int trackHeight);

// Index of the tool shown in the first row (0 for tool 1) for a thumb at thumbTop: the thumb's travel
// mapped linearly onto the list, rounded half to even and kept within 0 .. toolCount - visibleRows.
int FirstRow(int thumbTop, int thumbHeight, int trackTop, int trackHeight, int toolCount,
             int visibleRows = VisibleRows);

// Where the keyboard puts the thumb to show the tool at index `first` (kept within 0 .. toolCount -
// visibleRows) in the first row: the top nearest to the first row's share of the thumb's travel at
// which FirstRow gives `first`; the track's ends for the first and the last page. Every first row has
// such a top while the travel has at least one point per row.
int ThumbTopForFirstRow(int first, int thumbHeight, int trackTop, int trackHeight, int toolCount,
                        int visibleRows = VisibleRows);

// Percentage of a tool fetch shown on the ring: requestedTool / toolCount * 100, rounded half to
// even, with requestedTool taken as at most toolCount (never above 100); 0 while the tool count is
// not known.
int FetchPercent(int requestedTool, int toolCount);

} // namespace korva::toollist
