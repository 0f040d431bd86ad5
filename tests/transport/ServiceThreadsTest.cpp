#include "transport/ServiceThreads.h"

#include "tests/transport/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace testing_support;
using sonorite::ServiceThreads;

constexpr std::chrono::hours Forever{1};

// Jobs that stay inside until released, so a test knows which of them run at a given moment.
class HeldJobs {
public:
    std::function<void()> Job() {
        return [this] {
            {
                std::lock_guard hold(lock_);
                threads_.push_back(std::this_thread::get_id());
                ++inside_;
            }
            changed_.notify_all();
            std::unique_lock hold(lock_);
            changed_.wait_for(hold, Patience, [this] { return released_; });
            --inside_;
        };
    }
    bool WaitUntilInside(int count) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, Patience, [&] { return inside_ >= count; });
    }
    void Release() {
        {
            std::lock_guard hold(lock_);
            released_ = true;
        }
        changed_.notify_all();
    }
    int Inside() {
        std::lock_guard hold(lock_);
        return inside_;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard hold(lock_);
        return threads_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int inside_ = 0;
    bool released_ = false;
    std::vector<std::thread::id> threads_;
};

TEST(ServiceThreads, JobsRunSideBySideEachOnAThreadOfItsOwn) {
    HeldJobs jobs;
    ServiceThreads threads({4, Forever});
    for (int i = 0; i < 6; ++i) {
        threads.Run(jobs.Job());
    }

    // Every job is inside at once: none waits for another to end.
    ASSERT_TRUE(jobs.WaitUntilInside(6));
    const std::vector<std::thread::id> ran = jobs.Threads();
    EXPECT_EQ(std::set(ran.begin(), ran.end()).size(), 6u);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), std::this_thread::get_id()), 0);
    EXPECT_EQ(threads.Threads(), 6u);
    jobs.Release();
}

TEST(ServiceThreads, AThreadWhoseJobEndedTakesTheNextOne) {
    std::thread::id first;
    std::thread::id second;
    Flag ran;
    ServiceThreads threads({4, Forever});
    threads.Run([&] { first = std::this_thread::get_id(); });
    ASSERT_TRUE(Eventually([&] { return threads.Waiting() == 1; }));

    threads.Run([&] {
        second = std::this_thread::get_id();
        ran.Set();
    });

    ASSERT_TRUE(ran.WaitFor());
    EXPECT_EQ(second, first);
    EXPECT_EQ(threads.Threads(), 1u);
}

TEST(ServiceThreads, OnlyAFewThreadsWaitAfterABurst) {
    HeldJobs jobs;
    ServiceThreads threads({2, Forever});
    for (int i = 0; i < 5; ++i) {
        threads.Run(jobs.Job());
    }
    ASSERT_TRUE(jobs.WaitUntilInside(5));

    jobs.Release();

    EXPECT_TRUE(Eventually([&] { return threads.Threads() == 2 && threads.Waiting() == 2; }));
}

TEST(ServiceThreads, AnIdleThreadEndsAfterTheIdleTimeAndSaysSo) {
    Flag ended;
    ServiceThreads threads({4, std::chrono::milliseconds(20)}, [&] { ended.Set(); });
    threads.Run([] {});

    ASSERT_TRUE(ended.WaitFor());
    threads.JoinEnded();
    EXPECT_EQ(threads.Threads(), 0u);
    EXPECT_EQ(threads.Waiting(), 0u);
}

TEST(ServiceThreads, ShutdownWakesWaitingThreadsAndJoinsThemAll) {
    HeldJobs jobs;
    ServiceThreads threads({4, Forever});
    for (int i = 0; i < 3; ++i) {
        threads.Run(jobs.Job());
    }
    ASSERT_TRUE(jobs.WaitUntilInside(3));
    jobs.Release();
    ASSERT_TRUE(Eventually([&] { return threads.Waiting() == 3; }));

    Flag shutDown;
    std::thread closer([&] {
        threads.Shutdown();
        shutDown.Set();
    });

    // Long before the idle time of an hour.
    EXPECT_TRUE(shutDown.WaitFor());
    closer.join();
    EXPECT_EQ(threads.Threads(), 0u);
    EXPECT_THROW(threads.Run([] {}), std::logic_error);
}

TEST(ServiceThreads, ShutdownWaitsForRunningJobs) {
    HeldJobs jobs;
    ServiceThreads threads({4, Forever});
    threads.Run(jobs.Job());
    ASSERT_TRUE(jobs.WaitUntilInside(1));

    std::atomic<bool> shutDown{false};
    std::thread closer([&] {
        threads.Shutdown();
        shutDown = true;
    });
    EXPECT_FALSE(shutDown);
    jobs.Release();
    closer.join();

    EXPECT_EQ(jobs.Inside(), 0);
}

TEST(ServiceThreads, AJobHandedOverAsShutdownBeginsStillRuns) {
    std::atomic<bool> ran{false};
    ServiceThreads threads({4, Forever});
    threads.Run([] {});
    ASSERT_TRUE(Eventually([&] { return threads.Waiting() == 1; }));

    threads.Run([&] { ran = true; });
    threads.Shutdown();

    EXPECT_TRUE(ran);
}

TEST(ServiceThreads, AJobThatThrowsEndsOnlyItself) {
    Flag ran;
    ServiceThreads threads({4, Forever});
    threads.Run([] { throw std::runtime_error("bad job"); });
    ASSERT_TRUE(Eventually([&] { return threads.Waiting() == 1; }));

    threads.Run([&] { ran.Set(); });

    EXPECT_TRUE(ran.WaitFor());
    EXPECT_EQ(threads.Threads(), 1u);
}

} // namespace
