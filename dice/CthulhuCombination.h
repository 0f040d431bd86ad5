#pragma once

#include "dice/GameSystemCommands.h"

#include <string>
#include <string_view>

// CBR(x,y) of both editions of クトゥルフ神話TRPG: one 1D100 roll judged against two skills.
// Each edition judges the skills and sets the flags its own way; the text is the same.
namespace sonorite {

// How the roll went against one of the skills.
struct CombinedOutcome {
    std::string_view level; // the edition's name for it ("スペシャル", "ハード成功" ...)
    bool met = false;
};

// "(1d100<=60,40) ＞ 35[成功,失敗] ＞ 部分的成功"
std::string CombinationText(const SignedPair& skills, int roll, const CombinedOutcome& first,
                            const CombinedOutcome& second);

} // namespace sonorite
