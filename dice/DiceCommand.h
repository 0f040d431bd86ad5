#pragma once

#include "dice/DiceFaces.h"
#include "dice/GameSystem.h"

#include <string>
#include <string_view>

namespace sonorite {

// What a chat line makes as a dice command.
struct DiceOutcome {
    // The line begins with a dice command; false: an ordinary chat line.
    bool isCommand = false;
    // The result text, e.g. "(2D6+1>=7) ＞ 8[3,5]+1 ＞ 9 ＞ 成功". Several lines for repetitions.
    std::string text;
    // What followed the command after a space, as typed; empty when nothing did.
    std::string comment;
    // The line began with S: only the own copy may see the result.
    bool secret = false;
    // A target was given and met (成功) or missed (失敗).
    bool success = false;
    bool failure = false;
    // The game system's critical or fumble (決定的成功, 自動的失敗, ファンブル ...).
    bool critical = false;
    bool fumble = false;
    // Not empty: a command that was refused (too many dice, numbers too large); `text` is empty
    // and nothing should be sent.
    std::string refusal;
};

// Reads one chat line (UTF-8; full-width letters, digits and signs and lower case accepted) and
// rolls it when it is a dice command of `system` or a common one. Never throws.
DiceOutcome RollDiceCommand(std::string_view line, DiceFaces& faces,
                            GameSystem system = GameSystem::DiceBot);

} // namespace sonorite
