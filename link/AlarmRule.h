#pragma once

#include <cstdint>

namespace korva {

// Whether an alarm code is one the status line has a text for (0 to 5, 7 to 12, 20 and 21). While
// such an alarm is shown the polling tick ends after the status refresh; an alarm without a text
// keeps the previous caption and lets the refresh go on to the tool-change request.
bool IsKnownAlarm(std::uint8_t alarmCode);

} // namespace korva
