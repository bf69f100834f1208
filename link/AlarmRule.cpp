/*
 * Classifies controller alarm codes as known or unknown with one range test.
 */
#include "link/AlarmRule.h"

namespace korva {

bool IsKnownAlarm(std::uint8_t alarmCode) {
    // Code 6 and codes 13 to 19 fall outside every range, so they return false.
    return alarmCode <= 5 || (alarmCode >= 7 && alarmCode <= 12) || alarmCode == 20 || alarmCode == 21;
}

} // namespace korva
