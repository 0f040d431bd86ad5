#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace sonorite {

// The rules a copy rolls dice commands under. DiceBot: the common commands only; each other
// system adds its own commands, and the common ones keep working within it.
enum class GameSystem {
    DiceBot,
    Cthulhu,
    Cthulhu7th,
    SwordWorld2_0,
    SwordWorld2_5,
    DoubleCross,
    Emoklore,
};

struct GameSystemInfo {
    GameSystem system;
    // The identifier settings and the command-line tool use, e.g. "Cthulhu7th".
    std::string_view id;
    // The name players know, e.g. "クトゥルフ神話TRPG（第7版）".
    std::string_view name;
};

// Every system, in the order menus list them; DiceBot first.
const std::vector<GameSystemInfo>& GameSystems();
const GameSystemInfo& GameSystemInfoOf(GameSystem system);
// The system with this identifier (exact, case-sensitive; "SwordWorld2.0" and "SwordWorld2.5"
// are read as "SwordWorld2_0" and "SwordWorld2_5"); no value for an unknown one.
std::optional<GameSystem> GameSystemFromId(std::string_view id);

} // namespace sonorite
