#include "commands/DiceCommand.h"
#include "commands/RecordedDiceFaces.h"

#include <gtest/gtest.h>

namespace {

using sonorite::DiceOutcome;
using sonorite::RecordedDiceFaces;

DiceOutcome Roll(std::string_view line, std::vector<RecordedDiceFaces::Face> faces = {}) {
    RecordedDiceFaces recorded(std::move(faces));
    return sonorite::RollDiceCommand(line, recorded);
}

} // namespace
TEST(DiceCommand, Placeholder) {
    EXPECT_TRUE(Roll("1D6", {{6, 1}}).isCommand);
}
