#include "plan/OperationCaption.h"

#include <gtest/gtest.h>

using namespace pigmenta;

TEST(OperationCaption, NamesRangeToolAndKindInEitherLanguage) {
    operazione gradient;
    gradient.checkGradiente = true;
    gradient.comboestrusore = 0;
    gradient.combocolore = 1;  // the slot being edited: not the tool of a gradient
    gradient.layer_inizio = 0;
    gradient.Layer_fine = 40;
    operazione plain;
    plain.combocolore = 1;
    plain.comboestrusore = 0;  // left over from an earlier gradient: not the tool
    plain.layer_inizio = 12;
    plain.Layer_fine = 7;      // stored out of order: shown as stored

    const CaptionWords english{"layers", "gradient", "solid"};
    struct Case {
        std::size_t index;
        const operazione* op;
        const CaptionWords* words;
        const char* expected;
    };
    const CaptionWords italian;
    const Case cases[] = {
        {0, &gradient, &italian, "1 \u00B7 layer 0\u201340 \u00B7 E0 \u00B7 gradiente"},
        {0, &gradient, &english, "1 \u00B7 layers 0\u201340 \u00B7 E0 \u00B7 gradient"},
        {9, &plain, &italian, "10 \u00B7 layer 12\u20137 \u00B7 E1 \u00B7 tinta unita"},
        {1, &plain, &english, "2 \u00B7 layers 12\u20137 \u00B7 E1 \u00B7 solid"},
    };
    for (const Case& c : cases) EXPECT_EQ(operationCaption(c.index, *c.op, *c.words), c.expected);
}
