#include "support/PlanBuilders.h"

#include "colour/Gradient.h"
#include "model/ConversionError.h"
#include "plan/EditorRules.h"
#include "gcode/ColourSchedule.h"
#include "plan/OperationList.h"
#include "plan/PlanColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace pigmenta;

namespace {

const coloreMYC kStartA{100, 0, 0, "0"};
const coloreMYC kStartB{0, 100, 0, "0"};
const coloreMYC kRed{10, 20, 70, "0"};
const coloreMYC kBlue{30, 30, 40, "0"};

// A tool path as a load leaves it: layers 0 .. layers - 1, each holding
// `perTool` points of tool 0 and then, with two tools, `perTool` points of
// tool 1; then the end point on layer `layers`, with the tool last in force.
// posizione_layer[k] is the first point of layer k, its last entry the number
// of points (one past the end point).
WorkingState makePath(int layers, int perTool, int tools) {
    WorkingState s;
    s.coloreA_iniziale = kStartA;
    s.coloreB_iniziale = kStartB;
    s.coloreA = kStartA;
    s.coloreB = kStartB;
    s.N_estrusori = static_cast<std::uint8_t>(tools);
    std::uint8_t tool = 0;
    for (int layer = 0; layer < layers; ++layer) {
        s.posizione_layer.push_back(static_cast<std::int32_t>(s.list_punti.size()));
        for (tool = 0; tool < tools; ++tool) {
            for (int i = 0; i < perTool; ++i) {
                Punto p;
                p.estrusore = tool;
                p.Layer = layer;
                p.start = i == 0;
                s.list_punti.push_back(p);
            }
        }
    }
    Punto end;
    end.estrusore = static_cast<std::uint8_t>(tools - 1);
    end.Layer = layers;
    end.start = true;
    s.list_punti.push_back(end);
    s.posizione_layer.push_back(static_cast<std::int32_t>(s.list_punti.size()));
    s.cont_layer = layers;
    s.colori = planColours(s);
    return s;
}

// The colour the plan gives point `i` of the path.
const coloreMYC& colourAt(const WorkingState& s, std::size_t i) { return s.colori.of(s.list_punti[i], i); }

const coloreMYC& initialOf(const WorkingState& s, const Punto& p) {
    return p.estrusore == 0 ? s.coloreA_iniziale : s.coloreB_iniziale;
}

// The editor's plain operation over layers `da`..`a` as typed: kRed in slot 1, kBlue in slot 2.
EditorValues plain(int comboColore, std::string da, std::string a) {
    return testsupport::plainValues(comboColore, std::move(da), std::move(a), kRed, kBlue);
}

// The editor's gradient over layers `da`..`a` as typed, from (100, 0, 0) to (0, 100, 0).
EditorValues gradient(int tool, std::string da, std::string a) {
    return testsupport::gradientValues(tool, std::move(da), std::move(a), kStartA, kStartB);
}

std::vector<coloreMYC> coloursOf(const WorkingState& s) {
    std::vector<coloreMYC> c;
    for (std::size_t i = 0; i < s.list_punti.size(); ++i) c.push_back(colourAt(s, i));
    return c;
}

std::size_t first(const WorkingState& s, int layer) {
    return static_cast<std::size_t>(s.posizione_layer[static_cast<std::size_t>(layer)]);
}

}  // namespace

TEST(OperationList, AddedGradientReachesTheEndColourOnTheLayerAfterTheRange) {
    // (M, Y) by layer for a gradient over layers 2..6 that reaches slot 2 at layer 7.
    const double expectedM[] = {100, 80, 60, 40, 20, 0};
    struct Row {
        int tools, tool;
    };
    const Row rows[] = {{1, 0}, {2, 0}, {2, 1}};
    for (const Row& r : rows) {
        WorkingState s = makePath(10, 3, r.tools);
        const std::size_t k = addOperation(s, gradient(r.tool, "2", "6"), 0);
        EXPECT_EQ(k, 0u);
        ASSERT_EQ(s.operazioni.size(), 1u);
        const operazione& op = s.operazioni[0];
        EXPECT_TRUE(op.checkGradiente);
        EXPECT_EQ(op.comboestrusore, r.tool);
        EXPECT_EQ(op.layer_inizio, 2);
        EXPECT_EQ(op.Layer_fine, 6);
        EXPECT_EQ(op.Colore1, kStartA);
        EXPECT_EQ(op.colore2, kStartB);

        for (std::size_t i = 0; i < s.list_punti.size(); ++i) {
            const Punto& p = s.list_punti[i];
            const bool covered = i >= first(s, 2) && i <= first(s, 7) && p.estrusore == r.tool;
            if (covered) {
                EXPECT_EQ(s.colori.of(p, i), (coloreMYC{expectedM[p.Layer - 2], 100 - expectedM[p.Layer - 2], 0, ""}))
                    << "tools " << r.tools << " point " << i << " layer " << p.Layer;
            } else {
                EXPECT_EQ(s.colori.of(p, i), initialOf(s, p)) << "tools " << r.tools << " point " << i;
            }
        }
    }
}

TEST(OperationList, AGradientsWalkEndingBeyondItsLayersTakesTheEndColour) {
    // Layers 0 and 1 hold points, layers 2..4 none: a gradient over 0..1 walks
    // on to the end point, on layer 5. Going on past the end colour would give
    // it M -150 %, Y 250 %, and the saved file's last mix block those shares.
    WorkingState s = makePath(2, 3, 1);
    Punto& end = s.list_punti.back();
    end.Layer = 5;
    const std::int32_t endIndex = s.posizione_layer.back() - 1;
    s.posizione_layer.back() = endIndex;
    s.posizione_layer.insert(s.posizione_layer.end(), {endIndex, endIndex, endIndex + 1});
    s.cont_layer = 5;
    addOperation(s, gradient(0, "0", "1"), 0);
    EXPECT_EQ(colourAt(s, s.list_punti.size() - 1), (coloreMYC{0, 100, 0, ""}));
    EXPECT_EQ(colourAt(s, first(s, 1)), (coloreMYC{50, 50, 0, ""}));
    const std::vector<ordine_layer> schedule = buildSchedule(s, s.cont_layer - 1);
    ASSERT_EQ(schedule.size(), 6u);
    EXPECT_EQ(schedule.back().E0, (coloreMYC{0, 100, 0, ""}));
}

TEST(OperationList, PlainAddColoursItsToolOverTheRangeAndTheFirstPointAfterIt) {
    struct Row {
        int tools, comboColore;
    };
    const Row rows[] = {{1, 0}, {2, 0}, {2, 1}};
    for (const Row& r : rows) {
        WorkingState s = makePath(10, 2, r.tools);
        addOperation(s, plain(r.comboColore, "2", "5"), 0);
        const coloreMYC& slot = r.comboColore == 0 ? kRed : kBlue;
        for (std::size_t i = 0; i < s.list_punti.size(); ++i) {
            const Punto& p = s.list_punti[i];
            const bool covered =
                i >= first(s, 2) && i <= first(s, 6) && p.estrusore == r.comboColore;
            EXPECT_EQ(s.colori.of(p, i), covered ? slot : initialOf(s, p))
                << "tools " << r.tools << " combo " << r.comboColore << " point " << i;
        }
        EXPECT_EQ(s.operazioni[0].combocolore, r.comboColore);
        EXPECT_FALSE(s.operazioni[0].checkGradiente);
    }
}

TEST(OperationList, ModifyReappliesTheListWithAddsWalk) {
    WorkingState s = makePath(10, 2, 2);
    addOperation(s, plain(0, "2", "5"), 0);
    const std::vector<coloreMYC> afterAdd = coloursOf(s);

    // Unchanged settings: the colours stay exactly as Add left them (tool 1
    // included, and the first point of layer 6).
    ASSERT_TRUE(modifyOperation(s, 0, plain(0, "2", "5")));
    EXPECT_EQ(coloursOf(s), afterAdd);
    EXPECT_EQ(colourAt(s, first(s, 6)), kRed);
    EXPECT_EQ(s.operazioni[0], readOperation(plain(0, "2", "5")));

    // Switched to tool 1: tool 0 is back to its initial colour everywhere.
    ASSERT_TRUE(modifyOperation(s, 0, plain(1, "2", "5")));
    for (std::size_t i = 0; i < s.list_punti.size(); ++i) {
        const Punto& p = s.list_punti[i];
        const bool covered = i >= first(s, 2) && i < first(s, 6) && p.estrusore == 1;
        EXPECT_EQ(s.colori.of(p, i), covered ? kBlue : initialOf(s, p)) << i;
    }
}

TEST(OperationList, ModifiedGradientReachesTheEndColourOnTheLayerAfterTheRange) {
    WorkingState s = makePath(10, 3, 1);
    addOperation(s, plain(0, "0", "1"), 0);
    ASSERT_TRUE(modifyOperation(s, 0, gradient(0, "2", "6")));
    // As Add: layers 2..6 and the first point of 7, with the end colour on layer 7.
    const double expectedM[] = {100, 80, 60, 40, 20, 0};
    for (std::size_t i = first(s, 2); i <= first(s, 7); ++i) {
        const Punto& p = s.list_punti[i];
        EXPECT_EQ(s.colori.of(p, i), (coloreMYC{expectedM[p.Layer - 2], 100 - expectedM[p.Layer - 2], 0, ""})) << i;
    }
    EXPECT_EQ(colourAt(s, first(s, 7) + 1), kStartA);
    // Nothing is left of the operation's old range.
    for (std::size_t i = 0; i < first(s, 2); ++i) EXPECT_EQ(colourAt(s, i), kStartA) << i;
}

TEST(OperationList, DefaultRangeReachesTheEndPointAndClearEmptiesTheList) {
    WorkingState s = makePath(10, 3, 1);
    const RangeControls range = initialRange(s.cont_layer);
    addOperation(s, plain(0, range.Edit2, range.Edit3), 0);
    for (std::size_t i = 0; i < s.list_punti.size(); ++i) EXPECT_EQ(colourAt(s, i), kRed) << i;

    // The list is the plan: with the list empty, every point has its initial
    // colour, the end point too.
    clearOperations(s);
    for (std::size_t i = 0; i < s.list_punti.size(); ++i) EXPECT_EQ(colourAt(s, i), kStartA) << i;
    EXPECT_TRUE(s.operazioni.empty());
}

TEST(OperationList, RemoveTakesAwayOnlyThatOperation) {
    WorkingState s = makePath(20, 3, 1);
    addOperation(s, plain(0, "0", "10"), 0);
    EditorValues blue = plain(0, "5", "15");
    blue.coloreA = kBlue;
    addOperation(s, blue, 1);
    for (std::size_t i = first(s, 5); i <= first(s, 16); ++i) EXPECT_EQ(colourAt(s, i), kBlue);

    ASSERT_TRUE(removeOperation(s, 1));
    // What the first operation gave layers 5..10 (and the first point of 11) comes back.
    for (std::size_t i = 0; i < s.list_punti.size(); ++i)
        EXPECT_EQ(colourAt(s, i), i <= first(s, 11) ? kRed : kStartA) << i;
    ASSERT_EQ(s.operazioni.size(), 1u);
    EXPECT_EQ(s.operazioni[0].Layer_fine, 10);

    // Removing the earlier of two leaves the later one whole.
    addOperation(s, blue, 1);
    ASSERT_TRUE(removeOperation(s, 0));
    for (std::size_t i = 0; i < s.list_punti.size(); ++i) {
        const bool covered = i >= first(s, 5) && i <= first(s, 16);
        EXPECT_EQ(colourAt(s, i), covered ? kBlue : kStartA) << i;
    }
}

TEST(OperationList, RemoveNeedsNoRangeAndLeavesNothingBehind) {
    // Remove no longer reads the editor: whatever range is shown, the whole
    // stored operation goes, and so do its colours.
    WorkingState s = makePath(10, 2, 2);
    addOperation(s, plain(0, "2", "5"), 0);
    addOperation(s, gradient(1, "0", "8"), 1);
    ASSERT_TRUE(removeOperation(s, 0));
    ASSERT_TRUE(removeOperation(s, 0));
    for (std::size_t i = 0; i < s.list_punti.size(); ++i)
        EXPECT_EQ(colourAt(s, i), initialOf(s, s.list_punti[i])) << i;
}

TEST(OperationList, RemoveMovesLaterOperationsUp) {
    WorkingState s = makePath(10, 2, 1);
    const char* ranges[][2] = {{"0", "1"}, {"2", "3"}, {"4", "5"}, {"6", "7"}};
    for (std::size_t k = 0; k < 4; ++k) addOperation(s, plain(0, ranges[k][0], ranges[k][1]), k);
    const Lista_operazioni before = s.operazioni;

    ASSERT_TRUE(removeOperation(s, 1));
    EXPECT_EQ(s.operazioni, (Lista_operazioni{before[0], before[2], before[3]}));
    const char* captions[] = {"Operazione 1", "Operazione 2", "Operazione 3"};
    for (std::size_t j = 0; j < s.operazioni.size(); ++j) EXPECT_EQ(operationCaption(j), captions[j]);

    ASSERT_TRUE(removeOperation(s, 2));  // the last one
    EXPECT_EQ(s.operazioni, (Lista_operazioni{before[0], before[2]}));
    ASSERT_TRUE(removeOperation(s, 0));
    ASSERT_TRUE(removeOperation(s, 0));  // the only one
    EXPECT_TRUE(s.operazioni.empty());
}

TEST(OperationList, AfterClearTheNextAddIsNumberOne) {
    WorkingState s = makePath(10, 2, 2);
    addOperation(s, plain(0, "1", "3"), 0);
    addOperation(s, plain(1, "4", "6"), 1);
    clearOperations(s);
    EXPECT_TRUE(s.operazioni.empty());
    for (std::size_t i = 0; i < s.list_punti.size(); ++i)
        EXPECT_EQ(colourAt(s, i), initialOf(s, s.list_punti[i])) << i;

    const std::size_t k = addOperation(s, plain(0, "7", "8"), 0);
    EXPECT_EQ(k, 0u);
    EXPECT_EQ(operationCaption(k), "Operazione 1");
    ASSERT_EQ(s.operazioni.size(), 1u);
    EXPECT_EQ(s.operazioni[0].layer_inizio, 7);
}

TEST(OperationList, WalksClampLayersOutsideTheIndexAndStayInsideThePath) {
    // 10 layers of 3 points: layer k starts at 3k, the end point is 30,
    // posizione_layer[10] = 31. Add and Modify walk alike; removing the
    // operation afterwards gives every point back its initial colour.
    enum Action { Add, Modify };
    struct Row {
        Action action;
        const char *da, *a;
        int from, to;  // points covered, both included; from > to: none
    };
    const Row rows[] = {
        {Add, "-5", "3", 0, 12},
        {Add, "3", "999", 9, 30},
        {Add, "0", "9", 0, 30},
        {Add, "8", "2", 1, 0},      // out of order: nothing
        {Add, "6", "5", 18, 18},    // start = end + 1: the first point of the start layer
        {Add, "999", "1000", 1, 0}, // beyond the end point
        {Add, "-10", "-3", 0, 0},
        {Add, "-2147483648", "2147483647", 0, 30},
        {Modify, "3", "999", 9, 30},
        {Modify, "-5", "-1", 0, 0},
        {Modify, "5", "5", 15, 18},  // Add's walk: the whole layer and the first point of the next
        {Modify, "7", "3", 1, 0},
        {Modify, "-1", "2", 0, 9},
    };
    for (const Row& r : rows) {
        WorkingState s = makePath(10, 3, 1);
        ASSERT_EQ(s.list_punti.size(), 31u);
        if (r.action == Add) addOperation(s, plain(0, r.da, r.a), 0);
        if (r.action == Modify) {
            addOperation(s, plain(0, "0", "9"), 0);
            modifyOperation(s, 0, plain(0, r.da, r.a));
        }
        for (int i = 0; i < 31; ++i) {
            const bool covered = i >= r.from && i <= r.to;
            EXPECT_EQ(colourAt(s, i), covered ? kRed : kStartA)
                << r.action << " " << r.da << ".." << r.a << " point " << i;
        }
        ASSERT_TRUE(removeOperation(s, 0));
        for (int i = 0; i < 31; ++i) EXPECT_EQ(colourAt(s, i), kStartA) << r.da << ".." << r.a << " " << i;
    }
}

TEST(OperationList, GradientEndsMustDiffer) {
    // Add and Modify alike: the gradient reaches its end on end + 1.
    struct Row {
        const char *da, *a;
        bool refused;
    };
    const Row rows[] = {
        {"6", "5", true},   // 6 .. 5 + 1
        {"5", "5", false},  // 5 .. 6
        {"4", "5", false},
        {"2147483647", "2147483647", true},
    };
    for (const Row& r : rows) {
        if (r.refused)
            EXPECT_THROW(readOperation(gradient(0, r.da, r.a)), GradientRangeError) << r.da << ".." << r.a;
        else
            EXPECT_NO_THROW(readOperation(gradient(0, r.da, r.a))) << r.da << ".." << r.a;
        // A plain operation keeps any range as typed.
        EXPECT_NO_THROW(readOperation(plain(0, r.da, r.a)));

        WorkingState s = makePath(10, 2, 1);
        addOperation(s, plain(0, "1", "2"), 0);
        if (r.refused)
            EXPECT_THROW(modifyOperation(s, 0, gradient(0, r.da, r.a)), GradientRangeError);
        else
            EXPECT_TRUE(modifyOperation(s, 0, gradient(0, r.da, r.a)));
    }
}

TEST(OperationList, FailedReadChangesNothing) {
    enum Action { Add, Modify };
    enum Error { Conversion, Range, ZeroMix };
    struct Row {
        Action action;
        bool gradient;
        const char *da, *a;
        Error error;
        const char* message;  // the conversion error's text
        coloreMYC slotA = kRed, slotB = kBlue;
    };
    const coloreMYC zero{0, 0, 0, "0"};
    const Row rows[] = {
        {Add, false, "a", "5", Conversion, "'a' is not a valid integer value"},
        {Add, false, "2", "", Conversion, "'' is not a valid integer value"},
        {Add, false, "-", "5", Conversion, "'-' is not a valid integer value"},
        {Add, false, "$A", "5", Conversion, "'$A' is not a valid integer value"},
        {Add, true, "6", "5", Range, nullptr},
        {Modify, false, "2", "x", Conversion, "'x' is not a valid integer value"},
        {Modify, true, "6", "5", Range, nullptr},
        {Modify, true, "5", "5a", Conversion, "'5a' is not a valid integer value"},
        // A colour in use with no filament at all: the plain colour of the tool
        // (tool 1 takes slot 2), either end of a gradient.
        {Add, false, "1", "3", ZeroMix, nullptr, kRed, zero},
        {Modify, false, "1", "3", ZeroMix, nullptr, kRed, zero},
        {Add, true, "1", "3", ZeroMix, nullptr, zero, kBlue},
        {Add, true, "1", "3", ZeroMix, nullptr, kRed, zero},
        {Modify, true, "1", "3", ZeroMix, nullptr, zero, kBlue},
        {Modify, true, "1", "3", ZeroMix, nullptr, kRed, zero},
    };
    for (const Row& r : rows) {
        WorkingState s = makePath(10, 2, 2);
        addOperation(s, plain(0, "1", "8"), 0);
        const std::vector<coloreMYC> colours = coloursOf(s);
        const Lista_operazioni ops = s.operazioni;
        EditorValues v = r.gradient ? gradient(1, r.da, r.a) : plain(1, r.da, r.a);
        v.coloreA = r.slotA;
        v.coloreB = r.slotB;
        try {
            if (r.action == Add) addOperation(s, v, 1);
            if (r.action == Modify) modifyOperation(s, 0, v);
            ADD_FAILURE() << "no error for " << r.da << ".." << r.a;
        } catch (const ConversionError& e) {
            ASSERT_EQ(r.error, Conversion) << e.what();
            EXPECT_STREQ(e.what(), r.message);
        } catch (const GradientRangeError& e) {
            EXPECT_EQ(r.error, Range) << e.what();
            EXPECT_NE(std::string(e.what()).find("gradiente"), std::string::npos);
        } catch (const ZeroMixError& e) {
            EXPECT_EQ(r.error, ZeroMix) << e.what();
            EXPECT_NE(std::string(e.what()).find("0"), std::string::npos);
        }
        EXPECT_EQ(coloursOf(s), colours) << r.da << ".." << r.a;
        EXPECT_EQ(s.operazioni, ops) << r.da << ".." << r.a;
    }
}

TEST(OperationList, AnUnusedSlotMayBeZero) {
    // Only the colour an operation uses must hold filament: a plain operation
    // for tool 0 ignores slot 2, one for tool 1 ignores slot 1.
    const coloreMYC zero{0, 0, 0, "0"};
    EditorValues tool0 = plain(0, "1", "3");
    tool0.coloreB = zero;
    EditorValues tool1 = plain(1, "1", "3");
    tool1.coloreA = zero;
    for (const EditorValues& v : {tool0, tool1}) {
        WorkingState s = makePath(10, 2, 2);
        EXPECT_NO_THROW(addOperation(s, v, 0));
        EXPECT_EQ(s.operazioni.size(), 1u);
        for (std::size_t i = 0; i < s.list_punti.size(); ++i) EXPECT_NE(colourAt(s, i), zero) << i;
    }
}

TEST(OperationList, ModifyRemoveAndSelectWithoutAnEntryDoNothing) {
    WorkingState s = makePath(10, 2, 1);
    addOperation(s, plain(0, "1", "3"), 0);
    const std::vector<coloreMYC> colours = coloursOf(s);
    const Lista_operazioni ops = s.operazioni;
    for (std::ptrdiff_t k : {std::ptrdiff_t{-1}, std::ptrdiff_t{1}, std::ptrdiff_t{7}}) {
        // Texts that would raise an error are not even read.
        EXPECT_FALSE(modifyOperation(s, k, plain(0, "x", "")));
        EXPECT_FALSE(removeOperation(s, k));
        EXPECT_FALSE(selectOperation(s, k, 8, 9));
    }
    EXPECT_EQ(coloursOf(s), colours);
    EXPECT_EQ(s.operazioni, ops);
}

TEST(OperationList, SelectPutsTheOperationBackIntoTheEditor) {
    WorkingState s = makePath(10, 2, 2);  // last layer 9: bar_da max 8, bar_A max 9
    EditorValues g = gradient(1, "2", "6");
    g.ComboColore = 1;
    g.coloreA = kRed;
    g.coloreB = kBlue;
    addOperation(s, g, 0);
    addOperation(s, plain(0, "-3", "999"), 1);
    s.coloreA = kStartA;
    s.coloreB = kStartB;
    const std::vector<coloreMYC> colours = coloursOf(s);

    struct Row {
        std::ptrdiff_t k;
        double daValue, aValue;
        const char *edit2, *edit3;
        bool gradient;
        int tool, combo;
    };
    const Row rows[] = {
        {0, 6, 3, "2", "6", true, 1, 1},
        {1, 8, 0, "0", "9", false, 0, 0},  // a range beyond the bars: each bar stops at its end
    };
    for (const Row& r : rows) {
        const auto sel = selectOperation(s, r.k, 8, 9);
        ASSERT_TRUE(sel);
        EXPECT_EQ(sel->bar_daValue, r.daValue);
        EXPECT_EQ(sel->bar_AValue, r.aValue);
        EXPECT_EQ(sel->Edit2, r.edit2);
        EXPECT_EQ(sel->Edit3, r.edit3);
        EXPECT_EQ(sel->Check_gradiente, r.gradient);
        EXPECT_EQ(sel->Combo_estrusore, r.tool);
        EXPECT_EQ(sel->ComboColore, r.combo);
        EXPECT_EQ(s.coloreA, s.operazioni[r.k].Colore1);
        EXPECT_EQ(s.coloreB, s.operazioni[r.k].colore2);
    }
    EXPECT_EQ(s.coloreA, kRed);
    EXPECT_EQ(coloursOf(s), colours);
    EXPECT_EQ(s.operazioni.size(), 2u);
}

namespace {

// A path of `layers` layers in which tools change inside layers and some
// layers record points of one tool only, or none: each layer has up to three
// runs of one to three points, each run of a random tool.
WorkingState randomPath(std::mt19937& random, int layers) {
    WorkingState s = makePath(0, 0, 2);
    s.list_punti.clear();
    s.posizione_layer.clear();
    std::uint8_t tool = 0;
    for (int layer = 0; layer < layers; ++layer) {
        s.posizione_layer.push_back(static_cast<std::int32_t>(s.list_punti.size()));
        const int runs = std::uniform_int_distribution<int>(0, 3)(random);
        for (int r = 0; r < runs; ++r) {
            tool = static_cast<std::uint8_t>(random() % 2);
            const int points = std::uniform_int_distribution<int>(1, 3)(random);
            for (int i = 0; i < points; ++i) {
                Punto p;
                p.estrusore = tool;
                p.Layer = layer;
                s.list_punti.push_back(p);
            }
        }
    }
    Punto end;
    end.estrusore = tool;
    end.Layer = layers;
    s.list_punti.push_back(end);
    s.posizione_layer.push_back(static_cast<std::int32_t>(s.list_punti.size()));
    s.cont_layer = layers;
    s.colori = planColours(s);
    return s;
}

// The colours that applying the list to the initial colours gives, one
// operation after the other with Add's walk: from the first point of the start
// layer to the first point of layer end + 1, both included (a layer outside the
// index as its nearest, never past the last point); the operation's tool gets
// its plain colour, or its gradient's colour for the point's layer with the end
// colour on layer end + 1, taken within the gradient's layers: a walk ending on
// a point beyond them (the layers between have no points) gives it the end
// colour, or the start colour for one before them.
std::vector<coloreMYC> walkedColours(const WorkingState& s) {
    std::vector<coloreMYC> colours;
    for (const Punto& p : s.list_punti) colours.push_back(initialOf(s, p));
    const auto firstOf = [&s](std::int64_t layer) {
        const std::int64_t top = static_cast<std::int64_t>(s.posizione_layer.size()) - 1;
        return static_cast<std::int64_t>(s.posizione_layer[static_cast<std::size_t>(std::clamp<std::int64_t>(layer, 0, top))]);
    };
    const std::int64_t lastPoint = static_cast<std::int64_t>(s.list_punti.size()) - 1;
    for (const operazione& op : s.operazioni) {
        const int tool = op.checkGradiente ? op.comboestrusore : op.combocolore;
        const std::int64_t from = firstOf(op.layer_inizio);
        const std::int64_t to = std::min(firstOf(std::int64_t{op.Layer_fine} + 1), lastPoint);
        for (std::int64_t i = from; i <= to; ++i) {
            const Punto& p = s.list_punti[static_cast<std::size_t>(i)];
            if (p.estrusore != tool) continue;
            colours[static_cast<std::size_t>(i)] =
                op.checkGradiente ? gradiente(op.Colore1, op.colore2, op.layer_inizio, op.Layer_fine + 1,
                                              std::clamp(p.Layer, op.layer_inizio, op.Layer_fine + 1))
                                  : (tool == 0 ? op.Colore1 : op.colore2);
        }
    }
    return colours;
}

// Empty when the path's colours are `want`; else where and how they differ, and the list.
std::string differences(const WorkingState& s, const std::vector<coloreMYC>& want) {
    std::ostringstream out;
    const auto text = [](const coloreMYC& c) {
        std::ostringstream t;
        t << c.M << "/" << c.Y << "/" << c.C;
        return t.str();
    };
    for (std::size_t i = 0; i < want.size() && i < s.list_punti.size(); ++i) {
        const Punto& p = s.list_punti[i];
        if (colourAt(s, i) != want[i])
            out << "point " << i << " (layer " << p.Layer << ", tool " << int(p.estrusore) << "): "
                << text(colourAt(s, i)) << " instead of " << text(want[i]) << "\n";
    }
    if (want.size() != s.list_punti.size()) out << "point count differs\n";
    if (out.str().empty()) return {};
    for (const operazione& op : s.operazioni)
        out << "  op " << op.layer_inizio << ".." << op.Layer_fine << (op.checkGradiente ? " gradient" : " plain")
            << " tool " << int(op.checkGradiente ? op.comboestrusore : op.combocolore) << "\n";
    return out.str();
}

}  // namespace

TEST(OperationList, TheColoursAreAlwaysAFreshApplicationOfTheList) {
    constexpr int kLayers = 6;
    const coloreMYC palette[] = {kRed, kBlue, {0, 0, 100, "0"}, {25, 25, 50, "0"}};
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        WorkingState s = randomPath(random, kLayers);
        // Starts and ends up to one past the end point's layer.
        const auto layerText = [&random](int top) {
            return std::to_string(std::uniform_int_distribution<int>(-1, top)(random));
        };
        const auto editor = [&]() {
            EditorValues v;
            v.Edit2 = layerText(kLayers + 1);
            v.Edit3 = layerText(kLayers + 1);
            v.Check_gradiente = random() % 3 == 0;
            v.ComboColore = static_cast<int>(random() % 2);
            v.Combo_estrusore = static_cast<int>(random() % 2);
            v.coloreA = palette[random() % 4];
            v.coloreB = palette[random() % 4];
            return v;
        };
        for (int step = 0; step < 300; ++step) {
            const unsigned action = random() % 20;
            std::string what;
            try {
                if (action < 9) {
                    what = "add";
                    addOperation(s, editor(), s.operazioni.size());
                } else if (action < 15) {
                    what = "modify";
                    modifyOperation(s, static_cast<std::ptrdiff_t>(random() % (s.operazioni.size() + 1)), editor());
                } else if (action < 19) {
                    what = "remove";
                    removeOperation(s, static_cast<std::ptrdiff_t>(random() % (s.operazioni.size() + 1)));
                } else {
                    what = "clear";
                    clearOperations(s);
                }
            } catch (const GradientRangeError&) {
                // refused: nothing changed, which the comparison below checks too
            }
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << " after " << what << ", "
                                            << s.operazioni.size() << " operations");
            ASSERT_EQ(differences(s, walkedColours(s)), "");
            WorkingState fresh = s;
            setOperations(fresh, s.operazioni);
            ASSERT_EQ(differences(s, coloursOf(fresh)), "");
        }
    }
}

TEST(OperationList, ShrinkingARangeBackLeavesTheLaterOperationsColour) {
    // Operation 1 over 0..40, operation 2 over 30..60; operation 1 widened to
    // 0..50 and narrowed back to 0..40: layers 41..49 are operation 2's again.
    WorkingState s = makePath(70, 2, 1);
    addOperation(s, plain(0, "0", "40"), 0);
    EditorValues second = plain(0, "30", "60");
    second.coloreA = kBlue;
    addOperation(s, second, 1);
    const std::vector<coloreMYC> before = coloursOf(s);

    ASSERT_TRUE(modifyOperation(s, 0, plain(0, "0", "50")));
    ASSERT_TRUE(modifyOperation(s, 0, plain(0, "0", "40")));
    EXPECT_EQ(coloursOf(s), before);
    for (std::size_t i = first(s, 30); i <= first(s, 61); ++i) EXPECT_EQ(colourAt(s, i), kBlue) << i;
    for (std::size_t i = 0; i < first(s, 30); ++i) EXPECT_EQ(colourAt(s, i), kRed) << i;
}

TEST(OperationList, SetOperationsReplacesTheListAndItsColours) {
    WorkingState s = makePath(10, 2, 2);
    addOperation(s, plain(0, "0", "9"), 0);
    WorkingState built = makePath(10, 2, 2);
    addOperation(built, gradient(1, "2", "6"), 0);
    addOperation(built, plain(0, "4", "5"), 1);

    setOperations(s, built.operazioni);
    EXPECT_EQ(s.operazioni, built.operazioni);
    EXPECT_EQ(coloursOf(s), coloursOf(built));
    setOperations(s, {});
    for (std::size_t i = 0; i < s.list_punti.size(); ++i) EXPECT_EQ(colourAt(s, i), initialOf(s, s.list_punti[i])) << i;
}

TEST(OperationList, EveryOneOfManyDistinctColoursReachesItsLayer) {
    // One plain operation per layer, each with a colour of its own: far more
    // distinct colours than any small table holds.
    constexpr int kLayers = 70000;
    WorkingState s = makePath(kLayers, 1, 1);
    const auto colourOf = [](int k) { return coloreMYC{k * 0.001, 100 - k * 0.001, 0, "0"}; };
    Lista_operazioni ops(kLayers);
    for (int k = 0; k < kLayers; ++k) {
        ops[k].combocolore = 0;
        ops[k].layer_inizio = k;
        ops[k].Layer_fine = k;
        ops[k].Colore1 = colourOf(k);
        ops[k].colore2 = kStartB;
    }
    setOperations(s, ops);
    ASSERT_EQ(s.list_punti.size(), kLayers + 1u);
    // Every layer's point, and the end point that the last operation's walk reaches.
    for (std::size_t i = 0; i < s.list_punti.size(); ++i)
        ASSERT_EQ(colourAt(s, i), colourOf(std::min(s.list_punti[i].Layer, kLayers - 1))) << i;
    const std::vector<ordine_layer> ordinati = buildSchedule(s, kLayers - 1);
    ASSERT_EQ(ordinati.size(), kLayers + 1u);
    for (int n = 0; n < kLayers; ++n) {
        ASSERT_EQ(ordinati[n].E0, colourOf(n)) << n;
        ASSERT_EQ(ordinati[n].E1, kStartB) << n;
    }
    EXPECT_EQ(ordinati[kLayers].E0, colourOf(kLayers - 1));
}
