/*
 * Checks how the machine's LAN address is found, from the parsing of system data up to the text
 * shown. GetLanAddress runs against a mocked resolver and fake interfaces in the table, while
 * smaller tests cover the resolver's error codes, the kernel's route table and the ifaddrs list.
 * The tests named after the System classes use the real machine and work out from its own answers
 * what to expect. They skip or branch where machines differ, so that they do not depend on one
 * network setup.
 */
#include "address/LanAddress.h"

#include "tests/address/InterfaceList.h"
#include "tests/address/OwnAddressFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <net/if.h>
#include <netdb.h>

namespace sonorite {
namespace {

using test::FakeNetworkInterfaces;
using test::MockHostNameResolver;
using ::testing::Return;
using Outcome = HostLookup::Outcome;
using Interfaces = std::vector<InterfaceAddress>;

// The three flag sets differ in what the choice looks at: loopback is passed over, a broadcast
// interface can serve without a default route, and a point-to-point one needs the default route to
// be taken.
constexpr unsigned kLoopback = IFF_UP | IFF_RUNNING | IFF_LOOPBACK;
constexpr unsigned kEthernet = IFF_UP | IFF_RUNNING | IFF_BROADCAST | IFF_MULTICAST;
constexpr unsigned kTunnel = IFF_UP | IFF_RUNNING | IFF_POINTOPOINT;

// A laptop with a container bridge listed before its wired card, and a VPN tunnel.
const Interfaces kLaptop = {
    {"lo", kLoopback, {127, 0, 0, 1}},
    {"tun0", kTunnel, {10, 8, 0, 2}},
    {"docker0", kEthernet, {172, 17, 0, 1}},
    {"eth0", kEthernet, {192, 168, 1, 20}},
};

// `lookup` is what the resolver answers for the host name, `interfaces` and `defaultRoute` what
// the machine has to fall back on. A nullopt route means that there is no default route; a name
// missing from `interfaces`, such as "wwan0", means a route whose interface has no IPv4 address.
struct LanCase {
    const char* name;
    HostLookup lookup;
    Interfaces interfaces;
    std::optional<std::string> defaultRoute;
    std::u16string address;
};

class GetLanAddressTable : public ::testing::TestWithParam<LanCase> {};

TEST_P(GetLanAddressTable, FirstReachableAddressOrAFailureText) {
    MockHostNameResolver resolver;
    FakeNetworkInterfaces interfaces(GetParam().interfaces, GetParam().defaultRoute);
    // WillOnce also sets the count: a second question for the name or a second lookup within one
    // call would fail the test. The lookup must be for the very name returned here.
    EXPECT_CALL(resolver, HostName()).WillOnce(Return(std::string("table-pc")));
    EXPECT_CALL(resolver, Resolve("table-pc")).WillOnce(Return(GetParam().lookup));
    EXPECT_EQ(GetLanAddress(resolver, interfaces), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetLanAddressTable,
    ::testing::Values(
        LanCase{
            "OneAddress", {Outcome::Found, {{192, 168, 0, 10}}}, kLaptop, "eth0", u"192.168.0.10"},
        LanCase{"FirstOfSeveralInResolverOrder",
                {Outcome::Found, {{192, 168, 0, 10}, {10, 0, 0, 1}, {127, 0, 0, 1}}},
                kLaptop,
                "eth0",
                u"192.168.0.10"},
        LanCase{"ResolverOrderNotSorted",
                {Outcome::Found, {{10, 0, 0, 1}, {1, 2, 3, 4}}},
                kLaptop,
                "eth0",
                u"10.0.0.1"},
        LanCase{"DebianLoopbackFirstIsSkipped",
                {Outcome::Found, {{127, 0, 1, 1}, {192, 168, 0, 10}}},
                kLaptop,
                "eth0",
                u"192.168.0.10"},
        LanCase{"LocalhostFirstIsSkipped",
                {Outcome::Found, {{127, 0, 0, 1}, {192, 168, 0, 10}}},
                kLaptop,
                "eth0",
                u"192.168.0.10"},
        LanCase{"LoopbackLastIsIgnored",
                {Outcome::Found, {{192, 168, 0, 10}, {127, 0, 1, 1}}},
                kLaptop,
                "eth0",
                u"192.168.0.10"},
        LanCase{"OnlyLoopbackTakesTheDefaultRouteInterface",
                {Outcome::Found, {{127, 0, 1, 1}}},
                kLaptop,
                "eth0",
                u"192.168.1.20"},
        LanCase{"WholeLoopbackRangeIsSkipped",
                {Outcome::Found, {{127, 200, 3, 4}}},
                kLaptop,
                "eth0",
                u"192.168.1.20"},
        LanCase{"DefaultRouteThroughTheVpnTunnel",
                {Outcome::Found, {{127, 0, 1, 1}}},
                kLaptop,
                "tun0",
                u"10.8.0.2"},
        LanCase{"NoDefaultRouteTakesTheFirstBroadcastInterface",
                {Outcome::Found, {{127, 0, 1, 1}}},
                kLaptop,
                std::nullopt,
                u"172.17.0.1"},
        LanCase{"DefaultRouteOnAnInterfaceWithoutIpv4",
                {Outcome::Found, {{127, 0, 1, 1}}},
                kLaptop,
                "wwan0",
                u"172.17.0.1"},
        LanCase{"DownInterfacesAreSkipped",
                {Outcome::Found, {{127, 0, 1, 1}}},
                {{"lo", kLoopback, {127, 0, 0, 1}},
                 {"eth0", IFF_BROADCAST, {192, 168, 1, 20}},
                 {"wlan0", kEthernet, {192, 168, 9, 3}}},
                "eth0",
                u"192.168.9.3"},
        LanCase{"NoNetworkKeepsTheResolvedLoopbackAddress",
                {Outcome::Found, {{127, 0, 1, 1}}},
                {{"lo", kLoopback, {127, 0, 0, 1}}},
                std::nullopt,
                u"127.0.1.1"},
        LanCase{"OnlyATunnelWithoutDefaultRouteKeepsLoopback",
                {Outcome::Found, {{127, 0, 1, 1}}},
                {{"lo", kLoopback, {127, 0, 0, 1}}, {"tun0", kTunnel, {10, 8, 0, 2}}},
                std::nullopt,
                u"127.0.1.1"},
        LanCase{
            "NoAddressRecord", {Outcome::NoAddress, {}}, kLaptop, "eth0", u"0 またはDHCPサーバ"},
        LanCase{
            "FoundWithoutAddresses", {Outcome::Found, {}}, kLaptop, "eth0", u"0 またはDHCPサーバ"},
        LanCase{"ResolverFails", {Outcome::Failed, {}}, kLaptop, "eth0", u"エラー"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetLanAddress, UnreadableHostNameIsAnErrorWithoutLookup) {
    MockHostNameResolver resolver;
    FakeNetworkInterfaces interfaces(kLaptop, "eth0");
    EXPECT_CALL(resolver, HostName()).WillOnce(Return(std::nullopt));
    // Turns any lookup into a failure: without a host name there is nothing to resolve, and the
    // interfaces are not used as a way out either.
    EXPECT_CALL(resolver, Resolve).Times(0);
    EXPECT_EQ(GetLanAddress(resolver, interfaces), u"エラー");
}

TEST(GetLanAddress, EveryCallResolvesAgain) {
    MockHostNameResolver resolver;
    FakeNetworkInterfaces interfaces(kLaptop, "eth0");
    EXPECT_CALL(resolver, HostName()).Times(2).WillRepeatedly(Return(std::string("pc")));
    EXPECT_CALL(resolver, Resolve("pc"))
        .WillOnce(Return(HostLookup{Outcome::Found, {{10, 0, 0, 1}}}))
        .WillOnce(Return(HostLookup{Outcome::Found, {{10, 0, 0, 2}}}));
    EXPECT_EQ(GetLanAddress(resolver, interfaces), u"10.0.0.1");
    EXPECT_EQ(GetLanAddress(resolver, interfaces), u"10.0.0.2");
}

// The outcome decides the text shown: NoAddress leads to the DHCP text, Failed to the error text.
// The first two codes are tested only where the C library's headers define them, as POSIX does not
// require them.
TEST(LookupOutcomeOfError, NameWithoutAddressIsTheOnlyNoAddressCase) {
#ifdef EAI_NODATA
    EXPECT_EQ(LookupOutcomeOfError(EAI_NODATA), Outcome::NoAddress);
#endif
#ifdef EAI_ADDRFAMILY
    EXPECT_EQ(LookupOutcomeOfError(EAI_ADDRFAMILY), Outcome::NoAddress);
#endif
    // EAI_NONAME belongs here too: a name that is not known at all counts as a failed lookup, not
    // as a name without an address.
    for (int error : {EAI_NONAME, EAI_AGAIN, EAI_FAIL, EAI_MEMORY, EAI_SYSTEM, EAI_SERVICE}) {
        EXPECT_EQ(LookupOutcomeOfError(error), Outcome::Failed) << gai_strerror(error);
    }
}

// /proc/net/route as the kernel writes it: tab-separated, hexadecimal little-endian addresses.
constexpr const char* kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask"
    "\t\tMTU\tWindow\tIRTT                                 \n";

// `rows` holds the lines below the header, which the test puts in front. A nullopt `interface`
// means that no usable default route is expected.
struct RouteCase {
    const char* name;
    std::string rows;
    std::optional<std::string> interface;
};

class DefaultRouteTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(DefaultRouteTable, FindsTheUpDefaultRouteWithTheLowestMetric) {
    EXPECT_EQ(DefaultRouteInterfaceIn(kRouteHeader + GetParam().rows), GetParam().interface);
}

// A default route has destination and mask 00000000. Bit 1 of the flags means up and bit 2 a
// gateway, so 0003 counts and 0002 does not. Addresses are little-endian: 0101A8C0 is 192.168.1.1.
// With metrics 600 for wlan0 and 100 for eth0 the later line wins. In the garbled case a short
// line, a destination that is not hexadecimal and a metric "x" are each passed over, and reading
// goes on to eth2.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultRouteTable,
    ::testing::Values(RouteCase{"HomeLan",
                                "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
                                "eth0"},
                      RouteCase{"DefaultRouteNotFirst",
                                "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
                                "wlan0\t00000000\t0100000A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
                                "wlan0"},
                      RouteCase{"LowestMetricWins",
                                "wlan0\t00000000\t0100000A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
                                "eth0"},
                      RouteCase{"OnlySubnetRoutes",
                                "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
                                std::nullopt},
                      RouteCase{"DefaultRouteNotUp",
                                "eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n",
                                std::nullopt},
                      RouteCase{"HeaderOnly", "", std::nullopt},
                      RouteCase{"ShortAndGarbledLines",
                                "eth0\t00000000\n"
                                "eth0\tzzzzzzzz\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                "eth1\t00000000\t0101A8C0\t0003\t0\t0\tx\t00000000\t0\t0\t0\n"
                                "eth2\t00000000\t0101A8C0\t0003\t0\t0\t1\t00000000\t0\t0\t0\n",
                                "eth2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultRouteInterfaceIn, EmptyOrBinaryTextHasNoRoute) {
    EXPECT_EQ(DefaultRouteInterfaceIn(""), std::nullopt);
    // The length of 7 is needed: without it the string would end at its first zero byte and repeat
    // the empty case above.
    EXPECT_EQ(DefaultRouteInterfaceIn(std::string("\0\xff\n\0\0\t\n", 7)), std::nullopt);
}

// Four entries go in and two come out, in list order. The IPv6 entry of eth0 must not hide its
// later IPv4 one, and eth1 has a null address that must not be read. Loopback stays in the result,
// since leaving it out is part of the choice in GetLanAddress.
TEST(Ipv4AddressesOf, KeepsEveryIpv4EntryWithItsInterface) {
    test::InterfaceList list;
    list.AddIpv4("lo", kLoopback, "127.0.0.1");
    list.AddIpv6("eth0", kEthernet);
    list.AddWithoutAddress("eth1", kEthernet);
    list.AddIpv4("eth0", kEthernet, "192.168.1.20");
    const Interfaces addresses = Ipv4AddressesOf(list.head());
    // Stops here on a wrong size, so that the indexing below stays within the vector.
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0].name, "lo");
    EXPECT_EQ(addresses[1].name, "eth0");
    EXPECT_EQ(addresses[1].flags, kEthernet);
    EXPECT_EQ(addresses[1].address, (Ipv4Address{192, 168, 1, 20}));
}

TEST(SystemHostNameResolver, ResolvesLocalhostFromTheHostsFile) {
    SystemHostNameResolver resolver;
    const auto name = resolver.HostName();
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->empty());
    const HostLookup lookup = resolver.Resolve("localhost");
    // A machine may resolve localhost to IPv6 alone or not at all; that says nothing about the
    // resolver class, so the test is skipped.
    if (lookup.outcome != Outcome::Found) {
        GTEST_SKIP() << "localhost does not resolve to IPv4 here";
    }
    ASSERT_FALSE(lookup.addresses.empty());
    // Compares the first octet only, because the whole 127.x.x.x range is loopback.
    EXPECT_EQ(lookup.addresses.front()[0], 127);
}

std::u16string Dotted(const Ipv4Address& address) {
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += (i ? "." : "") + std::to_string(address[i]);
    return std::u16string(text.begin(), text.end());
}

// On this machine: what its resolver and its interfaces say decides the one right answer, or,
// where only loopback resolves, the set of this machine's own addresses it must come from.
TEST(SystemHostNameResolver, AgreesWithThisMachinesResolverAndInterfaces) {
    SystemHostNameResolver resolver;
    const auto name = resolver.HostName();
    ASSERT_TRUE(name);
    const HostLookup lookup = resolver.Resolve(*name);
    // Resolves the name once more by itself; the lookup above serves only to work out what to
    // expect.
    const std::u16string address = GetLanAddress(resolver);
    // Tested before the empty list, because a failed lookup may have no addresses either and yet
    // calls for another text.
    if (lookup.outcome == Outcome::Failed) {
        EXPECT_EQ(address, u"エラー");
        return;
    }
    // Covers both NoAddress and a successful lookup with an empty list, which share one text.
    if (lookup.addresses.empty()) {
        EXPECT_EQ(address, u"0 またはDHCPサーバ");
        return;
    }
    // The first address outside loopback settles the answer, and the interfaces no longer matter.
    const auto reachable = std::find_if(lookup.addresses.begin(), lookup.addresses.end(),
                                        [](const Ipv4Address& a) { return a[0] != 127; });
    if (reachable != lookup.addresses.end()) {
        EXPECT_EQ(address, Dotted(*reachable));
        return;
    }
    // From here on the resolver gave loopback addresses only. The first of them is the last
    // resort, so it belongs to the permitted answers along with the address of each interface.
    std::vector<std::u16string> own = {Dotted(lookup.addresses.front())};
    bool hasALan = false;
    for (const InterfaceAddress& entry : SystemNetworkInterfaces().Ipv4Addresses()) {
        own.push_back(Dotted(entry.address));
        // The same test as for the fallback without a default route: up, broadcast and not
        // loopback. One such interface is enough to rule out a loopback answer.
        hasALan = hasALan || ((entry.flags & IFF_UP) != 0 && (entry.flags & IFF_BROADCAST) != 0 &&
                              (entry.flags & IFF_LOOPBACK) == 0);
    }
    // Membership is as much as can be asked here, since the machine's default route, which decides
    // among the interfaces, is not read by this test.
    EXPECT_NE(std::find(own.begin(), own.end(), address), own.end())
        << std::string(address.begin(), address.end());
    if (hasALan) {
        EXPECT_NE(address.rfind(u"127.", 0), 0u) << "loopback although a LAN interface is up";
    }
}

TEST(SystemNetworkInterfaces, ListsTheLoopbackInterface) {
    SystemNetworkInterfaces interfaces;
    const Interfaces addresses = interfaces.Ipv4Addresses();
    // Flag and address must meet in one entry. Searching the list instead of checking its first
    // entry leaves the order of the interfaces open and allows further loopback addresses.
    EXPECT_TRUE(std::any_of(addresses.begin(), addresses.end(), [](const InterfaceAddress& a) {
        return (a.flags & IFF_LOOPBACK) != 0 && a.address == Ipv4Address{127, 0, 0, 1};
    }));
}

} // namespace
} // namespace sonorite
