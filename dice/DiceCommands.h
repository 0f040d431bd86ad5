#pragma once

#include "dice/DiceLimits.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The dice commands one by one. Each reads an upper-cased command without its comment and gives
// no value when the command is not its kind; refusals are thrown as DiceRefusal.
namespace sonorite {

struct CommandResult {
    std::string text;
    bool success = false;
    bool failure = false;
    // The game's own critical (決定的成功, クリティカル, 自動的成功 ...) or fumble.
    bool critical = false;
    bool fumble = false;
};

// How a game system changes the sum of dice.
struct AddDiceRules {
    // The sides of a die written without them ("2D").
    std::int64_t defaultSides = 6;
    // A roll of exactly 2D6 with a target ">=" or ">" succeeds automatically on 12 and fails
    // automatically on 2 (ソード・ワールド).
    bool automatic2D6 = false;
};

// 2D6+1>=7, 5D10KH3, 3D6/2U: the sum of dice with arithmetic.
std::optional<CommandResult> TryAddDice(std::string_view command, DiceDraws& draws,
                                        const AddDiceRules& rules = {});
// 3B6>=4: faces one by one, with a target the number that meet it.
std::optional<CommandResult> TrySeparateDice(std::string_view command, DiceDraws& draws);
// 2R6[5]>=4: one more die for every face that meets the reroll condition.
std::optional<CommandResult> TryRerollDice(std::string_view command, DiceDraws& draws);
// 3U6[6]+2: a die that shows at least the threshold is rolled again and added.
std::optional<CommandResult> TryUpperDice(std::string_view command, DiceDraws& draws);
// 20TY6, 20TZ6: how often each face came up.
std::optional<CommandResult> TryTallyDice(std::string_view command, DiceDraws& draws);
// D66, D66A/D66S (smaller die first), D66D (larger first), D66N (as rolled).
std::optional<CommandResult> TryD66(std::string_view command, DiceDraws& draws);
// C(1+2*3): arithmetic only.
std::optional<CommandResult> TryCalc(std::string_view command);
// choice[a,b], choice(a,b), choice a b: picks among the items. Reads the normalised line, not
// upper-cased; `commentStart` receives where a comment begins (npos: none).
std::optional<CommandResult> TryChoice(std::string_view line, std::size_t& commentStart,
                                       DiceDraws& draws);

} // namespace sonorite
