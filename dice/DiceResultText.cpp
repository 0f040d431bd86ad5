#include "dice/DiceResultText.h"

namespace sonorite {

std::string JoinFaces(const std::vector<std::int64_t>& faces, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        text += (i ? std::string(separator) : "") + std::to_string(faces[i]);
    }
    return text;
}

std::string JoinTexts(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i ? std::string(separator) : "") + items[i];
    }
    return text;
}

std::string ModifierText(std::int64_t modifier) {
    if (modifier == 0) {
        return "";
    }
    return (modifier > 0 ? "+" : "") + std::to_string(modifier);
}

void AppendVerdict(CommandResult& result, bool met) {
    result.text += met ? " ＞ 成功" : " ＞ 失敗";
    result.success = met;
    result.failure = !met;
}

bool AppendAutomatic2D6(CommandResult& result, std::int64_t sum) {
    if (sum != 12 && sum != 2) {
        return false;
    }
    result.text += sum == 12 ? " ＞ 自動的成功" : " ＞ 自動的失敗";
    result.success = result.critical = sum == 12;
    result.failure = result.fumble = sum == 2;
    return true;
}

} // namespace sonorite
