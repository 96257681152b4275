/*
 * Tests the pure rules behind the layer-range editor, which has two scroll bars that each show max
 * minus value, and start and end text edits. Each handler reads a RangeControls and returns a
 * RangeWrites, which holds optional new bar values and edit texts plus a redraw flag. The tests
 * build controls with rangeShowing, call a handler, apply its writes with appliedTo, and read the
 * result back through shownLayer. Further tests cover typed text that is not an integer
 * (ConversionError), the combo items rebuilt by the gradient switch, and MuteGuard's scoped flag.
 */
#include "model/ConversionError.h"
#include "plan/EditorRules.h"

#include <gtest/gtest.h>

#include <string>

using namespace pigmenta;

namespace {

// The range controls of a file whose last layer is 120, with the bars showing
// `start` and `end` and the edits holding the given texts.
constexpr int kLast = 120;

// Sets each bar's value to max minus the wanted layer so that shownLayer reads the layer back. For
// example, start 10 on bar_da, whose max is 119, gives value 109.
RangeControls rangeShowing(int start, int end, std::string edit2, std::string edit3) {
    // A file of 121 layers gives bar_da a max of 119 and bar_A a max of 120, as the table of
    // InitialRangeRunsFromLayerZeroToTheLastLayer shows.
    RangeControls r = initialRange(kLast + 1);
    r.bar_da.value = r.bar_da.max - start;
    r.bar_A.value = r.bar_A.max - end;
    r.Edit2 = std::move(edit2);
    r.Edit3 = std::move(edit3);
    return r;
}

// The edits hold the decimal text of the same layers the bars show, so the controls start out
// consistent.
RangeControls rangeShowing(int start, int end) {
    return rangeShowing(start, end, std::to_string(start), std::to_string(end));
}

}  // namespace

// Ties round to even: 40 - 12.5 = 27.5 rounds to 28, while 40 - 13.5 = 26.5 rounds to 26. An empty
// file's start bar gives -1 - -1 = 0.
TEST(EditorRules, BarShowsMaxMinusValueRoundedTiesToEven) {
    struct Row {
        double max, value;
        int layer;
    };
    const Row rows[] = {
        {40, 12.5, 28},  // 27.5 -> 28
        {40, 13.5, 26},  // 26.5 -> 26
        {40, 12.6, 27},  {40, 0, 40}, {40, 40, 0}, {119, 119, 0}, {120, 0, 120},
        {-1, -1, 0},     // the start bar of an empty file
    };
    for (const Row& r : rows)
        EXPECT_EQ(shownLayer({r.max, r.value}), r.layer) << r.max << " - " << r.value;
}

TEST(EditorRules, InitialRangeRunsFromLayerZeroToTheLastLayer) {
    struct Row {
        int cont_layer;
        ScrollBarState bar_da, bar_A;
        const char* edit3;
    };
    // cont_layer counts layers, so bar_A's max is cont_layer - 1 and bar_da's is one less. Edit3
    // holds the last layer, and with a single layer bar_da's max becomes -1.
    const Row rows[] = {
        {121, {119, 119}, {120, 0}, "120"},
        {3, {1, 1}, {2, 0}, "2"},
        {1, {-1, -1}, {0, 0}, "0"},  // a file without layer lines
    };
    for (const Row& r : rows) {
        const RangeControls range = initialRange(r.cont_layer);
        EXPECT_EQ(range.bar_da, r.bar_da) << r.cont_layer;
        EXPECT_EQ(range.bar_A, r.bar_A) << r.cont_layer;
        EXPECT_EQ(range.Edit2, "0");
        EXPECT_EQ(range.Edit3, r.edit3);
        EXPECT_EQ(shownLayer(range.bar_da), 0);
        EXPECT_EQ(shownLayer(range.bar_A), std::stoi(r.edit3));
    }
}

TEST(EditorRules, BarsKeepTheStartBelowTheEndAndWriteBothEdits) {
    enum Bar { Da, A };
    struct Row {
        const char* what;
        int start, end;  // the range before the drag
        Bar dragged;
        double value;    // the dragged bar's new value
        int newStart, newEnd;
    };
    // bar_da max 119, bar_A max 120.
    const Row rows[] = {
        {"end to the bottom shows 1 and pulls the start to 0", 5, 20, A, 120, 0, 1},
        {"end to the bottom with start 0", 0, 20, A, 120, 0, 1},
        {"end dragged to 7 below start 10", 10, 20, A, 120 - 7, 6, 7},
        {"end dragged to 10, the start", 10, 20, A, 120 - 10, 9, 10},
        {"end dragged up", 10, 20, A, 120 - 30, 10, 30},
        {"start dragged to 25 above end 20", 10, 20, Da, 119 - 25, 25, 26},
        {"start dragged onto the end", 10, 20, Da, 119 - 20, 20, 21},
        {"start dragged within the range", 10, 20, Da, 119 - 15, 15, 20},
        {"start dragged to its top", 10, 120, Da, 0, 119, 120},
        {"a fractional end value rounds to even before the start moves", 30, 40, A, 120 - 28.5, 27, 28},
    };
    // The rows show the start kept strictly below the end. Dragging the end to the bottom (value
    // 120) shows 1 with the start pulled to 0, and dragging the start to 25 past end 20 pushes the
    // end to 26.
    for (const Row& r : rows) {
        RangeControls before = rangeShowing(r.start, r.end);
        (r.dragged == Da ? before.bar_da : before.bar_A).value = r.value;
        const RangeWrites w =
            r.dragged == Da ? bar_daChange(false, before) : bar_AChange(false, before);
        // appliedTo leaves a field unchanged when its write is empty, so the expectations below
        // hold whether or not a handler wrote that field.
        const RangeControls after = w.appliedTo(before);
        EXPECT_EQ(shownLayer(after.bar_da), r.newStart) << r.what;
        EXPECT_EQ(shownLayer(after.bar_A), r.newEnd) << r.what;
        EXPECT_EQ(after.Edit2, std::to_string(r.newStart)) << r.what;
        EXPECT_EQ(after.Edit3, std::to_string(r.newEnd)) << r.what;
        EXPECT_TRUE(w.redraw) << r.what;
        // The bars hold whole steps again once they have been moved by a rule.
        if (w.bar_daValue) {
            // A rule that moves a bar writes an integer value, max minus the layer, even when the
            // drag left a fraction such as 120 - 28.5.
            EXPECT_EQ(*w.bar_daValue, 119 - r.newStart) << r.what;
        }
        if (w.bar_AValue) {
            EXPECT_EQ(*w.bar_AValue, 120 - r.newEnd) << r.what;
        }
    }
}

// Dragging the start within the range needs only Edit2 rewritten, so neither bar and not Edit3
// gets a write.
TEST(EditorRules, BarWritesOnlyWhatChanges) {
    RangeControls before = rangeShowing(10, 20);
    before.bar_da.value = 119 - 15;
    const RangeWrites w = bar_daChange(false, before);
    EXPECT_FALSE(w.bar_daValue);
    EXPECT_FALSE(w.bar_AValue);
    EXPECT_EQ(w.Edit2, "15");
    EXPECT_FALSE(w.Edit3);

    // A text typed out of order is overwritten by the bars' range.
    const RangeWrites back = bar_AChange(false, rangeShowing(10, 20, "25", "20"));
    // The bar handler rewrites Edit2 from bar_da (10) over the typed 25. Edit3 already reads "20",
    // so it gets no write.
    EXPECT_EQ(back.Edit2, "10");
    EXPECT_FALSE(back.Edit3);
}

TEST(EditorRules, FractionalStartValueShowsTheNearestEvenLayer) {
    struct Row {
        double value;
        const char* edit2;
    };
    // bar_da has max 40: value 12.5 shows 28 and 13.5 shows 26. bar_A shows 41, which is already
    // above both, so it is never written.
    const Row rows[] = {{12.5, "28"}, {13.5, "26"}};
    for (const Row& r : rows) {
        RangeControls before;
        before.bar_da = {40, r.value};
        before.bar_A = {41, 0};
        before.Edit2 = "0";
        before.Edit3 = "41";
        const RangeWrites w = bar_daChange(false, before);
        EXPECT_EQ(w.Edit2, r.edit2) << r.value;
        EXPECT_FALSE(w.bar_AValue) << r.value;
    }
}

TEST(EditorRules, MutedHandlersOnlyRedrawOrDoNothing) {
    // The texts would raise an error if they were read.
    const RangeControls r = rangeShowing(10, 20, "-", "x");
    // Even with the start (30) above the end (20), a muted bar handler writes nothing and only
    // asks for a redraw.
    const RangeWrites da = bar_daChange(true, rangeShowing(30, 20));
    const RangeWrites a = bar_AChange(true, rangeShowing(10, 0));
    EXPECT_FALSE(da.any());
    EXPECT_TRUE(da.redraw);
    EXPECT_FALSE(a.any());
    EXPECT_TRUE(a.redraw);
    for (const RangeWrites& w : {Edit2ChangeTracking(true, r), Edit3ChangeTracking(true, r)}) {
        EXPECT_FALSE(w.any());
        EXPECT_FALSE(w.redraw);
    }
}

TEST(EditorRules, TypedRangeMovesTheBarsWhenInOrder) {
    enum Edit { E2, E3 };
    struct Row {
        const char* what;
        Edit edited;
        int barStart, barEnd;  // what the bars showed before the typing
        const char *edit2, *edit3;
        bool changes;
        const char *newEdit2, *newEdit3;
        int newStart, newEnd;  // what the bars show afterwards
    };
    // Typed values move the bars only when start and end are in order. A negative start is
    // rewritten as 0, and an end past the last layer as 120. Texts such as " +7" or "200" stay as
    // typed while the bar stops at its limit. An out-of-order pair or an empty text leaves
    // everything unchanged.
    const Row rows[] = {
        {"start 25 with end 20 stays as typed", E2, 10, 20, "25", "20", false, "25", "20", 10, 20},
        {"start 5 moves bar_da", E2, 10, 20, "5", "20", true, "5", "20", 5, 20},
        {"pasted -4 becomes 0", E2, 3, 10, "-4", "10", true, "0", "10", 0, 10},
        {"blanks and a sign are kept", E2, 10, 20, " +7", "20", true, " +7", "20", 7, 20},
        {"a start past the last layer stays, the bar stops at its top", E2, 10, 20, "200", "300",
         true, "200", "300", 119, 120},
        {"an empty start does nothing", E2, 10, 20, "", "20", false, "", "20", 10, 20},
        {"end 999 becomes the last layer", E3, 3, 20, "3", "999", true, "3", "120", 3, 120},
        {"end 15 moves bar_A", E3, 10, 20, "10", "15", true, "10", "15", 10, 15},
        {"end 2 below start 3 stays as typed", E3, 3, 20, "3", "2", false, "3", "2", 3, 20},
        {"end 0 above start -5 becomes 1", E3, 3, 20, "-5", "0", true, "-5", "1", 0, 1},
        {"an empty end does nothing", E3, 10, 20, "10", "", false, "10", "", 10, 20},
    };
    for (const Row& r : rows) {
        const RangeControls before = rangeShowing(r.barStart, r.barEnd, r.edit2, r.edit3);
        const RangeWrites w = r.edited == E2 ? Edit2ChangeTracking(false, before)
                                             : Edit3ChangeTracking(false, before);
        EXPECT_EQ(w.redraw, r.changes) << r.what;
        const RangeControls after = w.appliedTo(before);
        EXPECT_EQ(after.Edit2, r.newEdit2) << r.what;
        EXPECT_EQ(after.Edit3, r.newEdit3) << r.what;
        EXPECT_EQ(shownLayer(after.bar_da), r.newStart) << r.what;
        EXPECT_EQ(shownLayer(after.bar_A), r.newEnd) << r.what;
        if (!r.changes) {
            EXPECT_FALSE(w.any()) << r.what;
        }
        // An edit handler never writes the other edit.
        EXPECT_FALSE(r.edited == E2 ? w.Edit3 : w.Edit2) << r.what;
    }
}

TEST(EditorRules, TypedTextThatIsNoIntegerRaisesAndChangesNothing) {
    enum Edit { E2, E3 };
    struct Row {
        Edit edited;
        const char *edit2, *edit3;
        const char* message;
    };
    // Parsing is strict: a lone sign, letters, trailing blanks, an empty text and a value too
    // large for int all raise. Both edits are read, so an empty Edit3 fails an Edit2 change too.
    // The message quotes the text as typed.
    const Row rows[] = {
        {E2, "-", "20", "'-' is not a valid integer value"},
        {E2, "1a", "20", "'1a' is not a valid integer value"},
        {E2, "5", "", "'' is not a valid integer value"},
        {E2, "$A", "20", "'$A' is not a valid integer value"},
        {E2, "5 ", "20", "'5 ' is not a valid integer value"},
        {E2, "5", "99999999999", "'99999999999' is not a valid integer value"},
        {E3, "10", "-", "'-' is not a valid integer value"},
        {E3, "10", "x", "'x' is not a valid integer value"},
        {E3, "", "15", "'' is not a valid integer value"},
    };
    for (const Row& r : rows) {
        const RangeControls before = rangeShowing(10, 20, r.edit2, r.edit3);
        try {
            if (r.edited == E2)
                Edit2ChangeTracking(false, before);
            else
                Edit3ChangeTracking(false, before);
            ADD_FAILURE() << "no error for " << r.edit2 << " / " << r.edit3;
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
}

TEST(EditorRules, GradientSwitchRebuildsTheColourItems) {
    struct Row {
        bool gradient;
        std::uint8_t tools;
        std::vector<std::string> items;
    };
    // With the gradient on, the colour combo lists two colours whatever the tool count. With it
    // off, it lists one extruder per tool. The extruder combo is enabled only for a gradient, and
    // both indices reset to 0.
    const Row rows[] = {
        {true, 1, {"Colore 1", "Colore 2"}},
        {true, 2, {"Colore 1", "Colore 2"}},
        {false, 1, {"Estrusore 1"}},
        {false, 2, {"Estrusore 1", "Estrusore 2"}},
    };
    for (const Row& r : rows) {
        const GradientToggle t = gradientToggled(r.gradient, r.tools);
        EXPECT_EQ(t.ComboColoreItems, r.items);
        EXPECT_EQ(t.Combo_estrusoreEnabled, r.gradient);
        EXPECT_EQ(t.ComboColoreIndex, 0);
        EXPECT_EQ(t.Combo_estrusoreIndex, 0);
        EXPECT_TRUE(t.redraw);
    }
    // comboEstrusoreItems names tools from E0 upward, one item per tool.
    EXPECT_EQ(comboEstrusoreItems(1), (std::vector<std::string>{"E0"}));
    EXPECT_EQ(comboEstrusoreItems(2), (std::vector<std::string>{"E0", "E1"}));
}

TEST(EditorRules, MuteGuardHoldsTheFlagForItsScope) {
    bool barra = false;
    {
        MuteGuard mute(barra);
        EXPECT_TRUE(barra);
        {
            // The flag stays true after this inner guard leaves scope and turns false only when
            // the outer guard ends, so nesting guards keeps the outer mute in force.
            MuteGuard inner(barra);  // a guarded write that leads to another
        }
        EXPECT_TRUE(barra);
    }
    EXPECT_FALSE(barra);
}
