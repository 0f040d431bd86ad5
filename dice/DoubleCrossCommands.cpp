// ダブルクロス3rd: ten-sided dice whose faces at or above the critical value are rolled again,
// each such round adding 10.
#include "dice/DiceCompare.h"
#include "dice/DiceExpression.h"
#include "dice/DiceResultText.h"
#include "dice/GameSystemCommands.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sonorite {

std::optional<CommandResult> TryDoubleCrossCommand(std::string_view command, DiceDraws& draws) {
    DiceScanner scanner(command);
    const auto count = ReadCountOrSides(scanner);
    if (!count || !scanner.Accept("DX")) {
        return std::nullopt;
    }
    std::optional<std::int64_t> critical;
    if (scanner.PeekDigit() || scanner.Peek() == '(') {
        critical = ReadCountOrSides(scanner);
        if (!critical) {
            return std::nullopt;
        }
    }
    auto modifier = ReadSignedModifier(scanner);
    if (!modifier) {
        return std::nullopt;
    }
    if (!critical && scanner.Accept('@')) {
        critical = ReadCountOrSides(scanner);
        const auto after = ReadSignedModifier(scanner);
        if (!critical || !after) {
            return std::nullopt;
        }
        *modifier += *after;
    }
    const std::optional<CompareOp> op = ReadCompareOp(scanner);
    std::optional<std::int64_t> target;
    if (op) {
        target = ReadSignedConstant(scanner);
        if (!target) {
            return std::nullopt;
        }
    }
    const std::int64_t threshold = critical.value_or(10);
    if (!scanner.AtEnd() || threshold < 2) {
        return std::nullopt;
    }
    DiceDraws::CheckDice(*count, 10);

    CommandResult result;
    result.text = "(" + std::to_string(*count) + "DX" + std::to_string(threshold);
    result.text += ModifierText(*modifier);
    if (op) {
        result.text += CompareText(*op, *target);
    }
    result.text += ") ＞ ";
    if (*count <= 0) {
        result.text += "自動失敗";
        result.failure = true;
        return result;
    }

    std::int64_t dice = *count;
    std::int64_t total = 0;
    bool first = true;
    bool fumble = false;
    std::string rounds;
    while (dice > 0) {
        std::vector<std::int64_t> faces;
        for (std::int64_t i = 0; i < dice; ++i) {
            faces.push_back(draws.Roll(10));
        }
        std::sort(faces.begin(), faces.end());
        const auto criticals = std::count_if(faces.begin(), faces.end(),
                                             [&](std::int64_t f) { return f >= threshold; });
        if (first && faces.back() == 1) {
            fumble = true;
        }
        const std::int64_t value = criticals > 0 ? 10 : faces.back();
        rounds += (first ? "" : "+") + std::to_string(value) + "[" + JoinFaces(faces) + "]";
        total += value;
        if (criticals > 0) {
            result.critical = true;
        }
        dice = criticals;
        first = false;
    }
    rounds += ModifierText(*modifier);
    total += *modifier;
    result.text += rounds + " ＞ ";
    if (fumble) {
        result.text += "0 (ファンブル)";
        result.fumble = true;
        if (op) {
            AppendVerdict(result, false);
        }
        return result;
    }
    result.text += std::to_string(total);
    if (op) {
        AppendVerdict(result, Compare(total, *op, *target));
    }
    return result;
}

} // namespace sonorite
