#pragma once

#include <cstdint>
#include <random>

namespace sonorite {

// A die face, 1 to 6, from one draw of the generator.
int FaceOf(std::uint32_t draw);

// The dice generator: uniform integers r with 0 <= r < 2^31.
class DiceRoller {
public:
    explicit DiceRoller(std::uint32_t seed);

    void Seed(std::uint32_t seed);
    std::uint32_t Draw();
    int RollDie();

private:
    std::mt19937 engine_;
};

struct TwoDice {
    int first = 0;
    int second = 0;
};

// Two successive draws, in this order.
TwoDice RollTwoDice(DiceRoller& dice);

// The current time in whole seconds: the seed of the program's one generator, made at start-up.
std::uint32_t ClockSeed();

} // namespace sonorite
