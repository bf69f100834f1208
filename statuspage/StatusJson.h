#pragma once

#include "statuspage/StatusSnapshot.h"

#include <QByteArray>
#include <QDateTime>

namespace korva {

// status.json's own version: raised whenever a field changes its meaning or goes away (a new field
// alone does not raise it). The README's table of the fields is kept with it.
inline constexpr int StatusJsonVersion = 1;

// The status page's status.json for `snapshot`, as compact UTF-8 JSON, with `now` (the server's
// clock, UTC) as the time the page measures ages against. Nothing in it depends on the user's locale:
// numbers are JSON numbers, times ISO 8601 in UTC with milliseconds ("2026-03-07T10:32:05.120Z"),
// colours "#RRGGBB".
QByteArray StatusJson(const StatusSnapshot& snapshot, const QDateTime& now);

// The names status.json gives the link's states and the transfers' outcomes.
const char* StatusJsonName(StatusSnapshot::Link link);
const char* StatusJsonName(StatusSnapshot::Outcome outcome);

// "#RRGGBB" (upper case) for 0xRRGGBB.
QString StatusJsonColour(std::uint32_t rgb);

} // namespace korva
