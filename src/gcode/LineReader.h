// The rules read line by line: the layers, the tools, the features whose moves
// are recorded, the mix blocks and the plan line this program wrote; and what
// a second reader needs to take over the lines after a feature line.
#pragma once

#include "gcode/AxisValue.h"
#include "gcode/GcodeReader.h"
#include "gcode/GcodeWriter.h"
#include "gcode/LayerStart.h"
#include "gcode/LineScan.h"
#include "gcode/LoadError.h"
#include "gcode/MixFormat.h"
#include "gcode/SlicerFamily.h"
#include "model/ConversionError.h"
#include "model/PointList.h"
#include "model/Records.h"
#include "model/TextRoutines.h"
#include "plan/PlanColours.h"
#include "plan/PlanFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pigmenta::reading {

// What a line that may be a mixing command is.
enum class MixLine { None, Weight, Commit, Foreign };

inline bool isWeightText(std::string_view w) {
    std::size_t i = 0;
    if (i < w.size() && w[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
    if (i == digits || i == w.size() || w[i] != '.') return false;
    const std::size_t fraction = ++i;
    while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
    return i > fraction && i == w.size();
}

// Most lines differ from a prefix in their first two bytes: those are
// compared before the rest.
inline bool startsWith(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    if (prefix.size() >= 2 && (s[0] != prefix[0] || s[1] != prefix[1])) return false;
    return std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Whether `line` may be a mixing command: only "M16…", "M567…" and
// "SET_MIXING…" can be. Most 'M' lines are none, and need no closer look.
inline bool mayMix(std::string_view line) {
    if (line.size() < 4) return false;
    if (line[0] == 'M') return (line[1] == '1' && line[2] == '6') || (line[1] == '5' && line[2] == '6' && line[3] == '7');
    return startsWith(line, "SET_MIXING");
}

// `line` starts with 'M' or 'S'. A block line in exactly the form the writer
// writes gives Weight (with its channel) or Commit; any other mixing command
// is Foreign.
inline MixLine mixLine(std::string_view line, int& channel) {
    if (line.size() > 10 && startsWith(line, "M163 S") && line[6] >= '0' && line[6] <= '2' && line[7] == ' ' &&
        line[8] == 'P' && isWeightText(line.substr(9))) {
        channel = line[6] - '0';
        return MixLine::Weight;
    }
    if (line == "M164 S0") return MixLine::Commit;
    const std::string_view command = line.substr(0, line.find(';'));
    for (const std::string_view code : {"M163", "M164", "M165", "M166", "M567"})
        if (startsWith(command, code) && (command.size() == code.size() || command[code.size()] < '0' ||
                                          command[code.size()] > '9'))
            return MixLine::Foreign;
    if (startsWith(command, "SET_MIXING_EXTRUDER")) return MixLine::Foreign;
    return MixLine::None;
}

// Gives back the memory pages of the room reserved past the last point of
// `points` within the huge page (2 MB) that holds that point: on huge pages
// the unused part of the last one is resident too. The points and the room
// stay as they are; room written later is fresh memory.
void releaseUnusedRoom(PointList& points);

// The command word of a command part (a line's text before its first ';') as
// a file without markers is read: its letter after any blanks and any line
// number ("N12 "), its number of one to four digits, and where the rest of
// the command starts. False for a word followed by anything but a blank, a
// checksum's '*' or an axis letter (X, Y, Z, E, F).
struct CommandWord {
    char letter = 0;
    int code = 0;
    std::size_t rest = 0;
};

// Where the text after a line number ("N12 ") at command[i] starts, its
// blanks skipped; `i` itself when there is none.
[[gnu::noinline]] inline std::size_t afterLineNumber(std::string_view command, std::size_t i) {
    if (i + 1 >= command.size() || command[i + 1] < '0' || command[i + 1] > '9') return i;
    ++i;
    while (i < command.size() && command[i] >= '0' && command[i] <= '9') ++i;
    while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
    return i;
}

inline bool commandWord(std::string_view command, CommandWord& word) {
    std::size_t i = 0;
    while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
    // A line number, as a host numbers the lines it sends.
    if (i < command.size() && command[i] == 'N') i = afterLineNumber(command, i);
    if (i + 1 >= command.size()) return false;
    int code = 0;
    std::size_t j = i + 1;
    for (; j < command.size() && command[j] >= '0' && command[j] <= '9' && j < i + 5; ++j)
        code = code * 10 + (command[j] - '0');
    if (j == i + 1 || (j < command.size() && command[j] != ' ' && command[j] != '\t' && command[j] != '*' &&
                       command[j] != 'X' && command[j] != 'Y' && command[j] != 'Z' && command[j] != 'E' &&
                       command[j] != 'F'))
        return false;
    word = {command[i], code, j};
    return true;
}

inline std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The family a file's first layer marker named, and the feature rules that
// then apply: those of the families sharing that marker.
struct FamilyRules {
    const SlicerFamily* family = nullptr;
    const SlicerFamily* candidatesEnd = nullptr;
    // The second bytes that the feature prefixes start with.
    std::array<bool, 256> secondByte{};
    bool anySecondByte = false;
    // Whether a comment line whose second byte is not in `readComment` is
    // read by no rule (but for being the line before the next): so where the
    // family counts its layers at a marker line that starts with ';', and
    // every feature prefix has a second byte.
    bool quietComments = false;
    std::array<bool, 256> readComment{};
};

// What a comment line says about the features.
struct FeatureMatch {
    const SlicerFamily* family = nullptr;  // whose feature name it gives
    const FeatureName* feature = nullptr;  // the feature it starts, if any
    bool anyName = false;                  // a feature prefix with a name no family shows
};

inline FeatureMatch matchFeature(const FamilyRules& rules, std::string_view line) {
    FeatureMatch match;
    // Most comments start like no feature line: their second byte tells.
    if (!rules.anySecondByte && (line.size() < 2 || !rules.secondByte[static_cast<unsigned char>(line[1])]))
        return match;
    for (const SlicerFamily* f = rules.family; f != rules.candidatesEnd; ++f) {
        for (const FeatureRule& rule : f->featureRules) {
            if (!startsWith(line, rule.prefix)) continue;
            std::string_view name = line.substr(rule.prefix.size());
            if (rule.terminator) name = name.substr(0, name.find(rule.terminator));
            if (!rule.exact) name = trimRight(name);
            for (const FeatureName& feature : f->features) {
                if (feature.name != name) continue;
                match.family = f;
                match.feature = &feature;
                return match;
            }
            match.anyName = match.anyName || rule.anyName;
        }
    }
    return match;
}

// What a second reader needs to take over the lines after a point of the
// file: what the first one learned from the lines before, where it no longer
// changes. Lines may be handed over after a feature line that decides
// whether points are recorded; the rest of the state (the axes, the tool, the
// layer, the counts of lines, points and layers) is settled when the two
// readings are joined.
//
// A file without markers is handed over after a move that gives only Z. The
// second reader takes the modes of the moves as they were offered and checks
// them at the join; it learns X and Y from its own lines, and notes what it
// had to guess (whether its first absolute E extrudes, whether its first
// extruding move starts a layer) for the join to confirm or refuse.
struct Continuation {
    FamilyRules rules;
    bool originTaken = false;  // at the first line holding "G0"
    float X0 = 0, Y0 = 0;
    bool markerless = false;   // a file read without markers, and its modes
    bool relative = false, relativeE = false;
};

// A second reader met what it cannot read without the lines before: the first
// reader reads its lines after all.
struct CannotContinue {};

// Whether the lines after `line` can go to a second reader, and whether
// points are then recorded: `line` is a comment that starts a feature or
// names one no family shows, and no rule but the feature rules reads it. In a
// file without markers (read with absolute moves), `line` is a G0 or G1 that
// gives Z and neither X, Y nor E.
std::optional<bool> recordingAfter(const Continuation& from, std::string_view line);

class LineReader {
public:
    LineReader(ReadResult& result, const coloreMYC& coloreA_iniziale,
           const coloreMYC& coloreB_iniziale)
        : r_(result),
          coloreA_iniziale_(coloreA_iniziale),
          coloreB_iniziale_(coloreB_iniziale) {}

    // A reader for the lines after `previous`, a line for which
    // recordingAfter(from, previous) gave `recording`. Its line numbers,
    // layers counted and points start from its own first line; join() puts
    // them in place.
    LineReader(ReadResult& result, const coloreMYC& coloreA_iniziale, const coloreMYC& coloreB_iniziale,
           const Continuation& from, std::string_view previous, bool recording)
        : LineReader(result, coloreA_iniziale, coloreB_iniziale) {
        rules_ = from.rules;
        X0_ = from.X0;
        Y0_ = from.Y0;
        primo_ = !from.originTaken;
        stampa_ = recording;
        previous_ = previous;
        continuing_ = true;
        from_ = from;
        blockEnd_ = kNoLine;
        if (from.markerless) {
            // `previous` is a move that gives only Z (absolute, as offered):
            // the height is known, and no line is being drawn.
            markerless_ = true;
            named_ = rules_.family;
            relative_ = from.relative;
            relativeE_ = from.relativeE;
            const std::string_view command = previous.substr(0, previous.find(';'));
            const std::size_t at = axisWordAt(command, 'Z', command.find('Z'));
            z_ = at == std::string_view::npos
                     ? 0.0f
                     : static_cast<float>(wordValue(command.data() + at + 1, command.data() + command.size(), 'Z'));
            x_ = y_ = std::numeric_limits<float>::quiet_NaN();
            eKnown_ = false;
            unknown_ = kTool;
            return;
        }
        unknown_ = kAllUnknown;
        X_.forget();
        Y_.forget();
        Z_.forget();
    }

    bool originTaken() const { return !primo_; }

    // What a second reader would start from, if one could now take over: the
    // family is known (or the lines are read as those of a file without
    // markers), and so is the path's origin, unless no line has given it yet.
    std::optional<Continuation> continuation() const {
        if (markerless_) return Continuation{rules_, !primo_, X0_, Y0_, true, relative_, relativeE_};
        if (!rules_.family) return std::nullopt;
        return Continuation{rules_, !primo_, X0_, Y0_};
    }

    // One stored line (it stays in place for the whole read), its marks and
    // its number counted from 1.
    void line(const char* text, const LineMarks& marks, std::size_t number) {
        // Most lines of a file without markers are plain drawing moves, which
        // no other rule reads: they take the short way, without a call.
        if (markerless_ && !run_ && plainDrawingMove(text, marks, number)) {
            previous_ = std::string_view(text, marks.length);
            return;
        }
        // So are the comments of many files (PrusaSlicer's ";WIDTH:0.45").
        if (marks.length >= 2 && text[0] == ';' && rules_.quietComments &&
            !rules_.readComment[static_cast<unsigned char>(text[1])] && !run_ && !markerless_ &&
            !(primo_ && marks.g0)) {
            previous_ = std::string_view(text, marks.length);
            return;
        }
        anyLine(text, marks, number);
    }

    [[gnu::noinline]] void anyLine(const char* text, const LineMarks& marks, std::size_t number) {
        const std::string_view stored(text, marks.length);
        std::string_view parola = stored;

        const char first = marks.length ? *text : '\0';
        if ((first == 'M' || first == 'S') && mayMix(stored)) {
            if (blockLine(stored, number)) return;
        } else {
            if (run_) endRun();
            if (first == ';') {
                if (startsWith(stored, kPlanLinePrefix)) {
                    planLine(stored.substr(kPlanLinePrefix.size()), number);
                    return;
                }
                // The tool line a block replaced, commented by the writer.
                if ((stored == ";T0" || stored == ";T1") && blockEnd_ + 1 == number) {
                    edits_.push_back({number - 1, Edit::Uncomment});
                    parola = stored.substr(1);
                }
            }
        }
        if (markerless_) {
            // A second reader cannot tell a file without markers from one
            // whose first marker lies in its lines: the first reader reads them.
            if (continuing_ && marks.semi != kNoMark && findMarker(stored, marks.semi)) throw CannotContinue{};
            markerlessLine(text, marks, stored, parola, number);
            previous_ = stored;
            return;
        }

        // X, Y and Z count only in [axesBegin, axesEnd): the command part, the
        // text before the first ';'. Header comments such as ";MINX:93.8"
        // would otherwise move the axes.
        std::size_t axesBegin = 0;
        std::size_t axesEnd = marks.semi == kNoMark ? marks.length : marks.semi;
        std::size_t x = marks.x, y = marks.y, z = marks.z;
        bool g0 = marks.g0;

        // Every layer marker and feature text holds a ';'.
        if (marks.semi != kNoMark) {
            if (!rules_.family) recognise(stored, marks.semi);
            if (rules_.family && rules_.family->marker == LayerMarker::Numbered) {
                if (stored.find(";LAYER", marks.semi) != std::string_view::npos) {
                    parola = split(stored, ':', 2);
                    layerLine(split(parola, ' ', 1), stored, number);
                    // The rest of the rules see the text after the colon; its axes
                    // are the part of it that lies in the command part.
                    axesBegin = parola.empty() ? axesEnd
                                               : static_cast<std::size_t>(parola.data() - stored.data());
                    axesEnd = std::max(axesBegin, std::min(axesEnd, axesBegin + parola.size()));
                    const std::string_view axes = stored.substr(axesBegin, axesEnd - axesBegin);
                    const auto first = [&](char letter) {
                        const std::size_t at = axes.find(letter);
                        return at == std::string_view::npos ? kNoMark : axesBegin + at;
                    };
                    x = first('X');
                    y = first('Y');
                    z = first('Z');
                    g0 = contains(parola, "G0");
                }
            } else if (rules_.family && isMarker(*rules_.family, stored)) {
                startLayer(number, false);
            }
        }

        toolLine(parola, stored, number);

        const std::string_view axesText(text, axesEnd);
        x = axisWordAt(axesText, 'X', x);
        y = axisWordAt(axesText, 'Y', y);
        z = axisWordAt(axesText, 'Z', z);
        const char* const axesStop = text + axesEnd;
        if (x != kNoMark) X_.set(text + x + 1, axesStop);
        if (y != kNoMark) Y_.set(text + y + 1, axesStop);
        if (z != kNoMark) Z_.set(text + z + 1, axesStop);

        if (primo_ && g0) {
            // The origin is the position there: a second reader that has not
            // seen it cannot go on.
            if ((unknown_ & (kX | kY)) && !(X_.known() && Y_.known())) throw CannotContinue{};
            X0_ = X_.value();
            Y0_ = Y_.value();
            primo_ = false;
        }

        if (rules_.family && !parola.empty() && parola[0] == ';') featureLine(parola);

        if (stampa_ && x != kNoMark && y != kNoMark)
            append(X_.value(), Y_.value(), Z_.value(), g0);

        previous_ = stored;
    }

    // True once a family's layer marker has been seen.
    bool recognised() const { return rules_.family != nullptr; }
    // Reads the lines as those of a file without markers; called before the first.
    void readWithoutMarkers() {
        markerless_ = true;
        rules_.family = named_ = &markerlessFamily();
    }
    std::int32_t layersStarted() const { return started_; }

    void finish() {
        if (run_) endRun();
        // After a last layer number of -2 or less the end entry has no place
        // of its own; it then goes to place 0 and the index holds just it.
        ++cont_layer_;
        // The end point only marks where the file leaves the nozzle: not part of
        // the print. A file without markers follows the nozzle in its own position.
        const PathBounds printed = r_.bounds;
        const std::int32_t highest = highest_;
        if (markerless_)
            append(x_, y_, z_, true);
        else
            append(X_.value(), Y_.value(), Z_.value(), true);
        r_.bounds = printed;
        // As plannedLayers counts them: up to the last layer, and up to the
        // highest layer of a printed point.
        r_.plannedLayers = static_cast<std::size_t>(
            std::max<std::int64_t>({std::int64_t{cont_layer_}, std::int64_t{highest} + 1, 0}));
        const std::size_t end = static_cast<std::size_t>(std::max(cont_layer_, 0));
        setIndexSize(end + 1);
        r_.posizione_layer.resize(end + 1);
        r_.posizione_layer[end] = static_cast<std::int32_t>(r_.list_punti.size());
        r_.cont_layer = cont_layer_;
        r_.family = named_;
        r_.colori = planColours({}, r_.posizione_layer.size(), coloreA_iniziale_, coloreB_iniziale_);
        r_.X0 = X0_;
        r_.Y0 = Y0_;
        readPlan();
    }

    // Whether `next`, the second reader of the lines after this one's, read
    // them as this reader would have: it started from what this reader knows
    // now. For a file without markers, also whether its first layer is this
    // reader's current one (its first extruding move came at no new height):
    // then `sameLayer` is set.
    bool canJoin(const LineReader& next, bool& sameLayer) const {
        sameLayer = false;
        if (next.from_.originTaken != !primo_) return false;
        if (!next.markerless_) return true;
        if (!markerless_ || next.from_.relative != relative_ || next.from_.relativeE != relativeE_) return false;
        // Its first absolute E was taken to extrude, and its last X and Y are
        // where this reader's end point goes.
        if (next.eGuessed_ && !(next.guessedE_ > lastE_.value())) return false;
        if (std::isnan(next.x_) || std::isnan(next.y_)) return false;
        if (next.started_ == 0 || started_ == 0 || next.firstStartZ_ > layerZ_ + kLayerRise) return true;
        // No new height: its second layer, if any, must start above this one.
        sameLayer = next.firstStartZ_ <= layerZ_ && (next.started_ == 1 || next.secondStartZ_ > layerZ_ + kLayerRise);
        return sameLayer;
    }

    // Takes over what `next`, the second reader of the lines after this one's,
    // found, as if this reader had read its lines too: its points get what it
    // did not know, its layers counted, line and point numbers follow on.
    // `lines` is the number of lines this reader read; canJoin() was true and
    // gave `sameLayer`. Then finish() as usual.
    void join(LineReader& next, std::size_t lines, bool sameLayer = false) {
        ReadResult& part = next.r_;
        const std::size_t base = r_.list_punti.size();
        const std::size_t count = part.list_punti.size();
        std::array<std::size_t, kUnknowns> from{};
        for (unsigned bit = 0; bit < kUnknowns; ++bit)
            from[bit] = (next.unknown_ >> bit & 1) ? count : next.knownFrom_[bit];
        // A family that counts its layers counted again from 0 there; its
        // first layer may be this reader's last one going on.
        const std::int32_t layers =
            rules_.family->marker == LayerMarker::Numbered ? 0 : started_ - (sameLayer ? 1 : 0);

        // Its first points, made before it knew an axis, the tool or the
        // layer, take what this reader left.
        Punto* const points = part.list_punti.data();
        const float x = toView(X_.value(), X0_), y = toView(Y_.value(), Y0_), z = toView(Z_.value(), 0);
        for (std::size_t i = 0; i < from[kXBit]; ++i) points[i].Coordinate.X = x;
        for (std::size_t i = 0; i < from[kYBit]; ++i) points[i].Coordinate.Y = y;
        for (const OwnPlanar& own : next.ownPlanar_) {
            points[own.point].Coordinate.X = own.x;
            points[own.point].Coordinate.Y = own.y;
        }
        for (std::size_t i = 0; i < from[kZBit]; ++i) points[i].Coordinate.Z = z;
        // A second reader starts on tool 0 and changes it only where it learns
        // the tool, so its points until then already hold 0. A file that
        // names no tool after its start leaves every point unsettled: a pass
        // over all of them that writes nothing new would cost a few ms.
        if (Estrusore_ != 0)
            for (std::size_t i = 0; i < from[kToolBit]; ++i) points[i].estrusore = Estrusore_;
        for (std::size_t i = 0; i < from[kLayerBit]; ++i) points[i].Layer = cont_layer_;
        if (from[kLayerBit] > 0) highest_ = std::max(highest_, cont_layer_);
        if (next.highest_ != kNoPointYet) highest_ = std::max(highest_, next.highest_ + layers);
        const std::size_t unsettled = std::max({from[kXBit], from[kYBit], from[kZBit]});
        for (std::size_t i = 0; i < unsettled; ++i) grow(part.bounds, points[i].Coordinate);
        if (!part.bounds.empty) {
            grow(r_.bounds, part.bounds.min);
            grow(r_.bounds, part.bounds.max);
        }
        releaseUnusedRoom(part.list_punti);
        appendPoints(r_.list_punti, part.list_punti, from[kLayerBit], layers);

        for (const Indexed& at : next.indexed_)
            if (!(sameLayer && at.entry == 0)) indexLayer(at.entry + static_cast<std::size_t>(layers), base + at.point);
        for (const LayerStart& start : part.layerStarts)
            if (!(sameLayer && start.layer == 0))
                r_.layerStarts.push_back(
                    {static_cast<std::uint32_t>(start.line + lines), start.layer + layers, start.beforeLine});
        for (const Edit& edit : next.edits_) edits_.push_back({edit.line + lines, edit.kind});
        for (const std::size_t number : part.foreignMixLines)
            if (r_.foreignMixLines.size() < kMaxForeignMixLines) r_.foreignMixLines.push_back(number + lines);
        r_.foreignMixCount += part.foreignMixCount;
        r_.blocksDropped += part.blocksDropped;
        r_.N_estrusori = std::max(r_.N_estrusori, part.N_estrusori);
        if (next.planNumber_) {
            planJson_ = next.planJson_;
            planNumber_ = next.planNumber_ + lines;
        }

        // Where the file's last lines leave the state.
        if (next.settled_ & kTool) Estrusore_ = next.Estrusore_;
        if (next.settled_ & kLayer) cont_layer_ = next.cont_layer_ + layers;
        if (next.markerless_) {
            if (next.started_ > (sameLayer ? 1 : 0)) layerZ_ = next.layerZ_;
            x_ = next.x_;
            y_ = next.y_;
            z_ = next.z_;
            relative_ = next.relative_;
            relativeE_ = next.relativeE_;
            if (next.eKnown_) lastE_ = next.lastE_;
            drawing_ = next.drawing_;
        }
        started_ += next.started_ - (sameLayer ? 1 : 0);
        if (next.X_.known()) X_ = next.X_;
        if (next.Y_.known()) Y_ = next.Y_;
        if (next.Z_.known()) Z_ = next.Z_;
        stampa_ = next.stampa_;
        previous_ = next.previous_;
        if (next.named_) named_ = next.named_;
        if (primo_ && !next.primo_) {
            primo_ = false;
            X0_ = next.X0_;
            Y0_ = next.Y0_;
        }
        run_ = next.run_;
        runFirst_ = next.runFirst_ + lines;
        runPrevious_ = next.runPrevious_;
        if (next.blockEnd_ != kNoLine) blockEnd_ = next.blockEnd_ + lines;
    }

private:
    // What a second reader does not know at first, one bit each.
    enum UnknownBit : unsigned { kXBit, kYBit, kZBit, kToolBit, kLayerBit, kUnknowns };
    static constexpr unsigned kX = 1u << kXBit, kY = 1u << kYBit, kZ = 1u << kZBit, kTool = 1u << kToolBit,
                              kLayer = 1u << kLayerBit, kAllUnknown = (1u << kUnknowns) - 1;
    static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

    static float toView(float value, float origin) {
        return static_cast<float>((static_cast<double>(value) - origin) / 20.0);
    }

    // Notes, for each thing this reader did not know, the number of points
    // made before it became known. True while an axis is still unknown.
    bool settle() {
        // A file may never name its tool after the hand-over: most calls
        // find nothing new.
        const unsigned known =
            unknown_ & (settled_ | (X_.known() ? kX : 0u) | (Y_.known() ? kY : 0u) | (Z_.known() ? kZ : 0u));
        if (known) [[unlikely]] {
            for (unsigned bit = 0; bit < kUnknowns; ++bit)
                if (known >> bit & 1) knownFrom_[bit] = r_.list_punti.size();
            unknown_ &= ~known;
        }
        return (unknown_ & (kX | kY | kZ)) != 0;
    }

    void layerLine(std::string_view numberText, std::string_view stored, std::size_t number) {
        const auto layer = tryStrToInt(numberText);
        if (!layer) throw LoadError(ConversionError(numberText).what(), number, stored);
        if (*layer > kMaxLayerNumber)
            throw LoadError("Numero di layer troppo grande: " + std::to_string(*layer) +
                                " (massimo " + std::to_string(kMaxLayerNumber) + ")",
                            number, stored);
        if (*layer < kMinLayerNumber)
            throw LoadError("Numero di layer troppo piccolo: " + std::to_string(*layer) +
                                " (minimo " + std::to_string(kMinLayerNumber) + ")",
                            number, stored);
        setLayer(*layer);
        if (*layer >= 0 && isLayerStart(stored))
            r_.layerStarts.push_back({static_cast<std::uint32_t>(number - 1), *layer, false});
        if (*layer >= 0) indexLayer(static_cast<std::size_t>(*layer), r_.list_punti.size());
    }

    void setLayer(std::int32_t layer) {
        cont_layer_ = layer;
        settled_ |= kLayer;
    }

    // The layer `entry` starts at point `point`. A second reader notes it
    // instead: its entries and points are put in place when it is joined.
    void indexLayer(std::size_t entry, std::size_t point) {
        if (continuing_) {
            indexed_.push_back({entry, point});
            return;
        }
        setIndexSize(entry + 1);
        r_.posizione_layer[entry] = static_cast<std::int32_t>(point);
        if (written_.empty() || written_.back() != entry) written_.push_back(entry);
    }

    // The index holds the layers up to the latest layer line: a lower number
    // drops the entries above it, and they read 0 when a higher number brings
    // them back. The vector itself only grows (zero-filled once); the entries
    // dropped are cleared one by one, each at most once per write, so that
    // numbers jumping up and down cost no more than the lines that give them.
    void setIndexSize(std::size_t size) {
        while (!written_.empty() && written_.back() >= size) {
            r_.posizione_layer[written_.back()] = 0;
            written_.pop_back();
        }
        if (r_.posizione_layer.size() < size) r_.posizione_layer.resize(size);
    }

    // A line starting with 'M' or 'S': true when it is part of a block this
    // program wrote (so far), which then touches nothing else.
    bool blockLine(std::string_view stored, std::size_t number) {
        // The one-line blocks written for RepRapFirmware and Klipper.
        if (isOwnMixLine(stored)) {
            if (run_) endRun();
            edits_.push_back({number - 1, Edit::Drop1});
            ++r_.blocksDropped;
            blockEnd_ = number;
            return true;
        }
        int channel = 0;
        switch (mixLine(stored, channel)) {
            case MixLine::Weight:
                if (channel != run_) {
                    if (run_) endRun();
                    if (channel != 0) {
                        foreign(number);
                        return true;
                    }
                }
                if (run_ == 0) {
                    runFirst_ = number;
                    runPrevious_ = previous_;
                }
                ++run_;
                return true;
            case MixLine::Commit:
                if (run_ == 3) {
                    edits_.push_back({runFirst_ - 1, Edit::Drop4});
                    ++r_.blocksDropped;
                    blockEnd_ = number;
                    previous_ = runPrevious_;
                    run_ = 0;
                } else {
                    if (run_) endRun();
                    foreign(number);
                }
                return true;
            case MixLine::Foreign:
                if (run_) endRun();
                foreign(number);
                return false;
            case MixLine::None:
                break;
        }
        if (run_) endRun();
        return false;
    }

    // A run of block lines that broke off: its lines are someone else's.
    void endRun() {
        for (int i = 0; i < run_; ++i) foreign(runFirst_ + static_cast<std::size_t>(i));
        run_ = 0;
    }

    void foreign(std::size_t number) {
        if (r_.foreignMixLines.size() < kMaxForeignMixLines) r_.foreignMixLines.push_back(number);
        ++r_.foreignMixCount;
    }

    // Only the last plan line counts: it is read once the lines are over.
    void planLine(std::string_view json, std::size_t number) {
        edits_.push_back({number - 1, Edit::Drop1});
        planJson_ = json;
        planNumber_ = number;
    }

    void readPlan() {
        if (planNumber_ == 0) return;
        try {
            r_.plan = parsePlan(planJson_, "riga " + std::to_string(planNumber_));
            r_.planProblem.clear();
        } catch (const std::exception& e) {
            r_.plan.reset();
            r_.planProblem = e.what();
        }
    }

public:
    // Lines the stored text leaves out or changes, in line order.
    struct Edit {
        enum Kind { Drop4, Drop1, Uncomment };
        std::size_t line;  // index of the (first) line
        Kind kind;
    };
    const std::vector<Edit>& edits() const { return edits_; }

    // The first family whose layer marker the line is, if any; `semi` is
    // where its first ';' lies. A reader that has not recognised a family yet
    // recognises it on such a line.
    static const SlicerFamily* findMarker(std::string_view stored, std::size_t semi) {
        for (const SlicerFamily& f : slicerFamilies()) {
            // A numbered marker is ";LAYER:" wherever the comment starts; the
            // number is checked (and refused) by the layer rule itself.
            const bool found = f.marker == LayerMarker::Numbered
                                   ? startsWith(stored.substr(semi), ";LAYER:")
                                   : isMarker(f, stored);
            if (found) return &f;
        }
        return nullptr;
    }

private:

    // The first layer marker of any family decides the file's family.
    void recognise(std::string_view stored, std::size_t semi) {
        const SlicerFamily* const marked = findMarker(stored, semi);
        if (!marked) return;
        const auto families = slicerFamilies();
        rules_.family = named_ = marked;
        // Families that share this marker are told apart by their feature names.
        std::size_t end = static_cast<std::size_t>(marked - families.data()) + 1;
        while (end < families.size() && families[end].marker == marked->marker &&
               families[end].markerText == marked->markerText)
            ++end;
        rules_.candidatesEnd = families.data() + end;
        // The second bytes that the feature prefixes of these families start with.
        for (const SlicerFamily* c = rules_.family; c != rules_.candidatesEnd; ++c)
            for (const FeatureRule& rule : c->featureRules) {
                if (rule.prefix.size() < 2) rules_.anySecondByte = true;
                else rules_.secondByte[static_cast<unsigned char>(rule.prefix[1])] = true;
            }
        // Those of the comments the other rules read: the plan line, the
        // tool lines a block replaced, and the layer markers.
        const std::string_view marker = marked->markerText;
        rules_.quietComments = !rules_.anySecondByte && marked->marker != LayerMarker::Numbered &&
                               marker.size() >= 2 && marker[0] == ';';
        rules_.readComment = rules_.secondByte;
        for (const std::string_view text : {kPlanLinePrefix, std::string_view(";T0"), marker})
            if (text.size() >= 2) rules_.readComment[static_cast<unsigned char>(text[1])] = true;
    }

    static bool isMarker(const SlicerFamily& f, std::string_view stored) {
        switch (f.marker) {
            case LayerMarker::Line: return trimRight(stored) == f.markerText;
            case LayerMarker::Prefix: return startsWith(stored, f.markerText);
            case LayerMarker::PrefixNumber: {
                const std::size_t n = f.markerText.size();
                return stored.size() > n && startsWith(stored, f.markerText) && stored[n] >= '0' && stored[n] <= '9';
            }
            case LayerMarker::Numbered:
            case LayerMarker::None: break;
        }
        return false;
    }

    // A layer of a family that counts its layers: 0, 1, 2, ... in marker order.
    void startLayer(std::size_t number, bool beforeLine) {
        const std::int32_t layer = started_++;
        setLayer(layer);
        indexLayer(static_cast<std::size_t>(layer), r_.list_punti.size());
        r_.layerStarts.push_back({static_cast<std::uint32_t>(number - 1), layer, beforeLine});
    }

    // "T0" and "T1" select the tool; a higher number (below 255, which some
    // printers use for other purposes) is a third tool.
    void toolLine(std::string_view parola, std::string_view stored, std::size_t number) {
        if (parola.size() < 2 || parola.size() > 4 || parola[0] != 'T') return;
        int tool = 0;
        for (const char c : parola.substr(1)) {
            if (c < '0' || c > '9') return;
            tool = tool * 10 + (c - '0');
        }
        if (parola.size() == 2 && tool == 0) {
            Estrusore_ = 0;
            settled_ |= kTool;
        } else if (parola.size() == 2 && tool == 1) {
            Estrusore_ = 1;
            settled_ |= kTool;
            r_.N_estrusori = 2;
        } else if (tool >= 2 && tool < 255 && parola[1] != '0') {
            throw LoadError("The file changes among more than two tools (" + std::string(parola) +
                                "): a mixing nozzle plan covers at most two, T0 and T1",
                            number, stored);
        }
    }

    // A feature line of the file's family switches recording on (outer walls
    // and skin) or off.
    void featureLine(std::string_view line) {
        const FeatureMatch match = matchFeature(rules_, line);
        if (match.feature) {
            named_ = match.family;
            showFeature(*match.feature);
        } else if (match.anyName) {
            stampa_ = false;
        }
    }

    void showFeature(const FeatureName& feature) {
        if (!feature.shown) {
            stampa_ = false;
            return;
        }
        switch (feature.start) {
            case FeatureStart::PreviousLine: {
                // The wall starts where the line before the marker left the
                // nozzle; that line was read while recording was off. With no
                // line before, the start is (0, 0).
                const std::string_view before = previous_.substr(0, previous_.find(';'));
                append(axisValueIn(before, 'X'), axisValueIn(before, 'Y'), Z_.value(), true, true);
                break;
            }
            case FeatureStart::Current:
                if (!stampa_) append(X_.value(), Y_.value(), Z_.value(), true);
                break;
            case FeatureStart::None: break;
        }
        stampa_ = true;
    }

    // A file without markers: heights come from the moves, absolute or
    // relative (G91), and a layer starts at the first extruding move above the
    // current layer's height, so a lift between moves is no layer. Every
    // extruding move is recorded.
    void markerlessLine(const char* text, const LineMarks& marks, std::string_view stored, std::string_view parola,
                        std::size_t number) {
        // (A plain drawing move reads the same here as in plainDrawingMove,
        // which line() tries first.)
        toolLine(parola, stored, number);
        const std::size_t end = marks.semi == kNoMark ? marks.length : marks.semi;
        const std::string_view command = stored.substr(0, end);
        CommandWord word;
        if (!commandWord(command, word) || (word.letter != 'G' && word.letter != 'M')) return;
        const char letter = word.letter;
        const int code = word.code;
        const char* const stop = text + end;
        const std::size_t e = axisWordAt(command, 'E', command.find('E', word.rest));
        const std::size_t xAt = axisWordAt(command, 'X', marks.x), yAt = axisWordAt(command, 'Y', marks.y),
                          zAt = axisWordAt(command, 'Z', marks.z);
        const auto value = [&](std::size_t at, char axis) { return wordValue(text + at + 1, stop, axis); };
        if (letter == 'M') {
            if (code == 82) relativeE_ = false;
            if (code == 83) relativeE_ = true;
            return;
        }
        if (code == 90 || code == 91) {
            relative_ = relativeE_ = code == 91;
            return;
        }
        if (code == 92) {
            if (e != std::string_view::npos) {
                lastE_.set(extrusionValue(text + e + 1, stop));
                eKnown_ = true;
            }
            if (zAt != kNoMark) z_ = static_cast<float>(value(zAt, 'Z'));
            if (xAt != kNoMark) x_ = static_cast<float>(value(xAt, 'X'));
            if (yAt != kNoMark) y_ = static_cast<float>(value(yAt, 'Y'));
            return;
        }
        if (code > 3) return;
        MoveWords words;
        if (xAt != kNoMark) words.x = static_cast<float>(value(xAt, 'X'));
        if (yAt != kNoMark) words.y = static_cast<float>(value(yAt, 'Y'));
        if (zAt != kNoMark) words.z = static_cast<float>(value(zAt, 'Z'));
        if (e != std::string_view::npos) words.e = extrusionValue(text + e + 1, stop);
        markerlessMove(code, words, marks.g0, number);
    }

    // The words of a move (G0 to G3) in a file without markers: those it
    // gives. An E that is a plain number of at most eight digits may come as
    // its digits instead.
    struct MoveWords {
        std::optional<float> x, y, z;
        std::optional<double> e;
        const DigitRun* eDigits = nullptr;
    };

    // Most lines of a file without markers are "G1 X<x> Y<y> E<e>" and
    // nothing else, with plain numbers: such a line is read here, as the rules
    // of markerlessLine read it, without looking for each word. False, with
    // nothing read, for any other line.
    bool plainDrawingMove(const char* text, const LineMarks& marks, std::size_t number) {
        if (marks.x != 3 || marks.semi != kNoMark || marks.z != kNoMark || marks.length < 10) return false;
        if (text[0] != 'G' || text[1] != '1' || text[2] != ' ') return false;
        const char* const stop = text + marks.length;
        const DigitRun x = digitRun(text + 4), y = x.end[0] == ' ' && x.end[1] == 'Y' ? digitRun(x.end + 2) : x;
        if (y.end == x.end || static_cast<std::size_t>(x.end + 1 - text) != marks.y) return false;
        if (y.end[0] != ' ' || y.end[1] != 'E') return false;
        const DigitRun e = digitRun(y.end + 2);
        if (e.end != stop || x.digits + x.fraction > 8 || y.digits + y.fraction > 8 || e.digits + e.fraction > 8)
            return false;
        const float toX = static_cast<float>(shortRunValue(x)), toY = static_cast<float>(shortRunValue(y));
        if (steadyDrawingMove(toX, toY, e)) return true;
        MoveWords words;
        words.x = toX;
        words.y = toY;
        words.eDigits = &e;
        markerlessMove(1, words, false, number);
        return true;
    }

    // A plain drawing move (see plainDrawingMove) as markerlessMove reads it,
    // where little can happen: moves and E are absolute and known, and the
    // move either extrudes on from the point before, in the same layer, or
    // draws nothing. False, with nothing read, for any other move.
    bool steadyDrawingMove(float toX, float toY, const DigitRun& e) {
        if (relative_ || relativeE_ || !eKnown_ || std::isnan(x_) || std::isnan(y_)) return false;
        const bool extrudes = lastE_.exceededBy(e);
        if (extrudes && (!drawing_ || started_ == 0 || z_ > layerZ_ + kLayerRise)) return false;
        lastE_.set(e);
        x_ = toX;
        y_ = toY;
        drawing_ = extrudes;
        if (extrudes) append(x_, y_, z_, false);
        return true;
    }

    // A move G0 to G3 (`code`) of a file without markers, with the words it
    // gives; `g0` as LineMarks::g0.
    void markerlessMove(int code, const MoveWords& words, bool g0, std::size_t number) {
        const float fromX = x_, fromY = y_;
        const auto move = [&](float& axis, const std::optional<float>& v) {
            if (v) axis = relative_ ? axis + *v : *v;
        };
        move(x_, words.x);
        move(y_, words.y);
        move(z_, words.z);
        if (primo_ && g0) {
            if (continuing_ && (std::isnan(x_) || std::isnan(y_))) throw CannotContinue{};
            X0_ = x_;
            Y0_ = y_;
            primo_ = false;
        }
        const bool planar = words.x || words.y;
        bool extrudes = false;
        if (words.e || words.eDigits) {
            const DigitRun* const digits = words.eDigits;
            if (relativeE_)
                extrudes = digits ? digits->value != 0 && !digits->negative : *words.e > 0;
            else
                extrudes = digits ? lastE_.exceededBy(*digits) : *words.e > lastE_.value();
            if (!relativeE_) {
                if (!eKnown_) {
                    // A second reader does not know the E before: a move that
                    // would draw is taken to extrude, and the join checks it.
                    extrudes = true;
                    if (code != 0 && planar) {
                        eGuessed_ = true;
                        guessedE_ = digits ? exactRunValue(*digits) : *words.e;
                    }
                    eKnown_ = true;
                }
                if (digits)
                    lastE_.set(*digits);
                else
                    lastE_.set(*words.e);
            }
        }
        if (!(extrudes && code != 0 && planar)) {
            if (planar || words.z) drawing_ = false;
            return;
        }
        if (continuing_ && (std::isnan(fromX) || std::isnan(fromY) || std::isnan(x_) || std::isnan(y_)))
            throw CannotContinue{};
        if (started_ == 0 || z_ > layerZ_ + kLayerRise) {
            // The join decides whether a second reader's first layer is new.
            if (started_ == 0) firstStartZ_ = z_;
            if (started_ == 1) secondStartZ_ = z_;
            startLayer(number, true);
            layerZ_ = z_;
        }
        if (!drawing_) append(fromX, fromY, z_, true);
        append(x_, y_, z_, false);
        drawing_ = true;
    }

    // `ownPlanar`: x and y come from the line's own text, not from the latest X and Y.
    void append(float x, float y, float z, bool start, bool ownPlanar = false) {
        const Point3D at{toView(x, X0_), toView(y, Y0_), toView(z, 0)};
        if (unknown_ && settle()) {
            // An axis this reader has not seen yet: the point is put right,
            // and into the box, when the reader is joined.
            if (ownPlanar) ownPlanar_.push_back({r_.list_punti.size(), at.X, at.Y});
            noteLayer();
            addPoint(at, start);
            return;
        }
        noteLayer();
        addPoint(at, start);
        grow(r_.bounds, at);
    }

    void addPoint(const Point3D& at, bool start) {
        appendPoint(r_.list_punti, at, cont_layer_, Estrusore_, start);
    }

    // The highest layer of the points, kept with the read rather than found
    // in a pass of its own; a second reader counts those whose layer it knows.
    void noteLayer() {
        if (!(unknown_ & kLayer)) highest_ = std::max(highest_, cont_layer_);
    }

    // The box grows with the read rather than in a pass of its own. Every
    // coordinate is a number (a text that is none reads as 0), so the box
    // does not depend on the order in which points join it.
    static void grow(PathBounds& b, const Point3D& at) {
        if (b.empty) {
            b.min = b.max = at;
            b.empty = false;
            return;
        }
        b.min.X = std::min(b.min.X, at.X);
        b.min.Y = std::min(b.min.Y, at.Y);
        b.min.Z = std::min(b.min.Z, at.Z);
        b.max.X = std::max(b.max.X, at.X);
        b.max.Y = std::max(b.max.Y, at.Y);
        b.max.Z = std::max(b.max.Z, at.Z);
    }

    ReadResult& r_;
    const coloreMYC& coloreA_iniziale_;
    const coloreMYC& coloreB_iniziale_;
    // The latest X, Y and Z. Most values are overwritten before anything
    // uses them, so a value text is only read when it is needed.
    template <char Letter>
    class Axis {
    public:
        void set(const char* text, const char* end) {
            text_ = text;
            end_ = end;
            known_ = true;
        }
        // A second reader does not know the value before its first lines give it.
        void forget() { known_ = false; }
        bool known() const { return known_; }
        float value() {
            if (text_) {
                value_ = axisValue(text_, end_, Letter);
                text_ = nullptr;
            }
            return value_;
        }

    private:
        const char* text_ = nullptr;  // unread value text in the line buffer
        const char* end_ = nullptr;
        float value_ = 0;
        bool known_ = true;
    };
    Axis<'X'> X_;
    Axis<'Y'> Y_;
    Axis<'Z'> Z_;
    float X0_ = 0, Y0_ = 0;
    bool stampa_ = false;
    bool primo_ = true;
    std::int32_t cont_layer_ = 0;
    std::uint8_t Estrusore_ = 0;
    std::string_view previous_;
    std::vector<std::size_t> written_;  // index entries set, in increasing order
    // The family whose markers the file uses, the end of the families that
    // share them, and the one whose feature names it uses (the one shown).
    FamilyRules rules_;
    const SlicerFamily* named_ = nullptr;
    std::int32_t started_ = 0;  // layers counted so far
    static constexpr std::int32_t kNoPointYet = std::numeric_limits<std::int32_t>::min();
    std::int32_t highest_ = kNoPointYet;  // the highest layer of a point so far (see noteLayer)
    // A file without markers: the nozzle's position, the extrusion state and
    // the current layer's height.
    bool markerless_ = false;
    bool relative_ = false, relativeE_ = false, drawing_ = false;
    float x_ = 0, y_ = 0, z_ = 0, layerZ_ = 0;
    // The last absolute E. One read as a plain number of at most eight
    // digits is kept as its digits: the next one, written with as many
    // decimals, as Slic3r writes them all, is compared digit for digit, and
    // the division that gives its double is only made where a double is
    // needed. Both ways compare alike: such numbers are far enough apart for
    // their doubles, each the nearest to its number, to keep their order.
    // The digits are kept as one signed number, so that a -0 kept so reads as
    // 0, which no comparison tells apart.
    class LastE {
    public:
        void set(double value) {
            value_ = value;
            hasDigits_ = false;
        }
        void set(const DigitRun& digits) {
            digits_ = signedDigits(digits);
            fraction_ = digits.fraction;
            hasDigits_ = true;
        }
        double value() const {
            if (hasDigits_) {
                value_ = static_cast<double>(digits_) / kTens[fraction_];
                hasDigits_ = false;
            }
            return value_;
        }
        // Whether `next`, a plain number of at most eight digits, lies beyond.
        bool exceededBy(const DigitRun& next) const {
            if (hasDigits_ && fraction_ == next.fraction) return signedDigits(next) > digits_;
            return exactRunValue(next) > value();
        }

    private:
        static std::int64_t signedDigits(const DigitRun& run) {
            const auto magnitude = static_cast<std::int64_t>(run.value);
            return run.negative ? -magnitude : magnitude;
        }
        mutable double value_ = 0;
        // The value's digits, signed, and how many of them follow the point,
        // while the value is not worked out yet.
        std::int64_t digits_ = 0;
        std::ptrdiff_t fraction_ = 0;
        mutable bool hasDigits_ = false;
    };
    LastE lastE_;
    // A layer starts this far above the current one: a lift between moves is none.
    static constexpr float kLayerRise = 0.0001f;
    // A second reader of such a file: whether it has read an absolute E yet
    // (its X and Y are NaN until it reads them), the first absolute E it took
    // to extrude, and the heights of its first two layers.
    bool eKnown_ = true;
    bool eGuessed_ = false;
    double guessedE_ = 0;
    float firstStartZ_ = 0, secondStartZ_ = 0;
    // The block being recognised: how many of its weight lines have been seen,
    // the number of its first line and what `previous_` was before it.
    int run_ = 0;
    std::size_t runFirst_ = 0;
    std::string_view runPrevious_;
    // Number of the last line of the latest block; none yet, so that a first
    // line ";T1" is a comment.
    std::size_t blockEnd_ = kNoLine;
    std::vector<Edit> edits_;
    std::string_view planJson_;  // the last plan line's JSON and its number (0: none)
    std::size_t planNumber_ = 0;
    // A second reader: what it does not know yet, the points made before each
    // became known, what it learned of the tool and the layer, and the layers
    // it indexed.
    bool continuing_ = false;
    Continuation from_;  // what it started from
    unsigned unknown_ = 0;
    unsigned settled_ = 0;
    std::array<std::size_t, kUnknowns> knownFrom_{};
    struct Indexed {
        std::size_t entry;
        std::size_t point;
    };
    std::vector<Indexed> indexed_;
    struct OwnPlanar {  // a point made while an axis was unknown, with its own X and Y
        std::size_t point;
        float x, y;
    };
    std::vector<OwnPlanar> ownPlanar_;
};

}  // namespace pigmenta::reading
