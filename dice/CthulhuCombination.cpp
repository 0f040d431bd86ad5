#include "dice/CthulhuCombination.h"

namespace sonorite {

std::string CombinationText(const SignedPair& skills, int roll, const CombinedOutcome& first,
                            const CombinedOutcome& second) {
    std::string text = "(1d100<=" + std::to_string(skills.first) + "," +
                       std::to_string(skills.second) + ") ＞ " + std::to_string(roll) + "[" +
                       std::string(first.level) + "," + std::string(second.level) + "] ＞ ";
    if (first.met && second.met) {
        return text + "成功";
    }
    if (first.met || second.met) {
        return text + "部分的成功";
    }
    return text + "失敗";
}

} // namespace sonorite
