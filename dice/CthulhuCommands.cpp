// クトゥルフ神話TRPG (6th edition): percentile checks with specials, criticals and fumbles.
#include "dice/CthulhuCombination.h"
#include "dice/DiceExpression.h"
#include "dice/GameSystemCommands.h"

#include <algorithm>
#include <string>

namespace sonorite {

namespace {

// CC/RES/CBR: critical on 1, fumble on 100. The B forms: critical on 1-5, fumble on 96-100.
struct CheckRange {
    int critical = 1;
    int fumble = 100;
};

constexpr CheckRange Basic{1, 100};
constexpr CheckRange Wide{5, 96};

struct Check {
    std::string text;
    bool success = false;
    bool critical = false;
    bool fumble = false;
};

Check Judge(std::int64_t roll, std::int64_t target, CheckRange range) {
    Check check;
    const std::int64_t special = std::clamp<std::int64_t>(target / 5, 1, 100);
    if (roll <= target && roll < 100) {
        check.success = true;
        if (roll <= range.critical) {
            check.critical = true;
            check.text = "決定的成功/スペシャル";
        } else if (roll <= special) {
            check.text = "スペシャル";
        } else {
            check.text = "成功";
        }
    } else if (roll >= range.fumble) {
        check.fumble = true;
        check.text = "致命的失敗";
    } else {
        check.text = "失敗";
    }
    return check;
}

void Mark(CommandResult& result, const Check& check) {
    result.success = check.success;
    result.failure = !check.success;
    result.critical = check.critical;
    result.fumble = check.fumble;
}

// CC, CC(95)<=60, CCB<=50: 1D100 against a skill, with an optional broken number.
std::optional<CommandResult> SkillCheck(DiceScanner& scanner, CheckRange range, DiceDraws& draws) {
    std::optional<std::int64_t> broken;
    if (scanner.Accept('(')) {
        broken = ReadConstant(scanner);
        if (!broken || !scanner.Accept(')')) {
            return std::nullopt;
        }
    }
    std::optional<std::int64_t> target;
    if (scanner.Accept("<=")) {
        target = ReadSignedConstant(scanner);
        if (!target) {
            return std::nullopt;
        }
    }
    if (!scanner.AtEnd()) {
        return std::nullopt;
    }
    const int roll = draws.Roll(100);
    CommandResult result;
    result.text = "(1D100";
    if (target) {
        result.text += "<=" + std::to_string(*target);
    }
    result.text += ")";
    if (broken && *broken > 0) {
        result.text += " 故障ナンバー[" + std::to_string(*broken) + "]";
    }
    result.text += " ＞ " + std::to_string(roll);
    if (!target) {
        return result;
    }
    Check check = Judge(roll, *target, range);
    if (broken && *broken > 0 && roll >= *broken) {
        if (check.fumble) {
            check.text += "/故障";
        } else {
            check = Check{"故障", false, false, false};
        }
    }
    result.text += " ＞ " + check.text;
    Mark(result, check);
    return result;
}

// RES(active-passive): the resistance table, 50% plus 5% per point of difference.
std::optional<CommandResult> Resistance(DiceScanner& scanner, CheckRange range, DiceDraws& draws) {
    if (!scanner.Accept('(')) {
        return std::nullopt;
    }
    const auto difference = ReadSignedConstant(scanner);
    if (!difference || !scanner.Accept(')') || !scanner.AtEnd()) {
        return std::nullopt;
    }
    const std::int64_t target = 50 + *difference * 5;
    CommandResult result;
    result.text = "(1d100<=" + std::to_string(target) + ") ＞ ";
    if (target >= 100) {
        result.text += "自動成功";
        result.success = true;
        return result;
    }
    if (target <= 0) {
        result.text += "自動失敗";
        result.failure = true;
        return result;
    }
    const int roll = draws.Roll(100);
    const Check check = Judge(roll, target, range);
    result.text += std::to_string(roll) + " ＞ " + check.text;
    Mark(result, check);
    return result;
}

// CBR(x,y): one roll against two skills.
std::optional<CommandResult> Combination(DiceScanner& scanner, CheckRange range, DiceDraws& draws) {
    const auto skills = ReadSignedPair(scanner);
    if (!skills || !scanner.AtEnd()) {
        return std::nullopt;
    }
    const int roll = draws.Roll(100);
    const Check a = Judge(roll, skills->first, range);
    const Check b = Judge(roll, skills->second, range);
    CommandResult result;
    result.text = CombinationText(*skills, roll, {a.text, a.success}, {b.text, b.success});
    // A partial success counts as a success here.
    result.success = a.success || b.success;
    result.failure = !result.success;
    result.critical = a.critical || b.critical;
    result.fumble = a.fumble || b.fumble;
    return result;
}

} // namespace

std::optional<CommandResult> TryCthulhuCommand(std::string_view command, DiceDraws& draws) {
    DiceScanner scanner(command);
    if (scanner.Accept("CCB")) {
        return SkillCheck(scanner, Wide, draws);
    }
    if (scanner.Accept("CC")) {
        return SkillCheck(scanner, Basic, draws);
    }
    if (scanner.Accept("RESB")) {
        return Resistance(scanner, Wide, draws);
    }
    if (scanner.Accept("RES")) {
        return Resistance(scanner, Basic, draws);
    }
    if (scanner.Accept("CBRB")) {
        return Combination(scanner, Wide, draws);
    }
    if (scanner.Accept("CBR")) {
        return Combination(scanner, Basic, draws);
    }
    return std::nullopt;
}

} // namespace sonorite
