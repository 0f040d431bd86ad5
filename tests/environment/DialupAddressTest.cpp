#include "environment/DialupAddress.h"

#include "tests/environment/InterfaceList.h"
#include "tests/environment/OwnAddressFakes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <deque>

namespace sonorite {
namespace {

using test::FakeRemoteAccess;
using test::InterfaceList;
using Addresses = std::vector<Ipv4Address>;

struct DialupCase {
    const char* name;
    bool loaded;
    std::optional<Addresses> connections;
    std::u16string address;
};

class GetDialupAddressTable : public ::testing::TestWithParam<DialupCase> {};

TEST_P(GetDialupAddressTable, OnlyExactlyOneConnectionGivesAnAddress) {
    FakeRemoteAccess remoteAccess(GetParam().loaded, GetParam().connections);
    EXPECT_EQ(GetDialupAddress(remoteAccess), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetDialupAddressTable,
    ::testing::Values(DialupCase{"One", true, Addresses{{10, 0, 0, 5}}, u"10.0.0.5"},
                      DialupCase{"NoLeadingZeros", true, Addresses{{192, 168, 0, 10}},
                                 u"192.168.0.10"},
                      DialupCase{"None", true, Addresses{}, u""},
                      DialupCase{"Two", true, Addresses{{10, 0, 0, 5}, {10, 0, 1, 7}}, u""},
                      DialupCase{"ListingFails", true, std::nullopt, u""},
                      DialupCase{"NotLoaded", false, Addresses{{10, 0, 0, 5}}, u""}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr unsigned kPointToPoint = IFF_UP | IFF_RUNNING | IFF_POINTOPOINT;

TEST(PointToPointAddresses, TakesUpPointToPointIpv4EntriesOnly) {
    InterfaceList list;
    list.AddIpv4("lo", IFF_UP | IFF_LOOPBACK | IFF_RUNNING, "127.0.0.1");
    list.AddIpv4("eth0", IFF_UP | IFF_BROADCAST | IFF_RUNNING, "192.168.1.20");
    list.AddWithoutAddress("ppp0", kPointToPoint);
    list.AddIpv6("ppp0", kPointToPoint);
    list.AddIpv4("ppp1", IFF_POINTOPOINT, "10.9.9.9"); // down
    list.AddIpv4("ppp0", kPointToPoint, "10.0.0.5");
    EXPECT_EQ(PointToPointAddresses(list.head()), (Addresses{{10, 0, 0, 5}}));
}

TEST(PointToPointAddresses, EveryUpConnectionCounts) {
    InterfaceList list;
    list.AddIpv4("ppp0", kPointToPoint, "10.0.0.5");
    list.AddIpv4("tun0", IFF_UP | IFF_POINTOPOINT, "172.16.0.2");
    EXPECT_EQ(PointToPointAddresses(list.head()), (Addresses{{10, 0, 0, 5}, {172, 16, 0, 2}}));
    EXPECT_TRUE(PointToPointAddresses(nullptr).empty());
}

TEST(PointToPointAddresses, ALinkWithTwoAddressesIsOneConnection) {
    InterfaceList list;
    list.AddIpv4("ppp0", kPointToPoint, "10.0.0.5");
    list.AddIpv4("eth0", IFF_UP | IFF_BROADCAST | IFF_RUNNING, "192.168.1.20");
    list.AddIpv4("ppp0", kPointToPoint, "10.0.0.6");
    EXPECT_EQ(PointToPointAddresses(list.head()), (Addresses{{10, 0, 0, 5}}));
}

TEST(SystemRemoteAccess, ListsThisMachinesInterfaces) {
    SystemRemoteAccess remoteAccess;
    ASSERT_TRUE(remoteAccess.Loaded());
    const auto connections = remoteAccess.ActiveConnections();
    ASSERT_TRUE(connections);
    const std::u16string address = GetDialupAddress(remoteAccess);
    if (connections->size() == 1) {
        const std::string expected = FormatIpv4(connections->front());
        EXPECT_EQ(address, std::u16string(expected.begin(), expected.end()));
    } else {
        EXPECT_EQ(address, u"");
    }
}

} // namespace
} // namespace sonorite
