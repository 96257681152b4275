#include "gcode/ColourSchedule.h"

#include <algorithm>

namespace pigmenta {

std::vector<ordine_layer> buildSchedule(const std::vector<Punto>& list_punti, std::int32_t lastLayer,
                                        const coloreMYC& coloreA_iniziale,
                                        const coloreMYC& coloreB_iniziale) {
    // 64-bit sizes: lastLayer + 2 must not wrap for the largest layer numbers.
    std::int64_t length = std::max<std::int64_t>(std::int64_t{lastLayer} + 2, 1);
    for (const Punto& p : list_punti) length = std::max<std::int64_t>(length, std::int64_t{p.Layer} + 1);

    std::vector<ordine_layer> ordinati(static_cast<std::size_t>(length));
    // The index of the last point filed in each half; the colours are copied
    // once per entry at the end rather than once per point.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> lastE0(ordinati.size(), kNone);
    std::vector<std::size_t> lastE1(ordinati.size(), kNone);

    std::int32_t cursor = 0;
    for (std::size_t i = 0; i < list_punti.size(); ++i) {
        const Punto& p = list_punti[i];
        // Layer numbers that fall back start another object printed after
        // the first: the cursor starts again at its layer, so the layers that
        // the index (and with it the plan) reaches are filed where the layer
        // lines will look for them. Raft layers (negative) stay in entry 0.
        if (i > 0 && p.Layer < list_punti[i - 1].Layer) cursor = std::min(cursor, std::max(p.Layer, 0));
        if (cursor < p.Layer) ++cursor;
        const auto at = static_cast<std::size_t>(cursor);
        ordinati[at].layer = p.Layer;
        (p.estrusore == 0 ? lastE0 : lastE1)[at] = i;
    }

    // A half no point reached takes the same half of the entry before: an
    // all-zero half would make Marlin's M164 divide by zero, and a tool that
    // records no point in a layer (it prints only infill there) keeps its mix.
    for (std::size_t i = 0; i < ordinati.size(); ++i) {
        ordinati[i].E0 = lastE0[i] != kNone ? list_punti[lastE0[i]].colore
                         : i == 0           ? coloreA_iniziale
                                            : ordinati[i - 1].E0;
        ordinati[i].E1 = lastE1[i] != kNone ? list_punti[lastE1[i]].colore
                         : i == 0           ? coloreB_iniziale
                                            : ordinati[i - 1].E1;
    }
    return ordinati;
}

}  // namespace pigmenta
