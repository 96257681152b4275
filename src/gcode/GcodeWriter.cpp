#include "gcode/GcodeWriter.h"

#include "gcode/AtomicFile.h"
#include "gcode/ColourSchedule.h"
#include "gcode/MixFormat.h"
#include "gcode/SaveError.h"
#include "model/TextRoutines.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace pigmenta {

namespace {

// Collects the output in one large buffer and hands it on in big chunks, so
// that the per-line cost is a memcpy.
class ChunkBuffer {
public:
    explicit ChunkBuffer(const GcodeSink& sink)
        : sink_(sink), data_(std::make_unique_for_overwrite<char[]>(kWriterChunk)) {}

    void put(std::string_view bytes) {
        if (bytes.size() > kWriterChunk - used_) {
            flush();
            if (bytes.size() > kWriterChunk) {
                sink_(bytes);
                return;
            }
        }
        std::memcpy(data_.get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }

    void flush() {
        if (used_ == 0) return;
        sink_(std::string_view(data_.get(), used_));
        used_ = 0;
    }

private:
    const GcodeSink& sink_;
    std::unique_ptr<char[]> data_;
    std::size_t used_ = 0;
};

// The block text of the last colour asked for, re-formatted only when the
// colour changes; the string keeps its capacity, so this does not allocate
// once warm.
class BlockCache {
public:
    std::string_view plain(const coloreMYC& c) {
        if (!plainValid_ || !sameMix(plainKey_, c)) {
            plainText_.clear();
            appendMixBlock(plainText_, c);
            setKey(plainKey_, c);
            plainValid_ = true;
        }
        return plainText_;
    }

    std::string_view nudged(const coloreMYC& c) {
        if (!nudgedValid_ || !sameMix(nudgedKey_, c)) {
            nudgedText_.clear();
            appendMixBlock(nudgedText_, nudgeMix(c));
            setKey(nudgedKey_, c);
            nudgedValid_ = true;
        }
        return nudgedText_;
    }

private:
    struct Key {
        double M = 0, Y = 0, C = 0;
    };
    static bool sameMix(const Key& k, const coloreMYC& c) { return k.M == c.M && k.Y == c.Y && k.C == c.C; }
    static void setKey(Key& k, const coloreMYC& c) { k = {c.M, c.Y, c.C}; }

    Key plainKey_, nudgedKey_;
    bool plainValid_ = false, nudgedValid_ = false;
    std::string plainText_, nudgedText_;
};

// The height of a move: the text after the first 'Z' up to the next blank,
// the next 'Z' or the end. A text that is no number reads 0, so an odd line
// never stops a save.
float heightOf(std::string_view line) {
    const std::size_t z = line.find('Z');
    if (z == std::string_view::npos) return 0;
    std::string_view text = line.substr(z + 1);
    const std::size_t end = text.find_first_of(" Z");
    if (end != std::string_view::npos) text = text.substr(0, end);
    return tryStrTosingle(text).value_or(0.0f);
}

const coloreMYC& half(const ordine_layer& entry, int estrusore) { return estrusore == 0 ? entry.E0 : entry.E1; }

}  // namespace

void writeGcode(const LineStore& codice, const std::vector<ordine_layer>& ordinati, const GcodeSink& sink) {
    ChunkBuffer out(sink);
    BlockCache blocks;

    const std::int64_t scheduleLength = static_cast<std::int64_t>(ordinati.size());
    std::int32_t layer = -1;
    std::int32_t position = 0;
    int estrusore = 0;
    const coloreMYC* colore = &ordinati.at(0).E0;
    float Z0 = 0;
    float Z1 = 0;

    const std::size_t count = codice.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view parola = codice[i];

        if (contains(parola, "LAYER")) {
            // A "LAYER" text without an integer (a macro such as
            // SET_PRINT_STATS_INFO TOTAL_LAYER=150) is an ordinary line.
            if (const auto number = tryDecimalInt(split(parola, ':', 2))) {
                layer = *number;
                // A number outside the schedule (a layer count in a header)
                // keeps the colour and the position as they were.
                if (layer >= 0 && layer < scheduleLength) {
                    position = layer;
                    colore = &half(ordinati[static_cast<std::size_t>(position)], estrusore);
                }
            }
        }

        bool commented = false;
        if (parola == "T0" || parola == "T1") {
            estrusore = parola[1] == '0' ? 0 : 1;
            colore = &half(ordinati[static_cast<std::size_t>(position)], estrusore);
            if (layer >= 0) {
                out.put(blocks.plain(*colore));
                commented = true;
            }
        }

        if (contains(parola, "RAFT")) {
            colore = &half(ordinati[0], estrusore);
            out.put(blocks.plain(*colore));
        }

        if (commented) out.put(";");
        out.put(parola);
        out.put("\r\n");

        if (layer >= 0 && !commented && !contains(parola, ";") && contains(parola, "Z")) {
            if (contains(parola, "G0")) {
                Z0 = heightOf(parola);
                out.put(blocks.plain(*colore));
            }
            if (contains(parola, "G1")) {
                Z1 = heightOf(parola);
                out.put(Z1 == Z0 ? blocks.plain(*colore) : blocks.nudged(*colore));
            }
        }
    }
    out.flush();
}

void saveGcodeFile(const std::filesystem::path& target, const WorkingState& state, std::int32_t lastLayer) {
    try {
        const std::vector<ordine_layer> ordinati =
            buildSchedule(state.list_punti, lastLayer, state.coloreA_iniziale, state.coloreB_iniziale);
        AtomicFile file(target);
        writeGcode(state.codice, ordinati, [&file](std::string_view chunk) { file.write(chunk); });
        file.commit();
    } catch (const SaveError&) {
        throw;
    } catch (const std::exception& e) {
        throw SaveError(target, e.what());
    }
}

}  // namespace pigmenta
