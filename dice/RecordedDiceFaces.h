#pragma once

#include "dice/DiceFaces.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonorite {

// Faces given in advance, handed out in order: for checking results against recorded rolls.
class RecordedDiceFaces : public DiceFaces {
public:
    struct Face {
        int sides = 0;
        int value = 0;
    };

    explicit RecordedDiceFaces(std::vector<Face> faces) : faces_(std::move(faces)) {}

    // Throws std::runtime_error when the list has run out or the next face is of another die;
    // Error() then says which.
    int Roll(int sides) override;

    const std::string& Error() const { return error_; }
    std::size_t Unused() const { return faces_.size() - next_; }

private:
    std::vector<Face> faces_;
    std::size_t next_ = 0;
    std::string error_;
};

// "6:5,6:3" (sides:value, comma separated); no value when the text is not such a list.
std::optional<std::vector<RecordedDiceFaces::Face>> ParseRecordedFaces(std::string_view text);

} // namespace sonorite
