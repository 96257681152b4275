#include "colour/Gradient.h"
#include "model/ConversionError.h"
#include "plan/EditorRules.h"
#include "plan/OperationList.h"

#include <gtest/gtest.h>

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
                p.colore = tool == 0 ? kStartA : kStartB;
                p.start = i == 0;
                s.list_punti.push_back(p);
            }
        }
    }
    Punto end;
    end.estrusore = static_cast<std::uint8_t>(tools - 1);
    end.Layer = layers;
    end.colore = end.estrusore == 0 ? kStartA : kStartB;
    end.start = true;
    s.list_punti.push_back(end);
    s.posizione_layer.push_back(static_cast<std::int32_t>(s.list_punti.size()));
    s.cont_layer = layers;
    return s;
}

const coloreMYC& initialOf(const WorkingState& s, const Punto& p) {
    return p.estrusore == 0 ? s.coloreA_iniziale : s.coloreB_iniziale;
}

EditorValues plain(int comboColore, std::string da, std::string a) {
    EditorValues v;
    v.Edit2 = std::move(da);
    v.Edit3 = std::move(a);
    v.ComboColore = comboColore;
    v.coloreA = kRed;
    v.coloreB = kBlue;
    return v;
}

EditorValues gradient(int tool, std::string da, std::string a) {
    EditorValues v;
    v.Edit2 = std::move(da);
    v.Edit3 = std::move(a);
    v.Check_gradiente = true;
    v.Combo_estrusore = tool;
    v.coloreA = kStartA;  // (100, 0, 0)
    v.coloreB = kStartB;  // (0, 100, 0)
    return v;
}

std::vector<coloreMYC> coloursOf(const WorkingState& s) {
    std::vector<coloreMYC> c;
    for (const Punto& p : s.list_punti) c.push_back(p.colore);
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
                EXPECT_EQ(p.colore, (coloreMYC{expectedM[p.Layer - 2], 100 - expectedM[p.Layer - 2], 0, ""}))
                    << "tools " << r.tools << " point " << i << " layer " << p.Layer;
            } else {
                EXPECT_EQ(p.colore, initialOf(s, p)) << "tools " << r.tools << " point " << i;
            }
        }
    }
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
            EXPECT_EQ(p.colore, covered ? slot : initialOf(s, p))
                << "tools " << r.tools << " combo " << r.comboColore << " point " << i;
        }
        EXPECT_EQ(s.operazioni[0].combocolore, r.comboColore);
        EXPECT_FALSE(s.operazioni[0].checkGradiente);
    }
}

TEST(OperationList, ModifyRecoloursBothToolsUpToTheFirstPointOfTheEndLayer) {
    WorkingState s = makePath(10, 2, 2);
    addOperation(s, plain(0, "2", "5"), 0);
    const std::vector<coloreMYC> afterAdd = coloursOf(s);

    ASSERT_TRUE(modifyOperation(s, 0, plain(0, "2", "5")));
    for (std::size_t i = 0; i < s.list_punti.size(); ++i) {
        const Punto& p = s.list_punti[i];
        if (i >= first(s, 2) && i <= first(s, 5))
            EXPECT_EQ(p.colore, p.estrusore == 0 ? kRed : kBlue) << i;
        else  // the rest of layer 5 and the first point of 6 keep what Add gave them
            EXPECT_EQ(p.colore, afterAdd[i]) << i;
    }
    EXPECT_EQ(s.list_punti[first(s, 5) + 2].colore, kStartB);
    EXPECT_EQ(s.list_punti[first(s, 6)].colore, kRed);
    EXPECT_EQ(s.operazioni[0], readOperation(plain(0, "2", "5"), PlanAction::Modify));
}

TEST(OperationList, ModifiedGradientReachesTheEndColourOnTheEndLayer) {
    WorkingState s = makePath(10, 3, 1);
    addOperation(s, plain(0, "0", "1"), 0);
    ASSERT_TRUE(modifyOperation(s, 0, gradient(0, "2", "6")));
    const double expectedM[] = {100, 75, 50, 25, 0};
    for (std::size_t i = first(s, 2); i <= first(s, 6); ++i) {
        const Punto& p = s.list_punti[i];
        EXPECT_EQ(p.colore, (coloreMYC{expectedM[p.Layer - 2], 100 - expectedM[p.Layer - 2], 0, ""})) << i;
    }
    EXPECT_EQ(s.list_punti[first(s, 6) + 1].colore, kStartA);
    EXPECT_EQ(s.list_punti[first(s, 1)].colore, kRed);  // left over from the operation's old range
}

TEST(OperationList, DefaultRangeReachesTheEndPointAndClearLeavesIt) {
    WorkingState s = makePath(10, 3, 1);
    const RangeControls range = initialRange(s.cont_layer);
    addOperation(s, plain(0, range.Edit2, range.Edit3), 0);
    for (const Punto& p : s.list_punti) EXPECT_EQ(p.colore, kRed);

    clearOperations(s);
    for (std::size_t i = 0; i + 1 < s.list_punti.size(); ++i)
        EXPECT_EQ(s.list_punti[i].colore, kStartA) << i;
    EXPECT_EQ(s.list_punti.back().colore, kRed);
    EXPECT_EQ(s.operazioni.size(), 1u);  // the list box is emptied, the entries stay
}

TEST(OperationList, RemoveRestoresInitialColoursNotEarlierOperations) {
    WorkingState s = makePath(20, 3, 1);
    addOperation(s, plain(0, "0", "10"), 0);
    EditorValues blue = plain(0, "5", "15");
    blue.coloreA = kBlue;
    addOperation(s, blue, 1);
    for (std::size_t i = first(s, 5); i < first(s, 11); ++i) EXPECT_EQ(s.list_punti[i].colore, kBlue);

    const RangeControls range = initialRange(s.cont_layer);
    const auto selected = selectOperation(s, 1, range.bar_da.max, range.bar_A.max);
    ASSERT_TRUE(selected);
    ASSERT_TRUE(removeOperation(s, 1, selected->Edit2, selected->Edit3));

    for (std::size_t i = 0; i < s.list_punti.size(); ++i) {
        const coloreMYC& expected = i < first(s, 5)    ? kRed
                                    : i <= first(s, 15) ? kStartA
                                    : i <= first(s, 16) ? kBlue
                                                        : kStartA;
        EXPECT_EQ(s.list_punti[i].colore, expected) << i;
    }
    ASSERT_EQ(s.operazioni.size(), 1u);
    EXPECT_EQ(s.operazioni[0].Layer_fine, 10);
}

TEST(OperationList, RemoveUsesTheRangeInTheEditsNotTheStoredOne) {
    WorkingState s = makePath(10, 2, 1);
    addOperation(s, plain(0, "2", "5"), 0);
    ASSERT_TRUE(removeOperation(s, 0, "3", "4"));
    for (std::size_t i = 0; i < s.list_punti.size(); ++i) {
        const bool reset = i >= first(s, 3) && i <= first(s, 4);
        const bool added = i >= first(s, 2) && i <= first(s, 6);
        EXPECT_EQ(s.list_punti[i].colore, added && !reset ? kRed : kStartA) << i;
    }
}

TEST(OperationList, RemoveMovesLaterOperationsUp) {
    WorkingState s = makePath(10, 2, 1);
    const char* ranges[][2] = {{"0", "1"}, {"2", "3"}, {"4", "5"}, {"6", "7"}};
    for (std::size_t k = 0; k < 4; ++k) addOperation(s, plain(0, ranges[k][0], ranges[k][1]), k);
    const Lista_operazioni before = s.operazioni;

    ASSERT_TRUE(removeOperation(s, 1, "2", "3"));
    EXPECT_EQ(s.operazioni, (Lista_operazioni{before[0], before[2], before[3]}));
    const char* captions[] = {"Operazione 1", "Operazione 2", "Operazione 3"};
    for (std::size_t j = 0; j < s.operazioni.size(); ++j) EXPECT_EQ(operationCaption(j), captions[j]);

    ASSERT_TRUE(removeOperation(s, 2, "6", "7"));  // the last one
    EXPECT_EQ(s.operazioni, (Lista_operazioni{before[0], before[2]}));
    ASSERT_TRUE(removeOperation(s, 0, "0", "1"));
    ASSERT_TRUE(removeOperation(s, 0, "4", "5"));  // the only one
    EXPECT_TRUE(s.operazioni.empty());
}

TEST(OperationList, AfterClearTheNextAddIsNumberOne) {
    WorkingState s = makePath(10, 2, 2);
    addOperation(s, plain(0, "1", "3"), 0);
    addOperation(s, plain(1, "4", "6"), 1);
    clearOperations(s);
    EXPECT_EQ(s.operazioni.size(), 2u);
    for (std::size_t i = 0; i + 1 < s.list_punti.size(); ++i)
        EXPECT_EQ(s.list_punti[i].colore, initialOf(s, s.list_punti[i])) << i;

    const std::size_t k = addOperation(s, plain(0, "7", "8"), 0);
    EXPECT_EQ(k, 0u);
    EXPECT_EQ(operationCaption(k), "Operazione 1");
    ASSERT_EQ(s.operazioni.size(), 1u);
    EXPECT_EQ(s.operazioni[0].layer_inizio, 7);
}

TEST(OperationList, WalksClampLayersOutsideTheIndexAndStayInsideThePath) {
    // 10 layers of 3 points: layer k starts at 3k, the end point is 30,
    // posizione_layer[10] = 31.
    enum Action { Add, Modify, Remove };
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
        {Modify, "5", "5", 15, 15},
        {Modify, "7", "3", 1, 0},
        {Modify, "10", "2147483647", 1, 0},  // layer last + 1 starts one past the end point
        {Remove, "3", "999", 9, 30},
        {Remove, "-1", "2", 0, 6},
        {Remove, "2147483647", "-2147483648", 1, 0},
    };
    for (const Row& r : rows) {
        WorkingState s = makePath(10, 3, 1);
        ASSERT_EQ(s.list_punti.size(), 31u);
        // Modify and Remove need an entry; Remove starts from a path painted red.
        s.operazioni.resize(1);
        if (r.action == Remove)
            for (Punto& p : s.list_punti) p.colore = kRed;
        const coloreMYC& painted = r.action == Remove ? kStartA : kRed;
        const coloreMYC& untouched = r.action == Remove ? kRed : kStartA;

        if (r.action == Add) addOperation(s, plain(0, r.da, r.a), 1);
        if (r.action == Modify) modifyOperation(s, 0, plain(0, r.da, r.a));
        if (r.action == Remove) removeOperation(s, 0, r.da, r.a);

        for (int i = 0; i < 31; ++i) {
            const bool covered = i >= r.from && i <= r.to;
            EXPECT_EQ(s.list_punti[i].colore, covered ? painted : untouched)
                << r.action << " " << r.da << ".." << r.a << " point " << i;
        }
    }
}

TEST(OperationList, GradientEndsMustDiffer) {
    struct Row {
        PlanAction action;
        const char *da, *a;
        bool refused;
    };
    const Row rows[] = {
        {PlanAction::Add, "6", "5", true},     // 6 .. 5 + 1
        {PlanAction::Add, "5", "5", false},    // 5 .. 6
        {PlanAction::Modify, "5", "5", true},
        {PlanAction::Modify, "6", "5", false},
        {PlanAction::Add, "2147483647", "2147483647", true},
    };
    for (const Row& r : rows) {
        if (r.refused)
            EXPECT_THROW(readOperation(gradient(0, r.da, r.a), r.action), GradientRangeError)
                << r.da << ".." << r.a;
        else
            EXPECT_NO_THROW(readOperation(gradient(0, r.da, r.a), r.action)) << r.da << ".." << r.a;
        // A plain operation keeps any range as typed.
        EXPECT_NO_THROW(readOperation(plain(0, r.da, r.a), r.action));
    }
}

TEST(OperationList, FailedReadChangesNothing) {
    enum Action { Add, Modify, Remove };
    struct Row {
        Action action;
        bool gradient;
        const char *da, *a;
        const char* message;  // nullptr: the gradient's ends coincide
    };
    const Row rows[] = {
        {Add, false, "a", "5", "'a' is not a valid integer value"},
        {Add, false, "2", "", "'' is not a valid integer value"},
        {Add, false, "-", "5", "'-' is not a valid integer value"},
        {Add, false, "$A", "5", "'$A' is not a valid integer value"},
        {Add, true, "6", "5", nullptr},
        {Modify, false, "2", "x", "'x' is not a valid integer value"},
        {Modify, true, "5", "5", nullptr},
        {Modify, true, "5", "5a", "'5a' is not a valid integer value"},
        {Remove, false, "x", "3", "'x' is not a valid integer value"},
        {Remove, false, "1", "3 ", "'3 ' is not a valid integer value"},
    };
    for (const Row& r : rows) {
        WorkingState s = makePath(10, 2, 2);
        addOperation(s, plain(0, "1", "8"), 0);
        const std::vector<coloreMYC> colours = coloursOf(s);
        const Lista_operazioni ops = s.operazioni;
        const EditorValues v = r.gradient ? gradient(1, r.da, r.a) : plain(1, r.da, r.a);
        try {
            if (r.action == Add) addOperation(s, v, 1);
            if (r.action == Modify) modifyOperation(s, 0, v);
            if (r.action == Remove) removeOperation(s, 0, r.da, r.a);
            ADD_FAILURE() << "no error for " << r.da << ".." << r.a;
        } catch (const ConversionError& e) {
            ASSERT_NE(r.message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), r.message);
        } catch (const GradientRangeError& e) {
            EXPECT_EQ(r.message, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find("gradiente"), std::string::npos);
        }
        EXPECT_EQ(coloursOf(s), colours) << r.da << ".." << r.a;
        EXPECT_EQ(s.operazioni, ops) << r.da << ".." << r.a;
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
        EXPECT_FALSE(removeOperation(s, k, "x", ""));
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
