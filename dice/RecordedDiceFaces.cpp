#include "dice/RecordedDiceFaces.h"

#include <charconv>
#include <stdexcept>

namespace sonorite {

int RecordedDiceFaces::Roll(int sides) {
    if (next_ >= faces_.size()) {
        error_ = "no recorded face left for a die of " + std::to_string(sides) + " sides";
        throw std::runtime_error(error_);
    }
    const Face& face = faces_[next_];
    if (face.sides != sides) {
        error_ = "recorded face " + std::to_string(next_ + 1) + " is of a die of " +
                 std::to_string(face.sides) + " sides, the command rolls " + std::to_string(sides);
        throw std::runtime_error(error_);
    }
    ++next_;
    return face.value;
}

namespace {

std::optional<int> Whole(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::vector<RecordedDiceFaces::Face>> ParseRecordedFaces(std::string_view text) {
    std::vector<RecordedDiceFaces::Face> faces;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        const auto sides = Whole(item.substr(0, colon));
        const auto value = Whole(item.substr(colon + 1));
        if (!sides || !value || *sides < 1) {
            return std::nullopt;
        }
        faces.push_back({*sides, *value});
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
        if (text.empty()) {
            return std::nullopt;
        }
    }
    return faces;
}

} // namespace sonorite
