// The own address in the window: dial-up first at start-up, the host name otherwise, and the
// two menu items that detect it again.

#include "tests/app/WindowTestSupport.h"

#include <QAction>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <semaphore>

using namespace testing_support;

namespace {

// The host-name lookup runs on a thread of its own.
struct Lookups {
    bool remoteAccess = true;
    QString dialup;
    // Guards lan, which a test may change while the lookup thread reads it. lanCalls is atomic
    // instead, so tests read it without the lock.
    std::mutex mutex;
    QString lan = QStringLiteral("192.0.2.7");
    std::atomic<int> lanCalls = 0;

    void SetLan(const QString& address) {
        std::lock_guard lock(mutex);
        lan = address;
    }
};

// The callbacks keep a reference to lookups, so it must outlive the window. The tests declare it
// first, which means it is destroyed last.
std::unique_ptr<WindowFixture> StartWith(Lookups& lookups) {
    return std::make_unique<WindowFixture>([&lookups](sonorite::MainFormOptions& options) {
        options.Address.LoadRemoteAccess = [&lookups] { return lookups.remoteAccess; };
        options.Address.DialupAddress = [&lookups] { return lookups.dialup; };
        options.Address.LanAddress = [&lookups] {
            // Counted when a lookup starts, so the count can rise before the address has reached
            // the field.
            ++lookups.lanCalls;
            std::lock_guard lock(lookups.mutex);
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
    // A dial-up address must not just win over the host name: the host name is not looked up at
    // all.
    EXPECT_EQ(lookups.lanCalls, 0);
}

TEST(OwnAddress, WithoutADialupAddressTheHostNameIsUsed) {
    for (const bool loaded : {true, false}) {
        Lookups lookups;
        lookups.remoteAccess = loaded;
        // Covers two ways to have no dial-up address: remote access is there but finds nothing, or
        // it is not loaded. In the second case this text would show up in the field if the dial-up
        // lookup were asked anyway.
        lookups.dialup = loaded ? QString() : QStringLiteral("never asked");
        auto window = StartWith(lookups);
        EXPECT_EQ(OwnAddress(*window), QStringLiteral("192.0.2.7"));
        EXPECT_FALSE(Marked(*window, "N7"));
        EXPECT_TRUE(Marked(*window, "N8"));
    }
}

TEST(OwnAddress, AFailingLookupShowsItsTextAndTheSelfSendFails) {
    Lookups lookups;
    // A failed lookup delivers its error as ordinary text in the address's place, and the field
    // shows it as it is.
    lookups.SetLan(QStringLiteral("エラー"));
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
    // The later counts build on this one: it stays 1 after the dial-up item, and two triggers of
    // the other item make it 3.
    ASSERT_EQ(lookups.lanCalls, 1);

    // Dial-up finds nothing now: the field is empty, no fall-back to the host name.
    window->Form().findChild<QAction*>("N7")->trigger();
    EXPECT_EQ(OwnAddress(*window), QString());
    EXPECT_TRUE(Marked(*window, "N7"));
    EXPECT_FALSE(Marked(*window, "N8"));
    EXPECT_EQ(lookups.lanCalls, 1);

    // ＬＡＮ twice: resolved again each time, marks unchanged by the repeat.
    lookups.SetLan(QStringLiteral("192.0.2.8"));
    window->Form().findChild<QAction*>("N8")->trigger();
    window->Form().findChild<QAction*>("N8")->trigger();
    // Triggering only starts a lookup on its own thread, so the count and the field are read once
    // nothing is pending.
    ASSERT_TRUE(WaitUntil([&] { return !window->Form().OwnAddressPending(); }));
    EXPECT_EQ(lookups.lanCalls, 3);
    EXPECT_EQ(OwnAddress(*window), QStringLiteral("192.0.2.8"));
    EXPECT_FALSE(Marked(*window, "N7"));
    EXPECT_TRUE(Marked(*window, "N8"));
}

TEST(OwnAddress, AHangingResolverNeverFreezesTheWindow) {
    // Shared with the lookup thread, which may outlive a failed test.
    auto release = std::make_shared<std::binary_semaphore>(0);
    // Lets the blocked lookup go if the test ends early. Declared after window, it is destroyed
    // before it, so the lookup is freed before the window is torn down.
    struct ReleaseOnExit {
        std::shared_ptr<std::binary_semaphore> semaphore;
        bool armed = true;
        ~ReleaseOnExit() {
            if (armed) {
                semaphore->release();
            }
        }
    };
    auto window = std::make_unique<WindowFixture>([release](sonorite::MainFormOptions& options) {
        options.Address.LanAddress = [release] {
            release->acquire(); // the name service does not answer
            return QStringLiteral("192.0.2.9");
        };
    });
    ReleaseOnExit releaseOnExit{release};
    // Start-up has finished and the window serves while the lookup hangs.
    EXPECT_TRUE(window->Form().OwnAddressPending());
    EXPECT_EQ(OwnAddress(*window), QString());
    QElapsedTimer clock;
    clock.start();
    window->PostAndWait("hanako", "still here");
    // The lookup cannot return before the release below, so a window that waited for it would not
    // get here at all. The bound can therefore be generous.
    EXPECT_LT(clock.elapsed(), 5000);
    // Disarmed first so that the semaphore is released once: raising a binary semaphore above 1 is
    // undefined behaviour.
    releaseOnExit.armed = false;
    release->release();
    ASSERT_TRUE(WaitUntil([&] { return !window->Form().OwnAddressPending(); }));
    EXPECT_EQ(OwnAddress(*window), QStringLiteral("192.0.2.9"));
}

} // namespace
