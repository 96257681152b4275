// What sets the slicers apart, as data: how each family marks a layer and which
// of its feature names are outer walls and skin. The reader and the writer
// consult this table; they hold no rule of their own for any one slicer.
#pragma once

#include <span>
#include <string_view>

namespace pigmenta {

// How a family marks the start of a layer.
enum class LayerMarker {
    Numbered,  // ";LAYER:<n>": the file gives the number (negative for a raft)
    Line,      // a line that is exactly the marker (trailing blanks allowed)
    Prefix,    // a line that starts with the marker
    PrefixNumber,  // a line that starts with the marker followed by a digit
    None,      // no markers: a layer starts at the first extruding move above the last layer's height
};

// Where a shown feature's first segment starts.
enum class FeatureStart {
    None,          // at the first point recorded after the feature line
    PreviousLine,  // at X and Y of the line before the feature line ((0, 0) when there is none)
    Current,       // at the nozzle's position when the feature line comes
};

struct FeatureName {
    std::string_view name;
    bool shown;          // outer wall or skin: its moves are recorded
    FeatureStart start;  // for a shown feature
};

// Lines that name a feature: `prefix`, then the name up to `terminator` (or the
// end of the line, trailing blanks left out). With `anyName` every such line is
// a feature line, and a name not listed hides what follows; otherwise only the
// listed names count and other lines with the prefix are ordinary comments.
struct FeatureRule {
    std::string_view prefix;
    char terminator;  // '\0': the name runs to the end of the line
    bool anyName;
    bool exact = false;  // the name must end the line: trailing blanks make no feature line
};

struct SlicerFamily {
    std::string_view name;          // as `info` and the window show it
    LayerMarker marker;
    std::string_view markerText;    // for Line and Prefix; ";LAYER" for Numbered
    std::span<const FeatureRule> featureRules;
    std::span<const FeatureName> features;
    // The height-move rules of the save: a block after each G0 height move,
    // and after each G1 height move (nudged when the height differs).
    bool heightMoveBlocks;
};

// Every family with markers. Families that share a marker follow each other;
// the first of them is taken until a feature name tells them apart.
std::span<const SlicerFamily> slicerFamilies();

// The family of files without markers: every extruding move is recorded.
const SlicerFamily& markerlessFamily();

// The family named `name` in the table, or nullptr.
const SlicerFamily* slicerFamilyNamed(std::string_view name);

}  // namespace pigmenta
