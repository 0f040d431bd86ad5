#include "text/TextToIntOrZero.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    int32_t value;
};

class TextToIntOrZeroTable : public ::testing::TestWithParam<Case> {};

TEST_P(TextToIntOrZeroTable, ReadsTheWholeText) {
    EXPECT_EQ(TextToIntOrZero(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextToIntOrZeroTable,
    ::testing::Values(Case{"0", 0}, Case{"1", 1}, Case{"4", 4}, Case{"12", 12}, Case{"+12", 12},
                      Case{"-5", -5}, Case{" 12", 12}, Case{"   1", 1}, Case{"$1F", 31},
                      Case{"x1F", 31}, Case{"X1f", 31}, Case{"0x1F", 31}, Case{"0X1F", 31},
                      Case{"2147483647", 2147483647}, Case{"-2147483648", INT32_MIN},
                      Case{"$FFFFFFFF", -1}, Case{"0x80000000", INT32_MIN}, Case{"00", 0},
                      Case{"-0", 0}, Case{"+0", 0},
                      // no number: 0
                      Case{"", 0}, Case{"   ", 0}, Case{"2147483648", 0}, Case{"-2147483649", 0},
                      Case{"$100000000", 0}, Case{"1 ", 0}, Case{"12 ", 0}, Case{"1 2", 0},
                      Case{"12a", 0}, Case{"+", 0}, Case{"-", 0}, Case{"0x", 0}, Case{"$", 0},
                      Case{"-$1", 0}, Case{"+0x1", 0}, Case{"\t1", 0},
                      Case{"\x82\x50\x82\x51", 0} /* full-width １２ */, Case{"taro", 0}));

} // namespace
