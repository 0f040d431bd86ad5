// The own address in the window: dial-up first at start-up, the host name otherwise, and the
// two menu items that detect it again.

#include "tests/app/WindowTestSupport.h"

#include <QAction>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct Lookups {
    bool remoteAccess = true;
    QString dialup;
    QString lan = QStringLiteral("192.0.2.7");
    int lanCalls = 0;
};

std::unique_ptr<WindowFixture> StartWith(Lookups& lookups) {
    return std::make_unique<WindowFixture>([&lookups](MainFormOptions& options) {
        options.LoadRemoteAccess = [&lookups] { return lookups.remoteAccess; };
        options.DialupAddress = [&lookups] { return lookups.dialup; };
        options.LanAddress = [&lookups] {
            ++lookups.lanCalls;
            return lookups.lan;
        };
    });
}

QString OwnAddress(WindowFixture& window) {
    return window.Form().findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
}
bool Marked(WindowFixture& window, const char* item) {
    return window.Form().findChild<QAction*>(item)->isChecked();
}

TEST(OwnAddress, OneDialupConnectionWinsAtStartUp) {
    Lookups lookups;
    lookups.dialup = QStringLiteral("10.64.0.9");
    auto window = StartWith(lookups);
    EXPECT_EQ(OwnAddress(*window), QStringLiteral("10.64.0.9"));
    EXPECT_TRUE(Marked(*window, "N7"));
    EXPECT_FALSE(Marked(*window, "N8"));
    EXPECT_EQ(lookups.lanCalls, 0);
}

TEST(OwnAddress, WithoutADialupAddressTheHostNameIsUsed) {
    for (const bool loaded : {true, false}) {
        Lookups lookups;
        lookups.remoteAccess = loaded;
        lookups.dialup = loaded ? QString() : QStringLiteral("never asked");
        auto window = StartWith(lookups);
        EXPECT_EQ(OwnAddress(*window), QStringLiteral("192.0.2.7"));
        EXPECT_FALSE(Marked(*window, "N7"));
        EXPECT_TRUE(Marked(*window, "N8"));
    }
}

TEST(OwnAddress, AFailingLookupShowsItsTextAndTheSelfSendFails) {
    Lookups lookups;
    lookups.lan = QStringLiteral("エラー");
    auto window = StartWith(lookups);
    EXPECT_EQ(OwnAddress(*window), QStringLiteral("エラー"));
    EXPECT_TRUE(Marked(*window, "N8"));
    window->TypeAndEnter(QStringLiteral("taro"), QStringLiteral("hi"));
    ASSERT_TRUE(window->WaitForSendToFinish());
    EXPECT_EQ(window->Form().StatusText(), QStringLiteral("○自分への送信エラー"));
}

TEST(OwnAddress, TheMenuItemsDetectAgainWithoutFallingBack) {
    Lookups lookups;
    auto window = StartWith(lookups);
    ASSERT_EQ(lookups.lanCalls, 1);

    // Dial-up finds nothing now: the field is empty, no fall-back to the host name.
    window->Form().findChild<QAction*>("N7")->trigger();
    EXPECT_EQ(OwnAddress(*window), QString());
    EXPECT_TRUE(Marked(*window, "N7"));
    EXPECT_FALSE(Marked(*window, "N8"));
    EXPECT_EQ(lookups.lanCalls, 1);

    // ＬＡＮ twice: resolved again each time, marks unchanged by the repeat.
    lookups.lan = QStringLiteral("192.0.2.8");
    window->Form().findChild<QAction*>("N8")->trigger();
    window->Form().findChild<QAction*>("N8")->trigger();
    EXPECT_EQ(lookups.lanCalls, 3);
    EXPECT_EQ(OwnAddress(*window), QStringLiteral("192.0.2.8"));
    EXPECT_FALSE(Marked(*window, "N7"));
    EXPECT_TRUE(Marked(*window, "N8"));
}

} // namespace
