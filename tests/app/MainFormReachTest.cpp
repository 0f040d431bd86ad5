// The IPv6 method and the reach indicator, against a router in memory: the own IPv6 address, the
// pinhole for it, an indicator that a send does not erase, a new address taken while the method
// runs, the choice kept in set.ini, another outside port shown with the address, and what a
// crash left on the router removed at the next start.

#include "gui/ReachIndicator.h"
#include "router/RouterRecord.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/router/FakeFirewall.h"
#include "tests/router/FakeRouter.h"

#include <QAction>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace testing_support;
using sonorite::test::FakeFirewall;
using sonorite::test::FakeRouter;

namespace {

// An IPv4-mapped address reaches the window's IPv4 test server through an IPv6 socket.
const QString kOwnIpv6 = QStringLiteral("::ffff:127.0.0.1");

// Replaces the lookup of the own address and the search for the firewall. Both closures hold
// copies, so the fake firewall and the address live as long as the callbacks do.
void WithIpv6(sonorite::MainFormOptions& options, std::shared_ptr<FakeFirewall> firewall,
              QString address = kOwnIpv6) {
    options.Address.Ipv6Address = [address] { return address; };
    options.Address.Ipv6Firewall = [firewall] {
        return sonorite::test::FirewallFinderFor(firewall);
    };
}

QString OwnAddress(WindowFixture& window) {
    return window.Form().findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
}

// findChild gives null when there is no such child, which is why the first test asserts on the
// result before using it.
sonorite::ReachIndicator* Indicator(WindowFixture& window) {
    return window.Form().findChild<sonorite::ReachIndicator*>(QStringLiteral("ReachIndicator"));
}

// The name is the action's object name, the same key findChild uses for the address field and the
// indicator.
QAction* Action(WindowFixture& window, const char* name) {
    return window.Form().findChild<QAction*>(QString::fromLatin1(name));
}

TEST(Ipv6Method, TheOwnIpv6AddressIsLetInAndTheIndicatorOutlivesASend) {
    auto firewall = std::make_shared<FakeFirewall>();
    WindowFixture window([&](sonorite::MainFormOptions& options) { WithIpv6(options, firewall); });
    sonorite::ReachIndicator* indicator = Indicator(window);
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isHidden()); // the LAN method opens nothing
    Action(window, "Ipv61")->trigger();
    // The methods exclude one another: choosing IPv6 has to clear the check marks of the other
    // three.
    for (const char* other : {"N7", "N8", "Router1"}) {
        EXPECT_FALSE(Action(window, other)->isChecked()) << other;
    }
    EXPECT_TRUE(Action(window, "Ipv61")->isChecked());
    ASSERT_TRUE(WaitUntil([&] { return OwnAddress(window) == kOwnIpv6; }));
    // The address can be shown before the firewall has answered, so the good look is waited for
    // separately.
    ASSERT_TRUE(WaitUntil(
        [&] { return indicator->CurrentLook() == sonorite::ReachIndicator::Look::Good; }));
    // One request for the whole start: the pinhole is asked for with the very address that the
    // window shows.
    EXPECT_EQ(firewall->Count("add ::ffff:127.0.0.1 3600"), 1u);
    EXPECT_TRUE(indicator->text().contains(QStringLiteral("ＩＰｖ６")));
    EXPECT_TRUE(indicator->toolTip().contains(QStringLiteral("ポート6711を通しています")));

    // The own line comes back, and the send leaves the indicator as it was.
    window.TypeAndEnter(QStringLiteral("taro"), QStringLiteral("over IPv6"));
    ASSERT_TRUE(window.WaitForSendToFinish());
    // The count rises when the line has come back through the server; the end of the send alone
    // would not show that it arrived.
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("[taro] over IPv6")));
    EXPECT_EQ(indicator->CurrentLook(), sonorite::ReachIndicator::Look::Good);
    EXPECT_FALSE(indicator->isHidden());

    // A change of method closes the pinhole and hides the indicator.
    Action(window, "N8")->trigger();
    // The number after "delete" is the pinhole's id, here that of the first one opened.
    ASSERT_TRUE(firewall->WaitForCount("delete 1", 1));
    EXPECT_TRUE(indicator->isHidden());
    EXPECT_TRUE(firewall->Pinholes().empty());
}

// The line's prefix changes while the IPv6 method runs: the window shows the new address, says
// that it changed, and the own lines, lost at the old address, come back through the new one.
TEST(Ipv6Method, ANewAddressIsShownToldAndTakesTheOwnLines) {
    auto firewall = std::make_shared<FakeFirewall>();
    // Held by the lookups' threads too, which may outlive the window.
    struct Now {
        std::mutex mutex;
        QString address = QStringLiteral("2001:db8::5"); // not this machine's any more
    };
    auto now = std::make_shared<Now>();
    WindowFixture window([&](sonorite::MainFormOptions& options) {
        WithIpv6(options, firewall);
        // Set after WithIpv6, which has already stored a lookup with a fixed address; in the other
        // order this one would be overwritten.
        options.Address.Ipv6Address = [now] {
            // Lookups run on threads of their own while the test changes the address, so reader
            // and writer share this lock.
            std::lock_guard<std::mutex> lock(now->mutex);
            return now->address;
        };
        // A short interval lets the test see the change after a few milliseconds instead of
        // waiting for the normal recheck.
        options.Ipv6Recheck = std::chrono::milliseconds(20);
    });
    Action(window, "Ipv61")->trigger();
    // The first address must be on show before it is replaced. Otherwise the window might see only
    // the second one and have no change to tell.
    ASSERT_TRUE(WaitUntil([&] { return OwnAddress(window) == QStringLiteral("2001:db8::5"); }));
    {
        std::lock_guard<std::mutex> lock(now->mutex);
        now->address = kOwnIpv6;
    }
    ASSERT_TRUE(WaitUntil([&] { return OwnAddress(window) == kOwnIpv6; }));
    EXPECT_TRUE(WaitUntil([&] {
        return window.Form().StatusText().contains(QStringLiteral("IPv6アドレスが変わりました"));
    })) << window.Form().StatusText().toStdString();
    // Both conditions together mean that the pinhole for 2001:db8::5 is closed and the one for the
    // new address open. During the move there may be none or two, hence the wait. One copy of the
    // map serves both checks, so they speak of the same moment.
    ASSERT_TRUE(WaitUntil([&] {
        const auto pinholes = firewall->Pinholes();
        return pinholes.size() == 1 && pinholes.begin()->second == "::ffff:127.0.0.1";
    }));

    // Nothing at 2001:db8::5 would answer on this machine, so the line can come back only if the
    // send uses the new address.
    window.TypeAndEnter(QStringLiteral("taro"), QStringLiteral("after the move"));
    ASSERT_TRUE(window.WaitForSendToFinish());
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("[taro] after the move")));
}

TEST(Ipv6Method, ARefusalShowsInTheIndicatorAtOnceWithoutABox) {
    auto firewall = std::make_shared<FakeFirewall>();
    // The firewall is found but lets nothing in, which is a refusal and not a missing device.
    firewall->inboundPinholeAllowed = false;
    WindowFixture window([&](sonorite::MainFormOptions& options) { WithIpv6(options, firewall); });
    Action(window, "Ipv61")->trigger();
    sonorite::ReachIndicator* indicator = Indicator(window);
    ASSERT_TRUE(WaitUntil(
        [&] { return indicator->CurrentLook() == sonorite::ReachIndicator::Look::Failed; }));
    // The report has to name the address and the port, so the user can enter the same rule by
    // hand.
    EXPECT_TRUE(indicator->Report().contains(
        QStringLiteral("（::ffff:127.0.0.1）へのTCPポート6711の受け入れ")));
    // The failure shows in the indicator alone; a message box would interrupt whoever is typing.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(Ipv6Method, IsKeptInTheSettingsUnderAKeyOfItsOwn) {
    auto firewall = std::make_shared<FakeFirewall>();
    // Declared outside the inner block, so the folder outlives the first window and the second one
    // starts from the same set.ini.
    QTemporaryDir dir;
    {
        WindowFixture window([&](sonorite::MainFormOptions& options) {
            options.AppDir = dir.path();
            WithIpv6(options, firewall);
        });
        Action(window, "Ipv61")->trigger();
        // The pinhole has to be open before the close, or there would be nothing for the close to
        // remove.
        ASSERT_TRUE(WaitUntil([&] { return firewall->Count("add ::ffff:127.0.0.1 3600") == 1; }));
        // Closing asks the logout question, so the answer is arranged before close() is called.
        AnswerNextMessageBox(QStringLiteral("いいえ(&N)"));
        window.Form().close();
        ASSERT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
        EXPECT_EQ(firewall->Count("delete 1"), 1u); // closed before the close returned
    }
    QFile ini(dir.path() + QStringLiteral("/set.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray settings = ini.readAll();
    // Router stays 0 while IPv6 is 1: the IPv6 choice is not stored as another value of the Router
    // key.
    EXPECT_TRUE(settings.contains("Router=0\r\n"));
    EXPECT_TRUE(settings.contains("IPv6=1\r\n"));
    WindowFixture again([&](sonorite::MainFormOptions& options) {
        options.AppDir = dir.path();
        WithIpv6(options, firewall);
    });
    // No action is triggered on the second window, so the check mark can come only from the
    // settings.
    EXPECT_TRUE(Action(again, "Ipv61")->isChecked());
    ASSERT_TRUE(WaitUntil([&] { return OwnAddress(again) == kOwnIpv6; }));
}

TEST(RouterPortSets, AnotherOutsidePortIsPartOfTheOwnAddressAndOwnLinesStillArrive) {
    auto router = std::make_shared<FakeRouter>();
    // The router knows this machine by its loopback address, and own lines sent there reach the
    // test's server without any real router.
    router->lanAddress = "127.0.0.1";
    sonorite::MappingGrant refused;
    refused.kind = sonorite::GatewayReply::Kind::Refused;
    refused.reason = "606 Action not authorized";
    router->addReplies.push_back(refused);
    router->anyPort = 16390;
    WindowFixture window([router](sonorite::MainFormOptions& options) {
        options.Address.RouterGateway = [router] { return sonorite::test::FinderFor(router); };
    });
    Action(window, "Router1")->trigger();
    ASSERT_TRUE(
        WaitUntil([&] { return OwnAddress(window) == QStringLiteral("198.51.100.7:16390"); }));
    EXPECT_TRUE(Indicator(window)->text().contains(QStringLiteral("16390")));
    window.TypeAndEnter(QStringLiteral("taro"), QStringLiteral("through port 16390"));
    ASSERT_TRUE(window.WaitForSendToFinish());
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("[taro] through port 16390")));
    // The method works in the end, yet the reason for the first refusal stays readable in the tool
    // tip.
    EXPECT_TRUE(Indicator(window)->toolTip().contains(QStringLiteral("606")));
}

TEST(RouterLeftovers, WhatACrashLeftOnTheRouterGoesAtTheNextStart) {
    auto router = std::make_shared<FakeRouter>();
    router->lanAddress = "127.0.0.1";
    auto firewall = std::make_shared<FakeFirewall>();
    QTemporaryDir dir;
    {
        // The run that crashed: it had a permanent mapping and a pinhole.
        sonorite::RouterRecord record(
            std::filesystem::path((dir.path() + QStringLiteral("/router-open.txt")).toStdString()));
        // The kind is left at its default for the mapping, while the pinhole below sets its own.
        // Both entries go into the file that the window finds in its folder at the start.
        sonorite::RouterOpening mapping;
        mapping.method = "UPnP";
        mapping.port = 6711;
        mapping.address = "127.0.0.1";
        record.Add(mapping);
        sonorite::RouterOpening pinhole;
        pinhole.kind = sonorite::RouterOpening::Kind::Pinhole;
        pinhole.pinholeId = "9";
        pinhole.address = "2001:db8:1::10";
        record.Add(pinhole);
    }
    // The fakes are put into the state the record describes. The pinhole's id and address match
    // the recorded ones, so the removal can find it.
    router->mapped = true;
    firewall->Open("9", "2001:db8:1::10");
    // No method is chosen in this test: the removal has to follow from the start alone.
    WindowFixture window([&](sonorite::MainFormOptions& options) {
        options.AppDir = dir.path();
        options.Address.RouterGateway = [router] { return sonorite::test::FinderFor(router); };
        WithIpv6(options, firewall);
    });
    ASSERT_TRUE(router->WaitForCount("delete", 1));
    ASSERT_TRUE(firewall->WaitForCount("delete 9", 1));
    // The record may go only when both openings are off the router; kept that long, it would still
    // serve a further start if this one failed.
    EXPECT_TRUE(
        WaitUntil([&] { return !QFile::exists(dir.path() + QStringLiteral("/router-open.txt")); }));
    EXPECT_FALSE(router->Mapped());
    EXPECT_TRUE(firewall->Pinholes().empty());
}

} // namespace

namespace {

TEST(PeerAddresses, APortInThePeerAddressIsUsedAndAMalformedOneFailsAsABadAddressDoes) {
    WindowFixture window(QStringLiteral("127.0.0.1"));
    PeerTable& peers = window.Form().State().Peers;
    // The own window under another name, reached through the port typed with its address.
    peers.PeerName[0] = QStringLiteral("port");
    // The address carries the port itself, so this peer leads back to the same window and its
    // server.
    peers.PeerAddress[0] = QStringLiteral("127.0.0.1:%1").arg(window.Port());
    peers.PeerName[1] = QStringLiteral("broken");
    // The closing bracket is missing, so no host can be told apart from a port.
    peers.PeerAddress[1] = QStringLiteral("[::1");
    peers.PeerName[2] = QStringLiteral("badv4");
    // 999 is beyond the 255 that one part of an IPv4 address can hold.
    peers.PeerAddress[2] = QStringLiteral("192.168.0.999");
    // The rows are filled in directly, so the count has to be set to match them.
    peers.PeerCount = 3;
    window.TypeAndEnter(QStringLiteral("taro"), QStringLiteral("to a port"));
    ASSERT_TRUE(window.WaitForSendToFinish());
    // The results stand in the order of the table. A bad address gives an error for its own peer
    // and does not stop the rest.
    EXPECT_EQ(window.Form().StatusText(),
              QStringLiteral("○送信（port）○エラー（broken）○エラー（badv4）"));
    // The line arrives twice: once as the own line and once through the peer named port.
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 2; }));
}

} // namespace
