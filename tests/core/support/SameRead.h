// Comparing two reads field by field: what a read shared between two readers
// gives must be what one reader gives, to the bit.
#pragma once

#include "ReadText.h"

#include "gcode/GcodeReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace testsupport {

// Everything a read found but the lines themselves: the path, its index and
// layers, the plan and the other programs' mixing commands.
inline void expectSameFindings(const pigmenta::ReadResult& actual, const pigmenta::ReadResult& expected,
                               const std::string& context) {
    SCOPED_TRACE(context);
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
