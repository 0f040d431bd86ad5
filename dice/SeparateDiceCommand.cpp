#include "dice/DiceCommands.h"
#include "dice/DiceCompare.h"
#include "dice/DiceExpression.h"
#include "dice/DiceGroups.h"
#include "dice/DiceResultText.h"

namespace sonorite {

std::optional<CommandResult> TrySeparateDice(std::string_view command, DiceDraws& draws) {
    DiceScanner scanner(command);
    const auto groups = ReadDiceGroups(scanner, 'B');
    if (!groups) {
        return std::nullopt;
    }
    const std::optional<CompareOp> op = ReadCompareOp(scanner);
    std::optional<std::int64_t> target;
    if (op && !(target = ReadConstant(scanner))) {
        return std::nullopt;
    }
    if (!scanner.AtEnd()) {
        return std::nullopt;
    }

    std::vector<std::int64_t> faces;
    for (const DiceGroup& group : *groups) {
        for (std::int64_t i = 0; i < group.count; ++i) {
            faces.push_back(draws.Roll(static_cast<int>(group.sides)));
        }
    }
    CommandResult result;
    result.text = "(" + DiceGroupsText(*groups, 'B');
    if (op) {
        result.text += CompareText(*op, *target);
    }
    result.text += ") ＞ " + JoinFaces(faces);
    if (op) {
        int successes = 0;
        for (const std::int64_t face : faces) {
            successes += Compare(face, *op, *target) ? 1 : 0;
        }
        result.text += " ＞ 成功数" + std::to_string(successes);
    }
    return result;
}

} // namespace sonorite
