/*
 * Holds, as constant data, the table of slicer families that the reader and writer consult. Each
 * family pairs a layer marker with the rules for spotting feature lines and a list of feature
 * names, each marked as shown or not and given where its first segment starts. The arrays live in
 * static storage, so the spans and pointers handed out stay valid for the whole program.
 */
#include "gcode/SlicerFamily.h"

#include <array>

namespace pigmenta {

namespace {

using enum FeatureStart;

// Cura's feature lines are compared whole: ";TYPE:WALL-OUTER " is no marker.
constexpr FeatureRule kTypeKnown[] = {{";TYPE:", '\0', false, true}, {";", '\0', false, true}};
// Cura shows only outer walls and skin, and an outer wall's first segment starts at the X and Y of
// the line before its feature line.
constexpr FeatureName kCura[] = {
    {"WALL-OUTER", true, PreviousLine}, {"SKIN", true, None},     {"WALL-INNER", false, None},
    {"SKIRT", false, None},             {"FILL", false, None},    {"SUPPORT", false, None},
    {"RAFT", false, None},
};

// With anyName set, every ";TYPE:" line is a feature line, so a name that is not listed hides the
// moves that follow.
constexpr FeatureRule kType[] = {{";TYPE:", '\0', true}};
constexpr FeatureName kPrusa[] = {
    {"External perimeter", true, Current}, {"Overhang perimeter", true, Current},
    {"Top solid infill", true, Current},   {"Solid infill", true, Current},
    {"Bottom solid infill", true, Current},
};
constexpr FeatureName kOrca[] = {
    {"Outer wall", true, Current},  {"Overhang wall", true, Current},          {"Top surface", true, Current},
    {"Bottom surface", true, Current}, {"Internal solid infill", true, Current},
};

constexpr FeatureRule kFeature[] = {{"; FEATURE: ", '\0', true}};

// The bare "; " rule lacks anyName, so a line under it counts as a feature line only for a listed
// name.
constexpr FeatureRule kSimplify3D[] = {{"; feature ", '\0', true}, {"; ", '\0', false}};
constexpr FeatureName kSimplify3DNames[] = {
    {"outer perimeter", true, Current}, {"solid layer", true, Current},  {"inner perimeter", false, None},
    {"infill", false, None},            {"skirt", false, None},          {"support", false, None},
    {"dense support", false, None},     {"gap fill", false, None},       {"bridge", false, None},
    {"prime pillar", false, None},      {"ooze shield", false, None},    {"raft", false, None},
};

// The name ends at the closing quote, not at the end of the line.
constexpr FeatureRule kKisslicer[] = {{"; '", '\'', true}};
constexpr FeatureName kKisslicerNames[] = {{"Perimeter", true, Current}, {"Solid", true, Current}};

// PrusaSlicer and OrcaSlicer share ";LAYER_CHANGE" and must stay next to each other. Bambu Studio
// reuses the OrcaSlicer names under another marker.
constexpr std::array<SlicerFamily, 6> kFamilies = {{
    {"Cura", LayerMarker::Numbered, ";LAYER", kTypeKnown, kCura, true},
    {"PrusaSlicer", LayerMarker::Line, ";LAYER_CHANGE", kType, kPrusa, false},
    {"OrcaSlicer", LayerMarker::Line, ";LAYER_CHANGE", kType, kOrca, false},
    {"Bambu Studio", LayerMarker::Line, "; CHANGE_LAYER", kFeature, kOrca, false},
    {"Simplify3D", LayerMarker::PrefixNumber, "; layer ", kSimplify3D, kSimplify3DNames, false},
    {"KISSlicer", LayerMarker::Prefix, "; BEGIN_LAYER_OBJECT", kKisslicer, kKisslicerNames, false},
}};

constexpr SlicerFamily kMarkerless{"no markers", LayerMarker::None, "", {}, {}, false};

}  // namespace

std::span<const SlicerFamily> slicerFamilies() { return kFamilies; }

const SlicerFamily& markerlessFamily() { return kMarkerless; }

const SlicerFamily* slicerFamilyNamed(std::string_view name) {
    for (const SlicerFamily& f : kFamilies)
        if (f.name == name) return &f;
    // The markerless family is not in slicerFamilies(), yet it is still found by its name.
    return name == kMarkerless.name ? &kMarkerless : nullptr;
}

}  // namespace pigmenta
