#pragma once

#include <stdexcept>

namespace sonorite {

// An error of the program itself, with a user-visible text (UTF-8). Command handlers let it
// escape to RunCommand, which shows it in the default error box.
class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace sonorite
