// ダブルクロス3rd: ten-sided dice whose faces at or above the critical value are rolled again,
// each such round adding 10.
#include "dice/DiceCompare.h"
#include "dice/DiceExpression.h"
#include "dice/DiceGroups.h"
#include "dice/GameSystemCommands.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sonorite {

namespace {

std::string Signed(std::int64_t value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

// "+7-3", "+(5*2)+4": a modifier written as a sum after a sign; none when no sign follows.
std::optional<std::int64_t> ReadModifier(DiceScanner& scanner) {
    if (scanner.Peek() != '+' && scanner.Peek() != '-') {
        return std::int64_t{0};
    }
    return ReadSignedConstant(scanner);
}

} // namespace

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
    auto modifier = ReadModifier(scanner);
    if (!modifier) {
        return std::nullopt;
    }
    if (!critical && scanner.Accept('@')) {
        critical = ReadCountOrSides(scanner);
        const auto after = ReadModifier(scanner);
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
    if (*modifier != 0) {
        result.text += Signed(*modifier);
    }
    if (op) {
        result.text += std::string(CompareOpText(*op)) + std::to_string(*target);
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
    if (*modifier != 0) {
        rounds += Signed(*modifier);
    }
    total += *modifier;
    result.text += rounds + " ＞ ";
    if (fumble) {
        result.text += "0 (ファンブル)";
        result.fumble = true;
        if (op) {
            result.text += " ＞ 失敗";
            result.failure = true;
        }
        return result;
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
