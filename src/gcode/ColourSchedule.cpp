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
    std::vector<bool> reachedE0(ordinati.size(), false);
    std::vector<bool> reachedE1(ordinati.size(), false);

    std::int32_t cursor = 0;
    for (const Punto& p : list_punti) {
        if (cursor < p.Layer) ++cursor;
        ordine_layer& entry = ordinati[static_cast<std::size_t>(cursor)];
        entry.layer = p.Layer;
        if (p.estrusore == 0) {
            entry.E0 = p.colore;
            reachedE0[static_cast<std::size_t>(cursor)] = true;
        } else {
            entry.E1 = p.colore;
            reachedE1[static_cast<std::size_t>(cursor)] = true;
        }
    }

    // An all-zero half would make Marlin's M164 divide by zero; a tool that
    // records no point in a layer (it prints only infill there) keeps the mix
    // it had.
    for (std::size_t i = 0; i < ordinati.size(); ++i) {
        if (!reachedE0[i]) ordinati[i].E0 = i == 0 ? coloreA_iniziale : ordinati[i - 1].E0;
        if (!reachedE1[i]) ordinati[i].E1 = i == 0 ? coloreB_iniziale : ordinati[i - 1].E1;
    }
    return ordinati;
}

}  // namespace pigmenta
