#include "dice/DiceLimits.h"

namespace sonorite {

int DiceDraws::Roll(int sides) {
    if (++draws_ > MaxDrawsPerCommand) {
        throw DiceRefusal("ダイスを振る回数は1回のコマンドで10000回までです");
    }
    const int face = faces_.Roll(sides);
    if (face < 1 || face > sides) {
        throw DiceRefusal("ダイスの出目が面数の範囲にありません");
    }
    return face;
}

int DiceDraws::RollPercentileDigit() {
    if (++draws_ > MaxDrawsPerCommand) {
        throw DiceRefusal("ダイスを振る回数は1回のコマンドで10000回までです");
    }
    const int face = faces_.Roll(10);
    if (face < 0 || face > 10) {
        throw DiceRefusal("ダイスの出目が面数の範囲にありません");
    }
    return face % 10;
}

void DiceDraws::CheckDice(std::int64_t count, std::int64_t sides) {
    if (count > MaxDicePerRoll) {
        throw DiceRefusal("一度に振れるダイスは200個までです");
    }
    if (sides > MaxDiceSides) {
        throw DiceRefusal("ダイスの面数は10000までです");
    }
}

} // namespace sonorite
