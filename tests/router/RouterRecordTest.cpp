/*
 * Tests the on-disk list of router openings and the removal that works through it at the next
 * start. A RouterRecord writes openings as they are added and drops them as they are removed, and
 * a second record on the same path plays the restart. RouterLeftovers takes such a record with
 * finders for a router and a firewall and removes in the background what it holds. PortMapping
 * gets its finder through AfterLeftovers, which holds its first search back until that removal
 * ends or a limit passes. The fakes count requests by name, and the tests judge by those counts
 * and by what stays in the file.
 */
#include "router/RouterRecord.h"

#include "router/PortMapping.h"
#include "router/RouterLeftovers.h"
#include "tests/router/FakeFirewall.h"
#include "tests/router/FakeRouter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace sonorite {
namespace {

using namespace std::chrono_literals;

class TempFolder {
public:
    // Only names a path. The file does not exist until a record or the test itself writes it,
    // which the tests for a missing file rely on.
    std::filesystem::path File() const { return dir_ / "router-open.txt"; }

private:
    test::TempDir dir_;
};

RouterOpening Mapping(std::uint16_t port, const char* address = "192.168.1.20") {
    RouterOpening opening;
    opening.method = "UPnP";
    opening.port = port;
    opening.address = address;
    return opening;
}

RouterOpening Pinhole(const char* id, const char* address = "2001:db8:1::10") {
    RouterOpening opening;
    opening.kind = RouterOpening::Kind::Pinhole;
    opening.pinholeId = id;
    opening.address = address;
    return opening;
}

TEST(RouterRecord, ReadsBackWhatItWrote) {
    // Both kinds are mixed here, because a mapping is told apart by its port and a pinhole by its
    // id, and each must survive the text form.
    const std::vector<RouterOpening> openings = {Mapping(6711), Mapping(16384), Pinhole("7")};
    EXPECT_EQ(ParseRouterOpenings(FormatRouterOpenings(openings)), openings);
}

TEST(RouterRecord, SkipsLinesItCannotRead) {
    // Two of the eight lines survive, the first and the last. The others fail on port 0, a port
    // above 65535, an unknown method, a missing address, an extra word and an unknown kind. The
    // last line has no line end and must still be read.
    const auto read = ParseRouterOpenings("mapping UPnP 6711 192.168.1.20\n"
                                          "mapping UPnP 0 192.168.1.20\n"
                                          "mapping UPnP 70000 192.168.1.20\n"
                                          "mapping Other 6711 192.168.1.20\n"
                                          "mapping UPnP 6711\n"
                                          "pinhole 3 2001:db8::1 extra\n"
                                          "something else\n"
                                          "pinhole 4 2001:db8::1");
    EXPECT_EQ(read, (std::vector<RouterOpening>{Mapping(6711), Pinhole("4", "2001:db8::1")}));
}

TEST(RouterRecord, KeepsTheFileOnlyWhileSomethingIsOpen) {
    TempFolder folder;
    {
        // This record goes out of scope with nothing removed, so its destructor must leave the
        // file alone for the next run.
        RouterRecord record(folder.File());
        record.Add(Mapping(6711));
        EXPECT_TRUE(std::filesystem::exists(folder.File()));
        record.Add(Pinhole("1"));
        // A crash here leaves both in the file.
    }
    RouterRecord next(folder.File());
    EXPECT_EQ(next.LeftBehind(), (std::vector<RouterOpening>{Mapping(6711), Pinhole("1")}));
    // Removing the second and last opening must delete the file, not leave an empty one.
    next.Remove(Mapping(6711));
    next.Remove(Pinhole("1"));
    EXPECT_FALSE(std::filesystem::exists(folder.File()));
}

TEST(RouterLeftovers, RemovesWhatAnEarlierRunLeftAndTheMethodsWaitForIt) {
    TempFolder folder;
    {
        std::ofstream(folder.File()) << "mapping UPnP 6711 192.168.1.20\n"
                                        "mapping UPnP 16390 10.9.9.9\n"
                                        "pinhole 5 2001:db8:1::10\n";
    }
    auto router = std::make_shared<test::FakeRouter>();
    // The fake starts out holding a mapping, so the single delete below has something to take
    // away.
    router->mapped = true;
    auto firewall = std::make_shared<test::FakeFirewall>();
    firewall->Open("5", "2001:db8:1::10");
    auto record = std::make_shared<RouterRecord>(folder.File());
    auto leftovers = std::make_shared<RouterLeftovers>(
        record, [router] { return test::FinderFor(router); },
        [firewall] { return test::FirewallFinderFor(firewall); });
    leftovers->Start();
    StopFlag stop;
    // Start returns before the removal is finished, so the counts below mean something only after
    // this wait.
    leftovers->WaitUntilDone(stop, 5s);
    EXPECT_EQ(router->Count("delete"), 1u);
    EXPECT_FALSE(router->Mapped());
    EXPECT_EQ(firewall->Count("delete 5"), 1u);
    EXPECT_TRUE(firewall->Pinholes().empty());
    // The mapping recorded on another network stays for that network.
    EXPECT_EQ(ParseRouterOpenings(*[&] {
                  std::ifstream in(folder.File());
                  return std::make_optional(std::string(std::istreambuf_iterator<char>(in), {}));
              }()),
              (std::vector<RouterOpening>{Mapping(16390, "10.9.9.9")}));
}

TEST(RouterLeftovers, AMethodAsksTheRouterOnlyAfterTheOldRemoval) {
    TempFolder folder;
    // The stream is a temporary that closes at the end of this statement, so the whole line is on
    // disk before the record below opens the path.
    std::ofstream(folder.File()) << "mapping UPnP 6711 192.168.1.20\n" << std::flush;
    auto old = std::make_shared<test::FakeRouter>();
    old->mapped = true;
    // Holds the old removal inside its search until Release, which gives the test a moment when
    // the removal is certain to be unfinished.
    old->findHang = test::FakeRouter::Hang::UntilRelease;
    // A failing ASSERT returns from the test at once, past the Release further down. This guard
    // lets the hanging search go on that way out too.
    struct ReleaseAtEnd {
        std::shared_ptr<test::FakeRouter> router;
        ~ReleaseAtEnd() { router->Release(); }
    } releaseAtEnd{old};
    auto leftovers = std::make_shared<RouterLeftovers>(
        std::make_shared<RouterRecord>(folder.File()), [old] { return test::FinderFor(old); },
        nullptr);
    leftovers->Start();
    // The mapping may start only once the old search is known to be hanging. Otherwise the test
    // could pass without the two ever overlapping.
    ASSERT_TRUE(old->WaitForCount("find", 1));

    auto router = std::make_shared<test::FakeRouter>();
    PortMapping mapping(AfterLeftovers(leftovers, test::FinderFor(router), 5s),
                        [](const PortMappingStatus&) {});
    mapping.Start();
    // WaitForCount gives false when the count is not reached in time, so a passing run spends the
    // full 200ms here.
    EXPECT_FALSE(router->WaitForCount("find", 1, 200ms)) << "asked while the old removal ran";
    old->Release();
    ASSERT_TRUE(router->WaitForCount("add 3600", 1));
    EXPECT_EQ(old->Count("delete"), 1u);
    mapping.Stop();
    EXPECT_FALSE(router->Mapped());
}

TEST(RouterLeftovers, AMethodWaitsForAHangingRemovalOnlyUpToItsLimit) {
    TempFolder folder;
    std::ofstream(folder.File()) << "mapping UPnP 6711 192.168.1.20\n" << std::flush;
    auto old = std::make_shared<test::FakeRouter>();
    old->findHang = test::FakeRouter::Hang::UntilRelease;
    struct ReleaseAtEnd {
        std::shared_ptr<test::FakeRouter> router;
        ~ReleaseAtEnd() { router->Release(); }
    } releaseAtEnd{old};
    // The last argument gives the leftovers a limit of their own, 200ms, shorter than the 300ms
    // the mapping is ready to wait.
    auto leftovers = std::make_shared<RouterLeftovers>(
        std::make_shared<RouterRecord>(folder.File()), [old] { return test::FinderFor(old); },
        nullptr, 200ms);
    leftovers->Start();
    ASSERT_TRUE(old->WaitForCount("find", 1));

    auto router = std::make_shared<test::FakeRouter>();
    PortMapping mapping(AfterLeftovers(leftovers, test::FinderFor(router), 300ms),
                        [](const PortMappingStatus&) {});
    mapping.Start();
    // The old router is not released before the test ends, so the add can come only because a
    // limit ran out. The 3s leave room for a slow machine.
    EXPECT_TRUE(router->WaitForCount("add 3600", 1, 3s));
    mapping.Stop();
}

TEST(RouterLeftovers, APinholeIsAskedForOnceAndThenForgotten) {
    TempFolder folder;
    // Three pinholes on two addresses: 5 and 6 share one, so two searches are expected, not three.
    test::WriteBytes(folder.File(), "pinhole 5 2001:db8:1::10\n"
                                    "pinhole 6 2001:db8:1::10\n"
                                    "pinhole 7 2001:db8:9::99\n");
    auto firewall = std::make_shared<test::FakeFirewall>();
    firewall->answers = false; // the address is gone or the router is silent
    auto record = std::make_shared<RouterRecord>(folder.File());
    auto leftovers = std::make_shared<RouterLeftovers>(
        record, nullptr, [firewall] { return test::FirewallFinderFor(firewall); });
    leftovers->Start();
    StopFlag stop;
    leftovers->WaitUntilDone(stop, 5s);
    // One search per address, and the next start has nothing left to search for: the pinholes'
    // leases end them.
    EXPECT_EQ(firewall->Count("find 2001:db8:1::10"), 1u);
    EXPECT_EQ(firewall->Count("find 2001:db8:9::99"), 1u);
    // A fresh record reads the path again, so this checks what was forgotten on disk and not just
    // in the memory of the first record.
    EXPECT_TRUE(RouterRecord(folder.File()).LeftBehind().empty());
    EXPECT_FALSE(std::filesystem::exists(folder.File()));
}

TEST(RouterLeftovers, NothingLeftMeansNothingToWaitFor) {
    // Made without a path, this record has no earlier file to read and so nothing left behind.
    auto record = std::make_shared<RouterRecord>();
    auto router = std::make_shared<test::FakeRouter>();
    RouterLeftovers leftovers(
        record, [router] { return test::FinderFor(router); }, nullptr);
    leftovers.Start();
    StopFlag stop;
    const auto start = std::chrono::steady_clock::now();
    leftovers.WaitUntilDone(stop, 5s);
    // The 1s bound lies well below the 5s limit, so passing means that the wait returned by itself
    // and did not run out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(router->Count("find"), 0u);
}

} // namespace
} // namespace sonorite
