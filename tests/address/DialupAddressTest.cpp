/*
 * Checks the way from network interfaces to the dial-up address text in three steps. A fake
 * connection list tests the choice of address, hand-built ifaddrs chains test which entries count
 * as connections, and the last test compares the real system with a second reading through
 * /sys/class/net and ioctl. One rule joins them: exactly one connection gives an address, while
 * none or several give an empty text.
 */
#include "address/DialupAddress.h"

#include "tests/address/InterfaceList.h"
#include "tests/address/OwnAddressFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <deque>
#include <filesystem>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sonorite {
namespace {

using test::FakeRemoteAccess;
using test::InterfaceList;
using Addresses = std::vector<Ipv4Address>;

// An empty `connections` means that the listing worked and found nothing; nullopt means that the
// listing itself failed. Both expect an empty address.
struct DialupCase {
    const char* name;
    bool loaded;
    std::optional<Addresses> connections;
    std::u16string address;
};

class GetDialupAddressTable : public ::testing::TestWithParam<DialupCase> {};

// The "NotLoaded" case hands over one good connection and still expects an empty text, so the
// loaded state counts apart from the list.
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
    // Has no IFF_RUNNING, unlike ppp0: being up and point-to-point is enough.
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

// This machine's up point-to-point links, seen another way than the code looks: the flags in
// /sys/class/net and each link's address asked by name.
Addresses PointToPointLinksFromSys() {
    Addresses links;
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
        unsigned flags = 0;
        // The kernel writes the flags as text like 0x1091, and std::hex accepts the prefix. There
        // 0x1 is up and 0x10 point-to-point, so the link counts; an Ethernet card's 0x1043 lacks
        // 0x10 and is skipped. An entry without a readable flags file leaves 0 and is skipped too.
        std::ifstream(entry.path() / "flags") >> std::hex >> flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_POINTOPOINT) == 0)
            continue;
        ifreq request{};
        const std::string name = entry.path().filename().string();
        // std::string::copy writes no terminator; the zeroed request and the limit of IFNAMSIZ - 1
        // leave one in place.
        name.copy(request.ifr_name, IFNAMSIZ - 1);
        if (::ioctl(probe, SIOCGIFADDR, &request) != 0)
            continue; // no IPv4 address
        const auto* address = reinterpret_cast<const sockaddr_in*>(&request.ifr_addr);
        const uint32_t host = ntohl(address->sin_addr.s_addr);
        links.push_back({static_cast<uint8_t>(host >> 24), static_cast<uint8_t>(host >> 16),
                         static_cast<uint8_t>(host >> 8), static_cast<uint8_t>(host)});
    }
    ::close(probe);
    // Directory order is unspecified, so both lists are sorted before they are compared.
    std::sort(links.begin(), links.end());
    return links;
}

TEST(SystemRemoteAccess, ListsThisMachinesUpPointToPointLinks) {
    SystemRemoteAccess remoteAccess;
    ASSERT_TRUE(remoteAccess.Loaded());
    auto connections = remoteAccess.ActiveConnections();
    ASSERT_TRUE(connections);
    std::sort(connections->begin(), connections->end());
    const Addresses links = PointToPointLinksFromSys();
    EXPECT_EQ(*connections, links);
    const std::u16string address = GetDialupAddress(remoteAccess);
    // What this machine has decides which half of the rule is tested: the single link's address,
    // or the empty text for none or several.
    if (links.size() == 1) {
        std::u16string dotted;
        // Put together by hand, so that the expected text does not come from the code under test.
        for (int i = 0; i < 4; ++i)
            for (char c : (i ? "." : "") + std::to_string(links[0][i]))
                dotted += static_cast<char16_t>(c);
        EXPECT_EQ(address, dotted);
    } else {
        EXPECT_EQ(address, u"");
    }
}

} // namespace
} // namespace sonorite
