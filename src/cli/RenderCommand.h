// The command line's picture of a plan: the coloured tool path, fitted and
// shaded as the 3D view shows it, written as a PNG without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace pigmenta::cli {

// Runs "render" with the arguments that follow the command's name:
//   [--plan PLAN.json] INPUT.gcode -o OUTPUT.png [--size WxH] [--view iso|front|top]
// Loads the file as the window's "Load Gcode" does, adds the plan's
// operations as "Aggiungi" does, and draws every segment in its planned
// colour, darkened with depth, over a grey gradient with the floor grid. The
// sensitivity is the one a load sets in the window (defaultSensitivity).
// --size is 1200x900 unless given, each side 16 to 8192 pixels; --view is
// iso unless given: iso from the front right and above, front from the
// printer's front, top from straight above.
// Needs no display, nor any Qt application. One-line messages go to `err`;
// returns 0, 1 for bad input (nothing written) or 2 for wrong arguments.
int render(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pigmenta::cli
