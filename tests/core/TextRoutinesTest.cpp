/*
 * Pins down the text helpers by tables: field cutting with split, number reading with strTosingle
 * and tryStrTosingle, decimal and hexadecimal integer conversion, and rounding halves to the even
 * neighbour.
 */
#include "model/ConversionError.h"
#include "model/Rounding.h"
#include "model/TextRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace pigmenta;

struct SplitCase {
    std::string input;
    char separator;
    int field;
    std::string expected;
};

// Fields are counted from 1, and an empty field between two separators still counts; field 0, a
// negative field or one past the last gives an empty string. With separator 'X', field 2 of the
// G-code line runs from after the X to the end, because no second X follows.
TEST(Split, CutsFieldsAsTheTableSays) {
    const SplitCase cases[] = {
        {"G1 X10.5 Y20 E0.3", 'X', 2, "10.5 Y20 E0.3"},
        {"10.5 Y20 E0.3", ' ', 1, "10.5"},
        {";LAYER:12", ':', 2, "12"},
        {"abc", ',', 1, "abc"},
        {"abc", ',', 2, ""},
        {",abc", ',', 1, ""},
        {"a,,b", ',', 2, ""},
        {"a,,b", ',', 3, "b"},
        {"", ' ', 1, ""},
        {"abc", ',', 0, ""},
        {"abc", ',', -1, ""},
        {"a:b:c", ':', 4, ""},
        {"a:b:", ':', 3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.input, c.separator, c.field), c.expected)
            << "'" << c.input << "' field " << c.field;
}

struct NumberCase {
    std::string text;
    float expected;
};

// Both '.' and ',' act as the decimal separator. Without one, only a whole integer that fits an
// int reads as itself; '12 ', '-' and '2147483648' read 0 instead of failing.
TEST(StrTosingle, ReadsNumbersWithEitherSeparator) {
    const NumberCase cases[] = {
        {"12.5", 12.5f}, {"12,5", 12.5f}, {"-0.5", -0.5f}, {"-.5", -0.5f}, {".5", 0.5f},
        {"5.", 5.0f},    {"", 0.0f},      {" 1.5", 1.5f},  {"-3.0", -3.0f}, {"0.0001", 0.0001f},
        {"1.2.3", 1.2f}, {"-12.25", -12.25f}, {"+2.5", 2.5f},
        // Whole numbers read as themselves; other texts without a separator read 0.
        {"12", 12.0f},   {"100", 100.0f}, {"-7", -7.0f},   {"  42", 42.0f}, {"PE:SKIN", 0.0f},
        {"12 ", 0.0f},   {"-", 0.0f},     {"2147483648", 0.0f}, {"-2147483648", -2147483648.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(strTosingle(c.text), c.expected) << "'" << c.text << "'";
}

// With a separator, the text is joined without it and handed to the integer conversion, whose
// error message passes through unchanged; the same texts give no value from tryStrTosingle.
TEST(StrTosingle, RejectsJoinedTextsThatAreNoInteger) {
    const std::pair<std::string, std::string> cases[] = {
        {"1.5 ", "'15 ' is not a valid integer value"},
        {"0.3 F3000", "'03 F3000' is not a valid integer value"},
        {":93.8", "':938' is not a valid integer value"},
        {"1,5.25", "'1,525' is not a valid integer value"},
        {"99999.99999", "'9999999999' is not a valid integer value"},
    };
    for (const auto& [text, message] : cases) {
        try {
            strTosingle(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.what(), message);
        }
        EXPECT_FALSE(tryStrTosingle(text).has_value()) << text;
    }
}

TEST(StrTosingle, FollowsTheHexadecimalPrefixOfTheIntegerConversion) {
    // "$1.5" joins to "$15", hexadecimal 21, then divided by 10.
    EXPECT_EQ(strTosingle("$1.5"), 2.1f);
}

// StrToInt allows leading spaces, a sign and the prefixes $, x or 0x for hexadecimal, and rejects
// trailing text and values outside int; tryDecimalInt takes decimal only.
TEST(IntegerConversion, AcceptsDecimalAndHexadecimal) {
    const std::pair<std::string, int> ok[] = {
        {"0", 0}, {"12", 12}, {"  -3", -3}, {"+7", 7}, {"$1F", 31}, {"x10", 16}, {"0x10", 16},
        {"-0X10", -16}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
    };
    for (const auto& [text, value] : ok) EXPECT_EQ(StrToInt(text), value) << text;
    for (const char* bad : {"", "-", " ", "1 ", "abc", "$", "0x", "2147483648", "1.5", "12a"}) {
        EXPECT_THROW(StrToInt(bad), ConversionError) << "'" << bad << "'";
    }
    EXPECT_EQ(tryDecimalInt(" -12"), -12);
    EXPECT_FALSE(tryDecimalInt("$1F").has_value());
    EXPECT_FALSE(tryDecimalInt("12 ").has_value());
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    const std::pair<double, double> cases[] = {
        {12.5, 12}, {13.5, 14}, {-12.5, -12}, {-13.5, -14}, {0.5, 0}, {1.5, 2},
        {2.4999, 2}, {2.5001, 3}, {-0.4, 0}, {127.5, 128}, {76.5, 76},
    };
    for (const auto& [x, r] : cases) EXPECT_EQ(roundHalfEven(x), r) << x;
    // 27.5 lies between 27 and 28, so the even neighbour 28 wins.
    EXPECT_EQ(roundToInt(27.5), 28);
}
