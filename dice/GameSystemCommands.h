#pragma once

#include "dice/DiceCommands.h"
#include "dice/DiceScanner.h"
#include "dice/GameSystem.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The commands of each game system. Like the common commands, each reads an upper-cased command
// without its comment and gives no value when the command is not its kind.
namespace sonorite {

// The commands of `system` (none for DiceBot); tried before the common commands.
std::optional<CommandResult> TrySystemCommand(GameSystem system, std::string_view command,
                                              DiceDraws& draws);

// クトゥルフ神話TRPG: CC, CCB, RES, RESB, CBR, CBRB.
std::optional<CommandResult> TryCthulhuCommand(std::string_view command, DiceDraws& draws);
// クトゥルフ神話TRPG（第7版）: CC with bonus/penalty dice and difficulty, CBR, FAR.
std::optional<CommandResult> TryCthulhu7thCommand(std::string_view command, DiceDraws& draws);
// ソード・ワールド2.0 / 2.5: the rating table (K), 2D6@c, GR, and for 2.5 Dru and Bib.
std::optional<CommandResult> TrySwordWorldCommand(std::string_view command, DiceDraws& draws,
                                                  bool edition25);
// ソード・ワールド: the rating table alone (K, HK, K20+5@9 ...).
std::optional<CommandResult> TrySwordWorldRating(std::string_view command, DiceDraws& draws,
                                                 bool edition25);
// ダブルクロス3rd: nDX with chained criticals.
std::optional<CommandResult> TryDoubleCrossCommand(std::string_view command, DiceDraws& draws);
// エモクロアTRPG: nDM<=t and the skill check DA.
std::optional<CommandResult> TryEmokloreCommand(std::string_view command, DiceDraws& draws);

// A dice-free expression that may begin with "+" (e.g. "+60/2"); no value when there is none
// or when it lies beyond ±1,000,000,000, far past any game's numbers, so that the commands'
// own sums stay within 64 bits.
std::optional<std::int64_t> ReadSignedConstant(DiceScanner& scanner);
bool WithinGameNumbers(std::int64_t value);
// "+15", "-1", "+(5*2)+4": a modifier, read as ReadSignedConstant; 0 when no sign follows.
std::optional<std::int64_t> ReadSignedModifier(DiceScanner& scanner);

struct SignedPair {
    std::int64_t first = 0;
    std::int64_t second = 0;
};
// "(60,-5)": two signed constants in parentheses; the position stays when they are not there.
std::optional<SignedPair> ReadSignedPair(DiceScanner& scanner);

} // namespace sonorite
