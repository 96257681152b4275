#include "gcode/GcodeReader.h"

#include "gcode/InputCheck.h"
#include "gcode/GcodeWriter.h"
#include "gcode/LineScan.h"
#include "gcode/MixFormat.h"
#include "plan/PlanColours.h"
#include "model/ConversionError.h"
#include "model/TextRoutines.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pigmenta {

namespace {

// Large buffers are filled page by page; on huge pages that costs far fewer
// page faults. Only a hint: nothing changes where the system ignores it.
void adviseHugePages(const void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = 2u << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// The lines are kept with 32-bit offsets: larger inputs are refused whole.
LoadError tooLarge(std::uintmax_t size, const std::string& file) {
    return LoadError("Il file" + (file.empty() ? std::string() : " \"" + file + "\"") +
                     " è troppo grande: " + std::to_string(size) + " byte (massimo " +
                     std::to_string(LineStore::kMaxBytes) + ")");
}

// The value of an axis letter whose value text starts at `p`: the text up to
// the next blank, the next same letter or `end`. A text that is no number
// reads as 0: an axis value never stops a load.
[[gnu::noinline]] float axisValueSlow(const char* p, const char* end, char letter) {
    const char* stop = p;
    while (stop != end && *stop != ' ' && *stop != letter) ++stop;
    return tryStrTosingle(std::string_view(p, static_cast<std::size_t>(stop - p))).value_or(0.0f);
}

// `*end` must be a ';', ':' or '\n' (the text ends where a line's command
// part, a field or the line ends), so the digit loops need no bound.
inline float axisValue(const char* p, const char* end, char letter) {
    // Plain numbers (sign, digits, one point, digits; at most eight digits)
    // are read here to the same float as tryStrTosingle, which takes every
    // other text. It divides by a power of ten in double; multiplying by the
    // double nearest the inverse can land one step away in double, but for
    // every value of at most eight digits and every fraction length the
    // float is the same (checked for all of them), and a multiplication
    // costs a fraction of a division.
    static constexpr double kInverso[] = {1, 1 / 10.0, 1 / 100.0, 1 / 1e3, 1 / 1e4,
                                          1 / 1e5, 1 / 1e6, 1 / 1e7, 1 / 1e8};
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
    const char* q = p;
    const bool negative = *q == '-';
    if (negative || *q == '+') ++q;
    // Unsigned: a long digit run wraps harmlessly; it is only used for
    // eight digits or fewer, and longer texts go to the general reader.
    std::uint64_t value = 0;
    const char* digitsBegin = q;
    while (digit(*q)) value = value * 10 + (*q++ - '0');
    const auto digits = q - digitsBegin;
    if (*q == '.') {
        const char* fractionBegin = ++q;
        while (digit(*q)) value = value * 10 + (*q++ - '0');
        const auto fraction = q - fractionBegin;
        if ((q == end || *q == ' ' || *q == letter) && digits + fraction <= 8) {
            // An empty fraction reads as "0": the value times 10, over 10,
            // which is the value itself.
            const double signedValue = negative ? -static_cast<double>(value) : static_cast<double>(value);
            return static_cast<float>(signedValue * kInverso[fraction]);
        }
    } else if ((q == end || *q == ' ' || *q == letter) && digits <= 8) {
        const double signedValue = negative ? -static_cast<double>(value) : static_cast<double>(value);
        return static_cast<float>(signedValue);  // no digits: 0
    }
    return axisValueSlow(p, end, letter);
}

// The value after the first `letter` of `text`, 0 when there is none.
float axisValueIn(std::string_view text, char letter) {
    const std::size_t at = text.find(letter);
    if (at == std::string_view::npos) return 0.0f;
    return axisValue(text.data() + at + 1, text.data() + text.size(), letter);
}

// What a line that may be a mixing command is.
enum class MixLine { None, Weight, Commit, Foreign };

bool isWeightText(std::string_view w) {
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
bool startsWith(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    if (prefix.size() >= 2 && (s[0] != prefix[0] || s[1] != prefix[1])) return false;
    return std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Whether `line` may be a mixing command: only "M16…", "M567…" and
// "SET_MIXING…" can be. Most 'M' lines are none, and need no closer look.
bool mayMix(std::string_view line) {
    if (line.size() < 4) return false;
    if (line[0] == 'M') return (line[1] == '1' && line[2] == '6') || (line[1] == '5' && line[2] == '6' && line[3] == '7');
    return startsWith(line, "SET_MIXING");
}

// `line` starts with 'M' or 'S'. A block line in exactly the form the writer
// writes gives Weight (with its channel) or Commit; any other mixing command
// is Foreign.
MixLine mixLine(std::string_view line, int& channel) {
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

// Appends `from` to `to` and empties `from`. Pages of `from` already copied
// are given back as the copy goes on, so that the two never hold the points
// twice over at once.
void appendReleasing(std::vector<Punto>& to, std::vector<Punto>& from) {
    to.reserve(to.size() + from.size());
    constexpr std::size_t kStep = (1u << 20) / sizeof(Punto);
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(from.data());
    std::uintptr_t released = (begin + page - 1) & ~(page - 1);  // the allocation's own first page stays
    for (std::size_t done = 0; done < from.size();) {
        const std::size_t n = std::min(kStep, from.size() - done);
        to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(done),
                  from.begin() + static_cast<std::ptrdiff_t>(done + n));
        done += n;
        const std::uintptr_t copied = (begin + done * sizeof(Punto)) & ~(page - 1);
        if (copied > released && done < from.size()) {
            ::madvise(reinterpret_cast<void*>(released), copied - released, MADV_DONTNEED);
            released = copied;
        }
    }
    std::vector<Punto>().swap(from);
}

std::string_view trimRight(std::string_view s) {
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
};

// What a comment line says about the features.
struct FeatureMatch {
    const SlicerFamily* family = nullptr;  // whose feature name it gives
    const FeatureName* feature = nullptr;  // the feature it starts, if any
    bool anyName = false;                  // a feature prefix with a name no family shows
};

FeatureMatch matchFeature(const FamilyRules& rules, std::string_view line) {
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
struct Continuation {
    FamilyRules rules;
    bool originTaken = false;  // at the first line holding "G0"
    float X0 = 0, Y0 = 0;
};

// A second reader met what it cannot read without the lines before: the first
// reader reads its lines after all.
struct CannotContinue {};

// Whether the lines after `line` can go to a second reader, and whether
// points are then recorded: `line` is a comment that starts a feature or
// names one no family shows, and no rule but the feature rules reads it.
std::optional<bool> recordingAfter(const Continuation& from, std::string_view line) {
    if (line.empty() || line[0] != ';' || startsWith(line, kPlanLinePrefix) || line == ";T0" || line == ";T1" ||
        line.find(";LAYER") != std::string_view::npos)
        return std::nullopt;
    const FeatureMatch match = matchFeature(from.rules, line);
    if (match.feature) return match.feature->shown;
    if (match.anyName) return false;
    return std::nullopt;
}

class Reader {
public:
    Reader(ReadResult& result, const coloreMYC& coloreA_iniziale,
           const coloreMYC& coloreB_iniziale)
        : r_(result),
          coloreA_iniziale_(coloreA_iniziale),
          coloreB_iniziale_(coloreB_iniziale) {}

    // A reader for the lines after `previous`, a line for which
    // recordingAfter(from, previous) gave `recording`. Its line numbers,
    // layers counted and points start from its own first line; join() puts
    // them in place.
    Reader(ReadResult& result, const coloreMYC& coloreA_iniziale, const coloreMYC& coloreB_iniziale,
           const Continuation& from, std::string_view previous, bool recording)
        : Reader(result, coloreA_iniziale, coloreB_iniziale) {
        rules_ = from.rules;
        X0_ = from.X0;
        Y0_ = from.Y0;
        primo_ = !from.originTaken;
        stampa_ = recording;
        previous_ = previous;
        continuing_ = true;
        unknown_ = kAllUnknown;
        X_.forget();
        Y_.forget();
        Z_.forget();
        blockEnd_ = kNoLine;
    }

    bool originTaken() const { return !primo_; }

    // Whether a second reader could now take over: the family is known, and
    // so is the path's origin, unless no line has given it yet.
    std::optional<Continuation> continuation() const {
        if (!rules_.family || markerless_) return std::nullopt;
        return Continuation{rules_, !primo_, X0_, Y0_};
    }

    // One stored line (it stays in place for the whole read), its marks and
    // its number counted from 1.
    void line(const char* text, const LineMarks& marks, std::size_t number) {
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
    // Reads the file again as one without markers.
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
        if (markerless_)
            append(x_, y_, z_, true);
        else
            append(X_.value(), Y_.value(), Z_.value(), true);
        r_.bounds = printed;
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

    // Takes over what `next`, the second reader of the lines after this one's,
    // found, as if this reader had read its lines too: its points get what it
    // did not know, its layers counted, line and point numbers follow on.
    // `lines` is the number of lines this reader read. Then finish() as usual.
    void join(Reader& next, std::size_t lines) {
        ReadResult& part = next.r_;
        const std::size_t base = r_.list_punti.size();
        const std::size_t count = part.list_punti.size();
        std::array<std::size_t, kUnknowns> from{};
        for (unsigned bit = 0; bit < kUnknowns; ++bit)
            from[bit] = (next.unknown_ >> bit & 1) ? count : next.knownFrom_[bit];
        // A family that counts its layers counted again from 0 there.
        const std::int32_t layers = rules_.family->marker == LayerMarker::Numbered ? 0 : started_;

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
        for (std::size_t i = 0; i < from[kToolBit]; ++i) points[i].estrusore = Estrusore_;
        for (std::size_t i = 0; i < from[kLayerBit]; ++i) points[i].Layer = cont_layer_;
        if (layers)
            for (std::size_t i = from[kLayerBit]; i < count; ++i) points[i].Layer += layers;
        const std::size_t unsettled = std::max({from[kXBit], from[kYBit], from[kZBit]});
        for (std::size_t i = 0; i < unsettled; ++i) grow(part.bounds, points[i].Coordinate);
        if (!part.bounds.empty) {
            grow(r_.bounds, part.bounds.min);
            grow(r_.bounds, part.bounds.max);
        }
        appendReleasing(r_.list_punti, part.list_punti);

        for (const Indexed& at : next.indexed_) indexLayer(at.entry + static_cast<std::size_t>(layers), base + at.point);
        for (const LayerStart& start : part.layerStarts)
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
        started_ += next.started_;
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
        const unsigned known =
            settled_ | (X_.known() ? kX : 0u) | (Y_.known() ? kY : 0u) | (Z_.known() ? kZ : 0u);
        for (unsigned bit = 0; bit < kUnknowns; ++bit)
            if ((unknown_ & known) >> bit & 1) knownFrom_[bit] = r_.list_punti.size();
        unknown_ &= ~known;
        return (unknown_ & (kX | kY | kZ)) != 0;
    }

    void layerLine(std::string_view numberText, std::string_view stored, std::size_t number) {
        const auto layer = tryStrToInt(numberText);
        if (!layer) throw LoadError(ConversionError(numberText).what(), number, stored);
        if (*layer > kMaxLayerNumber)
            throw LoadError("Numero di layer troppo grande: " + std::to_string(*layer) +
                                " (massimo " + std::to_string(kMaxLayerNumber) + ")",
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

private:

    // The first layer marker of any family decides the file's family.
    void recognise(std::string_view stored, std::size_t semi) {
        const auto families = slicerFamilies();
        for (std::size_t i = 0; i < families.size(); ++i) {
            const SlicerFamily& f = families[i];
            // A numbered marker is ";LAYER:" wherever the comment starts; the
            // number is checked (and refused) by the layer rule itself.
            const bool found = f.marker == LayerMarker::Numbered
                                   ? startsWith(stored.substr(semi), ";LAYER:")
                                   : isMarker(f, stored);
            if (!found) continue;
            rules_.family = named_ = &f;
            // Families that share this marker are told apart by their feature names.
            std::size_t end = i + 1;
            while (end < families.size() && families[end].marker == f.marker &&
                   families[end].markerText == f.markerText)
                ++end;
            rules_.candidatesEnd = families.data() + end;
            // The second bytes that the feature prefixes of these families start with.
            for (const SlicerFamily* c = rules_.family; c != rules_.candidatesEnd; ++c)
                for (const FeatureRule& rule : c->featureRules) {
                    if (rule.prefix.size() < 2) rules_.anySecondByte = true;
                    else rules_.secondByte[static_cast<unsigned char>(rule.prefix[1])] = true;
                }
            return;
        }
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
        toolLine(parola, stored, number);
        const std::size_t end = marks.semi == kNoMark ? marks.length : marks.semi;
        const std::string_view command = stored.substr(0, end);
        std::size_t i = 0;
        while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
        if (i + 1 >= command.size()) return;
        const char letter = command[i];
        if (letter != 'G' && letter != 'M') return;
        int code = 0;
        std::size_t j = i + 1;
        for (; j < command.size() && command[j] >= '0' && command[j] <= '9' && j < i + 5; ++j)
            code = code * 10 + (command[j] - '0');
        if (j == i + 1 || (j < command.size() && command[j] != ' ' && command[j] != '\t' && command[j] != 'X' &&
                           command[j] != 'Y' && command[j] != 'Z' && command[j] != 'E' && command[j] != 'F'))
            return;
        const char* const stop = text + end;
        const std::size_t e = command.find('E', j);
        const auto value = [&](std::size_t at, char axis) { return axisValue(text + at + 1, stop, axis); };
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
            if (e != std::string_view::npos) lastE_ = value(e, 'E');
            if (marks.z != kNoMark) z_ = value(marks.z, 'Z');
            if (marks.x != kNoMark) x_ = value(marks.x, 'X');
            if (marks.y != kNoMark) y_ = value(marks.y, 'Y');
            return;
        }
        if (code > 3) return;
        const float fromX = x_, fromY = y_;
        const auto move = [&](float& axis, std::size_t at, char name) {
            if (at == kNoMark) return;
            const float v = value(at, name);
            axis = relative_ ? axis + v : v;
        };
        move(x_, marks.x, 'X');
        move(y_, marks.y, 'Y');
        move(z_, marks.z, 'Z');
        if (primo_ && marks.g0) {
            X0_ = x_;
            Y0_ = y_;
            primo_ = false;
        }
        bool extrudes = false;
        if (e != std::string_view::npos) {
            const double amount = value(e, 'E');
            extrudes = relativeE_ ? amount > 0 : amount > lastE_;
            if (!relativeE_) lastE_ = amount;
        }
        const bool planar = marks.x != kNoMark || marks.y != kNoMark;
        if (!(extrudes && code != 0 && planar)) {
            if (planar || marks.z != kNoMark) drawing_ = false;
            return;
        }
        if (started_ == 0 || z_ > layerZ_ + 0.0001f) {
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
            r_.list_punti.emplace_back(at, cont_layer_, Estrusore_, start);
            return;
        }
        // Built in place from every field: no zero-filling first.
        r_.list_punti.emplace_back(at, cont_layer_, Estrusore_, start);
        grow(r_.bounds, at);
    }

    // The box grows with the read rather than in a pass of its own.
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
    // A file without markers: the nozzle's position, the extrusion state and
    // the current layer's height.
    bool markerless_ = false;
    bool relative_ = false, relativeE_ = false, drawing_ = false;
    float x_ = 0, y_ = 0, z_ = 0, layerZ_ = 0;
    double lastE_ = 0;
    // The block being recognised: how many of its weight lines have been seen,
    // the number of its first line and what `previous_` was before it.
    int run_ = 0;
    std::size_t runFirst_ = 0;
    std::string_view runPrevious_;
    std::size_t blockEnd_ = 0;  // number of the last line of the latest block
    std::vector<Edit> edits_;
    std::string_view planJson_;  // the last plan line's JSON and its number (0: none)
    std::size_t planNumber_ = 0;
    // A second reader: what it does not know yet, the points made before each
    // became known, what it learned of the tool and the layer, and the layers
    // it indexed.
    bool continuing_ = false;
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

// Applies the reader's edits to the text, in place: the dropped lines go and
// a commented tool line loses its ';'. The kept starts (`marks`), the number
// of lines and the layer starts follow.
void applyEdits(LineBuffer& bytes, std::vector<LineStore::Offset>& marks, std::size_t& lines,
                std::vector<LayerStart>& layerStarts, const std::vector<Reader::Edit>& edits) {
    if (edits.empty()) return;
    constexpr std::size_t kStride = LineStore::kStride;
    const char* const text = bytes.data();
    const char* const textEnd = text + bytes.size();
    const auto nextLine = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<const char*>(std::memchr(text + at, '\n', textEnd - (text + at))) -
                                        text) + 1;
    };
    // Lines before the first edit stay where they are, and so do the kept
    // starts up to the one before it.
    const std::size_t firstLine = edits.front().line;
    std::size_t i = firstLine / kStride * kStride;
    std::size_t begin = marks[i / kStride];
    marks.resize(i / kStride);
    std::size_t nextStart = 0;  // the layer starts move with their lines
    while (nextStart < layerStarts.size() && layerStarts[nextStart].line < i) ++nextStart;
    std::size_t write = begin;  // bytes kept so far
    std::size_t kept = i;       // lines kept so far
    std::size_t next = 0;       // next edit
    while (i < lines) {
        std::size_t end = nextLine(begin);
        if (next < edits.size() && edits[next].line == i) {
            const auto kind = edits[next++].kind;
            if (kind == Reader::Edit::Drop4 || kind == Reader::Edit::Drop1) {
                for (int k = kind == Reader::Edit::Drop4 ? 4 : 1; k > 0; --k) {
                    ++i;
                    begin = end;
                    if (k > 1) end = nextLine(begin);
                }
                continue;
            }
            ++begin;  // Uncomment
        }
        std::memmove(bytes.data() + write, bytes.data() + begin, end - begin);
        while (nextStart < layerStarts.size() && layerStarts[nextStart].line == i)
            layerStarts[nextStart++].line = static_cast<std::uint32_t>(kept);
        if (kept % kStride == 0) marks.push_back(static_cast<LineStore::Offset>(write));
        write += end - begin;
        ++kept;
        ++i;
        begin = end;
    }
    bytes.resize(write);
    lines = kept;
}

// How far the input has arrived: bytes [0, ready) of the buffer are final
// (read, their CRs removed), and once the input is complete its last line
// ends with '\n'. One thread reads the file while another reads its lines.
class Arrival {
public:
    struct Seen {
        std::size_t ready = 0;
        bool complete = false;
    };
    static Seen completeAt(std::size_t size) { return {size, true}; }

    // Waits until more than `seen` is ready or the input is complete.
    Seen waitBeyond(Seen seen) const {
        const std::uint64_t was = encode(seen);
        std::uint64_t now = state_.load(std::memory_order_acquire);
        while (now == was) {
            state_.wait(was, std::memory_order_acquire);
            now = state_.load(std::memory_order_acquire);
        }
        return {static_cast<std::size_t>(now & ~kComplete), (now & kComplete) != 0};
    }
    void publish(std::size_t ready, bool complete) {
        state_.store(ready | (complete ? kComplete : 0), std::memory_order_release);
        state_.notify_all();
    }

private:
    static constexpr std::uint64_t kComplete = std::uint64_t{1} << 63;
    static std::uint64_t encode(Seen s) { return s.ready | (s.complete ? kComplete : 0); }
    std::atomic<std::uint64_t> state_{0};
};

// One reading of the lines, with its reader. Once the pass is over the reader
// is asked only what it found (recognised, layersStarted, edits): the result
// it wrote to may have moved since.
struct Pass {
    ReadResult result;
    std::vector<LineStore::Offset> marks;  // where every kStride-th line starts
    std::size_t count = 0;                 // lines read
    std::unique_ptr<Reader> reader;
};

// The points a file of `bytes` bytes most likely holds: more than a G-code
// file of typical lines (25 to 35 bytes, half of them or fewer recorded)
// gives, while the address space reserved stays near the file's size.
std::size_t likelyPoints(std::size_t bytes) { return bytes / 16; }

// How the lines of a buffer are shared between two readers on two threads.
// The first reads from the start and claims the text step by step before it
// reads it. Once the whole buffer is in, the second may take over the lines
// from a point beyond the claim: then the first stops there, waits for the
// second and joins what it found.
class Handover {
public:
    struct Claim {
        std::size_t end;  // how far the first reader may read
        bool taken;       // the lines from `end` on are the second reader's
    };

    // The first reader: may it read text[.., want)?
    Claim claim(std::size_t want) {
        std::uint64_t c = claim_.load(std::memory_order_acquire);
        for (;;) {
            if (c & kTaken) return {static_cast<std::size_t>(c & ~kTaken), true};
            if (want <= c) return {want, false};
            if (claim_.compare_exchange_weak(c, want, std::memory_order_acq_rel, std::memory_order_acquire))
                return {want, false};
        }
    }

    // The first reader, once it knows what a second would need.
    void offer(const Continuation& from) {
        continuation_ = from;
        offered_.store(true, std::memory_order_release);
    }
    const Continuation* offered() const {
        return offered_.load(std::memory_order_acquire) ? &continuation_ : nullptr;
    }

    // The second reader: takes the lines from `at` on unless the first has
    // claimed beyond it; `claimed` gets the claim then.
    bool take(std::size_t at, std::uint64_t& claimed) {
        if (claimed > at) return false;
        return claim_.compare_exchange_strong(claimed, at | kTaken, std::memory_order_acq_rel,
                                              std::memory_order_acquire);
    }
    std::uint64_t claimed() const { return claim_.load(std::memory_order_acquire); }

    // The second reader is done (or stopped), its lines in `second`.
    void finished() {
        done_.store(true, std::memory_order_release);
        done_.notify_all();
    }
    void waitFinished() const {
        while (!done_.load(std::memory_order_acquire)) done_.wait(false, std::memory_order_acquire);
    }

    Pass second;                       // the second reader's lines: marks of its own every kStride-th line
    // The length of each of its lines, 255 for 255 or more: where the lines
    // of the whole file's kept starts lie is found from them.
    std::vector<std::uint8_t> lengths;
    std::exception_ptr secondError;    // what stopped it
    bool refused = false;              // it could not go on, or started wrong: the first reader reads its lines
    std::atomic<bool> cancelled{false};  // the first reader failed: the second's lines are not needed

private:
    static constexpr std::uint64_t kTaken = std::uint64_t{1} << 63;
    std::atomic<std::uint64_t> claim_{0};
    std::atomic<bool> offered_{false};
    Continuation continuation_;
    std::atomic<bool> done_{false};
};

// The first reader reads and claims this much text at a time.
constexpr std::size_t kClaimStep = 1 << 20;

// Reads the lines of text[at, size) (text[size - 1] is '\n') as the second
// reader of `handover`, `at` being the start of a line after a feature line
// (recordingAfter gave `recording`). Always ends with handover.finished().
void readSecond(const char* text, std::size_t size, std::size_t at, bool recording, Handover& handover,
                const coloreMYC& coloreA_iniziale, const coloreMYC& coloreB_iniziale) {
    try {
        Pass& pass = handover.second;
        pass.result.list_punti.reserve(likelyPoints(size - at) + 1);
        const char* previous = text + at - 1;
        while (previous != text && previous[-1] != '\n') --previous;
        pass.reader = std::make_unique<Reader>(
            pass.result, coloreA_iniziale, coloreB_iniziale, *handover.offered(),
            std::string_view(previous, static_cast<std::size_t>(text + at - 1 - previous)), recording);
        Reader& reader = *pass.reader;
        std::size_t toMark = 0;
        handover.lengths.reserve((size - at) / 16);
        const auto visit = [&](std::size_t start, const LineMarks& lineMarks) {
            if (toMark-- == 0) {
                pass.marks.push_back(static_cast<LineStore::Offset>(start));
                toMark = LineStore::kStride - 1;
            }
            handover.lengths.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(lineMarks.length, 255)));
            reader.line(text + start, lineMarks, ++pass.count);
        };
        LineScanState scan{at, at, {}};
        while (!handover.cancelled.load(std::memory_order_relaxed)) {
            const std::size_t to = std::min(size, scan.base + kClaimStep);
            scanLines(text, to, to == size, scan, visit);
            if (to == size) break;
        }
    } catch (const CannotContinue&) {
        handover.refused = true;
    } catch (...) {
        handover.secondError = std::current_exception();
    }
    handover.finished();
}

// The reading thread, once text[0, size) is all in: takes over the second
// half of what the first reader has not claimed yet, from the first line
// after a feature line there, and reads it. Does nothing when the first
// reader cannot be continued yet, or is nearly done.
void takeOver(const char* text, std::size_t size, Handover& handover, const coloreMYC& coloreA_iniziale,
              const coloreMYC& coloreB_iniziale) {
    // Less than this left to share is not worth a second reader.
    constexpr std::size_t kLeastShared = 256 << 10;
    const Continuation* from = handover.offered();
    if (!from) return;
    std::uint64_t claimed = handover.claimed();
    for (;;) {
        if (claimed >= size || size - claimed < kLeastShared) return;
        // Both readers go about as fast: each takes half of what is left.
        std::size_t line = claimed + (size - claimed) / 2;
        line = static_cast<std::size_t>(static_cast<const char*>(std::memchr(text + line, '\n', size - line)) - text) + 1;
        std::optional<bool> recording;
        while (line < size) {
            const std::size_t end =
                static_cast<std::size_t>(static_cast<const char*>(std::memchr(text + line, '\n', size - line)) - text);
            recording = recordingAfter(*from, std::string_view(text + line, end - line));
            line = end + 1;
            if (recording) break;
        }
        if (!recording || line >= size) return;
        if (handover.take(line, claimed)) {
            readSecond(text, size, line, *recording, handover, coloreA_iniziale, coloreB_iniziale);
            return;
        }
    }
}

// Reads the lines of `text` as they arrive (`arrival` null: all of
// text[0, size) is there). `pointsHint` is the expected number of points.
// With a `handover`, the lines from where its second reader took over are
// that reader's, and are joined to this pass's.
Pass readPass(const char* text, std::size_t size, const Arrival* arrival, std::size_t pointsHint, bool markerless,
              const coloreMYC& coloreA_iniziale, const coloreMYC& coloreB_iniziale, Handover* handover = nullptr) {
    Pass pass;
    pass.marks.reserve(pointsHint / LineStore::kStride + 1);
    // The points are reserved for what the input most likely holds and grow
    // past it if need be; the pages of an unused tail are never touched.
    pass.result.list_punti.reserve(pointsHint + 1);
    adviseHugePages(pass.result.list_punti.data(), (pointsHint + 1) * sizeof(Punto));
    pass.reader = std::make_unique<Reader>(pass.result, coloreA_iniziale, coloreB_iniziale);
    Reader& reader = *pass.reader;
    if (markerless) reader.readWithoutMarkers();
    std::size_t toMark = 0;  // lines until the next kept start
    const auto visit = [&](std::size_t start, const LineMarks& lineMarks) {
        if (toMark-- == 0) {
            pass.marks.push_back(static_cast<LineStore::Offset>(start));
            toMark = LineStore::kStride - 1;
        }
        reader.line(text + start, lineMarks, ++pass.count);
    };
    LineScanState scan;
    Arrival::Seen seen = arrival ? Arrival::Seen{} : Arrival::completeAt(size);
    bool handedOver = false;
    try {
        for (bool over = false; !over;) {
            if (arrival) seen = arrival->waitBeyond(seen);
            if (!handover) {
                scanLines(text, seen.ready, seen.complete, scan, visit);
                over = seen.complete;
                continue;
            }
            // Step by step, so that the second reader can take over the rest.
            for (;;) {
                const Handover::Claim claim = handover->claim(std::min(seen.ready, scan.base + kClaimStep));
                const bool last = claim.taken || (seen.complete && claim.end == seen.ready);
                scanLines(text, claim.end, last, scan, visit);
                if (!handover->offered())
                    if (const auto from = reader.continuation()) handover->offer(*from);
                handedOver = claim.taken;
                over = last;
                if (over || claim.end == seen.ready) break;
            }
        }
    } catch (...) {
        if (handover) handover->cancelled.store(true, std::memory_order_relaxed);
        throw;
    }
    if (handedOver) {
        handover->waitFinished();
        // The second reader started from the origin as it was offered; a
        // first G0 read since then gave another.
        if (handover->offered()->originTaken != reader.originTaken()) handover->refused = true;
        if (handover->refused) {
            handedOver = false;
            if (arrival)
                while (!seen.complete) seen = arrival->waitBeyond(seen);
            LineScanState rest{scan.lineStart, scan.lineStart, {}};
            scanLines(text, seen.ready, true, rest, visit);
        }
    }
    if (handedOver) {
        const std::size_t lines = pass.count;
        if (handover->secondError) {
            // Its line numbers count from where it took over.
            try {
                std::rethrow_exception(handover->secondError);
            } catch (const LoadError& e) {
                if (e.lineNumber() == 0) throw;
                throw LoadError(e.reason(), e.lineNumber() + lines, e.lineText());
            }
        }
        Pass& second = handover->second;
        reader.join(*second.reader, lines);
        // Its kept starts are every kStride-th of its own lines; those of the
        // whole file lie a few lines further on.
        const std::size_t shift = (LineStore::kStride - lines % LineStore::kStride) % LineStore::kStride;
        const std::uint8_t* const lengths = handover->lengths.data();
        for (std::size_t k = 0; k * LineStore::kStride + shift < second.count; ++k) {
            std::size_t at = second.marks[k];
            for (std::size_t i = k * LineStore::kStride; i < k * LineStore::kStride + shift; ++i)
                at = (lengths[i] < 255 ? at + lengths[i]
                                       : static_cast<std::size_t>(static_cast<const char*>(std::memchr(
                                                                      text + at, '\n', size - at)) - text)) + 1;
            pass.marks.push_back(static_cast<LineStore::Offset>(at));
        }
        pass.count += second.count;
    }
    reader.finish();
    return pass;
}

// Makes a whole buffer ready to be read: cut at a DOS end mark, its last line
// closed with LF (which reads it as it was and gives every line its '\n'),
// every CR removed (before a LF it belongs to the line end, elsewhere it is
// dropped from its line).
void prepare(LineBuffer& bytes) {
    bytes.resize(inputEnd(bytes.data(), bytes.size()));
    if (!bytes.empty() && bytes.back() != '\n') bytes.push_back('\n');
    bytes.resize(removeCarriageReturns(bytes.data(), bytes.size()));
    if (bytes.size() > LineStore::kMaxBytes) throw tooLarge(bytes.size(), "");
}

// What follows the first pass over a prepared buffer: a file with no marker of
// any family is read once more, layered by the heights of its extruding moves;
// then the edits are applied and the lines stored.
ReadResult finishRead(LineBuffer bytes, Pass pass, const coloreMYC& coloreA_iniziale,
                      const coloreMYC& coloreB_iniziale) {
    if (!pass.reader->recognised()) {
        pass = Pass{};  // its points go before the second reading reserves its own
        pass = readPass(bytes.data(), bytes.size(), nullptr, likelyPoints(bytes.size()), true, coloreA_iniziale,
                        coloreB_iniziale);
    }
    if (pass.reader->layersStarted() == 0 && pass.result.family == &markerlessFamily())
        throw LoadError(
            "No layer found: the file has no layer markers (;LAYER:n, ;LAYER_CHANGE, ; CHANGE_LAYER, "
            "; layer N, ; BEGIN_LAYER_OBJECT) and no extruding move (G1, G2 or G3 with X or Y and E)");
    applyEdits(bytes, pass.marks, pass.count, pass.result.layerStarts, pass.reader->edits());
    pass.result.codice = LineStore(std::move(bytes), std::move(pass.marks), pass.count);
    return std::move(pass.result);
}

ReadResult readPrepared(LineBuffer bytes, const coloreMYC& coloreA_iniziale, const coloreMYC& coloreB_iniziale) {
    Pass pass = readPass(bytes.data(), bytes.size(), nullptr, likelyPoints(bytes.size()), false, coloreA_iniziale,
                         coloreB_iniziale);
    return finishRead(std::move(bytes), std::move(pass), coloreA_iniziale, coloreB_iniziale);
}

// What the reading thread delivered.
struct Delivery {
    std::size_t size = 0;  // bytes in the buffer at the end
    bool byte26 = false;   // a byte 26 was read: the input may end before `size`
    int error = 0;         // errno of a failed read, or 0
};

// Reads `size` bytes of `fd` into `bytes` (which holds size + 1) piece by
// piece, removing the CRs of each piece while it is fresh in the cache, and
// publishes each piece to `arrival`. Closes the last line with LF.
Delivery deliver(int fd, std::size_t size, LineBuffer& bytes, Arrival& arrival) {
    // Pieces small enough to stay in the second-level cache between the read
    // and the look for CRs.
    constexpr std::size_t kPiece = 512 * 1024;
    Delivery d;
    std::size_t read = 0;
    while (read < size) {
        char* const piece = bytes.data() + d.size;
        const ssize_t got = ::read(fd, piece, std::min(kPiece, size - read));
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            d.error = errno;
            break;
        }
        if (got == 0) break;  // the file shrank meanwhile
        read += static_cast<std::size_t>(got);
        d.byte26 = d.byte26 || std::memchr(piece, '\x1a', static_cast<std::size_t>(got));
        d.size += removeCarriageReturns(piece, static_cast<std::size_t>(got));
        arrival.publish(d.size, false);
    }
    if (d.size > 0 && bytes[d.size - 1] != '\n') bytes[d.size++] = '\n';
    arrival.publish(d.size, true);
    return d;
}

}  // namespace

ReadResult readGcode(std::string bytes, const coloreMYC& coloreA_iniziale,
                     const coloreMYC& coloreB_iniziale) {
    LineBuffer buffer;
    // One spare byte for the LF that may close the last line.
    buffer.reserve(bytes.size() + 1);
    buffer.assign(bytes.begin(), bytes.end());
    std::string().swap(bytes);
    prepare(buffer);
    return readPrepared(std::move(buffer), coloreA_iniziale, coloreB_iniziale);
}

ReadResult readGcodeHandingOver(std::string bytes, const coloreMYC& coloreA_iniziale,
                                const coloreMYC& coloreB_iniziale, std::size_t from, std::size_t& handedOverAt) {
    LineBuffer buffer;
    buffer.reserve(bytes.size() + 1);
    buffer.assign(bytes.begin(), bytes.end());
    std::string().swap(bytes);
    prepare(buffer);
    const char* const text = buffer.data();
    const std::size_t size = buffer.size();
    const auto nextLine = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<const char*>(std::memchr(text + at, '\n', size - at)) - text) + 1;
    };
    // The line before the first that may go to the second reader.
    std::size_t line = from > 0 ? from - 1 : 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < line && at < size; ++i) at = nextLine(at);

    handedOverAt = 0;
    Handover handover;
    std::optional<Continuation> known;
    try {
        // What the first reader knows by then: a reading of the lines before.
        known = readPass(text, at, nullptr, 0, false, coloreA_iniziale, coloreB_iniziale).reader->continuation();
    } catch (const LoadError&) {
    }
    for (; known && at < size; ++line) {
        const std::size_t end = nextLine(at);
        const auto recording = recordingAfter(*known, std::string_view(text + at, end - 1 - at));
        at = end;
        if (!recording) continue;
        if (at < size) {
            handover.offer(*known);
            std::uint64_t claimed = 0;
            handover.take(at, claimed);
            readSecond(text, size, at, *recording, handover, coloreA_iniziale, coloreB_iniziale);
            handedOverAt = line + 1;
        }
        break;
    }
    Pass pass = readPass(text, size, nullptr, likelyPoints(size), false, coloreA_iniziale, coloreB_iniziale,
                         handedOverAt ? &handover : nullptr);
    return finishRead(std::move(buffer), std::move(pass), coloreA_iniziale, coloreB_iniziale);
}

ReadResult readGcodeFile(const std::filesystem::path& file, const coloreMYC& coloreA_iniziale,
                         const coloreMYC& coloreB_iniziale) {
    const auto failure = [&](const char* what, int error) {
        return LoadError(std::string(what) + " il file \"" + file.string() +
                         "\": " + std::strerror(error));
    };
    const auto outOfMemory = [&] {
        return LoadError("Memoria insufficiente per leggere il file \"" + file.string() + "\"");
    };

    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw failure("Impossibile aprire", errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // Only a regular file is read: a device such as /dev/zero or a pipe has
    // no size to check first and may never end.
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw failure("Impossibile leggere", errno);
    if (S_ISDIR(info.st_mode)) throw failure("Impossibile leggere", EISDIR);
    if (!S_ISREG(info.st_mode))
        throw LoadError("Impossibile leggere il file \"" + file.string() +
                        "\": non è un file regolare (un dispositivo o una pipe)");
    const auto fileSize = static_cast<std::uintmax_t>(info.st_size);
    if (fileSize > LineStore::kMaxBytes) throw tooLarge(fileSize, file.string());
    const auto size = static_cast<std::size_t>(fileSize);

    try {
        // A buffer one byte longer than the file, for the LF that may close
        // its last line. A file that grows meanwhile is read only as far as
        // its size said.
        LineBuffer bytes;
        bytes.reserve(size + 1);
        adviseHugePages(bytes.data(), size + 1);
        bytes.resize(size + 1);

        // The file is read on a thread of its own while this one reads the
        // lines that have arrived.
        // Once it is all in, that thread takes over the second half of the
        // lines this one has not reached yet.
        Arrival arrival;
        Delivery delivered;
        Handover handover;
        std::thread reading;
        try {
            reading = std::thread([&] {
                delivered = deliver(fd, size, bytes, arrival);
                if (!delivered.error && !delivered.byte26)
                    takeOver(bytes.data(), delivered.size, handover, coloreA_iniziale, coloreB_iniziale);
            });
        } catch (const std::system_error&) {
            delivered = deliver(fd, size, bytes, arrival);  // no thread to be had: one after the other
        }
        struct Joiner {
            std::thread& t;
            ~Joiner() {
                if (t.joinable()) t.join();
            }
        };
        std::optional<Pass> pass;
        std::exception_ptr readError;
        {
            Joiner joiner{reading};
            try {
                pass = readPass(bytes.data(), size + 1, &arrival, likelyPoints(size), false, coloreA_iniziale,
                                coloreB_iniziale, reading.joinable() ? &handover : nullptr);
            } catch (...) {
                readError = std::current_exception();
            }
        }
        if (delivered.error) throw failure("Impossibile leggere", delivered.error);
        bytes.resize(delivered.size);
        // Not G-code at all: that is the reason to give, before any the
        // lines gave.
        checkGcodeText(std::string_view(bytes.data(), bytes.size()), file.string());
        if (readError) std::rethrow_exception(readError);
        // A DOS end mark cuts the input: it is read again, as far as the mark.
        if (delivered.byte26) {
            const std::size_t end = inputEnd(bytes.data(), bytes.size());
            if (end < bytes.size()) {
                pass.reset();
                bytes.resize(end);
                prepare(bytes);
                return readPrepared(std::move(bytes), coloreA_iniziale, coloreB_iniziale);
            }
        }
        if (bytes.size() > LineStore::kMaxBytes) throw tooLarge(bytes.size(), file.string());
        return finishRead(std::move(bytes), std::move(*pass), coloreA_iniziale, coloreB_iniziale);
    } catch (const std::bad_alloc&) {
        throw outOfMemory();
    }
}

void installLoad(WorkingState& state, ReadResult&& result) {
    using std::swap;
    swap(state.codice, result.codice);
    swap(state.posizione_layer, result.posizione_layer);
    swap(state.list_punti, result.list_punti);
    swap(state.N_estrusori, result.N_estrusori);
    swap(state.family, result.family);
    swap(state.layerStarts, result.layerStarts);
    swap(state.bounds, result.bounds);
    // The state's own list, over the new path.
    state.colori = planColours(state);
    swap(state.cont_layer, result.cont_layer);
}

}  // namespace pigmenta
