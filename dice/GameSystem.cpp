#include "dice/GameSystem.h"

namespace sonorite {

const std::vector<GameSystemInfo>& GameSystems() {
    static const std::vector<GameSystemInfo> systems = {
        {GameSystem::DiceBot, "DiceBot", "汎用（ダイスボット）"},
        {GameSystem::Cthulhu, "Cthulhu", "クトゥルフ神話TRPG"},
        {GameSystem::Cthulhu7th, "Cthulhu7th", "クトゥルフ神話TRPG（第7版）"},
        {GameSystem::SwordWorld2_0, "SwordWorld2_0", "ソード・ワールド2.0"},
        {GameSystem::SwordWorld2_5, "SwordWorld2_5", "ソード・ワールド2.5"},
        {GameSystem::DoubleCross, "DoubleCross", "ダブルクロス3rd"},
        {GameSystem::Emoklore, "Emoklore", "エモクロアTRPG"},
    };
    return systems;
}

const GameSystemInfo& GameSystemInfoOf(GameSystem system) {
    for (const GameSystemInfo& info : GameSystems()) {
        if (info.system == system) {
            return info;
        }
    }
    return GameSystems().front();
}

std::optional<GameSystem> GameSystemFromId(std::string_view id) {
    if (id == "SwordWorld2.0") {
        return GameSystem::SwordWorld2_0;
    }
    if (id == "SwordWorld2.5") {
        return GameSystem::SwordWorld2_5;
    }
    for (const GameSystemInfo& info : GameSystems()) {
        if (info.id == id) {
            return info.system;
        }
    }
    return std::nullopt;
}

} // namespace sonorite
