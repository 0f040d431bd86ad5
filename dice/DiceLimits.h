#pragma once

#include "dice/DiceFaces.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sonorite {

// A command that cannot be carried out within the limits; its text is shown to the user.
class DiceRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A number beyond 64 bits met while the line was still being read: whether the line is a
// command at all is not known yet, so the caller decides before refusing (a long row of digits
// is chat). Nesting and terms beyond their limits are refused as they are met.
class DiceReadLimit : public DiceRefusal {
public:
    using DiceRefusal::DiceRefusal;
};

inline constexpr std::int64_t MaxDicePerRoll = 200;
inline constexpr std::int64_t MaxDiceSides = 10000;
inline constexpr int MaxDrawsPerCommand = 10000;

// Hands out faces for one command and keeps it within the limits, so that no line can make the
// program roll or allocate without bound.
class DiceDraws {
public:
    explicit DiceDraws(DiceFaces& faces) : faces_(faces) {}

    int Roll(int sides);
    // A ten-sided die whose faces may be given as 0 to 10, 0 and 10 alike standing for the
    // zero of a percentile die.
    int RollPercentileDigit();

    // Refuses a roll of `count` dice of `sides` faces beyond the limits.
    static void CheckDice(std::int64_t count, std::int64_t sides);

private:
    DiceFaces& faces_;
    int draws_ = 0;
};

} // namespace sonorite
