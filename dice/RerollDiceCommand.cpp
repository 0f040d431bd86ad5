#include "dice/DiceCommands.h"
#include "dice/DiceCompare.h"
#include "dice/DiceExpression.h"
#include "dice/DiceGroups.h"
#include "dice/DiceResultText.h"

#include <vector>

namespace sonorite {

namespace {

struct RerollCondition {
    std::optional<CompareOp> op; // none written: the target's, or >= without a target
    std::int64_t value = 0;
};

std::optional<RerollCondition> ReadCondition(DiceScanner& scanner) {
    RerollCondition condition;
    condition.op = ReadCompareOp(scanner);
    const auto value = ReadConstant(scanner);
    if (!value) {
        return std::nullopt;
    }
    condition.value = *value;
    return condition;
}

// A condition every face of the die meets would reroll for ever.
bool AlwaysMet(CompareOp op, std::int64_t value, std::int64_t sides) {
    switch (op) {
    case CompareOp::GreaterEqual:
        return value <= 1;
    case CompareOp::Greater:
        return value < 1;
    case CompareOp::LessEqual:
        return value >= sides;
    case CompareOp::Less:
        return value > sides;
    case CompareOp::Equal:
        return sides == 1 && value == 1;
    case CompareOp::NotEqual:
        return value < 1 || value > sides;
    }
    return false;
}

} // namespace

std::optional<CommandResult> TryRerollDice(std::string_view command, DiceDraws& draws) {
    DiceScanner scanner(command);
    const auto groups = ReadDiceGroups(scanner, 'R');
    if (!groups) {
        return std::nullopt;
    }
    std::optional<RerollCondition> written;
    if (scanner.Accept('[')) {
        written = ReadCondition(scanner);
        if (!written || !scanner.Accept(']')) {
            return std::nullopt;
        }
    }
    const std::optional<CompareOp> targetOp = ReadCompareOp(scanner);
    std::optional<std::int64_t> target;
    if (targetOp && !(target = ReadConstant(scanner))) {
        return std::nullopt;
    }
    if (scanner.Accept('@')) {
        if (written) {
            return std::nullopt;
        }
        written = ReadCondition(scanner);
        if (!written) {
            return std::nullopt;
        }
    }
    if (!scanner.AtEnd()) {
        return std::nullopt;
    }

    CommandResult result;
    const std::string refused = std::string(command) +
                                " ＞ 条件が間違っています。2R6>=5 あるいは 2R6[5] "
                                "のように振り足し目標値を指定してください。";
    CompareOp rerollOp = CompareOp::GreaterEqual;
    std::int64_t rerollValue = 0;
    std::string conditionText;
    if (written) {
        rerollOp = written->op.value_or(targetOp.value_or(CompareOp::GreaterEqual));
        rerollValue = written->value;
        conditionText = "[" +
                        (written->op || !targetOp ? CompareText(rerollOp, rerollValue)
                                                  : std::to_string(rerollValue)) +
                        "]";
    } else if (targetOp) {
        rerollOp = *targetOp;
        rerollValue = *target;
        conditionText = "[" + std::to_string(rerollValue) + "]";
    } else {
        result.text = refused;
        return result;
    }
    for (const DiceGroup& group : *groups) {
        if (AlwaysMet(rerollOp, rerollValue, group.sides)) {
            result.text = refused;
            return result;
        }
    }

    std::vector<std::int64_t> pending;
    for (const DiceGroup& group : *groups) {
        pending.push_back(group.count);
    }
    std::string rounds;
    int successes = 0;
    for (bool rolling = true; rolling;) {
        rolling = false;
        for (std::size_t g = 0; g < groups->size(); ++g) {
            if (pending[g] == 0) {
                continue;
            }
            std::vector<std::int64_t> faces;
            for (std::int64_t i = 0; i < pending[g]; ++i) {
                faces.push_back(draws.Roll(static_cast<int>((*groups)[g].sides)));
            }
            pending[g] = 0;
            for (const std::int64_t face : faces) {
                pending[g] += Compare(face, rerollOp, rerollValue) ? 1 : 0;
                successes += targetOp && Compare(face, *targetOp, *target) ? 1 : 0;
            }
            rolling = rolling || pending[g] > 0;
            rounds += (rounds.empty() ? "" : " + ") + JoinFaces(faces);
        }
    }

    result.text = "(" + DiceGroupsText(*groups, 'R') + conditionText;
    if (targetOp) {
        result.text += CompareText(*targetOp, *target);
    }
    result.text += ") ＞ " + rounds + " ＞ 成功数" + std::to_string(successes);
    return result;
}

} // namespace sonorite
