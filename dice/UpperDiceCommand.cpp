#include "dice/DiceCommands.h"
#include "dice/DiceCompare.h"
#include "dice/DiceExpression.h"
#include "dice/DiceGroups.h"
#include "dice/DiceResultText.h"

#include <algorithm>
#include <vector>

namespace sonorite {

namespace {

// "+1+2+10" after the dice: one modifier, shown as its sum.
std::optional<std::int64_t> ReadModifier(DiceScanner& scanner) {
    if (scanner.Peek() != '+' && scanner.Peek() != '-') {
        return 0;
    }
    const std::string_view text = scanner.Text();
    std::size_t end = scanner.Position();
    while (end < text.size() && std::string_view("<>=!@").find(text[end]) == std::string::npos) {
        ++end;
    }
    const std::string sum =
        "0" + std::string(text.substr(scanner.Position(), end - scanner.Position()));
    DiceScanner modifier(sum);
    const auto value = ReadConstant(modifier);
    if (!value || !modifier.AtEnd()) {
        return std::nullopt;
    }
    scanner.Reset(end);
    return value;
}

std::int64_t Plus(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) {
        throw DiceRefusal("数が大きすぎます");
    }
    return sum;
}

} // namespace

std::optional<CommandResult> TryUpperDice(std::string_view command, DiceDraws& draws) {
    DiceScanner scanner(command);
    const auto groups = ReadDiceGroups(scanner, 'U');
    if (!groups) {
        return std::nullopt;
    }
    std::optional<std::int64_t> threshold;
    if (scanner.Accept('[')) {
        threshold = ReadConstant(scanner);
        if (!threshold || !scanner.Accept(']')) {
            return std::nullopt;
        }
    }
    const auto modifier = ReadModifier(scanner);
    if (!modifier) {
        return std::nullopt;
    }
    const std::optional<CompareOp> op = ReadCompareOp(scanner);
    std::optional<std::int64_t> target;
    if (op && !(target = ReadConstant(scanner))) {
        return std::nullopt;
    }
    if (scanner.Accept('@')) {
        if (threshold || !(threshold = ReadConstant(scanner))) {
            return std::nullopt;
        }
    }
    if (!scanner.AtEnd()) {
        return std::nullopt;
    }

    CommandResult result;
    result.text = "(" + DiceGroupsText(*groups, 'U') + "[" + std::to_string(threshold.value_or(0)) +
                  "]" + ModifierText(*modifier);
    if (op) {
        result.text += CompareText(*op, *target);
    }
    result.text += ") ＞ ";
    // A threshold of 1 or less would roll again for ever.
    if (threshold.value_or(0) <= 1) {
        result.text += "無限ロールの条件がまちがっています";
        return result;
    }

    std::vector<std::int64_t> values;
    std::string shown;
    for (const DiceGroup& group : *groups) {
        for (std::int64_t i = 0; i < group.count; ++i) {
            std::vector<std::int64_t> faces{draws.Roll(static_cast<int>(group.sides))};
            while (faces.back() >= *threshold) {
                faces.push_back(draws.Roll(static_cast<int>(group.sides)));
            }
            std::int64_t value = 0;
            for (const std::int64_t face : faces) {
                value += face;
            }
            values.push_back(value);
            shown += (shown.empty() ? "" : ",") + std::to_string(value);
            if (faces.size() > 1) {
                shown += "[" + JoinFaces(faces) + "]";
            }
        }
    }
    result.text += shown + ModifierText(*modifier) + " ＞ ";
    if (op) {
        int successes = 0;
        for (const std::int64_t value : values) {
            successes += Compare(Plus(value, *modifier), *op, *target) ? 1 : 0;
        }
        result.text += "成功数" + std::to_string(successes);
    } else {
        std::int64_t sum = 0;
        for (const std::int64_t value : values) {
            sum += value;
        }
        const std::int64_t highest = *std::max_element(values.begin(), values.end());
        result.text += std::to_string(Plus(highest, *modifier)) + "/" +
                       std::to_string(Plus(sum, *modifier)) + "(最大/合計)";
    }
    return result;
}

} // namespace sonorite
