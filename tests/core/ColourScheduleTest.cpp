#include "support/PlanBuilders.h"

#include "gcode/ColourSchedule.h"
#include "model/SplitWork.h"

#include "plan/OperationList.h"
#include "plan/PlanColours.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pigmenta;
using testsupport::gradientOperation;

namespace {

const coloreMYC kInitialA{100, 0, 0, "0"};
const coloreMYC kInitialB{0, 100, 0, "0"};

coloreMYC colour(double m) { return {m, 100 - m, 0, ""}; }

Punto point(std::int32_t layer, std::uint8_t tool) {
    Punto p;
    p.Layer = layer;
    p.estrusore = tool;
    return p;
}

// A plain operation giving `tool` colour `c`; the other tool keeps its initial colour.
operazione plainOp(int tool, std::int32_t from, std::int32_t to, const coloreMYC& c) {
    return testsupport::plainOperation(tool, from, to, c, tool == 0 ? kInitialB : kInitialA);
}

PlanColours planOf(const Lista_operazioni& ops, std::size_t layers) {
    return planColours(ops, layers, kInitialA, kInitialB);
}

// The schedule of `ops` over `layers` for a path without points.
std::vector<ordine_layer> schedule(const Lista_operazioni& ops, std::size_t layers, std::int32_t lastLayer) {
    return buildSchedule(planOf(ops, layers), lastLayer, {});
}

// The same for a path of only its end point, on `layer` of `tool`, to which
// the plan gives colour `c` (as an operation's walk that reaches it does).
std::vector<ordine_layer> schedule(const Lista_operazioni& ops, std::size_t layers, std::int32_t lastLayer,
                                   std::int32_t layer, std::uint8_t tool, const coloreMYC& c) {
    PlanColours plan = planOf(ops, layers);
    plan.colours.push_back(c);
    plan.pointColour.emplace_back(0u, static_cast<std::uint32_t>(plan.colours.size() - 1));
    return buildSchedule(plan, lastLayer, {point(layer, tool)});
}

struct Expected {
    coloreMYC E0;
    coloreMYC E1;
};

void expectSchedule(const std::vector<ordine_layer>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        EXPECT_EQ(got[i].layer, static_cast<std::int32_t>(i));
        EXPECT_EQ(got[i].E0, want[i].E0);
        EXPECT_EQ(got[i].E1, want[i].E1);
    }
}

}  // namespace

TEST(ColourSchedule, TheLastOperationCoveringALayerDecidesIt) {
    const auto A = colour(10), B = colour(20), C = colour(30);
    // Layers 0..3, the end entry 4. Later operations win where they overlap,
    // whatever colour the points carry.
    const Lista_operazioni ops = {plainOp(0, 0, 2, A), plainOp(0, 1, 1, B), plainOp(1, 2, 9, C)};
    expectSchedule(schedule(ops, 5, 3, 4, 0, kInitialA), {{A, kInitialB},
                                                            {B, kInitialB},
                                                            {A, C},
                                                            {kInitialA, C},
                                                            {kInitialA, C}});
}

TEST(ColourSchedule, GradientsGiveEveryLayerItsStep) {
    // A gradient over layers 1..3 reaches its end colour on layer 4.
    const Lista_operazioni ops = {gradientOperation(1, 1, 3, colour(100), colour(40))};
    const auto s = schedule(ops, 6, 4);
    ASSERT_EQ(s.size(), 6u);
    const double m[] = {-1, 100, 80, 60, -1, -1};
    for (std::size_t n = 0; n < s.size(); ++n) {
        EXPECT_EQ(s[n].E0, kInitialA) << n;
        EXPECT_EQ(s[n].E1, m[n] < 0 ? kInitialB : colour(m[n])) << n;
    }
}

TEST(ColourSchedule, LayersWithoutPointsStillGetTheirPlannedColour) {
    // The schedule comes from the plan alone: layer 1 and 2 record no point of
    // tool 1 (or none at all) and still get what the plan gives them, never the
    // colour of the layer before nor an all-zero mix.
    const auto A = colour(10), B = colour(20);
    const Lista_operazioni ops = {plainOp(0, 1, 1, A), plainOp(1, 2, 2, B)};
    expectSchedule(schedule(ops, 4, 2),
                   {{kInitialA, kInitialB}, {A, kInitialB}, {kInitialA, B}, {kInitialA, kInitialB}});
    for (const auto& entry : schedule({}, 4, 2)) {
        EXPECT_NE(entry.E0, coloreMYC{});
        EXPECT_NE(entry.E1, coloreMYC{});
    }
}

TEST(ColourSchedule, TheEndEntryTakesTheEndPointsColour) {
    const auto A = colour(10), B = colour(20), C = colour(30);
    // A plan whose tool-0 operation ends on the last layer (1): its walk ends on
    // the end point, which carries its colour into the end entry (2); the other
    // half copies entry 1.
    const Lista_operazioni ops = {plainOp(0, 0, 1, A), plainOp(1, 1, 1, B)};
    expectSchedule(schedule(ops, 2, 1, 2, 0, A), {{A, kInitialB}, {A, B}, {A, B}});
    expectSchedule(schedule(ops, 2, 1, 2, 1, C), {{A, kInitialB}, {A, B}, {A, C}});
    // An end point on another layer than last + 1 leaves the end entry to the plan.
    expectSchedule(schedule(ops, 3, 1, 5, 0, C), {{A, kInitialB}, {A, B}, {kInitialA, kInitialB}});
    // So does a plan over a layer last + 1 of its own: an object printed
    // before the last one, and taller, has a layer of that number.
    expectSchedule(schedule(ops, 3, 1, 2, 0, C), {{A, kInitialB}, {A, B}, {kInitialA, kInitialB}});
}

TEST(ColourSchedule, TheScheduleOfAStateFollowsItsList) {
    // A stale plan in the state does not count: the list is the plan.
    WorkingState s;
    s.coloreA_iniziale = kInitialA;
    s.coloreB_iniziale = kInitialB;
    s.cont_layer = 2;
    for (std::int32_t layer : {0, 0, 1, 1, 2}) s.list_punti.push_back(point(layer, 0));
    s.colori = planOf({plainOp(0, 0, 2, colour(55)), plainOp(1, 0, 2, colour(55))}, 3);
    s.operazioni = {plainOp(0, 1, 1, colour(10))};
    expectSchedule(buildSchedule(s, 1), {{kInitialA, kInitialB}, {colour(10), kInitialB}, {kInitialA, kInitialB}});
}

TEST(ColourSchedule, LayersThatFallBackKeepTheirPlan) {
    // Two objects one after another: layers 0..3, then 0..1 and the end point
    // (layer 2); the last layer line says 1. The schedule reaches every layer
    // the points have, so layer 3 of the first object has its entry.
    WorkingState s;
    s.coloreA_iniziale = kInitialA;
    s.coloreB_iniziale = kInitialB;
    s.cont_layer = 2;
    for (std::int32_t layer : {0, 1, 2, 3, 0, 1, 2}) s.list_punti.push_back(point(layer, 0));
    s.operazioni = {plainOp(0, 1, 3, colour(10))};
    const auto A = colour(10);
    expectSchedule(buildSchedule(s, 1), {{kInitialA, kInitialB}, {A, kInitialB}, {A, kInitialB}, {A, kInitialB}});
}

TEST(ColourSchedule, EmptyPlanGivesInitialColours) {
    const auto ordinati = schedule({}, 0, 249);
    ASSERT_EQ(ordinati.size(), 251u);
    for (std::size_t n = 0; n < ordinati.size(); ++n) {
        EXPECT_EQ(ordinati[n].layer, static_cast<std::int32_t>(n));
        EXPECT_EQ(ordinati[n].E0, kInitialA);
        EXPECT_EQ(ordinati[n].E1, kInitialB);
    }
    // A last layer of -2 or less still leaves entry 0 for raft and tool lines.
    EXPECT_EQ(schedule({}, 0, -5).size(), 1u);
    EXPECT_EQ(schedule({}, 0, -5, -4, 0, colour(1)).size(), 1u);
}

TEST(ColourSchedule, TheHighestLayerOfALongPathCountsWhereverItLies) {
    // Long enough for the points to be walked in two halves at once. One
    // point has layer 7, the rest layer 0 and the last layer line says 1: the
    // plan spans 8 layers, unless that point is the end point, which stands
    // after the last layer and counts for nothing here.
    const std::size_t n = 2 * kSplitMinimum + 4;
    for (const std::size_t at : {std::size_t{0}, n / 2 - 1, n / 2, n - 2, n - 1}) {
        WorkingState s;
        s.cont_layer = 2;
        s.list_punti.assign(n, point(0, 0));
        s.list_punti[at].Layer = 7;
        EXPECT_EQ(planColours(s).layers(), at == n - 1 ? 2u : 8u) << at;
    }
}
