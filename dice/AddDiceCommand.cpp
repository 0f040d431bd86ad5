#include "dice/DiceCommands.h"
#include "dice/DiceCompare.h"
#include "dice/DiceExpression.h"

namespace sonorite {

namespace {

// One die and nothing else ("1D100<=65") shows no interim sum.
bool IsSingleDie(const ExpressionNode& node) {
    return node.kind == ExpressionNode::Kind::Dice && node.count == 1 &&
           node.selection == DiceSelection::All;
}

} // namespace

std::optional<CommandResult> TryAddDice(std::string_view command, DiceDraws& draws) {
    DiceScanner scanner(command);
    auto expression = ReadExpression(scanner, true);
    if (!expression || !ContainsDice(*expression)) {
        return std::nullopt;
    }
    std::optional<CompareOp> op = ReadCompareOp(scanner);
    std::optional<std::int64_t> target;
    if (op) {
        target = ReadConstant(scanner);
        if (!target) {
            return std::nullopt;
        }
    }
    if (!scanner.AtEnd()) {
        return std::nullopt;
    }

    RollExpressionDice(*expression, draws);
    const std::int64_t total = *Evaluate(*expression, ZeroDivision::KeepDividend);

    CommandResult result;
    result.text = "(" + ExpressionText(*expression);
    if (op) {
        result.text += std::string(CompareOpText(*op)) + std::to_string(*target);
    }
    result.text += ") ＞ ";
    if (!IsSingleDie(*expression)) {
        result.text += InterimText(*expression) + " ＞ ";
    }
    result.text += std::to_string(total);
    if (op) {
        const bool met = Compare(total, *op, *target);
        result.text += met ? " ＞ 成功" : " ＞ 失敗";
        result.success = met;
        result.failure = !met;
    }
    return result;
}

} // namespace sonorite
