// The own address without a window: which answer wins when lookups and the router overlap, the
// self-send behind the router, what leaving a router method tells, an IPv6 address that changes
// under the IPv6 method, and what the close ends.

#include "app/OwnAddress.h"

#include "tests/app/WindowTestSupport.h"
#include "tests/router/FakeFirewall.h"
#include "tests/router/FakeRouter.h"
#include "tests/support/SharedApplication.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

using sonorite::OwnAddress;
using sonorite::PortMappingStatus;
using sonorite::test::FakeFirewall;
using sonorite::test::FakeRouter;
using testing_support::WaitUntil;

namespace {

// A lookup that answers only when the test lets it.
class HeldLookup {
public:
    std::function<QString()> Source() {
        return [self = state_] {
            std::unique_lock<std::mutex> lock(self->mutex);
            self->started = true;
            self->changed.wait(lock, [&] { return self->released; });
            return self->answer;
        };
    }
    void Release(const QString& answer) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->answer = answer;
        state_->released = true;
        state_->changed.notify_all();
    }
    bool Started() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->started;
    }
    ~HeldLookup() { Release(QString()); }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        bool released = false;
        QString answer;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// An address the test changes while the program reads it.
class ChangingAddress {
public:
    explicit ChangingAddress(QString address) : address_(std::move(address)) {}
    void Set(const QString& address) {
        std::lock_guard<std::mutex> lock(mutex_);
        address_ = address;
    }
    QString Get() {
        std::lock_guard<std::mutex> lock(mutex_);
        return address_;
    }

private:
    std::mutex mutex_;
    QString address_;
};

OwnAddress::Sources RouterSources(std::shared_ptr<FakeRouter> router) {
    OwnAddress::Sources sources;
    sources.RouterGateway = [router] { return sonorite::test::FinderFor(router); };
    return sources;
}

// The router with its IPv6 firewall, and what the own address tells the window about them.
struct RouterAtHome {
    std::shared_ptr<FakeRouter> router = std::make_shared<FakeRouter>();
    std::shared_ptr<FakeFirewall> firewall = std::make_shared<FakeFirewall>();
    std::vector<bool> open; // openToInternetChanged, in order
    // For each `false`: whether the router still held the mapping or a pinhole then, and how
    // many removals had been told.
    std::vector<bool> heldWhenClosed;
    std::vector<std::size_t> toldWhenClosed;
    std::vector<PortMappingStatus> removals; // removalReported for the router
    std::vector<PortMappingStatus> closings; // the same for the IPv6 firewall
    bool reached = false;                    // the current method reported its opening
    std::u16string lastReport;               // the current method's last report
    std::shared_ptr<ChangingAddress> ipv6 =
        std::make_shared<ChangingAddress>(QStringLiteral("2001:db8::5"));
    std::vector<std::pair<QString, QString>> moves; // ipv6AddressMoved
    std::unique_ptr<OwnAddress> own;

    RouterAtHome() {
        OwnAddress::Sources sources = RouterSources(router);
        sources.LanAddress = [] { return QStringLiteral("192.168.1.20"); };
        sources.Ipv6Address = [ipv6 = ipv6] { return ipv6->Get(); };
        sources.Ipv6Firewall = [firewall = firewall] {
            return sonorite::test::FirewallFinderFor(firewall);
        };
        own = std::make_unique<OwnAddress>(sources);
        QObject::connect(
            own.get(), &OwnAddress::ipv6AddressMoved,
            [this](const QString& from, const QString& to) { moves.emplace_back(from, to); });
        QObject::connect(own.get(), &OwnAddress::openToInternetChanged, [this](bool now) {
            open.push_back(now);
            if (!now) {
                heldWhenClosed.push_back(router->Mapped() || !firewall->Pinholes().empty());
                toldWhenClosed.push_back(removals.size() + closings.size());
            }
        });
        QObject::connect(own.get(), &OwnAddress::reachReported,
                         [this](bool, const PortMappingStatus& status) {
                             reached = status.state == sonorite::PortMappingState::Mapped;
                             lastReport = status.text;
                         });
        QObject::connect(own.get(), &OwnAddress::removalReported,
                         [this](bool ipv6, const PortMappingStatus& status) {
                             (ipv6 ? closings : removals).push_back(status);
                         });
    }

    bool Mapped() { return router->Mapped(); }
    bool PinholeOpen() { return !firewall->Pinholes().empty(); }
    bool PinholeFor(const std::string& address) {
        const auto pinholes = firewall->Pinholes();
        return std::any_of(pinholes.begin(), pinholes.end(),
                           [&](const auto& pinhole) { return pinhole.second == address; });
    }
    // The one pinhole open, for `address`.
    bool PinholeOnlyFor(const std::string& address) {
        const auto pinholes = firewall->Pinholes();
        return pinholes.size() == 1 && pinholes.begin()->second == address;
    }

    // Chooses the method and waits until it has its opening; what was told until then is
    // forgotten.
    ::testing::AssertionResult Open(bool ipv6) {
        reached = false;
        if (ipv6) {
            own->UseIpv6();
        } else {
            own->UseRouter();
        }
        if (!WaitUntil([&] { return reached && (ipv6 ? PinholeOpen() : Mapped()); })) {
            return ::testing::AssertionFailure() << "nothing opened";
        }
        open.clear();
        heldWhenClosed.clear();
        toldWhenClosed.clear();
        return ::testing::AssertionSuccess();
    }
};

bool Contains(const std::u16string& text, const std::u16string& part) {
    return text.find(part) != std::u16string::npos;
}

// Time for what follows a removal's report to be taken.
void Settle() {
    WaitUntil([] { return false; }, 300);
}

} // namespace

TEST(OwnAddressObject, ALanAnswerThatComesAfterTheRouterMappedChangesNothing) {
    support::SharedApplication();
    HeldLookup lan;
    auto router = std::make_shared<FakeRouter>();
    OwnAddress::Sources sources = RouterSources(router);
    sources.LanAddress = lan.Source();
    OwnAddress own(sources);
    int settled = 0;
    QObject::connect(&own, &OwnAddress::settled, [&] { ++settled; });

    own.DetectAtStart();
    ASSERT_EQ(own.CurrentMethod(), OwnAddress::Method::Lan);
    ASSERT_TRUE(own.Pending());
    ASSERT_TRUE(WaitUntil([&] { return lan.Started(); }));
    own.UseRouter();
    ASSERT_TRUE(WaitUntil([&] { return own.Address() == QStringLiteral("198.51.100.7"); }));
    EXPECT_FALSE(own.Pending());
    // Behind the router the own lines go to this machine's LAN address.
    EXPECT_EQ(own.SelfSendAddress(), QStringLiteral("192.168.1.20"));

    lan.Release(QStringLiteral("10.0.0.5"));
    QCoreApplication::processEvents();
    WaitUntil([] { return false; }, 200);
    EXPECT_EQ(own.Address(), QStringLiteral("198.51.100.7"));
    EXPECT_EQ(settled, 1);
}

TEST(OwnAddressObject, ARouterThatCannotMapLeavesTheLanAddress) {
    support::SharedApplication();
    auto router = std::make_shared<FakeRouter>();
    router->answers = false;
    OwnAddress::Sources sources = RouterSources(router);
    sources.LanAddress = [] { return QStringLiteral("192.168.1.20"); };
    OwnAddress own(sources);
    bool failed = false;
    QObject::connect(&own, &OwnAddress::reachReported,
                     [&](bool ipv6, const sonorite::PortMappingStatus& status) {
                         EXPECT_FALSE(ipv6);
                         failed = failed || status.state == sonorite::PortMappingState::Failed;
                     });

    own.UseRouter();
    EXPECT_TRUE(own.Address().isEmpty());
    // No router: the copy is still reachable on the LAN, so the address is looked up there.
    ASSERT_TRUE(WaitUntil([&] { return own.Address() == QStringLiteral("192.168.1.20"); }));
    EXPECT_TRUE(failed);
    EXPECT_EQ(own.SelfSendAddress(), QStringLiteral("192.168.1.20"));
}

// Choosing the router method again, or after the IPv6 method, does not keep showing the old
// method's outside address: the LAN address stands in, and stays when the router fails.
TEST(OwnAddressObject, ChoosingTheRouterAgainStartsFromTheLanAddress) {
    support::SharedApplication();
    for (const bool fromIpv6 : {false, true}) {
        SCOPED_TRACE(fromIpv6 ? "after IPv6" : "router again");
        auto router = std::make_shared<FakeRouter>();
        OwnAddress::Sources sources = RouterSources(router);
        sources.LanAddress = [] { return QStringLiteral("192.168.1.20"); };
        sources.Ipv6Address = [] { return QStringLiteral("2001:db8::5"); };
        OwnAddress own(sources);
        const QString outside =
            fromIpv6 ? QStringLiteral("2001:db8::5") : QStringLiteral("198.51.100.7");
        if (fromIpv6) {
            own.UseIpv6();
        } else {
            own.UseRouter();
        }
        ASSERT_TRUE(WaitUntil([&] { return own.Address() == outside; }));

        {
            auto lock = router->Lock();
            router->answers = false;
        }
        const std::size_t finds = router->Count("find");
        own.UseRouter();
        EXPECT_NE(own.SelfSendAddress(), outside);
        ASSERT_TRUE(WaitUntil([&] { return own.Address() == QStringLiteral("192.168.1.20"); }));
        ASSERT_TRUE(router->WaitForCount("find", finds + 1));
        WaitUntil([] { return false; }, 200); // the router's failure is taken
        EXPECT_EQ(own.Address(), QStringLiteral("192.168.1.20"));
        EXPECT_EQ(own.SelfSendAddress(), QStringLiteral("192.168.1.20"));
    }
}

TEST(OwnAddressObject, LeavingTheRouterMethodRemovesTheMappingWithoutWaitingForIt) {
    support::SharedApplication();
    auto router = std::make_shared<FakeRouter>();
    OwnAddress own(RouterSources(router));
    std::vector<bool> open;
    int cleared = 0;
    QObject::connect(&own, &OwnAddress::openToInternetChanged,
                     [&](bool now) { open.push_back(now); });
    QObject::connect(&own, &OwnAddress::reachCleared, [&] { ++cleared; });

    own.UseRouter();
    ASSERT_TRUE(WaitUntil([&] { return router->Mapped(); }));
    own.UseDialup();
    EXPECT_EQ(own.CurrentMethod(), OwnAddress::Method::Dialup);
    EXPECT_TRUE(own.Address().isEmpty()); // no dial-up connection here
    ASSERT_TRUE(WaitUntil([&] { return !router->Mapped(); }));
    ASSERT_TRUE(WaitUntil([&] { return open.size() == 3; })); // once the removal has ended
    EXPECT_EQ(open, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(cleared, 2);
}

// Leaving the router or IPv6 method tells how the removal ended; the port counts as open to
// the internet until the router has removed the opening, and for good when it would not.
TEST(OwnAddressObject, LeavingAMethodTellsTheRemovalAndClosesOnlyWhatTheRouterRemoved) {
    support::SharedApplication();
    const struct {
        bool ipv6;
        bool refused;
        std::u16string said;
    } cases[] = {
        {false, false, u"ルーターのポート6711の転送を外しました。"},
        {false, true, u"転送を外せませんでした（-3 Miniupnpc HTTP error）"},
        {true, false, u"ルーターのIPv6でのポート6711の受け入れを閉じました。"},
        {true, true, u"受け入れを閉じられませんでした（-3 Miniupnpc HTTP error）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ipv6 ? "IPv6" : "router") + (c.refused ? ", refused" : ""));
        RouterAtHome home;
        if (c.refused) {
            home.router->deleteReply = sonorite::test::NoAnswer();
            home.firewall->deleteReply = sonorite::test::NoAnswer();
        }
        ASSERT_TRUE(home.Open(c.ipv6));
        home.own->UseLan();
        std::vector<PortMappingStatus>& told = c.ipv6 ? home.closings : home.removals;
        ASSERT_TRUE(WaitUntil([&] { return !told.empty(); }));
        Settle();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].state, sonorite::PortMappingState::Stopped);
        EXPECT_EQ(told[0].problem, c.refused ? sonorite::PortMappingProblem::RemovalFailed
                                             : sonorite::PortMappingProblem::None);
        EXPECT_TRUE(Contains(told[0].text, c.said));
        EXPECT_TRUE((c.ipv6 ? home.removals : home.closings).empty());
        EXPECT_EQ(c.ipv6 ? home.PinholeOpen() : home.Mapped(), c.refused);
        EXPECT_EQ(home.open, c.refused ? std::vector<bool>{} : std::vector<bool>{false});
        EXPECT_EQ(home.heldWhenClosed, c.refused ? std::vector<bool>{} : std::vector<bool>{false});
        // The removal is told first.
        EXPECT_EQ(home.toldWhenClosed,
                  c.refused ? std::vector<std::size_t>{} : std::vector<std::size_t>{1});
    }
}

// A method that failed opened nothing and ends without a report of its own; leaving it says the
// method stopped, so that its failure does not stand as the last word about the next method.
TEST(OwnAddressObject, LeavingAMethodThatFailedSaysItStopped) {
    support::SharedApplication();
    for (const bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6" : "router");
        RouterAtHome home;
        home.router->answers = false;
        home.firewall->answers = false;
        bool failed = false;
        QObject::connect(home.own.get(), &OwnAddress::reachReported,
                         [&](bool, const PortMappingStatus& status) {
                             failed = failed || status.state == sonorite::PortMappingState::Failed;
                         });
        if (ipv6) {
            home.own->UseIpv6();
        } else {
            home.own->UseRouter();
        }
        ASSERT_TRUE(WaitUntil([&] { return failed; }));
        home.own->UseLan();
        std::vector<PortMappingStatus>& told = ipv6 ? home.closings : home.removals;
        ASSERT_TRUE(WaitUntil([&] { return !told.empty(); }));
        Settle();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].state, sonorite::PortMappingState::Stopped);
        EXPECT_EQ(told[0].text,
                  ipv6 ? u"ＩＰｖ６方式を止めました。" : u"ルーター方式を止めました。");
        EXPECT_TRUE((ipv6 ? home.removals : home.closings).empty());
    }
}

// After a removal the router refused the port stays open while the session runs on another
// method; a later mapping that the router does remove closes it.
TEST(OwnAddressObject, ARefusedRemovalKeepsThePortOpenUntilARemovalSucceeds) {
    support::SharedApplication();
    RouterAtHome home;
    home.router->deleteReply = sonorite::test::NoAnswer();
    ASSERT_TRUE(home.Open(false));
    home.own->UseLan();
    ASSERT_TRUE(WaitUntil([&] { return !home.removals.empty(); }));
    Settle();
    home.own->UseDialup();
    Settle();
    EXPECT_EQ(home.open, std::vector<bool>{});

    {
        auto lock = home.router->Lock();
        home.router->deleteReply = sonorite::GatewayReply();
    }
    ASSERT_TRUE(home.Open(false));
    home.own->UseLan();
    ASSERT_TRUE(WaitUntil([&] { return !home.open.empty(); }));
    EXPECT_EQ(home.open, std::vector<bool>{false});
    EXPECT_EQ(home.heldWhenClosed, std::vector<bool>{false});
    ASSERT_EQ(home.removals.size(), 2u);
    EXPECT_EQ(home.removals[1].problem, sonorite::PortMappingProblem::None);
}

// The router's removal ends while the IPv6 method runs: the port stays open until that method
// is left and its pinhole closed, and each removal is told.
TEST(OwnAddressObject, ARemovalThatEndsUnderTheIpv6MethodLeavesThePortOpen) {
    support::SharedApplication();
    RouterAtHome home;
    ASSERT_TRUE(home.Open(false));
    home.own->UseIpv6();
    ASSERT_TRUE(WaitUntil([&] { return !home.removals.empty() && home.PinholeOpen(); }));
    Settle();
    EXPECT_EQ(home.open, std::vector<bool>{true});

    home.own->UseLan();
    ASSERT_TRUE(WaitUntil([&] { return !home.closings.empty(); }));
    Settle();
    EXPECT_EQ(home.open, (std::vector<bool>{true, false}));
    EXPECT_EQ(home.heldWhenClosed, std::vector<bool>{false});
}

// Router, IPv6 and LAN in quick succession: the port counts as closed once, when the router no
// longer holds the mapping.
TEST(OwnAddressObject, AQuickSwitchThroughTheIpv6MethodEndsClosedAfterTheRemoval) {
    support::SharedApplication();
    RouterAtHome home;
    ASSERT_TRUE(home.Open(false));
    home.own->UseIpv6();
    home.own->UseLan();
    ASSERT_TRUE(WaitUntil([&] { return !home.open.empty() && !home.open.back(); }));
    Settle();
    EXPECT_EQ(home.open, (std::vector<bool>{true, false}));
    EXPECT_EQ(home.heldWhenClosed, std::vector<bool>{false});
    EXPECT_EQ(home.toldWhenClosed, std::vector<std::size_t>{1});
    EXPECT_FALSE(home.Mapped());
    ASSERT_EQ(home.removals.size(), 1u);
    EXPECT_EQ(home.removals[0].state, sonorite::PortMappingState::Stopped);
}

TEST(OwnAddressObject, SwitchingBackAndForthRemovesEveryMapping) {
    support::SharedApplication();
    auto router = std::make_shared<FakeRouter>();
    OwnAddress::Sources sources = RouterSources(router);
    sources.LanAddress = [] { return QStringLiteral("192.168.1.20"); };
    OwnAddress own(sources);
    for (int round = 1; round <= 4; ++round) {
        own.UseRouter();
        ASSERT_TRUE(WaitUntil([&] { return router->Mapped(); })) << round;
        own.UseLan();
        // Each removal runs on a thread of its own; the ones that ended are joined by the next.
        ASSERT_TRUE(WaitUntil([&] { return !router->Mapped(); })) << round;
        EXPECT_TRUE(router->WaitForCount("delete", static_cast<std::size_t>(round))) << round;
    }
    EXPECT_EQ(own.CurrentMethod(), OwnAddress::Method::Lan);
}

TEST(OwnAddressObject, TheCloseFreesRemoteAccessOnceAndLooksNothingUpAfterIt) {
    support::SharedApplication();
    std::atomic<int> loads = 0;
    std::atomic<int> frees = 0;
    std::atomic<int> lookups = 0;
    auto router = std::make_shared<FakeRouter>();
    OwnAddress::Sources sources = RouterSources(router);
    sources.LoadRemoteAccess = [&] {
        ++loads;
        return true;
    };
    sources.FreeRemoteAccess = [&] { ++frees; };
    sources.DialupAddress = [] { return QStringLiteral("203.0.113.9"); };
    sources.LanAddress = [&] {
        ++lookups;
        return QStringLiteral("192.168.1.20");
    };
    {
        OwnAddress own(sources);
        own.DetectAtStart();
        EXPECT_EQ(own.CurrentMethod(), OwnAddress::Method::Dialup);
        EXPECT_EQ(own.Address(), QStringLiteral("203.0.113.9"));
        own.UseRouter();
        ASSERT_TRUE(WaitUntil([&] { return router->Mapped(); }));

        own.Close();
        EXPECT_FALSE(router->Mapped()); // removed before the close returns
        EXPECT_EQ(frees, 1);
        own.UseLan();
        WaitUntil([] { return false; }, 200);
        EXPECT_EQ(lookups, 0);
        EXPECT_FALSE(own.Pending());
    }
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(frees, 1);
}

// A removal the router never answers ends at the stop's bound: that is told, as a refusal is,
// and the port counts as open from then on.
TEST(OwnAddressObject, ARemovalLeftUnansweredIsTold) {
    support::SharedApplication();
    RouterAtHome home;
    ASSERT_TRUE(home.Open(false));
    {
        auto lock = home.router->Lock();
        home.router->deleteHang = FakeRouter::Hang::UntilRelease;
    }
    home.own->UseLan();
    const bool told = WaitUntil([&] { return !home.removals.empty(); }, 10000);
    home.router->Release();
    ASSERT_TRUE(told);
    EXPECT_EQ(home.removals.back().problem, sonorite::PortMappingProblem::RemovalFailed);
    EXPECT_TRUE(Contains(home.removals.back().text, u"転送を外す依頼に答えませんでした"));
    Settle();
    EXPECT_EQ(home.removals.size(), 1u);
    EXPECT_EQ(std::count(home.open.begin(), home.open.end(), false), 0);
}

// A home line's IPv6 prefix changes while the program runs: the own address follows it, the
// pinhole moves to the new address without a removal report of its own, and the reports say
// why. The old pinhole cannot be removed (the router cannot be asked from an address that is
// gone); that leaves nothing open to this machine, nor in the record for the next start. An
// address that disappears without a new one keeps the last; another method stops the reading.
TEST(OwnAddressObject, TheIpv6MethodFollowsANewPrefix) {
    support::SharedApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    RouterAtHome home;
    home.own->RemoveLeftovers(folder.path() + QLatin1Char('/'));
    home.own->SetIpv6RecheckInterval(std::chrono::milliseconds(20));
    ASSERT_TRUE(home.Open(true));
    ASSERT_TRUE(home.PinholeOnlyFor("2001:db8::5"));
    {
        auto lock = home.firewall->Lock();
        home.firewall->deleteReply = sonorite::test::NoAnswer();
    }

    home.reached = false;
    home.ipv6->Set(QStringLiteral("2001:db8:1::5"));
    ASSERT_TRUE(WaitUntil([&] { return home.reached && home.PinholeFor("2001:db8:1::5"); }));
    EXPECT_EQ(home.own->Address(), QStringLiteral("2001:db8:1::5"));
    ASSERT_EQ(home.moves.size(), 1u);
    EXPECT_EQ(home.moves[0].first, QStringLiteral("2001:db8::5"));
    EXPECT_EQ(home.moves[0].second, QStringLiteral("2001:db8:1::5"));
    EXPECT_TRUE(Contains(home.lastReport, u"IPv6アドレスが変わりました（相手には、新しいアドレスで"
                                          u"登録し直してもらってください）。ルーター（UPnP）"));
    Settle();
    EXPECT_TRUE(home.closings.empty());
    EXPECT_EQ(std::count(home.open.begin(), home.open.end(), false), 0);
    QFile record(folder.filePath(QStringLiteral("router-open.txt")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray recorded = record.readAll();
    EXPECT_FALSE(recorded.contains(" 2001:db8::5\n")) << recorded.toStdString();
    EXPECT_TRUE(recorded.contains(" 2001:db8:1::5\n")) << recorded.toStdString();
    {
        auto lock = home.firewall->Lock();
        home.firewall->deleteReply = sonorite::GatewayReply{};
    }

    home.ipv6->Set(QString());
    Settle();
    EXPECT_EQ(home.own->Address(), QStringLiteral("2001:db8:1::5"));
    EXPECT_EQ(home.moves.size(), 1u);

    home.own->UseLan();
    ASSERT_TRUE(WaitUntil([&] { return !home.open.empty() && !home.open.back(); }));
    EXPECT_FALSE(home.PinholeFor("2001:db8:1::5"));
    home.ipv6->Set(QStringLiteral("2001:db8:2::5"));
    Settle();
    EXPECT_EQ(home.own->Address(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(home.moves.size(), 1u);
}

// The machine had no global IPv6 address yet when the method was chosen (just started, the
// router not yet heard): the address is taken and let in once it comes.
TEST(OwnAddressObject, TheIpv6MethodTakesAnAddressThatComesLater) {
    support::SharedApplication();
    RouterAtHome home;
    home.ipv6->Set(QString());
    home.own->SetIpv6RecheckInterval(std::chrono::milliseconds(20));
    home.own->UseIpv6();
    ASSERT_TRUE(WaitUntil([&] { return !home.own->Pending(); }));
    EXPECT_TRUE(home.own->Address().isEmpty());
    EXPECT_FALSE(home.PinholeOpen());

    home.ipv6->Set(QStringLiteral("2001:db8::9"));
    ASSERT_TRUE(WaitUntil([&] { return home.reached && home.PinholeOnlyFor("2001:db8::9"); }));
    EXPECT_EQ(home.own->Address(), QStringLiteral("2001:db8::9"));
    ASSERT_EQ(home.moves.size(), 1u);
    EXPECT_TRUE(home.moves[0].first.isEmpty());
    EXPECT_TRUE(Contains(home.lastReport, u"IPv6アドレスが見つかりました。"));
}
