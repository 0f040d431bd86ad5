// ソード・ワールド2.0 / 2.5: the commands beside the rating table.
#include "dice/DiceCompare.h"
#include "dice/DiceExpression.h"
#include "dice/GameSystemCommands.h"

#include <string>
#include <vector>

namespace sonorite {

namespace {

// Far beyond any game's numbers; the bound keeps every sum within 64 bits.
constexpr std::int64_t Largest = 1000000000;

bool Reasonable(std::int64_t value) {
    return value <= Largest && value >= -Largest;
}

std::string Signed(std::int64_t value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

// "+15", "-1", "+10+4-5": a modifier after a sign; 0 when no sign follows.
std::optional<std::int64_t> ReadModifier(DiceScanner& scanner) {
    if (scanner.Peek() != '+' && scanner.Peek() != '-') {
        return std::int64_t{0};
    }
    const auto value = ReadSignedConstant(scanner);
    if (!value || !Reasonable(*value)) {
        return std::nullopt;
    }
    return value;
}

struct Target {
    std::optional<CompareOp> op;
    std::int64_t value = 0;
};

std::optional<Target> ReadTarget(DiceScanner& scanner) {
    Target target;
    target.op = ReadCompareOp(scanner);
    if (target.op) {
        const auto value = ReadSignedConstant(scanner);
        if (!value || !Reasonable(*value)) {
            return std::nullopt;
        }
        target.value = *value;
    }
    if (!scanner.AtEnd()) {
        return std::nullopt;
    }
    return target;
}

std::string OpText(const Target& target) {
    return target.op ? std::string(CompareOpText(*target.op)) + std::to_string(target.value) : "";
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
    const auto modifier = ReadModifier(scanner);
    if (!modifier) {
        return std::nullopt;
    }
    const auto target = ReadTarget(scanner);
    if (!target) {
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
    const std::int64_t total = sum + *modifier;
    result.text += std::to_string(sum) + faces + (*modifier != 0 ? Signed(*modifier) : "") +
                   " ＞ " + std::to_string(total);
    if (!target->op) {
        return result;
    }
    if (firstSum == 2) {
        result.text += " ＞ 自動的失敗";
        result.failure = result.fumble = true;
    } else if (firstSum == 12) {
        result.text += " ＞ 自動的成功";
        result.success = result.critical = true;
    } else if (Compare(total, *target->op, target->value)) {
        result.text += total >= 41 && rolls > 1 ? " ＞ 超成功" : " ＞ 成功";
        result.success = true;
    } else {
        result.text += " ＞ 失敗";
        result.failure = true;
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
        if (!value || !Reasonable(*value) || !scanner.Accept(i < 2 ? ',' : ']')) {
            return std::nullopt;
        }
        values[i] = *value;
    }
    const auto modifier = ReadModifier(scanner);
    if (!modifier || !scanner.AtEnd()) {
        return std::nullopt;
    }
    const int a = draws.Roll(6);
    const int b = draws.Roll(6);
    const int sum = a + b;
    const std::int64_t value = sum <= 6 ? values[0] : sum <= 9 ? values[1] : values[2];
    const std::string mod = *modifier != 0 ? Signed(*modifier) : "";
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
    const auto modifier = ReadModifier(scanner);
    if (!modifier) {
        return std::nullopt;
    }
    const auto target = ReadTarget(scanner);
    if (!target) {
        return std::nullopt;
    }
    const int a = draws.Roll(6);
    const int b = draws.Roll(6);
    const std::string mod = *modifier != 0 ? Signed(*modifier) : "";
    const std::int64_t total = a + b + *modifier;
    CommandResult result;
    result.text = "(Bib[" + std::to_string(*level) + "]" + mod + OpText(*target) + ") ＞ " +
                  std::to_string(a + b) + "[" + std::to_string(a) + "," + std::to_string(b) + "]" +
                  mod + " ＞ " + std::to_string(total);
    if (!target->op) {
        return result;
    }
    if (a + b == 2) {
        result.text += " ＞ 自動的失敗";
        result.failure = result.fumble = true;
    } else if (a + b == 12) {
        result.text += " ＞ 自動的成功";
        result.success = result.critical = true;
    } else if (Compare(total, *target->op, target->value)) {
        result.text += " ＞ 成功";
        result.success = true;
    } else {
        result.text += " ＞ 失敗";
        result.failure = true;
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
