#pragma once

#include <stdexcept>
#include <string>

// Every failure of the transport is one of these two, carrying only its fixed English text.
class ESockError : public std::runtime_error {
public:
    explicit ESockError(const std::string& message) : std::runtime_error(message) {}
};

// A wait that ended because the object was cancelled.
class EAbortError : public ESockError {
public:
    explicit EAbortError(const std::string& message) : ESockError(message) {}
};

// "code:text" for the socket error codes the program knows, "Unknown Error No. code" for any
// other, and the empty text for 0. Codes are Windows Sockets numbers (10061 refused, ...).
std::string ErrorText(int code);

namespace sonorite {

// The Windows Sockets number of a system error, so that ErrorText gives the same texts on every
// platform. An error without a counterpart keeps its own number.
int SocketErrorCode(int systemError);

} // namespace sonorite
