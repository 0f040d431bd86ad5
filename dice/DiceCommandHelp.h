#pragma once

#include "dice/GameSystem.h"

#include <string_view>
#include <vector>

namespace sonorite {

// One line of the dice-command list players read: an example to type and what it does.
struct DiceCommandHelpEntry {
    std::string_view example;
    std::string_view description;
};

// The commands every system understands.
const std::vector<DiceCommandHelpEntry>& CommonDiceCommandHelp();
// The commands of `system` alone; empty for DiceBot.
const std::vector<DiceCommandHelpEntry>& SystemDiceCommandHelp(GameSystem system);

} // namespace sonorite
