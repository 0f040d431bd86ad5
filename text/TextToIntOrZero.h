#pragma once

#include "util/IntegerText.h"

#include <cstdint>
#include <string_view>

// The value of the text, or 0 when it is no number. The kind of a message is read this way
// from its sender field, and names that read as a non-zero number are refused when sending.
int32_t TextToIntOrZero(std::string_view text);
