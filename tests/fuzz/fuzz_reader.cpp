// Any bytes offered as a G-code file: the check and the read either refuse
// them with a LoadError or give a consistent result; never a crash, a hang or
// unbounded memory.
#include "gcode/GcodeReader.h"
#include "gcode/InputCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace pigmenta;

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool samePoint(const Point3D& a, const Point3D& b) {
    return sameBits(a.X, b.X) && sameBits(a.Y, b.Y) && sameBits(a.Z, b.Z);
}

// A read whose lines are shared between two readers gives what one gives: the
// points to the bit, the box by value (its corners gather points in another
// order, so a -0 may stand for a 0).
void expectSameRead(const ReadResult& two, const ReadResult& one) {
    if (two.codice.size() != one.codice.size() || two.posizione_layer != one.posizione_layer ||
        two.list_punti.size() != one.list_punti.size() || two.N_estrusori != one.N_estrusori ||
        two.cont_layer != one.cont_layer || !sameBits(two.X0, one.X0) || !sameBits(two.Y0, one.Y0) ||
        two.family != one.family || two.layerStarts != one.layerStarts || two.plan != one.plan ||
        two.planProblem != one.planProblem || two.blocksDropped != one.blocksDropped ||
        two.foreignMixLines != one.foreignMixLines || two.foreignMixCount != one.foreignMixCount ||
        two.bounds != one.bounds)
        std::abort();
    for (std::size_t i = 0; i < one.codice.size(); ++i)
        if (two.codice[i] != one.codice[i]) std::abort();
    for (std::size_t i = 0; i < one.list_punti.size(); ++i) {
        const Punto &a = two.list_punti[i], &b = one.list_punti[i];
        if (!samePoint(a.Coordinate, b.Coordinate) || a.Layer != b.Layer || a.estrusore != b.estrusore ||
            a.start != b.start)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const coloreMYC a{100, 0, 0, "0"}, b{0, 100, 0, "0"};
    try {
        checkGcodeText(bytes, "fuzz.gcode");
    } catch (const LoadError&) {
        // Refused as the file reader would; the bytes are still read below,
        // as readGcode does not check.
    }
    try {
        const ReadResult r = readGcode(bytes, a, b);
        // The index ends with the number of points, and no entry lies beyond it.
        if (r.posizione_layer.empty() || r.posizione_layer.back() != static_cast<std::int32_t>(r.list_punti.size()))
            std::abort();
        for (const std::int32_t at : r.posizione_layer)
            if (at < 0 || at > static_cast<std::int32_t>(r.list_punti.size())) std::abort();
        if (r.list_punti.empty() || !r.list_punti.back().start) std::abort();
        if (r.N_estrusori != 1 && r.N_estrusori != 2) std::abort();
        std::size_t stored = 0;
        for (std::size_t i = 0; i < r.codice.size(); ++i) stored += r.codice[i].size() + 1;
        if (stored > size + 1) std::abort();  // every stored byte comes from the input

        // Handed over to a second reader from the middle on, the same read.
        std::size_t at = 0;
        const ReadResult two = readGcodeHandingOver(bytes, a, b, r.codice.size() / 2, at);
        expectSameRead(two, r);
    } catch (const LoadError& e) {
        // Handed over, the same bytes are refused with the same words.
        const std::string refusal = e.what();
        std::size_t at = 0;
        try {
            readGcodeHandingOver(bytes, a, b, static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) / 2,
                                 at);
            std::abort();
        } catch (const LoadError& again) {
            if (refusal != again.what()) std::abort();
        }
    }
    return 0;
}
