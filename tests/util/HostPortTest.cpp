#include "util/HostPort.h"

#include <gtest/gtest.h>

namespace {

using sonorite::HostPort;
using sonorite::SplitHostPort;

struct SplitCase {
    const char* text;
    std::optional<HostPort> expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

HostPort Host(const char* host, std::optional<std::uint16_t> port = std::nullopt) {
    return {host, port, false};
}

HostPort Ipv6(const char* host, std::optional<std::uint16_t> port = std::nullopt) {
    return {host, port, true};
}

class SplitHostPortTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitHostPortTable, SplitsOrRefuses) {
    const std::optional<HostPort> split = SplitHostPort(GetParam().text);
    ASSERT_EQ(split.has_value(), GetParam().expected.has_value());
    if (split) {
        EXPECT_EQ(split->host, GetParam().expected->host);
        EXPECT_EQ(split->port, GetParam().expected->port);
        EXPECT_EQ(split->ipv6, GetParam().expected->ipv6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, SplitHostPortTable,
    ::testing::Values(
        // IPv4 and host names, as before: the text is the host, the port is the default
        SplitCase{"192.168.0.1", Host("192.168.0.1")}, SplitCase{"", Host("")},
        SplitCase{"peer.example", Host("peer.example")},
        // a malformed IPv4 address is still the resolver's to refuse, as it always was
        SplitCase{"192.168.0.999", Host("192.168.0.999")},
        SplitCase{"192.0.2.1:16384", Host("192.0.2.1", 16384)},
        SplitCase{"peer.example:6711", Host("peer.example", 6711)},
        SplitCase{"192.0.2.1:1", Host("192.0.2.1", 1)},
        SplitCase{"192.0.2.1:65535", Host("192.0.2.1", 65535)},
        // IPv6, bare and in brackets
        SplitCase{"2001:db8::1", Ipv6("2001:db8::1")}, SplitCase{"::1", Ipv6("::1")},
        SplitCase{"::ffff:192.0.2.1", Ipv6("::ffff:192.0.2.1")},
        SplitCase{"[2001:db8::1]", Ipv6("2001:db8::1")},
        SplitCase{"[2001:db8::1]:16384", Ipv6("2001:db8::1", 16384)},
        SplitCase{"[::1]:6711", Ipv6("::1", 6711)},
        // malformed
        SplitCase{"2001:db8::1:6711x", std::nullopt}, SplitCase{"2001:db8:::1", std::nullopt},
        SplitCase{"[2001:db8::1", std::nullopt}, SplitCase{"[2001:db8::1]6711", std::nullopt},
        SplitCase{"[192.0.2.1]:6711", std::nullopt}, SplitCase{"[]", std::nullopt},
        SplitCase{"2001:db8::1]", std::nullopt}, SplitCase{":6711", std::nullopt},
        SplitCase{"192.0.2.1:", std::nullopt}, SplitCase{"192.0.2.1:port", std::nullopt},
        SplitCase{"192.0.2.1:-1", std::nullopt}, SplitCase{"192.0.2.1:+80", std::nullopt},
        // out of range
        SplitCase{"192.0.2.1:0", std::nullopt}, SplitCase{"192.0.2.1:65536", std::nullopt},
        SplitCase{"192.0.2.1:999999", std::nullopt}, SplitCase{"[::1]:70000", std::nullopt},
        SplitCase{"[::1]:", std::nullopt}));

TEST(SplitHostPort, AZeroByteInsideAnIpv6AddressIsNoAddress) {
    using namespace std::string_view_literals;
    EXPECT_FALSE(SplitHostPort("[::1\0[junk]"sv));
    EXPECT_FALSE(SplitHostPort("::1\0:junk"sv));
}

TEST(JoinHostPort, WritesTheFormPeersType) {
    EXPECT_EQ(sonorite::JoinHostPort("192.0.2.1", 16384), "192.0.2.1:16384");
    EXPECT_EQ(sonorite::JoinHostPort("2001:db8::1", 16384), "[2001:db8::1]:16384");
    EXPECT_EQ(sonorite::JoinHostPort("2001:db8::1", std::nullopt), "2001:db8::1");
    EXPECT_EQ(sonorite::JoinHostPort("192.0.2.1", std::nullopt), "192.0.2.1");
}

} // namespace
