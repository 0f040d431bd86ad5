#pragma once

#include "dice/Dice.h"
#include "dice/DiceFaces.h"

namespace sonorite {

// A face of a die with `sides` faces (1 or more) from the window's generator, uniform on
// 1..sides: draws that fall in the incomplete last block of 2^31 are drawn again.
int UniformFace(DiceRoller& roller, int sides);

// Lets the dice-command engine roll with the window's one generator.
class DiceRollerFaces : public DiceFaces {
public:
    explicit DiceRollerFaces(DiceRoller& roller) : roller_(roller) {}
    int Roll(int sides) override { return UniformFace(roller_, sides); }

private:
    DiceRoller& roller_;
};

} // namespace sonorite
