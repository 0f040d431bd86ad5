#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sonorite {

// A chat line with full-width forms turned into ASCII (U+FF01..U+FF5E and the ideographic space),
// remembering where each byte came from, so that a comment can be handed back as typed.
class DiceLineText {
public:
    explicit DiceLineText(std::string_view typed);

    const std::string& Normalised() const { return normalised_; }
    // The typed text from the character that became normalised byte `offset`.
    std::string_view TypedFrom(std::size_t offset) const;

private:
    std::string_view typed_;
    std::string normalised_;
    std::vector<std::size_t> typedOffsets_;
};

bool IsDiceSpace(char c);
std::string AsciiUpper(std::string_view text);

} // namespace sonorite
