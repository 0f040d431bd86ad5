#include "InstanceLock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(InstanceLock, OnlyOneHolderAtATimeAndTheLockComesBackWhenTheHolderEnds) {
    InstanceLock first("test-lock-" + std::to_string(::getpid()));
    ASSERT_TRUE(first.TryTake());

    InstanceLock second("test-lock-" + std::to_string(::getpid()));
    EXPECT_FALSE(second.TryTake());

    first.Release();
    EXPECT_TRUE(second.TryTake());
}

TEST(InstanceLock, TheKernelReleasesItWhenTheHoldingProcessDies) {
    const std::string name = "test-lock-child-" + std::to_string(::getpid());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        InstanceLock held(name);
        const char answer = held.TryTake() ? '1' : '0';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, '1');
    InstanceLock mine(name);
    EXPECT_FALSE(mine.TryTake());
    ::kill(child, SIGKILL); // no chance to release it itself
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(mine.TryTake());
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
