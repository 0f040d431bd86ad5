#include "dice/DiceCommands.h"
#include "dice/DiceExpression.h"

namespace sonorite {

namespace {

// "(1+2)" is shown as "1+2" inside the command's own parentheses; "(1+2)*(3+4)" stays whole.
std::string_view WithoutOuterParentheses(std::string_view body) {
    if (body.size() < 2 || body.front() != '(' || body.back() != ')') {
        return body;
    }
    int depth = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        depth += body[i] == '(' ? 1 : body[i] == ')' ? -1 : 0;
        if (depth == 0 && i + 1 < body.size()) {
            return body;
        }
    }
    return body.substr(1, body.size() - 2);
}

} // namespace

std::optional<CommandResult> TryCalc(std::string_view command) {
    if (command.size() < 2 || command.front() != 'C') {
        return std::nullopt;
    }
    const std::string_view body = command.substr(1);
    DiceScanner scanner(body);
    const auto expression = ReadExpression(scanner, false);
    if (!expression || !scanner.AtEnd()) {
        return std::nullopt;
    }
    CommandResult result;
    result.text = "c(" + std::string(WithoutOuterParentheses(body)) + ") ＞ ";
    const auto value = Evaluate(*expression, ZeroDivision::NoValue);
    result.text += value ? std::to_string(*value) : "ゼロ除算が発生したため計算できませんでした";
    return result;
}

} // namespace sonorite
