#include "dice/DiceCommands.h"

#include <utility>

namespace sonorite {

std::optional<CommandResult> TryD66(std::string_view command, DiceDraws& draws) {
    if (command.substr(0, 3) != "D66" || command.size() > 4) {
        return std::nullopt;
    }
    const char order = command.size() == 4 ? command[3] : 'N';
    if (order != 'A' && order != 'S' && order != 'D' && order != 'N') {
        return std::nullopt;
    }
    int tens = draws.Roll(6);
    int units = draws.Roll(6);
    if (((order == 'A' || order == 'S') && tens > units) || (order == 'D' && tens < units)) {
        std::swap(tens, units);
    }
    CommandResult result;
    result.text = "(" + std::string(command) + ") ＞ " + std::to_string(tens * 10 + units);
    return result;
}

} // namespace sonorite
