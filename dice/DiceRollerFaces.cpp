#include "dice/DiceRollerFaces.h"

#include <cstdint>

namespace sonorite {

int UniformFace(DiceRoller& roller, int sides) {
    if (sides <= 1) {
        return 1;
    }
    constexpr std::uint32_t DrawRange = 0x80000000u; // draws are 0 <= r < 2^31
    const auto n = static_cast<std::uint32_t>(sides);
    const std::uint32_t limit = DrawRange - DrawRange % n;
    std::uint32_t draw = roller.Draw();
    while (draw >= limit) {
        draw = roller.Draw();
    }
    return static_cast<int>(draw % n) + 1;
}

} // namespace sonorite
