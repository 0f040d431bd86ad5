// The router method for the own address, against a home router in memory: the router's outside
// address becomes the own address, the own lines still go to this machine's LAN address, the
// mapping goes when the window closes, and a removal the router refused is said.

#include "gui/ReachIndicator.h"
#include "tests/app/PeerSupport.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/router/FakeRouter.h"

#include <QAction>

#include <gtest/gtest.h>

using namespace testing_support;
using sonorite::test::FakeRouter;

namespace {

std::unique_ptr<WindowFixture> WindowWithRouter(std::shared_ptr<FakeRouter> router) {
    return std::make_unique<WindowFixture>([router](sonorite::MainFormOptions& options) {
        options.Address.RouterGateway = [router] { return sonorite::test::FinderFor(router); };
    });
}

QString OwnAddress(WindowFixture& window) {
    return window.Form().findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
}

TEST(RouterMethod, TheOutsideAddressBecomesTheOwnAndOwnLinesStillArrive) {
    auto router = std::make_shared<FakeRouter>();
    router->lanAddress = "127.0.0.1"; // this machine, as the router sees it
    auto window = WindowWithRouter(router);
    QAction* method = window->Form().findChild<QAction*>(QStringLiteral("Router1"));
    ASSERT_NE(method, nullptr);
    method->trigger();
    EXPECT_TRUE(method->isChecked());
    EXPECT_FALSE(window->Form().findChild<QAction*>(QStringLiteral("N8"))->isChecked());
    ASSERT_TRUE(WaitUntil([&] { return OwnAddress(*window) == QStringLiteral("198.51.100.7"); }));

    // The self-send does not go out to the router and back.
    window->TypeAndEnter(QStringLiteral("taro"), QStringLiteral("through the router"));
    ASSERT_TRUE(window->WaitForSendToFinish());
    ASSERT_TRUE(WaitUntil([&] { return window->shownCount == 1; }));
    EXPECT_TRUE(window->LogText().endsWith(QStringLiteral("[taro] through the router")));

    // Back to the LAN method: the mapping is removed and the host name's address returns.
    window->Form().findChild<QAction*>(QStringLiteral("N8"))->trigger();
    EXPECT_FALSE(method->isChecked());
    ASSERT_TRUE(router->WaitForCount("delete", 1));
    ASSERT_TRUE(WaitUntil([&] { return OwnAddress(*window) == QStringLiteral("127.0.0.1"); }));
}

// The forwarding stays when the router will not remove it: the status text says so, and the
// guest list stays on by default.
TEST(RouterMethod, ARemovalTheRouterRefusesIsShownAfterChoosingTheLan) {
    auto router = std::make_shared<FakeRouter>();
    router->lanAddress = "127.0.0.1";
    router->deleteReply = sonorite::test::NoAnswer();
    auto window = WindowWithRouter(router);
    window->Form().findChild<QAction*>(QStringLiteral("Router1"))->trigger();
    ASSERT_TRUE(WaitUntil([&] { return OwnAddress(*window) == QStringLiteral("198.51.100.7"); }));

    window->Form().findChild<QAction*>(QStringLiteral("N8"))->trigger();
    ASSERT_TRUE(WaitUntil([&] {
        return window->Form().StatusText() ==
               QStringLiteral("ルーターのポート6711の転送を外せませんでした（-3 Miniupnpc HTTP "
                              "error）。期限が来るとルーターが消します。");
    }));
    EXPECT_TRUE(router->Mapped());
    EXPECT_TRUE(window->Form().findChild<QAction*>(QStringLiteral("GuestList1"))->isChecked());
    // The indicator is the LAN method's: nothing to show.
    EXPECT_TRUE(window->Form()
                    .findChild<sonorite::ReachIndicator*>(QStringLiteral("ReachIndicator"))
                    ->isHidden());
}

TEST(RouterMethod, IsKeptInTheSettingsAndTheMappingGoesAtClose) {
    auto router = std::make_shared<FakeRouter>();
    router->lanAddress = "127.0.0.1";
    QTemporaryDir dir;
    {
        auto window = std::make_unique<WindowFixture>([&](sonorite::MainFormOptions& options) {
            options.AppDir = dir.path();
            options.Address.RouterGateway = [router] { return sonorite::test::FinderFor(router); };
        });
        window->Form().findChild<QAction*>(QStringLiteral("Router1"))->trigger();
        ASSERT_TRUE(WaitUntil([&] { return router->Count("add 3600") >= 1; }));
        AnswerNextMessageBox(QStringLiteral("いいえ(&N)"));
        window->Form().close();
        ASSERT_TRUE(WaitUntil([&] { return !window->Form().isVisible(); }));
        EXPECT_EQ(router->Count("delete"), 1u); // removed before the close returned
    }
    // The next start takes the router method at once.
    auto again = std::make_unique<WindowFixture>([&](sonorite::MainFormOptions& options) {
        options.AppDir = dir.path();
        options.Address.RouterGateway = [router] { return sonorite::test::FinderFor(router); };
    });
    EXPECT_TRUE(again->Form().findChild<QAction*>(QStringLiteral("Router1"))->isChecked());
    ASSERT_TRUE(WaitUntil([&] { return OwnAddress(*again) == QStringLiteral("198.51.100.7"); }));
}

TEST(RouterMethod, NoRouterIsSaidAndTheLanAddressStays) {
    auto router = std::make_shared<FakeRouter>();
    router->answers = false;
    auto window = WindowWithRouter(router);
    const QString status = window->Form().StatusText();
    window->Form().findChild<QAction*>(QStringLiteral("Router1"))->trigger();
    ASSERT_TRUE(WaitUntil([&] { return window->Form().StatusText() != status; }));
    ASSERT_TRUE(WaitUntil([&] { return router->Count("find") >= 1; }));
    EXPECT_EQ(OwnAddress(*window), QStringLiteral("127.0.0.1"));
    // The window serves on meanwhile.
    window->PostAndWait("hanako", "still reachable on the LAN");
}

// A router report that comes while a send waits on a peer does not take the send's pieces.
TEST(RouterMethod, AReportDuringASendLeavesTheSendsStatus) {
    auto router = std::make_shared<FakeRouter>();
    router->lanAddress = "127.0.0.1";
    router->findHang = FakeRouter::Hang::UntilRelease;
    // However the test ends, the router's search comes back.
    struct ReleaseAtEnd {
        std::shared_ptr<FakeRouter> router;
        ~ReleaseAtEnd() { router->Release(); }
    } releaseAtEnd{router};
    auto window = WindowWithRouter(router);
    TestPeer reached("127.0.0.2", window->Port());
    SilentPeer waiting("127.0.0.3", window->Port());
    Register(window->Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")},
                              {QStringLiteral("B"), QStringLiteral("127.0.0.3")}});
    window->Form().findChild<QAction*>(QStringLiteral("Router1"))->trigger();
    ASSERT_TRUE(WaitUntil([&] { return router->Count("find") >= 1; }));

    window->TypeAndEnter(QStringLiteral("taro"), QStringLiteral("x"));
    ASSERT_TRUE(WaitUntil([&] { return waiting.Accepted(); }));
    ASSERT_TRUE(
        WaitUntil([&] { return window->Form().StatusText() == QStringLiteral("○送信（A）"); }));
    router->Release();
    ASSERT_TRUE(WaitUntil([&] { return OwnAddress(*window) == QStringLiteral("198.51.100.7"); }));
    waiting.Release();
    ASSERT_TRUE(window->WaitForSendToFinish());
    EXPECT_EQ(window->Form().StatusText(), QStringLiteral("○送信（A）○エラー（B）"));
}

} // namespace
