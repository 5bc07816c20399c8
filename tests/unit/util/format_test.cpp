/*
 * Checks the string trimming and padding helpers and the number formatters with literal cases,
 * chiefly at the edges of width and range.
 */
#include "util/numfmt.h"
#include "util/utility0.h"

#include <gtest/gtest.h>

using namespace NUMFMT;
using namespace UTILITY0;

namespace {

TEST(Utility0, StripAndPad) {
    EXPECT_EQ(STRIPTRAIL(""), "");
    EXPECT_EQ(STRIPTRAIL("   "), "");
    // Blanks are the only characters stripped; a tab stays and protects what is before it.
    EXPECT_EQ(STRIPTRAIL("a\t"), "a\t");
    EXPECT_EQ(STRIPTRAIL(" a  "), " a");
    EXPECT_EQ(STRIPPED("  a b  "), "a b");
    EXPECT_EQ(STRIPPED("    "), "");
    EXPECT_EQ(STRIPPED("\ta "), "\ta");
    EXPECT_EQ(PADSTR("abc", 5), "abc  ");
    EXPECT_EQ(PADSTR("abcdef", 3), "abc");
    EXPECT_EQ(PADSTR("abc", 0), "");
}

TEST(NumberFormatting, TableOfCases) {
    EXPECT_EQ(WZEROPAD(7, 4), "0007");
    EXPECT_EQ(WZEROPAD(12345, 4), "12345");
    EXPECT_EQ(WZEROPAD(0, 0), "0");
    EXPECT_EQ(WZEROPAD(65535, 6), "065535");
    // Zeros go in front of the finished text, sign included.
    EXPECT_EQ(LZEROPAD(-5, 4), "00-5");
    EXPECT_EQ(LZEROPAD(453000, 6), "453000");
    EXPECT_EQ(HEX(171), "AB");
    EXPECT_EQ(DHEX(171), "00AB");
    EXPECT_EQ(LHEX(-1), "FFFFFFFF");
    EXPECT_EQ(LHEX(0), "00000000");
    EXPECT_EQ(LHEX(0x12AB34CD), "12AB34CD");
    EXPECT_EQ(SSTRING(-42), "-42");
    EXPECT_EQ(SSTRING(0), "0");
    // Written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(SSTRING(-2147483647 - 1), "-2147483648");
}

} // namespace
