// ソード・ワールド2.0 / 2.5: the commands beside the rating table.
#include "dice/DiceCompare.h"
#include "dice/DiceExpression.h"
#include "dice/DiceResultText.h"
#include "dice/GameSystemCommands.h"

#include <string>
#include <vector>

namespace sonorite {

namespace {

// "+15>=30" closing a check: a modifier and a target, either of them left out.
struct ModifierAndTarget {
    std::int64_t modifier = 0;
    std::optional<CompareOp> op;
    std::int64_t target = 0;
};

std::optional<ModifierAndTarget> ReadModifierAndTarget(DiceScanner& scanner) {
    ModifierAndTarget read;
    const auto modifier = ReadSignedModifier(scanner);
    if (!modifier) {
        return std::nullopt;
    }
    read.modifier = *modifier;
    read.op = ReadCompareOp(scanner);
    if (read.op) {
        const auto target = ReadSignedConstant(scanner);
        if (!target) {
            return std::nullopt;
        }
        read.target = *target;
    }
    if (!scanner.AtEnd()) {
        return std::nullopt;
    }
    return read;
}

// 2D6@10+15>=30: a 2D6 roll rolled again while it reaches the critical value; 41 or more with
// a critical and a met target is a transcendent success (超成功).
std::optional<CommandResult> TranscendentTest(std::string_view command, DiceDraws& draws) {
    DiceScanner scanner(command);
    if (!scanner.Accept("2D6@")) {
        return std::nullopt;
    }
    const auto critical = scanner.Number();
    if (!critical) {
        return std::nullopt;
    }
    const auto ending = ReadModifierAndTarget(scanner);
    if (!ending) {
        return std::nullopt;
    }
    CommandResult result;
    result.text = "(" + std::string(command) + ") ＞ ";
    if (*critical < 3) {
        result.text += "クリティカル値が小さすぎます。3以上を指定してください。";
        return result;
    }
    std::string faces;
    std::int64_t sum = 0;
    int firstSum = 0;
    int rolls = 0;
    while (true) {
        const int a = draws.Roll(6);
        const int b = draws.Roll(6);
        faces += "[" + std::to_string(a) + "," + std::to_string(b) + "]";
        sum += a + b;
        if (rolls++ == 0) {
            firstSum = a + b;
            if (firstSum == 2) {
                break;
            }
        }
        if (a + b < *critical) {
            break;
        }
    }
    const std::int64_t total = sum + ending->modifier;
    result.text += std::to_string(sum) + faces + ModifierText(ending->modifier) + " ＞ " +
                   std::to_string(total);
    if (!ending->op || AppendAutomatic2D6(result, firstSum)) {
        return result;
    }
    const bool met = Compare(total, *ending->op, ending->target);
    if (met && total >= 41 && rolls > 1) {
        result.text += " ＞ 超成功";
        result.success = true;
    } else {
        AppendVerdict(result, met);
    }
    return result;
}

// GR, GR3: growth rolls, two dice each naming the abilities that may grow.
std::optional<CommandResult> Growth(std::string_view command, DiceDraws& draws) {
    DiceScanner scanner(command);
    if (!scanner.Accept("GR")) {
        return std::nullopt;
    }
    std::int64_t count = 1;
    if (!scanner.AtEnd()) {
        const auto number = scanner.Number();
        if (!number || !scanner.AtEnd() || *number < 1) {
            return std::nullopt;
        }
        count = *number;
    }
    DiceDraws::CheckDice(count > MaxDicePerRoll ? count : count * 2, 6);
    static constexpr std::string_view Abilities[] = {"器用度", "敏捷度", "筋力",
                                                     "生命力", "知力",   "精神力"};
    CommandResult result;
    for (std::int64_t i = 0; i < count; ++i) {
        const int a = draws.Roll(6);
        const int b = draws.Roll(6);
        result.text += (i ? " | " : "") + ("[" + std::to_string(a) + "," + std::to_string(b) +
                                           "]->(" + std::string(Abilities[a - 1]));
        if (a != b) {
            result.text += " or " + std::string(Abilities[b - 1]);
        }
        result.text += ")";
    }
    return result;
}

// Dru[a,b,c]+m: a druid's spell, a on 2-6, b on 7-9, c on 10-12.
std::optional<CommandResult> Druid(std::string_view command, DiceDraws& draws) {
    DiceScanner scanner(command);
    if (!scanner.Accept("DRU[")) {
        return std::nullopt;
    }
    std::int64_t values[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto value = scanner.Number();
        if (!value || !WithinGameNumbers(*value) || !scanner.Accept(i < 2 ? ',' : ']')) {
            return std::nullopt;
        }
        values[i] = *value;
    }
    const auto modifier = ReadSignedModifier(scanner);
    if (!modifier || !scanner.AtEnd()) {
        return std::nullopt;
    }
    const int a = draws.Roll(6);
    const int b = draws.Roll(6);
    const int sum = a + b;
    const std::int64_t value = sum <= 6 ? values[0] : sum <= 9 ? values[1] : values[2];
    const std::string mod = ModifierText(*modifier);
    CommandResult result;
    result.text = "(Dru[" + std::to_string(values[0]) + "," + std::to_string(values[1]) + "," +
                  std::to_string(values[2]) + "]" + mod + ") ＞ 2D[" + std::to_string(a) + "," +
                  std::to_string(b) + "]=" + std::to_string(sum) + " ＞ " + std::to_string(value) +
                  mod + " ＞ " + std::to_string(value + *modifier);
    return result;
}

// Bib[n]+m>=t: a 2D6 check of a summoned demon, with automatic success and failure.
std::optional<CommandResult> Summon(std::string_view command, DiceDraws& draws) {
    DiceScanner scanner(command);
    if (!scanner.Accept("BIB[")) {
        return std::nullopt;
    }
    const auto level = scanner.Number();
    if (!level || !scanner.Accept(']')) {
        return std::nullopt;
    }
    const auto ending = ReadModifierAndTarget(scanner);
    if (!ending) {
        return std::nullopt;
    }
    const int a = draws.Roll(6);
    const int b = draws.Roll(6);
    const std::string mod = ModifierText(ending->modifier);
    const std::int64_t total = a + b + ending->modifier;
    CommandResult result;
    result.text = "(Bib[" + std::to_string(*level) + "]" + mod +
                  (ending->op ? CompareText(*ending->op, ending->target) : "") + ") ＞ " +
                  std::to_string(a + b) + "[" + std::to_string(a) + "," + std::to_string(b) + "]" +
                  mod + " ＞ " + std::to_string(total);
    if (ending->op && !AppendAutomatic2D6(result, a + b)) {
        AppendVerdict(result, Compare(total, *ending->op, ending->target));
    }
    return result;
}

} // namespace

std::optional<CommandResult> TrySwordWorldCommand(std::string_view command, DiceDraws& draws,
                                                  bool edition25) {
    if (auto result = TrySwordWorldRating(command, draws, edition25)) {
        return result;
    }
    if (auto result = TranscendentTest(command, draws)) {
        return result;
    }
    if (auto result = Growth(command, draws)) {
        return result;
    }
    if (!edition25) {
        return std::nullopt;
    }
    if (auto result = Druid(command, draws)) {
        return result;
    }
    return Summon(command, draws);
}

} // namespace sonorite
