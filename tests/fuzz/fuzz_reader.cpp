// Any bytes offered as a G-code file: the check and the read either refuse
// them with a LoadError or give a consistent result; never a crash, a hang or
// unbounded memory.
#include "gcode/GcodeReader.h"
#include "gcode/InputCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace pigmenta;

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
    } catch (const LoadError&) {
    }
    return 0;
}
