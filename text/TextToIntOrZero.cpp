#include "text/TextToIntOrZero.h"

int32_t TextToIntOrZero(std::string_view text) {
    return sonorite::ParseInt32Text(text).value_or(0);
}
