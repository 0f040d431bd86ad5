#include "dice/DiceCommands.h"
#include "dice/DiceCompare.h"
#include "dice/DiceExpression.h"
#include "dice/DiceResultText.h"

namespace sonorite {

namespace {

// One die and nothing else ("1D100<=65") shows no interim sum.
bool IsSingleDie(const ExpressionNode& node) {
    return node.kind == ExpressionNode::Kind::Dice && node.count == 1 &&
           node.selection == DiceSelection::All;
}

// The one die term of an expression when it is 2D6; nullptr otherwise.
const ExpressionNode* SoleTwoD6(const ExpressionNode& node) {
    if (node.kind == ExpressionNode::Kind::Dice) {
        return node.count == 2 && node.sides == 6 && node.selection == DiceSelection::All ? &node
                                                                                          : nullptr;
    }
    const ExpressionNode* left = node.left ? SoleTwoD6(*node.left) : nullptr;
    const ExpressionNode* right = node.right ? SoleTwoD6(*node.right) : nullptr;
    const bool leftDice = node.left && ContainsDice(*node.left);
    const bool rightDice = node.right && ContainsDice(*node.right);
    if (leftDice && rightDice) {
        return nullptr;
    }
    return leftDice ? left : right;
}

} // namespace

std::optional<CommandResult> TryAddDice(std::string_view command, DiceDraws& draws,
                                        const AddDiceRules& rules) {
    DiceScanner scanner(command);
    auto expression = ReadExpression(scanner, true, rules.defaultSides);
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
        result.text += CompareText(*op, *target);
    }
    result.text += ") ＞ ";
    if (!IsSingleDie(*expression)) {
        result.text += InterimText(*expression) + " ＞ ";
    }
    result.text += std::to_string(total);
    if (op && rules.automatic2D6 && (*op == CompareOp::GreaterEqual || *op == CompareOp::Greater)) {
        const ExpressionNode* dice = SoleTwoD6(*expression);
        if (dice && AppendAutomatic2D6(result, dice->faces[0] + dice->faces[1])) {
            return result;
        }
    }
    if (op) {
        AppendVerdict(result, Compare(total, *op, *target));
    }
    return result;
}

} // namespace sonorite
