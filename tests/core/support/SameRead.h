// Comparing two reads field by field: what a read shared between two readers
// gives must be what one reader gives, to the bit.
#pragma once

#include "ReadText.h"

#include "gcode/GcodeReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace testsupport {

// The layers a plan covers, counted from the points as the plan counts them:
// up to the last layer, and up to the highest layer of a point but the end one.
inline std::size_t layersOfPoints(const pigmenta::ReadResult& r) {
    std::int64_t layers = std::max<std::int64_t>(r.cont_layer, 0);
    for (std::size_t i = 0; i + 1 < r.list_punti.size(); ++i)
        layers = std::max<std::int64_t>(layers, std::int64_t{r.list_punti[i].Layer} + 1);
    return static_cast<std::size_t>(layers);
}

// Everything a read found but the lines themselves: the path, its index and
// layers, the plan and the other programs' mixing commands.
inline void expectSameFindings(const pigmenta::ReadResult& actual, const pigmenta::ReadResult& expected,
                               const std::string& context) {
    SCOPED_TRACE(context);
    EXPECT_EQ(actual.plannedLayers, expected.plannedLayers);
    EXPECT_EQ(actual.plannedLayers, layersOfPoints(actual));
    EXPECT_EQ(actual.posizione_layer, expected.posizione_layer);
    EXPECT_EQ(actual.N_estrusori, expected.N_estrusori);
    EXPECT_EQ(actual.cont_layer, expected.cont_layer);
    EXPECT_EQ(actual.X0, expected.X0);
    EXPECT_EQ(actual.Y0, expected.Y0);
    EXPECT_EQ(actual.family, expected.family);
    EXPECT_EQ(actual.bounds, expected.bounds);
    EXPECT_EQ(actual.layerStarts, expected.layerStarts);
    EXPECT_EQ(actual.plan, expected.plan);
    EXPECT_EQ(actual.planProblem, expected.planProblem);
    EXPECT_EQ(actual.blocksDropped, expected.blocksDropped);
    EXPECT_EQ(actual.foreignMixLines, expected.foreignMixLines);
    EXPECT_EQ(actual.foreignMixCount, expected.foreignMixCount);
    ASSERT_EQ(actual.list_punti.size(), expected.list_punti.size());
    for (std::size_t i = 0; i < expected.list_punti.size(); ++i) {
        const pigmenta::Punto &a = actual.list_punti[i], &e = expected.list_punti[i];
        // Bit for bit, so that a NaN read from a file compares too.
        ASSERT_TRUE(std::memcmp(&a.Coordinate, &e.Coordinate, sizeof a.Coordinate) == 0 && a.Layer == e.Layer &&
                    a.estrusore == e.estrusore && a.start == e.start)
            << "point " << i << " of " << expected.list_punti.size();
        ASSERT_EQ(actual.colori.of(a, i), expected.colori.of(e, i)) << "point " << i;
    }
}

inline void expectSameRead(const pigmenta::ReadResult& actual, const pigmenta::ReadResult& expected,
                           const std::string& context) {
    EXPECT_EQ(lines(actual.codice), lines(expected.codice)) << context;
    expectSameFindings(actual, expected, context);
}

}  // namespace testsupport
