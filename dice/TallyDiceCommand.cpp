#include "dice/DiceCommands.h"
#include "dice/DiceExpression.h"
#include "dice/DiceResultText.h"

#include <vector>

namespace sonorite {

std::optional<CommandResult> TryTallyDice(std::string_view command, DiceDraws& draws) {
    DiceScanner scanner(command);
    const auto count = ReadCountOrSides(scanner);
    if (!count || !scanner.Accept('T')) {
        return std::nullopt;
    }
    // TZ lists the faces that did not come up too, TY only those that did.
    const bool showZeros = scanner.Accept('Z');
    if (!showZeros && !scanner.Accept('Y')) {
        return std::nullopt;
    }
    const auto sides = ReadCountOrSides(scanner);
    if (!sides || !scanner.AtEnd() || *count < 1 || *sides < 1) {
        return std::nullopt;
    }
    DiceDraws::CheckDice(*count, *sides);

    std::vector<std::int64_t> faces;
    std::vector<int> tally(static_cast<std::size_t>(*sides) + 1, 0);
    for (std::int64_t i = 0; i < *count; ++i) {
        faces.push_back(draws.Roll(static_cast<int>(*sides)));
        ++tally[static_cast<std::size_t>(faces.back())];
    }
    std::string counts;
    for (std::int64_t face = 1; face <= *sides; ++face) {
        const int times = tally[static_cast<std::size_t>(face)];
        if (times > 0 || showZeros) {
            counts += (counts.empty() ? "" : ", ") + ("[" + std::to_string(face) + "]×") +
                      std::to_string(times);
        }
    }
    CommandResult result;
    result.text = "(" + std::to_string(*count) + (showZeros ? "TZ" : "TY") +
                  std::to_string(*sides) + ") ＞ " + JoinFaces(faces) + " ＞ " + counts;
    return result;
}

} // namespace sonorite
