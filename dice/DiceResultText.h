#pragma once

#include "dice/DiceCommands.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Pieces of result text that several commands write alike.
namespace sonorite {

// "3,5,6": the faces in order, joined by `separator`.
std::string JoinFaces(const std::vector<std::int64_t>& faces, std::string_view separator = ",");
std::string JoinTexts(const std::vector<std::string>& items, std::string_view separator);
// "+3", "-2", or nothing for 0: a modifier as it follows the dice.
std::string ModifierText(std::int64_t modifier);
// Appends " ＞ 成功" or " ＞ 失敗" and sets the flags to match.
void AppendVerdict(CommandResult& result, bool met);
// A 2D6 sum of 12 succeeds and one of 2 fails whatever the target: appends " ＞ 自動的成功" or
// " ＞ 自動的失敗" with the flags and gives true. Any other sum: nothing appended, false.
bool AppendAutomatic2D6(CommandResult& result, std::int64_t sum);

} // namespace sonorite
