#include "dice/DiceLineText.h"

namespace sonorite {

DiceLineText::DiceLineText(std::string_view typed) : typed_(typed) {
    normalised_.reserve(typed.size());
    typedOffsets_.reserve(typed.size());
    std::size_t i = 0;
    while (i < typed.size()) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(typed[i + k]); };
        if (i + 2 < typed.size()) {
            // U+FF01..U+FF3F are EF BC 81..BF, U+FF40..U+FF5E are EF BD 80..9E.
            if (byte(0) == 0xEF && byte(1) == 0xBC && byte(2) >= 0x81 && byte(2) <= 0xBF) {
                normalised_.push_back(static_cast<char>(byte(2) - 0x81 + 0x21));
                typedOffsets_.push_back(i);
                i += 3;
                continue;
            }
            if (byte(0) == 0xEF && byte(1) == 0xBD && byte(2) >= 0x80 && byte(2) <= 0x9E) {
                normalised_.push_back(static_cast<char>(byte(2) - 0x80 + 0x60));
                typedOffsets_.push_back(i);
                i += 3;
                continue;
            }
            if (byte(0) == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) {
                normalised_.push_back(' ');
                typedOffsets_.push_back(i);
                i += 3;
                continue;
            }
        }
        normalised_.push_back(typed[i]);
        typedOffsets_.push_back(i);
        ++i;
    }
}

std::string_view DiceLineText::TypedFrom(std::size_t offset) const {
    if (offset >= typedOffsets_.size()) {
        return {};
    }
    return typed_.substr(typedOffsets_[offset]);
}

bool IsDiceSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

} // namespace sonorite
