#pragma once

#include "dice/DiceScanner.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonorite {

// "2R6+1R10": dice of one kind, counted and sided, joined by "+".
struct DiceGroup {
    std::int64_t count = 0;
    std::int64_t sides = 0;
};

// Reads the groups written with `letter`; stops before a "+" that does not begin another group.
// No value when not even one group is there or a group is empty; refuses groups beyond the
// limits.
std::optional<std::vector<DiceGroup>> ReadDiceGroups(DiceScanner& scanner, char letter);
std::string DiceGroupsText(const std::vector<DiceGroup>& groups, char letter);

} // namespace sonorite
