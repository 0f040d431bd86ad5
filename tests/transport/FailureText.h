#pragma once

#include "transport/SockError.h"

#include <functional>
#include <string>

namespace testing_support {

// What an operation raised, as "ESockError: text" or "EAbortError: text"; "" when it returned.
inline std::string FailureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const EAbortError& error) {
        return std::string("EAbortError: ") + error.what();
    } catch (const ESockError& error) {
        return std::string("ESockError: ") + error.what();
    }
    return "";
}

} // namespace testing_support
