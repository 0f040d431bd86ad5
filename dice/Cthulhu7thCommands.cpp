// クトゥルフ神話TRPG (7th edition): percentile checks with bonus and penalty dice, success
// levels, combined checks and automatic fire.
#include "dice/CthulhuCombination.h"
#include "dice/DiceExpression.h"
#include "dice/DiceResultText.h"
#include "dice/GameSystemCommands.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sonorite {

namespace {

// Success levels, ordered so that a level meets every difficulty at or below it.
enum Level { Failure = 0, Regular = 1, Hard = 2, Extreme = 3, Critical = 4, Fumble = -1 };

struct PercentileRoll {
    std::vector<std::int64_t> values; // one per tens die, in the order rolled
    std::int64_t chosen = 0;
};

// The tens die is rolled once more per bonus or penalty die; one units die serves them all. A
// bonus keeps the lowest value, a penalty the highest.
PercentileRoll RollPercentile(int bonus, DiceDraws& draws) {
    const int tensCount = 1 + (bonus < 0 ? -bonus : bonus);
    std::vector<int> tens;
    for (int i = 0; i < tensCount; ++i) {
        tens.push_back(draws.RollPercentileDigit());
    }
    const int units = draws.RollPercentileDigit();
    PercentileRoll roll;
    for (const int t : tens) {
        const int value = t * 10 + units;
        roll.values.push_back(value == 0 ? 100 : value);
    }
    roll.chosen = bonus < 0 ? *std::max_element(roll.values.begin(), roll.values.end())
                            : *std::min_element(roll.values.begin(), roll.values.end());
    return roll;
}

// `fumbleTarget`: the target that decides whether 96-99 fumble (below 50 they do).
Level LevelOf(std::int64_t roll, std::int64_t skill, std::int64_t fumbleTarget) {
    if (roll == 1) {
        return Critical;
    }
    if (roll == 100 || (roll >= 96 && fumbleTarget < 50)) {
        return Fumble;
    }
    if (roll <= skill / 5) {
        return Extreme;
    }
    if (roll <= skill / 2) {
        return Hard;
    }
    return roll <= skill ? Regular : Failure;
}

std::string_view LevelText(Level level) {
    switch (level) {
    case Critical:
        return "クリティカル";
    case Extreme:
        return "イクストリーム成功";
    case Hard:
        return "ハード成功";
    case Regular:
        return "レギュラー成功";
    case Fumble:
        return "ファンブル";
    case Failure:
        break;
    }
    return "失敗";
}

// CC, CC(1)<=50, CC-1<=50, CC<=50H: R, H, E, C name a difficulty (regular, hard = 1/2,
// extreme = 1/5, critical = only a 1).
std::optional<CommandResult> SkillCheck(DiceScanner& scanner, DiceDraws& draws) {
    std::optional<std::int64_t> bonus;
    if (scanner.Accept('(')) {
        bonus = ReadSignedConstant(scanner);
        if (!bonus || !scanner.Accept(')')) {
            return std::nullopt;
        }
    } else {
        bonus = scanner.SignedNumber();
    }
    std::int64_t target = 0;
    bool hasTarget = false;
    bool difficultyGiven = false;
    const bool compared = scanner.Accept("<=");
    if (compared) {
        const auto read = ReadSignedConstant(scanner);
        if (!read) {
            return std::nullopt;
        }
        target = *read;
        hasTarget = true;
        difficultyGiven = true;
        if (scanner.Accept('R')) {
        } else if (scanner.Accept('H')) {
            target /= 2;
        } else if (scanner.Accept('E')) {
            target /= 5;
        } else if (scanner.Accept('C')) {
            target = 0;
        } else {
            difficultyGiven = false;
            hasTarget = target != 0;
        }
    }
    if (!scanner.AtEnd()) {
        return std::nullopt;
    }
    CommandResult result;
    if (!bonus && !compared) {
        result.text = "(1D100) ＞ " + std::to_string(draws.Roll(100));
        return result;
    }
    const std::int64_t dice = bonus.value_or(0);
    if (dice < -100 || dice > 100) {
        result.text = "ボーナス・ペナルティダイスの値は-100以上、100以下としてください";
        return result;
    }
    const PercentileRoll roll = RollPercentile(static_cast<int>(dice), draws);
    result.text = "(1D100";
    if (hasTarget) {
        result.text += "<=" + std::to_string(target);
    }
    result.text += ") ボーナス・ペナルティダイス[" + std::to_string(dice) + "] ＞ " +
                   JoinFaces(roll.values, ", ") + " ＞ " + std::to_string(roll.chosen);
    if (!hasTarget) {
        return result;
    }
    const Level level = LevelOf(roll.chosen, target, target);
    std::string_view text = LevelText(level);
    if (difficultyGiven && level >= Regular && level < Critical) {
        text = "成功";
    }
    result.text += " ＞ " + std::string(text);
    result.success = level >= Regular;
    result.failure = !result.success;
    result.critical = level == Critical;
    result.fumble = level == Fumble;
    return result;
}

// CBR(x,y): one roll against two skills.
std::optional<CommandResult> Combination(DiceScanner& scanner, DiceDraws& draws) {
    const auto skills = ReadSignedPair(scanner);
    if (!skills || !scanner.AtEnd()) {
        return std::nullopt;
    }
    const int roll = draws.Roll(100);
    const Level a = LevelOf(roll, skills->first, skills->first);
    const Level b = LevelOf(roll, skills->second, skills->second);
    const bool aMet = a >= Regular;
    const bool bMet = b >= Regular;
    CommandResult result;
    result.text = CombinationText(*skills, roll, {LevelText(a), aMet}, {LevelText(b), bMet});
    // A partial success is neither.
    result.success = aMet && bMet;
    result.failure = !aMet && !bMet;
    return result;
}

// The arguments between FAR's parentheses, split at the commas; empty ones stay empty.
std::optional<std::vector<std::string_view>> ReadArguments(DiceScanner& scanner) {
    if (!scanner.Accept('(')) {
        return std::nullopt;
    }
    const std::string_view text = scanner.Text();
    const std::size_t start = scanner.Position();
    const std::size_t close = text.find(')', start);
    if (close == std::string_view::npos || close + 1 != text.size()) {
        return std::nullopt;
    }
    std::vector<std::string_view> arguments;
    std::size_t from = start;
    while (true) {
        const std::size_t comma = text.find(',', from);
        if (comma == std::string_view::npos || comma > close) {
            arguments.push_back(text.substr(from, close - from));
            break;
        }
        arguments.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    return arguments;
}

std::optional<std::int64_t> WholeArgument(std::string_view argument) {
    DiceScanner scanner(argument);
    const auto value = scanner.SignedNumber();
    if (!value || !scanner.AtEnd()) {
        return std::nullopt;
    }
    return value;
}

std::string_view DifficultyName(int difficulty) {
    switch (difficulty) {
    case Hard:
        return "ハード";
    case Extreme:
        return "イクストリーム";
    case Critical:
        return "クリティカル";
    default:
        return "レギュラー";
    }
}

// FAR(bullets,skill,malfunction[,bonus[,last difficulty[,volley]]]): automatic fire. Each
// volley after the first takes one more penalty die; past two, the difficulty rises instead.
std::optional<CommandResult> AutomaticFire(DiceScanner& scanner, DiceDraws& draws) {
    const auto arguments = ReadArguments(scanner);
    if (!arguments || arguments->size() < 3 || arguments->size() > 6) {
        return std::nullopt;
    }
    const auto argument = [&](std::size_t i) -> std::string_view {
        return i < arguments->size() ? (*arguments)[i] : std::string_view();
    };
    const auto bulletsGiven = WholeArgument(argument(0));
    const auto skillGiven = WholeArgument(argument(1));
    const auto broken = WholeArgument(argument(2));
    if (!bulletsGiven || !skillGiven || !broken) {
        return std::nullopt;
    }
    std::int64_t bonus = 0;
    if (!argument(3).empty()) {
        const auto value = WholeArgument(argument(3));
        if (!value) {
            return std::nullopt;
        }
        bonus = *value;
    }
    std::optional<int> lastDifficulty;
    if (argument(4) == "R") {
        lastDifficulty = Regular;
    } else if (argument(4) == "H") {
        lastDifficulty = Hard;
    } else if (argument(4) == "E") {
        lastDifficulty = Extreme;
    } else if (argument(4) == "C") {
        lastDifficulty = Critical;
    } else if (!argument(4).empty()) {
        return std::nullopt;
    }
    std::optional<std::int64_t> volleyGiven;
    if (!argument(5).empty()) {
        volleyGiven = WholeArgument(argument(5));
        if (!volleyGiven) {
            return std::nullopt;
        }
    }

    CommandResult result;
    if (*bulletsGiven <= 0) {
        result.text = "弾薬は正の数です。";
        return result;
    }
    if (*skillGiven <= 0) {
        result.text = "目標値は正の数です。";
        return result;
    }
    if (bonus < -2 || bonus > 2) {
        result.text = "エラー。ボーナス・ペナルティダイスの値は-2～2です。";
        return result;
    }
    if (volleyGiven && *volleyGiven <= 0) {
        result.text = "ボレーの弾丸の数は正の数です。";
        return result;
    }
    std::vector<std::string> lines;
    std::int64_t bullets = *bulletsGiven;
    const std::int64_t skill = *skillGiven;
    if (bullets > 100) {
        lines.emplace_back("弾薬が多すぎます。装填された弾薬を100発に変更します。");
        bullets = 100;
    }
    std::int64_t volley = std::max<std::int64_t>(3, skill / 10);
    if (volleyGiven) {
        volley = *volleyGiven;
        if (volley < 3) {
            lines.emplace_back(
                "ボレーの弾丸の数の下限は3発です。ボレーの弾丸の数を3発に変更します。");
            volley = 3;
        } else if (skill < 40 && volley > 3) {
            lines.emplace_back("技能値が39以下ではボレーの弾丸の数の上限および下限は3発です。"
                               "ボレーの弾丸の数を3発に変更します。");
            volley = 3;
        } else if (volley > skill / 10) {
            volley = skill / 10;
            lines.emplace_back("ボレーの弾丸の数の上限は[技能値÷10（切り捨て）]発なので、それより"
                               "高い数を指定できません。ボレーの弾丸の数を" +
                               std::to_string(volley) + "発に変更します。");
        }
    }
    lines.push_back("ボーナス・ペナルティダイス[" + std::to_string(bonus) + "]");

    int dice = static_cast<int>(bonus);
    int difficulty = Regular;
    std::int64_t hits = 0;
    std::int64_t impales = 0;
    for (int round = 1; bullets > 0; ++round) {
        if (round > 1) {
            if (dice > -2) {
                --dice;
            } else {
                ++difficulty;
                if (difficulty > lastDifficulty.value_or(Critical)) {
                    if (lastDifficulty) {
                        lines.emplace_back("【指定の難易度となったので、処理を終了します。】");
                    }
                    break;
                }
                lines.push_back("【難易度が" + std::string(DifficultyName(difficulty)) +
                                "に変更】");
            }
        }
        const std::int64_t fired = std::min(volley, bullets);
        const PercentileRoll roll = RollPercentile(dice, draws);
        const std::int64_t needed = difficulty == Regular   ? skill
                                    : difficulty == Hard    ? skill / 2
                                    : difficulty == Extreme ? skill / 5
                                                            : 0;
        const Level level = LevelOf(roll.chosen, skill, needed);
        std::string line = std::to_string(round) + "回目: ＞ " + JoinFaces(roll.values, ", ") +
                           " ＞ " + std::string(LevelText(level));
        if (roll.chosen >= *broken) {
            lines.push_back(line + "　ジャム");
            break;
        }
        std::int64_t hit = 0;
        std::int64_t impale = 0;
        if (level >= Regular && level >= difficulty) {
            if (level >= Extreme && difficulty < Critical) {
                impale = std::max<std::int64_t>(1, fired / 2);
                hit = fired - impale;
            } else {
                hit = std::max<std::int64_t>(1, fired / 2);
            }
        }
        lines.push_back(line + "　（" + std::to_string(hit) + "発が命中、" +
                        std::to_string(impale) + "発が貫通）");
        hits += hit;
        impales += impale;
        bullets -= fired;
    }
    lines.push_back("＞ " + std::to_string(hits) + "発が通常命中、" + std::to_string(impales) +
                    "発が貫通、残弾" + std::to_string(bullets) + "発");
    result.text = JoinTexts(lines, "\n");
    return result;
}

} // namespace

std::optional<CommandResult> TryCthulhu7thCommand(std::string_view command, DiceDraws& draws) {
    DiceScanner scanner(command);
    if (scanner.Accept("CBR")) {
        return Combination(scanner, draws);
    }
    if (scanner.Accept("CC")) {
        return SkillCheck(scanner, draws);
    }
    if (scanner.Accept("FAR")) {
        return AutomaticFire(scanner, draws);
    }
    return std::nullopt;
}

} // namespace sonorite
