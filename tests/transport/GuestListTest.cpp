// Which connections are served: the guest list (switch on or off) and the flood limit, decided
// from the peer's address alone.

#include "transport/GuestList.h"

#include "transport/ConnectionGate.h"
#include "transport/FloodLimit.h"
#include "transport/GuestRegistration.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

namespace {

using namespace std::chrono_literals;
using sonorite::ConnectionGate;
using sonorite::FloodLimit;
using sonorite::GuestList;
using sonorite::IpAddress;
using Verdict = ConnectionGate::Verdict;

IpAddress Address(const char* text) {
    const auto parsed = IpAddress::Parse(text);
    if (!parsed) {
        throw std::invalid_argument(text);
    }
    return *parsed;
}

// This machine: loopback, 192.168.1.10 and 2001:db8:a:b::10. Registered: 192.168.1.20 and
// 2001:db8:c:d::20 (as a player's copy reported it; today it sends from a temporary address).
std::shared_ptr<GuestList> Table(bool on) {
    auto guests = std::make_shared<GuestList>([](const IpAddress& address) {
        return address.IsLoopback() || address == Address("192.168.1.10") ||
               address == Address("2001:db8:a:b::10");
    });
    guests->SetEnabled(on);
    guests->SetRegistered(guests->BeginRegistration(),
                          {Address("192.168.1.20"), Address("2001:db8:c:d::20")});
    return guests;
}

struct Case {
    const char* what;
    const char* peer;
    bool servedWhenOn; // always served when off
};

const Case kCases[] = {
    {"own loopback", "127.0.0.1", true},
    {"own IPv6 loopback", "::1", true},
    {"own LAN address", "192.168.1.10", true},
    {"own IPv6 address", "2001:db8:a:b::10", true},
    {"registered", "192.168.1.20", true},
    {"unregistered", "203.0.113.9", false},
    {"unregistered neighbour", "192.168.1.21", false},
    {"IPv6 in a registered /64", "2001:db8:c:d:1234:5678:9abc:def0", true},
    {"IPv6 in another /64", "2001:db8:c:e::20", false},
    {"IPv6 in another /64 of the same /48", "2001:db8:c:ffff::20", false},
    {"IPv4-mapped registered", "::ffff:192.168.1.20", true},
    {"IPv4-mapped unregistered", "::ffff:203.0.113.9", false},
    {"IPv4-mapped own", "::ffff:192.168.1.10", true},
};

class GuestListTable : public ::testing::TestWithParam<std::tuple<bool, Case>> {};

TEST_P(GuestListTable, ServesOrClosesUnread) {
    const auto [on, c] = GetParam();
    ConnectionGate gate(Table(on));
    const Verdict expected = !on || c.servedWhenOn ? Verdict::Served : Verdict::Unregistered;
    EXPECT_EQ(gate.Decide(Address(c.peer)), expected) << c.what << (on ? " (on)" : " (off)");
}

INSTANTIATE_TEST_SUITE_P(Cases, GuestListTable,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             std::string name =
                                 std::string(std::get<0>(info.param) ? "On_" : "Off_") +
                                 std::get<1>(info.param).what;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

TEST(GuestList, ALaterRegistrationReplacesTheEarlierOneAndALateStepOfTheOldOneIsDropped) {
    GuestList guests([](const IpAddress&) { return false; });
    guests.SetEnabled(true);
    const auto first = guests.BeginRegistration();
    guests.SetRegistered(first, {Address("192.0.2.1")});
    const auto second = guests.BeginRegistration();
    guests.SetRegistered(second, {Address("192.0.2.2")});
    // The first registration's name lookups end only now.
    guests.SetRegistered(first, {Address("192.0.2.1"), Address("192.0.2.3")});

    EXPECT_FALSE(guests.Admits(Address("192.0.2.1")));
    EXPECT_TRUE(guests.Admits(Address("192.0.2.2")));
    EXPECT_FALSE(guests.Admits(Address("192.0.2.3")));
}

TEST(GuestList, TheMachinesOwnAddressesAreOwnWithoutBeingToldSo) {
    GuestList guests;
    guests.SetEnabled(true);
    EXPECT_TRUE(guests.Admits(Address("127.0.0.1")));
    EXPECT_TRUE(guests.Admits(Address("127.0.1.1")));
    EXPECT_TRUE(guests.Admits(Address("::1")));
    // Documentation addresses belong to no machine.
    EXPECT_FALSE(guests.Admits(Address("203.0.113.9")));
    EXPECT_FALSE(guests.Admits(Address("2001:db8::9")));
}

TEST(FloodLimit, TwentyInTenSecondsAreServedTheRestUntilTheWindowHasPassed) {
    FloodLimit limit;
    const auto start = FloodLimit::Clock::now();
    const IpAddress peer = Address("192.0.2.1");
    int served = 0;
    for (int i = 0; i < 200; ++i) {
        served += limit.Admit(peer, start + i * 10ms) ? 1 : 0;
    }
    EXPECT_EQ(served, 20);
    // Another host is not held back by the first one's flood.
    EXPECT_TRUE(limit.Admit(Address("192.0.2.2"), start + 2s));
    // Refused connections do not count: ten seconds after the first, the next one is served.
    EXPECT_FALSE(limit.Admit(peer, start + 9999ms));
    EXPECT_TRUE(limit.Admit(peer, start + 10s));
    EXPECT_FALSE(limit.Admit(peer, start + 10s + 5ms));
}

TEST(FloodLimit, ASteadyPlayerIsNeverRefused) {
    FloodLimit limit;
    const auto start = FloodLimit::Clock::now();
    for (int i = 0; i < 1000; ++i) {
        // Two lines a second for over eight minutes.
        ASSERT_TRUE(limit.Admit(Address("192.0.2.1"), start + i * 500ms)) << i;
    }
}

TEST(FloodLimit, AnIpv6HostCannotEscapeByChangingAddressesWithinItsSlash64) {
    FloodLimit limit({.Messages = 3, .Window = 10s});
    const auto now = FloodLimit::Clock::now();
    EXPECT_TRUE(limit.Admit(Address("2001:db8:1:2::1"), now));
    EXPECT_TRUE(limit.Admit(Address("2001:db8:1:2::2"), now));
    EXPECT_TRUE(limit.Admit(Address("2001:db8:1:2::3"), now));
    EXPECT_FALSE(limit.Admit(Address("2001:db8:1:2::4"), now));
    EXPECT_TRUE(limit.Admit(Address("2001:db8:1:3::1"), now));
}

TEST(FloodLimit, AScanFromManyAddressesLeavesNoTableBehind) {
    FloodLimit limit({.Messages = 1, .Window = 1s});
    const auto start = FloodLimit::Clock::now();
    for (std::uint32_t i = 0; i < 100000; ++i) {
        limit.Admit(IpAddress::FromV4(htonl(0x0A000000 + i)), start + i * 1ms);
    }
    // Still correct for a host seen long ago and again now.
    EXPECT_TRUE(limit.Admit(IpAddress::FromV4(htonl(0x0A000000)), start + 200s));
    EXPECT_FALSE(limit.Admit(IpAddress::FromV4(htonl(0x0A000000)), start + 200s));
}

TEST(ConnectionGate, TheFloodLimitHoldsWithTheSwitchOffAndSparesOwnAddresses) {
    for (const bool on : {false, true}) {
        ConnectionGate gate(Table(on));
        const auto now = FloodLimit::Clock::now();
        int registered = 0;
        int own = 0;
        for (int i = 0; i < 30; ++i) {
            registered += gate.Decide(Address("192.168.1.20"), now) == Verdict::Served;
            own += gate.Decide(Address("127.0.0.1"), now) == Verdict::Served;
        }
        EXPECT_EQ(registered, 20) << on;
        EXPECT_EQ(gate.Decide(Address("192.168.1.20"), now), Verdict::Flooding);
        EXPECT_EQ(own, 30) << on;
    }
}

TEST(ConnectionGate, TurnedAwayUnregisteredConnectionsDoNotUseUpTheFloodAllowance) {
    ConnectionGate gate(Table(true));
    const auto now = FloodLimit::Clock::now();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(gate.Decide(Address("203.0.113.9"), now), Verdict::Unregistered);
    }
    gate.Guests().SetEnabled(false);
    EXPECT_EQ(gate.Decide(Address("203.0.113.9"), now), Verdict::Served);
}

TEST(GuestRegistration, TheHostOfEachFormOfPeerAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.1.20", "192.168.1.20"},
        {"192.168.1.20:16384", "192.168.1.20"},
        {"2001:db8::20", "2001:db8::20"},
        {"[2001:db8::20]:6711", "2001:db8::20"},
        {"[2001:db8::20]", "2001:db8::20"},
        {"[2001:db8::20", ""},
        {"player.example", "player.example"},
        {"player.example:6711", "player.example"},
        {"", ""},
    };
    for (const auto& [text, host] : cases) {
        EXPECT_EQ(sonorite::HostOfPeerAddress(text), host) << text;
    }
}

TEST(GuestRegistration, AddressesAreRegisteredAtOnceAndNamesOnceLookedUp) {
    auto guests = std::make_shared<GuestList>([](const IpAddress&) { return false; });
    guests->SetEnabled(true);
    sonorite::RegisterPeerAddresses(
        guests, {"192.0.2.1:6711", "[2001:db8:5:6::1]:6711", "localhost", "", "not an address!"});
    EXPECT_TRUE(guests->Admits(Address("192.0.2.1")));
    EXPECT_TRUE(guests->Admits(Address("2001:db8:5:6::99")));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!guests->Admits(Address("127.0.0.1")) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(guests->Admits(Address("127.0.0.1"))); // localhost, looked up
    EXPECT_TRUE(guests->Admits(Address("192.0.2.1"))); // still there with the names
    EXPECT_FALSE(guests->Admits(Address("192.0.2.2")));
}

// A name whose lookup failed at registration, or whose address changed, is served once it is
// looked up again; what the registration had stays, and a newer registration is left alone.
TEST(GuestRegistration, NamesLookedUpAgainAddWhatTheyStandForNow) {
    auto guests = std::make_shared<GuestList>([](const IpAddress&) { return false; });
    guests->SetEnabled(true);
    const std::vector<std::string> peers = {"192.0.2.1", "player.example:6711"};
    // The lookup at registration fails.
    sonorite::RegisterPeerAddresses(guests, peers,
                                    [](const std::string&) { return std::vector<IpAddress>{}; });
    ASSERT_FALSE(guests->Admits(Address("198.51.100.9")));

    // Shared with the lookup's thread, which may outlive a failed wait.
    auto lookups = std::make_shared<std::atomic<int>>(0);
    const auto lookUp = [lookups](const std::string& name) {
        ++*lookups;
        return name == "player.example" ? std::vector<IpAddress>{Address("198.51.100.9")}
                                        : std::vector<IpAddress>{};
    };
    EXPECT_TRUE(sonorite::LookUpPeerNamesAgain(guests, peers, lookUp));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!guests->Admits(Address("198.51.100.9")) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(guests->Admits(Address("198.51.100.9")));
    EXPECT_TRUE(guests->Admits(Address("192.0.2.1")));

    // Only addresses: nothing to look up.
    EXPECT_FALSE(sonorite::LookUpPeerNamesAgain(guests, {"192.0.2.1", "[2001:db8::1]"}, lookUp));
    EXPECT_EQ(*lookups, 1);

    // A registration made while the lookup ran is not added to.
    const std::uint64_t old = guests->CurrentRegistration();
    sonorite::RegisterPeerAddresses(guests, {"192.0.2.2"});
    guests->SetNameAddresses(old, "player.example", {Address("203.0.113.4")});
    EXPECT_FALSE(guests->Admits(Address("203.0.113.4")));
    EXPECT_FALSE(guests->Admits(Address("198.51.100.9")));
}

// A dynamic-DNS peer's address changes: its new address is served and its old one, which may
// be somebody else's by now, no longer; a failed lookup keeps the last answer.
TEST(GuestRegistration, ANameStandsForItsLatestAnswerOnly) {
    auto guests = std::make_shared<GuestList>([](const IpAddress&) { return false; });
    guests->SetEnabled(true);
    const std::uint64_t registration = guests->BeginRegistration();
    guests->SetRegistered(registration, {Address("192.0.2.1")});
    const struct {
        std::vector<IpAddress> answer;
        const char* admitted;
        const char* refused;
    } steps[] = {
        {{Address("198.51.100.9")}, "198.51.100.9", "198.51.100.10"},
        {{Address("198.51.100.10")}, "198.51.100.10", "198.51.100.9"},
        {{}, "198.51.100.10", "198.51.100.9"},
    };
    for (const auto& step : steps) {
        guests->SetNameAddresses(registration, "player.example", step.answer);
        EXPECT_TRUE(guests->Admits(Address(step.admitted))) << step.admitted;
        EXPECT_FALSE(guests->Admits(Address(step.refused))) << step.refused;
        EXPECT_TRUE(guests->Admits(Address("192.0.2.1")));
    }
}

} // namespace
