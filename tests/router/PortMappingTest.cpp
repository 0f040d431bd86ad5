#include "router/PortMapping.h"

#include "router/RouterRecord.h"
#include "tests/router/FakeRouter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace sonorite {
namespace {

using namespace std::chrono_literals;
using test::FakeRouter;
using Kind = GatewayReply::Kind;
using State = PortMappingState;
using Problem = PortMappingProblem;

// Everything the listener was told, in order.
class StatusLog {
public:
    PortMapping::Listener Listener() {
        return [this](const PortMappingStatus& status) {
            std::lock_guard<std::mutex> lock(lock_);
            statuses_.push_back(status);
            changed_.notify_all();
        };
    }

    // The first status in `state` at or after position `from`.
    std::optional<PortMappingStatus> WaitFor(State state, std::size_t from = 0,
                                             std::chrono::milliseconds limit = 5s) {
        std::unique_lock<std::mutex> lock(lock_);
        std::optional<PortMappingStatus> found;
        changed_.wait_for(lock, limit, [&] {
            for (std::size_t i = from; i < statuses_.size(); ++i) {
                if (statuses_[i].state == state) {
                    found = statuses_[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    std::vector<PortMappingStatus> All() {
        std::lock_guard<std::mutex> lock(lock_);
        return statuses_;
    }

    std::vector<State> States() {
        std::vector<State> states;
        for (const PortMappingStatus& status : All()) {
            states.push_back(status.state);
        }
        return states;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<PortMappingStatus> statuses_;
};

bool Contains(const std::u16string& text, std::u16string_view part) {
    return text.find(part) != std::u16string::npos;
}

PortMappingOptions Quick() {
    PortMappingOptions options;
    options.checkInterval = 30ms;
    options.retryInterval = 30ms;
    options.stopBound = 2s;
    return options;
}

MappingGrant Grant(Kind kind, std::string reason = {}, std::chrono::seconds lease = 3600s) {
    MappingGrant grant;
    grant.kind = kind;
    grant.reason = std::move(reason);
    grant.lease = lease;
    return grant;
}

template <typename F> std::chrono::milliseconds Timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

TEST(PortMapping, MapsReportsTheOutsideAddressAndRemovesTheMappingAtStop) {
    auto router = std::make_shared<FakeRouter>();
    StatusLog log;
    PortMapping mapping(test::FinderFor(router), log.Listener());
    mapping.Start();
    const auto mapped = log.WaitFor(State::Mapped);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->externalAddress, "198.51.100.7");
    EXPECT_EQ(mapped->lanAddress, "192.168.1.20");
    EXPECT_EQ(mapped->method, "UPnP");
    EXPECT_TRUE(Contains(mapped->text, u"198.51.100.7")) << "the status bar shows the address";
    EXPECT_TRUE(router->Mapped());
    EXPECT_EQ(router->Count("add 3600"), 1u) << "an hour's lease";

    mapping.Stop();
    EXPECT_FALSE(router->Mapped());
    EXPECT_EQ(log.States(), (std::vector<State>{State::Discovering, State::Mapping, State::Mapped,
                                                State::Removing, State::Stopped}));
    EXPECT_EQ(log.All().back().problem, Problem::None);
    EXPECT_TRUE(Contains(log.All().back().text, u"外しました"));
}

TEST(PortMapping, RenewsAtHalfTheGrantedLease) {
    auto router = std::make_shared<FakeRouter>();
    router->addReplies.push_back(Grant(Kind::Done, {}, 2s)); // the router shortens the lease
    StatusLog log;
    PortMappingOptions options;
    options.checkInterval = 1h;
    PortMapping mapping(test::FinderFor(router), log.Listener(), options);
    mapping.Start();
    ASSERT_TRUE(log.WaitFor(State::Mapped));
    const auto renewal = Timed([&] { EXPECT_TRUE(router->WaitForCount("add 3600", 2, 3s)); });
    EXPECT_GE(renewal, 700ms);
    EXPECT_LE(renewal, 1600ms);
    mapping.Stop();
}

TEST(PortMapping, QuietRenewalsKeepTheStatusAsItIs) {
    auto router = std::make_shared<FakeRouter>();
    StatusLog log;
    PortMapping mapping(test::FinderFor(router), log.Listener(), Quick());
    mapping.Start();
    ASSERT_TRUE(log.WaitFor(State::Mapped));
    ASSERT_TRUE(router->WaitForCount("add 3600", 4));
    EXPECT_EQ(log.All().size(), 3u);
    mapping.Stop();
    EXPECT_FALSE(router->Mapped());
}

TEST(PortMapping, AMappingTheRouterDroppedIsPutBackAndSaidSo) {
    auto router = std::make_shared<FakeRouter>();
    StatusLog log;
    PortMapping mapping(test::FinderFor(router), log.Listener(), Quick());
    mapping.Start();
    ASSERT_TRUE(log.WaitFor(State::Mapped));
    const std::size_t before = log.All().size();
    router->Drop();
    const auto restored = log.WaitFor(State::Mapped, before);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(Contains(restored->text, u"消えていた"));
    EXPECT_TRUE(router->Mapped());
    mapping.Stop();
}

TEST(PortMapping, AFailedRenewalIsReportedAndRetriedUntilTheRouterAnswersAgain) {
    auto router = std::make_shared<FakeRouter>();
    router->addReplies = {Grant(Kind::Done), Grant(Kind::NoAnswer, "-3 Miniupnpc HTTP error"),
                          Grant(Kind::Conflict, "192.168.1.33")};
    StatusLog log;
    PortMapping mapping(test::FinderFor(router), log.Listener(), Quick());
    mapping.Start();
    const auto trouble = log.WaitFor(State::Trouble);
    ASSERT_TRUE(trouble);
    EXPECT_EQ(trouble->problem, Problem::NoAnswer);
    EXPECT_TRUE(Contains(trouble->text, u"-3 Miniupnpc HTTP error"));
    const auto taken = log.WaitFor(State::Trouble, log.All().size());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->problem, Problem::PortTaken);
    const auto back = log.WaitFor(State::Mapped, log.All().size());
    ASSERT_TRUE(back) << "the mapping comes back once the router answers";
    mapping.Stop();
}

TEST(PortMapping, FollowsANewOutsideAddressAfterTheRouterReconnects) {
    auto router = std::make_shared<FakeRouter>();
    StatusLog log;
    PortMapping mapping(test::FinderFor(router), log.Listener(), Quick());
    mapping.Start();
    ASSERT_TRUE(log.WaitFor(State::Mapped));
    const std::size_t before = log.All().size();
    {
        auto lock = router->Lock();
        router->external.address = "198.51.100.99";
    }
    const auto moved = log.WaitFor(State::Mapped, before);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->externalAddress, "198.51.100.99");
    mapping.Stop();
}

struct RouterChangeCase {
    const char* name;
    std::function<void(FakeRouter&)> change;
    Problem problem;          // of the renewals that fail until the router is found anew
    std::u16string_view said; // by the status once the router answers again
};

void PrintTo(const RouterChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class PortMappingRouterChanges : public ::testing::TestWithParam<RouterChangeCase> {};

TEST_P(PortMappingRouterChanges, TheRouterIsFoundAnewAndTheMappingFollows) {
    auto router = std::make_shared<FakeRouter>();
    auto record = std::make_shared<RouterRecord>();
    PortMappingOptions options = Quick();
    options.record = record;
    StatusLog log;
    PortMapping mapping(test::FinderFor(router), log.Listener(), options);
    mapping.Start();
    ASSERT_TRUE(log.WaitFor(State::Mapped));
    const std::size_t before = log.All().size();
    GetParam().change(*router);

    const auto trouble = log.WaitFor(State::Trouble, before);
    ASSERT_TRUE(trouble);
    EXPECT_EQ(trouble->problem, GetParam().problem);
    EXPECT_TRUE(Contains(trouble->text, u"転送の更新に応じません")) << "the README's words";
    const auto back = log.WaitFor(State::Mapped, before);
    ASSERT_TRUE(back) << "the router is asked as it answers now";
    EXPECT_TRUE(Contains(back->text, GetParam().said));
    EXPECT_EQ(back->lanAddress, "192.168.1.21");
    EXPECT_EQ(back->externalAddress, "198.51.100.7");
    EXPECT_TRUE(router->Mapped());
    EXPECT_EQ(router->Count("find"), 2u);
    ASSERT_EQ(record->Current().size(), 1u);
    EXPECT_EQ(record->Current()[0].address, "192.168.1.21");

    mapping.Stop();
    EXPECT_FALSE(router->Mapped()) << "removed through the router found anew";
    EXPECT_TRUE(record->Current().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortMappingRouterChanges,
    ::testing::Values(
        // Its UPnP server at a new HTTP port, the mapping gone, and this machine got another
        // address meanwhile.
        RouterChangeCase{"RestartedElsewhere",
                         [](FakeRouter& router) { router.Restart("192.168.1.21"); },
                         Problem::NoAnswer, u"消えていた"},
        RouterChangeCase{"ThisMachineMoved",
                         [](FakeRouter& router) { router.MoveThisMachine("192.168.1.21"); },
                         Problem::Refused, u"転送しています"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortMapping, WhileTheSearchFindsNoRouterTheRenewalIsRetriedWithItsOwnText) {
    auto router = std::make_shared<FakeRouter>();
    StatusLog log;
    PortMapping mapping(test::FinderFor(router), log.Listener(), Quick());
    mapping.Start();
    ASSERT_TRUE(log.WaitFor(State::Mapped));
    const std::size_t before = log.All().size();
    {
        auto lock = router->Lock();
        router->answers = false; // the search finds nothing for now
    }
    router->Restart("192.168.1.20");
    ASSERT_TRUE(router->WaitForCount("find", 3)) << "searched again after each failed search";
    const std::vector<PortMappingStatus> searching = log.All();
    ASSERT_GT(searching.size(), before);
    for (std::size_t i = before; i < searching.size(); ++i) {
        EXPECT_EQ(searching[i].state, State::Trouble);
        EXPECT_TRUE(Contains(searching[i].text, u"転送の更新に応じません"));
    }
    {
        auto lock = router->Lock();
        router->answers = true;
    }
    EXPECT_TRUE(log.WaitFor(State::Mapped, searching.size()));
    mapping.Stop();
}

struct FailureCase {
    const char* name;
    bool answers;
    Kind externalKind;
    std::string externalAddress;
    std::optional<MappingGrant> add;
    Problem problem;
    std::u16string phrase; // what the user must read
    bool asksForMapping;
};

class PortMappingFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PortMappingFailures, EndWithTheirOwnTextAndNoMappingLeft) {
    const FailureCase& c = GetParam();
    auto router = std::make_shared<FakeRouter>();
    router->answers = c.answers;
    router->external.kind = c.externalKind;
    router->external.reason = "501 Action Failed";
    router->external.address = c.externalAddress;
    if (c.add) {
        router->addReplies.push_back(*c.add);
    }
    StatusLog log;
    PortMapping mapping(test::FinderFor(router), log.Listener(), Quick());
    mapping.Start();
    const auto failed = log.WaitFor(State::Failed);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->problem, c.problem);
    EXPECT_TRUE(Contains(failed->text, c.phrase));
    EXPECT_EQ(router->Count("add 3600") > 0, c.asksForMapping);
    EXPECT_LE(Timed([&] { mapping.Stop(); }), 1s);
    EXPECT_FALSE(router->Mapped());
    EXPECT_EQ(log.All().back().state, State::Failed) << "nothing follows the final status";
}

const MappingGrant kRefused = Grant(Kind::Refused, "606 Action not authorized");
const MappingGrant kTaken = Grant(Kind::Conflict, "192.168.1.33");
const MappingGrant kTakenUnknown = Grant(Kind::Conflict);
const MappingGrant kSilent = Grant(Kind::NoAnswer, "no answer");

INSTANTIATE_TEST_SUITE_P(
    Cases, PortMappingFailures,
    ::testing::Values(FailureCase{"NoRouter",
                                  false,
                                  Kind::Done,
                                  "",
                                  {},
                                  Problem::NoRouter,
                                  u"ルーターが見つかりません",
                                  false},
                      FailureCase{"NoOutsideAddress",
                                  true,
                                  Kind::Refused,
                                  "",
                                  {},
                                  Problem::NoExternalAddress,
                                  u"501 Action Failed",
                                  false},
                      FailureCase{"GarbageOutsideAddress",
                                  true,
                                  Kind::Done,
                                  "<html>",
                                  {},
                                  Problem::NoExternalAddress,
                                  u"外側のアドレスを答えません",
                                  false},
                      FailureCase{"EmptyOutsideAddress",
                                  true,
                                  Kind::Done,
                                  "",
                                  {},
                                  Problem::NoExternalAddress,
                                  u"外側のアドレスを答えません",
                                  false},
                      FailureCase{"SecondNat",
                                  true,
                                  Kind::Done,
                                  "192.168.0.5",
                                  {},
                                  Problem::BehindAnotherNat,
                                  u"VPN",
                                  false},
                      FailureCase{"CarrierGradeNat",
                                  true,
                                  Kind::Done,
                                  "100.64.12.1",
                                  {},
                                  Problem::BehindAnotherNat,
                                  u"100.64.12.1",
                                  false},
                      FailureCase{"RouterNotConnected",
                                  true,
                                  Kind::Done,
                                  "0.0.0.0",
                                  {},
                                  Problem::UnusableExternalAddress,
                                  u"つながっているか",
                                  false},
                      FailureCase{"Refused", true, Kind::Done, "198.51.100.7", kRefused,
                                  Problem::Refused, u"断りました（606 Action not authorized）",
                                  true},
                      FailureCase{"PortTakenByAnotherPlayer", true, Kind::Done, "198.51.100.7",
                                  kTaken, Problem::PortTaken, u"（192.168.1.33）へ転送されています",
                                  true},
                      FailureCase{"PortTakenByAnUnknownMachine", true, Kind::Done, "198.51.100.7",
                                  kTakenUnknown, Problem::PortTaken, u"一人だけ", true},
                      FailureCase{"MappingUnanswered", true, Kind::Done, "198.51.100.7", kSilent,
                                  Problem::NoAnswer, u"応じませんでした（no answer）", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortMapping, StopEndsASearchThatNeverGetsAnAnswer) {
    auto router = std::make_shared<FakeRouter>();
    router->findHang = FakeRouter::Hang::UntilStop;
    StatusLog log;
    PortMapping mapping(test::FinderFor(router), log.Listener(), Quick());
    mapping.Start();
    ASSERT_TRUE(router->WaitForCount("find", 1));
    EXPECT_LE(Timed([&] { mapping.Stop(); }), 500ms);
    EXPECT_EQ(log.All().back().state, State::Stopped);
    EXPECT_EQ(router->Count("add 3600"), 0u);
}

TEST(PortMapping, StopIsBoundedWhenTheRouterCallCannotBeInterrupted) {
    auto router = std::make_shared<FakeRouter>();
    router->addHang = FakeRouter::Hang::UntilRelease;
    StatusLog log;
    PortMappingOptions options = Quick();
    options.stopBound = 200ms;
    {
        PortMapping mapping(test::FinderFor(router), log.Listener(), options);
        mapping.Start();
        ASSERT_TRUE(router->WaitForCount("add 3600", 1));
        const auto stopping = Timed([&] { mapping.Stop(); });
        EXPECT_GE(stopping, 150ms);
        EXPECT_LE(stopping, 1s);
    }
    const std::size_t told = log.All().size();
    router->Release(); // the call returns late: the mapping it made is still removed
    EXPECT_TRUE(router->WaitForCount("delete", 1));
    EXPECT_EQ(log.All().size(), told) << "no listener call after Stop returned";
    // The abandoned worker holds the router until it ends; give it that moment.
    for (int i = 0; i < 100 && router.use_count() > 1; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(router.use_count(), 1);
    EXPECT_FALSE(router->Mapped());
}

// Stops raised together share one bound: the close of the window waits it once, not once for
// each thing it stops (the mapping, the IPv6 pinhole, the removal of leftovers).
TEST(PortMapping, StopsRaisedTogetherShareOneBound) {
    std::vector<std::shared_ptr<FakeRouter>> routers;
    std::vector<std::unique_ptr<PortMapping>> mappings;
    StatusLog log;
    PortMappingOptions options = Quick();
    options.stopBound = 400ms;
    for (int i = 0; i < 3; ++i) {
        routers.push_back(std::make_shared<FakeRouter>());
        routers.back()->addHang = FakeRouter::Hang::UntilRelease;
        mappings.push_back(std::make_unique<PortMapping>(test::FinderFor(routers.back()),
                                                         log.Listener(), options));
        mappings.back()->Start();
        ASSERT_TRUE(routers.back()->WaitForCount("add 3600", 1));
    }
    const auto stopping = Timed([&] {
        for (auto& mapping : mappings) {
            mapping->RaiseStop();
        }
        for (auto& mapping : mappings) {
            mapping->Stop();
        }
    });
    EXPECT_GE(stopping, 350ms);
    EXPECT_LT(stopping, 800ms) << "three bounds one after the other take 1.2 s";
    for (auto& router : routers) {
        router->Release();
    }
    mappings.clear();
    for (auto& router : routers) {
        EXPECT_TRUE(router->WaitForCount("delete", 1));
    }
}

TEST(PortMapping, AMappingGrantedWhileStoppingIsRemoved) {
    auto router = std::make_shared<FakeRouter>();
    router->addHang = FakeRouter::Hang::UntilStop;
    StatusLog log;
    PortMapping mapping(test::FinderFor(router), log.Listener(), Quick());
    mapping.Start();
    ASSERT_TRUE(router->WaitForCount("add 3600", 1));
    mapping.Stop();
    EXPECT_EQ(router->Count("delete"), 1u);
    EXPECT_FALSE(router->Mapped());
    EXPECT_EQ(log.All().back().state, State::Stopped);
}

TEST(PortMapping, ARemovalTheRouterRefusesIsSaid) {
    auto router = std::make_shared<FakeRouter>();
    router->deleteReply = test::NoAnswer();
    StatusLog log;
    PortMapping mapping(test::FinderFor(router), log.Listener(), Quick());
    mapping.Start();
    ASSERT_TRUE(log.WaitFor(State::Mapped));
    mapping.Stop();
    const PortMappingStatus last = log.All().back();
    EXPECT_EQ(last.state, State::Stopped);
    EXPECT_EQ(last.problem, Problem::RemovalFailed);
    EXPECT_TRUE(Contains(last.text, u"外せませんでした"));
}

TEST(PortMapping, AListenerThatThrowsDoesNotEndTheMapping) {
    auto router = std::make_shared<FakeRouter>();
    StatusLog log;
    bool thrown = false;
    PortMapping mapping(
        test::FinderFor(router),
        [&, record = log.Listener()](const PortMappingStatus& status) {
            if (!thrown) {
                thrown = true;
                throw std::runtime_error("listener failed");
            }
            record(status);
        },
        Quick());
    mapping.Start();
    EXPECT_TRUE(log.WaitFor(State::Mapped));
}

TEST(PortMapping, TheDestructorStopsAndRemoves) {
    auto router = std::make_shared<FakeRouter>();
    StatusLog log;
    {
        PortMapping mapping(test::FinderFor(router), log.Listener(), Quick());
        mapping.Start();
        mapping.Start(); // a second start changes nothing
        ASSERT_TRUE(log.WaitFor(State::Mapped));
    }
    EXPECT_EQ(router->Count("find"), 1u);
    EXPECT_FALSE(router->Mapped());
    PortMapping neverStarted(test::FinderFor(router), log.Listener(), Quick());
    neverStarted.Stop();
    EXPECT_EQ(router->Count("find"), 1u);
}

} // namespace
} // namespace sonorite

namespace sonorite {
namespace {

TEST(PortMappingPortSets, ARouterThatWillNotForward6711GivesAnotherPortWhichIsKeptAndRemoved) {
    auto router = std::make_shared<FakeRouter>();
    router->addReplies.push_back(Grant(Kind::Refused, "606 Action not authorized"));
    router->anyPort = 16384;
    auto record = std::make_shared<RouterRecord>();
    PortMappingOptions options = Quick();
    options.record = record;
    StatusLog log;
    PortMapping mapping(test::FinderFor(router), log.Listener(), options);
    mapping.Start();
    const auto mapped = log.WaitFor(State::Mapped);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->externalPort, 16384);
    EXPECT_TRUE(Contains(mapped->text, u"606 Action not authorized"));
    EXPECT_TRUE(Contains(mapped->text, u"198.51.100.7:16384"));
    ASSERT_EQ(record->Current().size(), 1u);
    EXPECT_EQ(record->Current()[0].port, 16384);
    // Renewed at the port it got, not at 6711.
    ASSERT_TRUE(router->WaitForCount("add 16384 3600", 1));
    mapping.Stop();
    EXPECT_EQ(router->Count("delete 16384"), 1u);
    EXPECT_TRUE(record->Current().empty());
}

TEST(PortMappingPortSets, WithoutAnotherPortTheRefusalStands) {
    auto router = std::make_shared<FakeRouter>();
    router->addReplies.push_back(Grant(Kind::Refused, "606 Action not authorized"));
    StatusLog log;
    PortMapping mapping(test::FinderFor(router), log.Listener(), Quick());
    mapping.Start();
    const auto failed = log.WaitFor(State::Failed);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->problem, Problem::Refused);
    EXPECT_EQ(router->Count("addany 3600"), 1u);
}

TEST(PortMappingPortSets, AnUnusableOutsideAddressPointsToIpv6WhenThereIsOne) {
    for (const bool hasIpv6 : {true, false}) {
        auto router = std::make_shared<FakeRouter>();
        router->external.address = "100.64.1.2";
        PortMappingOptions options = Quick();
        options.hasGlobalIpv6 = [hasIpv6] { return hasIpv6; };
        StatusLog log;
        PortMapping mapping(test::FinderFor(router), log.Listener(), options);
        mapping.Start();
        const auto failed = log.WaitFor(State::Failed);
        ASSERT_TRUE(failed);
        EXPECT_EQ(Contains(failed->text, u"「ＩＰｖ６」を選んでください"), hasIpv6);
    }
}

} // namespace
} // namespace sonorite
