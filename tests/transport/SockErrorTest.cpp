#include "transport/SockError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <type_traits>

namespace {

struct TextCase {
    int code;
    const char* text;
};

class ErrorTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorTextTable, JoinsCodeAndTextOrSaysUnknown) {
    EXPECT_EQ(ErrorText(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorTextTable,
    ::testing::Values(TextCase{0, ""}, TextCase{10061, "10061:Connection refused"},
                      TextCase{12345, "Unknown Error No. 12345"},
                      TextCase{10004, "10004:Interrupted system call"},
                      TextCase{10054, "10054:Connection reset by peer"},
                      TextCase{10065, "10065:No route to Host"},
                      TextCase{11004, "11004:Valid name, no data record of requested type"},
                      TextCase{10010, "Unknown Error No. 10010"},
                      TextCase{-1, "Unknown Error No. -1"}));

TEST(ErrorText, KnowsExactlyFiftyCodes) {
    int known = 0;
    for (int code = 10000; code < 11100; ++code) {
        known += ErrorText(code).rfind("Unknown", 0) == 0 ? 0 : 1;
    }
    EXPECT_EQ(known, 50);
}

struct SystemCase {
    int system;
    int code;
};

class SocketErrorCodeTable : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SocketErrorCodeTable, GivesTheWindowsSocketsNumber) {
    EXPECT_EQ(sonorite::SocketErrorCode(GetParam().system), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SocketErrorCodeTable,
    ::testing::Values(SystemCase{ECONNREFUSED, 10061}, SystemCase{ECONNRESET, 10054},
                      SystemCase{ETIMEDOUT, 10060}, SystemCase{EHOSTUNREACH, 10065},
                      SystemCase{ENETUNREACH, 10051}, SystemCase{EADDRINUSE, 10048},
                      SystemCase{EWOULDBLOCK, 10035}, SystemCase{ENOTCONN, 10057},
                      SystemCase{EPIPE, 10058}, SystemCase{EMFILE, 10024},
                      SystemCase{EINPROGRESS, 10036}, SystemCase{EADDRNOTAVAIL, 10049},
                      // nothing to map to: the number stays as it is
                      SystemCase{EISDIR, EISDIR}));

// Every handler of socket errors also takes an abort.
static_assert(std::is_base_of_v<ESockError, EAbortError>);

} // namespace
