// ソード・ワールド2.0 / 2.5: the rating table (K20+5@9 ...), a roll of 2D6 looked up in the row
// of a key number, rolled again while it reaches the critical value.
#include "dice/DiceExpression.h"
#include "dice/DiceResultText.h"
#include "dice/GameSystemCommands.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace sonorite {

namespace {

// The game's rating table: for each key number 0-100, what a roll of 3 to 12 gives.
constexpr std::array<std::array<int, 10>, 101> RatingTable = {{
    {0, 0, 0, 1, 2, 2, 3, 3, 4, 4},          // K0
    {0, 0, 0, 1, 2, 3, 3, 3, 4, 4},          // K1
    {0, 0, 0, 1, 2, 3, 4, 4, 4, 4},          // K2
    {0, 0, 1, 1, 2, 3, 4, 4, 4, 5},          // K3
    {0, 0, 1, 2, 2, 3, 4, 4, 5, 5},          // K4
    {0, 1, 1, 2, 2, 3, 4, 5, 5, 5},          // K5
    {0, 1, 1, 2, 3, 3, 4, 5, 5, 5},          // K6
    {0, 1, 1, 2, 3, 4, 4, 5, 5, 6},          // K7
    {0, 1, 2, 2, 3, 4, 4, 5, 6, 6},          // K8
    {0, 1, 2, 3, 3, 4, 4, 5, 6, 7},          // K9
    {1, 1, 2, 3, 3, 4, 5, 5, 6, 7},          // K10
    {1, 2, 2, 3, 3, 4, 5, 6, 6, 7},          // K11
    {1, 2, 2, 3, 4, 4, 5, 6, 6, 7},          // K12
    {1, 2, 3, 3, 4, 4, 5, 6, 7, 7},          // K13
    {1, 2, 3, 4, 4, 4, 5, 6, 7, 8},          // K14
    {1, 2, 3, 4, 4, 5, 5, 6, 7, 8},          // K15
    {1, 2, 3, 4, 4, 5, 6, 7, 7, 8},          // K16
    {1, 2, 3, 4, 5, 5, 6, 7, 7, 8},          // K17
    {1, 2, 3, 4, 5, 6, 6, 7, 7, 8},          // K18
    {1, 2, 3, 4, 5, 6, 7, 7, 8, 9},          // K19
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},         // K20
    {1, 2, 3, 4, 6, 6, 7, 8, 9, 10},         // K21
    {1, 2, 3, 5, 6, 6, 7, 8, 9, 10},         // K22
    {2, 2, 3, 5, 6, 7, 7, 8, 9, 10},         // K23
    {2, 3, 4, 5, 6, 7, 7, 8, 9, 10},         // K24
    {2, 3, 4, 5, 6, 7, 8, 8, 9, 10},         // K25
    {2, 3, 4, 5, 6, 8, 8, 9, 9, 10},         // K26
    {2, 3, 4, 6, 6, 8, 8, 9, 9, 10},         // K27
    {2, 3, 4, 6, 6, 8, 9, 9, 10, 10},        // K28
    {2, 3, 4, 6, 7, 8, 9, 9, 10, 10},        // K29
    {2, 4, 4, 6, 7, 8, 9, 10, 10, 10},       // K30
    {2, 4, 5, 6, 7, 8, 9, 10, 10, 11},       // K31
    {3, 4, 5, 6, 7, 8, 10, 10, 10, 11},      // K32
    {3, 4, 5, 6, 8, 8, 10, 10, 10, 11},      // K33
    {3, 4, 5, 6, 8, 9, 10, 10, 11, 11},      // K34
    {3, 4, 5, 7, 8, 9, 10, 10, 11, 12},      // K35
    {3, 5, 5, 7, 8, 9, 10, 11, 11, 12},      // K36
    {3, 5, 6, 7, 8, 9, 10, 11, 12, 12},      // K37
    {3, 5, 6, 7, 8, 10, 10, 11, 12, 13},     // K38
    {4, 5, 6, 7, 8, 10, 11, 11, 12, 13},     // K39
    {4, 5, 6, 7, 9, 10, 11, 11, 12, 13},     // K40
    {4, 6, 6, 7, 9, 10, 11, 12, 12, 13},     // K41
    {4, 6, 7, 7, 9, 10, 11, 12, 13, 13},     // K42
    {4, 6, 7, 8, 9, 10, 11, 12, 13, 14},     // K43
    {4, 6, 7, 8, 10, 10, 11, 12, 13, 14},    // K44
    {4, 6, 7, 9, 10, 10, 11, 12, 13, 14},    // K45
    {4, 6, 7, 9, 10, 10, 12, 13, 13, 14},    // K46
    {4, 6, 7, 9, 10, 11, 12, 13, 13, 15},    // K47
    {4, 6, 7, 9, 10, 12, 12, 13, 13, 15},    // K48
    {4, 6, 7, 10, 10, 12, 12, 13, 14, 15},   // K49
    {4, 6, 8, 10, 10, 12, 12, 13, 15, 15},   // K50
    {5, 7, 8, 10, 10, 12, 12, 13, 15, 15},   // K51
    {5, 7, 8, 10, 11, 12, 12, 13, 15, 15},   // K52
    {5, 7, 9, 10, 11, 12, 12, 14, 15, 15},   // K53
    {5, 7, 9, 10, 11, 12, 13, 14, 15, 16},   // K54
    {5, 7, 10, 10, 11, 12, 13, 14, 16, 16},  // K55
    {5, 8, 10, 10, 11, 12, 13, 15, 16, 16},  // K56
    {5, 8, 10, 11, 11, 12, 13, 15, 16, 17},  // K57
    {5, 8, 10, 11, 12, 12, 13, 15, 16, 17},  // K58
    {5, 9, 10, 11, 12, 12, 14, 15, 16, 17},  // K59
    {5, 9, 10, 11, 12, 13, 14, 15, 16, 18},  // K60
    {5, 9, 10, 11, 12, 13, 14, 16, 17, 18},  // K61
    {5, 9, 10, 11, 13, 13, 14, 16, 17, 18},  // K62
    {5, 9, 10, 11, 13, 13, 15, 17, 17, 18},  // K63
    {5, 9, 10, 11, 13, 14, 15, 17, 17, 18},  // K64
    {5, 9, 10, 12, 13, 14, 15, 17, 18, 18},  // K65
    {5, 9, 10, 12, 13, 15, 15, 17, 18, 19},  // K66
    {5, 9, 10, 12, 13, 15, 16, 17, 19, 19},  // K67
    {5, 9, 10, 12, 14, 15, 16, 17, 19, 19},  // K68
    {5, 9, 10, 12, 14, 16, 16, 17, 19, 19},  // K69
    {5, 9, 10, 12, 14, 16, 17, 18, 19, 19},  // K70
    {5, 9, 10, 13, 14, 16, 17, 18, 19, 20},  // K71
    {5, 9, 10, 13, 15, 16, 17, 18, 19, 20},  // K72
    {5, 9, 10, 13, 15, 16, 17, 19, 20, 21},  // K73
    {6, 9, 10, 13, 15, 16, 18, 19, 20, 21},  // K74
    {6, 9, 10, 13, 16, 16, 18, 19, 20, 21},  // K75
    {6, 9, 10, 13, 16, 17, 18, 19, 20, 21},  // K76
    {6, 9, 10, 13, 16, 17, 18, 20, 21, 22},  // K77
    {6, 9, 10, 13, 16, 17, 19, 20, 22, 23},  // K78
    {6, 9, 10, 13, 16, 18, 19, 20, 22, 23},  // K79
    {6, 9, 10, 13, 16, 18, 20, 21, 22, 23},  // K80
    {6, 9, 10, 13, 17, 18, 20, 21, 22, 23},  // K81
    {6, 9, 10, 14, 17, 18, 20, 21, 22, 24},  // K82
    {6, 9, 11, 14, 17, 18, 20, 21, 23, 24},  // K83
    {6, 9, 11, 14, 17, 19, 20, 21, 23, 24},  // K84
    {6, 9, 11, 14, 17, 19, 21, 22, 23, 24},  // K85
    {7, 10, 11, 14, 17, 19, 21, 22, 23, 25}, // K86
    {7, 10, 12, 14, 17, 19, 21, 22, 24, 25}, // K87
    {7, 10, 12, 14, 18, 19, 21, 22, 24, 25}, // K88
    {7, 10, 12, 15, 18, 19, 21, 22, 24, 26}, // K89
    {7, 10, 12, 15, 18, 19, 21, 23, 25, 26}, // K90
    {7, 11, 13, 15, 18, 19, 21, 23, 25, 26}, // K91
    {7, 11, 13, 15, 18, 20, 21, 23, 25, 27}, // K92
    {8, 11, 13, 15, 18, 20, 22, 23, 25, 27}, // K93
    {8, 11, 13, 16, 18, 20, 22, 23, 25, 28}, // K94
    {8, 11, 14, 16, 18, 20, 22, 23, 26, 28}, // K95
    {8, 11, 14, 16, 19, 20, 22, 23, 26, 28}, // K96
    {8, 12, 14, 16, 19, 20, 22, 24, 26, 28}, // K97
    {8, 12, 15, 16, 19, 20, 22, 24, 27, 28}, // K98
    {8, 12, 15, 17, 19, 20, 22, 24, 27, 29}, // K99
    {8, 12, 15, 18, 19, 20, 22, 24, 27, 30}, // K100
}};

constexpr std::int64_t NoCritical = 13;

enum class Scale { None, Half, OneAndHalf, Double };

std::string Signed(std::int64_t value) {
    return (value >= 0 ? "+" : "") + std::to_string(value);
}

struct RatingCommand {
    std::int64_t key = 0;
    std::optional<std::int64_t> critical;
    // $: the first roll replaced by a fixed sum, or changed by a modifier ($~: only when it
    // would not reach the critical value).
    std::optional<std::int64_t> firstFixed;
    std::optional<std::int64_t> firstModifier;
    bool firstModifierBelowCritical = false;
    std::int64_t rateUp = 0;        // r: the key rises by this on each critical
    bool greatestFortune = false;   // gf: one die, counted twice
    std::int64_t fixedDie = 0;      // sf: one die fixed on every roll
    std::int64_t firstFixedDie = 0; // tf: one die fixed on the first roll
    std::int64_t zeroUpTo = 0;      // sz: sums up to this give 0
    std::int64_t criticalRay = 0;   // #: added to every roll but a 2
    bool hasCriticalRay = false;
    std::int64_t additional = 0; // ad: added once per critical
    std::int64_t bonus = 0;
    Scale scale = Scale::None;
    std::int64_t afterScale = 0; // added after halving or multiplying
};

bool SetScale(RatingCommand& command, Scale scale) {
    if (command.scale != Scale::None && command.scale != scale) {
        return false;
    }
    command.scale = scale;
    return true;
}

std::optional<Scale> ReadScale(DiceScanner& scanner, bool edition25) {
    if (edition25 && scanner.Accept("OH")) {
        return Scale::OneAndHalf;
    }
    if (edition25 && scanner.Accept("DB")) {
        return Scale::Double;
    }
    if (scanner.Accept('H')) {
        return Scale::Half;
    }
    return std::nullopt;
}

// "+2", "-1", "+(1+1)": one signed term.
std::optional<std::int64_t> ReadTerm(DiceScanner& scanner) {
    const bool negative = scanner.Peek() == '-';
    if (!scanner.Accept('+') && !scanner.Accept('-')) {
        return std::nullopt;
    }
    std::optional<std::int64_t> value;
    if (scanner.Accept('(')) {
        value = ReadConstant(scanner);
        if (!value || !scanner.Accept(')')) {
            return std::nullopt;
        }
    } else {
        value = scanner.Number();
    }
    // The bound keeps the sum of many terms within 64 bits.
    if (!value || !WithinGameNumbers(*value)) {
        return std::nullopt;
    }
    return negative ? -*value : *value;
}

std::optional<RatingCommand> ReadRatingCommand(std::string_view text, bool edition25) {
    DiceScanner scanner(text);
    RatingCommand command;
    if (const auto scale = ReadScale(scanner, edition25)) {
        command.scale = *scale;
    }
    if (!scanner.Accept('K')) {
        return std::nullopt;
    }
    const auto key = scanner.Number();
    if (!key) {
        return std::nullopt;
    }
    command.key = *key;
    if (command.key > 1000) {
        return std::nullopt;
    }
    while (!scanner.AtEnd()) {
        if (scanner.Accept('[')) {
            command.critical = scanner.Number();
            if (!command.critical || !scanner.Accept(']')) {
                return std::nullopt;
            }
        } else if (scanner.Accept('@')) {
            command.critical = scanner.Number();
            if (!command.critical) {
                return std::nullopt;
            }
        } else if (scanner.Accept('$')) {
            command.firstModifierBelowCritical = scanner.Accept('~');
            if (scanner.Peek() == '+' || scanner.Peek() == '-') {
                command.firstModifier = scanner.SignedNumber();
                if (!command.firstModifier) {
                    return std::nullopt;
                }
            } else if (command.firstModifierBelowCritical) {
                return std::nullopt;
            } else {
                command.firstFixed = scanner.Number();
                if (!command.firstFixed) {
                    return std::nullopt;
                }
            }
        } else if (scanner.Accept("GF")) {
            command.greatestFortune = true;
        } else if (scanner.Accept("SF")) {
            const auto die = scanner.Number();
            if (!die) {
                return std::nullopt;
            }
            command.fixedDie = std::min<std::int64_t>(*die, 6);
        } else if (scanner.Accept("TF")) {
            const auto die = scanner.Number();
            if (!die) {
                return std::nullopt;
            }
            command.firstFixedDie = std::min<std::int64_t>(*die, 6);
        } else if (edition25 && scanner.Accept("SZ")) {
            const auto upTo = scanner.Number();
            if (!upTo) {
                return std::nullopt;
            }
            command.zeroUpTo = *upTo;
        } else if (edition25 && scanner.Accept("AD")) {
            const auto additional = scanner.Number();
            if (!additional) {
                return std::nullopt;
            }
            command.additional = *additional;
        } else if (edition25 && scanner.Accept('#')) {
            const auto ray = scanner.SignedNumber();
            if (!ray) {
                return std::nullopt;
            }
            command.criticalRay = *ray;
            command.hasCriticalRay = true;
        } else if (scanner.Accept('R')) {
            const auto rate = scanner.SignedNumber();
            if (!rate) {
                return std::nullopt;
            }
            command.rateUp = *rate;
        } else if (const auto scale = ReadScale(scanner, edition25)) {
            if (!SetScale(command, *scale)) {
                return std::nullopt;
            }
            // A term right after the scale is added after it: "H+2", "H+(1+1)" or "H(1+1)".
            if (scanner.Accept('(')) {
                const auto term = ReadConstant(scanner);
                if (!term || !scanner.Accept(')') || !WithinGameNumbers(*term)) {
                    return std::nullopt;
                }
                command.afterScale += *term;
            } else if (scanner.Peek() == '+' || scanner.Peek() == '-') {
                const auto term = ReadTerm(scanner);
                if (!term) {
                    return std::nullopt;
                }
                command.afterScale += *term;
            }
        } else if (scanner.Peek() == '+' || scanner.Peek() == '-') {
            const auto term = ReadTerm(scanner);
            if (!term) {
                return std::nullopt;
            }
            command.bonus += *term;
        } else {
            return std::nullopt;
        }
    }
    // Far beyond any game's numbers; the bound keeps every sum within 64 bits.
    constexpr std::int64_t Largest = 1000000;
    for (const std::int64_t value : {command.critical.value_or(0), command.firstFixed.value_or(0),
                                     command.firstModifier.value_or(0), command.rateUp,
                                     command.criticalRay, command.additional, command.zeroUpTo}) {
        if (value > Largest || value < -Largest) {
            return std::nullopt;
        }
    }
    return command;
}

std::string Header(const RatingCommand& command, std::int64_t critical) {
    std::string text = "KeyNo." + std::to_string(command.key);
    if (critical < NoCritical) {
        text += "c[" + std::to_string(critical) + "]";
    }
    if (command.firstFixed) {
        text += "m[" + std::to_string(*command.firstFixed) + "]";
    } else if (command.firstModifier) {
        text += "m[" + std::string(command.firstModifierBelowCritical ? "~" : "") +
                Signed(*command.firstModifier) + "]";
    }
    if (command.rateUp != 0) {
        text += "r[" + std::to_string(command.rateUp) + "]";
    }
    if (command.greatestFortune) {
        text += "gf";
    }
    if (command.additional != 0) {
        text += "ad[" + std::to_string(command.additional) + "]";
    }
    if (command.fixedDie != 0) {
        text += "sf[" + std::to_string(command.fixedDie) + "]";
    }
    if (command.firstFixedDie != 0) {
        text += "tf[" + std::to_string(command.firstFixedDie) + "]";
    }
    if (command.zeroUpTo != 0) {
        text += "sz[" + std::to_string(command.zeroUpTo) + "]";
    }
    if (command.hasCriticalRay) {
        text += "a[" + Signed(command.criticalRay) + "]";
    }
    if (command.bonus != 0) {
        text += Signed(command.bonus);
    }
    return text;
}

} // namespace

std::optional<CommandResult> TrySwordWorldRating(std::string_view text, DiceDraws& draws,
                                                 bool edition25) {
    const auto parsed = ReadRatingCommand(text, edition25);
    if (!parsed) {
        return std::nullopt;
    }
    const RatingCommand& command = *parsed;
    const bool halfOrMore = command.scale == Scale::Half || command.scale == Scale::OneAndHalf;
    const std::int64_t critical = command.critical.value_or(halfOrMore ? NoCritical : 10);

    CommandResult result;
    const std::int64_t lowest =
        command.fixedDie > 0
            ? std::clamp<std::int64_t>(command.fixedDie + command.criticalRay + 2, 3, NoCritical)
            : 3;
    if (critical < lowest) {
        result.text = "C値を" + std::to_string(lowest) + "以上にしてください";
        return result;
    }

    std::vector<std::string> faces;
    std::vector<std::string> sums;
    std::vector<std::string> values;
    std::int64_t total = 0;
    std::int64_t rounds = 0;
    std::int64_t key = command.key;
    for (bool first = true;; first = false) {
        std::int64_t a = draws.Roll(6);
        std::int64_t b = 0;
        if (command.greatestFortune) {
            b = a;
        } else if (command.fixedDie > 0) {
            b = command.fixedDie;
        } else if (first && command.firstFixedDie > 0) {
            b = command.firstFixedDie;
        } else {
            b = draws.Roll(6);
        }
        faces.push_back(std::to_string(a) + "," + std::to_string(b));
        const std::int64_t natural = a + b;
        std::int64_t sum = natural;
        if (natural != 2) {
            if (first && command.firstFixed) {
                sum = *command.firstFixed;
            } else if (first && command.firstModifier &&
                       (!command.firstModifierBelowCritical || sum < critical)) {
                sum += *command.firstModifier;
            }
            sum = std::clamp<std::int64_t>(sum + command.criticalRay, 3, 12);
        }
        sums.push_back(std::to_string(sum));
        if (natural == 2) {
            values.emplace_back("**");
            if (first) {
                result.text = Header(command, critical) + " ＞ 2D:[" + JoinTexts(faces, " ") +
                              "]=" + JoinTexts(sums, ",") + " ＞ ** ＞ 自動的失敗";
                result.fumble = true;
                return result;
            }
            break;
        }
        const std::int64_t value =
            sum <= command.zeroUpTo
                ? 0
                : RatingTable[static_cast<std::size_t>(std::clamp<std::int64_t>(key, 0, 100))]
                             [static_cast<std::size_t>(sum - 3)];
        values.push_back(std::to_string(value));
        total += value;
        if (sum < critical) {
            break;
        }
        ++rounds;
        // Past either end the table gives its first or last row; the bound keeps the sum small.
        key = std::clamp<std::int64_t>(key + command.rateUp, -1000, 1000);
    }

    std::string body = JoinTexts(values, ",");
    // A single value with nothing added is the result itself.
    const bool bare = values.size() == 1 && command.bonus == 0 && command.scale == Scale::None;
    if (command.bonus != 0) {
        body += Signed(command.bonus);
    }
    total += command.bonus;
    if (command.additional != 0 && rounds > 0) {
        body += "+" + std::to_string(command.additional) + "*" + std::to_string(rounds);
        total += command.additional * rounds;
    }
    if (command.scale != Scale::None) {
        if (values.size() > 1 || command.bonus != 0 || (command.additional != 0 && rounds > 0)) {
            body = "(" + body + ")";
        }
        switch (command.scale) {
        case Scale::Half:
            body += "/2";
            total = Divide(total, 2, DivisionRounding::Ceil);
            break;
        case Scale::OneAndHalf:
            body += "*1.5";
            total = Divide(total * 3, 2, DivisionRounding::Ceil);
            break;
        case Scale::Double:
            body += "*2";
            total *= 2;
            break;
        case Scale::None:
            break;
        }
        if (command.afterScale != 0) {
            body += Signed(command.afterScale);
            total += command.afterScale;
        }
    }
    result.text = Header(command, critical) + " ＞ 2D:[" + JoinTexts(faces, " ") +
                  "]=" + JoinTexts(sums, ",") + " ＞ " + body;
    if (rounds > 0) {
        result.text += " ＞ " + std::to_string(rounds) + "回転";
        result.critical = true;
    }
    if (!bare) {
        result.text += " ＞ " + std::to_string(total);
    }
    return result;
}

} // namespace sonorite
