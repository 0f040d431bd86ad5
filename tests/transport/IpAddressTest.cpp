#include "transport/IpAddress.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

namespace {

using sonorite::IpAddress;

struct TextCase {
    const char* text;
    const char* shown; // nullptr: not an address
};

class IpAddressText : public ::testing::TestWithParam<TextCase> {};

TEST_P(IpAddressText, ParsesAndShows) {
    const auto parsed = IpAddress::Parse(GetParam().text);
    if (GetParam().shown == nullptr) {
        EXPECT_FALSE(parsed.has_value());
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->ToString(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IpAddressText,
    ::testing::Values(TextCase{"192.0.2.1", "192.0.2.1"}, TextCase{"::ffff:192.0.2.1", "192.0.2.1"},
                      TextCase{"::FFFF:c000:0201", "192.0.2.1"}, TextCase{"::1", "::1"},
                      TextCase{"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
                      TextCase{"fe80::1%eth0", nullptr}, TextCase{"[::1]", nullptr},
                      TextCase{"192.0.2.1:6711", nullptr}, TextCase{"localhost", nullptr},
                      TextCase{"0x7f.1", nullptr}, TextCase{"", nullptr},
                      TextCase{"1.2.3.4 ", nullptr}));

TEST(IpAddress, AnIpv4AddressEqualsItsMappedForm) {
    const IpAddress v4 = IpAddress::FromV4(htonl(0xC0000201));
    EXPECT_EQ(v4, *IpAddress::Parse("::ffff:192.0.2.1"));
    EXPECT_EQ(sonorite::IpAddressHash{}(v4),
              sonorite::IpAddressHash{}(*IpAddress::Parse("::ffff:192.0.2.1")));
    EXPECT_TRUE(v4.IsV4());
    EXPECT_EQ(v4.V4(), htonl(0xC0000201));
    EXPECT_FALSE(IpAddress::Parse("2001:db8::1")->IsV4());
}

TEST(IpAddress, AnIpv6HostStandsForItsSlash64AndAnIpv4AddressForItself) {
    EXPECT_EQ(IpAddress::Parse("2001:db8:1:2:aaaa:bbbb:cccc:dddd")->Network(),
              *IpAddress::Parse("2001:db8:1:2::"));
    EXPECT_EQ(IpAddress::Parse("2001:db8:1:2::5")->Network(),
              IpAddress::Parse("2001:db8:1:2:ffff::")->Network());
    EXPECT_NE(IpAddress::Parse("2001:db8:1:2::5")->Network(),
              IpAddress::Parse("2001:db8:1:3::5")->Network());
    EXPECT_EQ(IpAddress::Parse("192.0.2.1")->Network(), *IpAddress::Parse("192.0.2.1"));
    EXPECT_NE(IpAddress::Parse("192.0.2.1")->Network(), IpAddress::Parse("192.0.2.2")->Network());
}

TEST(IpAddress, LoopbackAndUnspecified) {
    for (const char* loopback : {"127.0.0.1", "127.3.2.1", "::1", "::ffff:127.0.0.2"}) {
        EXPECT_TRUE(IpAddress::Parse(loopback)->IsLoopback()) << loopback;
    }
    for (const char* other : {"128.0.0.1", "::2", "::", "0.0.0.0", "::127.0.0.1"}) {
        EXPECT_FALSE(IpAddress::Parse(other)->IsLoopback()) << other;
    }
    EXPECT_TRUE(IpAddress::Parse("::")->IsUnspecified());
    EXPECT_TRUE(IpAddress{}.IsUnspecified());
    EXPECT_EQ(IpAddress{}.ToString(), "0.0.0.0");
    EXPECT_FALSE(IpAddress::Parse("::1")->IsUnspecified());
}

} // namespace
