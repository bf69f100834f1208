/*
 * Builds the default tool table that the simulator serves, with one readable name for every tool
 * number from 1 to MaxToolNumber, made from a fixed list of tool kinds and diameters.
 */
#include "sim/DefaultToolNames.h"

namespace korva::sim {

ToolNames DefaultToolNames() {
    static constexpr const char* kinds[] = {
        "Flat Endmill", "Ball Endmill", "Bull Nose Endmill", "Drill",  "Chamfer Mill", "V-Bit Engraver",
        "Face Mill",    "Thread Mill",  "Spot Drill",        "Reamer", "Tap M6",       "Slot Cutter",
    };
    static constexpr const char* diameters[] = {"10mm", "6mm",  "8mm", "3mm", "12mm",
                                                "4mm",  "16mm", "2mm", "5mm"};
    constexpr int kindCount = sizeof kinds / sizeof kinds[0];
    constexpr int diameterCount = sizeof diameters / sizeof diameters[0];

    ToolNames names;
    for (int n = 1; n <= MaxToolNumber; ++n) {
        // Kinds repeat every 12 tools; the diameter steps on once per round so neighbours differ.
        const int kind = (n - 1) % kindCount;
        // Worked example: T1 gets diameter (0 + 0) % 9 = 0, giving "T1 10mm Flat Endmill". T13
        // gets kind 0 again but diameter (12 + 1) % 9 = 4, giving "T13 12mm Flat Endmill". Without
        // the round term it would be 12 % 9 = 3, which is 3mm.
        const int diameter = ((n - 1) + (n - 1) / kindCount) % diameterCount;
        names[static_cast<size_t>(n)] = "T" + QByteArray::number(n) + ' ' + diameters[diameter] + ' ' + kinds[kind];
    }
    return names;
}

} // namespace korva::sim
