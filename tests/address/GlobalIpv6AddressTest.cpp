/*
 * Checks the choice of one global IPv6 address and the reading of the system's tables that the
 * choice works on. The table test feeds ChooseGlobalIpv6 with made-up addresses and routes, so its
 * outcome does not depend on the machine. The last test compares SystemIpv6Interfaces with
 * /proc/net/if_inet6, bringing both to the same sorted tuples of index, text and flags first.
 */
#include "address/GlobalIpv6Address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <linux/if_addr.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

using sonorite::ChooseGlobalIpv6;
using sonorite::FormatIpv6;
using sonorite::Ipv6DefaultRoute;
using sonorite::Ipv6InterfaceAddress;

// The cases use these indexes to tie an address to the route of the same interface.
constexpr int kEth = 2;
constexpr int kWlan = 3;
constexpr int kTunnel = 4;

// Dereferences the parsed address unchecked, so `text` must be a valid IPv6 literal. Flags of 0
// describe an address that is neither temporary, deprecated nor tentative.
Ipv6InterfaceAddress On(int interfaceIndex, const char* text, std::uint32_t flags = 0) {
    return {interfaceIndex, *sonorite::ParseIpv6(text), flags};
}

// A route is written as interface index and metric, so {kWlan, 100} comes before {kEth, 600}. The
// order of `addresses` matters as well: among usable addresses of one interface the first listed
// is expected.
struct ChoiceCase {
    const char* what;
    std::vector<Ipv6InterfaceAddress> addresses;
    std::vector<Ipv6DefaultRoute> routes;
    const char* expected; // empty: none
};

// GoogleTest finds this by argument-dependent lookup, which is why it stands in the namespace of
// ChoiceCase. Failures then show the description instead of the struct's raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.what;
}

class GlobalIpv6Choice : public ::testing::TestWithParam<ChoiceCase> {};

// Routes are tried by rising metric until one has a usable address on its interface. With
// {kTunnel, 1} and {kEth, 1024} the tunnel comes first, but it holds only fe80::5, so the answer
// is 2001:db8:1::10 on kEth. Without a default route even a good address is not taken.
TEST_P(GlobalIpv6Choice, TakesTheStableGlobalAddressOfTheDefaultRoute) {
    const auto chosen = ChooseGlobalIpv6(GetParam().addresses, GetParam().routes);
    // No choice becomes an empty string, so one comparison covers both outcomes.
    EXPECT_EQ(chosen ? FormatIpv6(*chosen) : std::string(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, GlobalIpv6Choice,
    ::testing::Values(
        ChoiceCase{
            "one stable address", {On(kEth, "2001:db8:1::10")}, {{kEth, 1024}}, "2001:db8:1::10"},
        ChoiceCase{"the temporary address first in the list is passed over",
                   {On(kEth, "2001:db8:1::beef", IFA_F_TEMPORARY),
                    On(kEth, "2001:db8:1::10", IFA_F_MANAGETEMPADDR)},
                   {{kEth, 1024}},
                   "2001:db8:1::10"},
        ChoiceCase{"deprecated, tentative and failed addresses are passed over",
                   {On(kEth, "2001:db8:1::1", IFA_F_DEPRECATED),
                    On(kEth, "2001:db8:1::2", IFA_F_TENTATIVE),
                    On(kEth, "2001:db8:1::3", IFA_F_DADFAILED), On(kEth, "2001:db8:1::4")},
                   {{kEth, 1024}},
                   "2001:db8:1::4"},
        ChoiceCase{"link-local and unique-local addresses are passed over",
                   {On(kEth, "fe80::1", IFA_F_PERMANENT), On(kEth, "fd00:1::5"),
                    On(kEth, "2001:db8:1::20")},
                   {{kEth, 1024}},
                   "2001:db8:1::20"},
        ChoiceCase{"only link-local and unique-local: none",
                   {On(kEth, "fe80::1"), On(kEth, "fd12:3456::1")},
                   {{kEth, 1024}},
                   ""},
        ChoiceCase{"only a temporary address: none",
                   {On(kEth, "2001:db8:1::beef", IFA_F_TEMPORARY)},
                   {{kEth, 1024}},
                   ""},
        ChoiceCase{"no default route: none", {On(kEth, "2001:db8:1::10")}, {}, ""},
        ChoiceCase{"a new prefix beside the old one: the first listed, the newest",
                   {On(kEth, "2001:db8:2::10"), On(kEth, "2001:db8:1::10")},
                   {{kEth, 1024}},
                   "2001:db8:2::10"},
        ChoiceCase{"several interfaces: the default route's one",
                   {On(kWlan, "2001:db8:2::10"), On(kEth, "2001:db8:1::10")},
                   {{kEth, 100}},
                   "2001:db8:1::10"},
        ChoiceCase{"several default routes: the lowest metric",
                   {On(kEth, "2001:db8:1::10"), On(kWlan, "2001:db8:2::10")},
                   {{kEth, 600}, {kWlan, 100}},
                   "2001:db8:2::10"},
        ChoiceCase{"a default route without a usable address gives way to the next",
                   {On(kTunnel, "fe80::5"), On(kEth, "2001:db8:1::10")},
                   {{kTunnel, 1}, {kEth, 1024}},
                   "2001:db8:1::10"},
        ChoiceCase{"loopback, mapped and multicast are no global addresses",
                   {On(kEth, "::1"), On(kEth, "::ffff:192.0.2.1"), On(kEth, "ff02::1")},
                   {{kEth, 1}},
                   ""}));

// Each line of /proc/net/if_inet6 ("<32 hex digits> <index> <prefix> <scope> <flags> <name>")
// as netlink should report it: the kernel's other view of the same table.
std::vector<std::tuple<int, std::string, std::uint32_t>> ProcAddresses(std::ifstream& table) {
    std::vector<std::tuple<int, std::string, std::uint32_t>> found;
    std::string hex;
    std::string name;
    unsigned index = 0;
    unsigned prefix = 0;
    unsigned scope = 0;
    unsigned flags = 0;
    // std::hex stays in force for all four numbers, the index included: "0a" is interface 10. The
    // address is read as a string, since 32 digits fit no integer type here. The loop ends at the
    // end of the file or at a line that does not match.
    while (table >> hex >> std::hex >> index >> prefix >> scope >> flags >> std::dec >> name) {
        std::string text;
        // Puts a colon before each group of four digits but the first: "20010db8..." becomes
        // "2001:0db8:...", a form that ParseIpv6 can take.
        for (std::size_t at = 0; at < hex.size(); at += 4) {
            text += (at == 0 ? "" : ":") + hex.substr(at, 4);
        }
        const auto address = sonorite::ParseIpv6(text);
        EXPECT_TRUE(address.has_value()) << hex;
        if (address) {
            // Formatting the parsed address again gives both sides the same spelling, so leading
            // zeros and "::" cannot cause a difference.
            found.emplace_back(static_cast<int>(index), FormatIpv6(*address), flags);
        }
    }
    // The two sources need not list addresses in the same order; sorting both makes the comparison
    // one of content.
    std::sort(found.begin(), found.end());
    return found;
}

TEST(GlobalIpv6Address, NetlinkReadsTheSameAddressesAsProc) {
    std::ifstream table("/proc/net/if_inet6");
    if (!table) {
        GTEST_SKIP() << "no IPv6 in this kernel (/proc/net/if_inet6 is missing)";
    }
    const auto expected = ProcAddresses(table);
    // Without addresses in the file there is nothing to compare, so the test is skipped rather
    // than passed on two empty lists.
    if (expected.empty()) {
        GTEST_SKIP() << "IPv6 is switched off on every interface";
    }
    sonorite::SystemIpv6Interfaces interfaces;
    std::vector<std::tuple<int, std::string, std::uint32_t>> read;
    // IFA_F_MANAGETEMPADDR is 0x100, for example: together with IFA_F_PERMANENT, 0x80, netlink
    // reports 0x180, which is cut to 0x80 before the comparison.
    for (const Ipv6InterfaceAddress& entry : interfaces.Addresses()) {
        // The file shows the low eight bits of the flags only.
        read.emplace_back(entry.interfaceIndex, FormatIpv6(entry.address), entry.flags & 0xFFu);
    }
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, expected);
    // The routes are read the same way; whatever this machine has, each names an interface.
    for (const Ipv6DefaultRoute& route : interfaces.DefaultRoutes()) {
        // The kernel numbers interfaces from 1, so 0 would mean that the route's interface was not
        // read.
        EXPECT_GT(route.interfaceIndex, 0);
    }
}

} // namespace
