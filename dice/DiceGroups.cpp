#include "dice/DiceGroups.h"

#include "dice/DiceExpression.h"
#include "dice/DiceLimits.h"

namespace sonorite {

namespace {

std::optional<DiceGroup> ReadDiceGroup(DiceScanner& scanner, char letter) {
    const auto count = ReadCountOrSides(scanner);
    if (!count || !scanner.Accept(letter)) {
        return std::nullopt;
    }
    const auto sides = ReadCountOrSides(scanner);
    if (!sides) {
        return std::nullopt;
    }
    return DiceGroup{*count, *sides};
}

} // namespace

std::optional<std::vector<DiceGroup>> ReadDiceGroups(DiceScanner& scanner, char letter) {
    std::vector<DiceGroup> groups;
    do {
        const std::size_t start = scanner.Position();
        const auto group = ReadDiceGroup(scanner, letter);
        if (!group) {
            if (groups.empty()) {
                return std::nullopt;
            }
            scanner.Reset(start - 1); // hand the "+" back
            break;
        }
        if (group->count < 1 || group->sides < 1) {
            return std::nullopt;
        }
        DiceDraws::CheckDice(group->count, group->sides);
        groups.push_back(*group);
    } while (scanner.Accept('+'));
    return groups;
}

std::string DiceGroupsText(const std::vector<DiceGroup>& groups, char letter) {
    std::string text;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        text += (i ? "+" : "") + std::to_string(groups[i].count) + letter +
                std::to_string(groups[i].sides);
    }
    return text;
}

} // namespace sonorite
