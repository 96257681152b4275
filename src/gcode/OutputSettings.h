// How a saved file sets the nozzle's mix: which firmware's commands, and the
// adjustments users make so that mixes print well.
#pragma once

#include <optional>
#include <string_view>

namespace pigmenta {

// The firmware a saved file is written for.
enum class Firmware {
    Marlin,          // "M163 S<i> P<w>" three times, then "M164 S0"
    RepRapFirmware,  // "M567 P<tool> E<a>:<b>:<c>", parts adding up to exactly 1
    Klipper,         // "SET_MIXING_EXTRUDER FACTORS=<a>:<b>:<c>"
};

struct OutputSettings {
    Firmware firmware = Firmware::Marlin;
    int tool = 0;                   // the tool number M567's P names; 0 or more
    double minSharePercent = 0;     // every channel gets at least this share, 0 to 20 (percent)
    double leadMm3 = 0;             // a layer's mix is set this volume (mm³) before the layer; 0 or more
    double filamentDiameter = 1.75; // mm, to turn E lengths into volume; more than 0

    friend bool operator==(const OutputSettings&, const OutputSettings&) = default;
};

// The bounds a plan accepts for the settings (each from 0): a plan file, the
// command line's options, the window's dialog and its remembered settings.
inline constexpr int kMaxMixTool = 255;
inline constexpr double kMaxMinSharePercent = 20;
inline constexpr double kMaxLeadMm3 = 1e6;
inline constexpr double kMaxFilamentDiameter = 100;  // and above 0

// "marlin", "reprapfirmware", "klipper".
const char* firmwareName(Firmware firmware);
// The firmware a name stands for, exactly as firmwareName writes it; none otherwise.
std::optional<Firmware> firmwareFromName(std::string_view name);

}  // namespace pigmenta
