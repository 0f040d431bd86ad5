#include "dice/Dice.h"

#include <ctime>

namespace sonorite {

int FaceOf(std::uint32_t draw) {
    return static_cast<int>(draw % 6) + 1;
}

DiceRoller::DiceRoller(std::uint32_t seed) : engine_(seed) {}

void DiceRoller::Seed(std::uint32_t seed) {
    engine_.seed(seed);
}

std::uint32_t DiceRoller::Draw() {
    // The engine gives 32 uniform bits; dropping the lowest keeps 31 of them.
    return static_cast<std::uint32_t>(engine_() >> 1);
}

int DiceRoller::RollDie() {
    return FaceOf(Draw());
}

TwoDice RollTwoDice(DiceRoller& dice) {
    TwoDice roll;
    roll.first = dice.RollDie();
    roll.second = dice.RollDie();
    return roll;
}

std::uint32_t ClockSeed() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

} // namespace sonorite
