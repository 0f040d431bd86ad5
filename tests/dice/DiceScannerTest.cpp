// The shared readers the system commands build on: where they leave the scanner matters, since a
// command that finds nothing there goes on to read something else from the same place.
#include "dice/DiceScanner.h"

#include "dice/GameSystemCommands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using sonorite::DiceScanner;

TEST(DiceScanner, SignedNumberTakesOneSignOrNoneAndStaysPutWithoutDigits) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
        std::size_t position; // after the call
    };
    const std::vector<Case> cases = {
        {"12<=50", 12, 2},          {"-3<=50", -3, 2},        {"+4)", 4, 2},
        {"-<=50", std::nullopt, 0}, {"+-1", std::nullopt, 0}, {"--1", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DiceScanner scanner(c.text);
        EXPECT_EQ(scanner.SignedNumber(), c.value);
        EXPECT_EQ(scanner.Position(), c.position);
    }
}

TEST(GameSystemReaders, SignedPairIsReadWholeOrNotAtAll) {
    struct Case {
        const char* text;
        bool read;
        std::int64_t first;
        std::int64_t second;
        std::size_t position;
    };
    const std::vector<Case> cases = {
        {"(60,40)", true, 60, 40, 7},       {"(+60/2,-5)X", true, 30, -5, 10},
        {"(60)", false, 0, 0, 0},           {"(60,40", false, 0, 0, 0},
        {"(60,)", false, 0, 0, 0},          {"60,40", false, 0, 0, 0},
        {"(2000000000,1)", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DiceScanner scanner(c.text);
        const auto pair = sonorite::ReadSignedPair(scanner);
        ASSERT_EQ(pair.has_value(), c.read);
        if (pair) {
            EXPECT_EQ(pair->first, c.first);
            EXPECT_EQ(pair->second, c.second);
        }
        EXPECT_EQ(scanner.Position(), c.position);
    }
}

TEST(GameSystemReaders, ModifierIsZeroWithoutASign) {
    DiceScanner none(">=10");
    EXPECT_EQ(sonorite::ReadSignedModifier(none), 0);
    EXPECT_EQ(none.Position(), 0u);
    DiceScanner sum("+7-3>=10");
    EXPECT_EQ(sonorite::ReadSignedModifier(sum), 4);
    EXPECT_EQ(sum.Position(), 4u);
}

} // namespace
