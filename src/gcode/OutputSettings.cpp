/*
 * Converts between Firmware values and their lowercase names.
 */
#include "gcode/OutputSettings.h"

namespace pigmenta {

// Marlin breaks out of the switch, so Marlin, and any value outside the three, gets "marlin".
const char* firmwareName(Firmware firmware) {
    switch (firmware) {
        case Firmware::RepRapFirmware: return "reprapfirmware";
        case Firmware::Klipper: return "klipper";
        case Firmware::Marlin: break;
    }
    return "marlin";
}

std::optional<Firmware> firmwareFromName(std::string_view name) {
    // Matching is exact and case-sensitive.
    for (const Firmware f : {Firmware::Marlin, Firmware::RepRapFirmware, Firmware::Klipper})
        if (name == firmwareName(f)) return f;
    return std::nullopt;
}

}  // namespace pigmenta
